/*
 * Creates, fills and copies 8-bit bitmaps whose rows lie one after another with a stride equal to
 * the width. Rectangles are inclusive, with right and bottom naming the last column and row, as
 * Bounds shows. The fill and copy routines cut the rectangle to the destination first and then
 * work row by row with memset and memcpy. Mirrored rows go through RAWBITM_ReverseRow, which picks
 * an AVX2, SSSE3 or plain kernel once, by processor features.
 */
#include "Libs/Orbenlib/raw_bitmap.h"

#include <immintrin.h>

#include <cstring>

#include "Libs/Orbenlib/toolmem.h"

RawBitmap* RAWBITM_New(int32_t width, int32_t height) {
    // The product check keeps the int32 size field, and the row offsets built from it, from
    // overflowing.
    if (width < 1 || height < 1 || int64_t(width) * height > INT32_MAX) return nullptr;
    RawBitmap* b = static_cast<RawBitmap*>(TOOLMEM_Calloc(1, sizeof(RawBitmap), "RAWBITM"));
    if (!b) return nullptr;
    b->pixels = static_cast<uint8_t*>(TOOLMEM_Calloc(size_t(width) * size_t(height), 1, "RAWBITM"));
    if (!b->pixels) {
        TOOLMEM_Free(b);
        return nullptr;
    }
    b->width = width;
    b->height = height;
    b->size = width * height;
    return b;
}

void RAWBITM_Free(RawBitmap* b) {
    if (!b) return;
    TOOLMEM_Free(b->pixels);
    TOOLMEM_Free(b);
}

void RAWBITM_Fill(RawBitmap* b, uint8_t colour) {
    std::memset(b->pixels, colour, size_t(b->size));
}

namespace {

TOOLRECT Bounds(const RawBitmap* b) {
    return {0, 0, b->width - 1, b->height - 1};
}

}  // namespace

void RAWBITM_FillRect(RawBitmap* b, const TOOLRECT* r, uint8_t colour) {
    TOOLRECT cut = *r;
    const TOOLRECT bounds = Bounds(b);
    if (!TOOLRECT_Intersect(&cut, &bounds)) return;
    const int32_t w = TOOLRECT_Width(&cut);
    // Bottom is inclusive, so each row from top through bottom gets w bytes starting at the cut
    // left edge.
    for (int32_t y = cut.top; y <= cut.bottom; ++y)
        std::memset(b->pixels + size_t(y) * b->width + cut.left, colour, size_t(w));
}

void RAWBITM_CopyRect(RawBitmap* dst, const TOOLRECT* dstRect, const RawBitmap* src, const TOOLRECT* srcRect) {
    TOOLRECT d = *dstRect;
    TOOLRECT s = *srcRect;
    const TOOLRECT bounds = Bounds(dst);
    TOOLRECT_ClipPair(&s, &d, &bounds);
    if (!TOOLRECT_IsValid(&d) || !TOOLRECT_IsValid(&s)) return;
    const int32_t w = TOOLRECT_Width(&d);
    const int32_t h = TOOLRECT_Height(&d);
    const uint8_t* from = src->pixels + ptrdiff_t(src->width) * s.top + s.left;
    uint8_t* to = dst->pixels + ptrdiff_t(dst->width) * d.top + d.left;
    // When the copied width equals both strides, the rows are contiguous in both bitmaps, so a
    // single memcpy of w x h bytes replaces h row copies: for example, a full-width band of two
    // 320-wide bitmaps.
    if (w == dst->width && w == src->width) {
        std::memcpy(to, from, size_t(w) * size_t(h));
        return;
    }
    for (int32_t y = 0; y < h; ++y, from += src->width, to += dst->width) std::memcpy(to, from, size_t(w));
}

// ---- the mirrored row copy ------------------------------------------------------

void RAWBITM_ReverseRowPlain(uint8_t* dst, const uint8_t* last, int32_t count) {
    for (int32_t i = 0; i < count; ++i) dst[i] = last[-i];
}

