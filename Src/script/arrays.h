// Script arrays: array globs (type 7) with their header, the tagged handles
// that script variables hold, the owner table through which arrays of a
// script or of the room are freed, and the library of array operations.
//
// Arguments named var are variable references (see variables.h): the
// operation works on the array whose handle that variable holds.
#pragma once

#include <cstdint>

#include "core/byte_order.h"

// Tag OR-ed into an array number to make its handle; array numbers stay below
// 4096, under the tag's lowest bit.
inline constexpr int32_t kArrayHandleTag = 0x33539000;

// Element types.
inline constexpr int kArrayBit = 1;     // stored as kArrayByte
inline constexpr int kArrayNibble = 2;  // stored as kArrayByte
inline constexpr int kArrayByte = 3;
inline constexpr int kArrayChar = 4;
inline constexpr int kArrayWord = 5;  // signed 16-bit
inline constexpr int kArrayLong = 6;  // 32-bit

// Header fields, little-endian int32 at these offsets. The row cache exists
// only where the build's header is 28 bytes long.
inline constexpr int kArrayTypeOffset = 0;
inline constexpr int kArraySecondLowOffset = 4;
inline constexpr int kArraySecondHighOffset = 8;
inline constexpr int kArrayFirstLowOffset = 12;
inline constexpr int kArrayFirstHighOffset = 16;
inline constexpr int kArrayCachedRowOffset = 20;
inline constexpr int kArrayCachedBaseOffset = 24;

// Bytes before the elements in this build (28, or 20 without the row cache).
int ArrayHeaderSize();
// Element width in bits of a type (0 for types that hold nothing).
int ArrayTypeBits(int type);

// Whether a glob of size bytes that came from outside (a package, a save
// file) holds a header with bounds DimArray accepts and elements that fit.
bool IsArrayGlobConsistent(const uint8_t* glob, int64_t size);

// Whether value carries every bit of the tag; the number it names.
inline bool IsArrayHandle(int32_t value) {
    return (value & kArrayHandleTag) == kArrayHandleTag;
}
inline int32_t ArrayNumberOf(int32_t value) {
    return value & ~kArrayHandleTag;
}

// Four bounds: first low, first high (rows), second low, second high
// (elements within a row).
struct ArrayBlock {
    int32_t firstLow;
    int32_t firstHigh;
    int32_t secondLow;
    int32_t secondHigh;
};

// The owner table ArrayLocalScriptNumber, one entry per array number, zeroed;
// the index reader sizes it with the index's array maximum.
void AllocateArrayTables(int arrayCount);
// Frees the owner table (shutdown and tests); the arrays' globs belong to the
// glob store.
void ResetArrayTables();
// Entries of the owner table (save and load of games); number must lie
// inside the table.
int32_t GetArrayOwnerEntry(int number);
void SetArrayOwnerEntry(int number, int32_t owner);
int ArrayOwnerTableSize();

int CountFreeArrays();
int32_t FindFreeArray();
void SetArrayOwner(int32_t handle, int32_t owner);
// Frees the arrays of a script slot (1..79) or of the room (-1).
void FreeScriptLocalArrays(int32_t owner);

void UndimArray(int var);
int32_t DimArray(int var, int type, int32_t firstLow, int32_t firstHigh, int32_t secondLow,
                 int32_t secondHigh);
void RedimArray(int var, int32_t firstLow, int32_t firstHigh, int32_t secondLow, int32_t secondHigh,
                int type);
// DimArray(var, kArrayChar, 0, 0, 0, secondHigh) and the write of 0 to its
// element [0][0] (a new text, empty): the same array, header, row cache and
// fetches. Returns the handle; elements gets the row, valid until anything
// allocates.
int32_t DimTextRow(int var, int32_t secondHigh, uint8_t** elements);
int32_t ReadArray(int var, int32_t first, int32_t second);
void WriteArray(int var, int32_t first, int32_t second, int32_t value);
// ReadArray of an array variable that holds held, where it succeeds: the
// same reads, the same row cache, the same value. False, with nothing
// reported, wherever ReadArray would make a fatal report; the caller then
// calls ReadArray, which makes it.
// Where it succeeds, row gets what the read found of the element's row, so
// that further reads of that row can take their elements straight from it
// (ReadArrayRowElement) for as long as nothing runs that may allocate,
// free, re-dimension or write an array: each of those reads would find the
// same glob, leave the same row cache and read the same element.
struct ArrayRowView {
    const uint8_t* elements;  // element [row][secondLow]
    int type;
    int32_t secondLow;
    int32_t secondHigh;
};
bool TryReadArray(int32_t held, int32_t first, int32_t second, int32_t* value, ArrayRowView* row = nullptr);
// TryReadArray after its fetch of the glob: for a caller that has just
// fetched the array's glob (GetGlobAddr) itself.
bool TryReadArrayGlob(uint8_t* glob, int32_t first, int32_t second, int32_t* value, ArrayRowView* row);
// TryReadArrayGlob of element [0][0] for a caller that wants only its row
// (the texts): the same answer, row and row cache, without the read.
bool TryOpenArrayFirstRow(uint8_t* glob, ArrayRowView* row);
// The same for a caller that has the build's ArrayHeaderSize() at hand.
inline bool TryOpenArrayFirstRowIn(uint8_t* glob, int headerSize, ArrayRowView* row) {
    const auto field = [glob](int offset) { return static_cast<int32_t>(ReadLE32(glob + offset)); };
    const int32_t firstLow = field(kArrayFirstLowOffset);
    const int32_t firstHigh = field(kArrayFirstHighOffset);
    const int32_t secondLow = field(kArraySecondLowOffset);
    const int32_t secondHigh = field(kArraySecondHighOffset);
    if (firstLow > 0 || firstHigh < 0 || secondLow > 0 || secondHigh < 0) return false;
    const int type = field(kArrayTypeOffset);
    // Element number of [0][secondLow].
    const int64_t rowStart = -int64_t{firstLow} * (int64_t{secondHigh} - secondLow + 1);
    if (headerSize >= kArrayCachedBaseOffset + 4 && field(kArrayCachedRowOffset) != 0) {
        WriteLE32(glob + kArrayCachedRowOffset, 0);
        WriteLE32(glob + kArrayCachedBaseOffset,
                  static_cast<uint32_t>(static_cast<int32_t>(rowStart - secondLow)));
    }
    // Bytes of an element by type (ArrayTypeBits / 8).
    static constexpr int8_t kElementBytes[] = {0, 0, 0, 1, 1, 2, 4};
    const int elementBytes = type >= 0 && type <= kArrayLong ? kElementBytes[type] : 0;
    *row = {glob + headerSize + rowStart * elementBytes, type, secondLow, secondHigh};
    return true;
}

