// One row of the picture converted through a colour lookup into window
// pixels, each picture pixel repeated zoomX times. count is the number of
// window pixels to write; a last picture pixel cut by the window's edge is
// written in part.
#pragma once

#include <cstdint>

namespace platform {

// The plain form: each window pixel looks its picture pixel up.
template <typename Pixel, typename Source>
void ZoomRowPlain(Pixel* dst, const Source* src, int count, int zoomX, const uint32_t* lookup) {
    for (int i = 0; i < count; ++i) dst[i] = static_cast<Pixel>(lookup[src[i / zoomX]]);
}

// The form the presenter uses: each picture pixel is looked up once and
// written zoomX times, with the common zooms 1 and 2 as loops of their own.
template <typename Pixel, typename Source>
void ZoomRow(Pixel* dst, const Source* src, int count, int zoomX, const uint32_t* lookup) {
    if (zoomX == 1) {
        for (int i = 0; i < count; ++i) dst[i] = static_cast<Pixel>(lookup[src[i]]);
        return;
    }
    const int whole = count / zoomX;
    if (zoomX == 2) {
        for (int j = 0; j < whole; ++j) {
            const auto v = static_cast<Pixel>(lookup[src[j]]);
            dst[2 * j] = v;
            dst[2 * j + 1] = v;
        }
    } else {
        Pixel* d = dst;
        for (int j = 0; j < whole; ++j) {
            const auto v = static_cast<Pixel>(lookup[src[j]]);
            for (int k = 0; k < zoomX; ++k) *d++ = v;
        }
    }
    // The cut pixel at the window's edge.
    const int done = whole * zoomX;
    if (done < count) {
        const auto v = static_cast<Pixel>(lookup[src[whole]]);
        for (int i = done; i < count; ++i) dst[i] = v;
    }
}

}  // namespace platform
