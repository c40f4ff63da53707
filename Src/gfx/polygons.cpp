#include "gfx/polygons.h"

namespace {

bool Between(int32_t v, int32_t a, int32_t b) {
    return a <= b ? (a <= v && v <= b) : (b <= v && v <= a);
}

}  // namespace

int32_t PointInPolygon(const Point* points, int count, int32_t x, int32_t y) {
    if (count <= 0) return 0;
    // Even-odd rule: count the edges that cross the horizontal line through
    // the point on its right-hand side. Products are taken in 64 bits.
    bool inside = false;
    const Point* a = &points[count - 1];
    bool aAbove = a->y >= y;
    for (int i = 0; i < count; ++i) {
        const Point* b = &points[i];
        const bool bAbove = b->y >= y;
        if (aAbove != bAbove) {
            const int64_t lhs = (int64_t{b->y} - y) * (int64_t{a->x} - b->x);
            const int64_t rhs = (int64_t{b->x} - x) * (int64_t{a->y} - b->y);
            if ((lhs >= rhs) == bAbove) inside = !inside;
        }
        a = b;
        aAbove = bAbove;
    }
    if (inside) return 1;
    // The crossing count is undecided on the outline itself: a point on a
    // horizontal or vertical edge counts as inside.
    for (int i = 0; i < count; ++i) {
        const Point& p = points[i];
        const Point& q = points[(i + 1) % count];
        if (p.y == q.y && p.y == y && Between(x, p.x, q.x)) return 1;
        if (p.x == q.x && p.x == x && Between(y, p.y, q.y)) return 1;
    }
    return 0;
}
