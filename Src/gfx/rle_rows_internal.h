// What the flat and the turned run-length draws (rle_rows.cpp,
// rle_turned.cpp) share, and nothing else: the row decoder through AVX-512
// masked moves, and the test for a palette map that remaps nothing.
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "gfx/palettes.h"
#include "gfx/rle_row_decoders.h"
#include "gfx/rle_row_walk.h"
#include "gfx/short_moves.h"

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

// The current palette's own map stands for "no remapping": such a map is
// not taken as a table.
inline bool IsCurrentPaletteMap(const uint8_t* map) {
    return map == GetCurrentPaletteMap();
}
