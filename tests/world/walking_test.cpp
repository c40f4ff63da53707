// Walking: turns through the turn table, step lengths by speed and scale,
// walks across several boxes through their crossing points, the facing
// each box's direction mode shows, walks that end at once, and a script
// waiting for a walking actor.
#include "world/walking.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "script/variables.h"
#include "store/globs.h"
#include "store/room.h"
#include "testkit/box_set.h"
#include "testkit/costume_builder.h"
#include "testkit/fatal_text.h"
#include "testkit/game_builder.h"
#include "testkit/script_assembler.h"
#include "tests/world/builder_game_test.h"
#include "world/actors.h"
#include "world/animation.h"
#include "world/boxes.h"
#include "world/object_state.h"
#include "world/room_change.h"

namespace {

using testkit::BoxRoute;
using testkit::BoxSpec;
using testkit::FatalMessage;
using testkit::GameBuilder;
using testkit::RectBox;
using testkit::ScriptAssembler;

constexpr const char* kBase = "walkgame";
constexpr int kActor = 5;
constexpr int kDoneVar = 170;

// Room 1:
//   1: (100, 100)-(200, 300)    2: (200, 150)-(300, 250)   3: (300, 150)-(400, 250)
//   4: (100, 300)-(200, 400) below 1, at scale 128
//   5: (500, 300)-(600, 400), which no route reaches
//   6: (450, 150)-(550, 250), apart from 3 but routed from it
//   7: (400, 250)-(450, 300), touching 3 only at its corner (400, 250)
std::vector<BoxSpec> Boxes() {
    BoxSpec four = RectBox(100, 300, 200, 400);
    four.scale = 128;
    return {RectBox(0, 0, 5, 5),
            RectBox(100, 100, 200, 300),
            RectBox(200, 150, 300, 250),
            RectBox(300, 150, 400, 250),
            four,
            RectBox(500, 300, 600, 400),
            RectBox(450, 150, 550, 250),
            RectBox(400, 250, 450, 300)};
}

// Box 0's row is empty: the matrix leads with the optional 0xFF, which its
// end byte would otherwise be taken for.
std::vector<std::vector<BoxRoute>> Matrix() {
    return {{},
            {{2, 3, 2}, {4, 4, 4}, {6, 7, 2}},
            {{1, 1, 1}, {4, 4, 1}, {3, 3, 3}, {6, 7, 3}},
            {{1, 2, 2}, {4, 4, 2}, {6, 6, 6}, {7, 7, 7}},
            {{1, 3, 1}, {6, 7, 1}},
            {},
            {{1, 4, 3}},
            {{1, 4, 3}}};
}

// Costume 1: chore c in direction d runs limb 0 at 100 c + 10 d, a run of
// blank cels.
testkit::Bytes Costume() {
    testkit::CostumeBuilder c;
    c.Tokens(testkit::Bytes(400, 0));
    for (int chore : {1, 2, 3})
        for (int d = 0; d < 4; ++d)
            c.Sequence(chore * 4 + d, {{0, 2, static_cast<uint16_t>(100 * chore + 10 * d), 4}});
    return c.Build();
}

struct Point {
    int32_t x, y;
    bool operator==(const Point&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Point& p) {
    return os << "(" << p.x << ", " << p.y << ")";
}

class WalkingTest : public BuilderGameTest {
protected:
    WalkingTest() : BuilderGameTest("walking") {}

    void Start() {
        GameBuilder g(kBase, folder);
        g.AddRoom(1, "garden").BoxSet(Boxes(), Matrix(), true);
        // Set 2: boxes 1 and 2 share the edge x = 200, and their routes
        // toward box 3 lead to each other.
        g.Room(1).BoxSet({RectBox(0, 0, 5, 5), RectBox(100, 100, 200, 200), RectBox(200, 100, 300, 200),
                          RectBox(400, 100, 500, 200)},
                         {{}, {{3, 3, 2}}, {{3, 3, 1}}, {}}, true);
        ScriptAssembler boot;
        boot.EndScript();
        g.AddScript(1, boot.Finish());
        g.AddGlob(kGlobCostume, 1, Costume());
        StartGame(g, kBase, 2 << 20);
        EnterRoom(1, 0, 0);
    }

