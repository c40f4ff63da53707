/*
 * Tests the two-dimensional script arrays stored as globs: dimensioning, element access with width
 * wrapping and the row cache, ownership by script slots, bounds and block checks, fills, copies,
 * sorts, shuffles, redimensioning, block arithmetic, texts and file transfer. Each glob starts
 * with a header of type, second bounds and first bounds. Builds with a 28-byte header add a cached
 * row and base; the 80 builds use 20 bytes without them. Variables hold a handle, the array number
 * ORed with kArrayHandleTag, and most calls take the variable index rather than the handle.
 * Failures are checked by exact fatal text, which differs between builds.
 */
#include "script/arrays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "script/random_range.h"
#include "script/scheduler.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "system/file_handles.h"
#include "testkit/test_env.h"
#include "tests/script/array_test_env.h"

namespace {

using testkit::FatalMessage;

constexpr int kV = 20;  // variables holding arrays in the tests
constexpr int kW = 21;
constexpr int kX = 22;
constexpr int kTag = kArrayHandleTag;

class ArraysTest : public testenv::ScriptStateTest {
protected:
    // Strips the tag, so it works whether the variable holds a handle or a bare number.
    static int32_t Number(int var) { return ArrayNumberOf(ReadVariable(var)); }
    static const uint8_t* Glob(int var) { return GetGlobAddr(kGlobArray, Number(var)); }
    // Header fields are little-endian 32-bit words at the kArray offset constants.
    static int32_t Header(int var, int offset) { return static_cast<int32_t>(ReadLE32(Glob(var) + offset)); }

    // Row y of var's array, second low to second high.
    static std::vector<int32_t> Row(int var, int32_t y) {
        int32_t lo = 0, hi = 0;
        // Only the second bounds are wanted, so the first-bound outputs are null.
        GetArrayBounds(ReadVariable(var), nullptr, nullptr, &lo, &hi);
        std::vector<int32_t> row;
        // Reads through ReadArray, so each call also leaves the row cache on row y.
        for (int32_t x = lo; x <= hi; ++x) row.push_back(ReadArray(var, y, x));
        return row;
    }

    // A 32-bit array [0..rows-1][0..cols-1] whose element [y][x] is 10 y + x.
    static void MakeGrid(int var, int rows, int cols, int type = kArrayLong) {
        DimArray(var, type, 0, rows - 1, 0, cols - 1);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x) WriteArray(var, y, x, 10 * y + x);
    }
};

// Expected sizes are header plus elements. With the 28-byte header, 3 × 4 bit or nibble cells
// stored as bytes give 12 + 28 = 40, ten longs give 68, and six words give 40. The 80 builds'
// 20-byte header gives 32 and 60.
TEST_F(ArraysTest, DimensioningSizesTheGlobFromTypeAndBounds) {
    struct Case {
        BuildId build;
        int type;
        int32_t bounds[4];
        int storedType;
        int32_t globBytes;
    };
    const Case cases[] = {
        {BuildId::k99r, kArrayBit, {0, 2, 0, 3}, kArrayByte, 40},
        {BuildId::k99r, kArrayNibble, {0, 2, 0, 3}, kArrayByte, 40},
        {BuildId::k99r, kArrayLong, {0, 0, 0, 9}, kArrayLong, 68},
        {BuildId::k99r, kArrayWord, {1, 2, 5, 7}, kArrayWord, 40},
        {BuildId::k90r, kArrayLong, {0, 0, 0, 9}, kArrayLong, 68},
        {BuildId::k80, kArrayBit, {0, 2, 0, 3}, kArrayByte, 32},
        {BuildId::k80e, kArrayLong, {0, 0, 0, 9}, kArrayLong, 60},
    };
    for (const Case& c : cases) {
        // Each Start resets the tables, so every case gets number 1.
        Start(c.build);
        int32_t handle = DimArray(kV, c.type, c.bounds[0], c.bounds[1], c.bounds[2], c.bounds[3]);
        EXPECT_EQ(handle, kTag | 1);
        EXPECT_EQ(ReadVariable(kV), handle);
        EXPECT_EQ(GetGlobHeapSize(kGlobArray, 1), c.globBytes);
        EXPECT_EQ(Header(kV, kArrayTypeOffset), c.storedType);
        EXPECT_EQ(Header(kV, kArraySecondLowOffset), c.bounds[2]);
        EXPECT_EQ(Header(kV, kArraySecondHighOffset), c.bounds[3]);
        EXPECT_EQ(Header(kV, kArrayFirstLowOffset), c.bounds[0]);
        EXPECT_EQ(Header(kV, kArrayFirstHighOffset), c.bounds[1]);
        // Only the 28-byte header has the row cache, and a fresh array marks it empty with -1.
        if (ArrayHeaderSize() == 28) {
            EXPECT_EQ(Header(kV, kArrayCachedRowOffset), -1);
            EXPECT_EQ(Header(kV, kArrayCachedBaseOffset), -1);
        }
        // Reading the last element shows the new glob is zeroed.
        EXPECT_EQ(ReadArray(kV, c.bounds[1], c.bounds[3]), 0);  // zeroed
    }
}

