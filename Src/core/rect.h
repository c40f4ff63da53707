// The plain geometry records that drawing, hit tests and scripts hand around,
// and the rectangle helpers most drawing code uses.
#pragma once

#include <cstdint>

// A rectangle with both ends inclusive; left > right or top > bottom is an
// empty one.
struct Rect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct Point {
    int32_t x;
    int32_t y;
};

inline bool IsRectEmpty(const Rect& r) {
    return r.left > r.right || r.top > r.bottom;
}

// r = (x, y, x + w - 1, y + h - 1).
void SetRectFromPosSize(Rect& r, int32_t x, int32_t y, int32_t w, int32_t h);
// r = (0, 0, w - 1, h - 1).
void SetRectFromSize(Rect& r, int32_t w, int32_t h);
// 0 with r unchanged when r and bounds have nothing in common; else every
// edge of r is moved inside bounds and 1 is returned. Edges are inclusive, so
// rectangles that touch keep the common row or column.
int ClipRect(Rect& r, const Rect& bounds);
// Trims dst to bounds and src by the same amounts on the same sides, so that
// src stays the part of the source that lands in the trimmed dst.
void ClipRectPair(Rect& src, Rect& dst, const Rect& bounds);
// Mirrors r horizontally (X) or vertically (Y) inside within.
void MirrorRectX(Rect& r, const Rect& within);
void MirrorRectY(Rect& r, const Rect& within);
// 1 when point lies inside r, edges included, else 0.
int PointInRect(const Rect& r, const Point& point);
