#include "platform/lookup_row.h"

#include <immintrin.h>

namespace platform {

void MakeLookupPlanes(LookupPlanes& planes, const uint32_t* lookup) {
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 4; ++k) planes.bytes[k][i] = static_cast<uint8_t>(lookup[i] >> (8 * k));
}

bool HasLookupRowKernel() {
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vbmi");
    return has;
}

// GCC 12 takes the "undefined" vectors in its AVX-512 intrinsics for
// uninitialised reads.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#define LOOKUP_ROW_TARGET gnu::target("avx512f,avx512bw,avx512vbmi")

namespace {

struct Planes512 {
    __m512i q[4][4];  // plane k, entries 64 j .. 64 j + 63
};

// The colours of up to 64 pixels: block b of the answer holds pixels
// 16 b .. 16 b + 15.
[[LOOKUP_ROW_TARGET, gnu::always_inline]] inline void Look64(const Planes512& p, __m512i idx, __m512i out[4]) {
    // Bit 7 of each index picks the upper 128 entries; the permutes use the
    // low 7 bits.
    const __mmask64 upper = _mm512_movepi8_mask(idx);
    __m512i b[4];
    for (int k = 0; k < 4; ++k) {
        const __m512i low = _mm512_permutex2var_epi8(p.q[k][0], idx, p.q[k][1]);
        const __m512i high = _mm512_permutex2var_epi8(p.q[k][2], idx, p.q[k][3]);
        b[k] = _mm512_mask_blend_epi8(upper, low, high);
    }
    // Bytes to words to colours, within each 128-bit lane: lane L of d0..d3
    // holds pixels 16 L + 0..3, 4..7, 8..11, 12..15.
    const __m512i w01l = _mm512_unpacklo_epi8(b[0], b[1]), w01h = _mm512_unpackhi_epi8(b[0], b[1]);
    const __m512i w23l = _mm512_unpacklo_epi8(b[2], b[3]), w23h = _mm512_unpackhi_epi8(b[2], b[3]);
    const __m512i d0 = _mm512_unpacklo_epi16(w01l, w23l), d1 = _mm512_unpackhi_epi16(w01l, w23l);
    const __m512i d2 = _mm512_unpacklo_epi16(w01h, w23h), d3 = _mm512_unpackhi_epi16(w01h, w23h);
    // Lane L of d0, d1, d2, d3 side by side is block L.
    const __m512i a = _mm512_shuffle_i32x4(d0, d1, 0x44), c = _mm512_shuffle_i32x4(d2, d3, 0x44);
    const __m512i e = _mm512_shuffle_i32x4(d0, d1, 0xEE), f = _mm512_shuffle_i32x4(d2, d3, 0xEE);
    out[0] = _mm512_shuffle_i32x4(a, c, 0x88);
    out[1] = _mm512_shuffle_i32x4(a, c, 0xDD);
    out[2] = _mm512_shuffle_i32x4(e, f, 0x88);
    out[3] = _mm512_shuffle_i32x4(e, f, 0xDD);
}

[[LOOKUP_ROW_TARGET]] void ConvertRow512(uint32_t* dst, const uint8_t* src, int count, const LookupPlanes& planes) {
    Planes512 p;
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j) p.q[k][j] = _mm512_load_si512(planes.bytes[k] + 64 * j);
    __m512i out[4];
    int i = 0;
    for (; i + 64 <= count; i += 64) {
        Look64(p, _mm512_loadu_si512(src + i), out);
        for (int b = 0; b < 4; ++b) _mm512_storeu_si512(dst + i + 16 * b, out[b]);
    }
    const int left = count - i;
    if (left <= 0) return;
    // The last pixels through masked reads and writes.
    Look64(p, _mm512_maskz_loadu_epi8(_cvtu64_mask64((uint64_t{1} << left) - 1), src + i), out);
    for (int b = 0; b < 4 && 16 * b < left; ++b) {
        const int n = left - 16 * b < 16 ? left - 16 * b : 16;
        _mm512_mask_storeu_epi32(dst + i + 16 * b, static_cast<__mmask16>((1u << n) - 1), out[b]);
    }
}

}  // namespace

#undef LOOKUP_ROW_TARGET
#pragma GCC diagnostic pop

void ConvertRowByPlanes(uint32_t* dst, const uint8_t* src, int count, const LookupPlanes& planes) {
    ConvertRow512(dst, src, count, planes);
}

}  // namespace platform