// Number 0 is not handed out, so two arrays leave 20 - 3 free. Redimensioning kV reuses number 1,
// resets its owner to 0 and leaves the free count unchanged.
TEST_F(ArraysTest, DimReplacesTheArrayItsVariableHeld) {
    DimArray(kV, kArrayByte, 0, 0, 0, 3);
    DimArray(kW, kArrayByte, 0, 0, 0, 3);
    SetArrayOwner(ReadVariable(kV), -1);
    EXPECT_EQ(CountFreeArrays(), testenv::kArrayCount - 3);
    EXPECT_EQ(DimArray(kV, kArrayLong, 0, 0, 0, 1), kTag | 1);  // number 1 again
    EXPECT_EQ(GetArrayOwnerEntry(1), 0);
    EXPECT_EQ(CountFreeArrays(), testenv::kArrayCount - 3);
    EXPECT_EQ(Header(kV, kArrayTypeOffset), kArrayLong);
}

TEST_F(ArraysTest, DimFailures) {
    EXPECT_EQ(FatalMessage([] { DimArray(kV, kArrayByte, 1, 0, 0, 3); }),
              "Array dim[1...0][0...3] out of bounds");
    EXPECT_EQ(FatalMessage([] { DimArray(kV, kArrayByte, 0, 0, -1, 3); }),
              "Array dim[0...0][-1...3] out of bounds");
    // The size is worked out without overflow and refused as a whole.
    EXPECT_EQ(FatalMessage([] { DimArray(kV, kArrayLong, 0, 65535, 0, 65535); }),
              "Invalid size allocating array 1 size 17179869212");
    // Only the prefix is checked, since the reported figure rests on how the overflowing bounds
    // are widened.
    EXPECT_EQ(FatalMessage([] {
                  DimArray(kV, kArrayLong, 0, INT_MAX, 0, INT_MAX);
              }).rfind("Invalid size allocating array 1 size ", 0),
              0u);
    // The size is elements times width plus header: (2^20 + 1) × 4 + 28 = 4194336. The case above
    // is 65536 × 65536 × 4 + 28 = 17179869212.
    EXPECT_EQ(FatalMessage([] { DimArray(kV, kArrayLong, 0, 0, 0, 1 << 20); }),
              "Invalid size allocating array 1 size 4194336");

    // A tagged number past the table only has to fail. An untagged value fails with the variable
    // index 20 and its value 4660 in the text.
    WriteVariable(kV, kTag | 2000);  // a number past the array table
    EXPECT_NE(FatalMessage([] { DimArray(kV, kArrayByte, 0, 0, 0, 0); }), "<no fatal error>");
    WriteVariable(kV, 0x1234);
    EXPECT_EQ(FatalMessage([] { DimArray(kV, kArrayByte, 0, 0, 0, 0); }),
              "Illegal array pointer (4,20,4660)");

    // Three table entries leave numbers 1 and 2, so both a third dimensioning and a direct
    // FindFreeArray run out.
    Start(BuildId::k99r, 3);  // numbers 1 and 2
    DimArray(kV, kArrayByte, 0, 0, 0, 0);
    DimArray(kW, kArrayByte, 0, 0, 0, 0);
    EXPECT_EQ(CountFreeArrays(), 0);
    EXPECT_EQ(FatalMessage([] { DimArray(kX, kArrayByte, 0, 0, 0, 0); }), "Out of array pointers");
    EXPECT_EQ(FatalMessage([] { FindFreeArray(); }), "Out of array pointers");
}

// Bytes keep the low 8 bits unsigned (300 becomes 44, -1 becomes 255). Words keep 16 bits signed
// (40000 - 65536 = -25536), and longs keep all 32. The neighbour checks show that a write touches
// only its own width.
TEST_F(ArraysTest, ElementsWrapToTheirWidth) {
    struct Case {
        int type;
        int32_t written;
        int32_t read;
    };
    const Case cases[] = {
        {kArrayByte, 300, 44},
        {kArrayByte, -1, 255},
        {kArrayChar, 'A' + 256, 'A'},
        {kArrayWord, 40000, -25536},
        {kArrayWord, -2, -2},
        {kArrayLong, INT_MIN, INT_MIN},
        {kArrayLong, 123456789, 123456789},
    };
    for (const Case& c : cases) {
        DimArray(kV, c.type, 0, 1, 0, 2);
        WriteArray(kV, 1, 2, c.written);
        EXPECT_EQ(ReadArray(kV, 1, 2), c.read) << c.type << " " << c.written;
        EXPECT_EQ(ReadArray(kV, 1, 1), 0);
        EXPECT_EQ(ReadArray(kV, 0, 2), 0);
    }
}

TEST_F(ArraysTest, ElementAccessStripsTheTagAndKeepsTheRowCache) {
    // Rows 2..4 by columns 3..6 give 4 columns. Reading row 3 caches a base of (3 - 2) × 4 - 3 =
    // 1, so element [3][5] is at base + 5 = 6.
    DimArray(kV, kArrayLong, 2, 4, 3, 6);
    WriteVariable(kW, Number(kV));  // the bare number reaches the same array
    WriteArray(kW, 3, 5, 77);
    EXPECT_EQ(ReadArray(kV, 3, 5), 77);
    EXPECT_EQ(Header(kV, kArrayCachedRowOffset), 3);
    EXPECT_EQ(Header(kV, kArrayCachedBaseOffset), (3 - 2) * 4 - 3);
    // Element [3][5] is element (3 - 2) * 4 + (5 - 3) = 6 of the data.
    EXPECT_EQ(ReadLE32(Glob(kV) + 28 + 4 * 6), 77u);
}

