// Array globs, handles, dimensioning, element access and owners.
#include "script/arrays.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>

#include "core/build_profile.h"
#include "core/byte_cursor.h"
#include "core/byte_order.h"
#include "core/error_report.h"
#include "script/array_internal.h"
#include "script/scheduler.h"
#include "script/variables.h"
#include "store/globs.h"
#include "store/rmem.h"

namespace {

// Owner table indexed by array number: each entry holds the owner last given to SetArrayOwner or
// SetArrayOwnerEntry, and 0 for none. FreeScriptLocalArrays frees every array whose entry matches
// its owner. ownerCount is 0 until AllocateArrayTables runs and at least 1 afterwards.
struct ArrayState {
    int32_t* owners = nullptr;  // ArrayLocalScriptNumber
    int ownerCount = 0;
};

// Shared by every owner function here and by the save and load of the owner region; it holds the
// one table for the whole program.
ArrayState g_arrays;

// Header fields are little-endian on every host and read back signed, so a stored 0xFFFFFFFF comes
// back as -1. The row cache uses -1 to mean that no row is cached.
int32_t HeaderField(const uint8_t* glob, int offset) {
    return static_cast<int32_t>(ReadLE32(glob + offset));
}
void SetHeaderField(uint8_t* glob, int offset, int32_t v) {
    WriteLE32(glob + offset, static_cast<uint32_t>(v));
}

// True only when the header reaches offset 28 (the base field at 24 plus its 4 bytes). A 20-byte
// header has no cache fields, and the old message wording is tied to this same test.
bool HasRowCache() {
    return ArrayHeaderSize() >= kArrayCachedBaseOffset + 4;
}

// Guards every raw index into owners. With ownerCount 0 (before AllocateArrayTables or after
// ResetArrayTables), every number fails.
bool InOwnerTable(int32_t number) {
    return number >= 0 && number < g_arrays.ownerCount;
}

// Numbers outside the table are ignored without a report. UndimArray relies on this when it clears
// the entry of whatever its variable held.
void ClearOwnerEntry(int32_t number) {
    if (InOwnerTable(number)) g_arrays.owners[number] = 0;
}

// The row cache remembers the row of the last element access and its base;
// it is kept for the header's sake (it travels in save files and packages),
// while the element number itself is always computed from the bounds, so a
// cache that came from outside can never lead outside the array.
void TouchRowCache(const array_detail::ArrayShape& s, int32_t first) {
    // Nothing is written when the row is already cached. Example: firstLow 2, width 10, secondLow
    // 1 and first 5 give base (5-2)*10-1 = 29, so base plus second 3 is element 32 = 3*10 + (3-1).
    if (!HasRowCache() || HeaderField(s.glob, kArrayCachedRowOffset) == first) return;
    int64_t base = (static_cast<int64_t>(first) - s.firstLow) * s.width - s.secondLow;
    SetHeaderField(s.glob, kArrayCachedRowOffset, first);
    SetHeaderField(s.glob, kArrayCachedBaseOffset, static_cast<int32_t>(base));
}

// Builds without the row cache (20-byte header) keep the older report texts. The choice follows
// the header size alone.
bool OldElementMessages() {
    return !HasRowCache();
}

// Fatal unless element [first][second] lies inside the array. The older
// builds' message names the array by its number; the newer ones' names the
// access ("read" or "write") and what identifies the array for it.
void CheckElementInBounds(const array_detail::ArrayShape& s, int32_t first, int32_t second, int number,
                          const char* access, int32_t accessName) {
    // All four bounds are inclusive: [first][second] must satisfy low <= index <= high in both
    // dimensions.
    if (first >= s.firstLow && first <= s.firstHigh && second >= s.secondLow && second <= s.secondHigh)
        return;
    if (OldElementMessages())
        DRISKERROR("Array %d[%d][%d] out of bounds, dim[%d...%d][%d...%d]", number, first, second, s.firstLow,
                   s.firstHigh, s.secondLow, s.secondHigh);
    DRISKERROR("Array %s %d[%d][%d] out of bounds, dim[%d...%d][%d...%d]", access, accessName, first, second,
               s.firstLow, s.firstHigh, s.secondLow, s.secondHigh);
}

}  // namespace

