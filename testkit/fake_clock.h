// A hand-driven millisecond clock for tests. While an instance lives it is
// the source of platform::ClockMs(); the previous source comes back when it
// goes. Only one may live at a time.
#pragma once

#include <cstdint>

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

private:
    platform::ClockSource previous_;
};

}  // namespace testkit
