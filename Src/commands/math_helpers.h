// Integer geometry for scripts: sine and cosine in whole degrees scaled by
// 100000, the integer square root, distances, angles in whole degrees, the
// overlap tests of points, rectangles and circles, and segment intersection.
// Scripts compare these results for equality, so their rounding is exact and
// must not change. Every result is defined for every 32-bit input.
#pragma once

#include <cstdint>

// 100000 x sin(degrees), truncated toward zero: -100000..100000.
int32_t IntSin(int32_t degrees);
// IntSin(degrees + 90), the sum wrapping in 32 bits.
int32_t IntCos(int32_t degrees);

// Integer square root of |v| by Newton's iteration. The answer is the root or
// one more (10 -> 3, 15 -> 4, 24 -> 5): scripts depend on that.
int32_t IntSqrt(int32_t v);

// IntSqrt of the summed squares of the differences, summed in 32-bit
// wrap-around arithmetic (an overflowed sum still gives a non-negative root).
int32_t IntDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
int32_t IntDistance3(int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2, int32_t z2);

// The angle of (x, y) in whole degrees 0..359, counter-clockwise from the
// positive x axis with y taken as given; (0, 0) gives 0.
int32_t IntAtan2Degrees(int32_t x, int32_t y);
// IntAtan2Degrees(x2 - x1, y2 - y1).
int32_t IntAngleBetween(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// The overlap tests on plain coordinates; each answers 1 or 0.
// Point in rectangle, all four edges included.
int32_t OverlapPointRect(int32_t x, int32_t y, int32_t left, int32_t top, int32_t right, int32_t bottom);
// Point within the circle: IntDistance to the centre <= radius.
int32_t OverlapPointCircle(int32_t x, int32_t y, int32_t cx, int32_t cy, int32_t radius);
// Rectangles given as left, top, right, bottom.
int32_t OverlapRects(const int32_t a[4], const int32_t b[4]);
// Circles: the distance of the centres is below the sum of the radii.
int32_t OverlapCircles(int32_t ax, int32_t ay, int32_t aRadius, int32_t bx, int32_t by, int32_t bRadius);

// Where segment A (x1, y1)-(x2, y2) meets segment B (x3, y3)-(x4, y4).
struct SegmentIntersection {
    int32_t result;  // 0 apart, 1 crossing at (x, y), 2 collinear (x, y = B's midpoint)
    int32_t x;
    int32_t y;
};
SegmentIntersection IntersectSegments(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                                      int32_t x4, int32_t y4);
