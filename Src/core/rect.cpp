#include "core/rect.h"

#include <algorithm>

namespace {

// Sums and differences of rectangle edges are worked in 64 bits and cut back
// to 32, so that extreme script values wrap instead of overflowing.
int32_t Wrap(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

}  // namespace

void SetRectFromPosSize(Rect& r, int32_t x, int32_t y, int32_t w, int32_t h) {
    r = {x, y, Wrap(int64_t{x} + w - 1), Wrap(int64_t{y} + h - 1)};
}

void SetRectFromSize(Rect& r, int32_t w, int32_t h) {
    SetRectFromPosSize(r, 0, 0, w, h);
}

int ClipRect(Rect& r, const Rect& bounds) {
    if (r.left > bounds.right || r.top > bounds.bottom || r.right < bounds.left || r.bottom < bounds.top)
        return 0;
    // Not disjoint: each edge already lies on the right side of the opposite
    // bound, so moving it inside is one comparison.
    r.left = std::max(r.left, bounds.left);
    r.top = std::max(r.top, bounds.top);
    r.right = std::min(r.right, bounds.right);
    r.bottom = std::min(r.bottom, bounds.bottom);
    return 1;
}

void ClipRectPair(Rect& src, Rect& dst, const Rect& bounds) {
    const int64_t left = std::max<int64_t>(0, int64_t{bounds.left} - dst.left);
    const int64_t top = std::max<int64_t>(0, int64_t{bounds.top} - dst.top);
    const int64_t right = std::max<int64_t>(0, int64_t{dst.right} - bounds.right);
    const int64_t bottom = std::max<int64_t>(0, int64_t{dst.bottom} - bounds.bottom);
    dst = {Wrap(dst.left + left), Wrap(dst.top + top), Wrap(dst.right - right), Wrap(dst.bottom - bottom)};
    src = {Wrap(src.left + left), Wrap(src.top + top), Wrap(src.right - right), Wrap(src.bottom - bottom)};
}

void MirrorRectX(Rect& r, const Rect& within) {
    const int64_t sum = int64_t{within.left} + within.right;
    const int32_t left = r.left;
    r.left = Wrap(sum - r.right);
    r.right = Wrap(sum - left);
}

void MirrorRectY(Rect& r, const Rect& within) {
    const int64_t sum = int64_t{within.top} + within.bottom;
    const int32_t top = r.top;
    r.top = Wrap(sum - r.bottom);
    r.bottom = Wrap(sum - top);
}

int PointInRect(const Rect& r, const Point& point) {
    return r.left <= point.x && point.x <= r.right && r.top <= point.y && point.y <= r.bottom ? 1 : 0;
}
