#include "gfx/polygons.h"

#include <cmath>

#include "core/byte_cursor.h"
#include "core/error_report.h"
#include "core/saved_field_check.h"

namespace {

// The angle helpers take pi as this value, not a more exact one.
constexpr double kPi = 3.14159;
constexpr int32_t kBoundsStart = 10000;

struct PolygonTable {
    PolygonSlot slots[kMaxPolygons] = {};
};

PolygonTable g_polygons;

bool HoldsPoint(const PolygonSlot& slot, int32_t x, int32_t y) {
    return PointInRect(slot.bounds, Point{x, y}) && PointInPolygon(slot.points, slot.pointCount, x, y);
}

// Whole values of a turned coordinate, truncated toward zero; results beyond
// what an int32 holds are held at its ends.
int32_t TruncateCoordinate(double v) {
    if (!(v > INT32_MIN)) return INT32_MIN;
    if (!(v < INT32_MAX)) return INT32_MAX;
    return static_cast<int32_t>(v);
}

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

void ClearPolygons() {
    g_polygons = PolygonTable{};
}

void AddPolygon(int32_t id, int32_t roomLocal, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                int32_t y3, int32_t x4, int32_t y4) {
    for (PolygonSlot& slot : g_polygons.slots) {
        if (slot.id != 0) continue;
        slot.points[0] = {x1, y1};
        slot.points[1] = {x2, y2};
        slot.points[2] = {x3, y3};
        slot.points[3] = {x4, y4};
        slot.points[4] = {x1, y1};
        slot.pointCount = kPolygonPoints;
        GetPolygonBounds(slot.points, kPolygonPoints, slot.bounds);
        slot.id = id;
        slot.roomLocal = roomLocal;
        return;
    }
    DRISKERROR("Out of polygon slots, max = %d", kMaxPolygons);
}

void DeletePolygons(int32_t from, int32_t to) {
    for (PolygonSlot& slot : g_polygons.slots)
        if (slot.id >= from && slot.id <= to) slot = PolygonSlot{};
}

void ClearRoomPolygons() {
    for (PolygonSlot& slot : g_polygons.slots)
        if (slot.roomLocal != 0) slot = PolygonSlot{};
}

int32_t FindPolygonAt(int32_t x, int32_t y) {
    for (const PolygonSlot& slot : g_polygons.slots)
        if (slot.id != 0 && HoldsPoint(slot, x, y)) return slot.id;
    return 0;
}

int32_t PolygonExists(int32_t id) {
    if (id == 0) return 0;
    for (const PolygonSlot& slot : g_polygons.slots)
        if (slot.id == id) return 1;
    return 0;
}

int32_t PointInPolygonById(int32_t id, int32_t x, int32_t y) {
    if (id == 0) return 0;
    for (const PolygonSlot& slot : g_polygons.slots)
        if (slot.id == id && HoldsPoint(slot, x, y)) return 1;
    return 0;
}

const PolygonSlot& GetPolygonSlot(int n) {
    CheckRange("Polygon slot %d", n, 0, kMaxPolygons - 1);
    return g_polygons.slots[n];
}

void OffsetPoints(Point* points, int count, int32_t dx, int32_t dy) {
    // Sums wrap as 32-bit values do, never overflow.
    for (int i = 0; i < count; ++i) {
        points[i].x = static_cast<int32_t>(static_cast<uint32_t>(points[i].x) + static_cast<uint32_t>(dx));
        points[i].y = static_cast<int32_t>(static_cast<uint32_t>(points[i].y) + static_cast<uint32_t>(dy));
    }
}

void RotatePoints(Point* points, int count, int32_t angle) {
    // Sprites turn by the same angle draw after draw: the cosine and sine of
    // the last angle are kept (the same values, worked out once).
    struct Turn {
        int32_t angle = 0;
        double c = 1, s = 0;
    };
    thread_local Turn last;
    if (angle != last.angle) {
        const double radians = angle * kPi * (1.0 / 180.0);
        last = Turn{angle, std::cos(radians), std::sin(radians)};
    }
    const double c = last.c;
    const double s = last.s;
    for (int i = 0; i < count; ++i) {
        const double x = points[i].x;
        const double y = points[i].y;
        points[i].x = TruncateCoordinate(x * c - y * s);
        points[i].y = TruncateCoordinate(y * c + x * s);
    }
}

void GetPolygonBounds(const Point* points, int count, Rect& bounds) {
    bounds = {kBoundsStart, kBoundsStart, -kBoundsStart, -kBoundsStart};
    for (int i = 0; i < count; ++i) {
        if (points[i].x < bounds.left) bounds.left = points[i].x;
        if (points[i].x > bounds.right) bounds.right = points[i].x;
        if (points[i].y < bounds.top) bounds.top = points[i].y;
        if (points[i].y > bounds.bottom) bounds.bottom = points[i].y;
    }
}

// ---- Saved games ----

namespace {

template <typename Slot, typename Field>
void ForEachPolygonField(Slot& slot, Field&& field) {
    for (auto& p : slot.points) {
        field(p.x);
        field(p.y);
    }
    field(slot.bounds.left);
    field(slot.bounds.top);
    field(slot.bounds.right);
    field(slot.bounds.bottom);
    field(slot.id);
    field(slot.pointCount);
    field(slot.roomLocal);
}

// Where the point count lies in a saved slot: after the points, the bounds
// and the id.
constexpr int kSavedPointCountAt = 4 * (2 * kPolygonPoints + 4 + 1);
static_assert(kSavedPointCountAt + 8 == kSavedPolygonBytes);

}  // namespace

void SavePolygons(uint8_t* region) {
    ByteWriter w(region);
    for (const PolygonSlot& slot : g_polygons.slots) ForEachPolygonField(slot, [&w](int32_t v) { w.I32(v); });
}

bool CheckPolygons(const uint8_t* region, std::string& problem) {
    // Only the point counts are read.
    for (int n = 0; n < kMaxPolygons; ++n) {
        const auto count = static_cast<int32_t>(
            ReadLE32(region + static_cast<size_t>(n) * kSavedPolygonBytes + kSavedPointCountAt));
        if (!SavedFieldInRange(problem, count, 0, kPolygonPoints, "point count of polygon slot", n))
            return false;
    }
    return true;
}

void LoadPolygons(const uint8_t* region) {
    ByteReader r(region);
    for (PolygonSlot& slot : g_polygons.slots) ForEachPolygonField(slot, [&r](int32_t& v) { v = r.I32(); });
}
