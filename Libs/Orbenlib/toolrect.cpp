/*
 * Rectangle arithmetic on inclusive edges: builders turn a width w into right = left + w - 1, the
 * queries read edges back, and the clipping and mirroring steps change a rectangle in place so
 * that the run-length and image draws can chain them to trim a source together with its
 * destination.
 */
#include "Libs/Orbenlib/toolrect.h"

#include <cstdlib>
#include <utility>

TOOLRECT* TOOLRECT_Set(TOOLRECT* r, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    *r = {left, top, right, bottom};
    return r;
}

TOOLRECT* TOOLRECT_FromXYWH(TOOLRECT* r, int32_t x, int32_t y, int32_t w, int32_t h) {
    // x = 10 and w = 5 give left 10, right 14; a width of 0 leaves right one below left, which
    // TOOLRECT_IsValid refuses.
    return TOOLRECT_Set(r, x, y, x + w - 1, y + h - 1);
}

TOOLRECT* TOOLRECT_FromSize(TOOLRECT* r, int32_t w, int32_t h) {
    return TOOLRECT_Set(r, 0, 0, w - 1, h - 1);
}

TOOLRECT* TOOLRECT_FromWinRect(TOOLRECT* r, const platform::WindowRect& rect) {
    // Exclusive to inclusive: a window from 0 to 640 becomes 0 to 639.
    return TOOLRECT_Set(r, rect.left, rect.top, rect.right - 1, rect.bottom - 1);
}

int32_t TOOLRECT_Width(const TOOLRECT* r) {
    return std::abs(r->right - r->left) + 1;
}

int32_t TOOLRECT_Height(const TOOLRECT* r) {
    return std::abs(r->bottom - r->top) + 1;
}

int TOOLRECT_IsValid(const TOOLRECT* r) {
    return r->right >= r->left && r->bottom >= r->top ? 1 : 0;
}

TOOLRECT* TOOLRECT_Offset(TOOLRECT* r, int32_t dx, int32_t dy) {
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
    return r;
}

int TOOLRECT_Intersect(TOOLRECT* r, const TOOLRECT* clip) {
    // Overlap test on inclusive edges: r 0..4 against clip 4..8 passes and keeps column 4.
    if (clip->right >= r->left && clip->bottom >= r->top && r->right >= clip->left && r->bottom >= clip->top) {
        if (r->left < clip->left) r->left = clip->left;
        if (r->top < clip->top) r->top = clip->top;
        if (r->right > clip->right) r->right = clip->right;
        if (r->bottom > clip->bottom) r->bottom = clip->bottom;
        return 1;
    }
    *r = TOOLRECT_EMPTY;
    return 0;
}

TOOLRECT* TOOLRECT_ClipPair(TOOLRECT* src, TOOLRECT* dst, const TOOLRECT* bounds) {
    if (dst->left < bounds->left) {
        const int32_t d = bounds->left - dst->left;
        dst->left += d;
        // The source edge moves as the destination edge does: dst.left -3 against bounds.left 0
        // gives d = 3, so dst starts at 0 and src skips its first three columns.
        src->left += d;
    }
    if (dst->right > bounds->right) {
        const int32_t d = dst->right - bounds->right;
        dst->right -= d;
        src->right -= d;
    }
    if (dst->top < bounds->top) {
        const int32_t d = bounds->top - dst->top;
        dst->top += d;
        src->top += d;
    }
    if (dst->bottom > bounds->bottom) {
        const int32_t d = dst->bottom - bounds->bottom;
        dst->bottom -= d;
        src->bottom -= d;
    }
    return dst;
}

TOOLRECT* TOOLRECT_MirrorX(TOOLRECT* r, const TOOLRECT* frame) {
    // Reflection about the frame's centre: in a frame 0..9 (sum 9), r 2..4 becomes 5..7; the new
    // left is held aside because the new right is computed from the old left.
    const int32_t sum = frame->left + frame->right;
    const int32_t left = sum - r->right;
    r->right = sum - r->left;
    r->left = left;
    return r;
}

TOOLRECT* TOOLRECT_MirrorY(TOOLRECT* r, const TOOLRECT* frame) {
    const int32_t sum = frame->top + frame->bottom;
    const int32_t top = sum - r->bottom;
    r->bottom = sum - r->top;
    r->top = top;
    return r;
}

TOOLRECT* TOOLRECT_SwapX(TOOLRECT* r) {
    std::swap(r->left, r->right);
    return r;
}

TOOLRECT* TOOLRECT_SwapY(TOOLRECT* r) {
    std::swap(r->top, r->bottom);
    return r;
}
