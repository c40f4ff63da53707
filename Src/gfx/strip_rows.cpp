// Decoded strips into the screen: up to kStripGroup strips drawn side by
// side, their rows put a whole screen row of them at a time, and the blend
// that keeps the bytes under the pixels a strip leaves out.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "gfx/strip_codecs.h"
#include "gfx/strip_internal.h"

using namespace strip_codec;

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;

// One row of 8 pixels from src over the 8 at row, pixels of colour
// transparent left as they are: the bytes equal to it are found in the word
// at once and the old bytes kept there.
inline void PutRowSkipping(uint8_t* row, const uint8_t* src, uint8_t transparent) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    uint64_t s, d;
    std::memcpy(&s, src, sizeof s);
    std::memcpy(&d, row, sizeof d);
    const uint64_t x = s ^ (kOnes * transparent);
    // High bit of each byte set where that byte of x is 0, exactly.
    const uint64_t zero = ~(((x & kLow7) + kLow7) | x | kLow7);
    const uint64_t keep = (zero >> 7) * 0xFF;
    const uint64_t out = (s & ~keep) | (d & keep);
    std::memcpy(row, &out, sizeof out);
}

// One strip's row from src into 8 bytes at dst, or nothing for a strip
// that draws nothing.
inline void PutOneRow(uint8_t* dst, const StripRows& s, int y) {
    if (!s.rows) return;
    if (s.skip)
        PutRowSkipping(dst, s.rows + y * kStripWidth, s.transparent);
    else
        std::memcpy(dst, s.rows + y * kStripWidth, kStripWidth);
}

// What a pair of strips side by side keeps of the bytes under them, per
// 16 bytes (8 of each strip): a byte is kept where its strip draws nothing,
// or leaves its colour out and the byte has that colour. A strip that draws
// nothing reads zeros.
struct KeepPair {
    const uint8_t* rowsA;
    const uint8_t* rowsB;
    __m128i colour, skip, all;
};

KeepPair KeepPairOf(const StripRows& a, const StripRows& b) {
    static const uint8_t kNoRows[kRowsBufferBytes] = {};
    auto colour = [](const StripRows& s) { return static_cast<int64_t>(s.transparent * kOnes); };
    auto skip = [](const StripRows& s) { return s.rows && s.skip ? int64_t{-1} : 0; };
    auto all = [](const StripRows& s) { return s.rows ? 0 : int64_t{-1}; };
    return KeepPair{a.rows ? a.rows : kNoRows, b.rows ? b.rows : kNoRows,
                    _mm_set_epi64x(colour(b), colour(a)), _mm_set_epi64x(skip(b), skip(a)),
                    _mm_set_epi64x(all(b), all(a))};
}

inline __m128i Blend(const KeepPair& k, __m128i pixels, __m128i under) {
    const __m128i keep = _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(pixels, k.colour), k.skip), k.all);
    return _mm_or_si128(_mm_andnot_si128(keep, pixels), _mm_and_si128(keep, under));
}

// PutStripRows where some strips leave pixels out or draw nothing: two rows
// at a time, across the strips as there, each 16 bytes of two strips
// blended with what lies under them (KeepPair); an odd last strip by 8
// bytes.
void PutStripRowsKeeping(uint8_t* dst, const StripRows* strips, int count, int height) {
    KeepPair pairs[kStripGroup / 2 + 1];
    const int pairCount = (count + 1) / 2;
    // An odd last strip is the low half of a pair whose high half is not
    // stored.
    static const StripRows kNothing{};
    for (int k = 0; k < pairCount; ++k)
        pairs[k] = KeepPairOf(strips[2 * k], 2 * k + 1 < count ? strips[2 * k + 1] : kNothing);
    const int fullPairs = count / 2;
    int y = 0;
    for (; y + 2 <= height; y += 2, dst += 2 * kStripPitch) {
        const int at = y * kStripWidth;
        for (int k = 0; k < fullPairs; ++k) {
            const KeepPair& p = pairs[k];
            uint8_t* row = dst + 2 * k * kStripWidth;
            const __m128i ra = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p.rowsA + at));
            const __m128i rb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p.rowsB + at));
            const __m128i under0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
            const __m128i under1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + kStripPitch));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row), Blend(p, _mm_unpacklo_epi64(ra, rb), under0));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + kStripPitch),
                             Blend(p, _mm_unpackhi_epi64(ra, rb), under1));
        }
        if (fullPairs < pairCount) {
            // The odd strip: its rows y and y + 1, each 8 bytes.
            const KeepPair& p = pairs[fullPairs];
            uint8_t* row = dst + 2 * fullPairs * kStripWidth;
            const __m128i ra = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p.rowsA + at));
            const __m128i under =
                _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row)),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + kStripPitch)));
            // Both rows through the low half's colour and masks.
            KeepPair low = p;
            low.colour = _mm_unpacklo_epi64(p.colour, p.colour);
            low.skip = _mm_unpacklo_epi64(p.skip, p.skip);
            low.all = _mm_unpacklo_epi64(p.all, p.all);
            const __m128i out = Blend(low, ra, under);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(row), out);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(row + kStripPitch), _mm_unpackhi_epi64(out, out));
        }
    }
    if (y < height)
        for (int k = 0; k < count; ++k) PutOneRow(dst + k * kStripWidth, strips[k], y);
}

}  // namespace

