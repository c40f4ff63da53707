/*
 * Tests placing, hiding and showing actors, and fitting them into room 3's boxes, on the game of
 * ActorsTest. Each test starts the game and does one of two things. It moves actors with PutActor,
 * EnterRoom, HideActor and ShowActor. Or it sets record fields through Mut and calls
 * PlaceActorInBox or UpdateActorScale. Results are read from the record and the engine's getters,
 * and refused input by the text FatalMessage captures.
 */
#include <gtest/gtest.h>

#include "script/system_vars.h"
#include "script/variables.h"
#include "testkit/fatal_text.h"
#include "tests/world/actor_game_test.h"
#include "world/actors.h"
#include "world/animation.h"
#include "world/aux_frames.h"
#include "world/talkie_slots.h"

namespace {

using testkit::FatalMessage;

// ---- Placing and showing ----

TEST_F(ActorsTest, PutActorShowsInTheCurrentRoomAndHidesIntoAnother) {
    Start();
    // Actor 4 is the followed one, so putting actor 3 leaves the placed flag clear. Only the later
    // PutActor of actor 4 sets it, and that works even into a room that is not current.
    SetGlobalVar(kVarFollowedActor, kOther);
    PutInRoomOne(kActor, 1);
    const ActorRecord& a = Rec(kActor);
    EXPECT_EQ(a.shown, 1);
    EXPECT_EQ(a.x, 100);
    EXPECT_EQ(a.y, 200);
    EXPECT_FALSE(IsEgoPlaced());
    int32_t x = 0, y = 0;
    // GetActorXY answers 0 while the actor is in the current room and -1 once it has moved to
    // another.
    EXPECT_EQ(GetActorXY(kActor, &x, &y), 0);
    EXPECT_EQ(x, 100);
    EXPECT_TRUE(IsCostumeInUse(1));
    EXPECT_FALSE(IsCostumeInUse(2));
    // Every actor is drawn again when one comes on.
    EXPECT_EQ(Rec(kOther).redraw, 1);

    // Another room: off the screen, its aux rectangle queued for erasing and
    // its talkie lines freed.
    Mut(kActor).aux = AuxState{1, 10, 20, 30, 40};
    Mut(kActor).talkieRefs[5] = AllocateTalkieSlot("hello", 0, 0, 0);
    PutActor(kActor, 7, 8, 2);
    EXPECT_EQ(a.shown, 0);
    EXPECT_EQ(a.redraw, 0);
    EXPECT_EQ(a.restoreBackground, 1);
    EXPECT_EQ(a.room, 2u);
    EXPECT_EQ(a.aux.pending, 0u);
    EXPECT_EQ(a.talkieRefs[5], -1);
    EXPECT_EQ(GetTalkieSlot(0).inUse, 0u);
    ASSERT_EQ(AuxEraseQueueCount(), 1);
    EXPECT_EQ(GetAuxEraseRow(0).actor, kActor);
    EXPECT_EQ(GetAuxEraseRow(0).bottom, 40);
    EXPECT_EQ(GetActorXY(kActor, &x, &y), -1);
    EXPECT_FALSE(IsCostumeInUse(1));

    // The followed actor sets the placed flag.
    PutActor(kOther, 1, 1, 2);
    EXPECT_TRUE(IsEgoPlaced());
    // Actors run 1..61, so 62 is the first number PutActor refuses.
    EXPECT_EQ(FatalMessage([] { PutActor(62, 0, 0, 1); }), "PutActor 62 out of range (min 1, max 61)");
}

TEST_F(ActorsTest, PutActorOfAWalkingActorInItsRoomStandsItDown) {
    Start();
    PutInRoomOne(kActor, 1);
    // Setting the walk state by hand is enough. PutActor in the actor's own room resets it to 0,
    // starts the stand chore in facing 2 (sequence 3 * 4 + 2) and clears the walk destination.
    Mut(kActor).walkState = kWalkMoving;
    EXPECT_EQ(GetActorWalkState(kActor), kWalkMoving);
    PutActor(kActor, 120, 210, 1);
    EXPECT_EQ(GetActorWalkState(kActor), 0);
    EXPECT_EQ(Rec(kActor).limbs.sequence[2], 3u * 4 + 2);  // the stand chore
    EXPECT_EQ(Rec(kActor).walk.destinationX, -1);

    // Hiding a walking actor stands it down too.
    StartAnim(kActor, 7, 2);
    // Chore 7 had set limb 0 to 7 * 4 + 2, so finding 3 * 4 + 2 there afterwards shows that
    // HideActor started the stand chore.
    Mut(kActor).walkState = kWalkNew;
    HideActor(kActor);
    EXPECT_EQ(GetActorWalkState(kActor), 0);
    EXPECT_EQ(Rec(kActor).shown, 0);
    EXPECT_EQ(Rec(kActor).limbs.sequence[0], 3u * 4 + 2);

    // Without a room nothing comes on the screen.
    EnterRoom(0, 0, 0);
    ShowActor(kActor);
    EXPECT_EQ(Rec(kActor).shown, 0);
}

TEST_F(ActorsTest, PlacingInABoxTakesItsPlaneScaleAndDirectionMode) {
    Start();
    EnterRoom(3, 0, 0);
    PutActor(kActor, 150, 150, 3);
    ActorRecord& a = Mut(kActor);
    struct Case {
        int32_t x, y;
        bool ignoreBoxes, facingLocked;
        int32_t placedX, placedY;
        int box, plane, scale, walkState;
    };
    // PlaceActorInBox snaps the point into the box under it and copies that box's plane and scale.
    // It also sets the walk destination box. It starts a turn to the present facing (3) only in
    // box 2, whose flags ask for a direction mode. Table 1 gives box 2 a scale of 100 at row 200
    // and 150 at row 300.
    const Case cases[] = {
        {150, 150, false, false, 150, 150, 1, 2, 128, 0},
        {90, 150, false, false, 100, 150, 1, 2, 128, 0},  // snapped into box 1
        {350, 200, false, false, 350, 200, 2, 1, 100, kWalkTurning},
        {350, 300, false, true, 350, 300, 2, 1, 150, 0},  // facing locked: no turn
        {90, 150, true, false, 90, 150, 0, 0, 77, 0},     // free of the boxes
    };
    for (const Case& c : cases) {
        a.x = c.x;
        a.y = c.y;
        a.ignoreBoxes = c.ignoreBoxes ? 1 : 0;
        a.facingLocked = c.facingLocked ? 1 : 0;
        // The value 77 marks the scale as untouched. With ignoreBoxes set, the actor keeps that
        // scale and gets box 0 and plane 0.
        a.scaleX = a.scaleY = 77;
        a.walkState = kWalkMoving;
        a.turnTarget = 0;
        a.facing = 3;
        PlaceActorInBox(kActor);
        EXPECT_EQ(a.x, c.placedX) << c.x << "," << c.y;
        EXPECT_EQ(a.y, c.placedY) << c.x << "," << c.y;
        EXPECT_EQ(a.box, c.box) << c.x << "," << c.y;
        EXPECT_EQ(a.walk.destinationBox, c.box) << c.x << "," << c.y;
        EXPECT_EQ(a.walk.destinationX, -1);
        EXPECT_EQ(a.zPlane, c.plane) << c.x << "," << c.y;
        EXPECT_EQ(a.scaleX, c.scale) << c.x << "," << c.y;
        EXPECT_EQ(a.scaleY, c.scale) << c.x << "," << c.y;
        EXPECT_EQ(a.walkState, c.walkState) << c.x << "," << c.y;
        EXPECT_EQ(a.turnTarget, c.walkState == kWalkTurning ? 3 : 0) << c.x << "," << c.y;
        EXPECT_EQ(GetActorScaleX(kActor), c.scale);
    }
}

TEST_F(ActorsTest, ScaleTableRowsOutsideTheRoomTakeTheNearestEntry) {
    Start();
    EnterRoom(3, 0, 0);
    ActorRecord& a = Mut(kActor);
    a.box = 2;
    struct Case {
        int32_t y;
        int scale;
    };
    // Row 0 of the table is 50 - 100 / 2 = 0, held to 1; row 479 is
    // 50 + 379 / 2 = 239.
    for (const Case c : {Case{200, 100}, Case{-5, 1}, Case{479, 239}, Case{480, 239}, Case{100000, 239}}) {
        a.y = c.y;
        UpdateActorScale(kActor);
        EXPECT_EQ(a.scaleX, c.scale) << c.y;
    }
    a.box = 3;
    // Box 3 scales by table 4 and box 4 by a fixed 300; each ends in a fatal message, not a scale.
    EXPECT_EQ(FatalMessage([] { UpdateActorScale(kActor); }), "Scale table 4 not defined");
    a.box = 4;
    a.y = 350;
    EXPECT_EQ(FatalMessage([] { UpdateActorScale(kActor); }), "Actor 3 at 350, scale 300 out of range");
}

}  // namespace
