// Walk boxes: the inside test, the box at a point, the nearest point an
// actor may stand on, the box matrix, the answers without a box set, the
// copy of a set and its bad forms, the scale tables and the box opcodes.
#include "world/boxes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "script/system_vars.h"
#include "script/variables.h"
#include "store/globs.h"
#include "testkit/box_set.h"
#include "testkit/fatal_text.h"
#include "testkit/game_builder.h"
#include "testkit/script_assembler.h"
#include "tests/world/builder_game_test.h"
#include "world/object_state.h"
#include "world/objects.h"
#include "world/room_change.h"
#include "world/scale_tables.h"

namespace {

using testing::HasSubstr;
using testkit::BoxRoute;
using testkit::BoxSpec;
using testkit::FatalMessage;
using testkit::FatalText;
using testkit::GameBuilder;
using testkit::Global;
using testkit::RectBox;
using testkit::ScriptAssembler;

constexpr const char* kBase = "boxgame";
constexpr int kResultVar = 160;
constexpr int kActor = 3;

// Set 1 of room 1:
//   0: (0, 0)-(10, 10), never chosen
//   1: (100, 100)-(200, 200) and 2: (150, 150)-(250, 250), overlapping
//   3: a line from (400, 300) to (440, 380)
//   4: (100, 400)-(200, 450) and 5: (300, 400)-(400, 450), 100 apart
std::vector<BoxSpec> FirstSet() {
    BoxSpec line;
    line.corners = {{{400, 300}, {400, 300}, {440, 380}, {440, 380}}};
    BoxSpec five = RectBox(300, 400, 400, 450);
    five.mask = 3;
    five.flags = 9;
    five.scale = 0x8001;
    return {RectBox(0, 0, 10, 10),       RectBox(100, 100, 200, 200),
            RectBox(150, 150, 250, 250), line,
            RectBox(100, 400, 200, 450), five};
}

// Row 1 holds two routes toward box 5 and two toward box 2; the later wins.
std::vector<std::vector<BoxRoute>> FirstMatrix() {
    return {{}, {{2, 2, 2}, {0, 5, 3}, {4, 5, 4}}, {}, {{1, 1, 2}}, {}, {}};
}

class BoxesTest : public BuilderGameTest {
protected:
    BoxesTest() : BuilderGameTest("boxes") {}

    // Room 1 has the first set (its matrix led by 0xFF) and a second set of
    // two boxes whose matrix holds only row 0; room 2 has no boxes.
    static GameBuilder Game(const std::string& folder) {
        GameBuilder g(kBase, folder);
        g.AddRoom(1, "yard").BoxSet(FirstSet(), FirstMatrix(), true);
        g.Room(1).BoxSet({RectBox(0, 0, 5, 5), RectBox(0, 0, 639, 479)}, {{{0, 1, 1}}});
        g.AddRoom(2, "cellar");
        ScriptAssembler boot;
        boot.EndScript();
        g.AddScript(1, boot.Finish());
        return g;
    }

    void Start(const GameBuilder& g, int room = 1) {
        StartGame(g, kBase, 2 << 20);
        EnterRoom(room, 0, 0);
    }

