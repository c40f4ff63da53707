// The warp's texel copies: the plain loops, and the vector kernels chosen at
// run time by what the processor has.
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "core/build_profile.h"
#include "gfx/warp.h"

namespace {
// The plain copy loops, one texel at a time, with the fraction bits fixed
// so that the shifts are constants. put(d, texel) writes one destination
// pixel. Spans are copied from pixel first on.
template <int Bits, typename Put>
void CopySpanTail(uint8_t* d, const uint8_t* s, ptrdiff_t pitch, const WarpSpan& span, int32_t first,
                  Put put) {
    // Unsigned sums: the step after a span's last pixel may pass 2^31.
    const auto xStep = static_cast<uint32_t>(span.xStep), yStep = static_cast<uint32_t>(span.yStep);
    uint32_t x = static_cast<uint32_t>(span.x) + static_cast<uint32_t>(first) * xStep;
    uint32_t y = static_cast<uint32_t>(span.y) + static_cast<uint32_t>(first) * yStep;
    for (int32_t i = first; i < span.count; ++i) {
        put(d[i], s[(y >> Bits) * pitch + (x >> Bits)]);
        x += xStep;
        y += yStep;
    }
}

// Writes every texel but those of the transparent colour (-1: none).
struct KeyedPut {
    int32_t key;
    void operator()(uint8_t& d, uint8_t texel) const {
        if (texel != key) d = texel;
    }
};

template <int Bits, typename Put>
void CopySpansWith(uint8_t* dst, const BitmapRef& src, const WarpSpan* spans, int count, Put put) {
    for (int n = 0; n < count; ++n)
        CopySpanTail<Bits>(dst + spans[n].dstOffset, src.pixels, src.width, spans[n], 0, put);
}

template <typename Put>
void CopySpans(uint8_t* dst, const BitmapRef& src, const WarpSpan* spans, int count, Put put) {
    if (WarpFractionBits() == 16)
        CopySpansWith<16>(dst, src, spans, count, put);
    else
        CopySpansWith<20>(dst, src, spans, count, put);
}

// The vector copy of one span from texel first on: eight texels at a time,
// their indices worked four to a register (both coordinates are under 2048,
// so y x pitch + x is one multiply-add of 16-bit halves), the texels fetched
// one by one and written eight at once, the transparent ones (key 0..255)
// replaced by what was there. The rest of the span goes through the plain
// loop; the sums are the plain loop's own, so every texel is the one it reads.
template <int Bits>
void CopySpanEightWide(uint8_t* d, const BitmapRef& src, const WarpSpan& span, int32_t key) {
    const uint8_t* s = src.pixels;
    const __m128i multiplier = _mm_set1_epi32(1 | (src.width << 16));
    const bool keyed = key >= 0 && key <= 255;
    const __m128i keys = _mm_set1_epi8(static_cast<char>(key));
    const auto xStep = static_cast<uint32_t>(span.xStep), yStep = static_cast<uint32_t>(span.yStep);
    const auto x = static_cast<uint32_t>(span.x), y = static_cast<uint32_t>(span.y);
    __m128i xs = _mm_setr_epi32(int(x), int(x + xStep), int(x + 2 * xStep), int(x + 3 * xStep));
    __m128i ys = _mm_setr_epi32(int(y), int(y + yStep), int(y + 2 * yStep), int(y + 3 * yStep));
    const __m128i x4 = _mm_set1_epi32(int(4 * xStep)), y4 = _mm_set1_epi32(int(4 * yStep));
    const auto indices = [&] {
        const __m128i packed =
            _mm_or_si128(_mm_srli_epi32(xs, Bits), _mm_slli_epi32(_mm_srli_epi32(ys, Bits), 16));
        xs = _mm_add_epi32(xs, x4);
        ys = _mm_add_epi32(ys, y4);
        return _mm_madd_epi16(packed, multiplier);
    };
    int32_t i = 0;
    for (; i + 8 <= span.count; i += 8) {
        const __m128i a = indices(), b = indices();
        const auto i01 = static_cast<uint64_t>(_mm_cvtsi128_si64(a));
        const auto i23 = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(a, a)));
        const auto i45 = static_cast<uint64_t>(_mm_cvtsi128_si64(b));
        const auto i67 = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(b, b)));
        const uint64_t texels = uint64_t{s[uint32_t(i01)]} | uint64_t{s[i01 >> 32]} << 8 |
                                uint64_t{s[uint32_t(i23)]} << 16 | uint64_t{s[i23 >> 32]} << 24 |
                                uint64_t{s[uint32_t(i45)]} << 32 | uint64_t{s[i45 >> 32]} << 40 |
                                uint64_t{s[uint32_t(i67)]} << 48 | uint64_t{s[i67 >> 32]} << 56;
        __m128i t = _mm_cvtsi64_si128(static_cast<int64_t>(texels));
        if (keyed) {
            const __m128i under = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + i));
            const __m128i skip = _mm_cmpeq_epi8(t, keys);
            t = _mm_or_si128(_mm_and_si128(skip, under), _mm_andnot_si128(skip, t));
        }
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + i), t);
    }
    CopySpanTail<Bits>(d, s, src.width, span, i, KeyedPut{key});
}

