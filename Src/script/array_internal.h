// Shared helpers of the array modules (arrays.cpp, array_ops.cpp,
// array_text.cpp, array_package.cpp): the decoded header of an array glob and
// raw element access. Not for use outside the array modules.
#pragma once

#include <cstdint>

#include "script/arrays.h"

namespace array_detail {

// An array glob's header, read once. rows and width are the counts the
// bounds give.
struct ArrayShape {
    uint8_t* glob;
    uint8_t* data;
    int type;
    int32_t firstLow, firstHigh, secondLow, secondHigh;
    int64_t rows, width;
    int elementBytes;  // 0 for types that hold nothing
};

ArrayShape ShapeOf(uint8_t* glob);

// rows x bits x row width / 8 computed in 64 bits.
int64_t ElementDataSize(int type, int32_t firstLow, int32_t firstHigh, int32_t secondLow, int32_t secondHigh);

// The element data size the header implies.
inline int64_t DataBytes(const ArrayShape& s) {
    return ElementDataSize(s.type, s.firstLow, s.firstHigh, s.secondLow, s.secondHigh);
}

// Whether the bounds are ones DimArray accepts.
bool BoundsValid(int32_t firstLow, int32_t firstHigh, int32_t secondLow, int32_t secondHigh);

// The glob of array number, or null when the number names no array in memory
// (numbers outside 1..count - 1 included).
uint8_t* ArrayGlobOrNull(int32_t number);

// Element n (counted from the first element) by type: bytes read as
// 0..255, 16-bit signed, 32-bit; other types read 0 and ignore writes.
int32_t LoadElement(const ArrayShape& s, int64_t n);
void StoreElement(const ArrayShape& s, int64_t n, int32_t value);

// Element number of [first][second]; the indexes must lie inside the bounds.
inline int64_t ElementNumber(const ArrayShape& s, int32_t first, int32_t second) {
    return (static_cast<int64_t>(first) - s.firstLow) * s.width +
           (static_cast<int64_t>(second) - s.secondLow);
}

// Writes a fresh header: type, bounds and (where the build has it) an empty
// row cache.
void WriteArrayHeader(uint8_t* glob, int type, int32_t firstLow, int32_t firstHigh, int32_t secondLow,
                      int32_t secondHigh);

// The array that var holds, after CheckArrayBlock's tests for block.
ArrayShape CheckedBlockArray(int var, const ArrayBlock& block);

}  // namespace array_detail
