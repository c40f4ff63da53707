// The message loop over a small game, headless, on the fake clock: the idle
// pass waits until the frame's deadline and wakes for events, and a paused
// game handles its events without running frames. The clock moves on a
// millisecond at each reading, so that every wait ends by itself and the
// times a test sees are those the loop worked with, whatever the machine's
// load.
#include "shell/message_loop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/build_profile.h"
#include "core/time_base.h"
#include "devices/main_window.h"
#include "devices/sound_out/mixer.h"
#include "devices/sound_out/own_mixer.h"
#include "engine/engine.h"
#include "net/net_play.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "script/plugin_host.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "shell/startup.h"
#include "shell/window_events.h"
#include "store/background_loader.h"
#include "store/globs.h"
#include "system/data_file_names.h"
#include "system/file_handles.h"
#include "system/setting_keys.h"
#include "system/settings.h"
#include "testkit/fake_clock.h"
#include "testkit/fake_wave_out.h"
#include "testkit/game_builder.h"
#include "testkit/game_state.h"
#include "testkit/masked_file.h"
#include "testkit/net_hub.h"
#include "testkit/patterned_globs.h"
#include "testkit/script_assembler.h"
#include "testkit/test_env.h"

namespace {

constexpr char kBase[] = "loopgame";
constexpr int kWakeTimer = 9;  // a window timer the window procedure ignores
constexpr int kQueuedScript = 5;
constexpr uint32_t kQueuedSize = 6000;
// The script a peer's start runs, and the variable it counts its runs in.
constexpr int kRemoteScript = 7;
constexpr int kRemoteRuns = 250;

// What a frame's first step sees: the clock's last reading, which is the
// frame's start (the loop reads the clock for it just before the step), the
// length the loop measured for the frame before, and whether the queued glob
// still waits in the loader's queue.
struct FrameNote {
    uint32_t start;
    int32_t lastLength;
    bool queued;
};
std::vector<FrameNote> g_frames;
size_t g_framesWanted = 0;
uint32_t g_lastReading = 0;
// A loop that runs no frames any more gets a quit when the clock reaches
// this (0: never), so that the test fails instead of hanging.
uint32_t g_giveUpAt = 0;

void NoteReading(uint32_t now) {
    g_lastReading = now;
    if (g_giveUpAt != 0 && now == g_giveUpAt) platform::PostQuitEvent();
}

// The first step of each frame notes the frame; the last frame wanted asks
// the loop to end.
void NoteFrame(const char* step) {
    if (std::string(step) != "GetArrowKeyState") return;
    g_frames.push_back({g_lastReading, GetGlobalVar(kVarLastFrameLength),
                        QL_IsGlobInQueue(kGlobScript, kQueuedScript)});
    if (g_frames.size() == g_framesWanted) platform::PostQuitEvent();
}

class MessageLoopTest : public testing::Test {
protected:
    explicit MessageLoopTest(BuildId build = BuildId::k99r) : build_(build) {}

    void SetUp() override {
        ResetAll();
        SelectBuild(build_);
        const std::string folder = testkit::MakeTempDir("message_loop");
        testkit::ScriptAssembler boot;
        boot.Label("top").BreakHere().Jump("top");
        testkit::GameBuilder game(kBase, folder);
        game.AddRoom(1, "start");
        game.AddScript(1, boot.Finish());
        testkit::ScriptAssembler remote;
        remote.IncVariable(testkit::Global(kRemoteRuns)).EndScript();
        game.AddScript(kRemoteScript, remote.Finish());
        testkit::AddPatternedGlobs(game, kGlobScript, "SCRP", {kQueuedScript}, kQueuedSize);
        game.Write();
        game.WriteSettings();
        SetGameSection(kBase);
        SetProgramLocation("/nowhere/", "program");
        SetupDataFileNames();
        PutIniInt(kKeyHeapSize, 1 << 20);
        // Engine time is the fake clock's from here on.
        ASSERT_TRUE(InitClock());
        PlatformStartLoader();
        EngineStart();
        EngineReset();
        ASSERT_TRUE(platform::CreateMainWindow(kMainWindowTitle));
        platform::WindowEvent activate;
        activate.kind = platform::WindowEventKind::kActivateApp;
        activate.active = 1;
        MainWndProc(activate);
        g_frames.clear();
        SetFrameStepObserver(NoteFrame);
        g_giveUpAt = 0;
        clock_.AutoAdvance(true, NoteReading);
    }
    void TearDown() override {
        clock_.AutoAdvance(false);
        SetFrameStepObserver(nullptr);
        platform::StopWindowTimer(kWakeTimer);
        platform::DestroyMainWindow();
        platform::WindowEvent e;
        while (platform::PollWindowEvent(&e)) {
        }
        ResetAll();
    }

    static void ResetAll() {
        ResetMessageLoopState();
        ResetMainWindowState();
        testkit::ResetGameState();
        SelectBuild(BuildId::k99r);
    }

    // Runs the loop; one that has not ended after ceilingMs of the clock is
    // ended.
    static LoopEnd RunLoopFor(uint32_t ceilingMs) {
        g_giveUpAt = platform::ClockMs() + ceilingMs;
        const LoopEnd end = RunMessageLoop();
        g_giveUpAt = 0;
        return end;
    }