template <int Bits>
void CopySpansEightWide(uint8_t* dst, const BitmapRef& src, const WarpSpan* spans, int count, int32_t key) {
    for (int n = 0; n < count; ++n) CopySpanEightWide<Bits>(dst + spans[n].dstOffset, src, spans[n], key);
}

// Eight texels of the gathered copy, their coordinates moved on by a step:
// the words at the indices plus bias, the byte at pick in each.
template <int Bits>
[[gnu::target("avx2"), gnu::always_inline]] inline __m128i Gather8(const uint8_t* s, __m256i& xs, __m256i& ys,
                                                                   const __m256i& x8, const __m256i& y8,
                                                                   const __m256i& multiplier,
                                                                   const __m256i& bias, const __m256i& pick) {
    // x >> Bits in the low halves, y >> Bits in the high ones.
    const __m256i packed =
        _mm256_blend_epi16(_mm256_srli_epi32(xs, Bits), _mm256_srli_epi32(ys, Bits - 16), 0xAA);
    xs = _mm256_add_epi32(xs, x8);
    ys = _mm256_add_epi32(ys, y8);
    const __m256i indices = _mm256_add_epi32(_mm256_madd_epi16(packed, multiplier), bias);
    const __m256i words = _mm256_i32gather_epi32(reinterpret_cast<const int*>(s), indices, 1);
    const __m256i bytes = _mm256_shuffle_epi8(words, pick);
    return _mm_unpacklo_epi32(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1));
}

// Which way the gathered copies may read a span's words: each word from the
// texel on (the texel its low byte) where the span stays three bytes clear of
// the source's end, else up to the texel (its high byte) where it stays three
// bytes clear of the start; neither for a span near both.
enum class GatherSide { kForwards, kBackwards, kNeither };

template <int Bits>
GatherSide SideToGather(const BitmapRef& src, const WarpSpan& span) {
    const auto width = static_cast<uint32_t>(src.width);
    const uint64_t size = uint64_t{width} * uint32_t(src.height);
    // The coordinates move in a straight line: their extremes are at the
    // span's ends, and every index lies between that of the smallest row and
    // column and that of the largest row and column.
    const auto x = static_cast<uint32_t>(span.x), y = static_cast<uint32_t>(span.y);
    const uint32_t lastX = x + uint32_t(span.count - 1) * uint32_t(span.xStep);
    const uint32_t lastY = y + uint32_t(span.count - 1) * uint32_t(span.yStep);
    const uint64_t highest = uint64_t{std::max(y, lastY) >> Bits} * width + (std::max(x, lastX) >> Bits);
    const uint64_t lowest = uint64_t{std::min(y, lastY) >> Bits} * width + (std::min(x, lastX) >> Bits);
    if (highest + 3 < size) return GatherSide::kForwards;
    return lowest >= 3 ? GatherSide::kBackwards : GatherSide::kNeither;
}

// The gathered copy with AVX2: sixteen texels at a time, their indices worked
// eight to a register as above and fetched by two gathers of 32-bit words,
// then written sixteen at once (the transparent ones put back from what was
// there). A span that no gather may read is copied eight wide; the rest of a
// span goes through the plain loop.
template <int Bits>
[[gnu::target("avx2")]] void CopySpansGathered(uint8_t* dst, const BitmapRef& src, const WarpSpan* spans,
                                               int count, int32_t key) {
    const uint8_t* s = src.pixels;
    const __m256i multiplier = _mm256_set1_epi32(1 | (src.width << 16));
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    // The low (high) byte of each word to the lane's first four bytes.
    const __m256i lowBytes = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,  //
                                              0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i highBytes =
        _mm256_setr_epi8(3, 7, 11, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,  //
                         3, 7, 11, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const bool keyed = key >= 0 && key <= 255;
    const __m128i keys = _mm_set1_epi8(static_cast<char>(key));
    for (int n = 0; n < count; ++n) {
        const WarpSpan& span = spans[n];
        uint8_t* d = dst + span.dstOffset;
        if (span.count < 16) {
            CopySpanTail<Bits>(d, s, src.width, span, 0, KeyedPut{key});
            continue;
        }
        const GatherSide side = SideToGather<Bits>(src, span);
        if (side == GatherSide::kNeither) {
            CopySpanEightWide<Bits>(d, src, span, key);
            continue;
        }
        const bool forwards = side == GatherSide::kForwards;
        const __m256i bias = _mm256_set1_epi32(forwards ? 0 : -3);
        const __m256i pick = forwards ? lowBytes : highBytes;
        const auto xStep = static_cast<uint32_t>(span.xStep), yStep = static_cast<uint32_t>(span.yStep);
        __m256i xs = _mm256_add_epi32(_mm256_set1_epi32(span.x),
                                      _mm256_mullo_epi32(lanes, _mm256_set1_epi32(int(xStep))));
        __m256i ys = _mm256_add_epi32(_mm256_set1_epi32(span.y),
                                      _mm256_mullo_epi32(lanes, _mm256_set1_epi32(int(yStep))));
        const __m256i x8 = _mm256_set1_epi32(int(8 * xStep)), y8 = _mm256_set1_epi32(int(8 * yStep));
        int32_t i = 0;
        for (; i + 16 <= span.count; i += 16) {
            const __m128i a = Gather8<Bits>(s, xs, ys, x8, y8, multiplier, bias, pick);
            const __m128i b = Gather8<Bits>(s, xs, ys, x8, y8, multiplier, bias, pick);
            __m128i t = _mm_unpacklo_epi64(a, b);
            if (keyed) {
                const __m128i under = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
                t = _mm_blendv_epi8(t, under, _mm_cmpeq_epi8(t, keys));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), t);
        }
        CopySpanTail<Bits>(d, s, src.width, span, i, KeyedPut{key});
    }
}