// Opening a text finds row 0 without reading element [0][0]: the answer,
// the row and the header (its row cache) must be those of the plain read of
// [0][0], for headers from outside too (negative lows, bounds without 0,
// unknown types), in builds with and without the row cache.
TEST_F(ArraysTest, FirstRowOpeningMatchesTheReadOfTheFirstElement) {
    const struct {
        int32_t type, firstLow, firstHigh, secondLow, secondHigh, cachedRow;
    } cases[] = {
        {kArrayChar, 0, 0, 0, 5, -1},   {kArrayByte, 0, 0, 0, 0, 0},    {kArrayWord, 0, 2, 0, 3, 2},
        {kArrayLong, 0, 3, 0, 1, 0},    {kArrayChar, -2, 1, 0, 4, 7},   {kArrayChar, 0, 1, -3, 4, -1},
        {kArrayLong, -1, 0, -2, 0, 0},  {kArrayChar, 1, 3, 0, 4, -1},   {kArrayChar, 0, 2, 2, 5, -1},
        {kArrayChar, -3, -1, 0, 4, -1}, {kArrayChar, 0, 1, -4, -1, -1}, {7, 0, 1, 0, 3, -1},
        {kArrayBit, 0, 0, 0, 7, 3},
    };
    for (const BuildId build : {BuildId::k99r, BuildId::k80}) {
        Start(build);
        const int header = ArrayHeaderSize();
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.type) + " [" + std::to_string(c.firstLow) + ".." +
                         std::to_string(c.firstHigh) + "][" + std::to_string(c.secondLow) + ".." +
                         std::to_string(c.secondHigh) + "] header " + std::to_string(header));
            // A nonzero byte pattern follows the header fields, so any stray write by either call
            // shows up in the whole-buffer comparison.
            std::vector<uint8_t> plain(static_cast<size_t>(header) + 512);
            for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7 + 1);
            const int32_t fields[] = {c.type, c.secondLow, c.secondHigh, c.firstLow, c.firstHigh, c.cachedRow, 99};
            // Only as many fields as the build's header holds are written: five for 20 bytes, or
            // seven for 28, with 99 as the cached base.
            for (int k = 0; k * 4 < header; ++k) WriteLE32(plain.data() + 4 * k, static_cast<uint32_t>(fields[k]));
            std::vector<uint8_t> fast = plain;
            int32_t value = 0;
            ArrayRowView plainRow{}, fastRow{};
            const bool plainFound = TryReadArrayGlob(plain.data(), 0, 0, &value, &plainRow);
            const bool fastFound = TryOpenArrayFirstRow(fast.data(), &fastRow);
            // Both calls must agree on whether row 0 exists at all, for example for bounds that
            // exclude 0 or for type 7. They must also leave the same header bytes, since the plain
            // read may update the row cache.
            ASSERT_EQ(fastFound, plainFound);
            EXPECT_EQ(fast, plain);
            if (!plainFound) continue;
            EXPECT_EQ(fastRow.elements - fast.data(), plainRow.elements - plain.data());
            EXPECT_EQ(fastRow.type, plainRow.type);
            EXPECT_EQ(fastRow.secondLow, plainRow.secondLow);
            EXPECT_EQ(fastRow.secondHigh, plainRow.secondHigh);
        }
    }
}

// A new text's array made in one step against the plain dimensioning and
// first write, from the same state: the same handle, variable, glob bytes,
// age and clean state, in builds with and without the row cache (every
// allocation moves every block here).
TEST_F(ArraysTest, TextRowDimensioningMatchesDimAndFirstWrite) {
    // Gathers everything a caller can observe after making the array, so the defaulted == compares
    // it all at once.
    struct Outcome {
        int32_t handle, variable, age;
        bool clean;
        std::vector<uint8_t> glob;
        bool operator==(const Outcome&) const = default;
    };
    const auto outcome = [](int32_t handle, const uint8_t* elements) {
        const int32_t number = ArrayNumberOf(handle);
        const uint8_t* glob = GetRawGlobAddr(kGlobArray, number);
        // The row pointer from DimTextRow must point into the glob where it now sits. Each
        // allocation here moves every block, so a pointer taken before the last allocation would
        // not match.
        if (elements != nullptr) EXPECT_EQ(elements, glob + ArrayHeaderSize());
        const int32_t size = GetGlobHeapSize(kGlobArray, number);
        return Outcome{handle, ReadVariable(kV), GetGlobAge(kGlobArray, number), ISGLOBCLEAN(kGlobArray, number),
                       std::vector<uint8_t>(glob, glob + size)};
    };
    for (const BuildId build : {BuildId::k99r, BuildId::k80}) {
        Start(build);
        for (const int32_t secondHigh : {0, 1, 2, 42, 1025}) {
            SCOPED_TRACE(secondHigh);
            DimArray(kW, kArrayLong, 0, 2, 0, 2);
            // Both paths start from kV holding a word array and all globs aged, so age and clean
            // state are compared from the same start. kW stays dimensioned so that another block
            // exists to be moved.
            const auto fresh = [] {
                DimArray(kV, kArrayWord, 0, 1, 0, 1);  // the array the dimensioning replaces
                AgeAllGlobs();
            };
            fresh();
            const int32_t plainHandle = DimArray(kV, kArrayChar, 0, 0, 0, secondHigh);
            WriteArray(kV, 0, 0, 0);
            const Outcome plain = outcome(plainHandle, nullptr);
            // Undimming between the paths frees the text array, so the second path starts from the
            // same free numbers.
            UndimArray(kV);
            fresh();
            uint8_t* elements = nullptr;
            const int32_t fastHandle = DimTextRow(kV, secondHigh, &elements);
            const Outcome fast = outcome(fastHandle, elements);
            EXPECT_EQ(fast, plain);
            UndimArray(kV);
            UndimArray(kW);
        }
    }
}

