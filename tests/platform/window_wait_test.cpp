// Waiting for the main window's events until a deadline, headless (the
// window system is not opened). The waits run on the real clock and check
// only what the waits promise: an event ends the wait at once, and a wait
// without one never ends before its deadline.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/clock.h"
#include "platform/window.h"
#include "testkit/fake_clock.h"

namespace {

using platform::ClockMs;
using platform::WindowEvent;
using platform::WindowEventKind;

// Far enough ahead that a wait that should end at once never reaches it.
constexpr uint32_t kFarMs = 60000;

class WindowWaitTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(platform::CreateMainWindow("wait")); }
    void TearDown() override {
        platform::DestroyMainWindow();
        WindowEvent e;
        while (platform::PollWindowEvent(&e)) {
        }
    }
};

TEST_F(WindowWaitTest, EndsAtTheDeadlineAndNotBefore) {
    for (uint32_t ms : {0u, 1u, 3u, 17u}) {
        const uint32_t deadline = ClockMs() + ms;
        WindowEvent e;
        EXPECT_FALSE(platform::WaitWindowEventUntil(&e, deadline)) << ms;
        EXPECT_GE(static_cast<int32_t>(ClockMs() - deadline), 0) << ms;
        EXPECT_LE(platform::NanosecondsUntil(deadline), 0) << ms;
    }
}

TEST_F(WindowWaitTest, AnEventEndsTheWaitAtOnce) {
    // One waiting already.
    platform::PostQuitEvent();
    WindowEvent e;
    ASSERT_TRUE(platform::WaitWindowEventUntil(&e, ClockMs() + kFarMs));
    EXPECT_EQ(e.kind, WindowEventKind::kQuit);

    // A timer that falls due in the wait: it comes when due, not at the
    // deadline.
    const uint32_t start = ClockMs();
    platform::StartWindowTimer(7, 20);
    ASSERT_TRUE(platform::WaitWindowEventUntil(&e, start + kFarMs));
    EXPECT_EQ(e.kind, WindowEventKind::kTimer);
    EXPECT_EQ(e.timer, 7);
    EXPECT_GE(ClockMs() - start, 20u);
    EXPECT_LT(ClockMs() - start, kFarMs);
    platform::StopWindowTimer(7);
}

TEST(NanosecondsUntil, CountsOnTheWrappingMillisecondClock) {
    {
        testkit::FakeClock clock(0xFFFFFFF0u);
        EXPECT_EQ(platform::NanosecondsUntil(0xFFFFFFF0u), 0);
        EXPECT_EQ(platform::NanosecondsUntil(0x10u), 32 * platform::kNanosecondsPerMs);  // across the wrap
        EXPECT_EQ(platform::NanosecondsUntil(0xFFFFFFE0u), -16 * platform::kNanosecondsPerMs);
    }
    // The system clock: the next millisecond starts within one millisecond,
    // the current one has started (read again when a millisecond began
    // between the readings).
    uint32_t now, after;
    int64_t next, current;
    do {
        now = ClockMs();
        next = platform::NanosecondsUntil(now + 1);
        current = platform::NanosecondsUntil(now);
        after = ClockMs();
    } while (now != after);
    EXPECT_GT(next, 0);
    EXPECT_LE(next, platform::kNanosecondsPerMs);
    EXPECT_LE(current, 0);
}

}  // namespace