// GCC 12 takes the "undefined" vectors in its AVX-512 shift and narrowing
// intrinsics for uninitialised reads.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#define AVX512_TARGET gnu::target("avx512f,avx512bw,avx512vl")
#define AVX512_VBMI_TARGET gnu::target("avx512f,avx512bw,avx512vl,avx512vbmi,bmi2")
#define AVX512_VBMI_ATTRIBUTES target("avx512f,avx512bw,avx512vl,avx512vbmi,bmi2")

// The gathered copy of one span with AVX-512: sixteen texels to a gather,
// indices worked as above; the last texels of a span go through a masked
// gather and a masked store (lanes past the span read and write nothing), and
// the transparent ones are left out of the store's mask.
template <int Bits>
[[AVX512_TARGET, gnu::always_inline]] inline void CopySpanGathered512(uint8_t* d, const BitmapRef& src,
                                                                      const WarpSpan& span, int32_t key) {
    const GatherSide side = SideToGather<Bits>(src, span);
    if (side == GatherSide::kNeither) {
        CopySpanEightWide<Bits>(d, src, span, key);
        return;
    }
    const __m512i multiplier = _mm512_set1_epi32(1 | (src.width << 16));
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const bool keyed = key >= 0 && key <= 255;
    const __m128i keys = _mm_set1_epi8(static_cast<char>(key));
    const bool forwards = side == GatherSide::kForwards;
    const __m512i bias = _mm512_set1_epi32(forwards ? 0 : -3);
    const int shift = forwards ? 0 : 24;
    const auto xStep = static_cast<uint32_t>(span.xStep), yStep = static_cast<uint32_t>(span.yStep);
    __m512i xs =
        _mm512_add_epi32(_mm512_set1_epi32(span.x), _mm512_mullo_epi32(lanes, _mm512_set1_epi32(int(xStep))));
    __m512i ys =
        _mm512_add_epi32(_mm512_set1_epi32(span.y), _mm512_mullo_epi32(lanes, _mm512_set1_epi32(int(yStep))));
    const __m512i x16 = _mm512_set1_epi32(int(16 * xStep)), y16 = _mm512_set1_epi32(int(16 * yStep));
    for (int32_t i = 0; i < span.count; i += 16) {
        const int32_t left = span.count - i;
        const __mmask16 in = left >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << left) - 1);
        // x >> Bits in the low halves, y >> Bits in the high ones.
        const __m512i packed = _mm512_mask_blend_epi16(0xAAAAAAAA, _mm512_srli_epi32(xs, Bits),
                                                       _mm512_srli_epi32(ys, Bits - 16));
        xs = _mm512_add_epi32(xs, x16);
        ys = _mm512_add_epi32(ys, y16);
        const __m512i indices = _mm512_add_epi32(_mm512_madd_epi16(packed, multiplier), bias);
        // The last eight texels or fewer take a gather of eight (see the
        // paired copy).
        const __m512i words =
            left > 8 ? _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), in, indices, src.pixels, 1)
                     : _mm512_zextsi256_si512(
                           _mm256_mmask_i32gather_epi32(_mm256_setzero_si256(), static_cast<__mmask8>(in),
                                                        _mm512_castsi512_si256(indices), src.pixels, 1));
        const __m128i t = _mm512_cvtepi32_epi8(_mm512_srli_epi32(words, shift));
        _mm_mask_storeu_epi8(d + i, keyed ? _mm_mask_cmpneq_epi8_mask(in, t, keys) : in, t);
    }
}