    testkit::FakeClock clock_{1000};
    BuildId build_;
};

// Frames of 3, 1 and 0 jiffies while a window timer's events end the idle
// pass's wait more often than frames are due. Each frame starts at the
// deadline the loop computed from the start of the frame before
// (FrameDeadline) or, where the frame before ran past it, once that one
// ended; never before, and in the pass that finds it due: an event that ends
// the wait hands the window procedure its event, and the next pass waits on
// for the same deadline instead of starting the frame or a new wait.
TEST_F(MessageLoopTest, FramesKeepTheirDeadlinesWhileEventsWakeTheWait) {
    // A pass reads the clock a few times; the next event comes later than
    // that after the deadline.
    constexpr uint32_t kWakePeriodMs = 11;
    for (int jiffies : {3, 1, 0}) {
        SCOPED_TRACE(jiffies);
        SetGlobalVar(kVarMinFrameJiffies, jiffies);
        platform::StartWindowTimer(kWakeTimer, kWakePeriodMs);
        g_frames.clear();
        g_framesWanted = 5;
        const uint32_t loopStart = platform::ClockMs();
        ASSERT_EQ(RunLoopFor(5000), LoopEnd::kQuit);
        platform::StopWindowTimer(kWakeTimer);
        ASSERT_EQ(g_frames.size(), g_framesWanted);
        uint32_t before = loopStart, beforeEnded = loopStart;
        for (size_t i = 0; i < g_frames.size(); ++i) {
            SCOPED_TRACE(i);
            const uint32_t start = g_frames[i].start;
            if (i > 0) beforeEnded = before + static_cast<uint32_t>(g_frames[i].lastLength);
            const uint32_t deadline = FrameDeadline(before, jiffies);
            const uint32_t due = static_cast<int32_t>(beforeEnded - deadline) > 0 ? beforeEnded : deadline;
            EXPECT_GE(static_cast<int32_t>(start - deadline), 0) << "started before its deadline";
            EXPECT_LT(static_cast<int32_t>(start - due), static_cast<int32_t>(kWakePeriodMs))
                << "started " << start - due << " ms after it was due";
            before = start;
        }
    }
}

// The idle pass gives a stream that has begun to run short the frame's
// spare time: the first pass brings the drive to where it will read, the
// later ones read.
TEST_F(MessageLoopTest, TheIdlePassReadsStreamsAhead) {
    SetMixerType(1);
    ASSERT_EQ(mixer::InitMyMixer(std::make_unique<testkit::FakeWaveOut>()), 1);
    const std::string path = testkit::MakeTempDir("message_loop_stream") + "/stream.raw";
    testkit::WritePlainFile(path, testkit::Bytes(300000, 90));
    const int file = PF_Open(path.c_str(), "rb", 0);
    ASSERT_EQ(mixer::StartSpoolingChannel(0, file, 300000, 11025, 255, 0, 1), 1);
    mixer::MixerChannel& stream = mixer::State().channels[0];
    stream.nextReadPosition = 20000;  // 45536 bytes read ahead of it
    SetGlobalVar(kVarMinFrameJiffies, 3);
    g_framesWanted = 4;
    ASSERT_EQ(RunLoopFor(5000), LoopEnd::kQuit);
    EXPECT_GT(stream.sd.nextFileReadPos, 65536);
    EXPECT_LE(stream.sd.nextFileReadPos, 2 * 65536);
}

// With nothing for the spooler to do, the idle pass hands the frame's spare
// time beyond the margin to the background loader: the pass before the
// first frame takes up the glob's row, and the next one, with 100 ms frames
// and 30 ms of them kept back, has time enough at the drive's speed for all
// of its bytes.
TEST_F(MessageLoopTest, TheIdlePassReadsQueuedGlobsAhead) {
    QL_QueueGlobForLoad(kGlobScript, kQueuedScript, 0);
    ASSERT_TRUE(QL_IsGlobInQueue(kGlobScript, kQueuedScript));
    // The premise: the spare time, less the few milliseconds of the pass's
    // own clock readings, covers the glob.
    ASSERT_LT(static_cast<int32_t>(kQueuedSize), (100 - 30 - 10) * testkit::kPresetDriveSpeed);
    SetGlobalVar(kVarMinFrameJiffies, 6);
    g_framesWanted = 2;
    ASSERT_EQ(RunLoopFor(5000), LoopEnd::kQuit);
    ASSERT_EQ(g_frames.size(), 2u);
    EXPECT_TRUE(g_frames[0].queued);
    EXPECT_FALSE(g_frames[1].queued);
    EXPECT_FALSE(QL_IsGlobInQueue(kGlobScript, kQueuedScript));
    const testkit::Bytes want = testkit::PatternedGlob("SCRP", kQueuedScript, kQueuedSize);
    const uint8_t* p = GetRawGlobAddr(kGlobScript, kQueuedScript);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::memcmp(p, want.data(), want.size()), 0);
}

