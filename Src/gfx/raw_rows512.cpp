#include "gfx/raw_rows512.h"

#include <immintrin.h>

namespace {

#define RAW_ROWS_512 gnu::target("avx512f,avx512bw,avx512vbmi,bmi,bmi2,popcnt")

// The lanes of the reversing permute: lane i takes byte 63 - i.
alignas(64) constexpr uint8_t kReversal[64] = {
    63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42,
    41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20,
    19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9,  8,  7,  6,  5,  4,  3,  2,  1,  0};

// The lanes of the permute that moves each byte one lane up: lane i takes
// byte i - 1 (lane 0 its own).
alignas(64) constexpr uint8_t kLaneBefore[64] = {
    0,  0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
    21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42,
    43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62};

// What stays the same along a draw: the remap table in four registers, the
// key colour in every lane, the reversing permute, the permute that moves
// each lane's byte one lane up.
struct RowContext {
    __m512i t0, t1, t2, t3;
    __m512i key;
    __m512i reversal;
    __m512i previousLane;
    const uint8_t* table;
};

// The first k lanes (k <= 64).
[[RAW_ROWS_512, gnu::always_inline]] inline __mmask64 FirstLanes(uint32_t k) {
    return _bzhi_u64(~uint64_t{0}, k);
}

// The k source pixels from column i on (lanes k.. are zero): in[i..] or, read
// backwards, in[-i], in[-i - 1], ...; the masked load touches only the bytes
// of those pixels.
template <bool Backwards>
[[RAW_ROWS_512, gnu::always_inline]] inline __m512i LoadSource(const RowContext& c, const uint8_t* in,
                                                               ptrdiff_t i, uint32_t k) {
    if (!Backwards) return _mm512_maskz_loadu_epi8(FirstLanes(k), in + i);
    // The 64 bytes ending at in[-i], of which the top k are the pixels; the
    // address is formed as a number, as it may lie before the row.
    const auto* block = reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(in) - i - 63);
    const __m512i v = _mm512_maskz_loadu_epi8(~FirstLanes(64 - k), block);
    return _mm512_maskz_permutexvar_epi8(~__mmask64{0}, c.reversal, v);
}

// table[s] in every lane: the low seven bits pick from one half of the table,
// the top bit picks the half.
[[RAW_ROWS_512, gnu::always_inline]] inline __m512i Remap(const RowContext& c, __m512i s) {
    const __m512i low = _mm512_permutex2var_epi8(c.t0, s, c.t1);
    const __m512i high = _mm512_permutex2var_epi8(c.t2, s, c.t3);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(s), low, high);
}

// table[s * 256 + d] for sixteen pixels, s and d widened to 32 bits: each
// lane gathers the aligned word holding its byte (so no read passes the
// table's end) and shifts the byte down.
[[RAW_ROWS_512, gnu::always_inline]] inline __m128i MixSixteen(const uint8_t* table, __m128i s, __m128i d) {
    const __mmask16 all = 0xFFFF;
    const __m512i index = _mm512_or_si512(_mm512_maskz_slli_epi32(all, _mm512_maskz_cvtepu8_epi32(all, s), 8),
                                          _mm512_maskz_cvtepu8_epi32(all, d));
    const __m512i word = _mm512_maskz_andnot_epi32(all, _mm512_set1_epi32(3), index);
    const __m512i shift = _mm512_maskz_slli_epi32(all, _mm512_and_si512(index, _mm512_set1_epi32(3)), 3);
    const __m512i gathered = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), all, word, table, 1);
    return _mm512_maskz_cvtepi32_epi8(all, _mm512_maskz_srlv_epi32(all, gathered, shift));
}

