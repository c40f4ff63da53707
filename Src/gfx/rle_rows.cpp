#include "gfx/rle_rows.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "core/build_profile.h"
#include "core/byte_order.h"
#include "gfx/palettes.h"
#include "gfx/pixel_kernels.h"
#include "gfx/rle_row_walk.h"
#include "gfx/short_moves.h"

namespace {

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

bool HasAvx512() {
    static const bool avx512 = __builtin_cpu_supports("avx2") && HasMaskedMoves();
    return avx512;
}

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

// One pixel at a time with a step between pixels: the turned draw and the
// table draws. Op gives the byte written for image pixel p over pixel d.
template <class Op>
struct SteppingWriter {
    uint8_t* d;
    ptrdiff_t step;
    Op op;
    void Skip(int32_t n) { d += n * step; }
    void Fill(int32_t n, uint8_t c) {
        for (int32_t i = 0; i < n; ++i, d += step) *d = op(c, *d);
    }
    void Copy(const uint8_t* s, int32_t n) {
        for (int32_t i = 0; i < n; ++i, d += step) *d = op(s[i], *d);
    }
};

struct Plain {
    uint8_t operator()(uint8_t p, uint8_t) const { return p; }
};
struct Remap {
    static constexpr bool kKeepsDestination = false;
    const uint8_t* table;
    uint8_t operator()(uint8_t p, uint8_t) const { return table[p]; }
};
struct Translate {
    static constexpr bool kKeepsDestination = true;
    const uint8_t* table;
    uint8_t operator()(uint8_t p, uint8_t d) const { return table[p * 256 + d]; }
};

// The table draws along a row (Step 1, or -1 for the mirrored draw), up to
// (not including) stop, for the fast walk. A remap fill writes one colour.
template <class Op, int Step>
struct RowTableWriter {
    uint8_t* d;
    uint8_t* stop;
    Op op;
    ptrdiff_t Left() const { return Step > 0 ? stop - d : d - stop; }
    void Skip(int32_t n) { d += n * Step; }
    void Fill(int32_t n, uint8_t c) {
        if constexpr (Op::kKeepsDestination) {
            for (int32_t i = 0; i < n; ++i, d += Step) *d = op(c, *d);
        } else {
            const uint8_t q = op(c, 0);
            if constexpr (Step > 0) {
                FillShort(d, q, n);
            } else {
                FillShort(d - n + 1, q, n);
            }
            d += n * Step;
        }
    }
    void Copy(const uint8_t* s, int32_t n) {
        for (int32_t i = 0; i < n; ++i, d += Step) *d = op(s[i], *d);
    }
};

template <int Step, class Op>
void WalkTableRow(uint8_t* dst, const uint8_t* codes, const uint8_t* end, int32_t skip, int32_t count,
                  Op op) {
    RowTableWriter<Op, Step> w{dst, dst + ptrdiff_t{Step} * count, op};
    WalkRleRowFast(codes, end, skip, count, w);
}

template <class Op>
void WalkStepping(uint8_t* dst, const uint8_t* codes, const uint8_t* end, int32_t skip, int32_t count,
                  ptrdiff_t step, Op op) {
    SteppingWriter<Op> w{dst, step, op};
    WalkRleRow(codes, end, skip, count, w);
}

// Source pixels under every opaque mask pixel; dst and src move together by
// step (1 or -1).
struct MaskCopyWriter {
    uint8_t* d;
    const uint8_t* s;
    ptrdiff_t step;
    void Skip(int32_t n) {
        d += n * step;
        s += n * step;
    }
    void Fill(int32_t n, uint8_t) { CopyPixels(n); }
    void Copy(const uint8_t*, int32_t n) { CopyPixels(n); }
    void CopyPixels(int32_t n) {
        if (step > 0) {
            std::memcpy(d, s, static_cast<size_t>(n));
        } else {
            std::memcpy(d - n + 1, s - n + 1, static_cast<size_t>(n));
        }
        d += n * step;
        s += n * step;
    }
};

// The current palette's own map stands for "no remapping": such a map is
// not taken as a table.
bool IsCurrentPaletteMap(const uint8_t* map) {
    return map == GetCurrentPaletteMap();
}

// The placement of a flat (not turned) draw: destination and source
// rectangles after clipping and, for the flips, the source rectangle mirrored
// inside the image.
bool PlaceFlat(int32_t dstWidth, int32_t dstHeight, const Rect* clip, int32_t x, int32_t y, int32_t width,
               int32_t height, int32_t flags, Rect& dst, Rect& src) {
    if (!ClipImagePlacement(dstWidth, dstHeight, clip, x, y, width, height, dst, src)) return false;
    const Rect image{0, 0, width - 1, height - 1};
    if (flags & kWizFlagMirrorX) MirrorRectX(src, image);
    if (flags & kWizFlagMirrorY) MirrorRectY(src, image);
    return true;
}

// Where the flat draws' rows go: image rows from p on (the first one drawn),
// rows of them, each passing skip pixels and writing count, its first pixel
// (the rightmost with 0x400) at first + row x rowStep (from the bottom up
// with 0x800).
struct FlatRows {
    const uint8_t* p;
    uint8_t* first;
    ptrdiff_t rowStep;
    int32_t rows;
    int32_t skip;
    int32_t count;
};

// Answers false when the data ends before the first row drawn.
bool PlaceFlatRows(uint8_t* pixels, int32_t pitch, RleCodes codes, const Rect& dst, const Rect& src,
                   int32_t flags, FlatRows& f) {
    f.p = SkipRleRows(codes, src.top);
    if (!f.p) return false;
    const bool upwards = (flags & kWizFlagMirrorY) != 0;
    f.rowStep = upwards ? -static_cast<ptrdiff_t>(pitch) : pitch;
    f.first = pixels + static_cast<ptrdiff_t>(upwards ? dst.bottom : dst.top) * pitch +
              ((flags & kWizFlagMirrorX) ? dst.right : dst.left);
    f.rows = src.bottom - src.top + 1;
    f.skip = src.left;
    f.count = src.right - src.left + 1;
    return true;
}

// The clip-and-row loop of the flat draws: rows src.top..src.bottom of the
// image go to the destination rows of dst, from the bottom up with 0x800; each
// row's worker gets its first pixel (the rightmost with 0x400).
template <class RowFn>
void DrawRleRows(uint8_t* pixels, int32_t pitch, RleCodes codes, const Rect& dst, const Rect& src,
                 int32_t flags, RowFn row) {
    FlatRows f;
    if (!PlaceFlatRows(pixels, pitch, codes, dst, src, flags, f)) return;
    for (int32_t r = 0; r < f.rows; ++r) {
        const uint8_t* rowCodes;
        const uint8_t* rowEnd;
        if (!NextRleRow(f.p, codes.end, rowCodes, rowEnd)) return;
        if (rowCodes != rowEnd) row(f.first + r * f.rowStep, rowCodes, rowEnd, f.skip, f.count);
    }
}

// DrawRleRows with DecodeWizRleRow's masked form, inlined into the loop.
[[gnu::target("avx512f,avx512bw,bmi2")]] void DrawRleRowsMasked(uint8_t* pixels, int32_t pitch,
                                                                RleCodes codes, const Rect& dst,
                                                                const Rect& src, int32_t flags) {
    FlatRows f;
    if (!PlaceFlatRows(pixels, pitch, codes, dst, src, flags, f) || f.count <= 0) return;
    // Two rows at a time, their steps taken in turn, so that each row's walk
    // from code to code (a load and the code's size) runs beside the other's.
    for (int32_t r = 0; r < f.rows; r += 2) {
        MaskedRowDecoder a{f.first + r * f.rowStep, nullptr, nullptr, 0};
        if (!NextRleRow(f.p, codes.end, a.p, a.end)) return;
        bool aOn = a.p != a.end && StartMaskedRow(a, f.skip, f.count);
        MaskedRowDecoder b{nullptr, nullptr, nullptr, 0};
        bool bOn = false, last = r + 1 >= f.rows;
        if (!last) {
            b.d = f.first + (r + 1) * f.rowStep;
            last = !NextRleRow(f.p, codes.end, b.p, b.end);
            bOn = !last && b.p != b.end && StartMaskedRow(b, f.skip, f.count);
        }
        while (aOn && bOn) {
            aOn = a.Step();
            bOn = b.Step();
        }
        while (aOn) aOn = a.Step();
        while (bOn) bOn = b.Step();
        if (last) return;
    }
}

void DrawWizRleRows(FlatRleForm form, uint8_t* pixels, int32_t pitch, RleCodes codes, const Rect& dst,
                    const Rect& src, int32_t flags) {
    // Through lambdas, so that each row loop calls its decoder directly.
    if (flags & kWizFlagMirrorX)
        DrawRleRows(pixels, pitch, codes, dst, src, flags, [](auto... a) { DecodeWizRleRowMirrored(a...); });
    else if (form == FlatRleForm::kMasked && HasMaskedMoves())
        DrawRleRowsMasked(pixels, pitch, codes, dst, src, flags);
    else
        DrawRleRows(pixels, pitch, codes, dst, src, flags, [](auto... a) { DecodeWizRleRow(a...); });
}

void DrawWizRleRowsWithTable(uint8_t* pixels, int32_t pitch, RleCodes codes, const Rect& dst, const Rect& src,
                             int32_t flags, const uint8_t* table) {
    const bool mirror = (flags & kWizFlagMirrorX) != 0;
    auto rows = [&](auto fn) {
        DrawRleRows(pixels, pitch, codes, dst, src, flags,
                    [&](uint8_t* out, const uint8_t* c, const uint8_t* e, int32_t skip, int32_t count) {
                        fn(out, c, e, skip, count, table);
                    });
    };
    if (flags & kWizFlagRemap)
        rows(mirror ? RemapRleRowMirrored : RemapRleRow);
    else
        rows(mirror ? TranslateRleRowMirrored : TranslateRleRow);
}

// Where the turned draw's rows go: source rows firstRow..lastRow (walked
// through their counts) land in the columns from firstColumn on, columnStep
// apart; each is written down (or, with 0x400, up) its column by step,
// passing skip pixels and writing count.
struct TurnedRows {
    int32_t firstRow;
    int32_t lastRow;
    uint8_t* firstColumn;
    ptrdiff_t columnStep;
    int32_t skip;
    int32_t count;
    ptrdiff_t step;
};

template <class ColumnFn>
void DrawTurnedRows(const TurnedRows& t, RleCodes codes, ColumnFn column) {
    const uint8_t* p = SkipRleRows(codes, t.firstRow);
    if (!p) return;
    for (int32_t r = t.firstRow; r <= t.lastRow; ++r) {
        const uint8_t* rowCodes;
        const uint8_t* rowEnd;
        if (!NextRleRow(p, codes.end, rowCodes, rowEnd)) return;
        if (rowCodes != rowEnd)
            column(t.firstColumn + (r - t.firstRow) * t.columnStep, rowCodes, rowEnd, t.skip, t.count,
                   t.step);
    }
}

// The banded form of the turned draw without a table: 32 source rows at a
// time land in 32 neighbouring destination columns. Their pixels under the
// image are read into a tile (one tile row per destination column, left to
// right), the rows are decoded across the tile (transparent pixels leave
// what was read), and the tile goes back into the columns; both moves go
// through 16 x 16 transposes, so that the destination is walked along its
// rows, 16 or 32 bytes at a time. Rows left over after the last whole band
// go down their columns one by one.
constexpr int32_t kTurnBand = 32;
// Longest row the band's tile holds; longer ones go down their columns.
constexpr int32_t kTurnTileRow = 1024;

// Transposes the 16 x 16 block at s (rows sPitch apart) into d (rows dPitch
// apart): d[i][j] = s[j][i].
void Transpose16(const uint8_t* s, ptrdiff_t sPitch, uint8_t* d, ptrdiff_t dPitch) {
    __m128i a[16], b[16];
    for (int i = 0; i < 16; ++i) a[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i * sPitch));
    // Pairs of rows, then fours and eights, interleaved column by column.
    for (int i = 0; i < 8; ++i) {
        b[i] = _mm_unpacklo_epi8(a[2 * i], a[2 * i + 1]);
        b[i + 8] = _mm_unpackhi_epi8(a[2 * i], a[2 * i + 1]);
    }
    for (int h = 0; h < 2; ++h)
        for (int m = 0; m < 4; ++m) {
            a[h * 8 + m] = _mm_unpacklo_epi16(b[h * 8 + 2 * m], b[h * 8 + 2 * m + 1]);
            a[h * 8 + m + 4] = _mm_unpackhi_epi16(b[h * 8 + 2 * m], b[h * 8 + 2 * m + 1]);
        }
    for (int g = 0; g < 4; ++g) {
        const int at = (g >> 1) * 8 + (g & 1) * 4;
        for (int p = 0; p < 2; ++p) {
            b[g * 4 + p] = _mm_unpacklo_epi32(a[at + 2 * p], a[at + 2 * p + 1]);
            b[g * 4 + 2 + p] = _mm_unpackhi_epi32(a[at + 2 * p], a[at + 2 * p + 1]);
        }
    }
    for (int c = 0; c < 8; ++c) {
        const int at = (c >> 1) * 4 + (c & 1) * 2;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * c * dPitch),
                         _mm_unpacklo_epi64(b[at], b[at + 1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + (2 * c + 1) * dPitch),
                         _mm_unpackhi_epi64(b[at], b[at + 1]));
    }
}

