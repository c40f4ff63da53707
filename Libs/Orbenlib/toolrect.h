// Integer rectangles with inclusive edges. A rectangle whose right is below
// its left (or bottom above its top) stands for a mirrored copy where
// drawing allows it: the copy runs from left toward right (top toward
// bottom). Every operation but the queries returns the rectangle it changed.
#pragma once

#include <cstdint>

#include "platform/window.h"

struct TOOLRECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// What an intersection without overlap stores.
inline constexpr TOOLRECT TOOLRECT_EMPTY = {12345, 12345, -12345, -12345};

TOOLRECT* TOOLRECT_Set(TOOLRECT* r, int32_t left, int32_t top, int32_t right, int32_t bottom);
TOOLRECT* TOOLRECT_FromXYWH(TOOLRECT* r, int32_t x, int32_t y, int32_t w, int32_t h);
TOOLRECT* TOOLRECT_FromSize(TOOLRECT* r, int32_t w, int32_t h);
// From a window rectangle, whose right and bottom are exclusive.
TOOLRECT* TOOLRECT_FromWinRect(TOOLRECT* r, const platform::WindowRect& rect);
// |right - left| + 1 and |bottom - top| + 1: a swapped rectangle is as wide
// and as high as the unswapped one.
int32_t TOOLRECT_Width(const TOOLRECT* r);
int32_t TOOLRECT_Height(const TOOLRECT* r);
// 1 when right >= left and bottom >= top, else 0.
int TOOLRECT_IsValid(const TOOLRECT* r);
TOOLRECT* TOOLRECT_Offset(TOOLRECT* r, int32_t dx, int32_t dy);
// Cuts r to clip: 1 when they overlap (edges are inclusive, so touching
// rectangles share a column), else r becomes TOOLRECT_EMPTY and 0.
int TOOLRECT_Intersect(TOOLRECT* r, const TOOLRECT* clip);
// Clips dst to bounds edge by edge and moves the matching edge of src by the
// same amount. Returns dst.
TOOLRECT* TOOLRECT_ClipPair(TOOLRECT* src, TOOLRECT* dst, const TOOLRECT* bounds);
// Mirrors r inside frame, horizontally or vertically.
TOOLRECT* TOOLRECT_MirrorX(TOOLRECT* r, const TOOLRECT* frame);
TOOLRECT* TOOLRECT_MirrorY(TOOLRECT* r, const TOOLRECT* frame);
// Exchange left and right (top and bottom): marks a mirrored copy.
TOOLRECT* TOOLRECT_SwapX(TOOLRECT* r);
TOOLRECT* TOOLRECT_SwapY(TOOLRECT* r);