template <int Bits>
[[AVX512_TARGET]] void CopySpansGathered512(uint8_t* dst, const BitmapRef& src, const WarpSpan* spans,
                                            int count, int32_t key) {
    for (int n = 0; n < count; ++n) CopySpanGathered512<Bits>(dst + spans[n].dstOffset, src, spans[n], key);
}

// The paired copy. Where a span's steps are at most one texel either way, two
// neighbouring pixels read texels of one 2 x 2 cell of the source, the one
// at the smaller of their columns and the smaller of their rows. A copy of
// the source whose rows hold two source rows each, byte by byte, has that
// cell in one 32-bit word, so that each gathered word serves two pixels.

template <int Bits>
bool StepsWithinATexel(const WarpSpan& span) {
    constexpr int32_t one = int32_t{1} << Bits;
    return span.xStep >= -one && span.xStep <= one && span.yStep >= -one && span.yStep <= one;
}

// Scratch memory for the row pairs, kept by each thread from one warp to the
// next and grown to the largest asked for (up to kRowPairsLimit).
constexpr size_t kRowPairsLimit = size_t{1} << 20;

class RowPairsScratch {
public:
    RowPairsScratch() = default;
    RowPairsScratch(const RowPairsScratch&) = delete;
    RowPairsScratch& operator=(const RowPairsScratch&) = delete;
    ~RowPairsScratch() { std::free(bytes_); }
    // size bytes, or nullptr when they cannot be had. New memory is zeroed,
    // so that no byte read from it is undefined.
    uint8_t* Get(size_t size) {
        if (size > kRowPairsLimit) return nullptr;
        if (size > size_) {
            std::free(bytes_);
            bytes_ = static_cast<uint8_t*>(std::calloc(size, 1));
            size_ = bytes_ ? size : 0;
        }
        return bytes_;
    }

private:
    uint8_t* bytes_ = nullptr;
    size_t size_ = 0;
};

// The source's rows in pairs: row r (2 x width bytes) holds texel c of row r
// at byte 2c and texel c of row r + 1 at byte 2c + 1 (zero for the rows above
// and below the source), so that the word at byte 2c of row r holds the
// 2 x 2 texels with corner (c, r). Rows -1 .. height - 1 are written, the
// first with a word more before it (a cell may have its corner at row or
// column -1), and after the last come kRowPairsTail bytes (the row copy's
// whole-vector stores, and the word at the last column).
constexpr size_t kRowPairsTail = 128;

// Bytes before row 0: row -1 and a word, rounded to whole vectors.
size_t RowPairsLead(int32_t width) {
    return (2 * static_cast<size_t>(width) + 2 + 63) & ~size_t{63};
}

uint8_t* RowPairsMemory(const BitmapRef& src) {
    static thread_local RowPairsScratch scratch;
    const size_t lead = RowPairsLead(src.width);
    uint8_t* bytes = scratch.Get(lead + 2 * static_cast<size_t>(src.width) * src.height + kRowPairsTail);
    return bytes ? bytes + lead : nullptr;
}

// Where the row pairs go (row 0), when the paired copy is to be used: always,
// or only where it pays: where the middle span's steps allow it and the spans
// have a texel for every two of the source or more (the row pairs of a
// source cost about what pairing saves on half as many texels). nullptr for
// the gathered copy, as where no scratch memory can be had.
template <int Bits>
uint8_t* RowPairsFor(const BitmapRef& src, const WarpSpan* spans, int count, bool always) {
    if (count <= 0) return nullptr;
    if (!always) {
        int64_t texels = 0;
        for (int n = 0; n < count; ++n) texels += spans[n].count;
        if (!StepsWithinATexel<Bits>(spans[count / 2]) ||
            static_cast<uint64_t>(texels) * 2 < static_cast<uint64_t>(src.width) * src.height)
            return nullptr;
    }
    return RowPairsMemory(src);
}

[[AVX512_VBMI_TARGET]] void PairRows512(uint8_t* out, const BitmapRef& src) {
    const int32_t w = src.width;
    // Byte k of the first (second) 64 of a row pair: texel k / 2 (32 + k / 2)
    // of the upper row for even k, of the lower (index + 64) for odd k.
    alignas(64) static constexpr auto kInterleave = [] {
        std::array<uint8_t, 128> v{};
        for (int k = 0; k < 128; ++k) v[k] = static_cast<uint8_t>(k / 2 + (k % 2) * 64);
        return v;
    }();
    const __m512i firsts = _mm512_load_si512(kInterleave.data());
    const __m512i seconds = _mm512_load_si512(kInterleave.data() + 64);
    // Row -1 holds the first row's texels at its odd bytes.
    const uint8_t* a = nullptr;
    for (int32_t r = -1; r < src.height; ++r) {
        // Row r + 1's texels (none below the last).
        const uint8_t* b = r + 1 < src.height ? src.pixels + static_cast<size_t>(r + 1) * w : nullptr;
        uint8_t* o = out + static_cast<ptrdiff_t>(r) * 2 * w;
        for (int32_t c = 0; c < w; c += 64) {
            const __mmask64 in = w - c >= 64 ? ~__mmask64{0} : (__mmask64{1} << (w - c)) - 1;
            const __m512i upper = a ? _mm512_maskz_loadu_epi8(in, a + c) : _mm512_setzero_si512();
            const __m512i lower = b ? _mm512_maskz_loadu_epi8(in, b + c) : _mm512_setzero_si512();
            _mm512_storeu_si512(o + 2 * c, _mm512_permutex2var_epi8(upper, firsts, lower));
            _mm512_storeu_si512(o + 2 * c + 64, _mm512_permutex2var_epi8(upper, seconds, lower));
        }
        a = b;
    }
}