// Two 16 x 16 transposes at once: of the 16 rows of 32 bytes at s (sPitch
// apart), the first 16 bytes of each go transposed to a and the last 16 to
// b (rows dPitch apart). The network is Transpose16's, one block per lane.
[[gnu::target("avx2")]] void Transpose16Pair(const uint8_t* s, ptrdiff_t sPitch, uint8_t* a, uint8_t* b,
                                             ptrdiff_t dPitch) {
    __m256i x[16], y[16];
    for (int i = 0; i < 16; ++i) x[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i * sPitch));
    for (int i = 0; i < 8; ++i) {
        y[i] = _mm256_unpacklo_epi8(x[2 * i], x[2 * i + 1]);
        y[i + 8] = _mm256_unpackhi_epi8(x[2 * i], x[2 * i + 1]);
    }
    for (int h = 0; h < 2; ++h)
        for (int m = 0; m < 4; ++m) {
            x[h * 8 + m] = _mm256_unpacklo_epi16(y[h * 8 + 2 * m], y[h * 8 + 2 * m + 1]);
            x[h * 8 + m + 4] = _mm256_unpackhi_epi16(y[h * 8 + 2 * m], y[h * 8 + 2 * m + 1]);
        }
    for (int g = 0; g < 4; ++g) {
        const int at = (g >> 1) * 8 + (g & 1) * 4;
        for (int p = 0; p < 2; ++p) {
            y[g * 4 + p] = _mm256_unpacklo_epi32(x[at + 2 * p], x[at + 2 * p + 1]);
            y[g * 4 + 2 + p] = _mm256_unpackhi_epi32(x[at + 2 * p], x[at + 2 * p + 1]);
        }
    }
    const auto store = [&](int column, __m256i v) __attribute__((target("avx2"))) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(a + column * dPitch), _mm256_castsi256_si128(v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b + column * dPitch), _mm256_extracti128_si256(v, 1));
    };
    for (int c = 0; c < 8; ++c) {
        const int at = (c >> 1) * 4 + (c & 1) * 2;
        store(2 * c, _mm256_unpacklo_epi64(y[at], y[at + 1]));
        store(2 * c + 1, _mm256_unpackhi_epi64(y[at], y[at + 1]));
    }
}

