#include "commands/math_helpers.h"

#include <cmath>

namespace {

// 100000 x sin(d degrees) for d = 0..180, the exact value truncated toward
// zero (so 30 and 150 hold exactly 50000).
constexpr int32_t kSineTable[181] = {
    0, 1745, 3489, 5233, 6975, 8715, 10452, 12186, 13917, 15643,
    17364, 19080, 20791, 22495, 24192, 25881, 27563, 29237, 30901, 32556,
    34202, 35836, 37460, 39073, 40673, 42261, 43837, 45399, 46947, 48480,
    50000, 51503, 52991, 54463, 55919, 57357, 58778, 60181, 61566, 62932,
    64278, 65605, 66913, 68199, 69465, 70710, 71933, 73135, 74314, 75470,
    76604, 77714, 78801, 79863, 80901, 81915, 82903, 83867, 84804, 85716,
    86602, 87461, 88294, 89100, 89879, 90630, 91354, 92050, 92718, 93358,
    93969, 94551, 95105, 95630, 96126, 96592, 97029, 97437, 97814, 98162,
    98480, 98768, 99026, 99254, 99452, 99619, 99756, 99862, 99939, 99984,
    100000, 99984, 99939, 99862, 99756, 99619, 99452, 99254, 99026, 98768,
    98480, 98162, 97814, 97437, 97029, 96592, 96126, 95630, 95105, 94551,
    93969, 93358, 92718, 92050, 91354, 90630, 89879, 89100, 88294, 87461,
    86602, 85716, 84804, 83867, 82903, 81915, 80901, 79863, 78801, 77714,
    76604, 75470, 74314, 73135, 71933, 70710, 69465, 68199, 66913, 65605,
    64278, 62932, 61566, 60181, 58778, 57357, 55919, 54463, 52991, 51503,
    50000, 48480, 46947, 45399, 43837, 42261, 40673, 39073, 37460, 35836,
    34202, 32556, 30901, 29237, 27563, 25881, 24192, 22495, 20791, 19080,
    17364, 15643, 13917, 12186, 10452, 8715, 6975, 5233, 3489, 1745,
    0,
};

// A close value of 1/pi; radians times 180 times this give degrees.
// Deliberately not the exact 1/pi: the game scripts were written against this
// factor, and a few angles truncate to another whole degree with the exact one.
constexpr double kInversePi = 0.31831015504887655;

// 32-bit wrap-around arithmetic without undefined behaviour.
int32_t WrapAdd(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t WrapSub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
int32_t WrapMul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }

// Truncation toward zero of a value known to lie near the int32 range;
// anything beyond it is held at the nearest end.
int32_t TruncToInt(double v) {
    if (!(v > -2147483649.0)) return INT32_MIN;
    if (!(v < 2147483648.0)) return INT32_MAX;
    return static_cast<int32_t>(v);
}

// Whether y equals trunc(slope x (x - x0) + 0.5 + y0) on the line through
// (x0, y0) and (x1, y1), which is not vertical.
bool OnSlopedLine(int32_t x, int32_t y, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    double slope = (double(y1) - double(y0)) / (double(x1) - double(x0));
    double onLine = std::trunc(slope * (double(x) - double(x0)) + 0.5 + double(y0));
    return onLine == double(y);
}

bool Between(int32_t v, int32_t a, int32_t b) { return a <= b ? (a <= v && v <= b) : (b <= v && v <= a); }

// Whether the point p lies on the line through a and b (not both equal).
bool PointOnLine(int32_t px, int32_t py, int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    if (bx != ax) return OnSlopedLine(px, py, ax, ay, bx, by);
    return px == ax && Between(py, ay, by);
}

}  // namespace

int32_t IntSin(int32_t degrees) {
    if (degrees == 0) return 0;
    bool positive = degrees >= 1;
    int32_t a = degrees % 360;  // sign of degrees
    if (a < 0) a = -a;
    if (a > 180) {
        positive = !positive;
        a -= 180;
    }
    return positive ? kSineTable[a] : -kSineTable[a];
}

int32_t IntCos(int32_t degrees) { return IntSin(WrapAdd(degrees, 90)); }

int32_t IntSqrt(int32_t v) {
    uint32_t a = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    if (a < 2) return static_cast<int32_t>(a);
    // A first guess: halve a while doubling g until they meet.
    uint32_t x = a;
    uint32_t g = 2;
    do {
        x >>= 1;
        g <<= 1;
    } while (x > g);
    // Newton's steps down to where the guess stops falling.
    uint32_t old;
    do {
        uint32_t q = a / g;
        old = g;
        g = (q + g) >> 1;
    } while (old > g);
    return static_cast<int32_t>(g);
}