// Element second of the row; secondLow <= second <= secondHigh.
inline int32_t ReadArrayRowElement(const ArrayRowView& row, int32_t second) {
    const int64_t n = int64_t{second} - row.secondLow;
    switch (row.type) {
        case kArrayByte:
        case kArrayChar:
            return row.elements[n];
        case kArrayWord:
            return static_cast<int16_t>(ReadLE16(row.elements + 2 * n));
        case kArrayLong:
            return static_cast<int32_t>(ReadLE32(row.elements + 4 * n));
        default:
            return 0;
    }
}
// Elements [first][second] to [first][second + count - 1] into out, as that
// many ReadArray calls read them: the first is a real ReadArray (its reports
// and the row cache), the rest of the run inside the row is read straight
// from the elements, and any part beyond the row by ReadArray again, so that
// its report comes where ReadArray makes it.
void ReadArrayRun(int var, int32_t first, int32_t second, int32_t count, int32_t* out);
// The same for writing values to [first][second] onwards.
void WriteArrayRun(int var, int32_t first, int32_t second, int32_t count, const int32_t* values);

// Each output that is not null receives the bound.
void GetArrayBounds(int32_t handle, int32_t* firstLow, int32_t* firstHigh, int32_t* secondLow,
                    int32_t* secondHigh);
// The element bytes of the array that handle names, as stored, and their
// count: null and 0 when the value names no array in memory (no tag, a
// number outside the table, an array freed or never made). The address is
// valid until the next call that may allocate.
uint8_t* ArrayElementBytes(int32_t handle, int64_t* size);

// Each given value (not null) that is -1 is replaced by the array's bound.
void ResolveArrayBounds(int var, int32_t* firstLow, int32_t* firstHigh, int32_t* secondLow,
                        int32_t* secondHigh);

// Block operations (not in the builds without hasArrayBlockOps).
void CheckArrayBlock(int var, const ArrayBlock& block);
void FillArraySequence(int var, const ArrayBlock& block, int32_t from, int32_t to);
void FillArrayFromList(int var, const ArrayBlock& block, int count, const int32_t* list);
void CopyArrayBlock(int destinationVar, const ArrayBlock& destination, int sourceVar,
                    const ArrayBlock& source);
void SortArrayRows(int var, int32_t firstLow, int32_t firstHigh, int32_t keyLow, int32_t keyHigh,
                   int32_t direction);
void ShuffleArrayRow(int var, int32_t low, int32_t high);

// Operations of ArrayBlockMath.
inline constexpr int kArrayMathAdd = 1;
inline constexpr int kArrayMathSubtract = 2;
inline constexpr int kArrayMathAnd = 3;
inline constexpr int kArrayMathOr = 4;
inline constexpr int kArrayMathXor = 5;
void ArrayBlockMath(int destinationVar, const ArrayBlock& destination, int aVar, const ArrayBlock& a,
                    int bVar, const ArrayBlock& b, int operation);

// Texts.
void StringToArray(int var, const char* text);
// buffer holds maximum + 1 bytes.
void ArrayToCString(int32_t handle, char* buffer, int maximum);
void StoreStringGlob(int type, int number, const char* text);

// Files opened through the file-handle layer.
int32_t ReadArrayFromFile(int file, int type, int32_t firstLow, int32_t firstHigh, int32_t secondLow,
                          int32_t secondHigh);
void WriteArrayToFile(int file, int32_t handle);

// Forgets the owner table's contents (restart and tests); the globs belong to
// the resource store.
void ResetArrays();

// Saved games: the owner table "ArrayLocalScriptNumber", its whole
// allocation of 32-bit words (0 bytes before the index is read).
int32_t ArrayOwnerRegionBytes();
void SaveArrayOwners(uint8_t* region);
void LoadArrayOwners(const uint8_t* region);