namespace array_detail {

// Element data sizes are capped here: far above any heap, far below overflow.
constexpr int64_t kHugeArraySize = INT64_C(1) << 60;

// Low bounds must not be negative and each high bound must be at least its low bound, so rows and
// width are always at least 1. [0..0][0..0] is one element, and [3..2] is refused.
bool BoundsValid(int32_t firstLow, int32_t firstHigh, int32_t secondLow, int32_t secondHigh) {
    return firstLow >= 0 && firstHigh >= firstLow && secondLow >= 0 && secondHigh >= secondLow;
}

int64_t ElementDataSize(int type, int32_t firstLow, int32_t firstHigh, int32_t secondLow,
                        int32_t secondHigh) {
    // Rows and width are counted in 64 bits: firstLow 0 and firstHigh INT32_MAX give 2^31 rows,
    // which would overflow int32.
    int64_t rows = static_cast<int64_t>(firstHigh) - firstLow + 1;
    int64_t width = static_cast<int64_t>(secondHigh) - secondLow + 1;
    // rows x width fits 63 bits; the bit width is applied after dividing out
    // the bytes, which gives the same result for every width in use.
    int bits = ArrayTypeBits(type);
    // Each factor is at most 2^31, so cells is at most 2^62 and fits.
    int64_t cells = rows * width;
    // Sizes beyond any heap are all alike; keep them clear of the 64-bit edge.
    if (cells > kHugeArraySize / 4) return kHugeArraySize;
    // Whole-byte types: a word array of 10 rows by 5 elements gives 50 cells * 2 = 100 bytes.
    if (bits % 8 == 0) return cells * (bits / 8);
    // 1- and 4-bit types (only a type field: DimArray stores them as bytes);
    // split so that the product cannot leave 64 bits.
    return cells / 8 * bits + cells % 8 * bits / 8;
}

// Reads the header without checking it. Rows and width are computed in 64 bits, so inverted bounds
// from outside give zero or negative counts instead of wrapping. elementBytes is 0 for bit, nibble
// and unknown types.
ArrayShape ShapeOf(uint8_t* glob) {
    ArrayShape s{};
    s.glob = glob;
    s.data = glob + ArrayHeaderSize();
    s.type = HeaderField(glob, kArrayTypeOffset);
    s.secondLow = HeaderField(glob, kArraySecondLowOffset);
    s.secondHigh = HeaderField(glob, kArraySecondHighOffset);
    s.firstLow = HeaderField(glob, kArrayFirstLowOffset);
    s.firstHigh = HeaderField(glob, kArrayFirstHighOffset);
    s.rows = static_cast<int64_t>(s.firstHigh) - s.firstLow + 1;
    s.width = static_cast<int64_t>(s.secondHigh) - s.secondLow + 1;
    s.elementBytes = ArrayTypeBits(s.type) / 8;
    return s;
}

// Number 0 and numbers at or past the glob count give null. Callers still test the result, because
// GetGlobAddr may give null for an absent glob.
uint8_t* ArrayGlobOrNull(int32_t number) {
    if (number < 1 || number >= GlobCount(kGlobArray)) return nullptr;
    return GetGlobAddr(kGlobArray, number);
}

// n counts elements, not bytes. Words are sign-extended (0xFFFF reads as -1), bytes and characters
// read as 0..255, and any other type reads as 0.
int32_t LoadElement(const ArrayShape& s, int64_t n) {
    switch (s.type) {
        case kArrayByte:
        case kArrayChar:
            return s.data[n];
        case kArrayWord:
            return static_cast<int16_t>(ReadLE16(s.data + 2 * n));
        case kArrayLong:
            return static_cast<int32_t>(ReadLE32(s.data + 4 * n));
        default:
            return 0;
    }
}

// The value is cut to the element width: 300 stored in a byte array reads back as 44, and 70000
// stored in a word array as 4464. Other types store nothing.
void StoreElement(const ArrayShape& s, int64_t n, int32_t value) {
    switch (s.type) {
        case kArrayByte:
        case kArrayChar:
            s.data[n] = static_cast<uint8_t>(value);
            break;
        case kArrayWord:
            WriteLE16(s.data + 2 * n, static_cast<uint16_t>(value));
            break;
        case kArrayLong:
            WriteLE32(s.data + 4 * n, static_cast<uint32_t>(value));
            break;
        default:
            break;
    }
}

// Both cache fields are set to -1. A real row is never negative because BoundsValid refuses
// negative lows, so the first access after this always refills the cache. RedimArray relies on
// this to drop a base that belongs to the old bounds.
void WriteArrayHeader(uint8_t* glob, int type, int32_t firstLow, int32_t firstHigh, int32_t secondLow,
                      int32_t secondHigh) {
    SetHeaderField(glob, kArrayTypeOffset, type);
    SetHeaderField(glob, kArraySecondLowOffset, secondLow);
    SetHeaderField(glob, kArraySecondHighOffset, secondHigh);
    SetHeaderField(glob, kArrayFirstLowOffset, firstLow);
    SetHeaderField(glob, kArrayFirstHighOffset, firstHigh);
    if (HasRowCache()) {
        SetHeaderField(glob, kArrayCachedRowOffset, -1);
        SetHeaderField(glob, kArrayCachedBaseOffset, -1);
    }
}

}  // namespace array_detail

