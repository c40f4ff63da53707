/*
 * Tests starting, resetting, restarting and running frames of the engine on a small game that
 * GameBuilder writes to a temporary folder. The engine keeps its state in globals, so the fixture
 * resets every module before and after each test, and any test that loops over builds or starts
 * twice calls ResetAll and InitClock again itself. A game runs in a fixed order: Install writes
 * the files and settings, then StartGame selects the build, starts the loader and the engine, and
 * resets it. EngineReset already runs the boot script's first frame. Time comes only from the fake
 * clock, which the tests advance by hand.
 */
#include "engine/engine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/build_profile.h"
#include "core/byte_order.h"
#include "core/error_report.h"
#include "core/time_base.h"
#include "devices/cursors.h"
#include "devices/display.h"
#include "engine/module_reset.h"
#include "engine/save_state.h"
#include "gfx/charset.h"
#include "gfx/palettes.h"
#include "gfx/print_slots.h"
#include "gfx/sprite_groups.h"
#include "gfx/sprite_tables.h"
#include "gfx/virtual_screens.h"
#include "script/arrays.h"
#include "script/restart_request.h"
#include "script/scheduler.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "shell/startup.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "store/index_file.h"
#include "store/room.h"
#include "store/room_files.h"
#include "system/command_line.h"
#include "system/data_file_names.h"
#include "system/file_handles.h"
#include "system/setting_keys.h"
#include "system/settings.h"
#include "system/tracked_memory.h"
#include "testkit/fake_clock.h"
#include "testkit/fatal_text.h"
#include "testkit/game_builder.h"
#include "testkit/game_state.h"
#include "testkit/script_assembler.h"
#include "testkit/test_env.h"
#include "testkit/wiz_builder.h"
#include "world/object_state.h"
#include "world/talk_text.h"

namespace {

using testing::HasSubstr;
using testkit::FatalText;
using testkit::GameBuilder;
using testkit::Global;
using testkit::Local;
using testkit::ScriptAssembler;

// Base name of the game's files and the settings section that Install selects.
constexpr const char* kBase = "enginegame";
// Variables the test scripts write.
constexpr int kBootArgVar = 200;      // the boot script's first argument
constexpr int kBootFramesVar = 201;   // frames the boot script has run
constexpr int kFrameScriptVar = 202;  // runs of the per-frame script
// Script numbers of the helper scripts that TestGame adds. Script 1 is the boot script.
constexpr int kSleeperScript = 3;
constexpr int kFrameScript = 4;
constexpr int kEventScript = 5;
constexpr int kEventArgVar = 203;

// Script 1 keeps its argument and counts its frames; script 3 sleeps 100
// jiffies; script 4 counts its runs; script 5 keeps its second argument.
GameBuilder TestGame(const std::string& folder) {
    GameBuilder g(kBase, folder);
    // 256 variables, so that globals 200 to 203 and 250 all exist.
    g.Maxs().variables = 256;
    // The palette, extra and sprite maxima come back as start-up variables: 6 palettes, 77 extras,
    // and 400 sprites, which give highest sprite 399 and highest group 99.
    g.Maxs().palettes = 6;
    g.Maxs().extraCount = 77;
    g.Maxs().sprites = 400;
    g.AddRoom(1, "lobby");
    g.AddRoom(2, "hall");
    ScriptAssembler boot;
    // Keeps local 0, the boot value, in global 200. The loop then adds one to global 201 and
    // breaks once per frame. So 201 is 1 after EngineReset and 2 after one tick.
    boot.PushVariable(Local(0)).WriteVariable(Global(kBootArgVar));
    boot.Label("top").IncVariable(Global(kBootFramesVar)).BreakHere().Jump("top");
    g.AddScript(1, boot.Finish());
    ScriptAssembler sleeper;
    // Pushes 100 before sleeping, so a freshly started sleeper's slot shows sleep 100.
    sleeper.PushValue(100).SleepJiffies().EndScript();
    g.AddScript(kSleeperScript, sleeper.Finish());
    ScriptAssembler frame;
    frame.IncVariable(Global(kFrameScriptVar)).EndScript();
    g.AddScript(kFrameScript, frame.Finish());
    ScriptAssembler event;
    // Local 1 is the script's second argument. The restart test reads it back as 1003.
    event.PushVariable(Local(1)).WriteVariable(Global(kEventArgVar)).EndScript();
    g.AddScript(kEventScript, event.Finish());
    // The first value, 250, is the global that the tests later expect to hold an array handle
    // after every reset.
    g.AddArray({250, 3, 0, 6});
    return g;
}

class EngineTest : public testing::Test {
protected:
    // Engine state is global, so it is reset before the folder and clock are made.
    void SetUp() override {
        ResetAll();
        folder = testkit::MakeTempDir("engine");
        // The fake clock starts at 5000 and exists before InitClock runs. The held-index test sets
        // it back to 5000 so that a second start sees the same time.
        clock.emplace(5000);
        ASSERT_TRUE(InitClock());
    }
    // Resets the engine before the clock goes, so no game state reaches the next test.
    void TearDown() override {
        ResetAll();
        clock.reset();
    }

    // Puts every module, the test game state and the time base back to their start. It also makes
    // k99r the selected build again.
    static void ResetAll() {
        ResetEngineState();
        testkit::ResetGameState();
        ResetTimeBase();
        SelectBuild(BuildId::k99r);
    }

    // Writes the game and points the data-file names at it.
    void Install(const GameBuilder& g) {
        g.Write();
        g.WriteSettings();
        SetGameSection(kBase);
        SetProgramLocation("/nowhere/", "program");
        SetupDataFileNames();
        PutIniInt(kKeyHeapSize, 1 << 20);
    }

