#include "world/animation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>

#include "core/error_report.h"
#include "testkit/fatal_text.h"
#include "tests/world/actor_game_test.h"
#include "world/actors.h"

namespace {

using testkit::FatalMessage;

// ---- Chores ----

TEST_F(ActorsTest, StartAnimAppliesTheChoreToEveryLimbItLists) {
    Start();
    PutInRoomOne(kActor, 1);
    const ActorRecord& a = Rec(kActor);
    Mut(kActor).animCounter = 2;
    StartAnim(kActor, kChoreNumberStand, 2);
    EXPECT_EQ(a.lastChore, 3);
    EXPECT_EQ(a.animCounter, 0);
    for (int limb : {0, 2}) {
        EXPECT_EQ(a.limbs.sequence[limb], 3u * 4 + 2) << limb;
        EXPECT_EQ(a.limbs.position[limb], RunStart(3, 2)) << limb;
        EXPECT_EQ(a.limbs.loopStart[limb], RunStart(3, 2)) << limb;
    }
    EXPECT_EQ(a.limbs.type[0], 2);
    EXPECT_EQ(a.limbs.end[0], RunStart(3, 2) + 4u);
    EXPECT_EQ(a.limbs.type[2], 3);
    EXPECT_EQ(a.limbs.end[2], RunStart(3, 2) + 2u);

    // Chore 6: limb 0 stops, limb 3 hides, limb 4 shows, limb 5 runs.
    Mut(kActor).limbs.hidden = 1u << 4;
    StartAnim(kActor, 6, 2);
    EXPECT_EQ(a.limbs.type[0], 0);
    EXPECT_EQ(a.limbs.position[0], 0u);
    EXPECT_EQ(a.limbs.end[0], 0u);
    EXPECT_EQ(a.limbs.sequence[0], 6u * 4 + 2);
    EXPECT_EQ(a.limbs.hidden, 1u << 3);
    EXPECT_EQ(a.limbs.type[3], 0);
    EXPECT_EQ(a.limbs.sequence[3], kNoSequence);
    EXPECT_EQ(a.limbs.type[5], 6);
    EXPECT_EQ(a.limbs.end[5], RunStart(6, 2) + 7u);
    // Limb 2 is not listed by chore 6: it keeps the stand run.
    EXPECT_EQ(a.limbs.sequence[2], 3u * 4 + 2);

    // The init chore stops every limb before it applies.
    StartAnim(kActor, kChoreNumberInit, 2);
    EXPECT_EQ(a.limbs.sequence[2], kNoSequence);
    EXPECT_EQ(a.limbs.hidden, 0u);
    EXPECT_EQ(a.limbs.sequence[0], 1u * 4 + 2);
}

TEST_F(ActorsTest, TurningChangesEachPlayingLimbToTheNewDirection) {
    Start();
    PutInRoomOne(kActor, 1);
    const ActorRecord& a = Rec(kActor);
    StartAnim(kActor, 3, 2);
    StartAnim(kActor, 7, 2);  // limb 0 plays chore 7, limb 2 the stand chore

    // Chore 62 in the same direction changes no limb but still asks for a
    // redraw.
    Mut(kActor).animCounter = 5;
    Mut(kActor).redraw = 0;
    Mut(kActor).restoreBackground = 0;
    Mut(kActor).limbs.position[0] = RunStart(7, 2) + 3;
    StartAnim(kActor, kChoreNumberTurn, 2);
    EXPECT_EQ(a.limbs.position[0], RunStart(7, 2) + 3u);
    EXPECT_EQ(a.animCounter, 0);
    EXPECT_EQ(a.redraw, 1);
    EXPECT_EQ(a.restoreBackground, 1);
    EXPECT_EQ(a.lastChore, 7);

    StartAnim(kActor, kChoreNumberTurn, 1);
    EXPECT_EQ(a.facing, 1);
    EXPECT_EQ(a.limbs.sequence[0], 7u * 4 + 1);
    EXPECT_EQ(a.limbs.position[0], RunStart(7, 1));
    EXPECT_EQ(a.limbs.sequence[2], 3u * 4 + 1);
    EXPECT_EQ(a.limbs.position[2], RunStart(3, 1));
    EXPECT_EQ(a.lastChore, 7);

    // An actor in another room only turns.
    PutActor(kOther, 0, 0, 2);
    StartAnim(kOther, 3, 3);
    EXPECT_EQ(Rec(kOther).facing, 3);
    EXPECT_EQ(Rec(kOther).limbs.sequence[0], 0u);
}

TEST_F(ActorsTest, ApplySequenceLeavesLimbsOutsideTheMaskPlaying) {
    Start();
    PutInRoomOne(kActor, 1);
    const ActorRecord& a = Rec(kActor);
    StartAnim(kActor, 3, 0);
    // Only limb 2 (bit 13) takes chore 6 ... which does not list it; limb 0
    // keeps its run, and the record is read past its skipped operands.
    ApplySequence(kActor, 6 * 4, 0x2000);
    EXPECT_EQ(a.limbs.sequence[0], 3u * 4);
    EXPECT_EQ(a.limbs.type[5], 0);
    // Only limb 5 (bit 10): the other limbs' entries are skipped.
    ApplySequence(kActor, 6 * 4, 0x0400);
    EXPECT_EQ(a.limbs.sequence[0], 3u * 4);
    EXPECT_EQ(a.limbs.hidden, 0u);
    EXPECT_EQ(a.limbs.type[5], 6);
    EXPECT_EQ(a.limbs.position[5], RunStart(6, 0));
}

TEST_F(ActorsTest, FrameAndConditionTablesComeFromTheirIndexes) {
    Start();
    PutInRoomOne(kActor, 2);
    const ActorRecord& a = Rec(kActor);
    ApplySequence(kActor, 4, 0xFFFF);
    EXPECT_EQ(a.limbs.frameTableOffset[0], 6u);
    EXPECT_EQ(a.limbs.frameTableCount[0], 3u);
    EXPECT_EQ(a.limbs.conditionTableOffset[0], 16u);
    EXPECT_EQ(a.limbs.frameTableOffset[1], 12u);
    EXPECT_EQ(a.limbs.conditionTableOffset[1], 24u);

    EXPECT_EQ(FatalMessage([] { ApplySequence(kActor, 8, 0xFFFF); }),
              "Sequence not found in actor 3 costume 2");
    EXPECT_EQ(FatalMessage([] { ApplySequence(kActor, 12, 0xFFFF); }),
              "Sequence 0x00000046 not found in actor 3 costume");
    // A stopped limb looks up start 0 in "AKST" too.
    EXPECT_EQ(FatalMessage([] { ApplySequence(kActor, 16, 0xFFFF); }),
              "Sequence 0x00000000 not found in actor 3 costume");
}

TEST_F(ActorsTest, DamagedChoreTablesAreIgnoredOrFatal) {
    Start();
    PutInRoomOne(kActor, 3);
    const ActorRecord before = Rec(kActor);
    ApplySequence(kActor, 12, 0xFFFF);  // offset 0
    ApplySequence(kActor, 20, 0xFFFF);  // past the header's count
    ApplySequence(kActor, 2, 0xFFFF);   // inside the count, no record
    EXPECT_EQ(std::memcmp(&before.limbs, &Rec(kActor).limbs, sizeof(ActorLimbs)), 0);
    EXPECT_EQ(FatalMessage([] { ApplySequence(kActor, 4, 0xFFFF); }),
              "Sequence 4 outside its AKCH block in actor 3 costume 3");
    EXPECT_EQ(FatalMessage([] { ApplySequence(kActor, 8, 0xFFFF); }),
              "Sequence 8 outside its AKCH block in actor 3 costume 3");
    // Entry 15 is inside the header's count but past the offsets "AKCH" holds.
    EXPECT_EQ(FatalMessage([] { ApplySequence(kActor, 15, 0xFFFF); }),
              "Sequence 15 outside its AKCH block in actor 3 costume 3");
}

TEST_F(ActorsTest, StartAnimRefusesBadActorsChoresAndDirections) {
    Start();
    const std::pair<std::function<void()>, const char*> refused[] = {
        {[] { StartAnim(0, 1, 0); }, "StartAnim Illegal actor 0 (min 1, max 61)"},
        {[] { StartAnim(kActor, 64, 0); }, "Illegal chore 64, actor 3"},
        {[] { StartAnim(kActor, -1, 0); }, "Illegal chore -1, actor 3"},
        {[] { StartAnim(kActor, 1, 4); }, "Illegal direction 4, actor 3"},
    };
    for (const auto& [op, message] : refused) EXPECT_EQ(FatalMessage(op), message);
    EXPECT_EQ(TraceDepth(), 0);
}

}  // namespace
