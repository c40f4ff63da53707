/*
 * Tests the seeded generator and RandomRange. RandomNext gives values from 0 to 32767 and repeats
 * the same sequence after the same seed. RandomRange includes both bounds, stays inside ranges
 * spanning the whole int32_t space, and returns low for a single value or a range one below it. A
 * reversed range draws upward from low, wrapping at the top of int32_t.
 */
#include "script/random_range.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <vector>

namespace {

TEST(RandomRangeTest, GeneratorGivesFifteenBitsAndRepeatsForASeed) {
    SeedRandom(12345);
    std::vector<int32_t> first;
    for (int i = 0; i < 1000; ++i) {
        int32_t r = RandomNext();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
        first.push_back(r);
    }
    SeedRandom(12345);
    for (int32_t r : first) EXPECT_EQ(RandomNext(), r);
    // Not stuck on a few values.
    EXPECT_GT(std::set<int32_t>(first.begin(), first.end()).size(), 900u);
}

TEST(RandomRangeTest, BoundsAreInclusive) {
    SeedRandom(7);
    std::set<int32_t> seen;
    for (int i = 0; i < 400; ++i) {
        int32_t r = RandomRange(-2, 3);
        ASSERT_GE(r, -2);
        ASSERT_LE(r, 3);
        seen.insert(r);
    }
    // Over 400 draws each of the six values from -2 to 3 appears, so both bounds are reachable.
    EXPECT_EQ(seen.size(), 6u);
}

TEST(RandomRangeTest, EmptyAndSingleRanges) {
    SeedRandom(1);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(RandomRange(5, 5), 5);
        EXPECT_EQ(RandomRange(3, 2), 3);
        // The same single-value and one-below rules hold at the int32_t limits.
        EXPECT_EQ(RandomRange(INT32_MIN, INT32_MIN), INT32_MIN);
        EXPECT_EQ(RandomRange(INT32_MAX, INT32_MAX - 1), INT32_MAX);
    }
}

TEST(RandomRangeTest, RangesWiderThanThirtyTwoBitsStayInside) {
    SeedRandom(99);
    struct Range {
        int32_t low, high;
    };
    // The first range holds 2^32 values, more than an int32_t can count.
    for (Range g : {Range{INT32_MIN, INT32_MAX}, Range{-10, INT32_MAX}, Range{INT32_MIN, 10},
                    Range{INT32_MAX - 3, INT32_MAX}}) {
        for (int i = 0; i < 100; ++i) {
            int32_t r = RandomRange(g.low, g.high);
            EXPECT_GE(r, g.low);
            EXPECT_LE(r, g.high);
        }
    }
}

TEST(RandomRangeTest, ReversedRangeCountsFromLow) {
    SeedRandom(3);
    std::set<int32_t> seen;
    // With low 5 and high 2 only 5 and 6 appear: the draw counts up from low and never reaches the
    // values between 2 and 5.
    for (int i = 0; i < 100; ++i) seen.insert(RandomRange(5, 2));
    EXPECT_EQ(seen, (std::set<int32_t>{5, 6}));
    // The far extreme wraps rather than overflowing: low plus a draw of at
    // most 32767, past INT32_MAX onto the bottom of the range.
    for (int i = 0; i < 100; ++i) {
        int32_t r = RandomRange(INT32_MAX, INT32_MIN);
        EXPECT_TRUE(r == INT32_MAX || (r >= INT32_MIN && r <= INT32_MIN + 32766)) << r;
    }
}

}  // namespace