    // Start and reset with the given build, as the main window does.
    void StartGame(BuildId build = BuildId::k99r) {
        SelectBuild(build);
        PlatformStartLoader();
        EngineStart();
        SetCompactOnEveryAllocation(true);
        EngineReset();
    }

    // Searches from slot 1 for a slot that is not free and runs the sleeper script. It returns 0
    // when there is none, which the callers assert against.
    int SleeperSlot() const {
        for (int s = 1; s < kNumScriptSlots; ++s)
            if (GetScriptSlot(s).number == kSleeperScript && GetScriptSlot(s).state != kSlotFree) return s;
        return 0;
    }

    // Reads the array that the given global holds as text. It takes row 0 from index 0 up to the
    // second dimension's high bound and stops at the first zero. For example, 'a', 'b', 0 gives
    // "ab".
    static std::string ArrayText(int variable) {
        std::string text;
        int32_t firstHigh = 0, secondHigh = 0;
        GetArrayBounds(GetGlobalVar(variable), nullptr, &firstHigh, nullptr, &secondHigh);
        for (int32_t i = 0; i <= secondHigh; ++i) {
            const int32_t c = ReadArray(variable, 0, i);
            if (c == 0) break;
            text += static_cast<char>(c);
        }
        return text;
    }

    std::string folder;
    // Optional so that SetUp can build the clock and TearDown can destroy it after ResetAll.
    std::optional<testkit::FakeClock> clock;
};

TEST_F(EngineTest, ResetSetsTheStartingStateAndStartsTheBootScriptUnderEveryBuild) {
    // Each build starts from a full reset and a fresh clock, because SetUp prepared only the first
    // pass.
    for (BuildId build : kAllBuilds) {
        SCOPED_TRACE(ProfileFor(build).name);
        ResetAll();
        ASSERT_TRUE(InitClock());
        GameBuilder g = TestGame(folder);
        Install(g);
        // The settings values 1, 2 and 3 come back in the no-voice, hide-all-text and
        // mouse-override variables.
        PutIniInt(kKeyNoVoice, 1);
        PutIniInt(kKeyHideAllText, 2);
        PutIniInt(kKeyMouseOverride, 3);
        // The boot value arrives as the boot script's first argument, which the script keeps in
        // global 200.
        SetBootValue(7);
        StartGame(build);

        EXPECT_EQ(ScreenWidth(), 640);
        EXPECT_EQ(ScreenHeight(), 480);
        EXPECT_EQ(HeapTotalSize(), 1 << 20);
        // The image id ends with two hexadecimal digits of the object number: 0x0A gives "IM0A"
        // and 255 gives "IMFF".
        EXPECT_EQ(ObjectImageId(0), MakeId("IM00"));
        EXPECT_EQ(ObjectImageId(0x0A), MakeId("IM0A"));
        EXPECT_EQ(ObjectImageId(255), MakeId("IMFF"));

        // The boot script ran at once with the boot value.
        EXPECT_TRUE(IsGameRunning());
        EXPECT_EQ(GetGlobalVar(kBootArgVar), 7);
        // The reset ran exactly one frame of the boot script.
        EXPECT_EQ(GetGlobalVar(kBootFramesVar), 1);
        EXPECT_EQ(IsScriptRunning(1), 1);

        const testkit::MaxsValues& m = g.Maxs();
        struct Expected {
            int variable;
            int32_t value;
        };
        // Values that EngineReset leaves in the system variables. The "highest" entries are each
        // maximum minus one.
        const Expected table[] = {
            {kVarTalkTiming48, 4},
            {kVarTalkingActor, 0},
            {kVarSpeechChannel, 2},
            {kVarSoundDefault, 1},
            {kVarMachine57, 0},
            {kVarMachine58, 60},
            {kVarHighestRoom, m.rooms - 1},
            {kVarHighestScript, m.scripts - 1},
            {kVarHighestSound, m.sounds - 1},
            {kVarHighestCostume, m.costumes - 1},
            {kVarHighestImage, m.images - 1},
            {kVarHighestCharset, m.charsets - 1},
            {kVarHighestObject, m.globalObjects - 1},
            {kVarOne, 1},
            {kVarWindowsVersion, 40},
            {kVarHideAllText, 2},
            {kVarNoVoice, 1},
            {kVarMouseOverride, 3},
            {kVarZero85, 0},
            {kVarEight, 8},
            {kVarFadeColour, 0},
            {kVarDefaultTextColour, 0},
            {kVarPrintDefault94, 255},
            {kVarActorDraw95, 0},
            {kVarNetworkAvailable, 0},
            {kVarDefaultCycle, 1},
            {kVarScriptPasses, 1},
            {kVarTransparentColour, 5},
            {kVarFirstAutoChannel, 9},
            {kVarPaletteCount, 6},
            {kVarExtraCount, 77},
            // The highest sprite and sprite-group numbers: 400 sprites make 100 groups.
            {kVarHighestSprite, Build().hasSprites ? 399 : 0},
            {kVarHighestSpriteGroup, Build().hasSprites ? 99 : 0},
        };
        for (const Expected& e : table)
            EXPECT_EQ(GetGlobalVar(e.variable), e.value) << "variable " << e.variable;
        // The sprites were reset: every image list is free.
        EXPECT_EQ(FreeImageListCount(), Build().hasSprites ? kImageLists : 0);

        // These arrays hold, as text, the base path, the data directory and the settings file
        // path.
        EXPECT_EQ(ArrayText(kVarGameBaseName), BasePath());
        EXPECT_EQ(ArrayText(kVarGameDirectory), DataDirectory());
        EXPECT_EQ(ArrayText(kVarPlatformText), GetIniFilePath());
        EXPECT_TRUE(IsArrayHandle(GetGlobalVar(250)));  // the index's start-up array

        // After the reset, temp glob 6 takes 500 heap bytes and the room-name glob is loaded,
        // though no room is current yet.
        EXPECT_EQ(GetGlobHeapSize(kGlobTemp, 6), 500);
        EXPECT_NE(GetRawGlobAddr(kGlobTemp, kRoomNameGlob), nullptr);
        EXPECT_EQ(CurrentRoom(), 0);
        // The print slots' defaults; the charset colours from variable 93.
        for (int n = 0; n < kNumPrintSlots; ++n) {
            // Every print slot gets the same defaults: x 2, y 5, not centred, right limit 639 on
            // the 640-wide screen, colour 255 and charset 0.
            const PrintSlot& s = GetPrintSlot(n);
            EXPECT_EQ((std::vector<int32_t>{s.defaultX, s.defaultY, s.defaultCentred, s.defaultRightLimit,
                                            s.defaultColour, s.defaultCharset}),
                      (std::vector<int32_t>{2, 5, 0, 639, 255, 0}));
        }
        EXPECT_EQ(GetPrintSlot(0).talkLeft, -1);  // no talk text on screen
        // Builds with fixed charset rows have 11 colour rows. The others have one row per charset.
        EXPECT_EQ(CharsetColorRows(), Build().fixedCharsetRows ? 11 : m.charsets);
        EXPECT_EQ(CharsetColorArray(1)[5], 0);
        // The play count in the settings is 1 after the first start. A restart raises it to 2.
        EXPECT_EQ(GetIniInt(kKeyPCount, 0), 1);
        // The display speed result of 60 matches the machine variable. At 60 passes no
        // slow-display note is written.
        EXPECT_EQ(ReadProfileInt(nullptr, kMachineSection, kKeyLastVideoSpeedResult, -1), 60);
        EXPECT_EQ(ReadProfileString(nullptr, kMachineSection, kKeyVideoSpeedMsg, nullptr), nullptr);
    }
}

TEST_F(EngineTest, RestartKeepsDiskAndBufferGlobsAndBootsAgainWithTheSameValue) {
    for (BuildId build : kAllBuilds) {
        SCOPED_TRACE(ProfileFor(build).name);
        ResetAll();
        ASSERT_TRUE(InitClock());
        Install(TestGame(folder));
        SetBootValue(42);
        StartGame(build);
        // One tick more makes the frame count 2, so a count of 1 after the restart shows that the
        // boot script started again.
        EngineTick();
        ASSERT_EQ(GetGlobalVar(kBootFramesVar), 2);

        // A non-zero global that the restart must clear.
        SetGlobalVar(150, 99);
        // Buffer glob 1 and temp glob 2 survive the restart, but temp glob 3 does not.
        AllocateGlob(kGlobBuffer, 1, 64);
        AllocateGlob(kGlobTemp, 2, 16);
        AllocateGlob(kGlobTemp, 3, 16);
        // Loads and locks the frame script's glob. After the restart it stays loaded but is no
        // longer locked.
        GetGlobAddr(kGlobScript, kFrameScript);
        GLOBLOCKED(kGlobScript, kFrameScript);
        // The array handle from before the restart is still valid afterwards, while global 250
        // holds an array again.
        const int32_t arrayBefore = GetGlobalVar(250);
        // A talk of actor 3 halfway through a halted text, its text on screen.
        const uint8_t talkBytes[] = {3, 0, kTalkMoreText};
        for (int n = 0; n < 3; ++n) LoadTalkRegion(n, &talkBytes[n]);
        uint8_t word[4];
        for (int n : {3, 4, 5, 7}) {
            WriteLE32(word, 9);
            LoadTalkRegion(n, word);
        }
        const uint8_t continued = 1;
        // Sets the talk-continue flag, which the restart must clear to 0.
        LoadTalkContinueFlag(&continued);
        MutablePrintSlot(0).talkLeft = 100;

        // The request must be seen as pending before the restart, and EngineRestart must clear it.
        SetRestartRequest();
        ASSERT_TRUE(RestartRequested());
        EngineRestart();

        EXPECT_FALSE(RestartRequested());
        EXPECT_EQ(GetGlobalVar(150), 0);
        EXPECT_EQ(GetGlobalVar(kBootArgVar), 42);
        EXPECT_EQ(GetGlobalVar(kBootFramesVar), 1);
        EXPECT_NE(GetRawGlobAddr(kGlobBuffer, 1), nullptr);
        EXPECT_NE(GetRawGlobAddr(kGlobTemp, 2), nullptr);
        EXPECT_EQ(GetRawGlobAddr(kGlobTemp, 3), nullptr);
        EXPECT_NE(GetRawGlobAddr(kGlobTemp, 6), nullptr);
        EXPECT_NE(GetRawGlobAddr(kGlobTemp, kRoomNameGlob), nullptr);
        EXPECT_NE(GetRawGlobAddr(kGlobScript, kFrameScript), nullptr);
        EXPECT_FALSE(ISGLOBLOCKED(kGlobScript, kFrameScript));
        EXPECT_TRUE(IsArrayHandle(GetGlobalVar(250)));
        EXPECT_TRUE(IsArrayHandle(arrayBefore));
        // A restart counts as another play.
        EXPECT_EQ(GetIniInt(kKeyPCount, 0), 2);
        EXPECT_EQ(IsScriptRunning(1), 1);

        // No talk: the talk values start afresh and no talk text is on screen.
        struct {
            int region;
            uint32_t value;
        } const talkValues[] = {{0, 0}, {2, kTalkIdle}, {3, 0}, {4, kTalkPieceDelay}, {7, 0}};
        for (const auto& v : talkValues) {
            uint8_t region[4] = {};
            SaveTalkRegion(v.region, region);
            // A one-byte region is compared by its first byte. Every other region is compared as a
            // 32-bit little-endian word.
            EXPECT_EQ(kTalkRegionBytes[v.region] == 1 ? region[0] : ReadLE32(region), v.value)
                << "talk region " << v.region;
        }
        uint8_t continuedAfter = 1;
        // Starts at 1, so a 0 afterwards shows that the flag was written.
        SaveTalkContinueFlag(&continuedAfter);
        EXPECT_EQ(continuedAfter, 0);
        EXPECT_EQ(GetPrintSlot(0).talkLeft, -1);
    }
}

// The reset of every module leaves no table, file or tracked block of a
// running game behind, and a game starts again after it as after a fresh start.
TEST_F(EngineTest, ResetAllModulesLeavesNothingOfARunningGame) {
    // The count of tracked memory blocks before any game starts. After ResetAllModules the count
    // must return to it. The second run shows that a game starts again normally after the reset.
    const int liveAtStart = PM_liveCount();
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(InitClock());
        Install(TestGame(folder));
        SetBootValue(7);
        StartGame();
        EngineTick();
        ASSERT_EQ(GetGlobalVar(kBootArgVar), 7);
        ASSERT_NE(CurrentResourceFile(), kNoFile);
        // Fast forward is set so that the reset can be seen to clear it.
        SetFastForward(true);

        ResetAllModules();

        EXPECT_EQ(PM_liveCount(), liveAtStart);
        EXPECT_FALSE(IsGameRunning());
        EXPECT_FALSE(IsFastForward());
        EXPECT_FALSE(IsIndexRead());
        EXPECT_EQ(GlobCount(kGlobScript), 0);
        EXPECT_EQ(VariableCount(), 0);
        EXPECT_EQ(GlobalObjectCount(), 0);
        EXPECT_EQ(HeapTotalSize(), 0);
        EXPECT_EQ(CurrentResourceFile(), kNoFile);
        // File slots and script slots are checked from 1 upward.
        for (int slot = 1; slot < kNumFileSlots; ++slot) EXPECT_FALSE(PF_SlotInfo(slot).inUse) << slot;
        for (int slot = 1; slot < kNumScriptSlots; ++slot) EXPECT_EQ(GetScriptSlot(slot).state, kSlotFree);
    }
}

