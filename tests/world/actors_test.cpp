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
#include "engine/engine.h"
#include "gfx/virtual_screens.h"
#include "script/random_range.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/globs.h"
#include "store/room.h"
#include "testkit/box_set.h"
#include "testkit/costume_builder.h"
#include "testkit/fatal_text.h"
#include "testkit/game_builder.h"
#include "testkit/script_assembler.h"
#include "tests/world/builder_game_test.h"
#include "world/animation.h"
#include "world/aux_frames.h"
#include "world/object_state.h"
#include "world/room_change.h"
#include "world/talkie_slots.h"

namespace {

using testing::HasSubstr;
using testkit::Bytes;
using testkit::CostumeBuilder;
using testkit::FatalMessage;
using testkit::GameBuilder;
using testkit::LimbRun;

constexpr const char* kBase = "actorgame";
constexpr int kActor = 3;
constexpr int kOther = 4;
// Object 20 stands in room 1; its walk-to point is (40, 96) facing 2.
constexpr int kDoor = 20;
constexpr int32_t kDoorX = 40, kDoorY = 96;

// Costume 1: chore c in direction d gives limb 0 a looping run at
// 100 c + 10 d of length 4; the stand chore (3) also runs limb 2; chore 6
// stops limb 0, hides limb 3, shows limb 4 and runs limb 5 as a script.
uint16_t RunStart(int chore, int direction) {
    return static_cast<uint16_t>(100 * chore + 10 * direction);
}

Bytes PlainCostume() {
    CostumeBuilder c;
    for (int d = 0; d < 4; ++d) {
        for (int chore : {1, 2, 7}) c.Sequence(chore * 4 + d, {{0, 2, RunStart(chore, d), 4}});
        c.Sequence(3 * 4 + d, {{0, 2, RunStart(3, d), 4}, {2, 3, RunStart(3, d), 2}});
        c.Sequence(6 * 4 + d, {{0, 1}, {3, 4}, {4, 5}, {5, 6, RunStart(6, d), 7}});
    }
    return c.Build();
}

// Costume 2: chore 1 with frame and condition tables for its starts; chore
// 2 starts a run that "AKSF" lacks, chore 3 one that "AKST" lacks, chore 4
// stops a limb while "AKST" has no entry for start 0.
Bytes TabledCostume() {
    CostumeBuilder c;
    c.Sequence(4, {{0, 2, 40, 4}, {1, 3, 50, 2}});
    c.Sequence(8, {{0, 2, 60, 4}});
    c.Sequence(12, {{0, 2, 70, 4}});
    c.Sequence(16, {{0, 1}});
    c.FrameTables({{40, 6, 3}, {50, 12, 1}, {70, 0, 0}});
    c.ConditionTables({{40, 16}, {50, 24}, {60, 0}});
    return c.Build();
}

// Costume 3: entry 4 names an offset past "AKCH", entry 8 a record whose
// limb list runs past it, entry 12 has offset 0; the table holds 13 offsets
// while the header counts 16 entries.
Bytes DamagedCostume() {
    CostumeBuilder c;
    c.SequenceOffset(4, 0x4000);
    c.Sequence(12, {});
    c.SequenceOffset(12, 0);
    Bytes akch = c.ChoreTable();
    // Entry 8: a mask naming limb 0 and nothing after it.
    const uint16_t at = static_cast<uint16_t>(akch.size());
    akch.push_back(0x00);
    akch.push_back(0x80);
    akch[16] = static_cast<uint8_t>(at);
    akch[17] = static_cast<uint8_t>(at >> 8);
    return testkit::MakeContainer("AKOS",
                                  {testkit::MakeBlock("AKHD", Bytes{0, 0, 0, 0, 16, 0, 0, 0, 1, 0}),
                                   testkit::MakeBlock("AKPL", Bytes{0, 1}), testkit::MakeBlock("AKCH", akch),
                                   testkit::MakeBlock("AKSQ", Bytes(8, 0))});
}

// Room 3's boxes: 1 on depth plane 2 at scale 128; 2 on plane 1 with a
// direction mode, scaled by table 1 (50 at row 100 to 150 at row 300);
// 3 names table 4, which the room lacks; 4 has a scale of 300.
std::vector<testkit::BoxSpec> YardBoxes() {
    testkit::BoxSpec one = testkit::RectBox(100, 100, 200, 200);
    one.mask = 2;
    one.scale = 128;
    testkit::BoxSpec two = testkit::RectBox(300, 100, 400, 300);
    two.mask = 1;
    two.flags = 1;
    two.scale = 0x8000;
    testkit::BoxSpec three = testkit::RectBox(500, 100, 600, 200);
    three.scale = 0x8003;
    testkit::BoxSpec four = testkit::RectBox(0, 300, 100, 470);
    four.scale = 300;
    return {testkit::RectBox(0, 0, 10, 10), one, two, three, four};
}

// Images: 1 with a shade table, 2 without.
Bytes Image(bool shade) {
    std::vector<Bytes> children = {testkit::MakeBlock("WIZH", Bytes(12, 0))};
    if (shade) children.push_back(testkit::MakeBlock("XMAP", Bytes(65536, 0)));
    return testkit::MakeContainer("AWIZ", children);
}

class ActorsTest : public BuilderGameTest {
protected:
    ActorsTest() : BuilderGameTest("actors") {}

