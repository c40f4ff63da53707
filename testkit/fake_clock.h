// A hand-driven millisecond clock for tests. While an instance lives it is
// the source of platform::ClockMs(); the previous source comes back when it
// goes. Only one may live at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "platform/clock.h"

namespace testkit {

class FakeClock {
public:
    explicit FakeClock(uint32_t startMs = 0);
    ~FakeClock();
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    // Moves the clock on, wrapping at 2^32 like the real one.
    void Advance(uint32_t ms);
    void Set(uint32_t ms);
    uint32_t Now() const;

    // Auto-advance: every read of the clock moves it on by 1 ms first (so
    // waits on the clock end at once) and then calls onRead with the new
    // time, if given (a fake device can play along). Off again with false.
    void AutoAdvance(bool on, std::function<void(uint32_t)> onRead = {});

    // For a wait on the clock for something that another thread does (a
    // real device's audio thread): the clock stands still for up to ceiling
    // of real time from now, so that the wait lasts until the thing comes
    // however busy the machine is; past the ceiling every read moves it on
    // by 1 ms, so that the wait's own time-out ends it. Auto-advance takes
    // its place again when switched on or off.
    void StandStillFor(std::chrono::milliseconds ceiling);

private:
    platform::ClockSource previous_;
};

}  // namespace testkit
