/*
 * Stands in for the platform clock: the constructor installs FakeNow as the clock source and the
 * destructor puts the previous one back. FakeClock's members only change the file-level state that
 * FakeNow reads, and g_live allows one live instance at a time.
 */
#include "testkit/fake_clock.h"

#include <cstdlib>

namespace testkit {
namespace {
using RealClock = std::chrono::steady_clock;

uint32_t g_now = 0;
bool g_live = false;
bool g_autoAdvance = false;
std::function<void(uint32_t)> g_onRead;
bool g_standingStill = false;
RealClock::time_point g_standStillEnd;

uint32_t FakeNow() {
    // While standing still, g_now holds until the real-time ceiling passes; after that each read
    // adds 1 ms, so the wait's own time-out can end it.
    if (g_standingStill) return RealClock::now() < g_standStillEnd ? g_now : ++g_now;
    if (!g_autoAdvance) return g_now;
    ++g_now;
    if (g_onRead) g_onRead(g_now);
    return g_now;
}
}  // namespace

FakeClock::FakeClock(uint32_t startMs) {
    if (g_live) std::abort();  // two fakes would fight over one clock
    g_live = true;
    g_now = startMs;
    previous_ = platform::SetClockSource(&FakeNow);
}

FakeClock::~FakeClock() {
    // This also clears standing still and drops the onRead callback before the previous source
    // comes back.
    AutoAdvance(false);
    platform::SetClockSource(previous_);
    g_live = false;
}

void FakeClock::Advance(uint32_t ms) {
    g_now += ms;
}
void FakeClock::Set(uint32_t ms) {
    g_now = ms;
}
uint32_t FakeClock::Now() const {
    return g_now;
}

void FakeClock::AutoAdvance(bool on, std::function<void(uint32_t)> onRead) {
    g_standingStill = false;
    g_autoAdvance = on;
    g_onRead = on ? std::move(onRead) : nullptr;
}

void FakeClock::StandStillFor(std::chrono::milliseconds ceiling) {
    AutoAdvance(false);
    g_standStillEnd = RealClock::now() + ceiling;
    g_standingStill = true;
}

}  // namespace testkit
