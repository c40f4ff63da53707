// The run-length draws turned 90 degrees: down the destination's columns one
// source row at a time, or a band of rows at a time through transposed
// tiles.
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "core/build_profile.h"
#include "gfx/image_clip.h"
#include "gfx/rle_row_walk.h"
#include "gfx/rle_rows.h"
#include "gfx/rle_rows_internal.h"
#include "gfx/short_moves.h"

namespace {

bool HasAvx512() {
    static const bool avx512 = __builtin_cpu_supports("avx2") && HasMaskedMoves();
    return avx512;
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
// The 32- and 64-bit steps use the zero-masking forms with every lane
// selected: the same instructions, but gcc 12's plain forms start their
// result from a variable it then reports as used uninitialised.
[[gnu::target("avx512f,avx512bw")]] void Transpose16Quad(const uint8_t* s0, const uint8_t* s1,
                                                         ptrdiff_t sPitch, uint8_t* d0, uint8_t* d1,
                                                         ptrdiff_t dPitch) {
    __m512i x[16], y[16];
    for (int i = 0; i < 16; ++i)
        x[i] = _mm512_maskz_inserti64x4(
            0xFF,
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
            y[g * 4 + p] = _mm512_maskz_unpacklo_epi32(0xFFFF, x[at + 2 * p], x[at + 2 * p + 1]);
            y[g * 4 + 2 + p] = _mm512_maskz_unpackhi_epi32(0xFFFF, x[at + 2 * p], x[at + 2 * p + 1]);
        }
    }
    // Lanes 0 and 2 (s0's and s1's first 16 columns) make row c, lanes 1
    // and 3 row 16 + c.
    const auto store = [&](int column, __m512i v) __attribute__((target("avx512f,avx512bw"))) {
        const __m512i paired = _mm512_maskz_shuffle_i64x2(0xFF, v, v, 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d0 + column * dPitch),
                            _mm512_maskz_extracti64x4_epi64(0x0F, paired, 0));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d1 + column * dPitch),
                            _mm512_maskz_extracti64x4_epi64(0x0F, paired, 1));
    };
    for (int c = 0; c < 8; ++c) {
        const int at = (c >> 1) * 4 + (c & 1) * 2;
        store(2 * c, _mm512_maskz_unpacklo_epi64(0xFF, y[at], y[at + 1]));
        store(2 * c + 1, _mm512_maskz_unpackhi_epi64(0xFF, y[at], y[at + 1]));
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
