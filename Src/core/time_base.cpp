#include "core/time_base.h"

#include "core/error_report.h"
#include "platform/clock.h"

namespace {

struct TimeBase {
    uint32_t timeZero = 0;       // clock reading at start-up, moved on by each paused span
    int pauseCount = 0;          // nesting of PauseClock(1)
    bool paused = false;
    uint32_t pauseStart = 0;     // clock reading when the outermost pause began
    uint32_t lastMeasurement = 0;  // engine time of the last frame measurement
    uint32_t frameTicks = 0;     // tick count stored by ResetFrameTicks
    uint32_t ScriptTimers[kScriptTimerCount + 1] = {};  // [1..15]: engine time at start
};

TimeBase g_time;

void CheckTimer(int n) { CheckRange("Timer %d out of range", n, 1, kScriptTimerCount); }

}  // namespace

bool InitClock() {
    g_time.timeZero = platform::ClockMs();
    return true;
}

uint32_t GetClockMs() { return platform::ClockMs() - g_time.timeZero; }

uint32_t ClockReadingAt(uint32_t engineMs) { return engineMs + g_time.timeZero; }

bool IsClockPaused() {
    return g_time.paused;
}

void PauseClock(int flag) {
    if (flag != 0) {
        ++g_time.pauseCount;
        if (!g_time.paused) {
            g_time.pauseStart = platform::ClockMs();
            g_time.paused = true;
        }
        return;
    }
    if (g_time.pauseCount > 0) --g_time.pauseCount;
    if (g_time.paused && g_time.pauseCount == 0) {
        g_time.paused = false;
        // Take the whole paused span out: engine time steps back by it now.
        g_time.timeZero += platform::ClockMs() - g_time.pauseStart;
    }
}

uint32_t TicksSinceLastFrame() {
    uint32_t now = GetClockMs();
    // A measurement taken during a pause lies ahead of engine time once the
    // paused span has been taken out; the span since then counts as nothing,
    // not as a step of four billion milliseconds.
    const auto elapsed = static_cast<int32_t>(now - g_time.lastMeasurement);
    g_time.lastMeasurement = now;
    if (elapsed <= 0) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(elapsed) * kTicksPerSecond / 1000);
}

void ResetFrameTicks(uint32_t ticks) {
    g_time.frameTicks = ticks;
    g_time.lastMeasurement = GetClockMs();
}

uint32_t StartTimer(int n) {
    CheckTimer(n);
    g_time.ScriptTimers[n] = GetClockMs();
    return g_time.ScriptTimers[n];
}

int32_t ReadTimer(int n) {
    CheckTimer(n);
    return static_cast<int32_t>(GetClockMs() - g_time.ScriptTimers[n]);
}

void ResetTimeBase() { g_time = TimeBase{}; }