// Constant vectors of the paired copy, read from memory as operands.
struct alignas(64) PairedConstants {
    // Pixel 2j's multiple of the step, and pixel 2j + 1's: [second].
    int32_t multiples[2][16];
    // The bytes' choice before the carries: the first byte of lane j's word
    // at both bytes of word j.
    int16_t words[32];
    // A carry of the first pixel moves its byte by 2 (column) or 1 (row),
    // one of the second moves the second byte so: [second].
    int16_t columnMoves[2][32], rowMoves[2][32];
};

constexpr PairedConstants MakePairedConstants() {
    PairedConstants c{};
    for (int j = 0; j < 16; ++j) {
        c.multiples[0][j] = 2 * j;
        c.multiples[1][j] = 2 * j + 1;
        c.words[j] = static_cast<int16_t>(j * 0x0404);
    }
    for (int j = 0; j < 32; ++j) {
        c.columnMoves[0][j] = 2;
        c.columnMoves[1][j] = 2 << 8;
        c.rowMoves[0][j] = 1;
        c.rowMoves[1][j] = 1 << 8;
    }
    return c;
}
constexpr PairedConstants kPaired = MakePairedConstants();

template <typename T>
[[AVX512_VBMI_TARGET, gnu::always_inline]] inline __m512i Load(const T (&v)[sizeof(__m512i) / sizeof(T)]) {
    return _mm512_load_si512(v);
}

// What the paired copy needs beside the spans, worked once per warp.
struct PairedCopy {
    const uint8_t* cells;
    __m512i multiplier;  // 2 | 2 x width << 16: a cell's (column, row) to its offset
    __m512i fraction;    // the fixed point's fraction bits
    __m512i words;       // kPaired.words
    bool keyed;
    __m256i keys;
};

// One span through the row pairs, 32 pixels to a gather; lane j serves
// pixels 2j and 2j + 1. Where the steps are at most a texel each way, the two
// read texels of the 2 x 2 cell at the smaller of their columns and the
// smaller of their rows: that pixel's column (row) is the first's where the
// step is 0 or more, the second's where it is negative, and the other one's
// is one on exactly when the fraction there plus the step's size reaches a
// whole texel. The cell's word is gathered and a byte permute takes each
// pixel's texel from it (byte row difference + 2 x column difference).
template <int Bits>
[[AVX512_VBMI_TARGET, gnu::always_inline]] inline void CopySpanPaired512(uint8_t* d, const PairedCopy& c,
                                                                         const WarpSpan& span) {
    constexpr uint32_t one = uint32_t{1} << Bits;
    const int32_t count = span.count;
    const bool xBack = span.xStep < 0, yBack = span.yStep < 0;
    // The corner's coordinates: the first pixel's, or the second's.
    const __m512i xStep = _mm512_set1_epi32(span.xStep), yStep = _mm512_set1_epi32(span.yStep);
    __m512i xs = _mm512_add_epi32(_mm512_set1_epi32(span.x),
                                  _mm512_mullo_epi32(xStep, Load(kPaired.multiples[xBack])));
    __m512i ys = _mm512_add_epi32(_mm512_set1_epi32(span.y),
                                  _mm512_mullo_epi32(yStep, Load(kPaired.multiples[yBack])));
    const __m512i x32 = _mm512_slli_epi32(xStep, 5), y32 = _mm512_slli_epi32(yStep, 5);
    // A carry where the corner's fraction is one less the step's size or more.
    const __m512i xCarry =
        _mm512_set1_epi32(static_cast<int>(one - static_cast<uint32_t>(std::abs(span.xStep))));
    const __m512i yCarry =
        _mm512_set1_epi32(static_cast<int>(one - static_cast<uint32_t>(std::abs(span.yStep))));
    // The carry moves the byte of the pixel that is not at the corner.
    const __m512i columnMove = Load(kPaired.columnMoves[!xBack]);
    const __m512i rowMove = Load(kPaired.rowMoves[!yBack]);
    // Whole blocks of 32 first, their masks constant, then what is left.
    const auto block = [&](int32_t i, uint32_t left) __attribute__((AVX512_VBMI_ATTRIBUTES, always_inline)) {
        const auto pairs = static_cast<__mmask16>(_bzhi_u32(0xFFFF, (left + 1) / 2));
        const __mmask32 in = _bzhi_u32(~0u, left);
        // The corner's column in the low halves and row in the high ones,
        // with the sign (the second pixel past a span's end may lie at -1).
        const __m512i cell = _mm512_mask_blend_epi16(0xAAAAAAAA, _mm512_srai_epi32(xs, Bits),
                                                     _mm512_srai_epi32(ys, Bits - 16));
        const __mmask16 xCarries = _mm512_cmpge_epu32_mask(_mm512_and_si512(xs, c.fraction), xCarry);
        const __mmask16 yCarries = _mm512_cmpge_epu32_mask(_mm512_and_si512(ys, c.fraction), yCarry);
        xs = _mm512_add_epi32(xs, x32);
        ys = _mm512_add_epi32(ys, y32);
        const __m512i offsets = _mm512_madd_epi16(cell, c.multiplier);
        // A span's last 16 pixels or fewer take a gather of eight words:
        // a masked gather of sixteen costs what a whole one does where
        // gathers go element by element.
        const __m512i words =
            left > 16 ? _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), pairs, offsets, c.cells, 1)
                      : _mm512_zextsi256_si512(
                            _mm256_mmask_i32gather_epi32(_mm256_setzero_si256(), static_cast<__mmask8>(pairs),
                                                         _mm512_castsi512_si256(offsets), c.cells, 1));
        __m512i picks = _mm512_mask_add_epi16(c.words, xCarries, c.words, columnMove);
        picks = _mm512_mask_add_epi16(picks, yCarries, picks, rowMove);
        const __m256i t = _mm512_castsi512_si256(_mm512_permutexvar_epi8(picks, words));
        _mm256_mask_storeu_epi8(d + i, c.keyed ? _mm256_mask_cmpneq_epi8_mask(in, t, c.keys) : in, t);
    };
    int32_t i = 0;
    for (; i + 32 <= count; i += 32) block(i, 32);
    if (i < count) block(i, static_cast<uint32_t>(count - i));
}