// Four 16 x 16 transposes at once, on AVX-512: of the 16 rows of 32 bytes at
// s0 and the 16 at s1 (both sPitch apart), the 16 x 32 bytes transposed go
// to 32 rows of 32 bytes, row c (c < 16) at d0 + c x dPitch and row 16 + c
// at d1 + c x dPitch, each the transposes of s0's and s1's blocks side by
// side. The network is Transpose16's, one block per 128-bit lane; the lanes
// are then paired so that each row is one 32-byte store.
[[gnu::target("avx512f,avx512bw")]] void Transpose16Quad(const uint8_t* s0, const uint8_t* s1,
                                                         ptrdiff_t sPitch, uint8_t* d0, uint8_t* d1,
                                                         ptrdiff_t dPitch) {
    __m512i x[16], y[16];
    for (int i = 0; i < 16; ++i)
        x[i] = _mm512_inserti64x4(
            _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s0 + i * sPitch))),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s1 + i * sPitch)), 1);
    for (int i = 0; i < 8; ++i) {
        y[i] = _mm512_unpacklo_epi8(x[2 * i], x[2 * i + 1]);
        y[i + 8] = _mm512_unpackhi_epi8(x[2 * i], x[2 * i + 1]);
    }
    for (int h = 0; h < 2; ++h)
        for (int m = 0; m < 4; ++m) {
            x[h * 8 + m] = _mm512_unpacklo_epi16(y[h * 8 + 2 * m], y[h * 8 + 2 * m + 1]);
            x[h * 8 + m + 4] = _mm512_unpackhi_epi16(y[h * 8 + 2 * m], y[h * 8 + 2 * m + 1]);
        }
    for (int g = 0; g < 4; ++g) {
        const int at = (g >> 1) * 8 + (g & 1) * 4;
        for (int p = 0; p < 2; ++p) {
            y[g * 4 + p] = _mm512_unpacklo_epi32(x[at + 2 * p], x[at + 2 * p + 1]);
            y[g * 4 + 2 + p] = _mm512_unpackhi_epi32(x[at + 2 * p], x[at + 2 * p + 1]);
        }
    }
    // Lanes 0 and 2 (s0's and s1's first 16 columns) make row c, lanes 1
    // and 3 row 16 + c.
    const auto store = [&](int column, __m512i v) __attribute__((target("avx512f,avx512bw"))) {
        const __m512i paired = _mm512_shuffle_i64x2(v, v, 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d0 + column * dPitch), _mm512_castsi512_si256(paired));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d1 + column * dPitch),
                            _mm512_extracti64x4_epi64(paired, 1));
    };
    for (int c = 0; c < 8; ++c) {
        const int at = (c >> 1) * 4 + (c & 1) * 2;
        store(2 * c, _mm512_unpacklo_epi64(y[at], y[at + 1]));
        store(2 * c + 1, _mm512_unpackhi_epi64(y[at], y[at + 1]));
    }
}

