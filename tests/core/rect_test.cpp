/*
 * Tests the rectangle helpers, whose right and bottom edges are inclusive: a 640 by 480 size gives
 * right 639 and bottom 479, and point (639,479) lies inside. The global operators let EXPECT_EQ
 * compare and print Rect values. Clipping is checked for one rectangle against bounds and for a
 * source and destination pair, and mirroring, size setting and point tests follow.
 */
#include "core/rect.h"

#include <gtest/gtest.h>

#include <ostream>

// Found by argument lookup: Rect lives in the global namespace.
bool operator==(const Rect& a, const Rect& b) {
    // All four edges must match; EXPECT_EQ on Rect needs this operator.
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}

namespace {

TEST(RectTest, ClipRectKeepsTouchingEdgesAndLeavesDisjointRectanglesAlone) {
    struct Case {
        Rect r, bounds;
        int result;
        Rect clipped;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {10, 5, 20, 20}, 1, {10, 5, 10, 10}},   // touch at a corner column and row
        {{0, 0, 9, 10}, {10, 0, 20, 20}, 0, {0, 0, 9, 10}},      // one column apart
        {{0, 21, 30, 40}, {10, 0, 20, 20}, 0, {0, 21, 30, 40}},  // one row below
        {{12, 3, 15, 8}, {10, 0, 20, 20}, 1, {12, 3, 15, 8}},    // inside
        {{-50, -50, 700, 500}, {0, 0, 639, 479}, 1, {0, 0, 639, 479}},
        {{630, 470, 650, 490}, {0, 0, 639, 479}, 1, {630, 470, 639, 479}},
    };
    for (const Case& c : cases) {
        Rect r = c.r;
        // ClipRect returns 1 and trims r when r and bounds share at least one column and one row,
        // touching edges counting; otherwise it returns 0 and leaves r unchanged.
        EXPECT_EQ(ClipRect(r, c.bounds), c.result) << c.r;
        EXPECT_EQ(r, c.clipped) << c.r;
    }
}

TEST(RectTest, ClipRectPairTrimsTheSourceByWhatTheDestinationLost) {
    struct Case {
        Rect src, dst, bounds, clippedSrc, clippedDst;
    };
    // In the first case dst loses 10 columns and 20 rows on the left and top, so src moves to 110
    // and 220, and it loses 9 and 4 on the right and bottom, so src ends at 149-9=140 and
    // 249-4=245.
    const Case cases[] = {
        {{100, 200, 149, 249}, {-10, -20, 39, 29}, {0, 0, 30, 25}, {110, 220, 140, 245}, {0, 0, 30, 25}},
        {{0, 0, 9, 9}, {5, 5, 14, 14}, {0, 0, 639, 479}, {0, 0, 9, 9}, {5, 5, 14, 14}},
        {{0, 0, 9, 9}, {635, 475, 644, 484}, {0, 0, 639, 479}, {0, 0, 4, 4}, {635, 475, 639, 479}},
    };
    for (const Case& c : cases) {
        Rect src = c.src, dst = c.dst;
        ClipRectPair(src, dst, c.bounds);
        EXPECT_EQ(src, c.clippedSrc) << c.dst;
        EXPECT_EQ(dst, c.clippedDst) << c.dst;
    }
}

TEST(RectTest, MirrorsSizesAndPoints) {
    Rect r{2, 1, 5, 3};
    // Mirroring maps each edge through the sum of the bounds: in X, 0+9-5=4 and 0+9-2=7; in Y,
    // 10+19-3=26 and 10+19-1=28.
    MirrorRectX(r, {0, 0, 9, 9});
    EXPECT_EQ(r, (Rect{4, 1, 7, 3}));
    MirrorRectY(r, {0, 10, 9, 19});
    EXPECT_EQ(r, (Rect{4, 26, 7, 28}));

    // Right and bottom are the position plus size minus one: 5+10-1=14 and 6+20-1=25.
    SetRectFromPosSize(r, 5, 6, 10, 20);
    EXPECT_EQ(r, (Rect{5, 6, 14, 25}));
    SetRectFromSize(r, 640, 480);
    EXPECT_EQ(r, (Rect{0, 0, 639, 479}));

    struct Case {
        Point p;
        int inside;
    };
    // Points one past the right edge, above the top or below the bottom are outside the 0..639 by
    // 0..479 rectangle.
    const Case cases[] = {{{0, 0}, 1}, {{639, 479}, 1}, {{640, 479}, 0}, {{-1, 0}, 0}, {{5, 480}, 0}};
    for (const Case& c : cases) EXPECT_EQ(PointInRect(r, c.p), c.inside) << c.p.x << "," << c.p.y;
}

}  // namespace
