// Copies and fills of short stretches of pixels (1..640 bytes, mostly a
// few): whole 16-, 8- and 4-byte moves, the last one overlapping the one
// before it, rather than byte by byte or a library call each; and boxes of
// such rows. Source and destination do not overlap.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

// Whether the processor has the AVX-512 byte moves (masked loads and stores
// of up to 64 bytes) that the masked forms here and in the run-length
// decoders use.
inline bool HasMaskedMoves() {
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("bmi2");
    return has;
}

// Copies n (at least 1) bytes.
inline void CopyShort(uint8_t* d, const uint8_t* s, int32_t n) {
    if (n >= 16) {
        for (int32_t i = 0; i + 16 < n; i += 16) std::memcpy(d + i, s + i, 16);
        std::memcpy(d + n - 16, s + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(d, s, 8);
        std::memcpy(d + n - 8, s + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(d, s, 4);
        std::memcpy(d + n - 4, s + n - 4, 4);
    } else {
        d[0] = s[0];
        d[n >> 1] = s[n >> 1];
        d[n - 1] = s[n - 1];
    }
}

// Fills n (at least 1) bytes with c.
inline void FillShort(uint8_t* d, uint8_t c, int32_t n) {
    if (n >= 8) {
        const uint64_t v = 0x0101010101010101ull * c;
        for (int32_t i = 0; i + 8 < n; i += 8) std::memcpy(d + i, &v, 8);
        std::memcpy(d + n - 8, &v, 8);
    } else if (n >= 4) {
        const uint32_t v = 0x01010101u * c;
        std::memcpy(d, &v, 4);
        std::memcpy(d + n - 4, &v, 4);
    } else {
        d[0] = c;
        d[n >> 1] = c;
        d[n - 1] = c;
    }
}

// Copies a w x h box (w at least 1) between buffers whose rows are pitch
// bytes apart, row by row with CopyShort.
inline void CopyBoxShort(uint8_t* dst, const uint8_t* src, int32_t w, int32_t h, ptrdiff_t pitch) {
    for (int32_t row = 0; row < h; ++row, dst += pitch, src += pitch) CopyShort(dst, src, w);
}

// CopyBoxShort with 64-byte moves (HasMaskedMoves() only), every store
// aligned to its 64-byte line so that none is split across two lines: the
// first and last line of a row are masked loads and stores (bytes outside
// the mask are neither read nor written), the lines between whole moves.
[[gnu::target("avx512f,avx512bw,bmi2")]] inline void CopyBoxMasked(uint8_t* dst, const uint8_t* src,
                                                                   int32_t w, int32_t h, ptrdiff_t pitch) {
    for (int32_t row = 0; row < h; ++row, dst += pitch, src += pitch) {
        // The row from its destination line's start: bytes lead .. lead + w.
        const uintptr_t at = reinterpret_cast<uintptr_t>(dst);
        const uint32_t lead = static_cast<uint32_t>(at & 63);
        auto* line = reinterpret_cast<uint8_t*>(at - lead);
        const auto* from = reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(src) - lead);
        const uint32_t end = lead + static_cast<uint32_t>(w);
        if (row + 4 < h) {
            __builtin_prefetch(line + 4 * pitch, 1);
            __builtin_prefetch(line + 4 * pitch + end - 1, 1);
            __builtin_prefetch(from + 4 * pitch + lead);
            __builtin_prefetch(from + 4 * pitch + end - 1);
        }
        __mmask64 mask = ~uint64_t{0} << lead;
        uint32_t k = 0;
        for (; k + 64 <= end; k += 64, mask = ~uint64_t{0})
            _mm512_mask_storeu_epi8(line + k, mask, _mm512_maskz_loadu_epi8(mask, from + k));
        if (k < end) {
            mask &= _bzhi_u64(~uint64_t{0}, end - k);
            _mm512_mask_storeu_epi8(line + k, mask, _mm512_maskz_loadu_epi8(mask, from + k));
        }
    }
}
