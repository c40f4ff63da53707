/*
 * Tests the queue of animation commands, which holds each command queued for an actor until
 * ProcessAnimQueue applies them all and empties it. The first test queues one command of each
 * kind, checks their effects, and then checks the fatal message for each refused command. The
 * second test fills the queue, overflows it, and checks that a frame with no actors leaves the
 * queue as it is.
 */
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "engine/engine.h"
#include "testkit/fatal_text.h"
#include "tests/world/actor_game_test.h"
#include "world/actors.h"
#include "world/aux_frames.h"

namespace {

using testkit::FatalMessage;

// ---- The animation command queue ----

TEST_F(ActorsTest, AnimCommandsRunFromTheLastToTheFirst) {
    Start();
    PutInRoomOne(kActor, 1);
    PutInRoomOne(kOther, 1);
    QueueAnimCommand(kAnimCommandOffset, kActor, 1, 2);
    QueueAnimCommand(kAnimCommandOffset, kActor, 5, 6);  // runs first, then overwritten
    // The z-plane is expected to be 3, so the bits of 0x103 above the low byte are not kept.
    QueueAnimCommand(kAnimCommandZPlane, kActor, 0x103, 0);
    QueueAnimCommand(kAnimCommandChore, kActor, 7, 0);
    QueueAnimCommand(kAnimCommandAuxFrame, kActor, 9, 0);
    QueueAnimCommand(kAnimCommandPutNowhere, kOther, 0, 0);
    QueueAnimCommand(kAnimCommandSound, kActor, 2, 0);
    QueueAnimCommand(kAnimCommandSoundFlag4, kActor, 7, 0);
    EXPECT_EQ(AnimQueueCount(), 8);
    ProcessAnimQueue();
    EXPECT_EQ(AnimQueueCount(), 0);
    EXPECT_EQ(Rec(kActor).animOffsetX, 1);
    EXPECT_EQ(Rec(kActor).animOffsetY, 2);
    EXPECT_EQ(Rec(kActor).forcedZPlane, 3);
    // Chore 7 selects sequence 7 * 4 plus the actor's facing, so facing 0 gives 28.
    EXPECT_EQ(Rec(kActor).limbs.sequence[0], 7u * 4 + Rec(kActor).facing);
    ASSERT_EQ(AuxFrameQueueCount(), 1);
    EXPECT_EQ(GetAuxFrameRow(0).frame, 9);
    EXPECT_EQ(Rec(kOther).room, 0u);
    EXPECT_EQ(Rec(kOther).shown, 0);

    // Sounds 2 and 7 ran above. Sounds 1, -1 and 8 are refused, and so is the start-script kind.
    const std::pair<std::function<void()>, const char*> refused[] = {
        {[] { QueueAnimCommand(kAnimCommandSound, kActor, 1, 0); }, "Illegal sound 1 started by actor 3"},
        {[] { QueueAnimCommand(kAnimCommandSoundFlag4, kActor, -1, 0); },
         "Illegal sound -1 started by actor 3"},
        {[] { QueueAnimCommand(kAnimCommandSound, kActor, 8, 0); }, "Illegal sound 8 started by actor 3"},
        {[] { QueueAnimCommand(kAnimCommandStartScript, kActor, 1, 0); },
         "Start script token not implemeted in actor 3"},
    };
    for (const auto& [queue, message] : refused) {
        // Each refused command runs from an empty queue, so only its own message is reported.
        ResetAnimQueue();
        queue();
        EXPECT_EQ(FatalMessage(ProcessAnimQueue), message);
    }
}

TEST_F(ActorsTest, TheThirtyThirdCommandOverflowsAndAFrameWithoutActorsKeepsTheQueue) {
    Start();
    EnterRoom(1, 0, 0);
    // This fills all kAnimQueueRows rows, numbered 0 to 31 in the message.
    for (int i = 0; i < kAnimQueueRows; ++i) QueueAnimCommand(kAnimCommandOffset, kActor, i, 0);
    EXPECT_EQ(FatalMessage([] { QueueAnimCommand(kAnimCommandOffset, kActor, 0, 0); }),
              "AnimQue overflow (min 0, max 31)");
    EXPECT_EQ(AnimQueueCount(), kAnimQueueRows);
    // The room has no actors in it, so the frame must not drain the queue.
    EngineFrame(0);
    EXPECT_EQ(AnimQueueCount(), kAnimQueueRows);
}

}  // namespace
