// The system's millisecond clock: monotonic milliseconds as a 32-bit count
// that wraps to 0 after about 49.7 days. Callers subtract readings in
// unsigned 32-bit arithmetic, so a span across the wrap still comes out right.
// Tests replace the source with a fake clock so that they never sleep.
#pragma once

#include <cstdint>
#include <ctime>

namespace platform {

// Milliseconds from the installed source (the monotonic system clock unless
// a test installed its own).
uint32_t ClockMs();

using ClockSource = uint32_t (*)();

// Replaces the source; nullptr restores the system clock. Returns the previous
// source (nullptr when it was the system clock).
ClockSource SetClockSource(ClockSource source);

// The system clock itself: milliseconds of the monotonic clock, truncated to
// 32 bits.
uint32_t SystemClockMs();

inline constexpr int64_t kNanosecondsPerMs = 1000000;

// Nanoseconds from now until ClockMs() reaches deadline, that is until the
// start of that millisecond of the monotonic clock; 0 or less once it has.
// With a test's source installed: the whole milliseconds of that source.
int64_t NanosecondsUntil(uint32_t deadline);

// Sleeps for ns nanoseconds of the monotonic clock (at once when ns <= 0).
void SleepNanoseconds(int64_t ns);

// The calendar time now, in seconds since 1970, from the installed source
// (the system's real-time clock unless a test installed its own).
std::time_t WallClockNow();

using WallClockSource = std::time_t (*)();

// Replaces the calendar-time source; nullptr restores the system's. Returns
// the previous source.
WallClockSource SetWallClockSource(WallClockSource source);

}  // namespace platform
