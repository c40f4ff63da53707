// The plain geometry records that drawing, hit tests and scripts hand around.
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
