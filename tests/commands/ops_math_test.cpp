/*
 * Tests the math opcodes by assembling short scripts, running them through the fixture's Run and
 * comparing the stack that is left, and in some cases globals or dialogs, with the expected
 * values. Most tests are tables: each case carries a name for SCOPED_TRACE, a lambda or lists that
 * build the script, and the expected result, and every case gets a fresh ScriptAssembler.
 * Trigonometry results come back scaled so that 1 reads as 100000. The random tests seed the
 * generator identically twice, so the value computed in the test matches the one the opcode draws.
 * The fatal cases reset the scheduler and script stacks after each abort.
 */
#include "commands/ops_math.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "script/random_range.h"
#include "testkit/test_env.h"
#include "tests/script/script_machine_env.h"

namespace {

using testkit::Global;
using testkit::ScriptAssembler;

// Adds nothing to the shared fixture; Run, RunFatal and the global accessors come from
// ScriptMachineTest.
class OpsMathTest : public testenv::ScriptMachineTest {};

// One stack test: the script built by code must leave exactly the values in stack, and nothing
// else, when it ends.
struct StackCase {
    const char* name;
    std::function<void(ScriptAssembler&)> code;
    std::vector<int32_t> stack;
};

// Pushes in list order, so the first value ends up deepest: Push(a, {1, 0}) leaves 0 on top.
void Push(ScriptAssembler& a, std::initializer_list<int32_t> values) {
    for (int32_t v : values) a.PushValue(v);
}

TEST_F(OpsMathTest, HelperResultsThroughTheOpcodes) {
    const StackCase cases[] = {
        // The sine table and its folding of negative and large angles.
        {"sin 1",
         [](ScriptAssembler& a) {
             // sin 1 degree is 0.01745..., so with the 100000 scale it reads 1745.
             Push(a, {1});
             a.Sin();
         },
         {1745}},
        {"sin 30",
         [](ScriptAssembler& a) {
             Push(a, {30});
             a.Sin();
         },
         {50000}},
        {"sin 150",
         [](ScriptAssembler& a) {
             // Angles between 90 and 180 mirror those below 90: sin 150 equals sin 30, and sin 142
             // equals sin 38.
             Push(a, {150});
             a.Sin();
         },
         {50000}},
        {"sin 38 and 142",
         [](ScriptAssembler& a) {
             Push(a, {38});
             a.Sin();
             Push(a, {142});
             a.Sin();
         },
         {61566, 61566}},
        {"sin 90",
         [](ScriptAssembler& a) {
             Push(a, {90});
             a.Sin();
         },
         {100000}},
        {"sin 179",
         [](ScriptAssembler& a) {
             Push(a, {179});
             a.Sin();
         },
         {1745}},
        {"sin -30",
         [](ScriptAssembler& a) {
             Push(a, {-30});
             a.Sin();
         },
         {-50000}},
        {"sin 200",
         [](ScriptAssembler& a) {
             // sin 200 is -sin 20, which gives -34202; the case for -200 below gives the opposite
             // sign.
             Push(a, {200});
             a.Sin();
         },
         {-34202}},
        {"sin -200",
         [](ScriptAssembler& a) {
             Push(a, {-200});
             a.Sin();
         },
         {34202}},
        {"sin 360",
         [](ScriptAssembler& a) {
             // A full turn folds back to 0, so sin 360 gives 0 rather than a table end value.
             Push(a, {360});
             a.Sin();
         },
         {0}},
        {"cos 0",
         [](ScriptAssembler& a) {
             Push(a, {0});
             a.Cos();
         },
         {100000}},
        {"cos -90",
         [](ScriptAssembler& a) {
             Push(a, {-90});
             a.Cos();
         },
         {0}},
        {"cos 120",
         [](ScriptAssembler& a) {
             Push(a, {120});
             // cos 120 is -0.5, so it reads -50000.
             a.Cos();
         },
         {-50000}},
        // The square root answers the root or one more.
        {"sqrt 0",
         [](ScriptAssembler& a) {
             Push(a, {0});
             a.Sqrt();
         },
         {0}},
        {"sqrt 1",
         [](ScriptAssembler& a) {
             Push(a, {1});
             a.Sqrt();
         },
         {1}},
        {"sqrt -9",
         [](ScriptAssembler& a) {
             Push(a, {-9});
             // The negative input is taken by its size: -9 gives 3, the same as 9.
             a.Sqrt();
         },
         {3}},
        {"sqrt 10",
         [](ScriptAssembler& a) {
             Push(a, {10});
             a.Sqrt();
         },
         {3}},
        {"sqrt 15",
         [](ScriptAssembler& a) {
             Push(a, {15});
             // 15 gives 4, not 3, while 10 below gives 3; likewise 24 gives 5.
             a.Sqrt();
         },
         {4}},
        {"sqrt 16",
         [](ScriptAssembler& a) {
             Push(a, {16});
             a.Sqrt();
         },
         {4}},
        {"sqrt 24",
         [](ScriptAssembler& a) {
             Push(a, {24});
             a.Sqrt();
         },
         {5}},
        // Angles: x below y on the stack.
        {"atan2 0,0",
         [](ScriptAssembler& a) {
             Push(a, {0, 0});
             // With both components 0 the angle is 0; the case does not fail.
             a.Atan2();
         },
         {0}},
        {"atan2 1,0",
         [](ScriptAssembler& a) {
             Push(a, {1, 0});
             a.Atan2();
         },
         {0}},
        {"atan2 0,1",
         [](ScriptAssembler& a) {
             Push(a, {0, 1});
             // Results are in whole degrees from 0 to 359, growing toward positive y: (0,1) gives
             // 90, (-1,0) gives 180 and (0,-1) gives 270.
             a.Atan2();
         },
         {90}},
        {"atan2 -1,0",
         [](ScriptAssembler& a) {
             Push(a, {-1, 0});
             a.Atan2();
         },
         {180}},
        {"atan2 0,-1",
         [](ScriptAssembler& a) {
             Push(a, {0, -1});
             a.Atan2();
         },
         {270}},
        {"atan2 1,1",
         [](ScriptAssembler& a) {
             Push(a, {1, 1});
             a.Atan2();
         },
         {45}},
        {"angle between",
         [](ScriptAssembler& a) {
             // The first pair (10,10) is the start and the second (10,20) the end, so the
             // difference (0,10) points to 90 degrees; swapping the pairs gives 270.
             Push(a, {10, 10, 10, 20});
             a.AngleBetween();
         },
         {90}},
        {"angle between back",
         [](ScriptAssembler& a) {
             Push(a, {10, 20, 10, 10});
             a.AngleBetween();
         },
         {270}},
        // Distances.
        {"distance 2d",
         [](ScriptAssembler& a) {
             Push(a, {1, 1, 4, 5});
             // Sub-opcode 28 takes two points: (1,1) to (4,5) differ by 3 and 4, so the result is
             // 5.
             a.Distance(28);
         },
         {5}},
        {"distance 3d",
         [](ScriptAssembler& a) {
             Push(a, {1, 1, 1, 3, 4, 7});
             // Sub-opcode 29 takes two 3D points: the differences 2, 3 and 6 square to 4 + 9 + 36
             // = 49, so the result is 7.
             a.Distance(29);
         },
         {7}},
        {"distance overflowed sum",
         [](ScriptAssembler& a) {
             // A dx of 0x10000 squares to 2^32, which wraps to 0 in 32 bits, so the root of the
             // sum is 0.
             Push(a, {0, 0, 0x10000, 0});
             a.Distance(28);
         },
         {0}},
        // Min, max and abs are signed with 32-bit wrap-around.
        {"min",
         [](ScriptAssembler& a) {
             Push(a, {-1, 1});
             a.Min();
         },
         {-1}},
        {"max",
         [](ScriptAssembler& a) {
             Push(a, {-7, -5});
             a.Max();
         },
         {-5}},
        {"abs",
         [](ScriptAssembler& a) {
             Push(a, {-5});
             a.Abs();
         },
         {5}},
        {"abs of the most negative",
         [](ScriptAssembler& a) {
             // -INT_MIN cannot be held in 32 bits and wraps back to INT_MIN.
             Push(a, {INT_MIN});
             a.Abs();
         },
         {INT_MIN}},
    };
    // Each case gets a fresh assembler, and SCOPED_TRACE tags any failure with the case name.
    for (const StackCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptAssembler a;
        c.code(a);
        EXPECT_EQ(Run(a), c.stack);
    }
}

// One overlap test: type picks the pair of shapes, a and b are the two shape lists, and expected
// is 1 for overlap or 0.
struct OverlapCase {
    const char* name;
    int32_t type;
    std::vector<int32_t> a;
    std::vector<int32_t> b;
    int32_t expected;
};

// Lists per type, as the cases use them: 1 is a point and a rect (x1,y1,x2,y2); 2 is a point and a
// circle (cx,cy,r); 3 is two rects; 4 is two circles; 5 is a point and a polygon given as x,y
// pairs. Edges count as inside for types 1, 2, 3 and 5. Circles that only touch give 0: centres 4
// apart with radii 2 and 2.
TEST_F(OpsMathTest, OverlapTypes) {
    // The corners of a 10 by 10 square as x,y pairs, in order around it.
    const std::vector<int32_t> square = {0, 0, 10, 0, 10, 10, 0, 10};
    const OverlapCase cases[] = {
        {"point inside rect", 1, {5, 5}, {0, 0, 10, 10}, 1},
        {"point on right edge", 1, {10, 5}, {0, 0, 10, 10}, 1},
        {"point past right edge", 1, {11, 5}, {0, 0, 10, 10}, 0},
        {"point above rect", 1, {5, -1}, {0, 0, 10, 10}, 0},
        {"point on circle", 2, {3, 4}, {0, 0, 5}, 1},
        {"point outside circle", 2, {3, 4}, {0, 0, 4}, 0},
        // sqrt(10) counts as 3: just outside the circle by the real distance.
        {"point by the rounded root", 2, {0, 0}, {3, 1, 3}, 1},
        {"rects sharing an edge", 3, {0, 0, 10, 10}, {10, 0, 20, 10}, 1},
        {"rect left of rect", 3, {0, 0, 10, 10}, {11, 0, 20, 10}, 0},
        {"rect below rect", 3, {0, 11, 10, 20}, {0, 0, 10, 10}, 0},
        {"rect inside rect", 3, {2, 2, 3, 3}, {0, 0, 10, 10}, 1},
        {"circles touching", 4, {0, 0, 2}, {4, 0, 2}, 0},
        {"circles overlapping", 4, {0, 0, 3}, {4, 0, 2}, 1},
        {"point in polygon", 5, {5, 5}, square, 1},
        {"point on polygon edge", 5, {10, 5}, square, 1},
        {"point on polygon corner", 5, {0, 10}, square, 1},
        {"point outside polygon", 5, {11, 5}, square, 0},
        {"point in triangle", 5, {2, 1}, {0, 0, 10, 0, 0, 10}, 1},
        {"point beyond triangle's slope", 5, {6, 6}, {0, 0, 10, 0, 0, 10}, 0},
        {"polygon without points", 5, {0, 0}, {}, 0},
        {"polygon of half a point", 5, {0, 0}, {0}, 0},
    };
    for (const OverlapCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptAssembler a;
        // The operands are pushed as type, then list a, then list b, and Overlap consumes all
        // three.
        a.PushValue(c.type).PushList(c.a).PushList(c.b).Overlap();
        EXPECT_EQ(Run(a), std::vector<int32_t>{c.expected});
    }
}

// Eight values give two segments, (x1,y1)-(x2,y2) and (x3,y3)-(x4,y4). The pushed kind is 0 for no
// meeting, 1 for one point and 2 for collinear overlap. In both collinear cases the stored x
// equals the second segment's midpoint, with the division truncated toward zero: (5+16)/2 = 10 and
// (-1-4)/2 = -2.
TEST_F(OpsMathTest, IntersectSegmentsStoresThePointAndPushesTheKind) {
    struct Case {
        const char* name;
        std::vector<int32_t> points;  // x1, y1, ... x4, y4
        int32_t kind, x, y;
    };
    // In the cases here, a segment whose two ends are equal is treated as a point, and it meets
    // the other segment only if it lies on it, vertical segments included.
    const Case cases[] = {
        {"crossing diagonals", {0, 0, 10, 10, 0, 10, 10, 0}, 1, 5, 5},
        {"crossing a third of the way", {0, 0, 3, 0, 1, -1, 1, 1}, 1, 1, 0},
        {"collinear overlapping", {0, 0, 10, 0, 5, 0, 16, 0}, 2, 10, 0},
        {"collinear midpoint toward zero", {0, 0, -10, 0, -1, 0, -4, 0}, 2, -2, 0},
        {"parallel", {0, 0, 10, 0, 0, 1, 10, 1}, 0, 0, 0},
        {"apart", {0, 0, 1, 1, 5, 0, 6, -1}, 0, 0, 0},
        {"same single point", {3, 4, 3, 4, 3, 4, 3, 4}, 1, 3, 4},
        {"two different points", {3, 4, 3, 4, 3, 5, 3, 5}, 0, 0, 0},
        {"point on the other line", {5, 5, 5, 5, 0, 0, 2, 2}, 1, 5, 5},
        {"point on a vertical segment", {4, 7, 4, 7, 4, 0, 4, 9}, 1, 4, 7},
        {"point past a vertical segment", {4, 10, 4, 10, 4, 0, 4, 9}, 0, 0, 0},
        {"segment through a point", {0, 0, 2, 2, 5, 5, 5, 5}, 1, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both globals start at 99, so the 0,0 expected for kind 0 shows that the opcode writes
        // the point even when nothing meets.
        SetGlobalVar(40, 99);
        SetGlobalVar(41, 99);
        ScriptAssembler a;
        for (int32_t v : c.points) a.PushValue(v);
        // Global(40) receives the x coordinate and Global(41) the y coordinate.
        a.IntersectSegments(Global(40), Global(41));
        EXPECT_EQ(Run(a), std::vector<int32_t>{c.kind});
        EXPECT_EQ(GetGlobalVar(40), c.x);
        EXPECT_EQ(GetGlobalVar(41), c.y);
    }
}

// Each random opcode must push its number and also store the same number in kVarLastRandom.
TEST_F(OpsMathTest, RandomOpcodesSetTheLastRandomVariable) {
    struct Case {
        const char* name;
        std::function<void(ScriptAssembler&)> code;
        std::function<int32_t()> expected;  // from the generator, seeded alike
    };
    const Case cases[] = {
        {"random 0..9",
         [](ScriptAssembler& a) {
             Push(a, {9});
             a.Random();
         },
         [] { return RandomRange(0, 9); }},
        {"random 0..0",
         [](ScriptAssembler& a) {
             Push(a, {0});
             a.Random();
         },
         [] { return 0; }},
        {"range 7..7",
         [](ScriptAssembler& a) {
             Push(a, {7, 7});
             a.RandomRange();
         },
         [] { return 7; }},
        {"range -3..3",
         [](ScriptAssembler& a) {
             Push(a, {-3, 3});
             a.RandomRange();
         },
         [] { return RandomRange(-3, 3); }},
        // The widest range is 2^32 numbers: it neither overflows nor leaves
        // the range.
        {"whole int range",
         [](ScriptAssembler& a) {
             // INT_MIN to INT_MAX spans 2^32 values; the expected value is the generator's raw
             // next value added to INT_MIN.
             Push(a, {INT_MIN, INT_MAX});
             a.RandomRange();
         },
         [] { return INT_MIN + RandomNext(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeding with 77 before working out the expected value, and again before the run, makes
        // the opcode draw the same number the lambda just drew.
        SeedRandom(77);
        const int32_t expected = c.expected();
        SeedRandom(77);
        ScriptAssembler a;
        c.code(a);
        EXPECT_EQ(Run(a), std::vector<int32_t>{expected});
        EXPECT_EQ(GetGlobalVar(kVarLastRandom), expected);
    }
}

// A range whose low end is above its high end shows one warning dialog, pushes 0 and leaves
// kVarLastRandom at its earlier 55. ClearDialogs first makes the count of exactly one meaningful.
TEST_F(OpsMathTest, ReversedRandomRangeWarnsAndPushesZero) {
    testkit::ClearDialogs();
    SetGlobalVar(kVarLastRandom, 55);
    ScriptAssembler a;
    Push(a, {5, 4});
    a.RandomRange();
    EXPECT_EQ(Run(a), std::vector<int32_t>{0});
    EXPECT_EQ(GetGlobalVar(kVarLastRandom), 55);
    ASSERT_EQ(testkit::Dialogs().size(), 1u);
    EXPECT_EQ(testkit::Dialogs()[0].text, "Warning: Illegal random range");
}

// Each case must stop the script with the given fatal message. The lambdas that capture by
// reference use the vectors declared above, which live until the loop ends.
TEST_F(OpsMathTest, BadOperandsAreFatal) {
    const std::vector<int32_t> thirtyThree(33, 1);
    const std::vector<int32_t> thirtyTwo(32, 1);
    struct Case {
        const char* name;
        std::function<void(ScriptAssembler&)> code;
        const char* message;
    };
    const Case cases[] = {
        {"distance 30", [](ScriptAssembler& a) { a.Byte(36).Byte(30); }, "Unknown subopcode = 30"},
        {"overlap type 0", [](ScriptAssembler& a) { a.PushValue(0).PushList({}).PushList({}).Overlap(); },
         "Unknown overlap type 0"},
        {"overlap type 11", [](ScriptAssembler& a) { a.PushValue(11).PushList({1}).PushList({1}).Overlap(); },
         "Unknown overlap type 11"},
        {"overlap list of 33",
         [&](ScriptAssembler& a) {
             // The limit applies whichever of the two lists holds 33 items.
             a.PushValue(1).PushList({1, 2}).PushList(thirtyThree).Overlap();
         },
         "Too many items in stack list"},
        {"overlap first list of 33",
         [&](ScriptAssembler& a) { a.PushValue(1).PushList(thirtyThree).PushList(thirtyTwo).Overlap(); },
         "Too many items in stack list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunFatal(c.code), c.message);
        // A fatal stop can leave the aborted script scheduled and values on its stacks, so both
        // are cleared before the next case.
        ResetScheduler();
        ResetScriptStacks();
    }
}

}  // namespace
