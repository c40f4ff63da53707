#include "store/block_finder.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "core/error_report.h"
#include "store/glob_load.h"
#include "store/globs.h"
#include "store/index_file.h"
#include "store/room.h"

FindBlockFn FindBlockHook = findBlock;
FindBlockFn FindBlockNestedHook = findBlockNested;

namespace {

constexpr uint32_t kWRAP = MakeId("WRAP");
constexpr uint32_t kOFFS = MakeId("OFFS");
constexpr uint32_t kMULT = MakeId("MULT");
constexpr uint32_t kDEFA = MakeId("DEFA");

// A search position: the block last examined, its offset from the start of
// the container, and the container's size. current is null once a search has
// run out, so that a further continuation answers none.
struct SearchPosition {
    uint8_t* current = nullptr;
    uint32_t offset = 0;
    uint32_t containerSize = 0;
};

struct BlockFinderState {
    SearchPosition main;
    SearchPosition nested;
    char idText[16] = {};  // GetIdString's answer
};

BlockFinderState g_finder;

// The reports of a child that does not lie wholly inside its container
// (left bytes of the container from the child on; left is below the header
// size or the child's size is below it or above left).
[[noreturn]] void ReportBadChild(uint32_t id, const uint8_t* child, uint32_t left) {
    if (left < kBlockHeaderSize)
        DRISKERROR("'%s' Not found in %03d... block header runs past its container (%ld bytes left)",
                   GetIdString(id), DataRoom(), static_cast<long>(left));
    const uint32_t size = BlockSize(child);
    if (static_cast<int32_t>(size) < static_cast<int32_t>(kBlockHeaderSize))
        DRISKERROR("'%s' Not found in %03d... illegal block len %ld", GetIdString(id), DataRoom(),
                   static_cast<long>(static_cast<int32_t>(size)));
    DRISKERROR("'%s' Not found in %03d... block len %ld runs past its container (%ld bytes left)",
               GetIdString(id), DataRoom(), static_cast<long>(size), static_cast<long>(left));
}

uint8_t* Search(SearchPosition& pos, uint32_t id, uint8_t* container) {
    if (container) {
        pos.offset = kBlockHeaderSize;
        pos.containerSize = BlockSize(container);
        pos.current = container + kBlockHeaderSize;
    } else {
        if (!pos.current) return nullptr;
        uint32_t size = BlockSize(pos.current);
        pos.offset += size;
        pos.current += size;
    }
    if (pos.offset >= pos.containerSize) {
        pos.current = nullptr;
        return nullptr;
    }
    // The walk runs on locals: the position is stored once, where it stops.
    // Every child must lie wholly inside its container: a header or a size
    // that runs past the end is bad data, never a read past the block. One
    // unsigned compare tests a size below the header's and one beyond the
    // bytes left.
    uint8_t* p = pos.current;
    uint32_t left = pos.containerSize - pos.offset;
    do {
        if (left < kBlockHeaderSize) [[unlikely]]
            ReportBadChild(id, p, left);
        const uint32_t size = BlockSize(p);
        if (size - kBlockHeaderSize > left - kBlockHeaderSize) [[unlikely]]
            ReportBadChild(id, p, left);
        if (BlockId(p) == id) {
            pos.current = p;
            pos.offset = pos.containerSize - left;
            return p;
        }
        p += size;
        left -= size;
    } while (left != 0);
    pos.current = nullptr;
    return nullptr;
}

// The "OFFS" block of the container's "WRAP", and the "WRAP" itself.
uint8_t* FindOffsets(uint8_t* container, uint8_t** wrap) {
    *wrap = FindBlockHook(kWRAP, container);
    if (!*wrap) return nullptr;
    return FindBlockHook(kOFFS, *wrap);
}

int OffsetCount(const uint8_t* offs) { return static_cast<int>((BlockSize(offs) - kBlockHeaderSize) / 4); }

// Where resource data at address lies, for a report: the glob that holds
// it and, for data as it was read from a data file, the offset in that
// file. A memory address means nothing to a player and differs from run to
// run, so none goes into the message or the settings record.
std::string PlaceOf(const uint8_t* address) {
    for (int type = 1; type <= kMaxGlobType; ++type) {
        for (int number = 1; number < GlobCount(type); ++number) {
            const uint8_t* start = GetRawGlobAddr(type, number);
            const int32_t size = start ? GetGlobHeapSize(type, number) : -1;
            if (size < 0 || address < start || address >= start + size) continue;
            const long within = static_cast<long>(address - start);
            GlobLoadRequest from{};
            char text[96];
            if (!ISGLOBMODIFIED(type, number) && TryResolveGlobLoad(type, number, &from))
                std::snprintf(
                    text, sizeof text, "%s %d at file offset %ld", GlobTypeName(type), number,
                    static_cast<long>(RoomFileOffset(from.disk)) + static_cast<long>(from.offset) + within);
            else
                std::snprintf(text, sizeof text, "%s %d+%ld", GlobTypeName(type), number, within);
            return text;
        }
    }
    return "data outside the resources";
}

// Entry n of a "WRAP" whose index has been checked. The entry's offset is
// counted from the first byte of the "OFFS" block and must name a whole block
// inside the "WRAP".
uint8_t* WrappedEntry(uint8_t* wrap, uint8_t* offs, int n) {
    uint32_t off = ReadLE32(offs + kBlockHeaderSize + 4 * n);
    uint64_t start = static_cast<uint64_t>(offs - wrap) + off;  // from the start of the WRAP
    uint64_t wrapSize = BlockSize(wrap);
    if (start < kBlockHeaderSize || start + kBlockHeaderSize > wrapSize ||
        BlockSize(wrap + start) < kBlockHeaderSize || start + BlockSize(wrap + start) > wrapSize)
        DRISKERROR("findWrappedBlock(%s,%d) entry offset %lu lies outside the WRAP block",
                   PlaceOf(wrap).c_str(), n, static_cast<unsigned long>(off));
    return wrap + start;
}

uint8_t* CheckedEntry(uint8_t* wrap, uint8_t* offs, int n) {
    int count = OffsetCount(offs);
    if (n < 0 || n >= count)
        DRISKERROR("findWrappedBlock(%s,%d) overindex range 0 to %d!\n", PlaceOf(wrap).c_str(), n, count - 1);
    return WrappedEntry(wrap, offs, n);
}

}  // namespace