// kX holds the tag with no number: reads report it like a zero variable, but writes report a
// missing array. Variable 23 is never written, so it holds 0. Read messages name array number 1,
// while write messages name the full handle.
TEST_F(ArraysTest, ElementAccessFailures) {
    DimArray(kV, kArrayByte, 0, 2, 0, 3);
    int32_t handle = ReadVariable(kV);
    WriteVariable(kW, kTag | 7);  // tagged, nothing there
    WriteVariable(kX, kTag);      // the tag alone names no array
    struct Case {
        std::function<void()> call;
        std::string message;
    };
    const Case cases[] = {
        {[] { ReadArray(kX, 0, 0); }, "Read from zeroed array pointer 22"},
        {[] { ReadArray(23, 0, 0); }, "Read from zeroed array pointer 23"},
        {[] { WriteArray(23, 0, 0, 1); }, "Write to zeroed array pointer 23"},
        {[] { ReadArray(kW, 0, 0); }, "Missing array (7,21,1) reference"},
        {[] { WriteArray(kW, 0, 0, 1); }, "Missing array (7," + std::to_string(kTag | 7) + ",2) reference"},
        {[] { WriteArray(kX, 0, 0, 1); }, "Missing array (0," + std::to_string(kTag) + ",2) reference"},
        {[] { ReadArray(kV, 3, 0); }, "Array read 1[3][0] out of bounds, dim[0...2][0...3]"},
        {[] { ReadArray(kV, 0, 4); }, "Array read 1[0][4] out of bounds, dim[0...2][0...3]"},
        {[] { ReadArray(kV, -1, 0); }, "Array read 1[-1][0] out of bounds, dim[0...2][0...3]"},
        {[] { WriteArray(kV, 0, 4, 1); },
         "Array write " + std::to_string(handle) + "[0][4] out of bounds, dim[0...2][0...3]"},
    };
    for (const Case& c : cases) EXPECT_EQ(FatalMessage(c.call), c.message);
}

// The 80 build's header is 20 bytes, so [1][1] of a 2 by 2 long array is element 3, at byte 20 +
// 12.
TEST_F(ArraysTest, OlderBuildsHaveNoRowCacheAndTheirOwnMessages) {
    Start(BuildId::k80);
    DimArray(kV, kArrayLong, 0, 1, 0, 1);
    WriteArray(kV, 1, 1, 5);
    EXPECT_EQ(ReadArray(kV, 1, 1), 5);
    EXPECT_EQ(ReadLE32(Glob(kV) + 20 + 4 * 3), 5u);  // elements start at byte 20
    EXPECT_EQ(FatalMessage([] { ReadArray(23, 0, 0); }), "Reference to zeroed array pointer 23");
    EXPECT_EQ(FatalMessage([] { WriteArray(23, 0, 0, 0); }), "Reference to zeroed array pointer 23");
    EXPECT_EQ(FatalMessage([] { ReadArray(kV, 2, 0); }), "Array 1[2][0] out of bounds, dim[0...1][0...1]");
    EXPECT_EQ(FatalMessage([] { WriteArray(kV, 0, 2, 0); }),
              "Array 1[0][2] out of bounds, dim[0...1][0...1]");
}

// Array 2 is owned by -1 and array 4 by nobody, and SetArrayOwner on 0 is ignored. Freeing slots 6
// and 0 releases nothing (20 - 5 stay free). Freeing slot 5 releases only arrays 1 and 3, keeps
// the slot flag, and leaves the variables holding stale handles. Freeing owner -1 releases array
// 2.
TEST_F(ArraysTest, OwnersFreeTheirArraysWhenTheirScriptEnds) {
    DimArray(kV, kArrayByte, 0, 0, 0, 0);  // 1: slot 5
    DimArray(kW, kArrayByte, 0, 0, 0, 0);  // 2: room
    DimArray(kX, kArrayByte, 0, 0, 0, 0);  // 3: slot 5
    DimArray(23, kArrayByte, 0, 0, 0, 0);  // 4: no owner
    SetArrayOwner(ReadVariable(kV), 5);
    SetArrayOwner(ReadVariable(kW), -1);
    SetArrayOwner(ReadVariable(kX), 5);
    SetArrayOwner(0, 5);  // no array: nothing
    EXPECT_EQ(GetScriptSlot(5).flags & kSlotOwnsArrays, kSlotOwnsArrays);

    FreeScriptLocalArrays(6);  // a slot without the flag
    FreeScriptLocalArrays(0);
    EXPECT_EQ(CountFreeArrays(), testenv::kArrayCount - 5);

    FreeScriptLocalArrays(5);
    EXPECT_EQ(GetRawGlobAddr(kGlobArray, 1), nullptr);
    EXPECT_EQ(GetRawGlobAddr(kGlobArray, 3), nullptr);
    EXPECT_NE(GetRawGlobAddr(kGlobArray, 2), nullptr);
    EXPECT_NE(GetRawGlobAddr(kGlobArray, 4), nullptr);
    EXPECT_EQ(GetArrayOwnerEntry(1), 0);
    EXPECT_EQ(GetArrayOwnerEntry(2), -1);
    EXPECT_EQ(ReadVariable(kV), kTag | 1);  // variables keep the handle
    EXPECT_EQ(GetScriptSlot(5).flags & kSlotOwnsArrays, kSlotOwnsArrays);

    FreeScriptLocalArrays(-1);
    EXPECT_EQ(GetRawGlobAddr(kGlobArray, 2), nullptr);
    EXPECT_NE(GetRawGlobAddr(kGlobArray, 4), nullptr);
}