std::vector<int32_t> g_burnTimes;
void RecordBurnTime(void*, int32_t msecsLeft) {
    g_burnTimes.push_back(msecsLeft);
}

// The plug-in's burn-time entry gets the time left of each idle pass that
// finds some, never a pass that finds none: with 0-jiffy frames no pass has
// time left, with 3-jiffy frames (50 ms) the passes before each frame do.
// A plug-in without the entry (brelt90r never looks it up) gets nothing.
TEST_F(MessageLoopTest, TheIdlePassGivesThePluginOnlyPositiveTimeLeft) {
    int marker = 0;
    struct Case {
        int jiffies;
        bool hasEntry;
        bool called;
    };
    for (const Case& c : {Case{0, true, false}, Case{3, true, true}, Case{3, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.jiffies << " jiffies, entry " << c.hasEntry);
        AttachPlugin({.library = &marker, .burnTime = c.hasEntry ? RecordBurnTime : nullptr});
        g_burnTimes.clear();
        SetGlobalVar(kVarMinFrameJiffies, c.jiffies);
        g_frames.clear();
        g_framesWanted = 3;
        ASSERT_EQ(RunLoopFor(5000), LoopEnd::kQuit);
        EXPECT_EQ(!g_burnTimes.empty(), c.called);
        for (int32_t left : g_burnTimes) {
            EXPECT_GT(left, 0);
            EXPECT_LE(left, 50);
        }
    }
    AttachPlugin({});
}

// The game has joined a session on the in-memory network as "Bob"; each
// case queues a peer's start for it and runs two frames.
class NetMessageLoopTest : public MessageLoopTest {
protected:
    explicit NetMessageLoopTest(BuildId build = BuildId::k90r) : MessageLoopTest(build) {}

    void SetUp() override {
        MessageLoopTest::SetUp();
        testkit::NetHub& hub = testkit::NetHub::Get();
        hub.Reset();
        hub.HostSession(NetApplicationId(), "alpha", {"Ann"});
        ASSERT_EQ(AttachNetCompanion(hub.Table()), 1);
        ASSERT_EQ(PN_EnumConnections(), 1);
        ASSERT_EQ(PN_SelectConnection(0), 1);
        ASSERT_EQ(PN_ScanSessions(), 1);
        ASSERT_EQ(PN_JoinSession(0), 1);
        ASSERT_EQ(PN_CreatePlayer("Bob"), 1);
        SetGlobalVar(kVarRemoteStartScript, kRemoteScript);
        SetGlobalVar(kVarMinFrameJiffies, 3);
    }
    void TearDown() override {
        SetFastForward(false);
        PN_DeinitNetSubSystem();
        testkit::NetHub::Get().Reset();
        MessageLoopTest::TearDown();
    }

    // Whether a start queued now is handled within two frames.
    bool StartHandled() {
        testkit::NetHub& hub = testkit::NetHub::Get();
        const testkit::Bytes start = {1, 0, 0, 0, 0, 0, 0, 0};
        EXPECT_TRUE(hub.Deliver(hub.sessions[0].players[0].id, PN_GetLocalPlayer(), start));
        const int32_t runs = GetGlobalVar(kRemoteRuns);
        g_frames.clear();
        g_framesWanted = 2;
        EXPECT_EQ(RunLoopFor(5000), LoopEnd::kQuit);
        const bool handled = GetGlobalVar(kRemoteRuns) == runs + 1;
        EXPECT_EQ(hub.queues[0].empty(), handled);
        hub.queues[0].clear();
        return handled;
    }
};

TEST_F(NetMessageLoopTest, TheIdlePassHandlesMessagesUnlessFastForward) {
    SetFastForward(true);
    EXPECT_FALSE(StartHandled());
    SetFastForward(false);
    EXPECT_TRUE(StartHandled());
}

class NewestBuildMessageLoopTest : public NetMessageLoopTest {
protected:
    NewestBuildMessageLoopTest() : NetMessageLoopTest(BuildId::k99r) {}
};

TEST_F(NewestBuildMessageLoopTest, TheIdlePassNeverPolls) {
    EXPECT_FALSE(StartHandled());
}

using MessageLoopDeathTest = MessageLoopTest;

// The kill-switch timer stands for an event that comes while the game waits
// without the focus: the loop must hand it to the window procedure (which
// ends the process, the play-test file being there) and run no frame.
TEST_F(MessageLoopDeathTest, APausedGameHandlesEventsAndRunsNoFrame) {
    platform::WindowEvent kill;
    kill.kind = platform::WindowEventKind::kKillFocus;
    MainWndProc(kill);
    ASSERT_FALSE(HasGameFocus());
    SetGlobalVar(kVarMinFrameJiffies, 1);
    const std::string folder = testkit::MakeTempDir("message_loop_paused");
    EXPECT_EXIT(
        {
            SetFrameStepObserver([](const char*) { std::_Exit(5); });
            if (chdir(folder.c_str()) != 0) std::_Exit(6);
            std::ofstream("diedie.die") << "";
            platform::StartWindowTimer(kKillSwitchTimer, 100);
            RunMessageLoop();
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