// A game started again over the data-file names and the index's first pass
// that the last start read is the game a fresh start makes: the same state
// image, tables and globs, and a script running the same after a frame.
TEST_F(EngineTest, StartOnTheHeldIndexMakesTheGameAFreshStartMakes) {
    // A snapshot of a started game: its state image, the glob count of every type, the heap's
    // total and free bytes, and the live tracked blocks.
    struct Started {
        std::vector<uint8_t> image;
        std::vector<int> counts;
        int pm;
    };
    // Runs one frame before taking the snapshot, so both starts are compared after the same work.
    auto started = [] {
        EngineTick();
        Started s;
        s.image.assign(static_cast<size_t>(StateImageBytes()), 0);
        SaveStateImage(s.image.data());
        for (int type = 0; type <= kMaxGlobType; ++type) s.counts.push_back(GlobCount(type));
        s.counts.push_back(HeapTotalSize());
        s.counts.push_back(HeapTotalFree());
        s.pm = PM_liveCount();
        return s;
    };
    Install(TestGame(folder));
    SetBootValue(7);
    // The fresh start is made under k80, so only the k80 pass is compared with it byte for byte.
    StartGame(BuildId::k80);
    const Started fresh = started();
    for (BuildId build : {BuildId::k80, BuildId::k99r}) {
        SCOPED_TRACE(ProfileFor(build).name);
        // Changed before the module reset, so a 7 afterwards shows that the boot script ran again.
        SetGlobalVar(kBootArgVar, 99);
        // Keeps the data-file names and the index's first pass; the index still counts as read.
        ResetModulesButProgramStart();
        EXPECT_TRUE(IsIndexRead());
        // Sets the clock back to the fresh start's time, so the time values in the state image can
        // match.
        clock->Set(5000);
        ASSERT_TRUE(InitClock());
        SetGameSection(kBase);
        PutIniInt(kKeyHeapSize, 1 << 20);
        SetBootValue(7);
        SelectBuild(build);
        PlatformStartLoader();
        // Replaces EngineStart in the sequence that StartGame uses. Every other step of StartGame
        // is repeated here in the same order.
        EngineStartOnHeldIndex();
        SetCompactOnEveryAllocation(true);
        EngineReset();
        const Started again = started();
        if (build == BuildId::k80) {
            EXPECT_TRUE(again.image == fresh.image);
            EXPECT_EQ(again.counts, fresh.counts);
            EXPECT_EQ(again.pm, fresh.pm);
        }
        EXPECT_EQ(GetGlobalVar(kBootArgVar), 7);
        // Two frames, as in a fresh start: one from EngineReset and one from the snapshot's tick.
        EXPECT_EQ(GetGlobalVar(kBootFramesVar), 2);
    }
}