// Owners are set only through a tagged handle whose number is inside the table. An untagged 5,
// number 2048 and a handle with an extra high bit are each refused.
TEST_F(ArraysTest, OwnerHandlesAreValidated) {
    EXPECT_EQ(FatalMessage([] { SetArrayOwner(5, 1); }), "Illegal array pointer (5,5)");
    EXPECT_EQ(FatalMessage([] { SetArrayOwner(kTag | 0x800, 1); }),
              "Illegal array pointer (5," + std::to_string(kTag | 0x800) + ")");
    EXPECT_EQ(FatalMessage([] { SetArrayOwner(kTag | 0x40000000, 1); }),
              "Illegal array pointer (5," + std::to_string(kTag | 0x40000000) + ")");
}

// Undim clears the variable, frees the glob and resets the owner. A second call on the now-zero
// variable does nothing, but an untagged nonzero value is fatal.
TEST_F(ArraysTest, UndimFreesAndClears) {
    DimArray(kV, kArrayByte, 0, 0, 0, 0);
    SetArrayOwner(ReadVariable(kV), 3);
    UndimArray(kV);
    EXPECT_EQ(ReadVariable(kV), 0);
    EXPECT_EQ(GetRawGlobAddr(kGlobArray, 1), nullptr);
    EXPECT_EQ(GetArrayOwnerEntry(1), 0);
    UndimArray(kV);  // nothing held: nothing to free
    WriteVariable(kV, 77);
    EXPECT_EQ(FatalMessage([] { UndimArray(kV); }), "Illegal array pointer (4,20,77)");
}

// ResolveArrayBounds fills only the inputs set to -1 from the array's bounds, so the 2 stays 2.
// GetArrayBounds skips null outputs.
TEST_F(ArraysTest, BoundsQueries) {
    DimArray(kV, kArrayByte, 1, 3, 0, 9);
    int32_t b[4] = {-1, -1, -1, -1};
    ResolveArrayBounds(kV, &b[0], &b[1], &b[2], &b[3]);
    EXPECT_EQ(std::vector<int32_t>(b, b + 4), (std::vector<int32_t>{1, 3, 0, 9}));
    int32_t c[4] = {2, -1, 0, -1};
    ResolveArrayBounds(kV, &c[0], &c[1], &c[2], &c[3]);
    EXPECT_EQ(std::vector<int32_t>(c, c + 4), (std::vector<int32_t>{2, 3, 0, 9}));
    int32_t high = 0;
    GetArrayBounds(ReadVariable(kV), nullptr, &high, nullptr, nullptr);
    EXPECT_EQ(high, 3);
    EXPECT_EQ(FatalMessage([] { GetArrayBounds(kTag | 9, nullptr, nullptr, nullptr, nullptr); }),
              "Reference to missing array " + std::to_string(kTag | 9));
    WriteVariable(kW, 0);
    // A zero variable is reported as missing array 0.
    EXPECT_EQ(FatalMessage([] { ResolveArrayBounds(kW, nullptr, nullptr, nullptr, nullptr); }),
              "Reference to missing array 0");
}

// ArrayBlock is first low, first high, second low, second high. The messages call the second
// dimension across and the first down, and report a bad pointer with the variable index and its
// value.
TEST_F(ArraysTest, BlockChecks) {
    DimArray(kV, kArrayByte, 0, 2, 0, 3);
    WriteVariable(kW, 5);
    WriteVariable(kX, 0x33500000);
    struct Case {
        int var;
        ArrayBlock block;
        std::string message;
    };
    const Case cases[] = {
        {kV, {0, 1, 3, 2}, "Across max 2 smaller than min 3"},
        {kV, {1, 0, 0, 3}, "Down max 0 smaller than min 1"},
        {kW, {0, 0, 0, 0}, "Zero array pointer (7,21,5)"},
        {kX, {0, 0, 0, 0}, "Illegal array pointer (4,22,860880896)"},
        {23, {0, 0, 0, 0}, "Zero array pointer (7,23,0)"},
        {kV, {0, 3, 0, 3}, "Invalid array access (0,3,0,3) limit (0,2,0,3)"},
        {kV, {0, 2, 1, 4}, "Invalid array access (0,2,1,4) limit (0,2,0,3)"},
    };
    for (const Case& c : cases) EXPECT_EQ(FatalMessage([&] { CheckArrayBlock(c.var, c.block); }), c.message);
    WriteVariable(kW, kTag | 9);
    EXPECT_EQ(FatalMessage([] {
                  CheckArrayBlock(kW, {0, 0, 0, 0});
              }),
              "Reference to missing array " + std::to_string(kTag | 9));
    // A block inside the limits passes without a fatal error.
    CheckArrayBlock(kV, {1, 2, 0, 3});
}

