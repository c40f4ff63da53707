#include "platform/clock.h"

#include <chrono>

namespace platform {
namespace {
ClockSource g_source = nullptr;
}

uint32_t SystemClockMs() {
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    // Keep the low 32 bits: the count wraps like the system's clock does.
    return static_cast<uint32_t>(static_cast<uint64_t>(ms));
}

uint32_t ClockMs() { return g_source ? g_source() : SystemClockMs(); }

ClockSource SetClockSource(ClockSource source) {
    ClockSource previous = g_source;
    g_source = source;
    return previous;
}

}  // namespace platform