    struct Adjusted {
        int32_t x, y;
        int box;
        bool operator==(const Adjusted&) const = default;
    };
    static Adjusted Adjust(int actor, int32_t x, int32_t y) {
        const int box = AdjustXYToBoxes(actor, &x, &y);
        return {x, y, box};
    }
};

TEST_F(BoxesTest, PointsAreFoundInBoxesAndMovedToTheNearestStandingPoint) {
    Start(Game(folder));
    ASSERT_EQ(GetBoxCount(), 6);
    struct Case {
        const char* what;
        int32_t x, y;
        int inFirst;        // FindBoxAtPoint
        Adjusted adjusted;  // AdjustXYToBoxes for an actor
    };
    const Case cases[] = {
        {"inside box 1 only", 120, 120, 1, {120, 120, 1}},
        {"on box 1's edge", 100, 150, 1, {100, 150, 1}},
        {"overlap: lowest found, highest stood in", 175, 175, 1, {175, 175, 2}},
        {"box 0 is never chosen", 5, 5, -1, {100, 100, 1}},
        {"line box at distance² 4", 411, 318, 3, {411, 318, 3}},
        {"line box at distance² 5", 411, 317, -1, {409, 318, 3}},
        // 50 pixels from boxes 4 and 5: no box within reach 30, both within
        // 80 at equal distance; box 5 is looked at first.
        {"50 pixels away", 250, 425, -1, {300, 425, 5}},
        // 250 pixels from the line's end: found only without a reach limit.
        {"250 pixels away", 550, 100, -1, {400, 300, 3}},
        // 256 or more pixels from every box: no point is near enough.
        {"far away", 1000, 1000, -1, {1000, 1000, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FindBoxAtPoint(c.x, c.y), c.inFirst);
        EXPECT_EQ(Adjust(kActor, c.x, c.y), c.adjusted);
    }
    // Actor 0 keeps the point.
    EXPECT_EQ(Adjust(0, 5, 5), (Adjusted{5, 5, 0}));
    EXPECT_EQ(PointInBox(0, 5, 5), 0);
}

TEST_F(BoxesTest, FlagsKeepActorsOffBoxes) {
    Start(Game(folder));
    SetBoxFlags(5, kBoxFlagExcluded);
    EXPECT_EQ(Adjust(kActor, 250, 425), (Adjusted{200, 425, 4}));
    // With bit 5 only actors of class 31 are kept off.
    SetBoxFlags(5, kBoxFlagExcluded | kBoxFlagClassOnly);
    EXPECT_EQ(Adjust(kActor, 250, 425), (Adjusted{300, 425, 5}));
    putClass(kActor, kBoxExcludedClass, true);
    EXPECT_EQ(Adjust(kActor, 250, 425), (Adjusted{200, 425, 4}));
    EXPECT_EQ(Adjust(kActor + 1, 250, 425), (Adjusted{300, 425, 5}));
    // Every box closed: the point stays, in box 0.
    for (int box = 1; box < 6; ++box) SetBoxFlags(box, kBoxFlagExcluded);
    EXPECT_EQ(Adjust(kActor, 250, 425), (Adjusted{250, 425, 0}));
    EXPECT_EQ(GetBoxFlags(3), kBoxFlagExcluded);
}

TEST_F(BoxesTest, TheMatrixNamesTheLaterMatchingRoute) {
    Start(Game(folder));
    EXPECT_EQ(GetNextBox(1, 5), 4);  // (0, 5, 3) and (4, 5, 4) match
    EXPECT_EQ(GetNextBox(1, 2), 3);  // (2, 2, 2) and (0, 5, 3) match
    EXPECT_EQ(GetNextBox(1, 1), 1);  // to itself
    EXPECT_EQ(GetNextBox(3, 1), 2);
    EXPECT_EQ(GetNextBox(3, 5), 0);  // no match
    EXPECT_EQ(GetNextBox(2, 1), 0);  // empty row
    EXPECT_EQ(GetBoxMask(5), 3);
    EXPECT_EQ(GetBoxFlags(5), 9);
    EXPECT_EQ(GetBoxScale(5), 0x8001);
    EXPECT_EQ(GetBoxScale(1), 255);
    const BoxCorners line = LoadBoxCorners(3);
    EXPECT_EQ(line.c[2].x, 440);
    EXPECT_EQ(line.c[2].y, 380);
    EXPECT_TRUE(BoxNearPoint(1, 0, 0, 0));
    EXPECT_FALSE(BoxNearPoint(1, 0, 0, 30));
    EXPECT_TRUE(BoxNearPoint(1, 70, 70, 30));

    // Set 2's matrix holds row 0 only: later rows end at the block's end.
    LoadBoxSet(2);
    EXPECT_EQ(GetBoxCount(), 2);
    EXPECT_EQ(GetNextBox(0, 1), 1);
    EXPECT_EQ(GetNextBox(1, 0), 0);
    EXPECT_EQ(FindBoxAtPoint(3, 3), 1);
}

TEST_F(BoxesTest, AnObjectsWalkToPointIsWhereThePlayersActorMayStand) {
    GameBuilder g = Game(folder);
    testkit::ObjectSpec o;
    o.number = 20;
    o.x = 280;  // 20 pixels left of box 5, 40 above it
    o.y = 360;
    g.Room(1).AddObject(o);
    g.SetObject(20, {0, kOwnerInRoom, 1, 0});
    Start(g);
    int32_t x = 0, y = 0;
    SetGlobalVar(kVarFollowedActor, kActor);
    ASSERT_EQ(GetObjectWalkTo(20, &x, &y, nullptr), 0);
    EXPECT_EQ(x, 300);  // box 5's corner, found within reach 80
    EXPECT_EQ(y, 400);
    // Without a followed actor the point stays.
    SetGlobalVar(kVarFollowedActor, 0);
    ASSERT_EQ(GetObjectWalkTo(20, &x, &y, nullptr), 0);
    EXPECT_EQ(x, 280);
    EXPECT_EQ(y, 360);
}

TEST_F(BoxesTest, BadBoxNumbersAndMissingSetsAreFatal) {
    Start(Game(folder));
    EXPECT_EQ(FatalMessage([] { GetBoxMask(6); }), "illegal box 6 (min 0, max 5)");
    EXPECT_EQ(FatalMessage([] { PointInBox(-1, 0, 0); }), "illegal box -1 (min 0, max 5)");
    EXPECT_EQ(FatalMessage([] { GetNextBox(1, 9); }), "illegal box 9 (min 0, max 5)");
    EXPECT_EQ(FatalMessage([] { SetBoxFlags(6, 0); }), "illegal box 6 (min 0, max 5)");
    EXPECT_EQ(FatalMessage([] { LoadBoxSet(3); }), "Can't find boxes for set 3\n");
    EXPECT_EQ(FatalMessage([] { SetBoxPathStub(); }), "set-box-path not implemented in this version");
}

TEST_F(BoxesTest, WithoutABoxSetEveryBoxIsTheScreen) {
    Start(Game(folder), 2);
    EXPECT_EQ(GetBoxCount(), 0);
    EXPECT_EQ(GetBoxMask(7), 0);
    EXPECT_EQ(GetBoxFlags(7), 0);
    EXPECT_EQ(GetBoxScale(7), 255);
    EXPECT_EQ(PointInBox(1, 10, 10), 0);
    EXPECT_EQ(FindBoxAtPoint(10, 10), -1);
    EXPECT_EQ(GetNextBox(1, 2), 0);
    EXPECT_EQ(Adjust(kActor, 900, -5), (Adjusted{900, -5, 0}));
    const BoxCorners screen = LoadBoxCorners(1);
    EXPECT_EQ(screen.c[2].x, 640);
    EXPECT_EQ(screen.c[2].y, 480);
    int distance = 0;
    const BoxPoint p = ClosestPointInBox(1, 700, 10, &distance);
    EXPECT_EQ(p.x, 640);
    EXPECT_EQ(p.y, 10);
    EXPECT_EQ(distance, 3600);
    SetBoxFlags(1, 0x80);  // no flags byte to change
    EXPECT_EQ(GetBoxFlags(1), 0);
}

TEST_F(BoxesTest, ABoxCountPastTheBlockIsFatalWhenTheSetIsCopied) {
    GameBuilder g = Game(folder);
    // Three boxes named, two written: 8 + 2 + 40 bytes.
    testkit::Bytes boxd = testkit::MakeBoxd({RectBox(0, 0, 1, 1), RectBox(0, 0, 9, 9)});
    boxd[8] = 3;
    g.Room(2).AddBlock(boxd).AddBlock(testkit::MakeBoxm({}));
    StartGame(g, kBase, 2 << 20);
    EXPECT_EQ(FatalMessage([] { EnterRoom(2, 0, 0); }), "Box set 1: 3 boxes in 50 bytes");
    // Only the count's low byte counts: 0x100 boxes are none.
    GameBuilder h = Game(folder);
    boxd[8] = 0;
    boxd[9] = 1;
    h.Room(2).AddBlock(boxd).AddBlock(testkit::MakeBoxm({}));
    StartGame(h, kBase, 2 << 20);
    EnterRoom(2, 0, 0);
    EXPECT_EQ(GetBoxCount(), 0);
    EXPECT_EQ(FindBoxAtPoint(0, 0), -1);
    EXPECT_EQ(GetNextBox(0, 0), 0);
    EXPECT_EQ(FatalMessage([] { GetBoxScale(0); }), "illegal box 0 (min 0, max -1)");
}

TEST(ClosestPointOnSegment, IntegerProjectionHeldToTheEnds) {
    struct Case {
        int32_t x1, y1, x2, y2, px, py;
        int32_t x, y;
    };
    const Case cases[] = {
        {10, 0, 10, 50, 30, 20, 10, 20},  // vertical
        {10, 0, 10, 50, 30, 90, 10, 50},  // vertical, past the end
        {0, 5, 50, 5, 20, -30, 20, 5},    // horizontal
        {0, 5, 50, 5, -20, 0, 0, 5},      // horizontal, before the start
        {400, 300, 440, 380, 411, 317, 409, 318},
        {100, 0, 0, 50, 60, 40, 52, 24},  // longer in x, running left
        {100, 0, 0, 50, -10, 90, 0, 50},  // held to the far end
        {7, 7, 7, 7, 100, 100, 7, 7},     // a segment of no length
        // Whole-range script points: the products pass 64 bits.
        {0, 0, 100, 50, INT32_MAX, INT32_MAX, 100, 50},
        {0, 0, 50, 100, INT32_MIN, INT32_MIN, 0, 0},
        {-32768, -32768, 32767, 32767, INT32_MIN, INT32_MAX, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << " " << c.px << "," << c.py);
        const BoxPoint p = ClosestPointOnSegment(c.x1, c.y1, c.x2, c.y2, c.px, c.py);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
    }
}

TEST_F(BoxesTest, ScaleTablesFollowTheLineThroughTwoRows) {
    Start(Game(folder));
    BuildScaleTable(1, 100, 50, 300, 150);
    const uint8_t* t = GetRawGlobAddr(kGlobScaleTable, 1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t[200], 100);
    EXPECT_EQ(t[0], 1);  // 50 - 50 = 0, held to 1
    EXPECT_EQ(t[3], 2);  // 50 - 48.5 truncates toward zero
    EXPECT_EQ(t[479], 239);
    // Two points on one row: every row takes the first scale, held.
    BuildScaleTable(2, 10, 300, 10, 5);
    const uint8_t* flat = GetRawGlobAddr(kGlobScaleTable, 2);
    EXPECT_EQ(std::count(flat, flat + kScaleTableRows, 255), kScaleTableRows);
    // Rows and scales of 16 bits: the product passes 32 bits.
    BuildScaleTable(3, 65535, 0, 0, 65535);
    EXPECT_EQ(GetRawGlobAddr(kGlobScaleTable, 3)[479], 255);
}

TEST_F(BoxesTest, BoxOpcodesRunInScripts) {
    Start(Game(folder));
    auto findBox = [](int32_t x, int32_t y) {
        ScriptAssembler a;
        a.PushValue(x).PushValue(y).FindBoxAt().WriteVariable(Global(kResultVar));
        RunCode(a);
        return GetGlobalVar(kResultVar);
    };
    EXPECT_EQ(findBox(175, 175), 1);
    EXPECT_EQ(findBox(5, 5), -1);

    ScriptAssembler flags;
    flags.PushList({1, 4, 5}).PushValue(0x80).SetBoxFlags();
    RunCode(flags);
    for (int box : {1, 4, 5}) EXPECT_EQ(GetBoxFlags(box), 0x80);
    EXPECT_EQ(GetBoxFlags(2), 0);

    ScriptAssembler load;
    load.PushValue(2).LoadBoxSet();
    RunCode(load);
    EXPECT_EQ(findBox(300, 300), 1);

    ScriptAssembler missing;
    missing.PushValue(4).LoadBoxSet();
    EXPECT_THAT(FatalText([&] { RunCode(missing); }), HasSubstr("Can't find boxes for set 4\n"));
    std::vector<int32_t> tooMany(66, 1);
    ScriptAssembler many;
    many.PushList(tooMany).PushValue(0).SetBoxFlags();
    EXPECT_THAT(FatalMessage([&] { RunCode(many); }), HasSubstr("Too many items in stack list"));
}

}  // namespace
