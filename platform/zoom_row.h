// One row of the picture converted through a colour lookup into window
// pixels, each picture pixel repeated zoomX times. count is the number of
// window pixels to write; a last picture pixel cut by the window's edge is
// written in part.
#pragma once

#include <cstdint>
#include <cstring>

namespace platform {

// The plain form: each window pixel looks its picture pixel up.
template <typename Pixel, typename Source>
void ZoomRowPlain(Pixel* dst, const Source* src, int count, int zoomX, const uint32_t* lookup) {
    for (int i = 0; i < count; ++i) dst[i] = static_cast<Pixel>(lookup[src[i / zoomX]]);
}

// The row at zoom 1, eight pixels at a time: the eight indexes are read at
// once, the eight lookups made before any of their results is stored, and
// the results written as one block. Storing each pixel right after its own
// lookup made zoom 1 slower than zoom 2, which writes four times the
// pixels: its loop went at the pace of one lookup and store after another.
template <typename Pixel, typename Source>
void ConvertRow(Pixel* dst, const Source* src, int count, const uint32_t* lookup) {
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        Pixel v[8];
        if constexpr (sizeof(Source) == 1) {
            // The eight indexes in one read.
            uint64_t s;
            std::memcpy(&s, src + i, 8);
            for (int k = 0; k < 8; ++k) v[k] = static_cast<Pixel>(lookup[(s >> (8 * k)) & 0xFF]);
        } else {
            for (int k = 0; k < 8; ++k) v[k] = static_cast<Pixel>(lookup[src[i + k]]);
        }
        std::memcpy(dst + i, v, sizeof v);
    }
    for (; i < count; ++i) dst[i] = static_cast<Pixel>(lookup[src[i]]);
}

// The form the presenter uses: each picture pixel is looked up once and
// written zoomX times, with the common zooms 1 and 2 as loops of their own.
template <typename Pixel, typename Source>
void ZoomRow(Pixel* dst, const Source* src, int count, int zoomX, const uint32_t* lookup) {
    if (zoomX == 1) {
        ConvertRow(dst, src, count, lookup);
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
