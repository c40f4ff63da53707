#include "testkit/fake_clock.h"

#include <cstdlib>

namespace testkit {
namespace {
uint32_t g_now = 0;
bool g_live = false;
uint32_t FakeNow() { return g_now; }
}  // namespace

FakeClock::FakeClock(uint32_t startMs) {
    if (g_live) std::abort();  // two fakes would fight over one clock
    g_live = true;
    g_now = startMs;
    previous_ = platform::SetClockSource(&FakeNow);
}

FakeClock::~FakeClock() {
    platform::SetClockSource(previous_);
    g_live = false;
}

void FakeClock::Advance(uint32_t ms) { g_now += ms; }
void FakeClock::Set(uint32_t ms) { g_now = ms; }
uint32_t FakeClock::Now() const { return g_now; }

}  // namespace testkit