// Moves between a band's tile (kTurnBand rows of count pixels) and its
// destination columns (column j at first + j, pixel k step bytes down it):
// 16 x 16 blocks, with Wide (AVX-512) four and then two at a time, then
// pixel by pixel.
template <bool Wide>
void TileFromColumns(uint8_t* tile, const uint8_t* first, ptrdiff_t step, int32_t count) {
    int32_t k = 0;
    if constexpr (Wide)
        for (; k + 32 <= count; k += 32)
            Transpose16Quad(first + k * step, first + (k + 16) * step, step, tile + k, tile + 16 * count + k,
                            count);
    for (; k + 16 <= count; k += 16)
        for (int32_t j = 0; j < kTurnBand; j += Wide ? 32 : 16) {
            if constexpr (Wide)
                Transpose16Pair(first + k * step + j, step, tile + j * count + k, tile + (j + 16) * count + k,
                                count);
            else
                Transpose16(first + k * step + j, step, tile + j * count + k, count);
        }
    for (; k < count; ++k)
        for (int32_t j = 0; j < kTurnBand; ++j) tile[j * count + k] = first[k * step + j];
}

template <bool Wide>
void TileToColumns(const uint8_t* tile, uint8_t* first, ptrdiff_t step, int32_t count) {
    int32_t k = 0;
    if constexpr (Wide)
        for (; k + 32 <= count; k += 32)
            Transpose16Quad(tile + k, tile + 16 * count + k, count, first + k * step, first + (k + 16) * step,
                            step);
    for (; k + 16 <= count; k += 16)
        for (int32_t j = 0; j < kTurnBand; j += 16)
            Transpose16(tile + j * count + k, count, first + k * step + j, step);
    for (; k < count; ++k)
        for (int32_t j = 0; j < kTurnBand; ++j) first[k * step + j] = tile[j * count + k];
}

