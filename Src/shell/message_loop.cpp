#include "shell/message_loop.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/build_profile.h"
#include "core/time_base.h"
#include "devices/input.h"
#include "devices/main_window.h"
#include "devices/script_windows.h"
#include "devices/sound_out/mixer.h"
#include "devices/video.h"
#include "engine/engine.h"
#include "net/net_messages.h"
#include "platform/clock.h"
#include "platform/stop_signals.h"
#include "platform/window.h"
#include "script/plugin_host.h"
#include "script/restart_request.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "shell/window_events.h"
#include "store/background_loader.h"

namespace {

constexpr int kAverageRing = 15;

struct LoopState {
    uint32_t frameStart = 0;
    uint32_t frameCounter = 0;
    int showAverageMsecs = 0;
    int32_t ring[kAverageRing] = {};
    bool inFrame = false;
    bool firstFrameTold = false;
};

LoopState g_loop;

int32_t TimeLeft(uint32_t deadline) {
    return static_cast<int32_t>(deadline - GetClockMs());
}

// When BRELT_FIRST_FRAME names a file, a line is written there once the
// process's first frame has been copied to the window: a harness that starts
// the program learns when the start is over.
void TellFirstFrameOnRequest() {
    if (g_loop.firstFrameTold) return;
    g_loop.firstFrameTold = true;
    const char* path = std::getenv("BRELT_FIRST_FRAME");
    if (!path || !*path) return;
    if (std::FILE* f = std::fopen(path, "w")) {
        std::fputs("first frame\n", f);
        std::fclose(f);
    }
}

}  // namespace

bool FrameMayRun() {
    if (!IsAppActive() || !HasGameFocus()) return false;
    if (platform::MainWindowMinimised()) return false;
    // The focus must be in one of the game's own windows (the main window, a
    // window of the plug-in or a script window), unless the game runs
    // whatever has the focus.
    if (AlwaysRun() != 0 || platform::MainWindowHasFocus()) return true;
    const unsigned long foreign = platform::ForeignFocusX11Id();
    if (foreign != 0 && CallIsUserCodeWindow(foreign) != 0) return true;
    return PSWNDWIN_IsScriptWindow(platform::FocusWindow());
}

namespace {

void RunFrame() {
    g_loop.frameStart = GetClockMs();
    {
        FrameScope frame;
        EngineTick();
    }
    int32_t length = static_cast<int32_t>(GetClockMs() - g_loop.frameStart);
    SetGlobalVar(kVarLastFrameLength, length);
    ++g_loop.frameCounter;
    TellFirstFrameOnRequest();
    if (g_loop.showAverageMsecs) {
        g_loop.ring[g_loop.frameCounter % kAverageRing] = length;
        int32_t sum = 0;
        for (int32_t v : g_loop.ring) sum += v;
        WindowTitlePrintf("m=%04d:a=%04d", length, sum / kAverageRing);
    }
}

// One pass with no event waiting. The sound spooler reads ahead and the
// mixer queues its output first; the plug-in gets the time left, if any;
// then, when the spooler had nothing to do, the background loader reads
// resources ahead in the frame's spare time, less the margin it keeps. The rest
// of the spare time is spent waiting for the deadline. The wait sleeps
// on the window's events instead of spinning on the clock, and an event that
// comes in it ends the pass at once: it is returned for the window procedure,
// and the next pass waits on for the same deadline.
bool IdlePass(platform::WindowEvent* event) {
    VideoWait();
    TrackMouseOutsideClient();
    const int32_t minFrameJiffies = GetGlobalVar(kVarMinFrameJiffies);
    uint32_t deadline = FrameDeadline(g_loop.frameStart, minFrameJiffies);
    const int margin = QL_MinMSecNeeded();
    // The streamed sounds read ahead in the time left, less what is kept
    // back; then the mixer queues its output.
    const bool spoolerIdle = SpoolSoundAhead(TimeLeft(deadline) - margin, 1) == 0;
    ServiceSound();
    int32_t timeLeft = TimeLeft(deadline);
    SetGlobalVar(kVarFrameTimeLeft, timeLeft);
    if (Build().hasNetworkPlay && !IsFastForward()) {
        // Messages from other players: at least one, more while the frame
        // has time beyond the loader's reserve.
        PN_PollNetwork(timeLeft - margin);
        timeLeft = TimeLeft(deadline);
    }
    if (timeLeft > 0 && AttachedPlugin().burnTime) {
        CallUserCodeBurnTime(timeLeft);
        timeLeft = TimeLeft(deadline);
    }
    if (!IsFastForward() && spoolerIdle && timeLeft - margin > 0) {
        QL_ProcessQueue(timeLeft - margin);
        timeLeft = TimeLeft(deadline);
    }
    if (!FrameMayRun()) {
        // Paused, inactive or minimised: no frame is due until an event says
        // otherwise. The pass still comes round once a frame's length (a
        // jiffy at least), so that the spare-time services keep their pace.
        uint32_t span = FrameDeadline(0, std::max(minFrameJiffies, 1));
        return platform::WaitWindowEventUntil(event, platform::ClockMs() + span);
    }
    if (!IsFastForward() && timeLeft > 0) {
        if (platform::WaitWindowEventUntil(event, ClockReadingAt(deadline))) return true;
        timeLeft = TimeLeft(deadline);
    }
    if (IsFastForward() || timeLeft <= 0) RunFrame();
    return false;
}

}  // namespace

bool IsFrameRunning() {
    return g_loop.inFrame;
}

FrameScope::FrameScope() : outer_(g_loop.inFrame) {
    g_loop.inFrame = true;
}
FrameScope::~FrameScope() {
    g_loop.inFrame = outer_;
}

unsigned FrameDeadline(unsigned frameStart, int minFrameJiffies) {
    int64_t span = static_cast<int64_t>(minFrameJiffies) * 1000 / 60;
    return static_cast<uint32_t>(static_cast<uint64_t>(frameStart) + static_cast<uint64_t>(span));
}

LoopEnd RunMessageLoop() {
    g_loop.frameStart = GetClockMs();
    g_loop.frameCounter = 0;
    for (;;) {
        // A stop signal (a service manager's stop, Ctrl+C, a logout) ends the
        // game as system command 244 does: in order, with no question.
        if (platform::StopSignalled()) ExitGame(0);
        platform::WindowEvent e;
        bool got;
        if (!IsAppActive() && !Build().pollsWhileInactive) {
            // Inactive: block until something happens (a stop signal ends
            // the wait too).
            if (!platform::WaitWindowEvent(&e)) {
                if (platform::StopSignalled()) continue;
                return LoopEnd::kQuit;
            }
            got = true;
        } else {
            got = platform::PollWindowEvent(&e) || IdlePass(&e);
        }
        if (got) {
            if (e.kind == platform::WindowEventKind::kQuit) return LoopEnd::kQuit;
            DispatchWindowEvent(e);
        }
        if (RestartRequested()) return LoopEnd::kRestart;
    }
}

void SetShowAverageMsecs(int value) {
    g_loop.showAverageMsecs = value;
    for (int32_t& v : g_loop.ring) v = 0;
}

void ResetMessageLoopState() {
    g_loop = LoopState{};
}