    GameBuilder Game() {
        GameBuilder g(kBase, folder);
        testkit::ObjectSpec door;
        door.number = kDoor;
        door.x = kDoorX;
        door.y = kDoorY;
        door.facing = 2;
        g.AddRoom(1, "lobby").AddObject(door);
        g.AddRoom(2, "hall");
        g.AddRoom(3, "yard").BoxSet(YardBoxes(), {{}, {}, {}, {}, {}}).ScaleTables({{50, 100, 150, 300}});
        testkit::ScriptAssembler boot;
        boot.EndScript();
        g.AddScript(1, boot.Finish());
        g.AddGlob(kGlobCostume, 1, PlainCostume());
        g.AddGlob(kGlobCostume, 2, TabledCostume());
        g.AddGlob(kGlobCostume, 3, DamagedCostume());
        g.AddGlob(kGlobImages, 1, Image(true));
        g.AddGlob(kGlobImages, 2, Image(false));
        return g;
    }

    void Start() { Start(Game()); }
    void Start(const GameBuilder& g) { StartGame(g, kBase, 2 << 20); }

    // The actor in room 1, shown, wearing the costume.
    static void PutInRoomOne(int actor, int costume) {
        if (CurrentRoom() != 1) EnterRoom(1, 0, 0);
        SetActorCostume(actor, costume);
        PutActor(actor, 100, 200, 1);
    }

    static const ActorRecord& Rec(int actor) { return GetActorRecord(actor); }
    static ActorRecord& Mut(int actor) { return MutableActorRecord(actor); }
};

// ---- The condition word ----

TEST_F(ActorsTest, ConditionWordFollowsEachSetter) {
    Start();
    struct Case {
        const char* name;
        uint32_t before;
        std::function<void()> op;
        uint32_t after;
    };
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
    Mut(kActor).conditions = 0xC0021004;
    EXPECT_EQ(GetActorUserConditions(kActor), 0x40020000u);
    EXPECT_EQ(GetActorUserCondition(kActor, 2), 1);
    EXPECT_EQ(GetActorUserCondition(kActor, 3), 0);
    EXPECT_EQ(GetActorTalkCondition(kActor, 3), 1);
    EXPECT_EQ(GetActorTalkCondition(kActor, 13), 1);
    EXPECT_EQ(GetActorTalkCondition(kActor, 1), 0);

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
        const int expected = RandomNext() % 10 + 1;
        SeedRandom(seed);
        Mut(kActor).conditions = 0x30000;
        Mut(kActor).talkConditionHeld = 0;
        SetActorTalkCondition(kActor, 0);
        EXPECT_EQ(Rec(kActor).conditions, 0x30000u | (1u << (expected - 1))) << seed;
        EXPECT_EQ(Rec(kActor).talkConditionHeld, 1);
    }
}