// Decodes the rows (each's codes from p to end, passing skip pixels and
// writing count to d) four at a time: the four rows' codes are walked in
// turn, so that their chains of code reads overlap. The skip phase of each
// is the plain one.
[[gnu::target("avx512f,avx512bw,bmi2")]] void DecodeRowsMasked(MaskedRowDecoder* rows, int32_t n,
                                                               int32_t skip, int32_t count) {
    if (count <= 0) return;
    bool going[4];
    for (int32_t g = 0; g < n; g += 4) {
        MaskedRowDecoder r[4];
        for (int32_t i = 0; i < 4; ++i) {
            going[i] = false;
            if (g + i >= n) continue;
            r[i] = rows[g + i];
            going[i] = StartMaskedRow(r[i], skip, count);
        }
        while (going[0] & going[1] & going[2] & going[3]) {
            going[0] = r[0].Step();
            going[1] = r[1].Step();
            going[2] = r[2].Step();
            going[3] = r[3].Step();
        }
        for (int32_t i = 0; i < 4; ++i)
            while (going[i]) going[i] = r[i].Step();
    }
}

template <bool Masked>
void DrawTurnedRowsBanded(const TurnedRows& t, RleCodes codes) {
    const uint8_t* p = SkipRleRows(codes, t.firstRow);
    if (!p) return;
    int32_t r = t.firstRow;
    if (t.count <= kTurnTileRow) {
        alignas(16) uint8_t tile[kTurnBand * kTurnTileRow];
        MaskedRowDecoder rows[kTurnBand];
        for (; r + kTurnBand - 1 <= t.lastRow; r += kTurnBand) {
            // The band's leftmost column; with columns from right to left,
            // the band's last row lands there.
            const ptrdiff_t offset = r - t.firstRow;
            uint8_t* first =
                t.columnStep > 0 ? t.firstColumn + offset : t.firstColumn - offset - (kTurnBand - 1);
            TileFromColumns<Masked>(tile, first, t.step, t.count);
            // Data that ends inside the band leaves the rest of it as it was.
            bool ended = false;
            int32_t decoding = 0;
            for (int32_t j = 0; j < kTurnBand && !ended; ++j) {
                const uint8_t* rowCodes;
                const uint8_t* rowEnd;
                ended = !NextRleRow(p, codes.end, rowCodes, rowEnd);
                if (ended || rowCodes == rowEnd) continue;
                uint8_t* out = tile + (t.columnStep > 0 ? j : kTurnBand - 1 - j) * t.count;
                if constexpr (Masked)
                    rows[decoding++] = MaskedRowDecoder{out, rowCodes, rowEnd, t.count};
                else
                    DecodeWizRleRow(out, rowCodes, rowEnd, t.skip, t.count);
            }
            if constexpr (Masked) DecodeRowsMasked(rows, decoding, t.skip, t.count);
            TileToColumns<Masked>(tile, first, t.step, t.count);
            if (ended) return;
        }
    }
    for (; r <= t.lastRow; ++r) {
        const uint8_t* rowCodes;
        const uint8_t* rowEnd;
        if (!NextRleRow(p, codes.end, rowCodes, rowEnd)) return;
        if (rowCodes != rowEnd)
            DecodeWizRleRowToColumn(t.firstColumn + (r - t.firstRow) * t.columnStep, rowCodes, rowEnd, t.skip,
                                    t.count, t.step);
    }
}