using array_detail::ArrayShape;

// Taken from the build profile. It decides where elements start, whether the row cache exists, and
// which report texts are used.
int ArrayHeaderSize() {
    return Build().arrayHeaderSize;
}

// Indexed by type: 0 gives 0, bit 1, nibble 4, byte 8, character 8, word 16, long 32. Types
// outside 0..6 give 0.
int ArrayTypeBits(int type) {
    static constexpr int kBits[] = {0, 1, 4, 8, 8, 16, 32};
    return type >= 0 && type <= kArrayLong ? kBits[type] : 0;
}

// The size is checked against the header before any field is read. Example with a 28-byte header
// and 48 bytes in all: long [0..0][0..4] needs 20 bytes and passes, while [0..0][0..5] needs 24
// and fails.
bool IsArrayGlobConsistent(const uint8_t* glob, int64_t size) {
    int header = ArrayHeaderSize();
    if (!glob || size < header) return false;
    // ShapeOf only reads the header here, so the const_cast leaves the glob unchanged.
    ArrayShape s = array_detail::ShapeOf(const_cast<uint8_t*>(glob));
    // DimArray stores only these types.
    if (s.type < kArrayByte || s.type > kArrayLong) return false;
    if (!array_detail::BoundsValid(s.firstLow, s.firstHigh, s.secondLow, s.secondHigh)) return false;
    return array_detail::DataBytes(s) <= size - header;
}

// ResetArrayTables runs first, so calling this again releases the previous table before the new
// one is allocated. Each entry is 4 bytes.
void AllocateArrayTables(int arrayCount) {
    ResetArrayTables();
    // Entry 0 always exists: freeing a variable that held no array clears it.
    g_arrays.ownerCount = arrayCount > 1 ? arrayCount : 1;
    g_arrays.owners = static_cast<int32_t*>(RMEM_alloc(g_arrays.ownerCount * 4, "ArrayLocalScriptNumber"));
}

// Leaves the count at 0, so InOwnerTable refuses every number and ArrayOwnerRegionBytes reports 0.
void ResetArrayTables() {
    RMEM_free(g_arrays.owners);
    g_arrays.owners = nullptr;
    g_arrays.ownerCount = 0;
}

int ArrayOwnerTableSize() {
    return g_arrays.ownerCount;
}

// Before allocation the allowed range is 0..-1, so every number is reported.
int32_t GetArrayOwnerEntry(int number) {
    CheckRange("Array owner entry %d", number, 0, g_arrays.ownerCount - 1);
    return g_arrays.owners[number];
}

void SetArrayOwnerEntry(int number, int32_t owner) {
    CheckRange("Array owner entry %d", number, 0, g_arrays.ownerCount - 1);
    g_arrays.owners[number] = owner;
}