// Filling counts from the start value toward the end one step at a time and starts over after
// reaching it: 3, 2, 1, 3, 2, 1 over six cells. Column 0 keeps its earlier 0.
TEST_F(ArraysTest, FillsRestartTheirSequence) {
    DimArray(kV, kArrayLong, 0, 1, 0, 3);
    FillArraySequence(kV, {0, 1, 0, 3}, 0, 0);
    FillArraySequence(kV, {0, 1, 1, 3}, 3, 1);  // seven... six elements: 3 2 1 3 2 1
    EXPECT_EQ(Row(kV, 0), (std::vector<int32_t>{0, 3, 2, 1}));
    EXPECT_EQ(Row(kV, 1), (std::vector<int32_t>{0, 3, 2, 1}));

    DimArray(kV, kArrayLong, 0, 0, 0, 6);
    FillArraySequence(kV, {0, 0, 0, 6}, 3, 1);
    EXPECT_EQ(Row(kV, 0), (std::vector<int32_t>{3, 2, 1, 3, 2, 1, 3}));
    // With ends INT_MAX - 1 and INT_MAX, the third cell restarts at INT_MAX - 1 instead of
    // stepping past INT_MAX.
    FillArraySequence(kV, {0, 0, 0, 6}, INT_MAX - 1, INT_MAX);
    EXPECT_EQ(Row(kV, 0)[2], INT_MAX - 1);

    const int32_t list[] = {7, 8, 9};
    DimArray(kV, kArrayByte, 0, 1, 0, 3);
    // The list keeps cycling across rows, so row 1 continues where row 0 stopped: 8, 9, 7, 8.
    FillArrayFromList(kV, {0, 1, 0, 3}, 3, list);
    EXPECT_EQ(Row(kV, 0), (std::vector<int32_t>{7, 8, 9, 7}));
    EXPECT_EQ(Row(kV, 1), (std::vector<int32_t>{8, 9, 7, 8}));
    FillArrayFromList(kV, {0, 0, 0, 3}, 0, list);  // an empty list changes nothing
    EXPECT_EQ(Row(kV, 0), (std::vector<int32_t>{7, 8, 9, 7}));
}

// Expected cells come from the snapshot taken before the copy, so the result must equal a copy of
// the old source even when the blocks overlap in either direction. Reaching the source through kW
// shows this also holds when two variables hold the same handle.
TEST_F(ArraysTest, CopyWithinOneArrayEqualsACopyOfTheOldSource) {
    struct Case {
        ArrayBlock destination;
        ArrayBlock source;
    };
    const Case cases[] = {
        {{1, 3, 1, 3}, {0, 2, 0, 2}},  // one down, one right
        {{0, 2, 0, 2}, {1, 3, 1, 3}},  // one up, one left
        {{0, 2, 1, 3}, {0, 2, 0, 2}},  // same rows, one right
        {{1, 3, 0, 2}, {0, 2, 1, 3}},  // one down, one left
    };
    for (const Case& c : cases) {
        for (int var : {kV, kW}) {  // the same variable, or another holding the same handle
            MakeGrid(kV, 4, 4);
            WriteVariable(kW, ReadVariable(kV));
            std::vector<std::vector<int32_t>> before;
            for (int y = 0; y < 4; ++y) before.push_back(Row(kV, y));
            CopyArrayBlock(kV, c.destination, var, c.source);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) {
                    bool inside = y >= c.destination.firstLow && y <= c.destination.firstHigh &&
                                  x >= c.destination.secondLow && x <= c.destination.secondHigh;
                    int32_t expected = inside ? before[y - c.destination.firstLow + c.source.firstLow]
                                                      [x - c.destination.secondLow + c.source.secondLow]
                                              : before[y][x];
                    EXPECT_EQ(ReadArray(kV, y, x), expected) << y << "," << x;
                }
        }
    }
}

// Copying into a byte array narrows each value, so 300 becomes 44. Blocks must match in both
// dimensions; the message gives rows then columns, destination first: 2 vs 3 rows, 2 vs 1 columns.
TEST_F(ArraysTest, CopyBetweenArrays) {
    MakeGrid(kV, 3, 3);
    DimArray(kW, kArrayLong, 0, 1, 0, 1);
    CopyArrayBlock(kW, {0, 1, 0, 1}, kV, {1, 2, 1, 2});
    EXPECT_EQ(Row(kW, 0), (std::vector<int32_t>{11, 12}));
    EXPECT_EQ(Row(kW, 1), (std::vector<int32_t>{21, 22}));

    WriteArray(kV, 0, 0, 300);
    DimArray(kX, kArrayByte, 0, 0, 0, 1);  // values narrow to bytes
    CopyArrayBlock(kX, {0, 0, 0, 1}, kV, {0, 0, 0, 1});
    EXPECT_EQ(Row(kX, 0), (std::vector<int32_t>{44, 1}));

    EXPECT_EQ(FatalMessage([] {
                  CopyArrayBlock(kW, {0, 1, 0, 1}, kV, {0, 2, 0, 0});
              }),
              "Operation size mismatch (2 vs 3)(2 vs 1)");
}

// The arguments are the block's first low, first high, second low and second high, then the
// direction. The single key column moves whole rows, so each 100 + y travels with its key.
// Direction 1 orders keys high to low and 0 low to high, and a key block two columns wide is
// refused.
TEST_F(ArraysTest, SortMovesWholeRowsByOneColumn) {
    DimArray(kV, kArrayLong, 0, 2, 0, 1);
    const int32_t keys[] = {5, 9, 1};
    for (int y = 0; y < 3; ++y) {
        WriteArray(kV, y, 0, 100 + y);
        WriteArray(kV, y, 1, keys[y]);
    }
    SortArrayRows(kV, 0, 2, 1, 1, 1);
    EXPECT_EQ(Row(kV, 0), (std::vector<int32_t>{101, 9}));
    EXPECT_EQ(Row(kV, 1), (std::vector<int32_t>{100, 5}));
    EXPECT_EQ(Row(kV, 2), (std::vector<int32_t>{102, 1}));
    SortArrayRows(kV, 0, 2, 1, 1, 0);
    EXPECT_EQ(Row(kV, 0), (std::vector<int32_t>{102, 1}));
    EXPECT_EQ(Row(kV, 2), (std::vector<int32_t>{101, 9}));
    EXPECT_EQ(FatalMessage([] { SortArrayRows(kV, 0, 2, 0, 1, 0); }), "Sort not defined for 1d arrays");
    EXPECT_EQ(FatalMessage([] { SortArrayRows(kV, 0, 3, 1, 1, 0); }),
              "Invalid array access (0,3,1,1) limit (0,2,0,1)");
}