void DrawWizRleRotatedWithTable(const TurnedRows& t, RleCodes codes, int32_t flags, const uint8_t* table) {
    const auto through = [&](auto fn) {
        DrawTurnedRows(t, codes,
                       [&](uint8_t* out, const uint8_t* c, const uint8_t* e, int32_t skip, int32_t count,
                           ptrdiff_t step) { fn(out, c, e, skip, count, table, step); });
    };
    if (flags & kWizFlagRemap)
        through(RemapRleColumn);
    else
        through(TranslateRleColumn);
}

}  // namespace

void DecodeWizRleRow(uint8_t* dst, const uint8_t* codes, const uint8_t* end, int32_t skip, int32_t count) {
    ForwardWriter w{dst, dst + count};
    WalkRleRowFast(codes, end, skip, count, w);
}

void DecodeWizRleRowMirrored(uint8_t* dst, const uint8_t* codes, const uint8_t* end, int32_t skip,
                             int32_t count) {
    MirroredWriter w{dst, dst - count};
    WalkRleRowFast(codes, end, skip, count, w);
}

void DecodeWizRleRowToColumn(uint8_t* dst, const uint8_t* codes, const uint8_t* end, int32_t skip,
                             int32_t count, ptrdiff_t step) {
    WalkStepping(dst, codes, end, skip, count, step, Plain{});
}

void RemapRleRow(uint8_t* dst, const uint8_t* codes, const uint8_t* end, int32_t skip, int32_t count,
                 const uint8_t* table) {
    WalkTableRow<1>(dst, codes, end, skip, count, Remap{table});
}

void RemapRleRowMirrored(uint8_t* dst, const uint8_t* codes, const uint8_t* end, int32_t skip, int32_t count,
                         const uint8_t* table) {
    WalkTableRow<-1>(dst, codes, end, skip, count, Remap{table});
}

