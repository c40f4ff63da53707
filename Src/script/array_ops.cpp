// Block operations on script arrays: block checks, fills, copies, row sorts,
// shuffles and element-wise arithmetic.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

#include "core/error_report.h"
#include "script/array_internal.h"
#include "script/arrays.h"
#include "script/random_range.h"
#include "script/system_vars.h"
#include "script/variables.h"

using array_detail::ArrayShape;

namespace {

// Counts in 64 bits. Example: a block from -2147483648 to 2147483647 spans 4294967296 rows, which
// would overflow 32 bits.
int64_t BlockRows(const ArrayBlock& b) {
    return static_cast<int64_t>(b.firstHigh) - b.firstLow + 1;
}
int64_t BlockWidth(const ArrayBlock& b) {
    return static_cast<int64_t>(b.secondHigh) - b.secondLow + 1;
}

// Byte offset of element [first][second] in the element data.
int64_t ByteOffset(const ArrayShape& s, int32_t first, int32_t second) {
    // Example: with 16-bit elements, bounds starting at 0 and a width of 10, element [2][3] is
    // element 23, which starts at byte 46.
    return array_detail::ElementNumber(s, first, second) * s.elementBytes;
}

}  // namespace

namespace array_detail {

ArrayShape CheckedBlockArray(int var, const ArrayBlock& block) {
    // The checks run in order: the block's bounds are ordered, the variable holds an array handle,
    // the array exists, and the block lies inside the array's bounds. Each failure goes to
    // DRISKERROR.
    if (block.secondHigh < block.secondLow)
        DRISKERROR("Across max %d smaller than min %d", block.secondHigh, block.secondLow);
    if (block.firstHigh < block.firstLow)
        DRISKERROR("Down max %d smaller than min %d", block.firstHigh, block.firstLow);
    int32_t value = ReadVariable(var);
    if (!IsArrayHandle(value)) {
        // A value with no bit of kArrayHandleTag is reported as a zero pointer. A tagged value
        // that still fails IsArrayHandle is reported as an illegal one.
        if ((value & kArrayHandleTag) == 0) DRISKERROR("Zero array pointer (7,%d,%d)", var, value);
        DRISKERROR("Illegal array pointer (4,%d,%d)", var, value);
    }
    uint8_t* glob = ArrayGlobOrNull(ArrayNumberOf(value));
    if (!glob) DRISKERROR("Reference to missing array %d", value);
    ArrayShape s = ShapeOf(glob);
    if (block.firstLow < s.firstLow || block.firstHigh > s.firstHigh || block.secondLow < s.secondLow ||
        block.secondHigh > s.secondHigh)
        DRISKERROR("Invalid array access (%d,%d,%d,%d) limit (%d,%d,%d,%d)", block.firstLow, block.firstHigh,
                   block.secondLow, block.secondHigh, s.firstLow, s.firstHigh, s.secondLow, s.secondHigh);
    return s;
}

}  // namespace array_detail

void CheckArrayBlock(int var, const ArrayBlock& block) {
    array_detail::CheckedBlockArray(var, block);
}

void FillArraySequence(int var, const ArrayBlock& block, int32_t from, int32_t to) {
    ArrayShape s = array_detail::CheckedBlockArray(var, block);
    if (s.elementBytes == 0) return;  // a type that holds nothing
    // span and step are 64-bit, so from = -2147483648 and to = 2147483647 cannot overflow.
    // Example: from 3 to 1 gives span 3 and step -1, and the block fills row by row with 3, 2, 1,
    // 3, 2, 1 and so on.
    int64_t span = std::llabs(static_cast<int64_t>(from) - to) + 1;
    int64_t step = from <= to ? 1 : -1;
    int64_t k = 0;
    // Each loop compares the index with its high bound before incrementing, so a bound of
    // 2147483647 never needs the index to pass it.
    for (int32_t y = block.firstLow;; ++y) {
        for (int32_t x = block.secondLow;; ++x) {
            array_detail::StoreElement(s, array_detail::ElementNumber(s, y, x),
                                       static_cast<int32_t>(from + step * k));
            if (++k == span) k = 0;
            if (x == block.secondHigh) break;
        }
        if (y == block.firstHigh) break;
    }
}

void FillArrayFromList(int var, const ArrayBlock& block, int count, const int32_t* list) {
    ArrayShape s = array_detail::CheckedBlockArray(var, block);
    // An empty list has nothing to repeat: the block is left as it is.
    if (s.elementBytes == 0 || count <= 0) return;
    // Example: the list {7, 8} over a 2 by 3 block writes 7, 8, 7 in the first row and 8, 7, 8 in
    // the second. The list keeps its position across rows.
    int k = 0;
    for (int32_t y = block.firstLow;; ++y) {
        for (int32_t x = block.secondLow;; ++x) {
            array_detail::StoreElement(s, array_detail::ElementNumber(s, y, x), list[k]);
            if (++k == count) k = 0;
            if (x == block.secondHigh) break;
        }
        if (y == block.firstHigh) break;
    }
}