TEST_F(EngineTest, PlayCountIsHeldWithinItsRange) {
    const struct {
        const char* stored;
        int expected;
    } cases[] = {{"41", 42}, {"2147483647", 2147483647}, {"99999999999", 2147483647}, {"-5", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        ResetAll();
        ASSERT_TRUE(InitClock());
        Install(TestGame(folder));
        PutIniString(kKeyPCount, c.stored);
        StartGame();
        EXPECT_EQ(GetIniInt(kKeyPCount, 0), c.expected);
    }
}

TEST_F(EngineTest, BootValueComesFromTheCommandLineOrARoomName) {
    struct Case {
        std::vector<const char*> args;
        int bootValue;
    };
    // With no argument the boot value is 0. "-B" followed by a number, or a bare number, gives
    // that number. Other text is matched against room names after its first character: "hal" finds
    // "hall" (room 2), "lob" finds "lobby" (room 1), and an unmatched name gives -1.
    const Case cases[] = {
        {{"prog"}, 0},
        {{"prog", "-B12"}, 12},
        {{"prog", "33"}, 33},
        {{"prog", "xhal"}, 2},      // room "hall"
        {{"prog", "/lob"}, 1},      // room "lobby"
        {{"prog", "xcellar"}, -1},  // no such room
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        ResetAll();
        ASSERT_TRUE(InitClock());
        Install(TestGame(folder));
        // The command line has to be parsed before the start, which reads the boot value from it.
        ParseCommandLine(static_cast<int>(c.args.size()), c.args.data());
        StartGame();
        EXPECT_EQ(GetGlobalVar(kBootArgVar), c.bootValue);
    }
}

TEST_F(EngineTest, HeapSizeIsWorkedIn64BitsAndCapped) {
    constexpr int64_t kMB = 1024 * 1024;
    constexpr uint64_t kGB = 1024ull * 1024 * 1024;
    struct Case {
        int setting;
        uint32_t indexKb;
        uint64_t physical;
        int64_t bytes;
    };
    // A setting of -1 gives 2 MB. A setting of -2 gives a quarter of physical memory, at least 2
    // MB, with unknown memory (0) also giving 2 MB. A positive setting is taken in bytes. Every
    // result is capped at kMaxHeapBytes, and a non-zero KB value from the index replaces the -1
    // and -2 results. For example, a quarter of 2 GB gives 512 MB, and a quarter of UINT64_MAX is
    // computed in 64 bits and then capped.
    const Case cases[] = {
        {-1, 0, 8 * kGB, 2 * kMB},          // default
        {-2, 0, 2 * kGB, 512 * kMB},        // a quarter of memory
        {-2, 0, 4 * kMB, 2 * kMB},          // at least 2 MB
        {-2, 0, 0, 2 * kMB},                // memory unknown
        {-2, 0, 256 * kGB, kMaxHeapBytes},  // a quarter of a large machine is capped
        {-2, 0, UINT64_MAX, kMaxHeapBytes},
        {3000000, 0, 8 * kGB, 3000000},           // bytes
        {2147483647, 0, 8 * kGB, kMaxHeapBytes},  // capped
        {-1, 1234, 8 * kGB, 1234 * 1024},         // the index's KB win
        {-2, 65535, 8 * kGB, 65535LL * 1024},
        {0, 0, 8 * kGB, 0},  // no heap
        {-7, 0, 8 * kGB, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeHeapBytes(c.setting, c.indexKb, c.physical), c.bytes)
            << c.setting << " " << c.indexKb << " " << c.physical;
}

TEST_F(EngineTest, HeapFromTheIndexAndNoHeapEndsTheProgramAfterTheMemoryDialog) {
    GameBuilder g = TestGame(folder);
    // 300 KB in the index's maxima gives a heap of 300 × 1024 = 307200 bytes.
    g.Maxs().heapKb = 300;
    Install(g);
    PlatformStartLoader();
    EngineStart();
    EXPECT_EQ(HeapTotalSize(), 300 * 1024);

    ResetAll();
    ASSERT_TRUE(InitClock());
    Install(TestGame(folder));
    // A zero heap setting makes EngineStart show exactly one dialog, number 111, about free
    // memory, and then end with "ExitGame".
    PutIniInt(kKeyHeapSize, 0);
    PlatformStartLoader();
    EXPECT_EQ(FatalText([] { EngineStart(); }), "ExitGame");
    ASSERT_EQ(testkit::Dialogs().size(), 1u);
    EXPECT_EQ(testkit::Dialogs()[0].id, 111);
    EXPECT_THAT(testkit::Dialogs()[0].text, HasSubstr("not enough free memory"));
}

TEST_F(EngineTest, JiffiesGoToTheTimerVariablesInFullAndToSleepersClamped) {
    struct Case {
        uint32_t elapsedMs;
        bool fastForward;
        int32_t timerGrowth;
        int32_t sleepLoss;
    };
    // Timers gain the full jiffy count, and fast forward adds 15 more: 100 ms gives 6, or 6 + 15 =
    // 21 with fast forward. Sleepers lose the count held between 1 and 15. So 2000 ms adds 120 to
    // the timers but takes only 15 from the sleep, and 10 ms adds nothing but still takes 1.
    const Case cases[] = {
        {100, false, 6, 6},                         // 24 ticks
        {10, false, 0, 1},                          // 2 ticks: no jiffy, yet sleepers lose 1
        {2000, false, 120, 15}, {16, false, 0, 1},  // 3 ticks, the remainder is dropped
        {100, true, 21, 15},    {0, true, 15, 15},
    };
    Install(TestGame(folder));
    StartGame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsedMs);
        // Starting the sleeper again for each case makes its sleep begin at 100.
        StopScript(kSleeperScript);
        StartScript(kSleeperScript, 0, 0, 0, nullptr);
        const int slot = SleeperSlot();
        ASSERT_NE(slot, 0);
        ASSERT_EQ(GetScriptSlot(slot).sleep, 100);
        SetFastForward(c.fastForward);
        // This tick sets the point that the next frame measures elapsed time from.
        EngineTick();  // a frame right after the start: time measured from here
        // Timers that start at 10, -3 and 0 show that each one gains the same amount, negative
        // values included.
        SetGlobalVar(kVarTimer1, 10);
        SetGlobalVar(kVarTimer2, -3);
        SetGlobalVar(kVarTimer3, 0);
        const int32_t sleepBefore = GetScriptSlot(slot).sleep;

        clock->Advance(c.elapsedMs);
        EngineTick();
        EXPECT_EQ(GetGlobalVar(kVarTimer1), 10 + c.timerGrowth);
        EXPECT_EQ(GetGlobalVar(kVarTimer2), -3 + c.timerGrowth);
        EXPECT_EQ(GetGlobalVar(kVarTimer3), c.timerGrowth);
        EXPECT_EQ(GetScriptSlot(slot).sleep, sleepBefore - c.sleepLoss);
    }
}