void RemapRleColumn(uint8_t* dst, const uint8_t* codes, const uint8_t* end, int32_t skip, int32_t count,
                    const uint8_t* table, ptrdiff_t step) {
    WalkStepping(dst, codes, end, skip, count, step, Remap{table});
}

void TranslateRleRow(uint8_t* dst, const uint8_t* codes, const uint8_t* end, int32_t skip, int32_t count,
                     const uint8_t* table) {
    WalkTableRow<1>(dst, codes, end, skip, count, Translate{table});
}

void TranslateRleRowMirrored(uint8_t* dst, const uint8_t* codes, const uint8_t* end, int32_t skip,
                             int32_t count, const uint8_t* table) {
    WalkTableRow<-1>(dst, codes, end, skip, count, Translate{table});
}

void TranslateRleColumn(uint8_t* dst, const uint8_t* codes, const uint8_t* end, int32_t skip, int32_t count,
                        const uint8_t* table, ptrdiff_t step) {
    WalkStepping(dst, codes, end, skip, count, step, Translate{table});
}

void MaskCopyRow(uint8_t* dst, const uint8_t* src, const uint8_t* codes, const uint8_t* end, int32_t skip,
                 int32_t count, const void*) {
    MaskCopyWriter w{dst, src, 1};
    WalkRleRow(codes, end, skip, count, w);
}

void MaskCopyRowMirrored(uint8_t* dst, const uint8_t* src, const uint8_t* codes, const uint8_t* end,
                         int32_t skip, int32_t count, const void*) {
    MaskCopyWriter w{dst, src, -1};
    WalkRleRow(codes, end, skip, count, w);
}

bool NextRleRow(const uint8_t*& p, const uint8_t* end, const uint8_t*& rowCodes, const uint8_t*& rowEnd) {
    if (end - p < 2) return false;
    const uint16_t length = ReadLE16(p);
    rowCodes = p + 2;
    rowEnd = end - rowCodes < length ? end : rowCodes + length;
    p = rowEnd;
    return true;
}

const uint8_t* SkipRleRows(RleCodes codes, int32_t rows) {
    const uint8_t* p = codes.begin;
    for (int32_t r = 0; r < rows; ++r) {
        if (codes.end - p < 2) return nullptr;
        const uint16_t length = ReadLE16(p);
        if (codes.end - p - 2 < length) return nullptr;
        p += 2 + length;
    }
    return p;
}

void DecodeWizRleImage(uint8_t* dst, int32_t pitch, Point point, RleCodes codes, const Rect& src) {
    if (IsRectEmpty(src)) return;
    const Rect at{point.x, point.y, point.x + (src.right - src.left), point.y + (src.bottom - src.top)};
    DrawRleRows(dst, pitch, codes, at, src, 0, DecodeWizRleRow);
}

void DecodeWizRleImageWithTable(uint8_t* dst, int32_t pitch, Point point, RleCodes codes, const Rect& src,
                                const uint8_t* table, int32_t flags) {
    if (IsRectEmpty(src)) return;
    const Rect at{point.x, point.y, point.x + (src.right - src.left), point.y + (src.bottom - src.top)};
    DrawWizRleRowsWithTable(dst, pitch, codes, at, src, flags & kWizFlagRemap, table);
}

void DrawWizRle(uint8_t* dst, RleCodes codes, int32_t dstWidth, int32_t dstHeight, int32_t x, int32_t y,
                int32_t width, int32_t height, const Rect* clip, int32_t flags, const uint8_t* table,
                const uint8_t* paletteMap) {
    DrawWizRleAs(HasMaskedMoves() ? FlatRleForm::kMasked : FlatRleForm::kWalk, dst, codes, dstWidth,
                 dstHeight, x, y, width, height, clip, flags, table, paletteMap);
}

bool IsFlatRleFormAvailable(FlatRleForm form) {
    return form != FlatRleForm::kMasked || HasMaskedMoves();
}