[[RAW_ROWS_512, gnu::always_inline]] inline __m512i Mix(const uint8_t* table, __m512i s, __m512i d) {
    const __mmask8 all = 0xF;
    const __m128i a = MixSixteen(table, _mm512_maskz_extracti32x4_epi32(all, s, 0),
                                 _mm512_maskz_extracti32x4_epi32(all, d, 0));
    const __m128i b = MixSixteen(table, _mm512_maskz_extracti32x4_epi32(all, s, 1),
                                 _mm512_maskz_extracti32x4_epi32(all, d, 1));
    const __m128i e = MixSixteen(table, _mm512_maskz_extracti32x4_epi32(all, s, 2),
                                 _mm512_maskz_extracti32x4_epi32(all, d, 2));
    const __m128i f = MixSixteen(table, _mm512_maskz_extracti32x4_epi32(all, s, 3),
                                 _mm512_maskz_extracti32x4_epi32(all, d, 3));
    const __m256i low = _mm256_inserti128_si256(_mm256_zextsi128_si256(a), b, 1);
    const __m256i high = _mm256_inserti128_si256(_mm256_zextsi128_si256(e), f, 1);
    return _mm512_maskz_inserti64x4(0xFF, _mm512_castsi256_si512(low), high, 1);
}

// A 64-pixel block with more runs of one source colour than this gathers
// its entries; with fewer, each run looks its entries up in its table row.
// One run's lookup costs about a sixteenth of the block's gathers.
constexpr int kMixRunsPerBlock = 12;

// The lanes that start a run of one source colour: those whose source pixel
// differs from the one in the lane before, and lane 0.
[[RAW_ROWS_512, gnu::always_inline]] inline uint64_t RunStarts(const RowContext& c, __m512i s,
                                                               __mmask64 lanes) {
    const __m512i before = _mm512_maskz_permutexvar_epi8(~__mmask64{0}, c.previousLane, s);
    return (_mm512_cmpneq_epi8_mask(s, before) | 1) & lanes;
}

// The source pixel of a lane of the block at column i.
template <bool Backwards>
struct ColourAt {
    const uint8_t* in;
    ptrdiff_t i;
    [[gnu::always_inline]] uint8_t operator()(uint64_t lane) const {
        return Backwards ? in[-i - static_cast<ptrdiff_t>(lane)] : in[i + static_cast<ptrdiff_t>(lane)];
    }
};

// The colour and table row of the last run looked up, in four registers:
// a block's first run mostly goes on from the block before, and takes the
// row from here instead of loading it again. Kept along a whole draw (the
// table is the same throughout); colour -1 before the first.
struct LastRow {
    int32_t colour = -1;
    __m512i r0{}, r1{}, r2{}, r3{};
};

// table[s * 256 + d] in the lanes from the first run start on, starts
// holding the block's run starts (RunStarts). Pictures drawn through a mixing
// table (shadows, translucent shapes) are runs of one colour, so a block
// holds a few runs. The runs are found at once, so no run waits for the one
// before it. Each run's lanes pick their entries from its colour's 256-byte
// table row by the destination pixel: the low seven bits through a
// two-register byte permute of each half of the row, the top bit choosing
// between the halves at the end. The permutes write into copies of the
// destination pixels, which are their indexes: a lane keeps its pixel until
// its own run's permute replaces it. The two halves' permutes do not wait on
// each other.
template <bool Backwards>
[[RAW_ROWS_512, gnu::always_inline]] inline __m512i MixGivenStarts(const RowContext& c, LastRow& last,
                                                                   __m512i s, uint64_t starts, __m512i d,
                                                                   ColourAt<Backwards> colourAt) {
    if (_mm_popcnt_u64(starts) > kMixRunsPerBlock) return Mix(c.table, s, d);
    // Lane 0 starts the first run, which mostly goes on from the block before.
    const int32_t colour = colourAt(0);
    if (colour != last.colour) {
        const uint8_t* row = c.table + (size_t(colour) << 8);
        last.colour = colour;
        last.r0 = _mm512_loadu_si512(row);
        last.r1 = _mm512_loadu_si512(row + 64);
        last.r2 = _mm512_loadu_si512(row + 128);
        last.r3 = _mm512_loadu_si512(row + 192);
    }
    starts = _blsr_u64(starts);
    const __mmask64 firstRun = _blsi_u64(starts) - 1;  // every lane when it is the only run
    __m512i fromLow = _mm512_mask2_permutex2var_epi8(last.r0, d, firstRun, last.r1);
    __m512i fromHigh = _mm512_mask2_permutex2var_epi8(last.r2, d, firstRun, last.r3);
    while (starts) {
        const uint64_t first = _blsi_u64(starts);
        const uint8_t runColour = colourAt(_tzcnt_u64(starts));
        const uint8_t* row = c.table + (size_t{runColour} << 8);
        starts = _blsr_u64(starts);
        // The run's lanes: from its start up to the next (or the block's end).
        const __mmask64 run = _blsi_u64(starts) - first;
        last.colour = runColour;
        last.r0 = _mm512_loadu_si512(row);
        last.r1 = _mm512_loadu_si512(row + 64);
        last.r2 = _mm512_loadu_si512(row + 128);
        last.r3 = _mm512_loadu_si512(row + 192);
        fromLow = _mm512_mask2_permutex2var_epi8(last.r0, fromLow, run, last.r1);
        fromHigh = _mm512_mask2_permutex2var_epi8(last.r2, fromHigh, run, last.r3);
    }
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(d), fromLow, fromHigh);
}

