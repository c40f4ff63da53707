/*
 * Tests the talkie slot table. Allocation takes the first free slot, and once all are in use, the
 * lowest slot no actor's talkieRefs lists. Slots are freed one at a time or by actor, and
 * out-of-range slots or actors give fatal messages. The tests also cover the text length limit and
 * each slot's layout in a saved game.
 */
#include "world/talkie_slots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "testkit/fatal_text.h"
#include "tests/world/actor_game_test.h"
#include "world/actors.h"

namespace {

using testkit::FatalMessage;

// ---- Talkie slots ----

TEST_F(ActorsTest, TalkieSlotsTakeTheFirstFreeThenTheLowestUnlistedOne) {
    Start();
    // Slots start free and are taken in order, so allocation s returns s; each gets its number as
    // text and -s as talkY.
    for (int s = 0; s < kNumTalkieSlots; ++s)
        EXPECT_EQ(AllocateTalkieSlot(std::to_string(s).c_str(), s, -s, 300 + s), s);
    EXPECT_EQ(GetTalkieSlot(7).talkY, -7);
    EXPECT_STREQ(GetTalkieSlot(12).text, "12");

    // All in use: slots 0 and 1 are listed by actors, so slot 2 is taken.
    Mut(kActor).talkieRefs[0] = 0;
    // Any actor's references count, at any index of talkieRefs (here 31).
    Mut(kOther).talkieRefs[31] = 1;
    EXPECT_EQ(AllocateTalkieSlot("again", 1, 2, 3), 2);
    EXPECT_STREQ(GetTalkieSlot(2).text, "again");

    // A freed slot comes first.
    FreeTalkieSlot(9);
    // With slot 9 free and the rest in use, the free slot wins over the unlisted-slot rule.
    EXPECT_EQ(AllocateTalkieSlot("nine", 0, 0, 0), 9);

    // Every slot listed: refused.
    for (int s = 0; s < kNumTalkieSlots; ++s) Mut(5).talkieRefs[s] = s;
    EXPECT_EQ(FatalMessage([] { AllocateTalkieSlot("x", 0, 0, 0); }),
              "Tried to allocate more then 16 talkie slots");

    // Freeing the actor's references frees its slots.
    FreeUpActorTalkieSlots(5);
    // Actor 5 listed all 16 slots, so all are freed and its references reset to -1.
    for (int s = 0; s < kNumTalkieSlots; ++s) EXPECT_EQ(GetTalkieSlot(s).inUse, 0u) << s;
    EXPECT_EQ(Rec(5).talkieRefs[3], -1);
    // Slots run 0 to 15, so 16 is refused.
    Mut(5).talkieRefs[4] = 16;
    EXPECT_EQ(FatalMessage([] { FreeUpActorTalkieSlots(5); }), "Talkie slot 16 out of range (min 0, max 15)");
    EXPECT_EQ(FatalMessage([] { FreeUpActorTalkieSlots(0); }),
              "FreeUpActorTalkieSlots actor 0 out of range (min 1, max 61)");
    EXPECT_EQ(FatalMessage([] { FreeTalkieSlot(-1); }), "Talkie slot -1 out of range (min 0, max 15)");
    // Unlike FreeUpActorTalkieSlots, this also resets actor 0's references.
    ResetAllTalkieSlotRefs();
    EXPECT_EQ(Rec(5).talkieRefs[4], -1);
    EXPECT_EQ(Rec(0).talkieRefs[0], -1);
}

TEST_F(ActorsTest, TalkieLinesUpTo259CharactersAreKept) {
    Start();
    // 259 characters plus the terminating zero is the most a slot's text takes.
    const std::string longest(259, 'a');
    const int slot = AllocateTalkieSlot(longest.c_str(), 0, 0, 0);
    EXPECT_EQ(std::string(GetTalkieSlot(slot).text), longest);
    const std::string tooLong(260, 'b');
    EXPECT_EQ(FatalMessage([&] { AllocateTalkieSlot(tooLong.c_str(), 0, 0, 0); }),
              "Talkie line longer than 260 characters.");
}

// ---- Saved games ----

TEST_F(ActorsTest, SavedTalkieSlotsAre276BytesEach) {
    Start();
    AllocateTalkieSlot("hi", -3, 4, 0x1FF);
    std::vector<uint8_t> region(kTalkieSlotsRegionBytes);
    // 16 slots of 276 bytes: 16 bytes of fields and 260 of text.
    EXPECT_EQ(kTalkieSlotsRegionBytes, 4416);
    SaveTalkieSlots(region.data());
    // Four little-endian 32-bit fields (in use, -3, 4, 0x1FF), then the text at byte 16.
    const uint8_t expected[] = {1, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF, 4, 0, 0, 0, 0xFF, 1, 0, 0, 'h', 'i', 0};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), region.begin()));
    // Slot 1 was never allocated, so its in-use field is 0.
    EXPECT_EQ(region[276], 0);
    // A text without its zero is cut at the slot's end when read back.
    std::fill(region.begin() + 276 + 16, region.begin() + 2 * 276, 'z');
    region[276] = 1;
    LoadTalkieSlots(region.data());
    EXPECT_STREQ(GetTalkieSlot(0).text, "hi");
    // Of the 260 'z' bytes in slot 1's text, 259 come back.
    EXPECT_EQ(std::string(GetTalkieSlot(1).text), std::string(259, 'z'));
}

}  // namespace
