#include "commands/ops_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "commands/ops_string.h"
#include "core/build_profile.h"
#include "gfx/charset.h"
#include "gfx/print_slots.h"
#include "script/arrays.h"
#include "script/opcode_table.h"
#include "script/random_range.h"
#include "script/system_vars.h"
#include "script/text_operand.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "testkit/charset_builder.h"
#include "tests/script/script_machine_env.h"

namespace {

using testkit::Global;
using testkit::Local;
using testkit::RoomLocal;
using testkit::ScriptAssembler;

using Code = std::function<void(ScriptAssembler&)>;
using Stack = std::vector<int32_t>;

// Global variables the tests keep arrays and texts in.
constexpr int kA = 30;
constexpr int kB = 31;
constexpr int kC = 32;

// The four inclusive index limits that GetArrayBounds reports: first (row) low and high, then
// second (column) low and high. The defaulted == lets a whole shape be compared at once.
struct Bounds {
    int32_t firstLow, firstHigh, secondLow, secondHigh;
    bool operator==(const Bounds&) const = default;
};

class OpsArrayTest : public testenv::ScriptMachineTest {
protected:
    void SetUp() override {
        ScriptMachineTest::SetUp();
        testenv::InstallScriptControlStandIns();
        // A fixed seed makes the shuffles and draws repeatable from run to run.
        SeedRandom(7);
    }

    // Takes an array handle; BoundsOfVar takes the global variable that holds one.
    static Bounds BoundsOf(int32_t handle) {
        Bounds b{};
        GetArrayBounds(handle, &b.firstLow, &b.firstHigh, &b.secondLow, &b.secondHigh);
        return b;
    }
    static Bounds BoundsOfVar(int var) { return BoundsOf(GetGlobalVar(var)); }

    // Row 0 of an array up to its first zero element.
    static std::string TextOf(int32_t handle) {
        const ScriptText t = OpenScriptText(handle);
        std::string s;
        for (int32_t i = 0; i < t.length; ++i) s += static_cast<char>(ScriptTextChar(t, i));
        return s;
    }

    // Reads the row across the array's whole column range, so the zeros after a text are included.
    static std::vector<int32_t> Row(int var, int32_t row) {
        const Bounds b = BoundsOfVar(var);
        std::vector<int32_t> values;
        for (int32_t x = b.secondLow; x <= b.secondHigh; ++x) values.push_back(ReadArray(var, row, x));
        return values;
    }