// table[s * 256 + d] in the given lanes.
template <bool Backwards>
[[RAW_ROWS_512, gnu::always_inline]] inline __m512i MixByRuns(const RowContext& c, LastRow& last, __m512i s,
                                                              __m512i d, __mmask64 lanes,
                                                              ColourAt<Backwards> colourAt) {
    return MixGivenStarts(c, last, s, RunStarts(c, s, lanes), d, colourAt);
}

// k pixels (1..64) from column i on.
template <RawRowOp Op, bool Backwards>
[[RAW_ROWS_512, gnu::always_inline]] inline void Block(const RowContext& c, LastRow& last, uint8_t* out,
                                                       const uint8_t* in, ptrdiff_t i, uint32_t k) {
    const __mmask64 lanes = FirstLanes(k);
    const __m512i s = LoadSource<Backwards>(c, in, i, k);
    switch (Op) {
        case RawRowOp::kCopy:
            _mm512_mask_storeu_epi8(out + i, lanes, s);
            break;
        case RawRowOp::kCopyKeyed:
            _mm512_mask_storeu_epi8(out + i, lanes & _mm512_cmpneq_epi8_mask(s, c.key), s);
            break;
        case RawRowOp::kRemap:
            _mm512_mask_storeu_epi8(out + i, lanes, Remap(c, s));
            break;
        case RawRowOp::kRemapKeyed:
            _mm512_mask_storeu_epi8(out + i, lanes & _mm512_cmpneq_epi8_mask(s, c.key), Remap(c, s));
            break;
        case RawRowOp::kMix: {
            const __m512i d = _mm512_maskz_loadu_epi8(lanes, out + i);
            _mm512_mask_storeu_epi8(out + i, lanes,
                                    MixByRuns(c, last, s, d, lanes, ColourAt<Backwards>{in, i}));
            break;
        }
    }
}

// The whole blocks of a mixing-table row from column i on; answers the
// column after them. Each block's source and run starts are read while the
// block before is looked up, so its runs need not wait for them.
template <bool Backwards>
[[RAW_ROWS_512, gnu::always_inline]] inline ptrdiff_t MixWholeBlocks(const RowContext& c, LastRow& last,
                                                                     uint8_t* out, const uint8_t* in,
                                                                     ptrdiff_t i, int32_t width) {
    if (i + 64 > width) return i;
    const __mmask64 all = ~__mmask64{0};
    __m512i sNext = LoadSource<Backwards>(c, in, i, 64);
    uint64_t startsNext = RunStarts(c, sNext, all);
    for (; i + 64 <= width; i += 64) {
        const __m512i s = sNext;
        const uint64_t starts = startsNext;
        if (i + 128 <= width) {
            sNext = LoadSource<Backwards>(c, in, i + 64, 64);
            startsNext = RunStarts(c, sNext, all);
        }
        const __m512i d = _mm512_loadu_si512(out + i);
        _mm512_storeu_si512(out + i, MixGivenStarts(c, last, s, starts, d, ColourAt<Backwards>{in, i}));
    }
    return i;
}

