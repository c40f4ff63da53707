// Packing array globs into "PACK" packages and making arrays from them.
#include "script/array_package.h"

#include <cstring>

#include "core/byte_order.h"
#include "core/error_report.h"
#include "script/arrays.h"
#include "store/block_finder.h"
#include "store/globs.h"
#include "system/tracked_memory.h"

namespace {

constexpr uint32_t kPACK = MakeId("PACK");
constexpr uint32_t kINFO = MakeId("INFO");
constexpr uint32_t kDATA = MakeId("DATA");
constexpr int kInfoBlockSize = 16;
constexpr int kMaxRun = 128;

const char* ArrayTypeName() {
    return GlobTypeName(kGlobArray);
}

// The package's size field once its header has been checked against the
// bytes it lies in.
uint32_t CheckedPackageSize(const uint8_t* package, size_t available) {
    if (!package) DRISKERROR("Package is NULL");
    if (available < kBlockHeaderSize || BlockId(package) != kPACK) DRISKERROR("Package has a corrupt header");
    uint32_t size = BlockSize(package);
    if (size < kBlockHeaderSize || size > available) DRISKERROR("Package has a corrupt header");
    return size;
}

// Bytes a package may be read from: the tracked block it lies in, or, for
// memory of unknown extent, what its own size field says.
size_t AvailableBytes(const uint8_t* package) {
    int32_t tracked = PM_size(package);
    if (tracked >= 0) return static_cast<size_t>(tracked);
    if (!package) return 0;
    if (BlockId(package) != kPACK) return kBlockHeaderSize;
    return BlockSize(package);
}

// Decodes runs from data (size bytes) into output until length bytes are
// filled; a run that would pass the end is cut. Returns the bytes filled,
// fewer than length when the data ends first.
int32_t UnpackRuns(uint8_t* output, int32_t length, const uint8_t* data, uint32_t size) {
    int32_t filled = 0;
    uint32_t pos = 0;
    while (filled < length) {
        if (pos >= size) return filled;
        uint8_t h = data[pos++];
        int32_t count = (h >> 1) + 1;
        if (count > length - filled) count = length - filled;
        if (h & 1) {
            std::memset(output + filled, 0, static_cast<size_t>(count));
        } else {
            if (static_cast<uint32_t>(count) > size - pos) return filled;
            std::memcpy(output + filled, data + pos, static_cast<size_t>(count));
            pos += static_cast<uint32_t>(count);
        }
        filled += count;
    }
    return filled;
}

}  // namespace

int32_t PackBytes(uint8_t* output, const uint8_t* input, int32_t length) {
    int32_t out = 0;
    int32_t i = 0;
    while (i < length) {
        int32_t start = i;
        int32_t count = 1;
        ++i;
        if (input[start] != 0) {
            // A literal run takes a lone zero, and a zero that is the last
            // byte, but stops before a pair of zeros.
            while (count < kMaxRun && i < length) {
                if (input[i] == 0 && length - i >= 2 && input[i + 1] == 0) break;
                ++count;
                ++i;
            }
            if (output) {
                output[out] = static_cast<uint8_t>((count - 1) * 2);
                std::memcpy(output + out + 1, input + start, static_cast<size_t>(count));
            }
            out += 1 + count;
        } else {
            while (count < kMaxRun && i < length && input[i] == 0) {
                ++count;
                ++i;
            }
            if (output) output[out] = static_cast<uint8_t>(((count - 1) * 2) | 1);
            out += 1;
        }
    }
    return out;
}