// The paired copy of the spans whose steps allow it, the gathered one of the
// rest, where RowPairsFor says so; else the gathered copy alone.
template <int Bits>
[[AVX512_VBMI_TARGET]] void CopySpansPaired512(uint8_t* dst, const BitmapRef& src, const WarpSpan* spans,
                                               int count, int32_t key, bool always) {
    uint8_t* pairs = RowPairsFor<Bits>(src, spans, count, always);
    if (!pairs) {
        CopySpansGathered512<Bits>(dst, src, spans, count, key);
        return;
    }
    PairRows512(pairs, src);
    const bool keyed = key >= 0 && key <= 255;
    const PairedCopy c{pairs,
                       _mm512_set1_epi32(2 | (2 * src.width << 16)),
                       _mm512_set1_epi32((1 << Bits) - 1),
                       Load(kPaired.words),
                       keyed,
                       _mm256_set1_epi8(static_cast<char>(key))};
    for (int n = 0; n < count; ++n) {
        uint8_t* d = dst + spans[n].dstOffset;
        if (StepsWithinATexel<Bits>(spans[n]))
            CopySpanPaired512<Bits>(d, c, spans[n]);
        else
            CopySpanGathered512<Bits>(d, src, spans[n], key);
    }
}

// The paired copy with AVX2: 16 pixels to a gather of eight words, chosen as
// above; the texels are taken out of the words by a byte shuffle within each
// 128-bit lane (two bytes of each word, zero in the others) and packed. The
// row pairs are made 32 texels at a time, the last columns of a row one by
// one (there are no byte-masked loads). The last pixels of a span go through
// the plain loop, as in the gathered copy.
[[gnu::target("avx2")]] void PairRows(uint8_t* out, const BitmapRef& src) {
    const int32_t w = src.width;
    for (int32_t r = -1; r < src.height; ++r) {
        const uint8_t* a = r >= 0 ? src.pixels + static_cast<size_t>(r) * w : nullptr;
        const uint8_t* b = r + 1 < src.height ? src.pixels + static_cast<size_t>(r + 1) * w : nullptr;
        uint8_t* o = out + static_cast<ptrdiff_t>(r) * 2 * w;
        int32_t c = 0;
        for (; c + 32 <= w; c += 32) {
            const __m256i upper =
                a ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + c)) : _mm256_setzero_si256();
            const __m256i lower =
                b ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + c)) : _mm256_setzero_si256();
            const __m256i lo = _mm256_unpacklo_epi8(upper, lower), hi = _mm256_unpackhi_epi8(upper, lower);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 2 * c),
                                _mm256_permute2x128_si256(lo, hi, 0x20));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 2 * c + 32),
                                _mm256_permute2x128_si256(lo, hi, 0x31));
        }
        for (; c < w; ++c) {
            o[2 * c] = a ? a[c] : 0;
            o[2 * c + 1] = b ? b[c] : 0;
        }
    }
}