void DrawWizRleAs(FlatRleForm form, uint8_t* dst, RleCodes codes, int32_t dstWidth, int32_t dstHeight,
                  int32_t x, int32_t y, int32_t width, int32_t height, const Rect* clip, int32_t flags,
                  const uint8_t* table, const uint8_t* paletteMap) {
    if (paletteMap && !IsCurrentPaletteMap(paletteMap)) {
        table = paletteMap;
        flags |= kWizFlagRemap;
    }
    Rect dstRect, srcRect;
    if (!PlaceFlat(dstWidth, dstHeight, clip, x, y, width, height, flags, dstRect, srcRect)) return;
    if (table)
        DrawWizRleRowsWithTable(dst, dstWidth, codes, dstRect, srcRect, flags, table);
    else
        DrawWizRleRows(form, dst, dstWidth, codes, dstRect, srcRect, flags);
}

void DrawWizRleRotated(uint8_t* dst, RleCodes codes, int32_t dstWidth, int32_t dstHeight, int32_t x,
                       int32_t y, int32_t width, int32_t height, const Rect* clip, int32_t flags,
                       const uint8_t* table, const uint8_t* paletteMap) {
    DrawWizRleRotatedAs(HasAvx512() ? TurnedRleForm::kBandedMasked : TurnedRleForm::kBanded, dst, codes,
                        dstWidth, dstHeight, x, y, width, height, clip, flags, table, paletteMap);
}

bool IsTurnedRleFormAvailable(TurnedRleForm form) {
    return form != TurnedRleForm::kBandedMasked || HasAvx512();
}

void DrawWizRleRotatedAs(TurnedRleForm form, uint8_t* dst, RleCodes codes, int32_t dstWidth,
                         int32_t dstHeight, int32_t x, int32_t y, int32_t width, int32_t height,
                         const Rect* clip, int32_t flags, const uint8_t* table, const uint8_t* paletteMap) {
    if (!Build().hasNewerImageDraws) return;
    if (paletteMap && !IsCurrentPaletteMap(paletteMap)) {
        table = paletteMap;
        flags |= kWizFlagRemap;
    }
    // The turned image is height pixels wide and width pixels high.
    Rect d, turned;
    if (!ClipImagePlacement(dstWidth, dstHeight, clip, x, y, height, width, d, turned)) return;
    const ptrdiff_t pitch = dstWidth;
    TurnedRows t;
    // Source row r lands in column x + height - 1 - r (x + r with 0x800):
    // the visible columns give the rows to draw.
    int32_t startColumn;
    if (flags & kWizFlagMirrorY) {
        t.firstRow = d.left - x;
        t.lastRow = d.right - x;
        startColumn = d.left;
        t.columnStep = 1;
    } else {
        t.firstRow = x + height - 1 - d.right;
        t.lastRow = x + height - 1 - d.left;
        startColumn = d.right;
        t.columnStep = -1;
    }
    // Pixel k of a row lands in row y + k (y + width - 1 - k with 0x400).
    int32_t startRow;
    if (flags & kWizFlagMirrorX) {
        t.skip = y + width - 1 - d.bottom;
        startRow = d.bottom;
        t.step = -pitch;
    } else {
        t.skip = d.top - y;
        startRow = d.top;
        t.step = pitch;
    }
    t.count = d.bottom - d.top + 1;
    t.firstColumn = dst + startRow * pitch + startColumn;
    if (table)
        DrawWizRleRotatedWithTable(t, codes, flags, table);
    else if (form == TurnedRleForm::kBandedMasked && HasAvx512())
        DrawTurnedRowsBanded<true>(t, codes);
    else if (form != TurnedRleForm::kColumns)
        DrawTurnedRowsBanded<false>(t, codes);
    else
        DrawTurnedRows(t, codes, DecodeWizRleRowToColumn);
}

void DrawMaskedSourceImage(uint8_t* dst, RleCodes mask, int32_t dstWidth, int32_t dstHeight,
                           const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcBitsPerPixel,
                           int32_t x, int32_t y, int32_t maskWidth, int32_t maskHeight, const Rect* clip,
                           int32_t flags, int32_t extra) {
    if (!Build().hasNewerImageDraws) return;
    if (srcWidth != dstWidth || srcHeight != dstHeight || srcBitsPerPixel != 8) return;
    Rect d, m;
    if (!ClipImagePlacement(dstWidth, dstHeight, clip, x, y, maskWidth, maskHeight, d, m)) return;
    DrawMaskRowsPlaced(dst, dstWidth, src, mask, d, m, maskWidth, maskHeight, flags, &extra, MaskCopyRow,
                       MaskCopyRowMirrored);
}