// Zeroes the entries but keeps the allocation and its size; does nothing while no table exists.
void ResetArrays() {
    if (g_arrays.owners) RMEM_clear(g_arrays.owners);
}

// Scans numbers 1..count-1 on every call; number 0 is never counted. UnpackageArrayBytes calls
// this before FindFreeArray so that a full table returns 0 instead of reporting.
int CountFreeArrays() {
    int count = 0;
    for (int n = 1; n < GlobCount(kGlobArray); ++n)
        if (!GetRawGlobAddr(kGlobArray, n)) ++count;
    return count;
}

// FirstAbsentGlob gives 0 when no number is free. Number 5 becomes handle 0x33539005, because the
// tag's lowest bit lies above every array number.
int32_t FindFreeArray() {
    const int n = FirstAbsentGlob(kGlobArray);
    if (n == 0) DRISKERROR("Out of array pointers");
    return n | kArrayHandleTag;
}

// Handle 0 means no array and is ignored. Only owners 0..kNumScriptSlots-1 get the slot flag, so
// FreeScriptLocalArrays can skip slots that never owned arrays. Other owners, such as the room's
// -1, get no flag.
void SetArrayOwner(int32_t handle, int32_t owner) {
    if (handle == 0) return;
    int32_t number = ArrayNumberOf(handle);
    // A number past the owner table is as bad as a missing tag.
    if (!IsArrayHandle(handle) || !InOwnerTable(number)) DRISKERROR("Illegal array pointer (5,%d)", handle);
    g_arrays.owners[number] = owner;
    if (owner >= 0 && owner < kNumScriptSlots) MutableScriptSlot(owner).flags |= kSlotOwnsArrays;
}

// Owner 0 is never freed because every unowned entry holds 0. Negative owners always trigger the
// scan. An entry is cleared even where its number has no glob slot to free.
void FreeScriptLocalArrays(int32_t owner) {
    if (owner == 0) return;
    if (owner > 0 && owner < kNumScriptSlots && !(GetScriptSlot(owner).flags & kSlotOwnsArrays)) return;
    int count = GlobCount(kGlobArray);
    for (int n = 0; n < g_arrays.ownerCount; ++n) {
        if (g_arrays.owners[n] != owner) continue;
        if (n >= 1 && n < count) NukeGlob(kGlobArray, n);
        g_arrays.owners[n] = 0;
    }
}

// A variable holding 0 passes with nothing freed; ArrayNumberOf(0) is 0, which is why entry 0 must
// exist for ClearOwnerEntry. The variable ends at 0 in every case.
void UndimArray(int var) {
    int32_t value = ReadVariable(var);
    if (value != 0) {
        if (!IsArrayHandle(value)) DRISKERROR("Illegal array pointer (4,%d,%d)", var, value);
        NukeGlob(kGlobArray, ArrayNumberOf(value));
    }
    ClearOwnerEntry(ArrayNumberOf(value));
    WriteVariable(var, 0);
}

// Bounds are checked before UndimArray, so a refused dimension leaves the old array in place. The
// old array is freed before FindFreeArray runs, so its number can be reused at once.
int32_t DimArray(int var, int type, int32_t firstLow, int32_t firstHigh, int32_t secondLow,
                 int32_t secondHigh) {
    if (!array_detail::BoundsValid(firstLow, firstHigh, secondLow, secondHigh))
        DRISKERROR("Array dim[%d...%d][%d...%d] out of bounds", firstLow, firstHigh, secondLow, secondHigh);
    if (type == kArrayBit || type == kArrayNibble) type = kArrayByte;

    UndimArray(var);

    int32_t handle = FindFreeArray();
    int32_t number = ArrayNumberOf(handle);
    WriteVariable(var, handle);

    // The size is computed in 64 bits: bounds from scripts or data may ask
    // for more than any heap holds.
    int64_t size =
        array_detail::ElementDataSize(type, firstLow, firstHigh, secondLow, secondHigh) + ArrayHeaderSize();
    // Example: long [0..9][0..9] gives 400 + 28 = 428 bytes. Anything past INT32_MAX is refused,
    // including the capped huge sizes; by this point the variable already holds the new handle.
    if (size > INT32_MAX)
        DRISKERROR("Invalid size allocating %s %d size %" PRId64, GlobTypeName(kGlobArray), number, size);
    uint8_t* glob = AllocateGlob(kGlobArray, number, static_cast<int32_t>(size));
    // Every element starts at 0. The cache fields zeroed here are then set to -1 by
    // WriteArrayHeader.
    std::memset(glob, 0, static_cast<size_t>(size));
    array_detail::WriteArrayHeader(glob, type, firstLow, firstHigh, secondLow, secondHigh);
    return handle;
}