void InstallBlockFinders() {
    FindBlockHook = findBlock;
    FindBlockNestedHook = findBlockNested;
}

void ResetBlockFinder() {
    g_finder = BlockFinderState{};
    InstallBlockFinders();
}

uint8_t* findBlock(uint32_t id, uint8_t* container) { return Search(g_finder.main, id, container); }

uint8_t* findBlockNested(uint32_t id, uint8_t* container) { return Search(g_finder.nested, id, container); }

uint8_t* findWrappedBlock(uint8_t* container, int n) {
    uint8_t* wrap;
    uint8_t* offs = FindOffsets(container, &wrap);
    if (!offs) return nullptr;
    return CheckedEntry(wrap, offs, n);
}

int countWrappedBlocks(uint8_t* container) {
    uint8_t* wrap;
    uint8_t* offs = FindOffsets(container, &wrap);
    return offs ? OffsetCount(offs) : 0;
}

uint8_t* findMultiBlock(uint32_t id, uint8_t* container, int n, bool fatalIfMissing) {
    uint8_t* found;
    if (BlockId(container) == kMULT) {
        uint8_t* wrap;
        uint8_t* offs = FindOffsets(container, &wrap);
        if (!wrap || !offs) DRISKERROR("Empty multi block?");
        found = FindBlockHook(id, CheckedEntry(wrap, offs, n));
        if (!found) {
            uint8_t* defa = FindBlockHook(kDEFA, container);
            if (defa) found = FindBlockHook(id, defa);
        }
    } else {
        found = FindBlockHook(id, container);
    }
    if (!found && fatalIfMissing)
        DRISKERROR("Unable to find block %s in %p.", GetIdString(id), static_cast<void*>(container));
    return found;
}

const char* GetIdString(uint32_t id) {
    char* text = g_finder.idText;
    bool printable = true;
    for (int i = 0; i < 4; ++i)
        if (!std::isalnum(static_cast<unsigned char>((id >> (8 * i)) & 0xFF))) printable = false;
    if (printable) {
        for (int i = 0; i < 4; ++i) text[i] = static_cast<char>((id >> (8 * i)) & 0xFF);
        text[4] = '\0';
    } else {
        std::snprintf(text, sizeof g_finder.idText, "0x%08lx", static_cast<unsigned long>(id));
    }
    return text;
}