TEST_F(EngineTest, FrameMeasuredDuringAPauseDoesNotWrapTheTimeAfterTheResume) {
    Install(TestGame(folder));
    StartGame();
    StartScript(kSleeperScript, 0, 0, 0, nullptr);
    const int slot = SleeperSlot();
    EngineTick();
    PauseClock(1);
    clock->Advance(3000);
    // The 3000 ms before this frame and the 5000 ms after it fall inside the pause, so neither
    // reaches the timers.
    EngineTick();  // a frame inside the pause
    clock->Advance(5000);
    PauseClock(0);
    const int32_t timer = GetGlobalVar(kVarTimer1);
    const int32_t sleep = GetScriptSlot(slot).sleep;
    clock->Advance(10);
    EngineTick();
    // 10 ms after the resume is less than a jiffy, so the timer stays the same and the sleeper
    // loses only the minimum of 1.
    EXPECT_EQ(GetGlobalVar(kVarTimer1), timer);
    EXPECT_EQ(GetScriptSlot(slot).sleep, sleep - 1);
}

TEST_F(EngineTest, MinimumFrameLengthOutsideItsRangeIsFatalInTheNextFrame) {
    Install(TestGame(folder));
    StartGame();
    // 0 and 600 are accepted. 601 and -1 end the next frame with a fatal error that names the
    // value.
    for (int32_t value : {0, 600}) {
        SetGlobalVar(kVarMinFrameJiffies, value);
        EXPECT_EQ(FatalText([] { EngineTick(); }), "<no fatal error>");
    }
    for (int32_t value : {601, -1}) {
        SetGlobalVar(kVarMinFrameJiffies, value);
        EXPECT_THAT(FatalText([] { EngineTick(); }),
                    HasSubstr("Illegal min-jiffies (" + std::to_string(value) + ")"));
    }
}

