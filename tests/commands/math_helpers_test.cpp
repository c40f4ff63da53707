/*
 * Checks the integer math helpers against exact floating-point values and hand-worked cases. The
 * helpers covered are sine and cosine in units of 1/100000 for whole degrees, square roots that
 * may come out one high, distances, whole-degree angles, overlap tests for points, rectangles and
 * circles, and segment intersection. Several tests feed INT32_MIN and INT32_MAX to pin that the
 * helpers still answer inside their range when sums or negations no longer fit in 32 bits. Each
 * table loop streams its input into the failure message, so a failing row names itself.
 */
#include "commands/math_helpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

// One input and its expected output for the helpers that take a single argument.
struct Case1 {
    int32_t in;
    int32_t out;
};

// Every whole degree from 0 to 180 must equal the floor of 100000·sin, so the table truncates and
// does not round: sin 1° is 0.0174524, which gives 1745.24 and floors to 1745.
TEST(IntSinTest, TableHoldsTheTruncatedExactSines) {
    const long double pi = 3.141592653589793238462643383279502884L;
    for (int d = 0; d <= 180; ++d) {
        // No entry lies within 0.006 of an integer except the exact ones, so
        // this small nudge only lifts those (30, 90, 150) to their true value.
        long double exact = 100000.0L * std::sin(pi * d / 180.0L);
        EXPECT_EQ(IntSin(d), static_cast<int32_t>(std::floor(exact + 1e-6L))) << d << " degrees";
    }
}

// The out-of-range rows show the period and the signs: 200 gives -34202 because sin 200° = -sin
// 20°, -200 gives +34202, and 38 and 142 agree because sin(180-x) = sin x.
TEST(IntSinTest, KnownValues) {
    const Case1 cases[] = {
        {0, 0},          {1, 1745},       {2, 3489},      {3, 5233},       {4, 6975},  {5, 8715},
        {30, 50000},     {150, 50000},    {90, 100000},   {179, 1745},     {180, 0},   {38, 61566},
        {142, 61566},    {-30, -50000},   {200, -34202},  {-200, 34202},   {360, 0},   {270, -100000},
        {-90, -100000},  {540, 0},        {-360, 0},      {390, 50000},
    };
    for (const Case1& c : cases) EXPECT_EQ(IntSin(c.in), c.out) << c.in;
}

// IntCos(d) matches IntSin(d + 90): 60 reads sin 150 = 50000, -60 reads sin 30 = 50000 and 180
// reads sin 270 = -100000.
TEST(IntSinTest, CosineIsTheSineNinetyDegreesOn) {
    const Case1 cases[] = {{0, 100000}, {-90, 0}, {90, 0}, {180, -100000}, {60, 50000}, {-60, 50000}, {270, 0}};
    for (const Case1& c : cases) EXPECT_EQ(IntCos(c.in), c.out) << c.in;
}

// The inputs sit at and next to the ends of int32, where reducing the angle or shifting it by 90
// for the cosine cannot be done by plain addition; only the magnitude bound of 100000 is checked.
TEST(IntSinTest, ExtremeAnglesStayInRange) {
    for (int32_t d : {INT32_MIN, INT32_MIN + 1, INT32_MAX - 89, INT32_MAX}) {
        EXPECT_LE(std::abs(IntSin(d)), 100000) << d;
        EXPECT_LE(std::abs(IntCos(d)), 100000) << d;
    }
}

// A negative input is rooted by its magnitude (-9 gives 3), and the result may be one above the
// floor root: 15 gives 4 and 24 gives 5, while 10 gives 3 and 16 gives 4.
TEST(IntSqrtTest, KnownValuesIncludingTheOneTooMany) {
    const Case1 cases[] = {{0, 0}, {1, 1}, {-1, 1}, {-9, 3}, {10, 3}, {15, 4}, {16, 4}, {24, 5}, {100, 10}};
    for (const Case1& c : cases) EXPECT_EQ(IntSqrt(c.in), c.out) << c.in;
}

TEST(IntSqrtTest, RootOrOneMoreForEveryMagnitude) {
    auto check = [](int32_t v) {
        // The magnitude is taken in int64 so that -INT32_MIN, 2147483648, does not overflow.
        int64_t a = v < 0 ? -int64_t{v} : int64_t{v};
        int64_t root = static_cast<int64_t>(std::sqrt(static_cast<long double>(a)));
        int32_t r = IntSqrt(v);
        EXPECT_TRUE(r == root || r == root + 1) << v << " gave " << r;
    };
    // Every value from -1000 to 200000 is swept, then the int32 ends and the squares around 46340:
    // 46340² = 2147395600 is the largest square below INT32_MAX, and 46341·46340 = 2147441940 lies
    // just above it.
    for (int32_t v = -1000; v <= 200000; ++v) check(v);
    for (int32_t v : {INT32_MIN, INT32_MIN + 1, INT32_MAX, INT32_MAX - 1, 0x40000000, 46340 * 46340, 46341 * 46340})
        check(v);
}