// For [0..0][0..secondHigh], WriteArray(var,0,0,0) would cache row 0 with base (0-0)*width-0 = 0.
// Storing 0 itself changes nothing after DimArray's memset.
int32_t DimTextRow(int var, int32_t secondHigh, uint8_t** elements) {
    const int32_t handle = DimArray(var, kArrayChar, 0, 0, 0, secondHigh);
    // The write's fetch and row cache; its element is zero already.
    uint8_t* glob = GetGlobAddr(kGlobArray, ArrayNumberOf(handle));
    if (HasRowCache()) {
        SetHeaderField(glob, kArrayCachedRowOffset, 0);
        SetHeaderField(glob, kArrayCachedBaseOffset, 0);
    }
    *elements = glob + ArrayHeaderSize();
    return handle;
}

// Only the header changes and the element bytes stay as they are. The byte sizes must match: long
// [0..9][0..0] (40 bytes) can become byte [0..3][0..9] (40 bytes). Note that type is the last
// argument.
void RedimArray(int var, int32_t firstLow, int32_t firstHigh, int32_t secondLow, int32_t secondHigh,
                int type) {
    int32_t value = ReadVariable(var);
    int32_t number = ArrayNumberOf(value);
    if (number == 0) DRISKERROR("Reference to zeroed array pointer");
    uint8_t* glob = array_detail::ArrayGlobOrNull(number);
    if (!glob) DRISKERROR("Missing array (%d,%d,3) reference", number, var);
    // Bounds that DimArray would refuse would make the new shape meaningless
    // (negative rows times negative width can match any size).
    if (!array_detail::BoundsValid(firstLow, firstHigh, secondLow, secondHigh))
        DRISKERROR("Array dim[%d...%d][%d...%d] out of bounds", firstLow, firstHigh, secondLow, secondHigh);
    ArrayShape old = array_detail::ShapeOf(glob);
    int64_t oldSize = static_cast<int64_t>(old.elementBytes) * old.rows * old.width;
    int64_t newSize = static_cast<int64_t>(ArrayTypeBits(type) / 8) *
                      (static_cast<int64_t>(firstHigh) - firstLow + 1) *
                      (static_cast<int64_t>(secondHigh) - secondLow + 1);
    if (oldSize != newSize)
        DRISKERROR("array %d redim mismatch from %" PRId64 " to %" PRId64, number, oldSize, newSize);
    // Rewriting the header also resets the row cache, because a base computed for the old bounds
    // would not fit the new ones.
    array_detail::WriteArrayHeader(glob, type, firstLow, firstHigh, secondLow, secondHigh);
}

// The fast path is taken whenever it succeeds. Otherwise the checks are repeated in TryReadArray's
// order, so the report names the first one that fails: zero number, missing glob, then bounds.
int32_t ReadArray(int var, int32_t first, int32_t second) {
    const int32_t value = ReadVariable(var);
    int32_t element;
    if (TryReadArray(value, first, second, &element)) return element;
    // The read failed: the report for the first test that does not pass.
    const int32_t number = ArrayNumberOf(value);
    if (number == 0) {
        if (OldElementMessages()) DRISKERROR("Reference to zeroed array pointer %d", var);
        DRISKERROR("Read from zeroed array pointer %d", var);
    }
    uint8_t* glob = array_detail::ArrayGlobOrNull(number);
    if (!glob) DRISKERROR("Missing array (%d,%d,1) reference", number, var);
    CheckElementInBounds(array_detail::ShapeOf(glob), first, second, number, "read", number);
    return 0;  // not reached: one of the tests above has failed
}

