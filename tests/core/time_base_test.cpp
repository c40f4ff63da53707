#include "core/time_base.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/error_report.h"
#include "platform/clock.h"
#include "testkit/fake_clock.h"
#include "testkit/fatal_text.h"

namespace {

using testkit::FatalText;

class TimeBaseTest : public testing::Test {
protected:
    // Starts the clock somewhere other than 0 so that time zero matters.
    void Start(uint32_t clockMs) {
        clock.emplace(clockMs);
        ResetTimeBase();
        ASSERT_TRUE(InitClock());
    }
    void SetUp() override { Start(123456); }
    void TearDown() override {
        ResetTimeBase();
        clock.reset();
    }
    testkit::FakeClock& Clock() { return *clock; }

    std::optional<testkit::FakeClock> clock;
};

TEST_F(TimeBaseTest, EngineTimeCountsFromInit) {
    EXPECT_EQ(GetClockMs(), 0u);
    Clock().Advance(1500);
    EXPECT_EQ(GetClockMs(), 1500u);
}

TEST_F(TimeBaseTest, ClockWrapDoesNotShow) {
    clock.reset();
    Start(0xFFFFFF00u);
    StartTimer(3);
    TicksSinceLastFrame();
    Clock().Advance(0x300);  // the clock passes 2^32 and reads 0x200
    EXPECT_EQ(Clock().Now(), 0x200u);
    EXPECT_EQ(GetClockMs(), 0x300u);
    EXPECT_EQ(ReadTimer(3), 0x300);
    EXPECT_EQ(TicksSinceLastFrame(), 0x300u * 240 / 1000);
}

TEST_F(TimeBaseTest, NestedPauseTakesOutTheWholeSpanAtTheLastResume) {
    Clock().Advance(100);
    PauseClock(1);
    Clock().Advance(50);
    PauseClock(1);
    Clock().Advance(70);
    PauseClock(0);
    // Still paused: engine time keeps advancing until the last resume.
    EXPECT_EQ(GetClockMs(), 220u);
    Clock().Advance(30);
    EXPECT_EQ(GetClockMs(), 250u);
    PauseClock(0);
    // The whole span since the first pause (150 ms) comes out at once.
    EXPECT_EQ(GetClockMs(), 100u);
    Clock().Advance(5);
    EXPECT_EQ(GetClockMs(), 105u);
}

TEST_F(TimeBaseTest, ResumeWithoutPauseDoesNothingAndLeavesNoDebt) {
    Clock().Advance(40);
    PauseClock(0);
    PauseClock(0);
    EXPECT_EQ(GetClockMs(), 40u);
    // The extra resumes do not count ahead: one pause, one resume suffice.
    PauseClock(1);
    Clock().Advance(60);
    PauseClock(0);
    EXPECT_EQ(GetClockMs(), 40u);
}

TEST_F(TimeBaseTest, TimerStartedWhilePausedReadsNegativeAfterResume) {
    PauseClock(1);
    Clock().Advance(500);
    StartTimer(1);
    Clock().Advance(20);
    EXPECT_EQ(ReadTimer(1), 20);
    PauseClock(0);  // engine time steps back by the 520 ms span
    EXPECT_EQ(ReadTimer(1), -500);
}

TEST_F(TimeBaseTest, TicksAreWholeQuartersOfAJiffyWithTheRemainderDropped) {
    struct Case {
        uint32_t elapsedMs;
        uint32_t ticks;
    };
    const Case cases[] = {{0, 0}, {4, 0}, {5, 1}, {16, 3}, {17, 4}, {1000, 240}, {2000, 480}};
    for (const Case& c : cases) {
        TicksSinceLastFrame();
        Clock().Advance(c.elapsedMs);
        EXPECT_EQ(TicksSinceLastFrame(), c.ticks) << c.elapsedMs << " ms";
    }
    // Three steady 16 ms frames: 3 ticks each, never a jiffy, nothing carried.
    for (int i = 0; i < 3; ++i) {
        Clock().Advance(16);
        uint32_t ticks = TicksSinceLastFrame();
        EXPECT_EQ(ticks, 3u);
        EXPECT_EQ(ticks / Jiffy, 0u);
    }
}

TEST_F(TimeBaseTest, FrameMeasuredDuringAPauseCountsNothingAfterTheResume) {
    TicksSinceLastFrame();
    Clock().Advance(100);
    PauseClock(1);
    Clock().Advance(5000);
    TicksSinceLastFrame();  // a frame inside the pause: engine time still runs
    Clock().Advance(3000);
    PauseClock(0);  // engine time steps back by the 8 s paused
    EXPECT_EQ(TicksSinceLastFrame(), 0u);
    Clock().Advance(100);
    EXPECT_EQ(TicksSinceLastFrame(), 24u);
}

TEST_F(TimeBaseTest, LongGapBetweenFramesDoesNotOverflowTheTickCount) {
    TicksSinceLastFrame();
    Clock().Advance(20'000'000);  // 5.5 hours: the milliseconds times 240 exceed 32 bits
    EXPECT_EQ(TicksSinceLastFrame(), 4'800'000u);
}

TEST_F(TimeBaseTest, ResetFrameTicksMakesNowTheLastMeasurement) {
    TicksSinceLastFrame();
    Clock().Advance(900);
    ResetFrameTicks(0);
    Clock().Advance(100);
    EXPECT_EQ(TicksSinceLastFrame(), 24u);
}

TEST_F(TimeBaseTest, TimersRunIndependently) {
    // Never started: a timer counts from engine time 0.
    Clock().Advance(70);
    EXPECT_EQ(ReadTimer(15), 70);

    EXPECT_EQ(StartTimer(1), 70u);
    EXPECT_EQ(ReadTimer(1), 0);
    Clock().Advance(30);
    EXPECT_EQ(StartTimer(15), 100u);
    Clock().Advance(250);
    EXPECT_EQ(ReadTimer(1), 280);
    EXPECT_EQ(ReadTimer(15), 250);
    StartTimer(1);
    EXPECT_EQ(ReadTimer(1), 0);
    EXPECT_EQ(ReadTimer(15), 250);
}

TEST_F(TimeBaseTest, TimerNumberOutsideOneToFifteenIsFatal) {
    for (int n : {0, 16, -1}) {
        std::string expected = "Timer " + std::to_string(n) + " out of range (min 1, max 15)";
        EXPECT_THAT(FatalText([n] { StartTimer(n); }), testing::EndsWith(expected));
        EXPECT_THAT(FatalText([n] { ReadTimer(n); }), testing::EndsWith(expected));
    }
}

TEST(SystemClockTest, RealClockIsBackWhenTheFakeGoes) {
    {
        testkit::FakeClock fake(7);
        EXPECT_EQ(platform::ClockMs(), 7u);
    }
    uint32_t first = platform::ClockMs();
    uint32_t second = platform::ClockMs();
    // Monotonic: the later reading is not behind, even across a wrap.
    EXPECT_LT(second - first, 1000u);
    EXPECT_LT(platform::SystemClockMs() - first, 1000u);
}

}  // namespace