// The distance is the root of dx²+dy²: (-3,-4) to (3,4) has dx 6 and dy 8, giving 10; the 3D form
// (0,0,0) to (1,2,2) sums 1+4+4 = 9, giving 3.
TEST(IntDistanceTest, DistancesAndWrappedSums) {
    EXPECT_EQ(IntDistance(0, 0, 3, 4), 5);
    EXPECT_EQ(IntDistance(3, 4, 0, 0), 5);
    EXPECT_EQ(IntDistance(-3, -4, 3, 4), 10);
    EXPECT_EQ(IntDistance3(0, 0, 0, 1, 2, 2), 3);
    EXPECT_EQ(IntDistance3(5, 5, 5, 5, 5, 5), 0);
    // Sums past 32 bits wrap but never give a negative distance.
    EXPECT_GE(IntDistance(0, 0, 46341, 0), 0);
    EXPECT_GE(IntDistance(INT32_MIN, INT32_MIN, INT32_MAX, 0), 0);
    EXPECT_GE(IntDistance3(INT32_MIN, 0, INT32_MAX, INT32_MAX, INT32_MIN, 0), 0);
}

// Angles run from 0 to 359 counterclockwise from +x with y pointing up: (0,1) is 90, (0,-1) is
// 270, and (0,0) gives 0.
TEST(IntAtan2DegreesTest, WholeDegreesWithTheGamesFactor) {
    struct Case {
        int32_t x, y, degrees;
    };
    const Case cases[] = {
        {1, 0, 0},       {0, 1, 90},      {-1, 0, 180},    {0, -1, 270},   {1, 1, 45},
        {0, 0, 0},       {-1, -1, 225},   {1, -1, 315},    {-1, 1, 135},
        // The factor is slightly above 180/pi, so these land one degree
        // further than the exact angle would (162.9999, 46.99999, ...).
        {-157, 48, 163}, {152, 163, 47},  {152, -163, 313}, {-157, -48, 197},
    };
    for (const Case& c : cases) EXPECT_EQ(IntAtan2Degrees(c.x, c.y), c.degrees) << c.x << "," << c.y;
    // INT32_MIN cannot be negated in 32 bits, yet each input on an axis or diagonal must still
    // give that axis's or diagonal's angle.
    EXPECT_EQ(IntAtan2Degrees(INT32_MIN, 0), 180);
    EXPECT_EQ(IntAtan2Degrees(0, INT32_MIN), 270);
    EXPECT_EQ(IntAtan2Degrees(INT32_MIN, INT32_MIN), 225);
    EXPECT_EQ(IntAtan2Degrees(INT32_MAX, INT32_MIN), 315);
}

// The angle is measured from the first point to the second: from (10,10) to (10,20) the offset is
// (0,+10), which gives 90; equal points give 0, as (0,0) does above.
TEST(IntAtan2DegreesTest, AngleBetweenTwoPoints) {
    EXPECT_EQ(IntAngleBetween(10, 10, 10, 20), 90);
    EXPECT_EQ(IntAngleBetween(10, 10, 0, 10), 180);
    EXPECT_EQ(IntAngleBetween(5, 5, 5, 5), 0);
}

// Both edges count as inside, so the corners (10,20) and (30,40) give 1, and one step past any
// edge (9, 31, 19 or 41) gives 0.
TEST(OverlapTest, PointInRectangleEdgesIncluded) {
    struct Case {
        int32_t x, y, inside;
    };
    // Rectangle 10,20 .. 30,40.
    const Case cases[] = {{30, 25, 1}, {10, 20, 1}, {30, 40, 1}, {20, 30, 1},
                          {31, 25, 0}, {9, 25, 0},  {20, 19, 0}, {20, 41, 0}};
    for (const Case& c : cases) EXPECT_EQ(OverlapPointRect(c.x, c.y, 10, 20, 30, 40), c.inside) << c.x << "," << c.y;
}

// The boundary counts: (3,4) lies at distance 5, so radius 5 gives 1 and radius 4 gives 0; a zero
// radius still contains its own centre.
TEST(OverlapTest, PointInCircle) {
    EXPECT_EQ(OverlapPointCircle(3, 4, 0, 0, 5), 1);
    EXPECT_EQ(OverlapPointCircle(3, 4, 0, 0, 4), 0);
    EXPECT_EQ(OverlapPointCircle(7, 7, 7, 7, 0), 1);
}

// Rectangles are {x1, y1, x2, y2} with inclusive edges, so a shared corner at (10,10) overlaps,
// but a gap of one (21 against 20) does not.
TEST(OverlapTest, Rectangles) {
    struct Case {
        int32_t a[4];
        int32_t overlap;
    };
    // Against B = 10,10 .. 20,20.
    const int32_t b[4] = {10, 10, 20, 20};
    const Case cases[] = {
        {{0, 0, 10, 10}, 1},    // corners touch
        {{15, 15, 30, 30}, 1},  // partly over
        {{12, 12, 13, 13}, 1},  // inside
        {{0, 0, 40, 40}, 1},    // around
        {{21, 10, 30, 20}, 0},  // right of B
        {{10, 21, 20, 30}, 0},  // below B
        {{0, 10, 9, 20}, 0},    // left of B
        {{10, 0, 20, 9}, 0},    // above B
    };
    for (const Case& c : cases) EXPECT_EQ(OverlapRects(c.a, b), c.overlap) << c.a[0] << "," << c.a[1];
}