template <int Bits>
[[gnu::target("avx2")]] void CopySpansPaired(uint8_t* dst, const BitmapRef& src, const WarpSpan* spans,
                                             int count, int32_t key, bool always) {
    uint8_t* pairs = RowPairsFor<Bits>(src, spans, count, always);
    if (!pairs) {
        CopySpansGathered<Bits>(dst, src, spans, count, key);
        return;
    }
    PairRows(pairs, src);
    constexpr uint32_t one = uint32_t{1} << Bits;
    const __m256i multiplier = _mm256_set1_epi32(2 | (2 * src.width << 16));
    const __m256i fraction = _mm256_set1_epi32(static_cast<int>(one - 1));
    // Each word's first byte within its 128-bit lane at its two low bytes,
    // nothing (0x80) at the others.
    const __m256i wordBytes =
        _mm256_setr_epi32(int(0x80800000), int(0x80800404), int(0x80800808), int(0x80800C0C), int(0x80800000),
                          int(0x80800404), int(0x80800808), int(0x80800C0C));
    const bool keyed = key >= 0 && key <= 255;
    const __m128i keys = _mm_set1_epi8(static_cast<char>(key));
    for (int n = 0; n < count; ++n) {
        const WarpSpan& span = spans[n];
        uint8_t* d = dst + span.dstOffset;
        if (!StepsWithinATexel<Bits>(span)) {
            CopySpansGathered<Bits>(dst, src, &span, 1, key);
            continue;
        }
        const bool xBack = span.xStep < 0, yBack = span.yStep < 0;
        const __m256i xStep = _mm256_set1_epi32(span.xStep), yStep = _mm256_set1_epi32(span.yStep);
        __m256i xs = _mm256_add_epi32(
            _mm256_set1_epi32(span.x),
            _mm256_mullo_epi32(
                xStep, _mm256_load_si256(reinterpret_cast<const __m256i*>(kPaired.multiples[xBack]))));
        __m256i ys = _mm256_add_epi32(
            _mm256_set1_epi32(span.y),
            _mm256_mullo_epi32(
                yStep, _mm256_load_si256(reinterpret_cast<const __m256i*>(kPaired.multiples[yBack]))));
        const __m256i x16 = _mm256_slli_epi32(xStep, 4), y16 = _mm256_slli_epi32(yStep, 4);
        // A carry where the corner's fraction is more than one less the
        // step's size, less one (fractions and limits are under 2^31).
        const __m256i xCarry =
            _mm256_set1_epi32(static_cast<int>(one - static_cast<uint32_t>(std::abs(span.xStep))) - 1);
        const __m256i yCarry =
            _mm256_set1_epi32(static_cast<int>(one - static_cast<uint32_t>(std::abs(span.yStep))) - 1);
        const __m256i columnMove = _mm256_set1_epi32(xBack ? 2 : 2 << 8);
        const __m256i rowMove = _mm256_set1_epi32(yBack ? 1 : 1 << 8);
        int32_t i = 0;
        for (; i + 16 <= span.count; i += 16) {
            const __m256i cell =
                _mm256_blend_epi16(_mm256_srai_epi32(xs, Bits), _mm256_srai_epi32(ys, Bits - 16), 0xAA);
            const __m256i xCarries = _mm256_cmpgt_epi32(_mm256_and_si256(xs, fraction), xCarry);
            const __m256i yCarries = _mm256_cmpgt_epi32(_mm256_and_si256(ys, fraction), yCarry);
            xs = _mm256_add_epi32(xs, x16);
            ys = _mm256_add_epi32(ys, y16);
            const __m256i words = _mm256_i32gather_epi32(reinterpret_cast<const int*>(pairs),
                                                         _mm256_madd_epi16(cell, multiplier), 1);
            const __m256i picks =
                _mm256_add_epi32(wordBytes, _mm256_add_epi32(_mm256_and_si256(xCarries, columnMove),
                                                             _mm256_and_si256(yCarries, rowMove)));
            const __m256i texels = _mm256_shuffle_epi8(words, picks);
            const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(texels, texels), 0x08);
            __m128i t = _mm256_castsi256_si128(packed);
            if (keyed) {
                const __m128i under = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
                t = _mm_blendv_epi8(t, under, _mm_cmpeq_epi8(t, keys));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), t);
        }
        CopySpanTail<Bits>(d, src.pixels, src.width, span, i, KeyedPut{key});
    }
}

#undef AVX512_TARGET
#undef AVX512_VBMI_TARGET
#undef AVX512_VBMI_ATTRIBUTES
#pragma GCC diagnostic pop

bool HasAvx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