// Longs and words compare as signed values, bytes as unsigned 0..255, so 128 sorts after 127.
// Direction -1 also gives ascending order.
TEST_F(ArraysTest, SortComparesKeysByTheirValues) {
    struct Case {
        int type;
        std::vector<int32_t> keys;
        std::vector<int32_t> ascending;
    };
    const Case cases[] = {
        {kArrayLong, {INT_MAX, INT_MIN, 0, -1, 1}, {INT_MIN, -1, 0, 1, INT_MAX}},
        {kArrayWord, {32767, -32768, 0, -1}, {-32768, -1, 0, 32767}},
        {kArrayByte, {255, 0, 128, 127}, {0, 127, 128, 255}},
    };
    for (const Case& c : cases) {
        int n = static_cast<int>(c.keys.size());
        DimArray(kV, c.type, 0, n - 1, 0, 0);
        for (int y = 0; y < n; ++y) WriteArray(kV, y, 0, c.keys[y]);
        SortArrayRows(kV, 0, n - 1, 0, 0, -1);
        std::vector<int32_t> got;
        for (int y = 0; y < n; ++y) got.push_back(ReadArray(kV, y, 0));
        EXPECT_EQ(got, c.ascending);
    }
}

// A one-cell range leaves the row alone. Over 2..6 the row keeps the same values in some order,
// cells outside the range are untouched, and the last random value, preset to -5, ends within the
// range.
TEST_F(ArraysTest, ShuffleExchangesWithinTheRange) {
    SeedRandom(1234);
    MakeGrid(kV, 1, 8);
    ShuffleArrayRow(kV, 3, 3);
    EXPECT_EQ(Row(kV, 0), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    SetGlobalVar(kVarLastRandom, -5);
    ShuffleArrayRow(kV, 2, 6);
    std::vector<int32_t> row = Row(kV, 0);
    EXPECT_EQ(row[0], 0);
    EXPECT_EQ(row[1], 1);
    EXPECT_EQ(row[7], 7);
    std::vector<int32_t> middle(row.begin() + 2, row.begin() + 7);
    std::sort(middle.begin(), middle.end());
    EXPECT_EQ(middle, (std::vector<int32_t>{2, 3, 4, 5, 6}));
    EXPECT_GE(GetGlobalVar(kVarLastRandom), 2);
    EXPECT_LE(GetGlobalVar(kVarLastRandom), 6);

    // An end outside the row is refused before any exchange, however wide
    // the range.
    EXPECT_NE(testkit::FatalMessage([] { ShuffleArrayRow(kV, 0, INT32_MAX); }).find("out of bounds"),
              std::string::npos);
    EXPECT_EQ(Row(kV, 0), row);
}

// Redim keeps the 8 element bytes and reads them in the new shape: bytes 1, 2, 3, 4 become the
// little-endian long 0x04030201. It also resets the row cache to -1, and a shape needing 12 bytes
// is refused.
TEST_F(ArraysTest, RedimKeepsTheBytesInANewShape) {
    DimArray(kV, kArrayByte, 0, 1, 0, 3);
    for (int x = 0; x < 4; ++x) WriteArray(kV, 0, x, x + 1);
    EXPECT_EQ(Header(kV, kArrayCachedRowOffset), 0);
    RedimArray(kV, 0, 0, 0, 1, kArrayLong);
    EXPECT_EQ(Header(kV, kArrayCachedRowOffset), -1);
    EXPECT_EQ(ReadArray(kV, 0, 0), 0x04030201);
    EXPECT_EQ(FatalMessage([] { RedimArray(kV, 0, 0, 0, 2, kArrayLong); }),
              "array 1 redim mismatch from 8 to 12");
    EXPECT_EQ(FatalMessage([] { RedimArray(23, 0, 0, 0, 2, kArrayLong); }),
              "Reference to zeroed array pointer");
    WriteVariable(kW, kTag | 9);
    EXPECT_EQ(FatalMessage([] { RedimArray(kW, 0, 0, 0, 1, kArrayLong); }),
              "Missing array (9,21,3) reference");
    // Bounds whose high is below their low are refused as on dimensioning.
    EXPECT_EQ(FatalMessage([] { RedimArray(kV, 0, -2, 0, -3, kArrayLong); }),
              "Array dim[0...-2][0...-3] out of bounds");
}

// Each operation combines kW's row 0 with kX's row 1, cell by cell, into kV: 12 with 6 in column
// 0, and INT_MAX with 1 in column 1. Source blocks of different shapes, and operation number 6,
// are fatal.
TEST_F(ArraysTest, BlockMath) {
    struct Case {
        int operation;
        int32_t expected;
    };
    const Case cases[] = {{kArrayMathAdd, 12 + 6},
                          {kArrayMathSubtract, 12 - 6},
                          {kArrayMathAnd, 12 & 6},
                          {kArrayMathOr, 12 | 6},
                          {kArrayMathXor, 12 ^ 6}};
    DimArray(kW, kArrayLong, 0, 0, 0, 1);
    WriteArray(kW, 0, 0, 12);
    WriteArray(kW, 0, 1, INT_MAX);
    DimArray(kX, kArrayLong, 0, 1, 0, 1);
    WriteArray(kX, 1, 0, 6);
    WriteArray(kX, 1, 1, 1);
    for (const Case& c : cases) {
        DimArray(kV, kArrayLong, 0, 0, 0, 1);
        ArrayBlockMath(kV, {0, 0, 0, 1}, kW, {0, 0, 0, 1}, kX, {1, 1, 0, 1}, c.operation);
        EXPECT_EQ(ReadArray(kV, 0, 0), c.expected) << c.operation;
    }
    DimArray(kV, kArrayLong, 0, 0, 0, 1);
    ArrayBlockMath(kV, {0, 0, 0, 1}, kW, {0, 0, 0, 1}, kX, {1, 1, 0, 1}, kArrayMathAdd);
    EXPECT_EQ(ReadArray(kV, 0, 1), INT_MIN);  // wraps in 32 bits
    EXPECT_EQ(FatalMessage([] {
                  ArrayBlockMath(kV, {0, 0, 0, 1}, kW, {0, 0, 0, 1}, kX, {0, 1, 0, 1}, 1);
              }),
              "Invalid ranges for array block math operation");
    EXPECT_EQ(FatalMessage([] {
                  ArrayBlockMath(kV, {0, 0, 0, 1}, kW, {0, 0, 0, 1}, kX, {0, 0, 0, 1}, 6);
              }),
              "Invalid array math operation (6)");
}

// An empty text still gets one cell holding the terminator, and hello gets six char cells.
TEST_F(ArraysTest, Texts) {
    StringToArray(kV, "");
    int32_t high = -1;
    GetArrayBounds(ReadVariable(kV), nullptr, nullptr, nullptr, &high);
    EXPECT_EQ(high, 0);
    EXPECT_EQ(ReadArray(kV, 0, 0), 0);

    StringToArray(kV, "hello");
    EXPECT_EQ(Header(kV, kArrayTypeOffset), kArrayChar);
    EXPECT_EQ(Row(kV, 0), (std::vector<int32_t>{'h', 'e', 'l', 'l', 'o', 0}));

    char buffer[8];
    // ArrayToCString copies at most the given count and terminates the buffer, so 3 gives hel and
    // 0 gives an empty text. It also leaves the handle in the scratch array variable.
    ArrayToCString(ReadVariable(kV), buffer, 3);
    EXPECT_STREQ(buffer, "hel");
    EXPECT_EQ(GetGlobalVar(kVarScratchArray), ReadVariable(kV));
    ArrayToCString(ReadVariable(kV), buffer, 7);
    EXPECT_STREQ(buffer, "hello");
    ArrayToCString(ReadVariable(kV), buffer, 0);
    EXPECT_STREQ(buffer, "");
}

// The glob is a text array: the 28-byte header plus three chars and a terminator makes 32 bytes,
// with second high 3 and not stuck. The tagged handle and the bare number 4 both name it, and
// storing an empty text frees it.
TEST_F(ArraysTest, StringGlobsHoldATextArray) {
    StoreStringGlob(kGlobActorName, kTag | 4, "Bob");
    const uint8_t* glob = GetGlobAddr(kGlobActorName, 4);
    ASSERT_NE(glob, nullptr);
    EXPECT_EQ(GetGlobHeapSize(kGlobActorName, 4), 3 + 29);
    EXPECT_EQ(ReadLE32(glob + kArrayTypeOffset), static_cast<uint32_t>(kArrayChar));
    EXPECT_EQ(ReadLE32(glob + kArraySecondHighOffset), 3u);
    EXPECT_STREQ(reinterpret_cast<const char*>(glob + 28), "Bob");
    EXPECT_FALSE(ISGLOBSTUCK(kGlobActorName, 4));
    StoreStringGlob(kGlobActorName, 4, "");
    EXPECT_EQ(GetRawGlobAddr(kGlobActorName, 4), nullptr);
}

// ReadArrayFromFile makes a new 2 by 3 byte array from the written bytes and puts its handle in
// the scratch array variable. The array that variable named before, still held by kV, is not freed
// by the read.
TEST_F(ArraysTest, ArraysGoToFilesAndBack) {
    ResetFileHandles();
    PF_InitFileSubSystem();
    std::string path = testkit::MakeTempDir("arrays") + "/data.bin";

    MakeGrid(kV, 2, 3, kArrayByte);
    int file = PF_Open(path.c_str(), "wb", 0);
    ASSERT_NE(file, kNoFile);
    WriteArrayToFile(file, ReadVariable(kV));
    PF_Close(file);

    SetGlobalVar(kVarScratchArray, ReadVariable(kV));  // must survive the read
    file = PF_Open(path.c_str(), "rb", 0);
    int32_t handle = ReadArrayFromFile(file, kArrayByte, 0, 1, 0, 2);
    PF_Close(file);
    EXPECT_EQ(handle, GetGlobalVar(kVarScratchArray));
    EXPECT_NE(handle, ReadVariable(kV));
    EXPECT_NE(GetRawGlobAddr(kGlobArray, Number(kV)), nullptr);
    EXPECT_EQ(Row(kVarScratchArray, 1), (std::vector<int32_t>{10, 11, 12}));

    file = PF_Open(path.c_str(), "wb", 0);
    EXPECT_EQ(FatalMessage([&] { WriteArrayToFile(file, kTag | 9); }),
              "Reference to missing array " + std::to_string(kTag | 9));
    // Closes the file left open by the fatal write.
    ResetFileHandles();
}

}  // namespace