namespace strip_codec {

// The rows of count strips side by side into dst, strip k at dst + 8k: row
// by row, the pixels a strip does not write left as they are.
void PutStripRows(uint8_t* dst, const StripRows* strips, int count, int height) {
    bool plainCopy = true;
    for (int k = 0; k < count; ++k) plainCopy = plainCopy && strips[k].rows && !strips[k].skip;
    if (!plainCopy) {
        PutStripRowsKeeping(dst, strips, count, height);
        return;
    }
    // Two rows of two strips at a time: 16 bytes of each strip (its rows y
    // and y + 1) make 16 bytes of row y and 16 of row y + 1. The rows'
    // addresses are held apart from what the stores may touch.
    const uint8_t* rows[kStripGroup];
    for (int k = 0; k < count; ++k) rows[k] = strips[k].rows;
    int y = 0;
    for (; y + 2 <= height; y += 2, dst += 2 * kStripPitch) {
        const int at = y * kStripWidth;
        int k = 0;
        for (; k + 2 <= count; k += 2) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + at));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k + 1] + at));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k * kStripWidth), _mm_unpacklo_epi64(a, b));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + kStripPitch + k * kStripWidth),
                             _mm_unpackhi_epi64(a, b));
        }
        if (k < count) {
            std::memcpy(dst + k * kStripWidth, rows[k] + at, kStripWidth);
            std::memcpy(dst + kStripPitch + k * kStripWidth, rows[k] + at + kStripWidth, kStripWidth);
        }
    }
    if (y < height)
        for (int k = 0; k < count; ++k)
            std::memcpy(dst + k * kStripWidth, rows[k] + y * kStripWidth, kStripWidth);
}

}  // namespace strip_codec

void DrawStripsTogether(uint8_t* dst, const StripData* strips, int count, int height, uint8_t transparent) {
    count = std::min(count, kStripGroup);
    if (count <= 0 || height <= 0) return;
    if (height > kMaxRows) {
        for (int k = 0; k < count; ++k)
            DecodeStrip(dst + k * kStripWidth, strips[k].src, strips[k].end, height, transparent);
        return;
    }
    alignas(16) uint8_t buffers[kStripGroup][kRowsBufferBytes];
    StripRows rows[kStripGroup];
    const MethodRange* ranges[kStripGroup];
    StripArgs args[kStripGroup];
    for (int k = 0; k < count; ++k) {
        const StripData& s = strips[k];
        int n = 0;
        ranges[k] = s.src < s.end ? MethodRangeFor(*s.src, &n) : nullptr;
        args[k] = StripArgs{nullptr, StepPast(s.src, s.end), s.end, height, n, transparent};
    }
    for (int k = 0; k < count; ++k) {
        const MethodRange* r = ranges[k];
        if (!r) continue;
        // Neighbours of one family are decoded four or two at a time.
        int same = 1;
        while (same < StreamsTogetherOf(r->family) && k + same < count && ranges[k + same] &&
               ranges[k + same]->family == r->family)
            ++same;
        const int together = same == kStreamsTogether ? kStreamsTogether : same >= 2 ? 2 : 1;
        if (together > 1) {
            uint8_t* outs[kStreamsTogether];
            const StripArgs* groupArgs[kStreamsTogether];
            for (int j = 0; j < together; ++j) {
                outs[j] = buffers[k + j];
                groupArgs[j] = &args[k + j];
            }
            if (DecodeRowsTogether(r->family, together, groupArgs, outs)) {
                for (int j = 0; j < together; ++j)
                    rows[k + j] = RowsIn(buffers[k + j], ranges[k + j]->skip, transparent);
                k += together - 1;
                continue;
            }
        }
        rows[k] = DecodeRows(r->family, r->skip, args[k], buffers[k]);
    }
    PutStripRows(dst, rows, count, height);
}