bool HasAvx512() {
    static const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                               __builtin_cpu_supports("avx512vl");
    return avx512;
}

bool HasAvx512Vbmi() {
    static const bool vbmi =
        HasAvx512() && __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("bmi2");
    return vbmi;
}

// Whether the pixels the spans write lie in the source (a bitmap warped onto
// itself). The vector forms read texels ahead of what they write, or from a
// copy, so such a warp is left to the plain loop, whose every texel is read
// after the pixels before it are written.
bool WritesIntoSource(const uint8_t* dst, const BitmapRef& src, const WarpSpan* spans, int count) {
    ptrdiff_t first = PTRDIFF_MAX, end = PTRDIFF_MIN;
    for (int n = 0; n < count; ++n) {
        if (spans[n].count <= 0) continue;
        first = std::min(first, spans[n].dstOffset);
        end = std::max(end, spans[n].dstOffset + spans[n].count);
    }
    if (first >= end) return false;
    const auto d = reinterpret_cast<uintptr_t>(dst), s = reinterpret_cast<uintptr_t>(src.pixels);
    const uintptr_t sourceEnd = s + static_cast<size_t>(src.width) * static_cast<size_t>(src.height);
    return d + static_cast<uintptr_t>(first) < sourceEnd && s < d + static_cast<uintptr_t>(end);
}

// Runs one kernel with the fraction bits fixed at compile time. With
// pairAlways the paired kernels pair the source whatever the spans (the
// forms tests force); else they pair only where it pays.
template <int Bits>
void RunKernel(WarpCopyKernel kernel, uint8_t* dst, const BitmapRef& src, const WarpSpan* spans, int count,
               int32_t transparent, bool pairAlways) {
    switch (kernel) {
        case WarpCopyKernel::kPlain:
            CopySpansWith<Bits>(dst, src, spans, count, KeyedPut{transparent});
            break;
        case WarpCopyKernel::kEightWide:
            CopySpansEightWide<Bits>(dst, src, spans, count, transparent);
            break;
        case WarpCopyKernel::kGathered:
            CopySpansGathered<Bits>(dst, src, spans, count, transparent);
            break;
        case WarpCopyKernel::kGathered512:
            CopySpansGathered512<Bits>(dst, src, spans, count, transparent);
            break;
        case WarpCopyKernel::kPaired:
            CopySpansPaired<Bits>(dst, src, spans, count, transparent, pairAlways);
            break;
        case WarpCopyKernel::kPaired512:
            CopySpansPaired512<Bits>(dst, src, spans, count, transparent, pairAlways);
            break;
    }
}

void RunKernel(WarpCopyKernel kernel, uint8_t* dst, const BitmapRef& src, const WarpSpan* spans, int count,
               int32_t transparent, bool pairAlways) {
    if (WarpFractionBits() == 16)
        RunKernel<16>(kernel, dst, src, spans, count, transparent, pairAlways);
    else
        RunKernel<20>(kernel, dst, src, spans, count, transparent, pairAlways);
}

}  // namespace

void CopyWarpSpans(uint8_t* dst, const BitmapRef& src, const WarpSpan* spans, int count) {
    CopyWarpSpansTransparent(dst, src, spans, count, -1);
}

void CopyWarpSpansTransparent(uint8_t* dst, const BitmapRef& src, const WarpSpan* spans, int count,
                              int32_t transparent) {
    // The quickest form the processor has; the plain loop for a warp onto
    // its own source.
    const WarpCopyKernel kernel = WritesIntoSource(dst, src, spans, count) ? WarpCopyKernel::kPlain
                                  : HasAvx512Vbmi()                        ? WarpCopyKernel::kPaired512
                                  : HasAvx512()                            ? WarpCopyKernel::kGathered512
                                  : HasAvx2()                              ? WarpCopyKernel::kPaired
                                                                           : WarpCopyKernel::kEightWide;
    RunKernel(kernel, dst, src, spans, count, transparent, false);
}

bool IsWarpCopyKernelAvailable(WarpCopyKernel kernel) {
    switch (kernel) {
        case WarpCopyKernel::kGathered:
        case WarpCopyKernel::kPaired:
            return HasAvx2();
        case WarpCopyKernel::kGathered512:
            return HasAvx512();
        case WarpCopyKernel::kPaired512:
            return HasAvx512Vbmi();
        default:
            return true;
    }
}

void CopyWarpSpansWithKernel(WarpCopyKernel kernel, uint8_t* dst, const BitmapRef& src, const WarpSpan* spans,
                             int count, int32_t transparent) {
    RunKernel(kernel, dst, src, spans, count, transparent, true);
}

void CopyWarpSpansThroughTable(uint8_t* dst, const BitmapRef& src, const WarpSpan* spans, int count,
                               const uint8_t* table) {
    CopySpans(dst, src, spans, count, [table](uint8_t& d, uint8_t texel) { d = table[texel * 256 + d]; });
}