// Collects the step names that the frame observer reports, in the order of the calls.
std::vector<std::string> g_steps;
void RecordStep(const char* name) {
    g_steps.emplace_back(name);
}

TEST_F(EngineTest, FrameRunsItsStepsInOrderAndEndsEarlyWithoutARoomOrOnRestart) {
    // Steps that run in every frame. A pending restart request ends the frame after
    // EndOnRestartRequest.
    const std::vector<std::string> common = {"GetArrowKeyState",
                                             "UpdateVideo",
                                             "UserCodeStartOfFrame",
                                             "CountJiffies",
                                             "ProcessHotKeys",
                                             "SetInputVariables",
                                             "AnswerSaveLoadRequest",
                                             "RedrawAfterSaveLoad",
                                             "UpdateSounds",
                                             "FlushDeferredScriptStarts",
                                             "RunScripts",
                                             "RunInputAndSentenceScripts",
                                             "EndOnRestartRequest"};
    std::vector<std::string> noRoom = common;
    noRoom.insert(noRoom.end(), {"HideCursor", "ProcessTalk", "DrawQueuedWizImages", "CopyBuffersToVideo",
                                 "ProcessSoundQue", "RememberCameraPosition"});
    std::vector<std::string> withRoom = common;
    // Steps that follow in a frame with a room. MarkSpritesOverRedrawnStrips and DrawSprites run
    // twice: once before the actors are drawn and once after the aux queue is flushed.
    withRoom.insert(withRoom.end(), {"WalkActors",
                                     "MoveCamera",
                                     "CopyObjectStates",
                                     "ProcessTalk",
                                     "DrawRoomBackground",
                                     "DrawQueuedObjects",
                                     "InvalidateChangedSprites",
                                     "BuildActiveSpriteList",
                                     "MarkActorsForRedraw",
                                     "RedrawActorStrips",
                                     "EraseQueuedAuxRects",
                                     "MarkSpritesOverRedrawnStrips",
                                     "DrawSprites",
                                     "DrawActors",
                                     "ClearFullRedraw",
                                     "ZVFlushAuxQueue",
                                     "MarkSpritesOverRedrawnStrips",
                                     "DrawSprites",
                                     "ClearDirtyRects",
                                     "UpdatePalette",
                                     "FinishRoomChange",
                                     "StartFrameScript",
                                     "CopyBuffersToVideo",
                                     "ScriptWindowsUpdate",
                                     "ProcessSoundQue",
                                     "RememberCameraPosition",
                                     "SetCursorVisible",
                                     "AnimateSprites",
                                     "UserCodeEndOfFrame"});

    Install(TestGame(folder));
    StartGame();
    SetGlobalVar(kVarFrameScript, kFrameScript);
    SetFrameStepObserver(RecordStep);

    // No room: scripts run, the per-frame script does not start.
    g_steps.clear();
    EngineTick();
    EXPECT_EQ(g_steps, noRoom);
    // The boot script still runs its frame without a room, but the per-frame script does not
    // start.
    EXPECT_EQ(GetGlobalVar(kBootFramesVar), 2);
    EXPECT_EQ(GetGlobalVar(kFrameScriptVar), 0);

    // A room: the per-frame script starts, with or without painting.
    SetCurrentRoom(1);
    // The step list is the same whether the frame paints or not.
    for (int paint : {1, 0}) {
        g_steps.clear();
        EngineFrame(paint);
        EXPECT_EQ(g_steps, withRoom);
    }
    // The per-frame script ran once in each of the two frames with a room.
    EXPECT_EQ(GetGlobalVar(kFrameScriptVar), 2);

    // A restart request ends the frame after the scripts, and tells the
    // system event script.
    SetGlobalVar(kVarSystemEventScript, kEventScript);
    // RequestRestart runs the system event script at once, with 1003 as its second argument.
    RequestRestart(0, 0);
    EXPECT_EQ(GetGlobalVar(kEventArgVar), 1003);
    g_steps.clear();
    EngineTick();
    EXPECT_EQ(g_steps, common);
    // The frame ended before StartFrameScript, so the per-frame script did not run again.
    EXPECT_EQ(GetGlobalVar(kFrameScriptVar), 2);
    // Cleared before the test ends, so later frames do not record into g_steps.
    SetFrameStepObserver(nullptr);
}

