/*
 * Gives bounded views of the one-bit planes in buffer glob 9 and tests rectangles for set bits.
 * GetMaskPlane shifts a plane's start by the first visible strip, and AnyMaskBitsInRect scans
 * bytes through that view.
 */
#include "gfx/mask_planes.h"

#include <algorithm>

#include "gfx/virtual_screens.h"
#include "store/globs.h"
#include "store/room.h"

MaskPlane GetMaskPlane(int plane) {
    MaskPlane m;
    // Planes outside both the offset table and the room's plane count give an empty view.
    if (plane < 0 || plane >= kNumZPlaneOffsets || plane >= ZPlaneCount()) return m;
    uint8_t* buffer = GetGlobAddr(kGlobBuffer, kZPlaneBuffer);
    const int64_t size = GetGlobHeapSize(kGlobBuffer, kZPlaneBuffer);
    if (!buffer || size <= 0) return m;
    // A start outside the buffer also gives an empty view.
    const int64_t at = int64_t{ZPlaneOffset(plane)} + FirstVisibleStrip();
    if (at < 0 || at >= size) return m;
    m.base = buffer + at;
    m.bytes = size - at;
    return m;
}

int AnyMaskBitsInRect(int left, int top, int right, int bottom, int plane) {
    const MaskPlane m = GetMaskPlane(plane);
    if (!m.bytes) return 0;
    // Pixel columns become byte columns; for example, left 10 and right 20 give bytes 1..2.
    const int first = std::max(left, 0) >> 3;
    const int last = std::min(right, kNumStrips * kStripWidth - 1) >> 3;
    if (first > last) return 0;
    for (int64_t y = std::max(top, 0); y <= bottom; ++y) {
        const int64_t row = y * kTextMaskPitch;
        // Later rows lie further on, so the first row starting past the buffer ends the scan.
        if (row + first >= m.bytes) break;
        const int64_t end = std::min<int64_t>(row + last + 1, m.bytes);
        for (int64_t at = row + first; at < end; ++at)
            if (m.base[at]) return 1;
    }
    return 0;
}