// Centres 10 apart overlap only when the radii sum to more than 10: 5+5 gives 0 and 5+6 gives 1;
// two zero circles at one point give 0, since 0 is not below 0; INT32_MAX radii must still overlap
// although their sum does not fit in int32.
TEST(OverlapTest, CirclesMustComeCloserThanTheirRadii) {
    EXPECT_EQ(OverlapCircles(0, 0, 5, 10, 0, 5), 0);
    EXPECT_EQ(OverlapCircles(0, 0, 5, 10, 0, 6), 1);
    EXPECT_EQ(OverlapCircles(0, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(OverlapCircles(0, 0, INT32_MAX, 100, 0, INT32_MAX), 1);
}

TEST(IntersectSegmentsTest, Cases) {
    struct Case {
        const char* what;
        int32_t c[8];
        SegmentIntersection want;
    };
    // Result 1 is one point, rounded half up: (0,0)-(3,1) and (0,1)-(3,0) cross at (1.5, 0.5),
    // reported as (2,1). Result 2 marks collinear segments and carries B's midpoint truncated
    // toward zero: B from 5 to 15 gives 10, B from -3 to 0 gives -1 (from -1.5), and B from (5,5)
    // to (6,6) gives (5,5). Result 0 means no point.
    const Case cases[] = {
        {"square diagonals", {0, 0, 10, 10, 0, 10, 10, 0}, {1, 5, 5}},
        {"crossing rounds half up", {0, 0, 3, 1, 0, 1, 3, 0}, {1, 2, 1}},
        {"touch at an end", {0, 0, 10, 0, 5, 0, 5, 10}, {1, 5, 0}},
        {"lines cross beyond the ends", {0, 0, 1, 1, 0, 10, 10, 0}, {0, 0, 0}},
        {"parallel", {0, 0, 10, 0, 0, 1, 10, 1}, {0, 0, 0}},
        {"collinear overlapping", {0, 0, 10, 0, 5, 0, 15, 0}, {2, 10, 0}},
        {"collinear, midpoint toward zero", {-10, 0, 10, 0, -3, 0, 0, 0}, {2, -1, 0}},
        {"collinear apart", {0, 0, 1, 1, 5, 5, 6, 6}, {2, 5, 5}},
        {"two equal points", {3, 4, 3, 4, 3, 4, 3, 4}, {1, 3, 4}},
        {"two points apart", {3, 4, 3, 4, 3, 5, 3, 5}, {0, 0, 0}},
        {"point on B", {5, 5, 5, 5, 0, 0, 10, 10}, {1, 5, 5}},
        {"point on B's line past its end", {20, 20, 20, 20, 0, 0, 10, 10}, {1, 20, 20}},
        {"point off B", {5, 6, 5, 6, 0, 0, 10, 10}, {0, 0, 0}},
        {"point on vertical B", {0, 5, 0, 5, 0, 10, 0, 0}, {1, 0, 5}},
        {"point past vertical B", {0, 11, 0, 11, 0, 0, 0, 10}, {0, 0, 0}},
        {"B's point on A, rounded", {0, 0, 10, 5, 4, 2, 4, 2}, {1, 4, 2}},
        {"B's point off A", {0, 0, 10, 5, 4, 3, 4, 3}, {0, 0, 0}},
        {"B's point on vertical A", {2, 0, 2, 8, 2, 8, 2, 8}, {1, 2, 8}},
    };
    for (const Case& t : cases) {
        const int32_t* c = t.c;
        SegmentIntersection got = IntersectSegments(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
        EXPECT_EQ(got.result, t.want.result) << t.what;
        EXPECT_EQ(got.x, t.want.x) << t.what;
        EXPECT_EQ(got.y, t.want.y) << t.what;
    }
}

// Only that the result stays between 0 and 2 is checked, since the exact products of these
// coordinates do not fit in 32 bits.
TEST(IntersectSegmentsTest, ExtremeCoordinatesGiveAnAnswer) {
    const int32_t lo = INT32_MIN, hi = INT32_MAX;
    const int32_t sets[][8] = {
        {lo, lo, hi, hi, lo, hi, hi, lo},
        {lo, 0, hi, 0, 0, lo, 0, hi},
        {lo, lo, hi, hi, lo, lo, hi, hi},
        {lo, lo, lo, lo, 0, 0, hi, 1},
        {0, 0, 1, hi, lo, lo, lo, lo},
    };
    for (const auto& c : sets) {
        SegmentIntersection got = IntersectSegments(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
        EXPECT_GE(got.result, 0);
        EXPECT_LE(got.result, 2);
    }
    // The largest crossing whose products still fit in 32 bits.
    SegmentIntersection cross = IntersectSegments(-20000, 0, 20000, 0, 0, -20000, 0, 20000);
    EXPECT_EQ(cross.result, 1);
    EXPECT_EQ(cross.x, 0);
    EXPECT_EQ(cross.y, 0);
}

}  // namespace
