// The message loop over a small game, headless, on the real clock: the idle
// pass sleeps until the frame's deadline and wakes for events, and a paused
// game handles its events without running frames.
#include "SrcPWin/message_loop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "SrcPWin/main_window.h"
#include "SrcPWin/mixer.h"
#include "SrcPWin/own_mixer.h"
#include "SrcPWin/sys/data_file_names.h"
#include "SrcPWin/sys/file_handles.h"
#include "SrcPWin/sys/setting_keys.h"
#include "SrcPWin/sys/settings.h"
#include "core/build_profile.h"
#include "core/time_base.h"
#include "engine/engine.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/background_loader.h"
#include "store/globs.h"
#include "testkit/fake_wave_out.h"
#include "testkit/game_builder.h"
#include "testkit/game_state.h"
#include "testkit/masked_file.h"
#include "testkit/patterned_globs.h"
#include "testkit/script_assembler.h"
#include "testkit/test_env.h"

namespace {

constexpr char kBase[] = "loopgame";
constexpr int kWakeTimer = 9;  // a window timer the window procedure ignores
constexpr int kQueuedScript = 5;
constexpr uint32_t kQueuedSize = 6000;

std::vector<uint32_t> g_frameStarts;
size_t g_framesWanted = 0;

// The system clock, remembering on each thread the last reading it gave
// there. The loop reads the clock for a frame's start just before the frame's
// first step, and reads it no more on the way there: in that step the last
// reading is the start itself, however late a busy machine lets the step run.
thread_local uint32_t t_lastReading = 0;
uint32_t RememberedClock() {
    t_lastReading = platform::SystemClockMs();
    return t_lastReading;
}

// The first step of each frame notes the frame's start; the last frame wanted
// asks the loop to end.
void NoteFrame(const char* step) {
    if (std::string(step) != "GetArrowKeyState") return;
    g_frameStarts.push_back(t_lastReading);
    if (g_frameStarts.size() == g_framesWanted) platform::PostQuitEvent();
}

class MessageLoopTest : public testing::Test {
protected:
    void SetUp() override {
        ResetAll();
        const std::string folder = testkit::MakeTempDir("message_loop");
        testkit::ScriptAssembler boot;
        boot.Label("top").BreakHere().Jump("top");
        testkit::GameBuilder game(kBase, folder);
        game.AddRoom(1, "start");
        game.AddScript(1, boot.Finish());
        testkit::AddPatternedGlobs(game, kGlobScript, "SCRP", {kQueuedScript}, kQueuedSize);
        game.Write();
        game.WriteSettings();
        SetGameSection(kBase);
        SetProgramLocation("/nowhere/", "program");
        SetupDataFileNames();
        PutIniInt(kKeyHeapSize, 1 << 20);
        ASSERT_TRUE(InitClock());
        EngineStart();
        EngineReset();
        ASSERT_TRUE(platform::CreateMainWindow(kMainWindowTitle));
        platform::WindowEvent activate;
        activate.kind = platform::WindowEventKind::kActivateApp;
        activate.active = 1;
        MainWndProc(activate);
        g_frameStarts.clear();
        SetFrameStepObserver(NoteFrame);
    }
    void TearDown() override {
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
};

TEST_F(MessageLoopTest, FramesKeepTheirDeadlinesWhileEventsWakeTheWait) {
    struct Case {
        int jiffies;
        uint32_t lengthMs;
    };
    const Case cases[] = {{3, 50}, {1, 16}, {0, 0}};
    // Read by the loop's thread only; the other threads' readings (the
    // window timer's) do not touch what the frames note.
    struct SourceInstalled {
        platform::ClockSource previous = platform::SetClockSource(RememberedClock);
        ~SourceInstalled() { platform::SetClockSource(previous); }
    } remembered;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jiffies);
        SetGlobalVar(kVarMinFrameJiffies, c.jiffies);
        // Events come far more often than frames: each ends a wait early.
        platform::StartWindowTimer(kWakeTimer, 7);
        g_frameStarts.clear();
        g_framesWanted = 5;
        const uint32_t loopStart = platform::ClockMs();
        ASSERT_EQ(RunMessageLoop(), LoopEnd::kQuit);
        ASSERT_EQ(g_frameStarts.size(), g_framesWanted);
        EXPECT_GE(g_frameStarts[0] - loopStart, c.lengthMs);
        for (size_t i = 1; i < g_frameStarts.size(); ++i)
            EXPECT_GE(g_frameStarts[i] - g_frameStarts[i - 1], c.lengthMs) << i;
        platform::StopWindowTimer(kWakeTimer);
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
    ASSERT_EQ(RunMessageLoop(), LoopEnd::kQuit);
    EXPECT_GT(stream.sd.nextFileReadPos, 65536);
    EXPECT_LE(stream.sd.nextFileReadPos, 2 * 65536);
}

// With nothing for the spooler to do, the idle pass hands the frame's spare
// time beyond the margin to the background loader.
TEST_F(MessageLoopTest, TheIdlePassReadsQueuedGlobsAhead) {
    QL_QueueGlobForLoad(kGlobScript, kQueuedScript, 0);
    ASSERT_TRUE(QL_IsGlobInQueue(kGlobScript, kQueuedScript));
    SetGlobalVar(kVarMinFrameJiffies, 6);  // 100 ms frames, 30 ms of them kept back
    g_framesWanted = 8;
    ASSERT_EQ(RunMessageLoop(), LoopEnd::kQuit);
    EXPECT_FALSE(QL_IsGlobInQueue(kGlobScript, kQueuedScript));
    const testkit::Bytes want = testkit::PatternedGlob("SCRP", kQueuedScript, kQueuedSize);
    const uint8_t* p = GetRawGlobAddr(kGlobScript, kQueuedScript);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::memcmp(p, want.data(), want.size()), 0);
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
