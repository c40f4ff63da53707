#include "SrcPWin/message_loop.h"

#include <cstdint>

#include "SrcPWin/main_window.h"
#include "core/build_profile.h"
#include "core/time_base.h"
#include "engine/engine.h"
#include "platform/window.h"
#include "script/system_vars.h"
#include "script/variables.h"

namespace {

constexpr int kAverageRing = 15;

struct LoopState {
    uint32_t frameStart = 0;
    uint32_t frameCounter = 0;
    int showAverageMsecs = 0;
    int32_t ring[kAverageRing] = {};
    bool inFrame = false;
};

LoopState g_loop;

int32_t TimeLeft(uint32_t deadline) {
    return static_cast<int32_t>(deadline - GetClockMs());
}

bool MayRunFrame(bool fastForward, int32_t timeLeft) {
    if (!IsAppActive() || !HasGameFocus()) return false;
    if (!fastForward && timeLeft > 0) return false;
    if (platform::MainWindowMinimised()) return false;
    // The focus must be in one of the game's own windows, unless the game
    // runs whatever has the focus.
    return AlwaysRun() != 0 || platform::MainWindowHasFocus();
}

void RunFrame() {
    g_loop.frameStart = GetClockMs();
    {
        FrameScope frame;
        EngineTick();
    }
    int32_t length = static_cast<int32_t>(GetClockMs() - g_loop.frameStart);
    SetGlobalVar(kVarLastFrameLength, length);
    ++g_loop.frameCounter;
    if (g_loop.showAverageMsecs) {
        g_loop.ring[g_loop.frameCounter % kAverageRing] = length;
        int32_t sum = 0;
        for (int32_t v : g_loop.ring) sum += v;
        WindowTitlePrintf("m=%04d:a=%04d", length, sum / kAverageRing);
    }
}

// One pass with no event waiting. The sound spooler, the mixer, the plug-in
// and the background loader get the frame's spare time here once they exist;
// until then the spare time is spent waiting for the deadline.
void IdlePass() {
    uint32_t deadline = FrameDeadline(g_loop.frameStart, GetGlobalVar(kVarMinFrameJiffies));
    int32_t timeLeft = TimeLeft(deadline);
    SetGlobalVar(kVarFrameTimeLeft, timeLeft);
    bool fastForward = IsFastForward();
    if (!fastForward) {
        // The wait spins on the clock: a sleep would overshoot the deadline.
        while ((timeLeft = TimeLeft(deadline)) > 0) {
        }
    }
    if (MayRunFrame(fastForward, timeLeft)) RunFrame();
}

}  // namespace

bool IsFrameRunning() { return g_loop.inFrame; }

FrameScope::FrameScope() : outer_(g_loop.inFrame) { g_loop.inFrame = true; }
FrameScope::~FrameScope() { g_loop.inFrame = outer_; }

unsigned FrameDeadline(unsigned frameStart, int minFrameJiffies) {
    int64_t span = static_cast<int64_t>(minFrameJiffies) * 1000 / 60;
    return static_cast<uint32_t>(static_cast<uint64_t>(frameStart) + static_cast<uint64_t>(span));
}

LoopEnd RunMessageLoop() {
    g_loop.frameStart = GetClockMs();
    g_loop.frameCounter = 0;
    for (;;) {
        platform::WindowEvent e;
        if (!IsAppActive() && !Build().pollsWhileInactive) {
            // Inactive: block until something happens.
            if (!platform::WaitWindowEvent(&e) || e.kind == platform::WindowEventKind::kQuit)
                return LoopEnd::kQuit;
            MainWndProc(e);
        } else if (platform::PollWindowEvent(&e)) {
            if (e.kind == platform::WindowEventKind::kQuit) return LoopEnd::kQuit;
            MainWndProc(e);
        } else {
            IdlePass();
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
