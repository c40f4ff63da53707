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
//
// DecodeWizRleRows runs the forward decoder over the rows of a whole draw,
// with AVX-512 masked moves where the processor has them: the engine's flat
// draws and the library's image draws take the same row loop.
#pragma once

#include <immintrin.h>

#include <algorithm>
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

// The write phase of one row decoded as by DecodeWizRleRow, with every
// code's pixels moved at once by a masked load and store of up to 64 bytes
// (bytes outside the mask are neither read nor written), so that no branch
// depends on a code's length. Step() follows the fast walk's rules for one
// code and answers whether the row goes on.
struct MaskedRowDecoder {
    uint8_t* d;
    const uint8_t* p;
    const uint8_t* end;
    int32_t left;

    [[gnu::target("avx512f,avx512bw,bmi2"), gnu::always_inline]] inline bool Step() {
        const uint8_t v = *p;
        if (v & 1) {
            const int32_t n = v >> 1;
            if (n >= left) return false;
            d += n;
            left -= n;
            p += 1;
            return p < end;
        }
        const int32_t n = (v >> 2) + 1;
        const __mmask64 mask = _bzhi_u64(~uint64_t{0}, static_cast<uint32_t>(std::min(n, left)));
        if (v & 2) {
            if (end - p < 2) return false;
            _mm512_mask_storeu_epi8(d, mask, _mm512_set1_epi8(static_cast<char>(p[1])));
            p += 2;
        } else {
            if (end - p <= n) return false;
            _mm512_mask_storeu_epi8(d, mask, _mm512_maskz_loadu_epi8(mask, p + 1));
            p += n + 1;
        }
        if (n >= left) return false;
        d += n;
        left -= n;
        return p < end;
    }
};

// Starts a masked row decoder on a row's codes: passes skip pixels with the
// plain skip phase. Answers false when nothing of the row is left to write.
[[gnu::always_inline]] inline bool StartMaskedRow(MaskedRowDecoder& r, int32_t skip, int32_t count) {
    int32_t left = count;
    ForwardWriter w{r.d, r.d + count};
    if (skip > 0 && !SkipRleRowStart(r.p, r.end, skip, left, w)) return false;
    r.d = w.d;
    r.left = left;
    return r.p < r.end;
}

// The rows of a flat draw: rows image rows from p on (p at the count word of
// the first one drawn), each passing skip pixels and writing count (at least
// 1); row r's first pixel (the rightmost for a mirrored decoder) is
// first + r x rowStep.
struct FlatRows {
    const uint8_t* p;
    uint8_t* first;
    ptrdiff_t rowStep;
    int32_t rows;
    int32_t skip;
    int32_t count;
};

// Decodes the rows as DecodeWizRleRow does, each row cut at end (NextRleRow);
// a row table that ends early stops the draw. Empty rows draw nothing.
// Through the masked decoder where the processor has its moves, else row by
// row with DecodeWizRleRow.
void DecodeWizRleRows(const FlatRows& f, const uint8_t* end);
// The two forms of DecodeWizRleRows; the masked one only where
// HasMaskedMoves().
void DecodeWizRleRowsMasked(const FlatRows& f, const uint8_t* end);
void DecodeWizRleRowsWalk(const FlatRows& f, const uint8_t* end);