void CopyArrayBlock(int destinationVar, const ArrayBlock& destination, int sourceVar,
                    const ArrayBlock& source) {
    ArrayShape d = array_detail::CheckedBlockArray(destinationVar, destination);
    ArrayShape s = array_detail::CheckedBlockArray(sourceVar, source);
    int64_t rows = BlockRows(destination);
    int64_t width = BlockWidth(destination);
    // Both blocks must have the same number of rows and the same width, but their offsets may
    // differ.
    if (rows != BlockRows(source) || width != BlockWidth(source))
        DRISKERROR("Operation size mismatch (%d vs %d)(%d vs %d)", static_cast<int>(rows),
                   static_cast<int>(BlockRows(source)), static_cast<int>(width),
                   static_cast<int>(BlockWidth(source)));

    // Different types go through ReadArray and WriteArray element by element. Each value is read
    // by the source's type and stored by the destination's. This path runs in plain row order even
    // when both variables hold one array.
    if (d.type != s.type) {
        // Converted element by element to the destination's width.
        if (d.elementBytes == 0) return;
        for (int64_t r = 0; r < rows; ++r)
            for (int64_t c = 0; c < width; ++c) {
                int32_t value = ReadArray(sourceVar, static_cast<int32_t>(source.firstLow + r),
                                          static_cast<int32_t>(source.secondLow + c));
                WriteArray(destinationVar, static_cast<int32_t>(destination.firstLow + r),
                           static_cast<int32_t>(destination.secondLow + c), value);
            }
        return;
    }
    if (d.elementBytes == 0) return;
    // Elements within a row are contiguous, so one copy of width times element size moves a whole
    // block row.
    size_t rowBytes = static_cast<size_t>(width * d.elementBytes);
    if (d.glob != s.glob) {
        for (int64_t r = 0; r < rows; ++r)
            std::memcpy(
                d.data + ByteOffset(d, static_cast<int32_t>(destination.firstLow + r), destination.secondLow),
                s.data + ByteOffset(s, static_cast<int32_t>(source.firstLow + r), source.secondLow),
                rowBytes);
        return;
    }
    // One array on both sides (the same variable, or two variables holding
    // the same handle): the result equals a copy of the source block taken
    // before any write, so rows go in the direction that never overwrites a
    // source row still to be read, and each row moves overlap-safely.
    if (destination.firstLow == source.firstLow && destination.secondLow == source.secondLow) return;
    auto moveRow = [&](int64_t r) {
        std::memmove(
            d.data + ByteOffset(d, static_cast<int32_t>(destination.firstLow + r), destination.secondLow),
            s.data + ByteOffset(s, static_cast<int32_t>(source.firstLow + r), source.secondLow), rowBytes);
    };
    // Example: copying rows 0..2 onto rows 1..3 runs backwards, 2 to 3, then 1 to 2, then 0 to 1,
    // so each source row is read before it is overwritten. A destination above the source runs
    // forwards. Blocks with equal first rows and shifted columns also run backwards, and memmove
    // handles the overlap inside each row.
    if (destination.firstLow < source.firstLow) {
        for (int64_t r = 0; r < rows; ++r) moveRow(r);
    } else {
        for (int64_t r = rows - 1; r >= 0; --r) moveRow(r);
    }
}

void SortArrayRows(int var, int32_t firstLow, int32_t firstHigh, int32_t keyLow, int32_t keyHigh,
                   int32_t direction) {
    // The key is a single column, so keyLow must equal keyHigh.
    if (keyLow != keyHigh) DRISKERROR("Sort not defined for 1d arrays");
    // Only the key column of the rows is checked, yet whole rows of the full array width are
    // moved.
    ArrayShape s = array_detail::CheckedBlockArray(var, ArrayBlock{firstLow, firstHigh, keyLow, keyLow});
    if (s.elementBytes == 0) return;
    int64_t rows = static_cast<int64_t>(firstHigh) - firstLow + 1;
    size_t rowBytes = static_cast<size_t>(s.width * s.elementBytes);

    // Keys compared as values (bytes 0..255, 16-bit signed, 32-bit signed):
    // never by their difference, which wraps for keys far apart.
    std::vector<int32_t> keys(static_cast<size_t>(rows));
    for (int64_t r = 0; r < rows; ++r)
        keys[static_cast<size_t>(r)] = array_detail::LoadElement(
            s, array_detail::ElementNumber(s, static_cast<int32_t>(firstLow + r), keyLow));
    std::vector<size_t> order(static_cast<size_t>(rows));
    std::iota(order.begin(), order.end(), size_t{0});
    // A positive direction sorts in descending order; zero or negative sorts ascending.
    // stable_sort keeps rows with equal keys in their old order. Example: keys 5, 2, 5 ascending
    // give the order 1, 0, 2.
    bool descending = direction > 0;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return descending ? keys[a] > keys[b] : keys[a] < keys[b]; });

    // first is the start of row firstLow, because the shape's secondLow is the array's own first
    // column. Rows are gathered into a scratch buffer in sorted order and copied back in one
    // piece.
    uint8_t* first = s.data + ByteOffset(s, firstLow, s.secondLow);
    std::vector<uint8_t> sorted(static_cast<size_t>(rows) * rowBytes);
    for (size_t i = 0; i < order.size(); ++i)
        std::memcpy(&sorted[i * rowBytes], first + order[i] * rowBytes, rowBytes);
    std::memcpy(first, sorted.data(), sorted.size());
}

