/*
 * Tests the actor table on the game of ActorsTest: the condition word and its setters, the reset
 * on start and by InitActor, the plain setters and getters, costume changes, strip extents and the
 * saved-record region. Each test starts the game, writes fields through Mut or calls the function
 * under test, and compares fields read through Rec. Table-driven cases set their fields again
 * before each call, so cases cannot leak into each other. Refused input is checked by the exact
 * text FatalMessage captures. The saved-record tests read the region byte by byte at fixed
 * offsets.
 */
#include "world/actors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/build_profile.h"
#include "core/error_report.h"
#include "script/random_range.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "testkit/costume_builder.h"
#include "testkit/fatal_text.h"
#include "testkit/game_builder.h"
#include "tests/world/actor_game_test.h"
#include "world/object_state.h"
#include "world/talkie_slots.h"

namespace {

using testkit::Bytes;
using testkit::CostumeBuilder;
using testkit::FatalMessage;
using testkit::GameBuilder;
using testkit::LimbRun;

// ---- The condition word ----

TEST_F(ActorsTest, ConditionWordFollowsEachSetter) {
    Start();
    struct Case {
        const char* name;
        uint32_t before;
        std::function<void()> op;
        uint32_t after;
    };
    // The word keeps talk conditions 1..13 in bits 0..12 and user conditions 1..15 in bits 16..30.
    // The plain setter's condition n goes to bit n - 1, so 32 reaches bit 31. Both talk setters
    // clear every talk bit before setting theirs and keep the user bits: 0x20005 with talk 7 gives
    // 0x20040. Clearing condition 3 from 4 gives 1, with bit 0 set again.
    const Case cases[] = {
        {"reset", 0x12345, [] { ResetActorConditions(kActor); }, 1},
        // Setting talk condition 1 through the plain setter clears bit 0
        // again: it is no longer the only talk bit left clear.
        {"condition 1 on", 0, [] { SetActorCondition(kActor, 1, true); }, 0},
        {"condition 3 on", 1, [] { SetActorCondition(kActor, 3, true); }, 4},
        {"condition 3 off", 4, [] { SetActorCondition(kActor, 3, false); }, 1},
        {"condition 32 on", 1, [] { SetActorCondition(kActor, 32, true); }, 0x80000000},
        // A user condition while only talk condition 1 is set clears bit 0.
        {"user 1 on", 1, [] { SetActorUserCondition(kActor, 1, true); }, 0x10000},
        {"user 15 off", 0x40010004, [] { SetActorUserCondition(kActor, 15, false); }, 0x10004},
        {"akos talk 5", 0x10001, [] { SetActorTalkConditionFromAkos(kActor, 5); }, 0x10010},
        {"akos talk 1", 0x10010, [] { SetActorTalkConditionFromAkos(kActor, 1); }, 0x10001},
        {"script talk 7", 0x20005, [] { SetActorTalkCondition(kActor, 7); }, 0x20040},
        {"script talk 1", 0x20040, [] { SetActorTalkCondition(kActor, 1); }, 0x20001},
        {"user word", 0x80000040, [] { SetActorUserConditions(kActor, 0xFFFFFFFF); }, 0xFFFF0040},
    };
    for (const Case& c : cases) {
        Mut(kActor).conditions = c.before;
        c.op();
        EXPECT_EQ(Rec(kActor).conditions, c.after) << c.name;
    }
    // 0xC0021004 has bits 2 and 12 (talk 3 and 13), bits 17 and 30 (user 2 and 15) and bit 31. The
    // user word keeps only bits 16..30, which gives 0x40020000.
    Mut(kActor).conditions = 0xC0021004;
    EXPECT_EQ(GetActorUserConditions(kActor), 0x40020000u);
    EXPECT_EQ(GetActorUserCondition(kActor, 2), 1);
    EXPECT_EQ(GetActorUserCondition(kActor, 3), 0);
    EXPECT_EQ(GetActorTalkCondition(kActor, 3), 1);
    EXPECT_EQ(GetActorTalkCondition(kActor, 13), 1);
    EXPECT_EQ(GetActorTalkCondition(kActor, 1), 0);

    // Ranges are conditions 1..32, talk 1..13, user 1..15 and actors 1..61. The script setter
    // refuses -1 although it takes 0, as the next test shows.
    const std::pair<std::function<void()>, const char*> refused[] = {
        {[] { SetActorCondition(kActor, 33, true); }, "Condition 33 out of range (min 1, max 32)"},
        {[] { GetActorTalkCondition(kActor, 14); }, "Talk 14 out of range (min 1, max 13)"},
        {[] { SetActorTalkConditionFromAkos(kActor, 0); }, "Talk 0 out of range (min 1, max 13)"},
        {[] { SetActorTalkCondition(kActor, -1); }, "Talk -1 out of range (min 1, max 13)"},
        {[] { SetActorUserCondition(kActor, 16, true); }, "User-cond 16 out of range (min 1, max 15)"},
        {[] { ResetActorConditions(62); }, "Actor 62 out of range (min 1, max 61)"},
    };
    for (const auto& [op, message] : refused) EXPECT_EQ(FatalMessage(op), message);
}

TEST_F(ActorsTest, ScriptTalkConditionZeroTakesTheGeneratorModuloTenPlusOne) {
    Start();
    for (uint32_t seed : {1u, 7u, 12345u, 99u}) {
        SeedRandom(seed);
        // Drawing once and then reseeding gives the value the setter's own draw will get. So the
        // expected bit is bit expected - 1, next to the kept user bits 0x30000.
        const int expected = RandomNext() % 10 + 1;
        SeedRandom(seed);
        Mut(kActor).conditions = 0x30000;
        // Cleared before the call and expected to be 1 after, so talk 0 must also set this flag.
        Mut(kActor).talkConditionHeld = 0;
        SetActorTalkCondition(kActor, 0);
        EXPECT_EQ(Rec(kActor).conditions, 0x30000u | (1u << (expected - 1))) << seed;
        EXPECT_EQ(Rec(kActor).talkConditionHeld, 1);
    }
}

// ---- Reset and InitActor ----

TEST_F(ActorsTest, EngineResetInitialisesEveryActorAndTheDefaultClip) {
    Start();
    // The default clip is the whole 640 by 480 screen, edges inclusive, and each actor's clip
    // starts as it.
    const Rect clip = GetDefaultActorClipRect();
    EXPECT_EQ(clip.left, 0);
    EXPECT_EQ(clip.top, 0);
    EXPECT_EQ(clip.right, 639);
    EXPECT_EQ(clip.bottom, 479);
    for (int n = 1; n <= kMaxActor; ++n) {
        const ActorRecord& a = Rec(n);
        EXPECT_EQ(a.clip.right, 639) << n;
        EXPECT_EQ(a.facing, 2) << n;
        EXPECT_EQ(a.conditions, 1u) << n;
        EXPECT_EQ(a.talkColour, 255) << n;
        // Reset extents put each strip's top at 480, below the last screen row, so they meet no
        // rows.
        EXPECT_EQ(a.stripTops[79], 480) << n;
        for (int32_t ref : a.talkieRefs) ASSERT_EQ(ref, -1) << n;
    }
}

TEST_F(ActorsTest, InitActorModesResetTheirOwnFieldsAndAlwaysTheCommonOnes) {
    Start();
    SetGlobalVar(kVarPrintDefault94, 0x1234);
    struct Case {
        int mode;
        bool full, partial;
    };
    // Mode 1 resets the whole record and mode 2 only facing, hidden flag and conditions; modes 0
    // and 7 reset neither. Every mode runs the common part checked below.
    for (const Case c :
         {Case{1, true, true}, Case{2, false, true}, Case{0, false, false}, Case{7, false, false}}) {
        // Before each mode every field gets a value unlike its reset one, and actor class 7 is
        // set, so each expectation tells whether that mode wrote the field.
        ActorRecord& a = Mut(kActor);
        a.costume = 9;
        a.room = 2;
        a.x = 5;
        a.facing = 1;
        a.costumeHidden = 1;
        a.conditions = 0x50000;
        a.stripTops[3] = 7;
        a.elevation = 9;
        a.width = 1;
        a.talkY = 3;
        a.scaleX = 4;
        a.walkSpeedX = 1;
        a.walkState = kWalkMoving;
        a.chores[2] = 40;
        a.layer = 5;
        a.aux = AuxState{1, 1, 2, 3, 4};
        a.clip = Rect{1, 2, 3, 4};
        a.sounds[31] = 8;
        putClass(kActor, 7, true);

        InitActor(kActor, c.mode);

        EXPECT_EQ(a.costume, c.full ? 0u : 9u) << c.mode;
        EXPECT_EQ(a.room, c.full ? 0u : 2u) << c.mode;
        EXPECT_EQ(a.x, c.full ? 0 : 5) << c.mode;
        EXPECT_EQ(a.stripTops[3], c.full ? 480 : 7) << c.mode;
        EXPECT_EQ(a.facing, c.partial ? 2 : 1) << c.mode;
        EXPECT_EQ(a.costumeHidden, c.partial ? 0u : 1u) << c.mode;
        EXPECT_EQ(a.conditions, c.partial ? 1u : 0x50000u) << c.mode;
        // The common part.
        EXPECT_EQ(a.elevation, 0);
        EXPECT_EQ(a.width, 24);
        // Variable 94 was set to 0x1234 above, and the talk colour comes out as 0x34.
        EXPECT_EQ(a.talkColour, 0x34);
        EXPECT_EQ(a.talkY, -80);
        EXPECT_EQ(a.scaleX, 255);
        EXPECT_EQ(a.walkSpeedX, 8);
        EXPECT_EQ(a.walkSpeedY, 2);
        EXPECT_EQ(a.walkState, 0);
        EXPECT_EQ(a.chores[2], 3);
        EXPECT_EQ(a.layer, 0);
        EXPECT_EQ(a.aux.pending, 0u);
        EXPECT_EQ(a.aux.bottom, -1);
        EXPECT_EQ(a.clip.right, 639);
        EXPECT_EQ(a.sounds[31], 0u);
        EXPECT_EQ(getClass(kActor, -1), 0);
    }
}

// ---- Setters and getters ----

TEST_F(ActorsTest, SettersOfTheRecord) {
    Start();
    ActorRecord& a = Mut(kActor);
    // SetActorErase treats 0 as no erase and sets kActorNoErase; a nonzero value such as 5 clears
    // it.
    SetActorErase(kActor, 0);
    EXPECT_EQ(a.flags & kActorNoErase, kActorNoErase);
    SetActorErase(kActor, 5);
    EXPECT_EQ(a.flags & kActorNoErase, 0u);

    // A layer that does not change touches nothing.
    a.redraw = 0;
    SetActorLayer(kActor, 0);
    EXPECT_EQ(a.redraw, 0);
    // A real change of layer sets both redraw and restore.
    SetActorLayer(kActor, -1);
    EXPECT_EQ(a.layer, -1);
    EXPECT_EQ(a.redraw, 1);
    EXPECT_EQ(a.restoreBackground, 1);

    SetActorClipRect(kActor, 10, 20, 30, 40);
    EXPECT_EQ(a.clip.bottom, 40);
    // Actor -1 sets the default clip instead of an actor's. An actor given four -1 values then
    // takes that default (1, 2, 3, 4), while any other mix is stored as given, -1 included.
    SetActorClipRect(-1, 1, 2, 3, 4);
    SetActorClipRect(kActor, -1, -1, -1, 5);
    EXPECT_EQ(a.clip.left, -1);
    EXPECT_EQ(a.clip.bottom, 5);
    SetActorClipRect(kActor, -1, -1, -1, -1);
    EXPECT_EQ(a.clip.left, 1);
    EXPECT_EQ(a.clip.bottom, 4);

    SetActorTalking(kActor, 1);
    EXPECT_EQ(a.talking, 1u);
    SetActorTalking(0, 1);  // ignored, without a message
    SetActorTalking(62, 1);

    // Actor variables run 0..26, so 26 is the last index either accessor takes.
    SetActorVar(kActor, 26, -7);
    EXPECT_EQ(GetActorVar(kActor, 26), -7);
    a.sounds[31] = 44;
    // The sound table runs 0..31, so 31 is its last entry.
    EXPECT_EQ(GetActorSoundEntry(kActor, 31), 44u);

    const std::pair<std::function<void()>, const char*> refused[] = {
        {[] { GetActorVar(kActor, 27); }, "Actor 3 var 27 out of range"},
        {[] { SetActorVar(kActor, -1, 0); }, "Actor 3 var -1 out of range"},
        {[] { GetActorSoundEntry(0, 0); }, "GetActorSoundEntry():Actor 0 out of range (min 1, max 61)"},
        {[] { GetActorSoundEntry(kActor, 32); },
         "GetActorSoundEntry():index 32 out of range (min 0, max 31)"},
        {[] { SetActorLayer(0, 1); }, "Actor 0 out of range (min 1, max 61)"},
    };
    for (const auto& [op, message] : refused) EXPECT_EQ(FatalMessage(op), message);
}

TEST_F(ActorsTest, ShadowImageNeedsAShadeTableAndTheOlderBuildsHaveNone) {
    Start();
    SetActorShadowImage(kActor, 1);
    EXPECT_EQ(Rec(kActor).shadowImage, 1u);
    EXPECT_EQ(Rec(kActor).redraw, 1);
    // Image 2 has no XMAP block, so the call reports and also clears the shadow image set just
    // before.
    SetActorShadowImage(kActor, 2);
    EXPECT_STREQ(LastReportText(), "Image 2 missing shadow table.");
    EXPECT_EQ(Rec(kActor).shadowImage, 0u);
    // On builds 80 and 80e the call leaves shadowImage at 0 even for image 1, which has the table.
    for (BuildId build : {BuildId::k80, BuildId::k80e}) {
        SelectBuild(build);
        SetActorShadowImage(kActor, 1);
        EXPECT_EQ(Rec(kActor).shadowImage, 0u);
    }
}

TEST_F(ActorsTest, RemapColourOverridesTheFirstMatchingPaletteEntry) {
    CostumeBuilder c;
    // Palette entries 1 and 2 both hold 9, and only entry 1, the first, takes the override 200.
    c.Palette({5, 9, 9, 3});
    GameBuilder g = Game();
    g.AddGlob(kGlobCostume, 4, c.Build());
    Start(g);
    SetActorCostume(kActor, 4);
    for (int32_t v : Rec(kActor).colourOverrides) ASSERT_EQ(v, -1);
    SetActorRemapColor(kActor, 9, 200);
    SetActorRemapColor(kActor, 7, 100);  // not in the palette: nothing
    EXPECT_EQ(Rec(kActor).colourOverrides[0], -1);
    EXPECT_EQ(Rec(kActor).colourOverrides[1], 200);
    EXPECT_EQ(Rec(kActor).colourOverrides[2], -1);
}

// ---- Costumes ----

TEST_F(ActorsTest, CostumeMinusOneHidesTheLimbsAndMinusTwoShowsThem) {
    Start();
    PutInRoomOne(kActor, 1);
    Mut(kActor).redraw = 0;
    // -1 and -2 are not costume numbers here: the costume stays 1 and only the hidden flag and
    // redraw change.
    SetActorCostume(kActor, -1);
    EXPECT_EQ(Rec(kActor).costume, 1u);
    EXPECT_EQ(Rec(kActor).costumeHidden, 1u);
    EXPECT_EQ(Rec(kActor).redraw, 1);
    SetActorCostume(kActor, -2);
    EXPECT_EQ(Rec(kActor).costumeHidden, 0u);
    EXPECT_EQ(Rec(kActor).costume, 1u);
}

TEST_F(ActorsTest, CostumeChangeClearsVariablesAndStartsTheInitChoreWhenShown) {
    Start();
    EnterRoom(1, 0, 0);
    // Not shown: the costume is stored and the limbs are stopped.
    ActorRecord& a = Mut(kActor);
    // Each variable gets v + 1, so a cleared one reads 0 and a kept one its own number. vars[25]
    // is cleared while vars[26], the last, keeps 27.
    for (int v = 0; v < kNumActorVars; ++v) a.vars[v] = v + 1;
    a.limbs.type[0] = 2;
    a.colourOverrides[3] = 7;
    // Naming this actor as the talking one lets the test see whether a costume change clears that
    // variable.
    SetGlobalVar(kVarTalkingActor, kActor);
    SetActorCostume(kActor, 1);
    EXPECT_EQ(a.vars[25], 0);
    EXPECT_EQ(a.vars[26], 27);
    EXPECT_EQ(a.limbs.type[0], 0);
    EXPECT_EQ(a.limbs.sequence[0], kNoSequence);
    EXPECT_EQ(a.colourOverrides[3], -1);
    // While not shown, the actor only records that the init chore is owed; PutActor into the
    // current room then runs it.
    EXPECT_EQ(a.initChorePending, 1);
    EXPECT_EQ(GetGlobalVar(kVarTalkingActor), 0);

    // Showing runs the pending init chore in the facing.
    PutActor(kActor, 100, 200, 1);
    EXPECT_EQ(a.shown, 1);
    EXPECT_EQ(a.initChorePending, 0);
    // The init chore is chore 1, run in the default facing 2, which gives sequence 1 * 4 + 2.
    EXPECT_EQ(a.limbs.sequence[0], 1u * 4 + 2);

    // Shown: the init chore starts at once; variable 49 stays while 125 is set.
    SetGlobalVar(kVarTalkingActor, kActor);
    SetGlobalVar(kVarCostumeSet, 1);
    a.facing = 1;
    SetActorCostume(kActor, 1);
    // Facing 1 gives sequence 1 * 4 + 1, and limb 0 starts at RunStart(1, 1) = 110.
    EXPECT_EQ(a.limbs.sequence[0], 1u * 4 + 1);
    EXPECT_EQ(a.limbs.position[0], RunStart(1, 1));
    EXPECT_EQ(GetGlobalVar(kVarTalkingActor), kActor);
}

// ---- Strip extents ----

TEST_F(ActorsTest, StripExtentsWidenOnlyInsideTheVisibleStripsAndRows) {
    Start();
    struct Case {
        int32_t left, top, right, bottom;
        int first, last;  // strips touched; first > last: none
        int32_t top0, bottom0;
    };
    // Columns divide by 8 into strips: left -20 to right 20 covers strips 0..2, and 630..900
    // covers 78 and 79, held there. Rows are held to 0..479, so -5..600 writes 0 and 479.
    const Case cases[] = {
        {0, 10, 7, 20, 0, 0, 10, 20},
        {-20, -5, 20, 600, 0, 2, 0, 479},  // held to strip 0 and rows 0..479
        {630, 100, 900, 110, 78, 79, 100, 110},
        {640, 0, 700, 10, 1, 0, 0, 0},   // first strip past the screen
        {30, 0, 20, 10, 1, 0, 0, 0},     // right of left
        {-7, 50, -1, 60, 0, 0, 50, 60},  // -7 / 8 truncates to strip 0
    };
    for (const Case& c : cases) {
        ResetActorStripExtents(kActor);
        ExtendActorStripExtents(kActor, c.left, c.top, c.right, c.bottom);
        for (int s = 0; s < kNumActorStrips; ++s) {
            const bool in = s >= c.first && s <= c.last;
            EXPECT_EQ(Rec(kActor).stripTops[s], in ? c.top0 : 480) << c.left << " strip " << s;
            EXPECT_EQ(Rec(kActor).stripBottoms[s], in ? c.bottom0 : 0) << c.left << " strip " << s;
        }
    }
    // Extents only grow.
    ResetActorStripExtents(kActor);
    // The second call only lowers the top and raises the bottom: top 10 stays because it is above
    // 15, and bottom 30 replaces 20.
    ExtendActorStripExtents(kActor, 0, 10, 0, 20);
    ExtendActorStripExtents(kActor, 0, 15, 0, 30);
    EXPECT_EQ(Rec(kActor).stripTops[0], 10);
    EXPECT_EQ(Rec(kActor).stripBottoms[0], 30);
    EXPECT_EQ(FatalMessage([] { ResetActorStripExtents(0); }), "Actor 0 out of range (min 1, max 61)");
}

// ---- Saved games ----

TEST_F(ActorsTest, SavedRecordsHoldEveryFieldAtItsPlace) {
    Start();
    // Zeroing every record lets each byte not named below be checked as 0.
    for (int n = 0; n < kNumActors; ++n) std::memset(&Mut(n), 0, sizeof(ActorRecord));
    ActorRecord& a = Mut(5);
    a.layer = -2;
    a.flags = 0x01020304;
    a.vars[0] = 0x11;
    a.vars[26] = 0x12;
    a.drawnTop = 0x13;
    a.x = 0x14;
    a.colourOverrides[0] = -1;
    a.talkX = 0x15;
    a.width = 0x16;
    a.stripTops[0] = 0x17;
    a.stripBottoms[79] = 0x18;
    a.clip = Rect{0x19, 0, 0, 0x1A};
    a.aux = AuxState{1, 0x1B, 0, 0, 0};
    a.talking = 0x1C;
    a.sounds[31] = 0x1D;
    a.talkieRefs[0] = 0x1E;
    a.costumeHidden = 0x1F;
    a.conditions = 0x20;
    a.shown = 0x21;
    a.room = 0x22;
    a.costume = 0x23;
    a.zPlane = 0x24;
    a.talkCharset = 0x25;
    a.chores[4] = 0x26;
    a.limbs.type[0] = 0x27;
    a.limbs.hidden = 0x28;
    a.limbs.position[0] = 0x29;
    a.limbs.conditionTableOffset[15] = 0x2A;
    a.walk.destinationX = 0x2B;
    a.walk.destinationBox = 0x2C;
    a.walk.nextBox = 0x2D;
    a.walk.legStartX = 0x2E;
    a.walk.fractionY = 0x2F;
    a.reserved[0] = 0x30;
    a.reserved[12] = 0x31;

    // An extra 0xEE byte past the region shows whether SaveActorRecords writes beyond
    // kActorRecordsRegionBytes.
    std::vector<uint8_t> region(kActorRecordsRegionBytes + 1, 0xEE);
    SaveActorRecords(region.data());
    // 119722 is 62 records of 1931 bytes each, packed without padding. For example, the 1-byte
    // shown flag sits at 1372 and the 4-byte room right after it at 1373.
    EXPECT_EQ(kActorRecordsRegionBytes, 119722);
    EXPECT_EQ(region[kActorRecordsRegionBytes], 0xEE);

    // Offsets within the record, from the listed field widths.
    const uint8_t* r = region.data() + 5 * 1931;
    struct Field {
        int offset;
        uint32_t value;
        int width;
    };
    const Field fields[] = {
        {0, 0xFFFFFFFE, 4}, {4, 0x01020304, 4},   {16, 0x11, 4},   {120, 0x12, 4},  {124, 0x13, 4},
        {132, 0x14, 4},     {160, 0xFFFFFFFF, 4}, {416, 0x15, 4},  {424, 0x16, 4},  {428, 0x17, 4},
        {1064, 0x18, 4},    {1068, 0x19, 4},      {1080, 0x1A, 4}, {1084, 1, 4},    {1088, 0x1B, 4},
        {1104, 0x1C, 4},    {1232, 0x1D, 4},      {1236, 0x1E, 4}, {1364, 0x1F, 4}, {1368, 0x20, 4},
        {1372, 0x21, 1},    {1373, 0x22, 4},      {1377, 0x23, 4}, {1381, 0x24, 1}, {1401, 0x25, 1},
        {1406, 0x26, 1},    {1407, 0x27, 1},      {1423, 0x28, 4}, {1427, 0x29, 4}, {1871, 0x2A, 4},
        {1875, 0x2B, 4},    {1883, 0x2C, 1},      {1885, 0x2D, 1}, {1886, 0x2E, 4}, {1914, 0x2F, 4},
        {1918, 0x30, 1},    {1930, 0x31, 1},
    };
    std::vector<bool> named(1931, false);
    for (const Field& f : fields) {
        for (int i = 0; i < f.width; ++i) {
            EXPECT_EQ(r[f.offset + i], static_cast<uint8_t>(f.value >> (8 * i))) << "offset " << f.offset + i;
            named[static_cast<size_t>(f.offset + i)] = true;
        }
    }
    // Any byte of the record that no field names must still be 0.
    for (int i = 0; i < 1931; ++i)
        if (!named[static_cast<size_t>(i)]) {
            EXPECT_EQ(r[i], 0) << "offset " << i;
        }
    // Actor 4's record, just before actor 5's, must be all zero, so nothing of actor 5 landed in
    // it.
    for (int i = 0; i < 1931; ++i) ASSERT_EQ(region[4 * 1931 + i], 0) << i;

    // Read back, field by field.
    std::vector<uint8_t> again(kActorRecordsRegionBytes);
    // Filling every record with 0x55 first means a field that LoadActorRecords did not restore
    // would show when saved again.
    for (int n = 0; n < kNumActors; ++n) std::memset(&Mut(n), 0x55, sizeof(ActorRecord));
    LoadActorRecords(region.data());
    SaveActorRecords(again.data());
    // The sentinel byte is dropped before comparing, since again has no extra byte.
    EXPECT_EQ(std::vector<uint8_t>(region.begin(), region.end() - 1), again);
    EXPECT_EQ(Rec(5).layer, -2);
    EXPECT_EQ(Rec(5).reserved[12], 0x31);
}

// Each field the check of saved records bounds, at its limits and one past
// them, on an actor in the middle of the table: the check names the first
// bad one and passes the limits.
TEST_F(ActorsTest, CheckOfSavedRecordsBoundsEachFieldAtItsPlace) {
    Start();
    const IndexMaxima& maxima = GetIndexMaxima();
    // Positions must stay within 1 << 28 on either side of zero.
    constexpr int32_t kLimit = 1 << 28;
    struct Case {
        const char* field;
        std::function<void(ActorRecord&, int64_t)> set;
        int64_t lo, hi;
    };
    const Case cases[] = {
        {"room of actor", [](ActorRecord& a, int64_t v) { a.room = static_cast<uint32_t>(v); }, 0,
         maxima.rooms - 1},
        {"costume of actor", [](ActorRecord& a, int64_t v) { a.costume = static_cast<uint32_t>(v); }, 0,
         maxima.costumes - 1},
        {"walk state of actor", [](ActorRecord& a, int64_t v) { a.walkState = static_cast<uint8_t>(v); }, 0,
         15},
        {"position of actor", [](ActorRecord& a, int64_t v) { a.x = static_cast<int32_t>(v); }, -kLimit,
         kLimit},
        {"position of actor", [](ActorRecord& a, int64_t v) { a.y = static_cast<int32_t>(v); }, -kLimit,
         kLimit},
        {"position of actor", [](ActorRecord& a, int64_t v) { a.elevation = static_cast<int32_t>(v); },
         -kLimit, kLimit},
        {"position of actor", [](ActorRecord& a, int64_t v) { a.animOffsetX = static_cast<int32_t>(v); },
         -kLimit, kLimit},
        {"position of actor", [](ActorRecord& a, int64_t v) { a.animOffsetY = static_cast<int32_t>(v); },
         -kLimit, kLimit},
        {"talkie slot of actor", [](ActorRecord& a, int64_t v) { a.talkieRefs[0] = static_cast<int32_t>(v); },
         -1, kNumTalkieSlots - 1},
        {"talkie slot of actor",
         [](ActorRecord& a, int64_t v) { a.talkieRefs[kNumActorTalkieRefs - 1] = static_cast<int32_t>(v); },
         -1, kNumTalkieSlots - 1},
    };
    // This local kActor, 37, hides the fixture's actor 3 within this test and puts the changed
    // record in the middle of the table.
    constexpr int kActor = 37;
    const ActorRecord good = Rec(kActor);
    std::vector<uint8_t> region(kActorRecordsRegionBytes);
    for (const Case& c : cases) {
        // lo - 1 and hi + 1 must fail while lo and hi pass. On failure, the problem text must
        // start with the field's name, the number 37 and " is ".
        for (const int64_t v : {c.lo - 1, c.lo, c.hi, c.hi + 1}) {
            SCOPED_TRACE(std::string(c.field) + " " + std::to_string(v));
            // Each value goes on a fresh copy of the record as the game left it, so only one field
            // is ever out of range.
            Mut(kActor) = good;
            c.set(Mut(kActor), v);
            SaveActorRecords(region.data());
            std::string problem;
            const bool inside = v >= c.lo && v <= c.hi;
            EXPECT_EQ(CheckActorRecords(region.data(), problem), inside);
            if (!inside) {
                // rfind from position 0 can only match at the start, so this checks a prefix.
                EXPECT_EQ(problem.rfind(std::string(c.field) + " 37 is ", 0), 0u) << problem;
            }
        }
    }
    // Puts actor 37 back as it was before the cases.
    Mut(kActor) = good;
}

}  // namespace