// The variable is tested for 0 before its number is taken, then the glob, then the bounds. The row
// cache is updated before the store.
void WriteArray(int var, int32_t first, int32_t second, int32_t value) {
    int32_t held = ReadVariable(var);
    if (held == 0) {
        if (OldElementMessages()) DRISKERROR("Reference to zeroed array pointer %d", var);
        DRISKERROR("Write to zeroed array pointer %d", var);
    }
    int32_t number = ArrayNumberOf(held);
    uint8_t* glob = array_detail::ArrayGlobOrNull(number);
    if (!glob) DRISKERROR("Missing array (%d,%d,2) reference", number, held);
    ArrayShape s = array_detail::ShapeOf(glob);
    CheckElementInBounds(s, first, second, number, "write", held);
    TouchRowCache(s, first);
    array_detail::StoreElement(s, array_detail::ElementNumber(s, first, second), value);
}

// The silent counterpart of ReadArray. Number 0 or a missing glob gives false, leaving value and
// row untouched.
bool TryReadArray(int32_t held, int32_t first, int32_t second, int32_t* value, ArrayRowView* row) {
    const int32_t number = ArrayNumberOf(held);
    if (number == 0) return false;
    uint8_t* glob = array_detail::ArrayGlobOrNull(number);
    if (!glob) return false;
    return TryReadArrayGlob(glob, first, second, value, row);
}

// row.elements steps back from element n by second minus secondLow, to reach [first][secondLow].
// Example: n 23 with second 4 and secondLow 1 gives a row starting at element 20.
bool TryReadArrayGlob(uint8_t* glob, int32_t first, int32_t second, int32_t* value, ArrayRowView* row) {
    const ArrayShape s = array_detail::ShapeOf(glob);
    if (first < s.firstLow || first > s.firstHigh || second < s.secondLow || second > s.secondHigh)
        return false;
    TouchRowCache(s, first);
    const int64_t n = array_detail::ElementNumber(s, first, second);
    *value = array_detail::LoadElement(s, n);
    if (row != nullptr)
        *row = {s.data + (n - (int64_t{second} - s.secondLow)) * s.elementBytes, s.type, s.secondLow,
                s.secondHigh};
    return true;
}

// Supplies the build's header size to the inline version in arrays.h.
bool TryOpenArrayFirstRow(uint8_t* glob, ArrayRowView* row) {
    return TryOpenArrayFirstRowIn(glob, ArrayHeaderSize(), row);
}

// Example: secondHigh 9, second 7, count 5 give inRow 3. out[1] and out[2] come straight from the
// row, while out[3] and out[4] come through ReadArray, which reports [first][10].
void ReadArrayRun(int var, int32_t first, int32_t second, int32_t count, int32_t* out) {
    if (count <= 0) return;
    ArrayRowView row;
    if (!TryReadArray(ReadVariable(var), first, second, &out[0], &row)) {
        out[0] = ReadArray(var, first, second);  // makes the report
        return;
    }
    const int64_t inRow = std::min<int64_t>(count, int64_t{row.secondHigh} - second + 1);
    const int64_t start = int64_t{second} - row.secondLow;
    if (row.type == kArrayByte || row.type == kArrayChar) {
        for (int64_t k = 1; k < inRow; ++k) out[k] = row.elements[start + k];  // texts: a byte each
    } else {
        for (int64_t k = 1; k < inRow; ++k)
            out[k] = ReadArrayRowElement(row, static_cast<int32_t>(second + k));
    }
    // inRow is at least 1 once the first read has succeeded. The max makes sure the loop always
    // starts past out[0].
    for (int64_t k = std::max<int64_t>(inRow, 1); k < count; ++k)
        out[k] = ReadArray(var, first, static_cast<int32_t>(second + k));
}