// A sprite in a frame with a room is drawn and then moved by its velocity;
// without a room, or in a build without sprites, the passes do nothing.
TEST_F(EngineTest, SpritesAreDrawnAndMovedOnlyInFramesWithARoom) {
    GameBuilder g = TestGame(folder);
    // Image glob 1 holds a 2×2 image for sprite 1 to show.
    g.AddGlob(kGlobImages, 1, testkit::MakeWizImage(testkit::RawWizState({9, 9, 9, 9}, 2, 2)), 1);
    Install(g);
    StartGame();
    SetSpriteImage(1, 1);
    SetSpritePosition(1, 10, 20);
    SetSpriteVelocity(1, 1, 0);

    // Without a room the sprite is neither drawn nor moved.
    EngineTick();
    EXPECT_EQ(SpriteAt(1).drawnImage, 0);
    EXPECT_EQ(GetSpritePosition(1).x, 10);

    SetCurrentRoom(1);
    EngineTick();
    // The sprite is drawn at x 10 and then moved by its velocity to 11. The next frame draws it at
    // 11.
    EXPECT_EQ(SpriteAt(1).drawnImage, 1);
    EXPECT_EQ(SpriteAt(1).drawnX, 10);
    EXPECT_EQ(GetSpritePosition(1).x, 11);
    EngineTick();
    EXPECT_EQ(SpriteAt(1).drawnX, 11);

    ResetAll();
    ASSERT_TRUE(InitClock());
    Install(g);
    // Build k80 has no sprites, so none exist and none are active, even with a room.
    StartGame(BuildId::k80);
    EXPECT_EQ(SpriteCount(), 0);
    SetCurrentRoom(1);
    EngineTick();
    EXPECT_EQ(ActiveSpriteCount(), 0);
}

TEST_F(EngineTest, CursorShowsByItsCountOnlyWithARoomAndAResetHidesIt) {
    Install(TestGame(folder));
    StartGame();
    EXPECT_EQ(CursorShowCount(), 0);
    EXPECT_FALSE(CursorShown());
    struct Case {
        int room;
        int32_t count;
        bool shown;
    };
    // The cursor shows only with a room and a count above 0. The visibility is first set opposite
    // to the expected result, so each frame has to set it itself.
    const Case cases[] = {{1, 1, true}, {0, 1, false}, {1, 2, true}, {1, 0, false}, {1, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.room << " " << c.count);
        SetCurrentRoom(c.room);
        SetCursorShowCount(c.count);
        PC_SetCursorVisible(c.shown ? 0 : 1);
        EngineTick();
        EXPECT_EQ(CursorShown(), c.shown);
        EXPECT_EQ(CursorShowCount(), c.count);
    }
    SetCursorShowCount(1);
    EngineTick();
    // A restart sets the show count back to 0 and hides the cursor.
    EngineRestart();
    EXPECT_EQ(CursorShowCount(), 0);
    EXPECT_FALSE(CursorShown());
}

