// The one-bit masks of buffer glob 9: the text mask (plane 0) and the depth
// planes 1..3, one bit per pixel, 80 bytes a row, bit 7 the leftmost pixel.
// The byte of screen pixel (x, y) is y x 80 + first visible strip + x / 8
// from the plane's start; bytes past the end of the buffer count as clear.
#pragma once

#include <cstdint>

// A plane as drawing code reads it: base is the byte of pixel (0, 0) and
// bytes how many bytes of the buffer lie from there on (0: no plane).
struct MaskPlane {
    const uint8_t* base = nullptr;
    int64_t bytes = 0;
};

// Plane n (0..3) of the current room, or an empty view when the buffer or
// the plane does not exist.
MaskPlane GetMaskPlane(int plane);

// Whether pixel (x, y) of screen 0 (x 0..639, y >= 0) has its bit set.
inline bool IsMaskBitSet(const MaskPlane& m, int32_t x, int32_t y) {
    const int64_t at = int64_t{y} * 80 + (x >> 3);
    return at < m.bytes && (m.base[at] & (0x80 >> (x & 7))) != 0;
}

// 1 when any mask byte covering columns left / 8 .. right / 8 of rows
// top .. bottom of plane is non-zero, else 0. The rectangle is cut to the
// screen's 640 columns and to the rows the plane holds.
int AnyMaskBitsInRect(int left, int top, int right, int bottom, int plane);