// The elements after the first skip TouchRowCache because they lie in the same row, which the
// first WriteArray has already cached.
void WriteArrayRun(int var, int32_t first, int32_t second, int32_t count, const int32_t* values) {
    if (count <= 0) return;
    WriteArray(var, first, second, values[0]);
    // The first write found the array and both indexes inside it.
    const ArrayShape s =
        array_detail::ShapeOf(array_detail::ArrayGlobOrNull(ArrayNumberOf(ReadVariable(var))));
    const int64_t inRow = std::min<int64_t>(count, int64_t{s.secondHigh} - second + 1);
    const int64_t n = array_detail::ElementNumber(s, first, second);
    if (s.type == kArrayByte || s.type == kArrayChar) {
        // Each value is cut to 8 bits, as StoreElement would cut it for these types.
        uint8_t* row = s.data + n;  // texts: a byte each
        for (int64_t k = 1; k < inRow; ++k) row[k] = static_cast<uint8_t>(values[k]);
    } else {
        for (int64_t k = 1; k < inRow; ++k) array_detail::StoreElement(s, n + k, values[k]);
    }
    for (int64_t k = std::max<int64_t>(inRow, 1); k < count; ++k)
        WriteArray(var, first, static_cast<int32_t>(second + k), values[k]);
}

// The handle's tag is not checked here; only its number is used.
void GetArrayBounds(int32_t handle, int32_t* firstLow, int32_t* firstHigh, int32_t* secondLow,
                    int32_t* secondHigh) {
    uint8_t* glob = array_detail::ArrayGlobOrNull(ArrayNumberOf(handle));
    if (!glob) DRISKERROR("Reference to missing array %d", handle);
    ArrayShape s = array_detail::ShapeOf(glob);
    if (firstLow) *firstLow = s.firstLow;
    if (firstHigh) *firstHigh = s.firstHigh;
    if (secondLow) *secondLow = s.secondLow;
    if (secondHigh) *secondHigh = s.secondHigh;
}

// Example: the header claims 1000 bytes but the glob holds 28 + 400, so size is 400. A glob
// shorter than the header gives 0.
uint8_t* ArrayElementBytes(int32_t handle, int64_t* size) {
    *size = 0;
    if (!IsArrayHandle(handle)) return nullptr;
    uint8_t* glob = array_detail::ArrayGlobOrNull(ArrayNumberOf(handle));
    if (!glob) return nullptr;
    const ArrayShape s = array_detail::ShapeOf(glob);
    // Only what the glob really holds, whatever its header claims.
    const int64_t held = int64_t{GetGlobHeapSize(kGlobArray, ArrayNumberOf(handle))} - ArrayHeaderSize();
    *size = std::clamp<int64_t>(array_detail::DataBytes(s), 0, std::max<int64_t>(held, 0));
    return s.data;
}

// -1 can mark "use the array's own bound" because BoundsValid keeps every real bound at 0 or
// above.
void ResolveArrayBounds(int var, int32_t* firstLow, int32_t* firstHigh, int32_t* secondLow,
                        int32_t* secondHigh) {
    int32_t value = ReadVariable(var);
    uint8_t* glob = array_detail::ArrayGlobOrNull(ArrayNumberOf(value));
    if (!glob) DRISKERROR("Reference to missing array %d", value);
    ArrayShape s = array_detail::ShapeOf(glob);
    if (firstLow && *firstLow == -1) *firstLow = s.firstLow;
    if (firstHigh && *firstHigh == -1) *firstHigh = s.firstHigh;
    if (secondLow && *secondLow == -1) *secondLow = s.secondLow;
    if (secondHigh && *secondHigh == -1) *secondHigh = s.secondHigh;
}

// The region is the owner table's whole allocation as RMEM reports it. Dividing by 4 gives the
// count of words.
int32_t ArrayOwnerRegionBytes() {
    return g_arrays.owners != nullptr ? RMEM_sizeof(g_arrays.owners) : 0;
}

void SaveArrayOwners(uint8_t* region) {
    WriteWords(region, g_arrays.owners, ArrayOwnerRegionBytes() / 4);
}

// Reads as many words as the current table holds. The table must therefore be allocated with the
// same count as at the save before this runs.
void LoadArrayOwners(const uint8_t* region) {
    ReadWords(region, g_arrays.owners, ArrayOwnerRegionBytes() / 4);
}