TEST_F(EngineTest, ResetLaysOutTheScreensAndShowsTheTestPalette) {
    struct Case {
        BuildId build;
        int scriptPalettes;
    };
    // Build k90r sets up no script palettes. The other two builds set up 6.
    const Case cases[] = {{BuildId::k99r, 6}, {BuildId::k90r, 0}, {BuildId::k80, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(ProfileFor(c.build).name);
        ResetAll();
        ASSERT_TRUE(InitClock());
        Install(TestGame(folder));
        StartGame(c.build);
        EXPECT_EQ(PaletteCount(), c.scriptPalettes);
        EXPECT_EQ(GetVirtualScreen(0).height, 480u);
        // Screen 0 is 480 rows high and screen 3 is 13. Buffer glob 4 holds screen 3's 640 × 13
        // pixels.
        EXPECT_EQ(GetVirtualScreen(3).height, 13u);
        EXPECT_EQ(GetGlobHeapSize(kGlobBuffer, 1), 640 * 480 + 2560);
        EXPECT_EQ(GetGlobHeapSize(kGlobBuffer, 4), 640 * 13);

        // Handed over once, whole: ramps of grey, red, green and blue. The
        // display, not started here, copied nothing in its test: the first
        // copy to the window sets them.
        EXPECT_EQ(DisplayPaletteHandOvers(), 0);
        // The first copy to the window hands the palette over once and leaves nothing marked
        // dirty.
        CopyBuffersToVideo();
        EXPECT_EQ(DisplayPaletteHandOvers(), 1);
        EXPECT_EQ(PaletteDirtyHigh(), -1);
        struct Entry {
            int index;
            uint8_t r, g, b;
        };
        // Each ramp's value is the index minus the ramp's start. For example, 70 is red 6 (70 −
        // 64), 130 is green 2 (130 − 128) and 200 is blue 8 (200 − 192). Index 255 is white.
        const Entry entries[] = {{0, 0, 0, 0},   {1, 1, 1, 1},    {63, 63, 63, 63},
                                 {64, 0, 0, 0},  {70, 6, 0, 0},   {130, 0, 2, 0},
                                 {200, 0, 0, 8}, {254, 0, 0, 62}, {255, 255, 255, 255}};
        for (const Entry& e : entries) {
            // The display palette takes three bytes, red, green and blue, per entry.
            const uint8_t* shown = LastDisplayPalette() + 3 * e.index;
            EXPECT_EQ(shown[0], e.r) << e.index;
            EXPECT_EQ(shown[1], e.g) << e.index;
            EXPECT_EQ(shown[2], e.b) << e.index;
        }
    }
}

// A restart lays the screens out again over buffers the game has drawn in,
// whether screen 0 kept its rows (its buffers stay where they are through
// every layout) or had a band of its own: both come out whole in the fill
// colour.
TEST_F(EngineTest, RestartLeavesScreenZeroFilledWholeOverWhatTheGameDrew) {
    // Screen 0 is laid out once with its band at the top and once with its band from row 448.
    for (int bandTop : {0, 448}) {
        SCOPED_TRACE(bandTop);
        ResetAll();
        ASSERT_TRUE(InitClock());
        Install(TestGame(folder));
        StartGame();
        SetupVirtualScreens(0, bandTop, 640, 480);
        // Buffer globs 1 and 5: screen 0's pixels and background.
        for (int glob : {1, 5})
            std::memset(GetGlobAddr(kGlobBuffer, glob), 0xAB, GetVirtualScreen(0).bufferSize);
        EngineRestart();
        ASSERT_EQ(GetVirtualScreen(0).height, 480u);
        for (int glob : {1, 5}) {
            const uint8_t* pixels = GetGlobAddr(kGlobBuffer, glob);
            // Every one of the 640 × 480 bytes must be the fill colour 0 after the restart.
            EXPECT_EQ(std::count(pixels, pixels + 640 * 480, 0), 640 * 480) << "buffer " << glob;
        }
    }
}

TEST_F(EngineTest, OnlyAPaintedFrameWithARoomHandsAChangedPaletteOver) {
    Install(TestGame(folder));
    StartGame();
    struct Case {
        int room;
        int paint;
        bool changed;
        int handOvers;
    };
    // Only the painted frame with a room and a changed palette hands the palette over once.
    // Without a room, without painting, or with nothing changed there is no hand-over.
    const Case cases[] = {{0, 1, true, 0}, {1, 0, true, 0}, {1, 1, true, 1}, {1, 1, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.room << " " << c.paint << " " << c.changed);
        SetCurrentRoom(c.room);
        // Whatever was still to hand over reaches the display first.
        UpdatePalette();
        CopyBuffersToVideo();
        ResetDisplay();
        if (c.changed) {
            // Two entries are changed so that the palette has something to hand over.
            SetPaletteColor(3, 1, 2, 3);
            SetPaletteColor(9, 1, 2, 3);
        }
        EngineFrame(c.paint);
        EXPECT_EQ(DisplayPaletteHandOvers(), c.handOvers);
    }
}

TEST_F(EngineTest, DisplayTestNotesASlowDisplayInTheMachineSettings) {
    struct Case {
        int passes;
        bool noted;
    };
    // Fewer than 10 passes write the slow-display note. 10 or more leave no note. The pass count
    // is always kept in the machine variable and in the machine settings.
    const Case cases[] = {{0, true}, {9, true}, {10, false}, {60, false}};
    Install(TestGame(folder));
    StartGame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.passes);
        WriteProfileString(nullptr, kMachineSection, kKeyVideoSpeedMsg, "");
        RecordDisplaySpeedResult(c.passes);
        EXPECT_EQ(GetGlobalVar(kVarMachine58), c.passes);
        EXPECT_EQ(ReadProfileInt(nullptr, kMachineSection, kKeyLastVideoSpeedResult, -1), c.passes);
        const char* note = ReadProfileString(nullptr, kMachineSection, kKeyVideoSpeedMsg, nullptr);
        if (c.noted) {
            ASSERT_NE(note, nullptr);
            EXPECT_STREQ(note,
                         "Video card is slower than 10 frames/second -- you may notice video slowdowns.");
        } else {
            EXPECT_EQ(note, nullptr);
        }
    }
}

}  // namespace