uint8_t* U32_PackageArray(int32_t handle) {
    if (!IsArrayHandle(handle)) DRISKERROR("Illegal array number (A,%d)", handle);
    int32_t number = ArrayNumberOf(handle);
    bool known = number >= 1 && number < GlobCount(kGlobArray);
    const uint8_t* glob = known ? GetGlobAddr(kGlobArray, number) : nullptr;
    if (!glob) DRISKERROR("Glob(%s,%d) missing from heap", ArrayTypeName(), number);
    int32_t size = GetGlobHeapSize(kGlobArray, number);
    if (size < 1) DRISKERROR("Invalid glob(%s,%d) size %d", ArrayTypeName(), number, size);

    int32_t packed = PackBytes(nullptr, glob, size);
    int64_t total = static_cast<int64_t>(kPackageHeaderSize) + packed;
    auto* package = total <= INT32_MAX
                        ? static_cast<uint8_t*>(PM_malloc(static_cast<size_t>(total), "GlobPackageX"))
                        : nullptr;
    if (!package) DRISKERROR("Unable to allocate %d bytes of memory", static_cast<int32_t>(total));
    WriteLE32(package, kPACK);
    WriteBigEndianLong(package + 4, static_cast<uint32_t>(total));
    WriteLE32(package + 8, kINFO);
    WriteBigEndianLong(package + 12, kInfoBlockSize);
    WriteLE32(package + 16, static_cast<uint32_t>(size));
    WriteLE32(package + 20, kPackageRunLength);
    WriteLE32(package + 24, kDATA);
    WriteBigEndianLong(package + 28, static_cast<uint32_t>(packed + 8));
    PackBytes(package + kPackageHeaderSize, glob, size);
    return package;
}

int32_t U32_UnpackageArray(const uint8_t* package) {
    return UnpackageArrayBytes(package, AvailableBytes(package));
}

int32_t UnpackageArrayBytes(const uint8_t* package, size_t available) {
    if (CountFreeArrays() == 0) return 0;
    int32_t handle = FindFreeArray();
    int32_t number = ArrayNumberOf(handle);
    CheckedPackageSize(package, available);
    // The finders take a writable block; they only read it.
    auto* root = const_cast<uint8_t*>(package);

    int32_t compression = kPackageRaw;
    int32_t length = 0;
    if (const uint8_t* info = FindBlockHook(kINFO, root)) {
        if (BlockSize(info) < kInfoBlockSize) DRISKERROR("Package has a corrupt header");
        length = static_cast<int32_t>(ReadLE32(info + 8));
        compression = static_cast<int32_t>(ReadLE32(info + 12));
    }
    if (compression != kPackageRaw && compression != kPackageRunLength)
        DRISKERROR("Unsupported package compression type %d", compression);
    if (length < 1) DRISKERROR("Package has invalid size %d", length);

    uint8_t* glob = AllocateGlob(kGlobArray, number, length);
    const uint8_t* data = FindBlockHook(kDATA, root);
    if (!data) DRISKERROR("Package missing DATA block.");
    uint32_t dataSize = BlockSize(data) - kBlockHeaderSize;
    int32_t filled = 0;
    if (compression == kPackageRaw) {
        filled = dataSize < static_cast<uint32_t>(length) ? 0 : length;
        if (filled) std::memcpy(glob, data + kBlockHeaderSize, static_cast<size_t>(length));
    } else {
        filled = UnpackRuns(glob, length, data + kBlockHeaderSize, dataSize);
    }
    // The data is read no further than its block: a package whose runs or
    // raw bytes end early leaves no half-filled array behind.
    if (filled < length) {
        NukeGlob(kGlobArray, number);
        DRISKERROR("Package data runs past its DATA block (%d of %d bytes unpacked)", filled, length);
    }
    // The array is used through its header from now on: bounds or a size
    // that do not fit the glob would lead element access outside it.
    if (!IsArrayGlobConsistent(glob, length)) {
        NukeGlob(kGlobArray, number);
        DRISKERROR("Package holds an invalid array header");
    }
    return handle;
}

void U32_PACKAGE_Destroy(uint8_t* package) {
    if (!package) return;
    if (BlockId(package) != kPACK) DRISKERROR("Package has a corrupt header");
    PM_free(package);
}

int32_t U32_PACKAGE_GetSize(const uint8_t* package) {
    if (!package) DRISKERROR("Package is NULL");
    if (BlockId(package) != kPACK) DRISKERROR("Package has a corrupt header");
    return static_cast<int32_t>(BlockSize(package));
}