void ShuffleArrayRow(int var, int32_t low, int32_t high) {
    // Example: low 0 and high 4 give 7 exchanges, and high = low + 1 gives 1. When high <= low the
    // count is below 1 and nothing happens. Only row 0 is shuffled.
    int64_t exchanges = 2 * (static_cast<int64_t>(high) - low) - 1;
    if (exchanges < 1) return;
    // Both ends must lie in the row: the draws reach only 32768 elements past
    // low, so an end far outside the array would otherwise pass unnoticed and
    // run billions of exchanges.
    ReadArray(var, 0, low);
    ReadArray(var, 0, high);
    for (int64_t i = 0; i < exchanges; ++i) {
        int32_t a = RandomRange(low, high);
        // Each draw is stored in kVarLastRandom, so the variable ends holding the last index
        // drawn. When a equals b, the exchange leaves the row unchanged.
        SetGlobalVar(kVarLastRandom, a);
        int32_t b = RandomRange(low, high);
        SetGlobalVar(kVarLastRandom, b);
        int32_t va = ReadArray(var, 0, a);
        int32_t vb = ReadArray(var, 0, b);
        WriteArray(var, 0, a, vb);
        WriteArray(var, 0, b, va);
    }
}

void ArrayBlockMath(int destinationVar, const ArrayBlock& destination, int aVar, const ArrayBlock& a,
                    int bVar, const ArrayBlock& b, int operation) {
    // Each block is checked against its own array, and the sources need not share the
    // destination's type, since ReadArray and WriteArray convert each value.
    ArrayShape d = array_detail::CheckedBlockArray(destinationVar, destination);
    array_detail::CheckedBlockArray(aVar, a);
    array_detail::CheckedBlockArray(bVar, b);
    int64_t rows = BlockRows(destination);
    int64_t width = BlockWidth(destination);
    if (rows != BlockRows(a) || rows != BlockRows(b) || width != BlockWidth(a) || width != BlockWidth(b))
        DRISKERROR("Invalid ranges for array block math operation");
    // Any value from add to xor that is not add, subtract, and or or falls to the default case,
    // xor.
    if (operation < kArrayMathAdd || operation > kArrayMathXor)
        DRISKERROR("Invalid array math operation (%d)", operation);
    if (d.elementBytes == 0) return;
    for (int64_t r = 0; r < rows; ++r)
        for (int64_t c = 0; c < width; ++c) {
            // 32-bit arithmetic that wraps.
            auto va = static_cast<uint32_t>(
                ReadArray(aVar, static_cast<int32_t>(a.firstLow + r), static_cast<int32_t>(a.secondLow + c)));
            auto vb = static_cast<uint32_t>(
                ReadArray(bVar, static_cast<int32_t>(b.firstLow + r), static_cast<int32_t>(b.secondLow + c)));
            uint32_t result = 0;
            switch (operation) {
                case kArrayMathAdd:
                    // Example: 4294967295 + 1 wraps to 0, and 0 - 1 gives 4294967295, which is
                    // stored as -1.
                    result = va + vb;
                    break;
                case kArrayMathSubtract:
                    result = va - vb;
                    break;
                case kArrayMathAnd:
                    result = va & vb;
                    break;
                case kArrayMathOr:
                    result = va | vb;
                    break;
                default:
                    result = va ^ vb;
                    break;
            }
            // Each element is read just before its own write. When the destination overlaps a
            // source block at another offset, later elements therefore read values this call has
            // already written.
            WriteArray(destinationVar, static_cast<int32_t>(destination.firstLow + r),
                       static_cast<int32_t>(destination.secondLow + c), static_cast<int32_t>(result));
        }
}