    // The actor in room 1 at (x, y), standing, facing down.
    static ActorRecord& Place(int32_t x, int32_t y) {
        SetActorCostume(kActor, 1);
        PutActor(kActor, x, y, 1);
        ActorRecord& a = MutableActorRecord(kActor);
        a.facing = kDirectionDown;
        a.turnTarget = kDirectionDown;
        a.walkState = 0;
        return a;
    }

    static const ActorRecord& Rec() { return GetActorRecord(kActor); }
    static Point At() { return {Rec().x, Rec().y}; }

    // Frames of the walk pass until the actor stands (at most limit frames);
    // the leg targets it walked toward, in order.
    static std::vector<Point> WalkToEnd(int limit = 500) {
        std::vector<Point> legs;
        for (int frame = 0; frame < limit && Rec().walkState != 0; ++frame) {
            WalkActors();
            const Point target{Rec().walk.legTargetX, Rec().walk.legTargetY};
            if (legs.empty() || !(legs.back() == target)) legs.push_back(target);
        }
        return legs;
    }

    // The direction of the sequence limb 0 plays, and its chore.
    static int LimbDirection() { return static_cast<int>(Rec().limbs.sequence[0] & 3); }
    static int LimbChore() { return static_cast<int>(Rec().limbs.sequence[0] / 4); }
};

TEST_F(WalkingTest, TurningGoesThroughTheDirectionsBetweenOneFrameEach) {
    Start();
    struct Case {
        int facing, target;
        std::vector<int> facings;  // after each frame until the turn is done
    };
    const Case cases[] = {
        {0, 1, {2, 1}},  // left to right passes down
        {1, 0, {2, 0}},  // right to left passes down
        {3, 2, {0, 2}},  // up to down passes left
        {2, 3, {1, 3}},  // down to up passes right
        {0, 3, {3}},    {2, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.facing) + " to " + std::to_string(c.target));
        ActorRecord& a = Place(150, 200);
        StartAnim(kActor, 1, c.facing);
        TurnActorTo(kActor, c.target);
        EXPECT_EQ(a.walkState, kWalkTurning);
        std::vector<int> seen;
        for (int frame = 0; frame < 5 && a.walkState != 0; ++frame) {
            WalkActors();
            if (a.walkState != 0) seen.push_back(a.facing);
        }
        EXPECT_EQ(seen, c.facings);
        EXPECT_EQ(a.walkState, 0);
        EXPECT_EQ(LimbDirection(), c.target);
        EXPECT_EQ(LimbChore(), 1);  // the running chore turned, no other started
    }
    // A locked facing never turns.
    ActorRecord& a = Place(150, 200);
    a.facingLocked = 1;
    TurnActorTo(kActor, kDirectionUp);
    EXPECT_EQ(a.walkState, 0);
    a.facingLocked = 0;
}

TEST_F(WalkingTest, StepsFollowTheSpeedAndTheBoxScale) {
    Start();
    struct Case {
        const char* what;
        Point from, to;
        int32_t speedX, speedY;
        int32_t stepX, stepY;   // 16.16
        std::vector<Point> at;  // after each of the first frames
    };
    const Case cases[] = {
        // Level: the y speed times dx is limited to the x speed; at scale 255
        // a step is 255/256 of it.
        {"level, full x speed",
         {110, 200},
         {190, 200},
         8,
         2,
         8 << 16,
         0,
         {{117, 200}, {125, 200}, {133, 200}}},
        {"level, leftward", {190, 200}, {110, 200}, 8, 2, -(8 << 16), 0, {{182, 200}, {174, 200}}},
        // Scale 128 (box 4): exactly half, 4 pixels a step.
        {"level at scale 128",
         {110, 350},
         {190, 350},
         8,
         2,
         8 << 16,
         0,
         {{114, 350}, {118, 350}, {122, 350}}},
        // Steep: the y speed sets the step, x follows the slope.
        {"steep",
         {120, 110},
         {140, 290},
         8,
         2,
         2 * 65536 * 20 / 180,
         2 << 16,
         {{120, 111}, {120, 113}, {120, 115}}},
        // No y speed on a level leg: the x speed alone.
        {"level without y speed", {110, 200}, {190, 200}, 8, 0, 8 << 16, 0, {{117, 200}, {125, 200}}},
        // y step x dx is 2^32: wide, not 0 (which would never move).
        {"y speed x dx = 65536", {110, 200}, {174, 200}, 8, 1024, 8 << 16, 0, {{117, 200}, {125, 200}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ActorRecord& a = Place(c.from.x, c.from.y);
        SetWalkSpeed(kActor, c.speedX, c.speedY);
        StartWalk(kActor, c.to.x, c.to.y, kKeepFacing);
        std::vector<Point> seen;
        for (size_t frame = 0; frame < c.at.size(); ++frame) {
            WalkActors();
            seen.push_back(At());
        }
        EXPECT_EQ(a.walk.stepX, c.stepX);
        EXPECT_EQ(a.walk.stepY, c.stepY);
        EXPECT_EQ(seen, c.at);
        WalkToEnd();
        EXPECT_EQ(At(), c.to);
        SetWalkSpeed(kActor, 8, 2);
    }
}

TEST_F(WalkingTest, ScaleTwoFiftyFiveIsNotQuiteFullSpeedAndOneTwentyEightHalf) {
    Start();
    struct Case {
        int scale;
        int32_t afterFourFrames;  // pixels walked at speed 8
    };
    for (const Case c : {Case{255, 31}, Case{128, 16}, Case{64, 8}}) {
        ActorRecord& a = Place(110, 200);
        StartWalk(kActor, 190, 200, kKeepFacing);
        WalkActors();  // plans and takes the first step at the box's scale
        a.x = 110;
        a.walk.legStartX = 110;
        a.walk.fractionX = 0;
        a.scaleX = static_cast<uint8_t>(c.scale);
        for (int frame = 0; frame < 4; ++frame) WalkStep(kActor);
        EXPECT_EQ(a.x - 110, c.afterFourFrames) << c.scale;
    }
}

TEST_F(WalkingTest, AWalkToWhereTheActorStandsOnlyTurnsAndARepeatedWalkChangesNothing) {
    Start();
    ActorRecord& a = Place(150, 200);
    // Same spot, no direction or the current one: nothing.
    StartWalk(kActor, 150, 200, kKeepFacing);
    StartWalk(kActor, 150, 200, kDirectionDown);
    EXPECT_EQ(a.walkState, 0);
    // Same spot, another direction: a turn, no step.
    StartWalk(kActor, 150, 200, kDirectionRight);
    EXPECT_EQ(a.walkState, kWalkTurning);
    EXPECT_EQ(a.turnTarget, kDirectionRight);
    WalkToEnd();
    EXPECT_EQ(a.facing, kDirectionRight);
    EXPECT_EQ(At(), (Point{150, 200}));

    // A walk in progress: the same destination and direction again is
    // ignored; another direction plans anew from where the actor is.
    StartWalk(kActor, 150, 280, kDirectionLeft);
    WalkActors();
    WalkActors();
    const Point legStart{a.walk.legStartX, a.walk.legStartY};
    const uint8_t state = a.walkState;
    StartWalk(kActor, 150, 280, kDirectionLeft);
    EXPECT_EQ(a.walkState, state);
    WalkActors();
    EXPECT_EQ((Point{a.walk.legStartX, a.walk.legStartY}), legStart);
    StartWalk(kActor, 150, 280, kDirectionUp);
    EXPECT_NE(a.walkState & kWalkNew, 0);
    WalkActors();
    EXPECT_EQ((Point{a.walk.legStartX, a.walk.legStartY}), (Point{150, 205}));

    // Arrival: the stand chore, then the turn to the final direction.
    WalkToEnd();
    EXPECT_EQ(At(), (Point{150, 280}));
    EXPECT_EQ(a.facing, kDirectionUp);
    EXPECT_EQ(LimbChore(), 3);
}

TEST_F(WalkingTest, WalksCrossBoxesAtTheirCrossingPoints) {
    Start();
    struct Case {
        const char* what;
        Point from, to;
        std::vector<Point> legs;
        int box;
    };
    const Case cases[] = {
        {"1 to 3 on one row: straight from the edge of 2",
         {150, 200},
         {350, 200},
         {{200, 200}, {350, 200}},
         3},
        // Level along the top of box 2's edge: the zero quotient counts one
        // row up, which the edge holds down again, so the edge is a stop.
        {"1 to 3 along the edge's top", {150, 150}, {350, 150}, {{200, 150}, {300, 150}, {350, 150}}, 3},
        // The line to the destination meets the edge above it: held to it.
        {"1 to 2 held to the edge's top", {190, 105}, {290, 240}, {{200, 150}, {290, 240}}, 2},
        {"1 down to 4", {150, 200}, {150, 380}, {{150, 380}}, 4},
        {"2 down through 1 to 4", {250, 200}, {150, 350}, {{200, 200}, {150, 350}}, 4},
        // 3 and 6 share no edge: the nearest point of 6, then into it.
        {"3 across to 6", {350, 200}, {500, 200}, {{450, 200}, {500, 200}}, 6},
        // 3 and 7 only touch at a corner: its nearest point is that corner.
        {"3 to 7 over the corner", {350, 200}, {420, 280}, {{400, 250}, {420, 280}}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ActorRecord& a = Place(c.from.x, c.from.y);
        StartWalk(kActor, c.to.x, c.to.y, kKeepFacing);
        EXPECT_EQ(WalkToEnd(), c.legs);
        EXPECT_EQ(At(), c.to);
        EXPECT_EQ(a.walkState, 0);
        EXPECT_EQ(a.box, c.box);
        EXPECT_EQ(a.scaleX, c.box == 4 ? 128 : 255);
    }
}

TEST_F(WalkingTest, CrossingPointsOfSharedEdges) {
    Start();
    ActorRecord& a = Place(150, 200);
    struct Case {
        const char* what;
        Point actor, destination;
        int from, to, destinationBox;
        int result;
        Point crossing;  // when the result is 0
    };
    const Case cases[] = {
        {"next box not the destination: the actor's row", {150, 200}, {350, 200}, 1, 2, 3, 0, {200, 200}},
        {"...held into both edges", {150, 120}, {350, 200}, 1, 2, 3, 0, {200, 150}},
        {"into the destination on the line", {150, 170}, {250, 230}, 1, 2, 2, 1, {}},
        {"line meets the edge off it", {150, 120}, {250, 130}, 1, 2, 2, 0, {200, 150}},
        // A zero quotient counts as -1 when the product is 0 or its sign and
        // the divisor's differ: on the edge's top row that leaves the edge.
        {"level at the edge's top row", {250, 150}, {350, 150}, 2, 3, 3, 0, {300, 150}},
        {"zero quotient, signs - +", {250, 150}, {350, 149}, 2, 3, 3, 0, {300, 150}},
        {"zero quotient, signs + -", {350, 150}, {250, 149}, 3, 2, 2, 0, {300, 150}},
        {"zero quotient, signs + +", {250, 150}, {350, 151}, 2, 3, 3, 1, {}},
        {"zero quotient, signs - -", {350, 150}, {250, 151}, 3, 2, 2, 1, {}},
        {"one row down stays on the edge", {250, 151}, {350, 150}, 2, 3, 3, 1, {}},
        {"horizontal edge", {150, 250}, {180, 350}, 1, 4, 4, 1, {}},
        {"horizontal edge, not the destination", {120, 250}, {180, 350}, 4, 1, 2, 0, {120, 300}},
        {"no shared edge: the nearest point", {350, 200}, {500, 200}, 3, 6, 6, 0, {450, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        a.x = c.actor.x;
        a.y = c.actor.y;
        a.walk.destinationX = c.destination.x;
        a.walk.destinationY = c.destination.y;
        BoxPoint p{-7, -7};
        EXPECT_EQ(FindBoxCrossing(kActor, c.from, c.to, c.destinationBox, &p), c.result);
        if (c.result == 0) {
            EXPECT_EQ((Point{p.x, p.y}), c.crossing);
        }
    }
}

TEST_F(WalkingTest, AnUnreachableBoxEndsTheWalkInPlace) {
    Start();
    ActorRecord& a = Place(150, 200);
    StartWalk(kActor, 550, 350, kKeepFacing);
    EXPECT_EQ(a.walk.destinationBox, 5);
    WalkActors();
    EXPECT_EQ(a.walk.destinationBox, 1);
    EXPECT_EQ(a.walkState, kWalkLastLeg);
    WalkActors();
    EXPECT_EQ(a.walkState, 0);
    EXPECT_EQ(At(), (Point{150, 200}));
    EXPECT_EQ(a.box, 1);
}

TEST_F(WalkingTest, LegsThatCouldNeverArriveEndAtOnce) {
    Start();
    struct Case {
        const char* what;
        Point from, to;
        int32_t speedX, speedY;
        bool ignoreBoxes;
        Point end;
        int frames;  // until the actor stands
    };
    const Case cases[] = {
        // Both steps 0: the walk ends where it started.
        {"no speed", {110, 200}, {190, 200}, 0, 0, false, {110, 200}, 2},
        // A step of less than 1/256 pixel on x: y arrives, x stays.
        {"x step too small to move", {100, 100}, {101, 400}, 8, 1, true, {100, 400}, 303},
        // Steps of less than a pixel still get past 0 to the left.
        {"small steps across 0", {5, 100}, {-20, 400}, 8, 2, true, {-20, 400}, 151},
        // x x 65536 is wide past 32767.
        {"far right", {40000, 100}, {40080, 100}, 8, 2, true, {40080, 100}, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ActorRecord& a = Place(150, 200);
        a.ignoreBoxes = c.ignoreBoxes ? 1 : 0;
        a.x = c.from.x;
        a.y = c.from.y;
        SetWalkSpeed(kActor, c.speedX, c.speedY);
        StartWalk(kActor, c.to.x, c.to.y, kKeepFacing);
        int frames = 0;
        for (; frames < 1000 && a.walkState != 0; ++frames) WalkActors();
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(At(), c.end);
        a.ignoreBoxes = 0;
        SetWalkSpeed(kActor, 8, 2);
    }
}

TEST_F(WalkingTest, RoutesInACircleEndTheWalkInPlace) {
    Start();
    LoadBoxSet(2);
    ActorRecord& a = Place(200, 150);
    ASSERT_EQ(a.box, 2);
    StartWalk(kActor, 450, 150, kKeepFacing);
    WalkActors();
    EXPECT_EQ(a.walkState, kWalkLastLeg);
    WalkActors();
    EXPECT_EQ(a.walkState, 0);
    EXPECT_EQ(At(), (Point{200, 150}));
}

TEST_F(WalkingTest, NewSpeedsRestartTheLegFromWhereTheActorIs) {
    Start();
    ActorRecord& a = Place(110, 200);
    StartWalk(kActor, 190, 200, kKeepFacing);
    WalkActors();
    SetWalkSpeed(kActor, 8, 2);  // unchanged: nothing
    EXPECT_EQ(a.walk.legStartX, 110);
    SetWalkSpeed(kActor, 4, 2);
    EXPECT_EQ(a.walk.legStartX, 117);
    EXPECT_EQ(a.walk.stepX, 4 << 16);
    EXPECT_EQ(a.x, 120);  // and its first step taken
    EXPECT_EQ(a.walkSpeedX, 4);
}

TEST_F(WalkingTest, FacingByBoxDirectionModeMirrorsAndClasses) {
    Start();
    ActorRecord& a = Place(150, 200);
    enum Mirror { kNone, kFlagX, kFlagY, kClassX, kClassY };
    struct Case {
        int mode;
        Mirror mirror;
        int facing, target;
        int32_t stepX, stepY;
        int moving, standing;  // GetWalkFacing (.., 1) and (.., 0)
    };
    const Case cases[] = {
        {0, kNone, 0, 1, 0, 0, 2, 2},    {0, kNone, 3, 2, 0, 0, 0, 0},    {0, kFlagX, 0, 1, 0, 0, 0, 0},
        {0, kClassX, 1, 0, 0, 0, 1, 1},  {0, kFlagY, 3, 2, 0, 0, 3, 3},   {0, kClassY, 2, 3, 0, 0, 2, 2},
        {1, kNone, 0, 1, 5, 0, 1, 1},    {1, kNone, 0, 2, -5, 0, 0, 0},   {1, kFlagX, 0, 1, 5, 0, 0, 0},
        {1, kClassX, 0, 0, -5, 0, 1, 1}, {2, kNone, 0, 3, 0, 5, 2, 3},    {2, kNone, 0, 0, 0, -5, 3, 2},
        {2, kFlagY, 0, 2, 0, 5, 3, 3},   {2, kClassY, 0, 3, 0, -5, 2, 2}, {3, kNone, 1, 1, 5, 0, 0, 0},
        {4, kNone, 0, 0, -5, 0, 1, 1},   {5, kNone, 2, 2, 0, 5, 3, 3},    {6, kNone, 3, 3, 0, -5, 2, 2},
        {7, kNone, 0, 1, 0, 0, 2, 1},    {7, kFlagX, 1, 1, 0, 0, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " mirror " + std::to_string(c.mirror) + " facing " +
                     std::to_string(c.facing) + " target " + std::to_string(c.target));
        int flags = c.mode;
        if (c.mirror == kFlagX) flags |= kBoxFlagMirrorX;
        if (c.mirror == kFlagY) flags |= kBoxFlagMirrorY;
        SetBoxFlags(1, flags);
        putClass(kActor, 30, c.mirror == kClassX);
        putClass(kActor, 29, c.mirror == kClassY);
        a.facing = static_cast<uint8_t>(c.facing);
        a.turnTarget = static_cast<uint8_t>(c.target);
        a.walk.stepX = c.stepX;
        a.walk.stepY = c.stepY;
        EXPECT_EQ(GetWalkFacing(kActor, 1), c.moving);
        EXPECT_EQ(GetWalkFacing(kActor, 0), c.standing);
    }
    // A locked facing shows as it is; an actor free of the boxes ignores
    // their modes.
    SetBoxFlags(1, 4);
    a.facing = 3;
    a.facingLocked = 1;
    EXPECT_EQ(GetWalkFacing(kActor, 1), 3);
    a.facingLocked = 0;
    a.ignoreBoxes = 1;
    a.turnTarget = 3;
    EXPECT_EQ(GetWalkFacing(kActor, 1), 3);
}

TEST_F(WalkingTest, AnActorOutsideTheRoomIsMovedAtOnce) {
    Start();
    ActorRecord& a = Place(150, 200);
    a.room = 2;
    StartWalk(kActor, 20, 20, kDirectionLeft);
    EXPECT_EQ(At(), (Point{100, 100}));  // onto the nearest box of the current room
    EXPECT_EQ(a.facing, kDirectionLeft);
    EXPECT_EQ(a.walkState, 0);
    // The walk pass leaves actors of other rooms as they are.
    a.walkState = kWalkTurning;
    a.turnTarget = kDirectionRight;
    WalkActors();
    EXPECT_EQ(a.walkState, kWalkTurning);
    EXPECT_EQ(a.facing, kDirectionLeft);
    EXPECT_EQ(FatalMessage([] { StartWalk(62, 0, 0, 255); }), "Illegal StartWalk actor 62 (min 1, max 61)");
}

TEST_F(WalkingTest, AScriptWaitsForAnActorWalkingThroughTwoBoxes) {
    Start();
    ActorRecord& a = Place(190, 105);
    StartWalk(kActor, 290, 240, kKeepFacing);
    ScriptAssembler s;
    s.Label("again").PushValue(kActor).WaitForActor("again").PushValue(1).WriteVariable(
        testkit::Global(kDoneVar));
    RunCode(s);
    // Scripts run before the walk pass: the script goes on in the first
    // frame that starts with the actor standing, and not before.
    int frames = 0;
    bool crossed = false;
    for (; frames < 200 && GetGlobalVar(kDoneVar) == 0; ++frames) {
        const bool walking = a.walkState != 0;
        EngineFrame(0);
        EXPECT_EQ(GetGlobalVar(kDoneVar) != 0, !walking) << frames;
        crossed = crossed || a.walk.legTargetY == 150;
    }
    EXPECT_TRUE(crossed);
    EXPECT_GT(frames, 50);
    EXPECT_EQ(a.walkState, 0);
    EXPECT_EQ(a.box, 2);
    EXPECT_EQ(At(), (Point{290, 240}));
}

}  // namespace