    // A text in a global variable.
    static int32_t PutText(int var, const std::string& text) {
        // StringToArray stores the text as an array in the variable; the handle the variable then
        // holds is returned.
        StringToArray(var, text.c_str());
        return GetGlobalVar(var);
    }
};

// ---- Dimensioning ----

TEST_F(OpsArrayTest, DimensioningOpcodesShapeTheArray) {
    struct Case {
        const char* name;
        Code code;
        Bounds bounds;
    };
    // Each case leaves an empty stack. A single size n gives columns 0..n, so 10 makes 11
    // elements. The five-value form ends with a form number: forms 2 and 0 give the same bounds
    // from the two range pairs pushed in opposite orders.
    const Case cases[] = {
        {"dim size 10", [](ScriptAssembler& a) { a.PushValue(10).DimArray(7, {Global(kA)}); }, {0, 0, 0, 10}},
        {"dim fixed",
         [](ScriptAssembler& a) { a.PushValue(2).PushValue(3).DimArray2Fixed(6, {Global(kA)}); },
         {0, 2, 0, 3}},
        {"dim2 form 2",
         [](ScriptAssembler& a) {
             a.PushValue(1).PushValue(3).PushValue(0).PushValue(9).PushValue(2).DimArray2(6, {Global(kA)});
         },
         {1, 3, 0, 9}},
        {"dim2 form 0",
         [](ScriptAssembler& a) {
             a.PushValue(0).PushValue(9).PushValue(1).PushValue(3).PushValue(0).DimArray2(6, {Global(kA)});
         },
         {1, 3, 0, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(c.code), Stack{});
        EXPECT_EQ(BoundsOfVar(kA), c.bounds);
    }
}

// The read-back shows each selector's element width: 64 is 40000 mod 256, -25536 is 40000 - 65536
// read as signed 16 bits, and 40000 survives whole.
TEST_F(OpsArrayTest, DimSelectorsGiveTheElementTypes) {
    // 40000 written into an element reads back by the element's width.
    const struct {
        int selector;
        int32_t readBack;
    } cases[] = {{2, 64}, {3, 64}, {4, 64}, {5, -25536}, {6, 40000}, {7, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selector);
        Run([&](ScriptAssembler& a) {
            a.PushValue(3)
                .DimArray(c.selector, {Global(kA)})
                .PushValue(1)
                .PushValue(40000)
                .WriteArray(Global(kA));
        });
        EXPECT_EQ(ReadArray(kA, 0, 1), c.readBack);
    }
}

TEST_F(OpsArrayTest, UndimSelectorFreesTheArrayAndTakesNothing) {
    DimArray(kA, kArrayLong, 0, 0, 0, 3);
    const int freeBefore = CountFreeArrays();
    // The 55 pushed first is still on the stack afterwards, so the undim selector takes no
    // operand; the variable is zeroed and one more array slot becomes free.
    EXPECT_EQ(Run([](ScriptAssembler& a) { a.PushValue(55).DimArray(204, {Global(kA)}); }), Stack{55});
    EXPECT_EQ(GetGlobalVar(kA), 0);
    EXPECT_EQ(CountFreeArrays(), freeBefore + 1);
}

// Bytes 1..8 fill a 2×4 byte array. Redimming it with the selector that gave 32-bit elements above
// packs the first four bytes little-endian into 0x04030201. Redimming with the 16-bit selector to
// 2×2 puts bytes 3 and 4 at [0][1] as 0x0403.
TEST_F(OpsArrayTest, RedimKeepsTheBytesInTheNewShape) {
    DimArray(kA, kArrayByte, 0, 1, 0, 3);
    for (int i = 0; i < 8; ++i) WriteArray(kA, i / 4, i % 4, i + 1);
    Run([](ScriptAssembler& a) { a.PushValue(0).PushValue(1).RedimArray(6, {Global(kA)}); });
    EXPECT_EQ(BoundsOfVar(kA), (Bounds{0, 0, 0, 1}));
    EXPECT_EQ(ReadArray(kA, 0, 0), 0x04030201);

    Run([](ScriptAssembler& a) {
        a.PushValue(0).PushValue(1).PushValue(0).PushValue(1).RedimArray2(5, {Global(kA)});
    });
    EXPECT_EQ(BoundsOfVar(kA), (Bounds{0, 1, 0, 1}));
    EXPECT_EQ(ReadArray(kA, 0, 1), 0x0403);
}

TEST_F(OpsArrayTest, OwnersDecideWhenArraysAreFreed) {
    const int freeAtStart = CountFreeArrays();
    // A script-owned array is freed when its script ends; a room-owned one
    // stays with the room.
    const Stack stack = Run([](ScriptAssembler& a) {
        a.PushValue(4).DimArray(6, {Global(kA)}).PushVariable(Global(kA)).ArrayScriptOwned();
        a.PushValue(4).DimArray(6, {Global(kB)}).PushVariable(Global(kB)).ArrayRoomOwned();
        a.CountFreeArrays();
    });
    EXPECT_EQ(stack, Stack{freeAtStart - 2});
    EXPECT_FALSE(IsArrayInMemory(GetGlobalVar(kA)));
    EXPECT_TRUE(IsArrayInMemory(GetGlobalVar(kB)));
    EXPECT_EQ(GetArrayOwnerEntry(ArrayNumberOf(GetGlobalVar(kB))), -1);
    // Passing -1 frees the arrays whose owner entry is -1, here the room-owned kB, and the free
    // count returns to where it began.
    FreeScriptLocalArrays(-1);
    EXPECT_EQ(CountFreeArrays(), freeAtStart);
}

TEST_F(OpsArrayTest, BoundsSelectors) {
    // Three rows (1..3) by ten columns (0..9), so the selectors' results can be told apart: 10 is
    // the column count, 0 and 9 are the column limits, and 1 and 3 are the row limits.
    DimArray(kA, kArrayLong, 1, 3, 0, 9);
    const struct {
        int selector;
        Stack result;
    } cases[] = {{1, {10}}, {2, {3}}, {3, {10}}, {4, {0}}, {5, {9}}, {6, {1}}, {7, {3}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selector);
        EXPECT_EQ(Run([&](ScriptAssembler& a) { a.ArrayBounds(c.selector, {Global(kA)}); }), c.result);
    }
    // Selectors 0 and above 7 read no reference: the next byte is an opcode.
    for (int selector : {0, 8, 200}) {
        SCOPED_TRACE(selector);
        EXPECT_EQ(Run([&](ScriptAssembler& a) { a.ArrayBounds(selector).PushValue(6); }), Stack{6});
    }
}

// Raw Byte calls encode each instruction by hand, so that selectors the assembler has no method
// for can be fed in. RunFatalAndRecover returns the fatal message; an unknown sort selector fails
// with an empty one.
TEST_F(OpsArrayTest, BadSelectorsAreFatal) {
    const struct {
        const char* name;
        Code code;
        std::string message;
    } cases[] = {
        {"dim 8", [](ScriptAssembler& a) { a.PushValue(1).Byte(188).Byte(8).Ref(Global(kA)); },
         "Illegal dim type"},
        {"dim2 204",
         [](ScriptAssembler& a) { a.PushValue(1).PushValue(1).Byte(192).Byte(204).Ref(Global(kA)); },
         "Illegal dim type"},
        {"redim 7", [](ScriptAssembler& a) { a.PushValue(1).PushValue(1).Byte(234).Byte(7).Ref(Global(kA)); },
         "Illegal redim type"},
        {"sort 128", [](ScriptAssembler& a) { a.Byte(58).Byte(128).Ref(Global(kA)); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunFatalAndRecover(c.code), c.message);
    }
}

// ---- Sorting and shuffling ----

TEST_F(OpsArrayTest, SortMovesWholeRowsByTheKeyColumn) {
    // The key column holds 5, 9 and 1, and the sort with selector 129 gives 9, 5, 1, each row's
    // second column moving with its key.
    DimArray(kA, kArrayLong, 0, 2, 0, 1);
    const int32_t rows[3][2] = {{5, 50}, {9, 90}, {1, 10}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) WriteArray(kA, y, x, rows[y][x]);
    // -1 bounds stand for the array's own; the key column is 0.
    Run([](ScriptAssembler& a) {
        a.PushValue(-1).PushValue(-1).PushValue(0).PushValue(0).PushValue(1).SortArray(129, {Global(kA)});
    });
    EXPECT_EQ(Row(kA, 0), (std::vector<int32_t>{9, 90}));
    EXPECT_EQ(Row(kA, 1), (std::vector<int32_t>{5, 50}));
    EXPECT_EQ(Row(kA, 2), (std::vector<int32_t>{1, 10}));
}

TEST_F(OpsArrayTest, ShuffleKeepsTheValues) {
    DimArray(kA, kArrayLong, 0, 0, 0, 6);
    for (int i = 0; i <= 6; ++i) WriteArray(kA, 0, i, i * 10);
    // Shuffling indices 1 to 5 leaves elements 0 and 6 in place and keeps the same five values in
    // between, checked as a multiset.
    Run([](ScriptAssembler& a) { a.PushValue(1).PushValue(5).ShuffleArray(Global(kA)); });
    std::vector<int32_t> row = Row(kA, 0);
    EXPECT_EQ(row[0], 0);
    EXPECT_EQ(row[6], 60);
    EXPECT_EQ(std::multiset<int32_t>(row.begin() + 1, row.begin() + 6),
              (std::multiset<int32_t>{10, 20, 30, 40, 50}));

    // A range of a single index, 3 to 3, leaves the row as it was.
    Run([](ScriptAssembler& a) { a.PushValue(3).PushValue(3).ShuffleArray(Global(kA)); });
    EXPECT_EQ(Row(kA, 0), row);
}

// The first draw builds the array from {5, 6, 7}. Across 25 seeds the first three draws give each
// value exactly once, and the fourth starts a new round that must not repeat the last value.
// Element [0][0] reads 2 after one draw and again after four.
TEST_F(OpsArrayTest, ShuffledDrawHandsOutEveryValueBeforeRepeating) {
    for (uint32_t seed = 1; seed <= 25; ++seed) {
        SCOPED_TRACE(seed);
        SeedRandom(seed);
        UndimArray(kA);
        Stack first = Run([](ScriptAssembler& a) { a.PushList({5, 6, 7}).DrawShuffled(Global(kA)); });
        ASSERT_EQ(first.size(), 1u);
        EXPECT_EQ(ReadArray(kA, 0, 0), 2);
        // The list is ignored once the array exists.
        Stack rest = Run([](ScriptAssembler& a) {
            for (int i = 0; i < 3; ++i) a.PushList({1}).DrawShuffled(Global(kA));
        });
        ASSERT_EQ(rest.size(), 3u);
        EXPECT_EQ((std::set<int32_t>{first[0], rest[0], rest[1]}), (std::set<int32_t>{5, 6, 7}));
        EXPECT_NE(rest[2], rest[1]) << "the value handed out last came again at once";
        EXPECT_EQ(ReadArray(kA, 0, 0), 2);
        UndimArray(kA);
    }
}

TEST_F(OpsArrayTest, ShuffledDrawArrayBelongsToItsVariablesOwner) {
    // The handles are copied into kA and kB so they can be checked after the script ends; the two
    // Pops drop the drawn values. The array drawn through a local goes with its script, and the
    // one drawn through a room-local takes owner entry -1, as a room-owned array does.
    Run([](ScriptAssembler& a) {
        a.PushList({1, 2}).DrawShuffled(Local(0)).PushList({3, 4}).DrawShuffled(RoomLocal(5));
        a.PushVariable(Local(0))
            .WriteVariable(Global(kA))
            .PushVariable(RoomLocal(5))
            .WriteVariable(Global(kB));
        a.Pop().Pop();
    });
    EXPECT_FALSE(IsArrayInMemory(GetGlobalVar(kA)));  // freed with its script
    ASSERT_TRUE(IsArrayInMemory(GetGlobalVar(kB)));
    EXPECT_EQ(GetArrayOwnerEntry(ArrayNumberOf(GetGlobalVar(kB))), -1);
}

// ---- The array command ----

TEST_F(OpsArrayTest, ArrayCommandFillsAndWrites) {
    struct Case {
        const char* name;
        std::function<void()> setup;
        Code code;
        Bounds bounds;
        std::vector<std::vector<int32_t>> rows;
    };
    // Worked results: the list {1,2} cycles across a 2×3 block row by row, giving 1,2,1 / 2,1,2. A
    // fill of columns 1..3 leaves both ends of the row at zero. The sequence from 3 down to 1
    // repeats as 3,2,1,3,2,1,3. Values 4 and 5 with count 2 at start 3 make an array of 0..4
    // ending in 4,5. The copy takes kB's columns 2..3 (33, 44) into row 1 of kA. Block math
    // subtract gives 10-0, 20-1, 30-2 = 10, 19, 28 in a kA that did not exist before.
    const Case cases[] = {
        {"list fill dimensions a missing array",
         [] {},
         [](ScriptAssembler& a) {
             a.PushValue(0).PushValue(1).PushValue(0).PushValue(2).PushList({1, 2}).ArrayCommand(
                 126, {Global(kA)});
         },
         {0, 1, 0, 2},
         {{1, 2, 1}, {2, 1, 2}}},
        {"list fill of a block",
         [] { DimArray(kA, kArrayByte, 0, 0, 0, 4); },
         [](ScriptAssembler& a) {
             a.PushValue(0).PushValue(0).PushValue(1).PushValue(3).PushList({9}).ArrayCommand(126,
                                                                                              {Global(kA)});
         },
         {0, 0, 0, 4},
         {{0, 9, 9, 9, 0}}},
        {"sequence down",
         [] {},
         [](ScriptAssembler& a) {
             a.PushValue(0).PushValue(0).PushValue(0).PushValue(6).PushValue(3).PushValue(1).ArrayCommand(
                 128, {Global(kA)});
         },
         {0, 0, 0, 6},
         {{3, 2, 1, 3, 2, 1, 3}}},
        {"values from start",
         [] {},
         [](ScriptAssembler& a) {
             a.PushValue(4).PushValue(5).PushValue(2).PushValue(3).ArrayCommand(208, {Global(kA)});
         },
         {0, 0, 0, 4},
         {{0, 0, 0, 4, 5}}},
        {"no values",
         [] { DimArray(kA, kArrayLong, 0, 0, 0, 1); },
         [](ScriptAssembler& a) { a.PushValue(0).PushValue(1).ArrayCommand(208, {Global(kA)}); },
         {0, 0, 0, 1},
         {{0, 0}}},
        {"row from list",
         [] { DimArray(kA, kArrayWord, 0, 1, 0, 3); },
         [](ScriptAssembler& a) {
             a.PushValue(1).PushList({7, -8, 9}).ArrayCommand(212, {Global(kA)});
         },
         {0, 1, 0, 3},
         {{0, 0, 0, 0}, {7, -8, 9, 0}}},
        {"copy block",
         [] {
             DimArray(kA, kArrayLong, 0, 1, 0, 2);
             DimArray(kB, kArrayByte, 0, 0, 0, 3);
             for (int i = 0; i < 4; ++i) WriteArray(kB, 0, i, 11 * (i + 1));
         },
         [](ScriptAssembler& a) {
             a.PushValue(1)
                 .PushValue(1)
                 .PushValue(0)
                 .PushValue(1)  // destination block
                 .PushValue(0)
                 .PushValue(0)
                 .PushValue(2)
                 .PushValue(3)  // source block
                 .ArrayCommand(127, {Global(kA), Global(kB)});
         },
         {0, 1, 0, 2},
         {{0, 0, 0}, {33, 44, 0}}},
        {"block math subtract",
         [] {
             DimArray(kB, kArrayLong, 0, 0, 0, 2);
             DimArray(kC, kArrayLong, 0, 0, 0, 2);
             for (int i = 0; i < 3; ++i) {
                 WriteArray(kB, 0, i, 10 * (i + 1));
                 WriteArray(kC, 0, i, i);
             }
         },
         [](ScriptAssembler& a) {
             for (int k = 0; k < 3; ++k) a.PushValue(0).PushValue(0).PushValue(0).PushValue(2);
             a.PushValue(2).ArrayCommand(138, {Global(kA), Global(kB), Global(kC)});
         },
         {0, 0, 0, 2},
         {{10, 19, 28}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts with no kA, so any array it checks was made either by the case's setup
        // or by the command itself.
        UndimArray(kA);
        c.setup();
        EXPECT_EQ(Run(c.code), Stack{});
        EXPECT_EQ(BoundsOfVar(kA), c.bounds);
        for (size_t y = 0; y < c.rows.size(); ++y)
            EXPECT_EQ(Row(kA, static_cast<int32_t>(y)), c.rows[y]) << y;
    }
}

TEST_F(OpsArrayTest, ArrayCommandTexts) {
    struct Case {
        const char* name;
        Code code;
        std::string text;
    };
    // kC holds 1500 characters, so the copy and the formatted result both run past their limits.
    const int32_t name = PutText(kB, "Zed");
    const std::string long1500(1500, 'q');
    PutText(kC, long1500);
    // Selector 7 copies a text, cutting it at 1024 characters. Selector 194 formats: the first
    // value is pushed on its own and the rest come as a list. Traced results: 5 in binary is 101;
    // 65 as %c is A; %%d takes the value 7 and gives %7; the unknown %q stays as written; -2 as %x
    // is fffffffe; a zero handle under %s gives (NULLSTR); a conversion with no value left gets 0;
    // and two 1500-character texts are cut to 1023 characters.
    const Case cases[] = {
        {"string stack text",
         [](ScriptAssembler& a) { a.PushStringArgument("hello").ArrayCommand(7, {Global(kA)}); }, "hello"},
        {"array text cut at 1024",
         [](ScriptAssembler& a) { a.PushVariable(Global(kC)).ArrayCommand(7, {Global(kA)}); },
         std::string(1024, 'q')},
        {"decimal and hex",
         [](ScriptAssembler& a) {
             a.PushStringArgument("%d/%x").PushValue(-1).PushList({255}).ArrayCommand(194, {Global(kA)});
         },
         "-1/ff"},
        {"binary, character, doubled percent",
         [](ScriptAssembler& a) {
             a.PushStringArgument("%b %c %%d %q")
                 .PushValue(5)
                 .PushList({65, 7})
                 .ArrayCommand(194, {Global(kA)});
         },
         "101 A %7 %q"},
        {"hex of a negative value is unsigned",
         [](ScriptAssembler& a) {
             a.PushStringArgument("%x").PushValue(-2).PushList({}).ArrayCommand(194, {Global(kA)});
         },
         "fffffffe"},
        {"array texts and none",
         [name](ScriptAssembler& a) {
             a.PushStringArgument("[%s|%s]").PushValue(name).PushList({0}).ArrayCommand(194, {Global(kA)});
         },
         "[Zed|(NULLSTR)]"},
        {"values run out",
         [](ScriptAssembler& a) {
             a.PushStringArgument("%d %d").PushValue(3).PushList({}).ArrayCommand(194, {Global(kA)});
         },
         "3 0"},
        {"result cut at 1023 characters",
         [](ScriptAssembler& a) {
             a.PushStringArgument("%s%s")
                 .PushVariable(Global(kC))
                 .PushList({GetGlobalVar(kC)})
                 .ArrayCommand(194, {Global(kA)});
         },
         std::string(1023, 'q')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(c.code), Stack{});
        EXPECT_EQ(TextOf(GetGlobalVar(kA)), c.text);
    }
}

TEST_F(OpsArrayTest, OlderBuildsFormatOnlyDecimalAndText) {
    SelectBuild(BuildId::k80);
    ResetScheduler();
    testenv::InstallScriptControlStandIns();
    const int32_t name = PutText(kB, "ok");
    // The handle feeds %s, while 65 is never used, because %c is not expanded in this build.
    Run([name](ScriptAssembler& a) {
        a.PushStringArgument("%d %x %s %c")
            .PushValue(12)
            .PushList({name, 65})
            .ArrayCommand(194, {Global(kA)});
    });
    // The unexpanded conversions stand as written and take no value.
    EXPECT_EQ(TextOf(GetGlobalVar(kA)), "12 %x ok %c");
}

TEST_F(OpsArrayTest, ArrayCommandRefusals) {
    const struct {
        const char* name;
        std::function<void()> setup;
        Code code;
        std::string message;
    } cases[] = {
        {"copy and cat", [] {}, [](ScriptAssembler& a) { a.ArrayCommand(206); },
         "array copy and cat not working yet"},
        {"cat", [] {}, [](ScriptAssembler& a) { a.ArrayCommand(207); }, "array copy and cat not working yet"},
        {"copy spans differ",
         [] {
             DimArray(kA, kArrayLong, 0, 3, 0, 3);
             DimArray(kB, kArrayLong, 0, 3, 0, 3);
         },
         [](ScriptAssembler& a) {
             a.PushValue(0)
                 .PushValue(1)
                 .PushValue(0)
                 .PushValue(1)
                 .PushValue(0)
                 .PushValue(1)
                 .PushValue(0)
                 .PushValue(2)
                 .ArrayCommand(127, {Global(kA), Global(kB)});
         },
         "Source and dest ranges size are mismatched"},
        {"math ranges differ",
         [] {
             DimArray(kB, kArrayLong, 0, 0, 0, 3);
             DimArray(kC, kArrayLong, 0, 0, 0, 3);
         },
         [](ScriptAssembler& a) {
             a.PushValue(0).PushValue(0).PushValue(0).PushValue(1);
             a.PushValue(0).PushValue(0).PushValue(0).PushValue(1);
             a.PushValue(0).PushValue(0).PushValue(0).PushValue(2);
             a.PushValue(1).ArrayCommand(138, {Global(kA), Global(kB), Global(kC)});
         },
         "Invalid ranges for array block math operation"},
        {"math operation 6",
         [] {
             DimArray(kB, kArrayLong, 0, 0, 0, 3);
             DimArray(kC, kArrayLong, 0, 0, 0, 3);
         },
         [](ScriptAssembler& a) {
             for (int k = 0; k < 3; ++k) a.PushValue(0).PushValue(0).PushValue(0).PushValue(1);
             a.PushValue(6).ArrayCommand(138, {Global(kA), Global(kB), Global(kC)});
         },
         "Invalid array math operation (6)"},
        {"row into no array", [] {},
         [](ScriptAssembler& a) { a.PushValue(0).PushList({1}).ArrayCommand(212, {Global(kA)}); },
         "Must DIM a two dimentional array before assigning"},
        {"more values named than pushed", [] {},
         [](ScriptAssembler& a) { a.PushValue(4).PushValue(2).PushValue(0).ArrayCommand(208, {Global(kA)}); },
         "Too many items in stack list"},
        {"negative value count", [] {},
         [](ScriptAssembler& a) { a.PushValue(-1).PushValue(0).ArrayCommand(208, {Global(kA)}); },
         "Negative count in stack list"},
        {"list fill of 129", [] {},
         [](ScriptAssembler& a) {
             a.PushValue(0)
                 .PushValue(0)
                 .PushValue(0)
                 .PushValue(1)
                 .PushList(std::vector<int32_t>(129, 1))
                 .ArrayCommand(126, {Global(kA)});
         },
         "Too many items in stack list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UndimArray(kA);
        c.setup();
        EXPECT_EQ(RunFatalAndRecover(c.code), c.message);
    }
}

TEST_F(OpsArrayTest, UnknownArrayCommandDoesNothing) {
    // Subcommand 1 takes nothing and reads no reference: the 3 stays on the stack and the 4 pushed
    // after it still runs.
    EXPECT_EQ(Run([](ScriptAssembler& a) { a.PushValue(3).ArrayCommand(1).PushValue(4); }), (Stack{3, 4}));
}

// For every build, the flags decide the outcome. The block fill either runs or fails with the
// illegal-subopcode message, and opcode slot 58 holds either OpSortArray or OpNotBuilt. Block math
// is checked separately with kA dimmed to one element and used as all three operands.
TEST_F(OpsArrayTest, BlockOperationsExistOnlyInBuildsThatHaveThem) {
    const Code fill = [](ScriptAssembler& a) {
        a.PushValue(0).PushValue(0).PushValue(0).PushValue(1).PushList({1}).ArrayCommand(126, {Global(kA)});
    };
    const Code math = [](ScriptAssembler& a) {
        for (int k = 0; k < 3; ++k) a.PushValue(0).PushValue(0).PushValue(0).PushValue(0);
        a.PushValue(1).ArrayCommand(138, {Global(kA), Global(kA), Global(kA)});
    };
    for (BuildId build : kAllBuilds) {
        SCOPED_TRACE(ProfileFor(build).name);
        SelectBuild(build);
        ResetScheduler();
        testenv::InstallScriptControlStandIns();
        UndimArray(kA);
        if (Build().hasArrayBlockOps) {
            EXPECT_EQ(Run(fill), Stack{});
            EXPECT_EQ(OpcodeTable[58], OpSortArray);
        } else {
            EXPECT_EQ(RunFatalAndRecover(fill), "Illegal subopcode 164,126");
            EXPECT_EQ(OpcodeTable[58], OpNotBuilt);
        }
        DimArray(kA, kArrayLong, 0, 0, 0, 0);
        if (Build().hasArrayBlockMath)
            EXPECT_EQ(Run(math), Stack{});
        else
            EXPECT_EQ(RunFatalAndRecover(math), "Illegal subopcode 164,138");
    }
}

// ---- Strings ----

class OpsStringTest : public OpsArrayTest {
protected:
    void SetUp() override {
        OpsArrayTest::SetUp();
        // The texts go into globals 40 to 48; 47 has 150 characters, more than one read run.
        for (const auto& [var, text] : kTexts) PutText(var, text);
        // "xyz" in a row of three elements with no terminating zero.
        DimArray(kUnterminated, kArrayChar, 0, 0, 0, 2);
        for (int i = 0; i < 3; ++i) WriteArray(kUnterminated, 0, i, 'x' + i);
        // Widths are measured in charset 1: every letter 7 pixels wide, drawn
        // one pixel to the left, so it advances by 6.
        testkit::CharsetSpec charset;
        for (int c = 'a'; c <= 'z'; ++c)
            charset.glyphs.push_back(
                {.code = c, .width = 7, .height = 1, .xOffset = -1, .pixels = {1, 1, 1, 1, 1, 1, 1}});
        const testkit::Bytes bytes = testkit::MakeCharset(charset);
        // The charset bytes become glob 1 of the charset type, and print slot 0 is pointed at
        // charset 1, so every width below is measured in it.
        RegisterGlobType(kGlobCharset, 4);
        std::memcpy(AllocateGlob(kGlobCharset, 1, static_cast<int32_t>(bytes.size())), bytes.data(),
                    bytes.size());
        MutablePrintSlot(0).defaultCharset = 1;
    }
    static constexpr int kUnterminated = 49;
    const std::vector<std::pair<int, std::string>> kTexts = {
        {40, "hello"},  {41, ""},    {42, "abc"},
        {43, "abd"},    {44, "ab"},  {45, "abcdef"},
        {46, "abcabc"}, {48, "cde"}, {47, std::string(149, 'm') + "n"}};

    // Pushes the handle held in a global as a text operand, and returns the assembler so more
    // calls can follow.
    static ScriptAssembler& Text(ScriptAssembler& a, int var) { return a.PushVariable(Global(var)); }
};

TEST_F(OpsStringTest, ValueResults) {
    // With 7-pixel glyphs drawn one pixel left, each letter advances by 6, and a letter with no
    // glyph measures 0.
    const int32_t w = GetGlyphWidth('a');
    ASSERT_EQ(w, 6);
    EXPECT_EQ(GetGlyphWidth('A'), 0);  // no glyph
    const struct {
        const char* name;
        Code code;
        Stack result;
    } cases[] = {
        {"length", [](ScriptAssembler& a) { Text(a, 40).StringLength(); }, {5}},
        {"length of empty", [](ScriptAssembler& a) { Text(a, 41).StringLengthB(); }, {0}},
        {"length of a text longer than a read run",
         [](ScriptAssembler& a) { Text(a, 47).StringLength(); },
         {150}},
        {"compare long texts differing near the end",
         [](ScriptAssembler& a) {
             a.PushStringArgument(std::string(149, 'm') + "o").ArrayCommand(7, {Global(kA)});
             Text(a, 47);
             Text(a, kA).StringCompare();
         },
         {-1}},
        {"length of a row without zero",
         [](ScriptAssembler& a) { Text(a, kUnterminated).StringLength(); },
         {3}},
        {"compare smaller",
         [](ScriptAssembler& a) {
             Text(a, 42);
             Text(a, 43).StringCompare();
         },
         {-1}},
        {"compare prefix",
         [](ScriptAssembler& a) {
             Text(a, 44);
             Text(a, 42).StringCompare();
         },
         {-1}},
        {"compare larger",
         [](ScriptAssembler& a) {
             Text(a, 43);
             Text(a, 42).StringCompare();
         },
         {1}},
        {"compare empty texts",
         [](ScriptAssembler& a) {
             Text(a, 41);
             Text(a, 41).StringCompare();
         },
         {0}},
        {"compare with a row without zero",
         [](ScriptAssembler& a) {
             a.PushStringArgument("xyz").ArrayCommand(7, {Global(kA)});
             Text(a, kA);
             Text(a, kUnterminated).StringCompare();
         },
         {0}},
        {"find forward",
         [](ScriptAssembler& a) { Text(a, 46).PushValue(0).PushValue(10).PushValue('b').StringFind(); },
         {1}},
        {"find backward",
         [](ScriptAssembler& a) { Text(a, 46).PushValue(5).PushValue(0).PushValue('b').StringFind(); },
         {4}},
        {"find none",
         [](ScriptAssembler& a) { Text(a, 46).PushValue(0).PushValue(5).PushValue('z').StringFind(); },
         {-1}},
        {"find negative start",
         [](ScriptAssembler& a) { Text(a, 46).PushValue(-3).PushValue(2).PushValue('a').StringFind(); },
         {0}},
        {"find negative end searches all",
         [](ScriptAssembler& a) { Text(a, 46).PushValue(0).PushValue(-1).PushValue('c').StringFind(); },
         {2}},
        {"find to the end of a row without zero",
         [](ScriptAssembler& a) {
             Text(a, kUnterminated).PushValue(0).PushValue(50).PushValue('z').StringFind();
         },
         {2}},
        {"width whole",
         [](ScriptAssembler& a) { Text(a, 42).PushValue(0).PushValue(-1).StringWidth(); },
         {3 * w}},
        {"width low word all ones",
         [](ScriptAssembler& a) { Text(a, 42).PushValue(2).PushValue(0xFFFF).StringWidth(); },
         {3 * w}},
        {"width of one",
         [](ScriptAssembler& a) { Text(a, 42).PushValue(1).PushValue(1).StringWidth(); },
         {w}},
        {"width start after end",
         [](ScriptAssembler& a) { Text(a, 42).PushValue(2).PushValue(1).StringWidth(); },
         {0}},
        {"width stops at the zero",
         [](ScriptAssembler& a) { Text(a, 42).PushValue(1).PushValue(3).StringWidth(); },
         {2 * w}},
        {"width stops at the row's end",
         [](ScriptAssembler& a) { Text(a, kUnterminated).PushValue(0).PushValue(40).StringWidth(); },
         {3 * w}},
        {"width range reached",
         [w](ScriptAssembler& a) { Text(a, 45).PushValue(1).PushValue(2 * w).StringWidthRange(); },
         {2}},
        {"width range never reached",
         [](ScriptAssembler& a) { Text(a, 45).PushValue(0).PushValue(30000).StringWidthRange(); },
         {6}},
        {"width range start past the end",
         [](ScriptAssembler& a) { Text(a, 45).PushValue(9).PushValue(1).StringWidthRange(); },
         {6}},
        {"width range of a row without zero",
         [](ScriptAssembler& a) { Text(a, kUnterminated).PushValue(0).PushValue(30000).StringWidthRange(); },
         {3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(c.code), c.result);
    }
}

// Texts of bytes are measured, compared and copied straight from their rows;
// texts in wider arrays element by element. Both must give the same results
// for the same characters, in either order and mixed.
TEST_F(OpsStringTest, TextsInWiderArraysGiveTheResultsOfByteTexts) {
    // In a row of exactly its characters the last text has no terminating zero.
    const struct {
        std::string a, b;
        bool bUnterminated;
        int32_t order;
    } cases[] = {
        {"abc", "abd", false, -1},  {"abd", "abc", false, 1}, {"ab", "abc", false, -1},
        {"abc", "ab", false, 1},    {"", "", false, 0},       {"", "a", false, -1},
        {"same", "same", false, 0}, {"\xE9", "e", false, 1},  {"e", "\xE9", false, -1},
        {"xyz", "xyz", true, 0},    {"xy", "xyz", true, -1},  {"xyzw", "xyz", true, 1},
    };
    const auto put = [](int var, int type, const std::string& text, bool unterminated) {
        const auto size = static_cast<int32_t>(text.size());
        DimArray(var, type, 0, 0, 0, unterminated ? size - 1 : size);
        for (int32_t i = 0; i < size; ++i)
            WriteArray(var, 0, i, static_cast<uint8_t>(text[static_cast<size_t>(i)]));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        for (const int typeA : {kArrayChar, kArrayLong})
            for (const int typeB : {kArrayChar, kArrayWord, kArrayLong}) {
                SCOPED_TRACE(std::to_string(typeA) + " " + std::to_string(typeB));
                put(kA, typeA, c.a, false);
                put(kB, typeB, c.b, c.bUnterminated);
                const Stack results = Run([](ScriptAssembler& a) {
                    Text(a, kA);
                    Text(a, kB).StringCompare();
                    Text(a, kB).StringLength();
                });
                EXPECT_EQ(results, (Stack{c.order, static_cast<int32_t>(c.b.size())}));
                // The copy of a text of either width is a text of bytes with the same characters.
                const Stack copy = Run([](ScriptAssembler& a) { Text(a, kB).StringCopy(); });
                ASSERT_EQ(copy.size(), 1u);
                EXPECT_EQ(TextOf(copy[0]), c.b);
                // The copy is freed through kC, so each pair of types starts from the same free
                // arrays.
                SetGlobalVar(kC, copy[0]);
                UndimArray(kC);
            }
    }
}

// The whole-text copy and comparison of byte texts against the path that
// every text can take, on the same texts: the results, the new array's bytes
// and bounds and what variable 0 holds must agree, also where each
// allocation moves every glob (the source text moves under the copy).
TEST_F(OpsStringTest, WholeTextPathsMatchThePlainPath) {
    // std::string ordering compares through char_traits<char>, which treats characters as
    // unsigned, so it gives the byte order the opcodes must match for the high bytes.
    const std::string highBytes = "\x01\x7F\x80\xFF";
    // A terminated text's row may go on after its zero (tail).
    const struct {
        std::string a, b;
        bool bUnterminated;
        bool aUnterminated = false;
        std::string aTail = "", bTail = "";
    } cases[] = {
        {"", "", false},
        {"a", "", false},
        {"abc", "abd", false},
        {"abd", "abc", true},
        {"ab", "abc", false},
        {highBytes, "\x01\x7F\x80", false},
        {"\x01\x7F\x80", highBytes, true},
        {std::string(1023, 'q'), std::string(1024, 'q'), false},
        {std::string(1025, 'q'), std::string(1024, 'q'), true},
        {std::string(3000, 'r') + "a", std::string(3000, 'r') + "b", false},
        {"ab", "ab", false, false, "x", "y"},
        {"ab", "ab", true, true},
        {"ab", "abc", true, true},
        {"abc", "ab", false, true, "", "c"},
        {"a", "", false, false, "zz", "a"},
        {"", "b", true, true},
        {"\xFF", "\xFF", false, true, "\xFF"},
    };
    const auto put = [](int var, const std::string& text, bool unterminated, const std::string& tail) {
        const std::string row = unterminated ? text : text + std::string(1, '\0') + tail;
        const auto size = static_cast<int32_t>(row.size());
        // An empty unterminated text still has one element: a zero.
        DimArray(var, kArrayChar, 0, 0, 0, std::max(size - 1, 0));
        for (int32_t i = 0; i < size; ++i)
            WriteArray(var, 0, i, static_cast<uint8_t>(row[static_cast<size_t>(i)]));
    };
    struct Outcome {
        Stack stack;
        std::vector<uint8_t> copyBytes;
        Bounds copyBounds;
        int32_t scratch;
        bool operator==(const Outcome&) const = default;
    };
    // Each run sets the path and the compaction mode, rebuilds both texts and clears kC, then
    // restores both modes before returning, so the two runs being compared start alike.
    const auto run = [&](bool fast, bool compactAlways, const auto& c) {
        UseTextFastPaths(fast);
        SetCompactOnEveryAllocation(compactAlways);
        SetGlobalVar(kC, 0);
        put(kA, c.a, c.aUnterminated, c.aTail);
        put(kB, c.b, c.bUnterminated, c.bTail);
        Outcome o;
        o.stack = Run([](ScriptAssembler& a) {
            Text(a, kA);
            Text(a, kB).StringCompare();
            Text(a, kB);
            Text(a, kA).StringCompare();
            Text(a, kB).StringCopy();
        });
        // The scratch variable is captured because a text opcode also stores its result there.
        o.scratch = GetGlobalVar(kVarScratchArray);
        int64_t size = 0;
        const uint8_t* bytes = ArrayElementBytes(o.stack.back(), &size);
        o.copyBytes.assign(bytes, bytes + size);
        o.copyBounds = BoundsOf(o.stack.back());
        SetGlobalVar(kC, o.stack.back());
        UndimArray(kC);
        SetCompactOnEveryAllocation(false);
        UseTextFastPaths(true);
        return o;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.a.size()) + " / " + std::to_string(c.b.size()));
        for (const bool compactAlways : {false, true}) {
            const Outcome plain = run(false, compactAlways, c);
            const Outcome fast = run(true, compactAlways, c);
            EXPECT_EQ(fast, plain);
            ASSERT_EQ(fast.stack.size(), 3u);
            EXPECT_EQ(fast.stack[0], c.a < c.b ? -1 : c.a > c.b ? 1 : 0);
            // The second comparison swaps the operands, so it must give the opposite sign.
            EXPECT_EQ(fast.stack[1], -fast.stack[0]);
            // The copy holds the text followed by three zero bytes, which matches the column high
            // of length + 2 that TextResults expects of copies.
            EXPECT_EQ(std::string(fast.copyBytes.begin(), fast.copyBytes.end()), c.b + std::string(3, '\0'));
        }
    }
}

TEST_F(OpsStringTest, TextResults) {
    // A copy gets columns up to its length + 2 ("abc" gives 5, the empty text 2), while a
    // concatenation gets length + 1 ("abcde" gives 6). Substring bounds are inclusive, so 2..3 of
    // "abcdef" gives "cd".
    const struct {
        const char* name;
        Code code;
        std::string text;
        int32_t secondHigh;
    } cases[] = {
        {"copy", [](ScriptAssembler& a) { Text(a, 42).StringCopy(); }, "abc", 5},
        {"copy of empty", [](ScriptAssembler& a) { Text(a, 41).StringCopy(); }, "", 2},
        {"copy of a long text", [](ScriptAssembler& a) { Text(a, 47).StringCopy(); },
         std::string(149, 'm') + "n", 152},
        {"copy of a row without zero", [](ScriptAssembler& a) { Text(a, kUnterminated).StringCopy(); }, "xyz",
         5},
        {"concat",
         [](ScriptAssembler& a) {
             Text(a, 44);
             Text(a, 48).StringConcat();
         },
         "abcde", 6},
        {"concat empty",
         [](ScriptAssembler& a) {
             Text(a, 41);
             Text(a, 42).StringConcat();
         },
         "abc", 4},
        {"substring", [](ScriptAssembler& a) { Text(a, 45).PushValue(2).PushValue(3).Substring(); }, "cd", 4},
        {"substring whole", [](ScriptAssembler& a) { Text(a, 45).PushValue(4).PushValue(-1).Substring(); },
         "abcdef", 9},
        {"substring end before start",
         [](ScriptAssembler& a) { Text(a, 45).PushValue(3).PushValue(2).Substring(); }, "", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The array variable 0 held before is not freed by the new text.
        SetGlobalVar(kVarScratchArray, 0);
        const int32_t held = PutText(kVarScratchArray, "held");
        const Stack stack = Run(c.code);
        ASSERT_EQ(stack.size(), 1u);
        EXPECT_EQ(GetGlobalVar(kVarScratchArray), stack[0]);
        EXPECT_EQ(TextOf(stack[0]), c.text);
        EXPECT_EQ(BoundsOf(stack[0]), (Bounds{0, 0, 0, c.secondHigh}));
        // New texts get owner entry 0, unlike the -1 of room-owned arrays.
        EXPECT_EQ(GetArrayOwnerEntry(ArrayNumberOf(stack[0])), 0);
        EXPECT_EQ(TextOf(held), "held");
        for (int32_t handle : {stack[0], held}) {
            SetGlobalVar(kC, handle);
            UndimArray(kC);
        }
        SetGlobalVar(kVarScratchArray, 0);
    }
}

TEST_F(OpsStringTest, TextsThatNameNoArrayAreFatal) {
    // Each opcode meets a text operand that names no array: 0 for most, and for the width range a
    // tagged handle, which ends in the same report.
    const Code cases[] = {
        [](ScriptAssembler& a) { a.PushValue(0).StringLength(); },
        [](ScriptAssembler& a) { a.PushValue(0).StringLengthB(); },
        [](ScriptAssembler& a) { a.PushValue(0).StringCopy(); },
        [](ScriptAssembler& a) { Text(a, 42).PushValue(0).StringConcat(); },
        [](ScriptAssembler& a) { a.PushValue(0).PushValue(0).PushValue(1).Substring(); },
        [](ScriptAssembler& a) { Text(a, 42).PushValue(0).StringCompare(); },
        [](ScriptAssembler& a) { a.PushValue(0).PushValue(0).PushValue(-1).PushValue(1).StringFind(); },
        [](ScriptAssembler& a) { a.PushValue(0).PushValue(0).PushValue(-1).StringWidth(); },
        [](ScriptAssembler& a) {
            a.PushDword(kArrayHandleTag | 19).PushValue(0).PushValue(9).StringWidthRange();
        },
    };
    int n = 0;
    for (const Code& c : cases) {
        SCOPED_TRACE(n++);
        EXPECT_EQ(RunFatalAndRecover(c), "Reference to zeroed array pointer");
    }
}

// "abcdef" with its zero fills columns 0..6, so a substring ending at 9 first reads [0][7], and a
// width starting at -1 reads [0][-1]; the report names the array number and its bounds.
TEST_F(OpsStringTest, IndexesOutsideTheArrayGetTheArrayReport) {
    const int number = ArrayNumberOf(GetGlobalVar(45));
    EXPECT_EQ(
        RunFatalAndRecover([](ScriptAssembler& a) { Text(a, 45).PushValue(5).PushValue(9).Substring(); }),
        "Array read " + std::to_string(number) + "[0][7] out of bounds, dim[0...0][0...6]");
    EXPECT_EQ(
        RunFatalAndRecover([](ScriptAssembler& a) { Text(a, 45).PushValue(-1).PushValue(3).StringWidth(); }),
        "Array read " + std::to_string(number) + "[0][-1] out of bounds, dim[0...0][0...6]");
}

}  // namespace