[[gnu::target("ssse3")]] void RAWBITM_ReverseRowSsse3(uint8_t* dst, const uint8_t* last, int32_t count) {
    const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        // The 16 source bytes last[-i-15] .. last[-i], turned around.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(last - i - 15));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_shuffle_epi8(v, reverse));
    }
    // The tail of fewer than 16 bytes goes byte by byte.
    for (; i < count; ++i) dst[i] = last[-i];
}

[[gnu::target("avx2")]] void RAWBITM_ReverseRowAvx2(uint8_t* dst, const uint8_t* last, int32_t count) {
    // Reverses the bytes of each 16-byte lane; exchanging the lanes then
    // reverses all 32.
    const __m256i reverse = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13,
                                             12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    int32_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(last - i - 31));
        // 0x4E selects the 64-bit quarters 2, 3, 0, 1, which swaps the two 16-byte lanes.
        const __m256i turned = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, reverse), 0x4E);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), turned);
    }
    // For count 50, one 32-byte step covers bytes 0-31, this 16-byte step covers 32-47, and the
    // loop below copies the last 2.
    if (i + 16 <= count) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(last - i - 15));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm_shuffle_epi8(v, _mm256_castsi256_si128(reverse)));
        i += 16;
    }
    for (; i < count; ++i) dst[i] = last[-i];
}

bool RAWBITM_HasSsse3() {
    // The feature is tested on the first call only; later calls return the stored answer.
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

bool RAWBITM_HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

void RAWBITM_ReverseRow(uint8_t* dst, const uint8_t* last, int32_t count) {
    using Kernel = void (*)(uint8_t*, const uint8_t*, int32_t);
    // The kernel is chosen on the first call and kept from then on, preferring AVX2, then SSSE3.
    static const Kernel kernel = RAWBITM_HasAvx2()    ? RAWBITM_ReverseRowAvx2
                                 : RAWBITM_HasSsse3() ? RAWBITM_ReverseRowSsse3
                                                      : RAWBITM_ReverseRowPlain;
    kernel(dst, last, count);
}

// ---- copies ----------------------------------------------------------------------

void RAWBITM_CopyRectMirrored(RawBitmap* dst, const TOOLRECT* dstRect, const RawBitmap* src,
                              const TOOLRECT* srcRect) {
    TOOLRECT d = *dstRect;
    const TOOLRECT bounds = Bounds(dst);
    // Only the destination is cut here; the source start below moves by as much as the cut took
    // off.
    if (!TOOLRECT_Intersect(&d, &bounds)) return;
    // A source rectangle given right to left or bottom to top sets the step on that axis to -1.
    const int32_t sx = srcRect->left > srcRect->right ? -1 : 1;
    const int32_t sy = srcRect->top > srcRect->bottom ? -1 : 1;
    // Each column cut off dstRect moves the source start one step in the source direction: dstRect
    // left -3 cut to 0, with srcRect left 100 and right 50, gives 100 + -1 x 3 = 97.
    const int32_t left = srcRect->left + sx * (d.left - dstRect->left);
    const int32_t top = srcRect->top + sy * (d.top - dstRect->top);
    const int32_t w = TOOLRECT_Width(&d);
    const int32_t h = TOOLRECT_Height(&d);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* from = src->pixels + ptrdiff_t(src->width) * (top + sy * y) + left;
        uint8_t* to = dst->pixels + ptrdiff_t(dst->width) * (d.top + y) + d.left;
        // Forward rows are plain copies; mirrored rows are read leftward from the source column at
        // left.
        if (sx == 1)
            std::memcpy(to, from, size_t(w));
        else
            RAWBITM_ReverseRow(to, from, w);
    }
}

void RAWBITM_Blit(RawBitmap* dst, int32_t x, int32_t y, const RawBitmap* src) {
    TOOLRECT d, s;
    // d is the inclusive rectangle of src's size placed at (x, y); CopyRect then cuts it to dst.
    TOOLRECT_Set(&d, x, y, x + src->width - 1, y + src->height - 1);
    TOOLRECT_FromSize(&s, src->width, src->height);
    RAWBITM_CopyRect(dst, &d, src, &s);
}