// ---- Reset and InitActor ----

TEST_F(ActorsTest, EngineResetInitialisesEveryActorAndTheDefaultClip) {
    Start();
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
    for (const Case c :
         {Case{1, true, true}, Case{2, false, true}, Case{0, false, false}, Case{7, false, false}}) {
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
    SetActorErase(kActor, 0);
    EXPECT_EQ(a.flags & kActorNoErase, kActorNoErase);
    SetActorErase(kActor, 5);
    EXPECT_EQ(a.flags & kActorNoErase, 0u);

    // A layer that does not change touches nothing.
    a.redraw = 0;
    SetActorLayer(kActor, 0);
    EXPECT_EQ(a.redraw, 0);
    SetActorLayer(kActor, -1);
    EXPECT_EQ(a.layer, -1);
    EXPECT_EQ(a.redraw, 1);
    EXPECT_EQ(a.restoreBackground, 1);

    SetActorClipRect(kActor, 10, 20, 30, 40);
    EXPECT_EQ(a.clip.bottom, 40);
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

    SetActorVar(kActor, 26, -7);
    EXPECT_EQ(GetActorVar(kActor, 26), -7);
    a.sounds[31] = 44;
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
    SetActorShadowImage(kActor, 2);
    EXPECT_STREQ(LastReportText(), "Image 2 missing shadow table.");
    EXPECT_EQ(Rec(kActor).shadowImage, 0u);
    for (BuildId build : {BuildId::k80, BuildId::k80e}) {
        SelectBuild(build);
        SetActorShadowImage(kActor, 1);
        EXPECT_EQ(Rec(kActor).shadowImage, 0u);
    }
}

TEST_F(ActorsTest, RemapColourOverridesTheFirstMatchingPaletteEntry) {
    CostumeBuilder c;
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
    for (int v = 0; v < kNumActorVars; ++v) a.vars[v] = v + 1;
    a.limbs.type[0] = 2;
    a.colourOverrides[3] = 7;
    SetGlobalVar(kVarTalkingActor, kActor);
    SetActorCostume(kActor, 1);
    EXPECT_EQ(a.vars[25], 0);
    EXPECT_EQ(a.vars[26], 27);
    EXPECT_EQ(a.limbs.type[0], 0);
    EXPECT_EQ(a.limbs.sequence[0], kNoSequence);
    EXPECT_EQ(a.colourOverrides[3], -1);
    EXPECT_EQ(a.initChorePending, 1);
    EXPECT_EQ(GetGlobalVar(kVarTalkingActor), 0);

    // Showing runs the pending init chore in the facing.
    PutActor(kActor, 100, 200, 1);
    EXPECT_EQ(a.shown, 1);
    EXPECT_EQ(a.initChorePending, 0);
    EXPECT_EQ(a.limbs.sequence[0], 1u * 4 + 2);

    // Shown: the init chore starts at once; variable 49 stays while 125 is set.
    SetGlobalVar(kVarTalkingActor, kActor);
    SetGlobalVar(kVarCostumeSet, 1);
    a.facing = 1;
    SetActorCostume(kActor, 1);
    EXPECT_EQ(a.limbs.sequence[0], 1u * 4 + 1);
    EXPECT_EQ(a.limbs.position[0], RunStart(1, 1));
    EXPECT_EQ(GetGlobalVar(kVarTalkingActor), kActor);
}

// ---- Placing and showing ----

TEST_F(ActorsTest, PutActorShowsInTheCurrentRoomAndHidesIntoAnother) {
    Start();
    SetGlobalVar(kVarFollowedActor, kOther);
    PutInRoomOne(kActor, 1);
    const ActorRecord& a = Rec(kActor);
    EXPECT_EQ(a.shown, 1);
    EXPECT_EQ(a.x, 100);
    EXPECT_EQ(a.y, 200);
    EXPECT_FALSE(IsEgoPlaced());
    int32_t x = 0, y = 0;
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
    EXPECT_EQ(FatalMessage([] { PutActor(62, 0, 0, 1); }), "PutActor 62 out of range (min 1, max 61)");
}

TEST_F(ActorsTest, PutActorOfAWalkingActorInItsRoomStandsItDown) {
    Start();
    PutInRoomOne(kActor, 1);
    Mut(kActor).walkState = kWalkMoving;
    EXPECT_EQ(GetActorWalkState(kActor), kWalkMoving);
    PutActor(kActor, 120, 210, 1);
    EXPECT_EQ(GetActorWalkState(kActor), 0);
    EXPECT_EQ(Rec(kActor).limbs.sequence[2], 3u * 4 + 2);  // the stand chore
    EXPECT_EQ(Rec(kActor).walk.destinationX, -1);

    // Hiding a walking actor stands it down too.
    StartAnim(kActor, 7, 2);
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
    EXPECT_EQ(FatalMessage([] { UpdateActorScale(kActor); }), "Scale table 4 not defined");
    a.box = 4;
    a.y = 350;
    EXPECT_EQ(FatalMessage([] { UpdateActorScale(kActor); }), "Actor 3 at 350, scale 300 out of range");
}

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

// ---- The animation command queue ----

TEST_F(ActorsTest, AnimCommandsRunFromTheLastToTheFirst) {
    Start();
    PutInRoomOne(kActor, 1);
    PutInRoomOne(kOther, 1);
    QueueAnimCommand(kAnimCommandOffset, kActor, 1, 2);
    QueueAnimCommand(kAnimCommandOffset, kActor, 5, 6);  // runs first, then overwritten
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
    EXPECT_EQ(Rec(kActor).limbs.sequence[0], 7u * 4 + Rec(kActor).facing);
    ASSERT_EQ(AuxFrameQueueCount(), 1);
    EXPECT_EQ(GetAuxFrameRow(0).frame, 9);
    EXPECT_EQ(Rec(kOther).room, 0u);
    EXPECT_EQ(Rec(kOther).shown, 0);

    const std::pair<std::function<void()>, const char*> refused[] = {
        {[] { QueueAnimCommand(kAnimCommandSound, kActor, 1, 0); }, "Illegal sound 1 started by actor 3"},
        {[] { QueueAnimCommand(kAnimCommandSoundFlag4, kActor, -1, 0); },
         "Illegal sound -1 started by actor 3"},
        {[] { QueueAnimCommand(kAnimCommandSound, kActor, 8, 0); }, "Illegal sound 8 started by actor 3"},
        {[] { QueueAnimCommand(kAnimCommandStartScript, kActor, 1, 0); },
         "Start script token not implemeted in actor 3"},
    };
    for (const auto& [queue, message] : refused) {
        ResetAnimQueue();
        queue();
        EXPECT_EQ(FatalMessage(ProcessAnimQueue), message);
    }
}

TEST_F(ActorsTest, TheThirtyThirdCommandOverflowsAndAFrameWithoutActorsKeepsTheQueue) {
    Start();
    EnterRoom(1, 0, 0);
    for (int i = 0; i < kAnimQueueRows; ++i) QueueAnimCommand(kAnimCommandOffset, kActor, i, 0);
    EXPECT_EQ(FatalMessage([] { QueueAnimCommand(kAnimCommandOffset, kActor, 0, 0); }),
              "AnimQue overflow (min 0, max 31)");
    EXPECT_EQ(AnimQueueCount(), kAnimQueueRows);
    EngineFrame(0);
    EXPECT_EQ(AnimQueueCount(), kAnimQueueRows);
}

// ---- Strip extents ----

TEST_F(ActorsTest, StripExtentsWidenOnlyInsideTheVisibleStripsAndRows) {
    Start();
    struct Case {
        int32_t left, top, right, bottom;
        int first, last;  // strips touched; first > last: none
        int32_t top0, bottom0;
    };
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
    ExtendActorStripExtents(kActor, 0, 10, 0, 20);
    ExtendActorStripExtents(kActor, 0, 15, 0, 30);
    EXPECT_EQ(Rec(kActor).stripTops[0], 10);
    EXPECT_EQ(Rec(kActor).stripBottoms[0], 30);
    EXPECT_EQ(FatalMessage([] { ResetActorStripExtents(0); }), "Actor 0 out of range (min 1, max 61)");
}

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

    Mut(kActor).aux = AuxState{1, 8, 4, 15, 9};
    ZVQueueEraseAuxActor(kActor);
    Mut(kOther).aux = AuxState{1, 30, 9, 40, 4};  // top below bottom: skipped
    ZVQueueEraseAuxActor(kOther);
    EraseQueuedAuxRects();
    EXPECT_EQ(AuxEraseQueueCount(), 0);
    EXPECT_EQ(screen[4 * pitch + 8], 2);
    EXPECT_EQ(screen[9 * pitch + 15], 2);
    EXPECT_EQ(screen[4 * pitch + 7], 1);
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

// ---- Talkie slots ----

TEST_F(ActorsTest, TalkieSlotsTakeTheFirstFreeThenTheLowestUnlistedOne) {
    Start();
    for (int s = 0; s < kNumTalkieSlots; ++s)
        EXPECT_EQ(AllocateTalkieSlot(std::to_string(s).c_str(), s, -s, 300 + s), s);
    EXPECT_EQ(GetTalkieSlot(7).talkY, -7);
    EXPECT_STREQ(GetTalkieSlot(12).text, "12");

    // All in use: slots 0 and 1 are listed by actors, so slot 2 is taken.
    Mut(kActor).talkieRefs[0] = 0;
    Mut(kOther).talkieRefs[31] = 1;
    EXPECT_EQ(AllocateTalkieSlot("again", 1, 2, 3), 2);
    EXPECT_STREQ(GetTalkieSlot(2).text, "again");

    // A freed slot comes first.
    FreeTalkieSlot(9);
    EXPECT_EQ(AllocateTalkieSlot("nine", 0, 0, 0), 9);

    // Every slot listed: refused.
    for (int s = 0; s < kNumTalkieSlots; ++s) Mut(5).talkieRefs[s] = s;
    EXPECT_EQ(FatalMessage([] { AllocateTalkieSlot("x", 0, 0, 0); }),
              "Tried to allocate more then 16 talkie slots");

    // Freeing the actor's references frees its slots.
    FreeUpActorTalkieSlots(5);
    for (int s = 0; s < kNumTalkieSlots; ++s) EXPECT_EQ(GetTalkieSlot(s).inUse, 0u) << s;
    EXPECT_EQ(Rec(5).talkieRefs[3], -1);
    Mut(5).talkieRefs[4] = 16;
    EXPECT_EQ(FatalMessage([] { FreeUpActorTalkieSlots(5); }), "Talkie slot 16 out of range (min 0, max 15)");
    EXPECT_EQ(FatalMessage([] { FreeUpActorTalkieSlots(0); }),
              "FreeUpActorTalkieSlots actor 0 out of range (min 1, max 61)");
    EXPECT_EQ(FatalMessage([] { FreeTalkieSlot(-1); }), "Talkie slot -1 out of range (min 0, max 15)");
    ResetAllTalkieSlotRefs();
    EXPECT_EQ(Rec(5).talkieRefs[4], -1);
    EXPECT_EQ(Rec(0).talkieRefs[0], -1);
}

TEST_F(ActorsTest, TalkieLinesUpTo259CharactersAreKept) {
    Start();
    const std::string longest(259, 'a');
    const int slot = AllocateTalkieSlot(longest.c_str(), 0, 0, 0);
    EXPECT_EQ(std::string(GetTalkieSlot(slot).text), longest);
    const std::string tooLong(260, 'b');
    EXPECT_EQ(FatalMessage([&] { AllocateTalkieSlot(tooLong.c_str(), 0, 0, 0); }),
              "Talkie line longer than 260 characters.");
}

// ---- Saved games ----

TEST_F(ActorsTest, SavedRecordsHoldEveryFieldAtItsPlace) {
    Start();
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

    std::vector<uint8_t> region(kActorRecordsRegionBytes + 1, 0xEE);
    SaveActorRecords(region.data());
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
    for (int i = 0; i < 1931; ++i)
        if (!named[static_cast<size_t>(i)]) EXPECT_EQ(r[i], 0) << "offset " << i;
    for (int i = 0; i < 1931; ++i) ASSERT_EQ(region[4 * 1931 + i], 0) << i;

    // Read back, field by field.
    std::vector<uint8_t> again(kActorRecordsRegionBytes);
    for (int n = 0; n < kNumActors; ++n) std::memset(&Mut(n), 0x55, sizeof(ActorRecord));
    LoadActorRecords(region.data());
    SaveActorRecords(again.data());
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
    constexpr int kActor = 37;
    const ActorRecord good = Rec(kActor);
    std::vector<uint8_t> region(kActorRecordsRegionBytes);
    for (const Case& c : cases) {
        for (const int64_t v : {c.lo - 1, c.lo, c.hi, c.hi + 1}) {
            SCOPED_TRACE(std::string(c.field) + " " + std::to_string(v));
            Mut(kActor) = good;
            c.set(Mut(kActor), v);
            SaveActorRecords(region.data());
            std::string problem;
            const bool inside = v >= c.lo && v <= c.hi;
            EXPECT_EQ(CheckActorRecords(region.data(), problem), inside);
            if (!inside) {
                EXPECT_EQ(problem.rfind(std::string(c.field) + " 37 is ", 0), 0u) << problem;
            }
        }
    }
    Mut(kActor) = good;
}

TEST_F(ActorsTest, SavedTalkieSlotsAre276BytesEach) {
    Start();
    AllocateTalkieSlot("hi", -3, 4, 0x1FF);
    std::vector<uint8_t> region(kTalkieSlotsRegionBytes);
    EXPECT_EQ(kTalkieSlotsRegionBytes, 4416);
    SaveTalkieSlots(region.data());
    const uint8_t expected[] = {1, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF, 4, 0, 0, 0, 0xFF, 1, 0, 0, 'h', 'i', 0};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), region.begin()));
    EXPECT_EQ(region[276], 0);
    // A text without its zero is cut at the slot's end when read back.
    std::fill(region.begin() + 276 + 16, region.begin() + 2 * 276, 'z');
    region[276] = 1;
    LoadTalkieSlots(region.data());
    EXPECT_STREQ(GetTalkieSlot(0).text, "hi");
    EXPECT_EQ(std::string(GetTalkieSlot(1).text), std::string(259, 'z'));
}