int32_t IntDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    int32_t dx = WrapSub(x1, x2);
    int32_t dy = WrapSub(y1, y2);
    return IntSqrt(WrapAdd(WrapMul(dx, dx), WrapMul(dy, dy)));
}

int32_t IntDistance3(int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2, int32_t z2) {
    int32_t dx = WrapSub(x1, x2);
    int32_t dy = WrapSub(y1, y2);
    int32_t dz = WrapSub(z1, z2);
    return IntSqrt(WrapAdd(WrapAdd(WrapMul(dx, dx), WrapMul(dy, dy)), WrapMul(dz, dz)));
}

int32_t IntAtan2Degrees(int32_t x, int32_t y) {
    long double t = std::atan2(static_cast<long double>(y), static_cast<long double>(x));
    t = t * 180.0;
    t = t * kInversePi;
    int32_t d = static_cast<int32_t>(t);  // |t| stays near 180
    if (d < 0) d += 360;
    if (d == 360) d = 0;
    return d;
}

int32_t IntAngleBetween(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return IntAtan2Degrees(WrapSub(x2, x1), WrapSub(y2, y1));
}

int32_t OverlapPointRect(int32_t x, int32_t y, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return left <= x && x <= right && top <= y && y <= bottom ? 1 : 0;
}

int32_t OverlapPointCircle(int32_t x, int32_t y, int32_t cx, int32_t cy, int32_t radius) {
    return IntDistance(x, y, cx, cy) <= radius ? 1 : 0;
}

int32_t OverlapRects(const int32_t a[4], const int32_t b[4]) {
    if (a[0] > b[2] || a[1] > b[3]) return 0;
    return a[2] >= b[0] && a[3] >= b[1] ? 1 : 0;
}

int32_t OverlapCircles(int32_t ax, int32_t ay, int32_t aRadius, int32_t bx, int32_t by, int32_t bRadius) {
    // The radii are summed in 64 bits: two huge circles overlap rather than
    // wrapping to a negative reach.
    return int64_t{IntDistance(ax, ay, bx, by)} < int64_t{aRadius} + int64_t{bRadius} ? 1 : 0;
}

SegmentIntersection IntersectSegments(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                                      int32_t x4, int32_t y4) {
    const SegmentIntersection none{0, 0, 0};
    bool aPoint = x1 == x2 && y1 == y2;
    bool bPoint = x3 == x4 && y3 == y4;
    if (aPoint && bPoint) {
        if (x1 == x3 && y1 == y3 && x2 == x4 && y2 == y4) return {1, x1, y1};
        return none;
    }
    // A single point meets a segment when it lies on the segment's line; how
    // far along the line is not looked at.
    if (aPoint) return PointOnLine(x1, y1, x3, y3, x4, y4) ? SegmentIntersection{1, x1, y1} : none;
    if (bPoint) return PointOnLine(x3, y3, x1, y1, x2, y2) ? SegmentIntersection{1, x3, y3} : none;

    int32_t ax = WrapSub(x2, x1), ay = WrapSub(y2, y1);
    int32_t bx = WrapSub(x4, x3), by = WrapSub(y4, y3);
    int32_t ox = WrapSub(x1, x3), oy = WrapSub(y1, y3);
    int32_t den = WrapSub(WrapMul(ax, by), WrapMul(ay, bx));
    int32_t numA = WrapSub(WrapMul(bx, oy), WrapMul(by, ox));
    int32_t numB = WrapSub(WrapMul(ax, oy), WrapMul(ay, ox));
    if (den != 0) {
        double r = 1.0 / den;
        float ua = static_cast<float>(numA * r);
        float ub = static_cast<float>(numB * r);
        if (ua >= 0.0f && ua <= 1.0f && ub >= 0.0f && ub <= 1.0f) {
            double x = (double(x2) - double(x1)) * ua + 0.5 + x1;
            double y = (double(y2) - double(y1)) * ua + 0.5 + y1;
            return {1, TruncToInt(x), TruncToInt(y)};
        }
        return none;
    }
    if (numA == 0) {
        // Collinear: B's midpoint, halved toward zero.
        return {2, static_cast<int32_t>((int64_t{x3} + x4) / 2), static_cast<int32_t>((int64_t{y3} + y4) / 2)};
    }
    return none;
}
