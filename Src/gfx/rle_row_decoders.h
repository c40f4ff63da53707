// The run-length row decoders that the interpreter's draws and the front
// ends' image library share, with the row walk they stand on. Nothing here
// uses engine state: no palettes, no build profile, no globals; the library
// (Libs/Orbenlib) includes this header and links brelt_rle_rows, which holds
// only rle_row_decoders.cpp.
//
// Rows follow each other: a little-endian u16 count L of code bytes, then the
// codes (L = 0: the row is wholly transparent). Code byte v: bit 0 set = v >> 1
// transparent pixels; bits 1,0 = 10: (v >> 2) + 1 pixels of the colour in the
// next byte; bits 1,0 = 00: (v >> 2) + 1 literal pixels, their bytes follow.
// Row r is reached through the counts of the rows above (NextRleRow and
// SkipRleRows in rle_row_walk.h).
//
// A row decoder passes skip pixels along the codes without writing, then
// writes count pixels, cutting the last code. Each gets the end of its codes
// and stops there; the number of pixels it writes never exceeds count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gfx/rle_row_walk.h"
#include "gfx/short_moves.h"

// Left to right, pixel p, up to (not including) stop.
struct ForwardWriter {
    uint8_t* d;
    uint8_t* stop;
    ptrdiff_t Left() const { return stop - d; }
    void Skip(int32_t n) { d += n; }
    void Fill(int32_t n, uint8_t c) {
        FillShort(d, c, n);
        d += n;
    }
    void Copy(const uint8_t* s, int32_t n) {
        CopyShort(d, s, n);
        d += n;
    }
};

// Right to left from the rightmost pixel, pixel p, down to (not including)
// stop.
struct MirroredWriter {
    uint8_t* d;
    uint8_t* stop;
    ptrdiff_t Left() const { return d - stop; }
    void Skip(int32_t n) { d -= n; }
    void Fill(int32_t n, uint8_t c) {
        d -= n;
        FillShort(d + 1, c, n);
    }
    void Copy(const uint8_t* s, int32_t n) {
        // Eight bytes at a time, each group byte-swapped into place; the
        // last group overlaps the one before it.
        if (n >= 8) {
            for (int32_t i = 0; i + 8 < n; i += 8) StoreReversed8(d - i - 7, s + i);
            StoreReversed8(d - n + 1, s + n - 8);
            d -= n;
        } else {
            for (int32_t i = 0; i < n; ++i) *d-- = s[i];
        }
    }
    static void StoreReversed8(uint8_t* to, const uint8_t* from) {
        uint64_t v;
        std::memcpy(&v, from, 8);
        v = __builtin_bswap64(v);
        std::memcpy(to, &v, 8);
    }
};

// Left to right from dst: pixel p.
void DecodeWizRleRow(uint8_t* dst, const uint8_t* codes, const uint8_t* end, int32_t skip, int32_t count);
// Right to left from dst, the rightmost pixel: pixel p.
void DecodeWizRleRowMirrored(uint8_t* dst, const uint8_t* codes, const uint8_t* end, int32_t skip,
                             int32_t count);