// One row: a first block up to the destination's next 64-byte line, so that
// the whole blocks after it store to one line each, then the whole blocks,
// then what is left.
template <RawRowOp Op, bool Backwards>
[[RAW_ROWS_512, gnu::always_inline]] inline void Row(const RowContext& c, LastRow& last, uint8_t* out,
                                                     const uint8_t* in, int32_t width) {
    ptrdiff_t i = 0;
    const auto lead = static_cast<uint32_t>((64 - (reinterpret_cast<uintptr_t>(out) & 63)) & 63);
    if (lead > 0) {
        const uint32_t k = lead < static_cast<uint32_t>(width) ? lead : static_cast<uint32_t>(width);
        Block<Op, Backwards>(c, last, out, in, 0, k);
        i = k;
    }
    if constexpr (Op == RawRowOp::kMix) i = MixWholeBlocks<Backwards>(c, last, out, in, i, width);
    for (; i + 64 <= width; i += 64) Block<Op, Backwards>(c, last, out, in, i, 64);
    if (i < width) Block<Op, Backwards>(c, last, out, in, i, static_cast<uint32_t>(width - i));
}

template <RawRowOp Op, bool Backwards>
[[RAW_ROWS_512]] void Rows(const RowContext& c, uint8_t* out, ptrdiff_t outPitch, const uint8_t* in,
                           ptrdiff_t inRowStep, int32_t width, int32_t rows) {
    LastRow last;
    for (int32_t r = 0; r < rows; ++r, out += outPitch, in += inRowStep)
        Row<Op, Backwards>(c, last, out, in, width);
}

template <RawRowOp Op>
[[RAW_ROWS_512]] void RowsEitherWay(const RowContext& c, uint8_t* out, ptrdiff_t outPitch, const uint8_t* in,
                                    ptrdiff_t inRowStep, bool backwards, int32_t width, int32_t rows) {
    if (backwards)
        Rows<Op, true>(c, out, outPitch, in, inRowStep, width, rows);
    else
        Rows<Op, false>(c, out, outPitch, in, inRowStep, width, rows);
}

[[RAW_ROWS_512]] void BlitRows(RawRowOp op, uint8_t* out, ptrdiff_t outPitch, const uint8_t* in,
                               ptrdiff_t inRowStep, bool backwards, int32_t width, int32_t rows,
                               const uint8_t* table, uint8_t key) {
    RowContext c;
    c.key = _mm512_set1_epi8(static_cast<char>(key));
    c.reversal = _mm512_load_si512(kReversal);
    c.previousLane = _mm512_load_si512(kLaneBefore);
    c.table = table;
    const bool remap = op == RawRowOp::kRemap || op == RawRowOp::kRemapKeyed;
    c.t0 = remap ? _mm512_loadu_si512(table) : _mm512_setzero_si512();
    c.t1 = remap ? _mm512_loadu_si512(table + 64) : _mm512_setzero_si512();
    c.t2 = remap ? _mm512_loadu_si512(table + 128) : _mm512_setzero_si512();
    c.t3 = remap ? _mm512_loadu_si512(table + 192) : _mm512_setzero_si512();
    switch (op) {
        case RawRowOp::kCopy:
            RowsEitherWay<RawRowOp::kCopy>(c, out, outPitch, in, inRowStep, backwards, width, rows);
            break;
        case RawRowOp::kCopyKeyed:
            RowsEitherWay<RawRowOp::kCopyKeyed>(c, out, outPitch, in, inRowStep, backwards, width, rows);
            break;
        case RawRowOp::kRemap:
            RowsEitherWay<RawRowOp::kRemap>(c, out, outPitch, in, inRowStep, backwards, width, rows);
            break;
        case RawRowOp::kRemapKeyed:
            RowsEitherWay<RawRowOp::kRemapKeyed>(c, out, outPitch, in, inRowStep, backwards, width, rows);
            break;
        case RawRowOp::kMix:
            RowsEitherWay<RawRowOp::kMix>(c, out, outPitch, in, inRowStep, backwards, width, rows);
            break;
    }
}

#undef RAW_ROWS_512

}  // namespace

bool HasRawRows512() {
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("bmi") &&
                            __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    return has;
}

void BlitRawRows512(RawRowOp op, uint8_t* out, ptrdiff_t outPitch, const uint8_t* in, ptrdiff_t inRowStep,
                    bool backwards, int32_t width, int32_t rows, const uint8_t* table, uint8_t key) {
    if (width <= 0 || rows <= 0) return;
    BlitRows(op, out, outPitch, in, inRowStep, backwards, width, rows, table, key);
}
