/*
 * Supplies a wrapping 32-bit millisecond clock and the calendar time, each from a replaceable
 * source held in a file-level pointer. ClockMs and NanosecondsUntil both read the installed
 * millisecond source and fall back to the steady clock, while SleepNanoseconds always sleeps in
 * real time. The Set functions hand back the previous source so a caller can put it back.
 */
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace platform {
namespace {
ClockSource g_source = nullptr;
WallClockSource g_wallSource = nullptr;

int64_t MonotonicNs() {
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
}
}  // namespace

uint32_t SystemClockMs() {
    // Keep the low 32 bits: the count wraps like the system's clock does.
    return static_cast<uint32_t>(static_cast<uint64_t>(MonotonicNs() / kNanosecondsPerMs));
}

int64_t NanosecondsUntil(uint32_t deadline) {
    // The difference goes through int32_t so a deadline already passed gives a negative count,
    // even across the wrap: deadline 2 with the source at 0xFFFFFFFE gives 4 ms.
    if (g_source)
        return static_cast<int64_t>(static_cast<int32_t>(deadline - g_source())) * kNanosecondsPerMs;
    int64_t now = MonotonicNs();
    // Milliseconds left on the wrapping count, less the part of the current
    // millisecond already gone.
    int32_t ms = static_cast<int32_t>(deadline -
                                      static_cast<uint32_t>(static_cast<uint64_t>(now / kNanosecondsPerMs)));
    // Example: now 1,000,000,400,000 ns is millisecond 1,000,000 with 400,000 ns gone; a deadline
    // of 1,000,003 gives 3,000,000 - 400,000 = 2,600,000 ns.
    return static_cast<int64_t>(ms) * kNanosecondsPerMs - now % kNanosecondsPerMs;
}

void SleepNanoseconds(int64_t ns) {
    if (ns > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
}

uint32_t ClockMs() {
    return g_source ? g_source() : SystemClockMs();
}

std::time_t WallClockNow() {
    return g_wallSource ? g_wallSource() : std::time(nullptr);
}

WallClockSource SetWallClockSource(WallClockSource source) {
    WallClockSource previous = g_wallSource;
    g_wallSource = source;
    return previous;
}

ClockSource SetClockSource(ClockSource source) {
    ClockSource previous = g_source;
    g_source = source;
    return previous;
}

}  // namespace platform
