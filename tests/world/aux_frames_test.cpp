/*
 * Tests the aux queues an actor feeds. Frame rows and erase rectangles each hold kAuxQueueRows
 * entries and report "Queue full" past that. An erase is queued only while the actor's aux
 * rectangle is pending. EraseQueuedAuxRects copies each queued rectangle from the background
 * screen onto the visible one and skips inverted rectangles; while actor drawing is stopped it
 * only empties the queue.
 */
#include "world/aux_frames.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/error_report.h"
#include "gfx/virtual_screens.h"
#include "tests/world/actor_game_test.h"
#include "world/actors.h"

namespace {

// ---- Aux queues ----

TEST_F(ActorsTest, AuxQueuesHoldSixteenRowsAndWarnWhenFull) {
    Start();
    Mut(kActor).aux = AuxState{1, 1, 2, 3, 4};
    for (int i = 0; i < kAuxQueueRows; ++i) {
        ZVQueueAnimAuxFrame(kActor, i);
        ZVQueueEraseAuxActor(kActor);
    }
    ZVQueueAnimAuxFrame(kActor, 99);
    EXPECT_STREQ(LastReportText(), "ZVQueueAnimAuxFrame():Queue full.");
    ZVQueueEraseAuxActor(kActor);
    EXPECT_STREQ(LastReportText(), "ZVQueueEraseAuxActor():Queue full.");
    EXPECT_EQ(AuxFrameQueueCount(), kAuxQueueRows);
    // The last row kept holds frame 15, so the refused frame 99 was never stored.
    EXPECT_EQ(GetAuxFrameRow(kAuxQueueRows - 1).frame, kAuxQueueRows - 1);
    EXPECT_EQ(AuxEraseQueueCount(), kAuxQueueRows);

    // No pending rectangle: nothing queued.
    ResetAuxQueues();
    Mut(kActor).aux.pending = 0;
    ZVQueueEraseAuxActor(kActor);
    EXPECT_EQ(AuxEraseQueueCount(), 0);
}

TEST_F(ActorsTest, QueuedAuxRectanglesAreRestoredFromTheBackground) {
    Start();
    uint8_t* screen = ScreenPixels(0);
    uint8_t* background = ScreenBackground(0);
    ASSERT_NE(background, nullptr);
    const int pitch = 640;
    std::fill(screen, screen + pitch * 40, 1);
    std::fill(background, background + pitch * 40, 2);

    // The fields read as pending, x1, y1, x2, y2: columns 8 to 15 and rows 4 to 9 take the
    // background's 2 at both corners, while column 7 keeps the screen's 1.
    Mut(kActor).aux = AuxState{1, 8, 4, 15, 9};
    ZVQueueEraseAuxActor(kActor);
    Mut(kOther).aux = AuxState{1, 30, 9, 40, 4};  // top below bottom: skipped
    ZVQueueEraseAuxActor(kOther);
    EraseQueuedAuxRects();
    EXPECT_EQ(AuxEraseQueueCount(), 0);
    EXPECT_EQ(screen[4 * pitch + 8], 2);
    EXPECT_EQ(screen[9 * pitch + 15], 2);
    EXPECT_EQ(screen[4 * pitch + 7], 1);
    // The second rectangle's first row, 9, lies below its last row, 4, so row 5 at column 30 keeps
    // the screen's value.
    EXPECT_EQ(screen[5 * pitch + 30], 1);

    // While actor drawing is stopped the queue is only emptied.
    StopDrawingActors();
    EXPECT_EQ(Rec(kActor).redraw, 0);
    Mut(kActor).aux = AuxState{1, 0, 20, 7, 25};
    ZVQueueEraseAuxActor(kActor);
    EraseQueuedAuxRects();
    EXPECT_EQ(AuxEraseQueueCount(), 0);
    EXPECT_EQ(screen[20 * pitch], 1);
    StartDrawingActors();
    EXPECT_FALSE(IsActorDrawingStopped());
    EXPECT_EQ(Rec(kActor).restoreBackground, 1);
}

}  // namespace