// ---- Room change ----

TEST_F(ActorsTest, RoomChangeHidesTheOldRoomsActorsAndShowsTheNewRooms) {
    Start();
    PutInRoomOne(kActor, 1);
    PutActor(kOther, 50, 60, 2);
    EnterRoom(2, 0, 0);
    EXPECT_EQ(Rec(kActor).shown, 0);
    EXPECT_EQ(Rec(kOther).shown, 1);
    EXPECT_EQ(Rec(kActor).room, 1u);
}

TEST_F(ActorsTest, EnteringThroughAnObjectPutsTheActorAtItsWalkToPoint) {
    Start();
    SetGlobalVar(kVarFollowedActor, kActor);
    SetActorCostume(kActor, 1);
    PutActor(kActor, 0, 0, 1);
    EnterRoom(1, kActor, kDoor);
    const ActorRecord& a = Rec(kActor);
    EXPECT_EQ(a.shown, 1);
    EXPECT_EQ(a.x, kDoorX);
    EXPECT_EQ(a.y, kDoorY);
    // The object faces 2: the actor turns to 3, keeping its sequences.
    EXPECT_EQ(a.facing, 3);
    EXPECT_EQ(a.limbs.sequence[0], 1u * 4 + 3);
    EXPECT_EQ(a.walkState, 0);

    EXPECT_THAT(FatalMessage([] { EnterRoom(2, kActor, kDoor); }), HasSubstr("Object 20 not in room 2"));
}

}  // namespace
