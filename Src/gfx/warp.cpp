#include "gfx/warp.h"

#include <immintrin.h>

#include <algorithm>
#include <climits>
#include <cstddef>

#include "core/build_profile.h"
#include "core/error_report.h"
#include "system/tracked_memory.h"

namespace {

// Signed division truncating toward zero, in 32 bits where both fit (the
// common case, and the quicker one).
int64_t Divide(int64_t n, int64_t d) {
    if (n >= INT32_MIN && n <= INT32_MAX && d >= INT32_MIN && d <= INT32_MAX && !(n == INT32_MIN && d == -1))
        return static_cast<int32_t>(n) / static_cast<int32_t>(d);
    return n / d;
}

int32_t Clamp(int64_t v, int32_t a, int32_t b) {
    const int32_t lo = std::min(a, b), hi = std::max(a, b);
    return static_cast<int32_t>(std::clamp<int64_t>(v, lo, hi));
}

// The source's size check, the plan, the copy and the plan freed again.
template <typename Copy>
int WarpWithPlan(const BitmapRef& dst, const Point* dstPoints, const BitmapRef& src, const Point* srcPoints,
                 int count, const Rect* clip, Copy copy) {
    CheckWarpSource(src.width, src.height);
    WarpPlan* plan = BuildWarpSpans(dst, src, dstPoints, srcPoints, count, clip);
    if (!plan) {
        DRISKWARNING("Unable to warp bitmap\n");
        return 0;
    }
    copy(plan->spans, plan->spanCount);
    FreeWarpPlan(plan);
    return 1;
}

// Every texel copied (transparent colour -1), or all but the transparent ones.
int WarpKeyed(const BitmapRef& dst, const Point* dstPoints, const BitmapRef& src, const Point* srcPoints,
              int count, int32_t transparent, const Rect* clip) {
    return WarpWithPlan(dst, dstPoints, src, srcPoints, count, clip, [&](const WarpSpan* spans, int n) {
        CopyWarpSpansTransparent(dst.pixels, src, spans, n, transparent);
    });
}

}  // namespace

void CheckWarpSource(int32_t width, int32_t height) {
    if (width >= kWarpSourceLimit || height >= kWarpSourceLimit)
        DRISKERROR("Source bitmap (%d,%d) too big limit (%d,%d)", width, height, kWarpSourceLimit,
                   kWarpSourceLimit);
}

int WarpFractionBits() {
    return Build().warpFractionBits;
}

void GetPointsBounds(Point& min, Point& max, const Point* points, int count) {
    min = Point{INT32_MAX, INT32_MAX};
    max = Point{INT32_MIN, INT32_MIN};
    for (int i = 0; i < count; ++i) {
        min.x = std::min(min.x, points[i].x);
        min.y = std::min(min.y, points[i].y);
        max.x = std::max(max.x, points[i].x);
        max.y = std::max(max.y, points[i].y);
    }
}

namespace {

// An edge's walk over the plan's kept rows: step k of the walk from a lies
// on row a.y + direction x k, and steps first .. first + rows - 1 of it are
// kept. The walk's last row is b's: the change is spread over the moves
// between the rows, so that the far end lands on b and sb.
struct EdgeWalk {
    int64_t moves;      // rows - 1 of the whole edge, at least 1
    int64_t direction;  // 1: down the rows, -1: up
    int64_t first;      // first kept step
    int64_t index;      // its table row
    int64_t rows;       // kept steps
};

// The kept steps of the walk of the edge a..b; false when there are none.
bool KeepSteps(const WarpPlan& plan, Point a, Point b, EdgeWalk& w) {
    if (plan.rowCount <= 0) return false;
    // Destination points may lie anywhere in 32 bits: the edge's values are
    // worked in 64 bits, where they are what 32 bits give in range.
    const int64_t dy = int64_t{b.y} - a.y;
    const int64_t steps = (dy < 0 ? -dy : dy) + 1;
    w.direction = dy < 0 ? -1 : 1;
    w.moves = std::max<int64_t>(steps - 1, 1);
    const int64_t low = plan.firstRow;
    const int64_t high = low + plan.rowCount - 1;
    int64_t last;
    if (w.direction > 0) {
        w.first = std::max<int64_t>(0, low - a.y);
        last = std::min<int64_t>(steps - 1, high - a.y);
    } else {
        w.first = std::max<int64_t>(0, a.y - high);
        last = std::min<int64_t>(steps - 1, a.y - low);
    }
    if (w.first > last) return false;
    w.index = a.y + w.direction * w.first - low;
    w.rows = last - w.first + 1;
    return true;
}

// The fixed-point value of v with half a unit added: where the walk from v
// starts (x and the source are rounded to their nearest pixel and texel).
template <int Bits>
int64_t StartValue(int32_t v) {
    return int64_t{v} * (int64_t{1} << Bits) + (int64_t{1} << (Bits - 1));
}

// ScanWarpEdge one row at a time, with the fraction bits fixed.
template <int Bits>
void ScanEdgePlain(WarpPlan& plan, Point a, Point b, Point sa, Point sb) {
    EdgeWalk w;
    if (!KeepSteps(plan, a, b, w)) return;
    constexpr int64_t one = int64_t{1} << Bits;
    const int64_t xStep = Divide((int64_t{b.x} - a.x) * one, w.moves);
    const int64_t sxStep = Divide((int64_t{sb.x} - sa.x) * one, w.moves);
    const int64_t syStep = Divide((int64_t{sb.y} - sa.y) * one, w.moves);
    // Where the walk from a would be at the first kept step: its sums of
    // equal steps.
    int64_t x = StartValue<Bits>(a.x) + w.first * xStep;
    int64_t sx = StartValue<Bits>(sa.x) + w.first * sxStep;
    int64_t sy = StartValue<Bits>(sa.y) + w.first * syStep;
    const WarpEdgeTable t = plan.edges;
    for (int64_t k = 0, i = w.index; k < w.rows; ++k, i += w.direction) {
        // x stays between a.x and b.x in whole pixels.
        const auto X = static_cast<int32_t>(x >> Bits);
        const int32_t SX = Clamp(sx >> Bits, sa.x, sb.x);
        const int32_t SY = Clamp(sy >> Bits, sa.y, sb.y);
        if (X < t.left[i]) {
            t.left[i] = X;
            t.leftSourceX[i] = SX;
            t.leftSourceY[i] = SY;
        }
        if (X > t.right[i]) {
            t.right[i] = X;
            t.rightSourceX[i] = SX;
            t.rightSourceY[i] = SY;
        }
        x += xStep;
        sx += sxStep;
        sy += syStep;
    }
}

// The spans of the plan's rows between their ends as the edges left them,
// cut to the limit rectangle, one row at a time.
template <int Bits>
void FillSpansPlain(WarpPlan& plan, int32_t dstWidth, const Rect& limit) {
    constexpr int64_t one = int64_t{1} << Bits;
    for (int32_t r = 0; r < plan.rowCount; ++r) {
        const WarpEdge e = GetWarpEdge(plan, r);
        const int32_t x0 = std::max(limit.left, e.left);
        const int32_t x1 = std::min(limit.right, e.right);
        if (x1 < x0) continue;
        // The steps spread the source's change over the moves between the
        // row's ends, the part left of the limit included, so that the right
        // end reads the right source point; the span starts that many steps
        // in. Source coordinates are under 2048: the results fit in 32 bits
        // (else a step is the conversion's answer out of range, the smallest
        // int32, and the starts keep their low 32 bits).
        const int64_t moves = std::max<int64_t>(int64_t{e.right} - e.left, 1);
        // Both divisions at once, truncated toward zero, in doubles: with
        // numerators under 2^53 in magnitude a quotient short of an integer
        // is never rounded up to it, so the truncation is exact.
        const __m128i steps =
            _mm_cvttpd_epi32(_mm_div_pd(_mm_set_pd(double((int64_t{e.rightSource.y} - e.leftSource.y) * one),
                                                   double((int64_t{e.rightSource.x} - e.leftSource.x) * one)),
                                        _mm_set1_pd(double(moves))));
        const int64_t xStep = _mm_cvtsi128_si32(steps);
        const int64_t yStep = _mm_cvtsi128_si32(_mm_srli_si128(steps, 4));
        const int64_t skipped = int64_t{x0} - e.left;
        WarpSpan& span = plan.spans[plan.spanCount++];
        span.dstOffset = x0 + static_cast<ptrdiff_t>(int64_t{plan.firstRow} + r) * dstWidth;
        span.xStep = static_cast<int32_t>(xStep);
        span.yStep = static_cast<int32_t>(yStep);
        span.x = static_cast<int32_t>(StartValue<Bits>(e.leftSource.x) + skipped * xStep);
        span.y = static_cast<int32_t>(StartValue<Bits>(e.leftSource.y) + skipped * yStep);
        span.count = x1 - x0 + 1;
    }
}

// The table as no edge has reached it: left x the largest int32, right x the
// smallest, the source points 0.
void ResetTablePlain(const WarpEdgeTable& t, int32_t rows) {
    std::fill_n(t.left, rows, INT32_MAX);
    std::fill_n(t.right, rows, INT32_MIN);
    for (int32_t* field : {t.leftSourceX, t.leftSourceY, t.rightSourceX, t.rightSourceY})
        std::fill_n(field, rows, 0);
}

// The vector forms work on coordinates of a moderate size, where the
// fixed-point values fit in 32 bits: from -2^(31 - Bits) to 2^(31 - Bits) - 1
// (then each value with half a unit added fits as well).
template <int Bits>
bool IsModerate(int64_t v) {
    return v >= -(int64_t{1} << (31 - Bits)) && v < (int64_t{1} << (31 - Bits));
}

// GCC 12 takes the "undefined" vectors in its AVX-512 intrinsics for
// uninitialised reads.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define WARP_PLAN_512 gnu::target("avx512f,avx512dq,avx512vl")

// v, v + step, .. v + 15 x step, in 32 bits.
[[WARP_PLAN_512, gnu::always_inline]] inline __m512i SixteenSteps(int32_t v, int32_t step) {
    const __m512i lanes = _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    return _mm512_add_epi32(_mm512_set1_epi32(v), _mm512_mullo_epi32(lanes, _mm512_set1_epi32(step)));
}

// ScanWarpEdge sixteen rows at a time, for edges of moderate coordinates
// (others go row by row). The rows of one edge are all different, so they
// can be done side by side; the table is gone through upward, an edge running
// up being walked from its last kept step back.
//
// The accumulators are worked in 32 bits, steps and sums kept modulo 2^32:
// over steps 0 .. moves the sum of k steps truncated toward zero lies
// between 0 and the whole change, so each accumulator stays between its end
// points' values, which fit in 32 bits, and the sums modulo 2^32 are the sums
// themselves. So the source points need no clamp either: their whole parts
// stay between the end points.
template <int Bits>
[[WARP_PLAN_512]] void ScanEdge512(WarpPlan& plan, Point a, Point b, Point sa, Point sb) {
    if (!IsModerate<Bits>(a.x) || !IsModerate<Bits>(b.x) || !IsModerate<Bits>(sa.x) ||
        !IsModerate<Bits>(sb.x) || !IsModerate<Bits>(sa.y) || !IsModerate<Bits>(sb.y)) {
        ScanEdgePlain<Bits>(plan, a, b, sa, sb);
        return;
    }
    EdgeWalk w;
    if (!KeepSteps(plan, a, b, w)) return;
    // The three steps at once, in doubles: exact, as in the span fill.
    constexpr double one = double(int64_t{1} << Bits);
    alignas(32) int64_t steps[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(steps),
                       _mm256_cvttpd_epi64(_mm256_div_pd(
                           _mm256_set_pd(0, double(sb.y - sa.y) * one, double(sb.x - sa.x) * one,
                                         double(int64_t{b.x} - a.x) * one),
                           _mm256_set1_pd(double(w.moves)))));
    int64_t from = w.first;
    int64_t direction = 1;
    if (w.direction < 0) {
        from += w.rows - 1;
        w.index -= w.rows - 1;
        direction = -1;
    }
    const auto start = [&](int32_t v, int64_t step) {
        return static_cast<int32_t>(StartValue<Bits>(v) + from * step);
    };
    const auto stepOf = [&](int64_t step) {
        return static_cast<int32_t>(static_cast<uint64_t>(step * direction));
    };
    __m512i x = SixteenSteps(start(a.x, steps[0]), stepOf(steps[0]));
    __m512i sx = SixteenSteps(start(sa.x, steps[1]), stepOf(steps[1]));
    __m512i sy = SixteenSteps(start(sa.y, steps[2]), stepOf(steps[2]));
    const __m512i xStep =
        _mm512_set1_epi32(static_cast<int32_t>(16u * static_cast<uint32_t>(stepOf(steps[0]))));
    const __m512i sxStep =
        _mm512_set1_epi32(static_cast<int32_t>(16u * static_cast<uint32_t>(stepOf(steps[1]))));
    const __m512i syStep =
        _mm512_set1_epi32(static_cast<int32_t>(16u * static_cast<uint32_t>(stepOf(steps[2]))));
    const WarpEdgeTable t = plan.edges;
    for (int64_t k = 0; k < w.rows; k += 16) {
        const __mmask16 in = w.rows - k >= 16 ? 0xFFFF : static_cast<__mmask16>((1u << (w.rows - k)) - 1);
        const int64_t i = w.index + k;
        const __m512i X = _mm512_srai_epi32(x, Bits);
        const __m512i SX = _mm512_srai_epi32(sx, Bits);
        const __m512i SY = _mm512_srai_epi32(sy, Bits);
        const __mmask16 toLeft =
            _mm512_mask_cmplt_epi32_mask(in, X, _mm512_maskz_loadu_epi32(in, t.left + i));
        const __mmask16 toRight =
            _mm512_mask_cmpgt_epi32_mask(in, X, _mm512_maskz_loadu_epi32(in, t.right + i));
        _mm512_mask_storeu_epi32(t.left + i, toLeft, X);
        _mm512_mask_storeu_epi32(t.leftSourceX + i, toLeft, SX);
        _mm512_mask_storeu_epi32(t.leftSourceY + i, toLeft, SY);
        _mm512_mask_storeu_epi32(t.right + i, toRight, X);
        _mm512_mask_storeu_epi32(t.rightSourceX + i, toRight, SX);
        _mm512_mask_storeu_epi32(t.rightSourceY + i, toRight, SY);
        x = _mm512_add_epi32(x, xStep);
        sx = _mm512_add_epi32(sx, sxStep);
        sy = _mm512_add_epi32(sy, syStep);
    }
}

static_assert(sizeof(WarpSpan) == 32 && offsetof(WarpSpan, xStep) == 8 && offsetof(WarpSpan, yStep) == 12 &&
                  offsetof(WarpSpan, x) == 16 && offsetof(WarpSpan, y) == 20 &&
                  offsetof(WarpSpan, count) == 24,
              "the vector span fill writes spans as four 64-bit words");

// Near 1 / m, lane by lane, and never below it: the processor's 14-bit
// estimate refined twice by Newton's method (then within 2^-52 of itself)
// and raised by 2^-49 of itself.
[[WARP_PLAN_512, gnu::always_inline]] inline __m512d ReciprocalsFromAbove(__m512d m) {
    const __m512d one = _mm512_set1_pd(1);
    __m512d r = _mm512_rcp14_pd(m);
    r = _mm512_fmadd_pd(r, _mm512_fnmadd_pd(m, r, one), r);
    r = _mm512_fmadd_pd(r, _mm512_fnmadd_pd(m, r, one), r);
    return _mm512_mul_pd(r, _mm512_set1_pd(1 + 0x1p-49));
}

// Eight changes over their moves, truncated toward zero, with the moves
// given in units of the fixed point (m = moves / 2^Bits, so that the
// quotients are the fixed-point steps) and r from ReciprocalsFromAbove(m).
// With changes under 2^(31 - Bits) the product of a change's magnitude and r
// is at or above the quotient and under it + 1: its whole part is the
// quotient's or one more, which the remainder (exact, through an FMA) tells.
[[WARP_PLAN_512, gnu::always_inline]] inline __m256i Quotients(__m256i change, __m512d m, __m512d r) {
    const __m512d n = _mm512_cvtepi32_pd(change);
    const __m512d size = _mm512_abs_pd(n);
    __m512d q = _mm512_roundscale_pd(_mm512_mul_pd(size, r), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m512d remainder = _mm512_fnmadd_pd(q, m, size);
    q = _mm512_mask_sub_pd(q, _mm512_cmp_pd_mask(remainder, _mm512_setzero_pd(), _CMP_LT_OQ), q,
                           _mm512_set1_pd(1));
    // The sign of the change back.
    return _mm512_cvttpd_epi32(_mm512_xor_pd(q, _mm512_xor_pd(n, size)));
}

[[WARP_PLAN_512, gnu::always_inline]] inline __m256i Load8(const int32_t* p) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
}

// FillSpansPlain eight rows at a time, for plans whose destination points
// lie under 2^31 apart in x and whose source points lie under 2^(31 - Bits)
// apart each way (every image's do): then a kept row's width and the
// changes of its source fit in 32 bits, the steps are the quotients above
// and the starts are worked in 32 bits (their low 32 bits are the same).
// The rows without a span are squeezed out before the spans are written.
// The table is read eight rows at a time to its last 64-byte line, so it
// must have been reset by ResetTable512 (the rows past the plan's then have
// no span).
template <int Bits>
[[WARP_PLAN_512]] void FillSpans512(WarpPlan& plan, int32_t dstWidth, const Rect& limit) {
    constexpr int32_t half = (1 << Bits) >> 1;
    const WarpEdgeTable t = plan.edges;
    WarpSpan* const spans = plan.spans;
    int32_t spanCount = plan.spanCount;
    const int32_t rows = plan.rowCount;
    const __m256i limitLeft = _mm256_set1_epi32(limit.left), limitRight = _mm256_set1_epi32(limit.right);
    const __m512i lanes = _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0);
    __m512i rowStart = _mm512_mullo_epi64(_mm512_add_epi64(_mm512_set1_epi64(plan.firstRow), lanes),
                                          _mm512_set1_epi64(dstWidth));
    const __m512i rowStep = _mm512_set1_epi64(8 * int64_t{dstWidth});
    const __m512i pairs = _mm512_set_epi32(23, 7, 22, 6, 21, 5, 20, 4, 19, 3, 18, 2, 17, 1, 16, 0);
    for (int32_t r = 0; r < rows; r += 8, rowStart = _mm512_add_epi64(rowStart, rowStep)) {
        const __m256i left = Load8(t.left + r), right = Load8(t.right + r);
        const __m256i x0 = _mm256_max_epi32(limitLeft, left);
        const __m256i x1 = _mm256_min_epi32(limitRight, right);
        const __mmask8 kept = _mm256_cmpge_epi32_mask(x1, x0);
        if (!kept) continue;
        const __m256i leftX = Load8(t.leftSourceX + r), leftY = Load8(t.leftSourceY + r);
        const __m256i rightX = Load8(t.rightSourceX + r), rightY = Load8(t.rightSourceY + r);
        const __m256i moves = _mm256_max_epi32(_mm256_sub_epi32(right, left), _mm256_set1_epi32(1));
        const __m512d m = _mm512_mul_pd(_mm512_cvtepi32_pd(moves), _mm512_set1_pd(1.0 / (1 << Bits)));
        const __m512d reciprocals = ReciprocalsFromAbove(m);
        const __m256i xStep = Quotients(_mm256_sub_epi32(rightX, leftX), m, reciprocals);
        const __m256i yStep = Quotients(_mm256_sub_epi32(rightY, leftY), m, reciprocals);
        const __m256i skipped = _mm256_sub_epi32(x0, left);
        const __m256i halves = _mm256_set1_epi32(half);
        const __m256i x = _mm256_add_epi32(_mm256_add_epi32(_mm256_slli_epi32(leftX, Bits), halves),
                                           _mm256_mullo_epi32(skipped, xStep));
        const __m256i y = _mm256_add_epi32(_mm256_add_epi32(_mm256_slli_epi32(leftY, Bits), halves),
                                           _mm256_mullo_epi32(skipped, yStep));
        const __m256i count = _mm256_add_epi32(_mm256_sub_epi32(x1, x0), _mm256_set1_epi32(1));

        // The spans' four 64-bit words side by side, then turned into spans.
        __m512i offset = _mm512_add_epi64(rowStart, _mm512_cvtepi32_epi64(x0));
        __m512i steps =
            _mm512_permutex2var_epi32(_mm512_castsi256_si512(xStep), pairs, _mm512_castsi256_si512(yStep));
        __m512i starts =
            _mm512_permutex2var_epi32(_mm512_castsi256_si512(x), pairs, _mm512_castsi256_si512(y));
        __m512i counts = _mm512_cvtepu32_epi64(count);
        if (kept != 0xFF) {
            offset = _mm512_maskz_compress_epi64(kept, offset);
            steps = _mm512_maskz_compress_epi64(kept, steps);
            starts = _mm512_maskz_compress_epi64(kept, starts);
            counts = _mm512_maskz_compress_epi64(kept, counts);
        }
        // Each unpack holds two words of every other row, each shuffle two
        // rows' pairs of words; all leave their sources as they were.
        const __m512i u0 = _mm512_unpacklo_epi64(offset, steps), u1 = _mm512_unpackhi_epi64(offset, steps);
        const __m512i v0 = _mm512_unpacklo_epi64(starts, counts), v1 = _mm512_unpackhi_epi64(starts, counts);
        const __m512i w0 = _mm512_shuffle_i64x2(u0, v0, 0x44), w1 = _mm512_shuffle_i64x2(u1, v1, 0x44);
        const __m512i w2 = _mm512_shuffle_i64x2(u0, v0, 0xEE), w3 = _mm512_shuffle_i64x2(u1, v1, 0xEE);
        const __m512i packed[4] = {_mm512_shuffle_i64x2(w0, w1, 0x88), _mm512_shuffle_i64x2(w0, w1, 0xDD),
                                   _mm512_shuffle_i64x2(w2, w3, 0x88), _mm512_shuffle_i64x2(w2, w3, 0xDD)};
        // The first n spans' words: four bits a span.
        const int n = __builtin_popcount(kept);
        const uint64_t words = (uint64_t{1} << (4 * n)) - 1;
        auto* out = reinterpret_cast<int64_t*>(spans + spanCount);
        for (int p = 0; p < 4; ++p)
            _mm512_mask_storeu_epi64(out + 8 * p, static_cast<__mmask8>(words >> (8 * p)), packed[p]);
        spanCount += n;
    }
    plan.spanCount = spanCount;
}

// ResetTablePlain a 64-byte line at a time: each field of the table lies on
// whole lines of its own.
[[WARP_PLAN_512]] void ResetTable512(const WarpEdgeTable& t, int32_t rows) {
    const __m512i zero = _mm512_setzero_si512(), largest = _mm512_set1_epi32(INT32_MAX),
                  smallest = _mm512_set1_epi32(INT32_MIN);
    for (int32_t r = 0; r < rows; r += 16) {
        _mm512_store_si512(t.left + r, largest);
        _mm512_store_si512(t.right + r, smallest);
        for (int32_t* field : {t.leftSourceX, t.leftSourceY, t.rightSourceX, t.rightSourceY})
            _mm512_store_si512(field + r, zero);
    }
}
#pragma GCC diagnostic pop

bool HasAvx512() {
    static const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                               __builtin_cpu_supports("avx512vl");
    return avx512;
}

template <int Bits>
void ScanEdge(WarpPlanKernel kernel, WarpPlan& plan, Point a, Point b, Point sa, Point sb) {
    if (kernel == WarpPlanKernel::kVector512)
        ScanEdge512<Bits>(plan, a, b, sa, sb);
    else
        ScanEdgePlain<Bits>(plan, a, b, sa, sb);
}

// The plan's rows: the table reset, the outline's edges walked in order (the
// outline closes from the last point to the first) and the spans filled.
template <int Bits>
void PlanRows(WarpPlanKernel kernel, WarpPlan& plan, const Point* dstPoints, const Point* srcPoints,
              int count, int32_t dstWidth, const Rect& limit) {
    const bool vector = kernel == WarpPlanKernel::kVector512;
    if (vector)
        ResetTable512(plan.edges, plan.rowCount);
    else
        ResetTablePlain(plan.edges, plan.rowCount);
    for (int i = 0; i + 1 < count; ++i)
        ScanEdge<Bits>(kernel, plan, dstPoints[i], dstPoints[i + 1], srcPoints[i], srcPoints[i + 1]);
    ScanEdge<Bits>(kernel, plan, dstPoints[count - 1], dstPoints[0], srcPoints[count - 1], srcPoints[0]);
    const bool moderate = int64_t{plan.dstMaxX} - plan.dstMinX < INT32_MAX &&
                          int64_t{plan.srcMaxX} - plan.srcMinX < (int64_t{1} << (31 - Bits)) &&
                          int64_t{plan.srcMaxY} - plan.srcMinY < (int64_t{1} << (31 - Bits));
    if (vector && moderate)
        FillSpans512<Bits>(plan, dstWidth, limit);
    else
        FillSpansPlain<Bits>(plan, dstWidth, limit);
}

// n rounded up to a whole number of 64-byte lines.
size_t ToLine(size_t n) {
    return (n + 63) & ~size_t{63};
}

}  // namespace

WarpEdge GetWarpEdge(const WarpPlan& plan, int32_t i) {
    const WarpEdgeTable t = plan.edges;
    return WarpEdge{t.left[i], t.right[i], Point{t.leftSourceX[i], t.leftSourceY[i]},
                    Point{t.rightSourceX[i], t.rightSourceY[i]}};
}

bool IsWarpPlanKernelAvailable(WarpPlanKernel kernel) {
    return kernel == WarpPlanKernel::kPlain || HasAvx512();
}

WarpPlanKernel QuickestWarpPlanKernel() {
    return HasAvx512() ? WarpPlanKernel::kVector512 : WarpPlanKernel::kPlain;
}

void ScanWarpEdge(WarpPlan& plan, Point a, Point b, Point sa, Point sb, WarpPlanKernel kernel) {
    if (!IsWarpPlanKernelAvailable(kernel)) kernel = WarpPlanKernel::kPlain;
    if (WarpFractionBits() == 16)
        ScanEdge<16>(kernel, plan, a, b, sa, sb);
    else
        ScanEdge<20>(kernel, plan, a, b, sa, sb);
}

WarpPlan* BuildWarpSpans(const BitmapRef& dst, const BitmapRef& src, const Point* dstPoints,
                         const Point* srcPoints, int count, const Rect* clip, WarpPlanKernel kernel) {
    Rect limit;
    SetRectFromSize(limit, dst.width, dst.height);
    bool drawable = count > 0 && !IsRectEmpty(limit) && src.width > 0 && src.height > 0;
    if (drawable && clip) drawable = ClipRect(limit, *clip) && !IsRectEmpty(limit);

    Point dstMin, dstMax, srcMin, srcMax;
    GetPointsBounds(dstMin, dstMax, dstPoints, count);
    GetPointsBounds(srcMin, srcMax, srcPoints, count);
    // Rows of the outline outside the limit rectangle could never hold a span.
    const int64_t firstRow = std::max<int64_t>(dstMin.y, limit.top);
    const int64_t lastRow = std::min<int64_t>(dstMax.y, limit.bottom);
    const int32_t rows = drawable && firstRow <= lastRow ? static_cast<int32_t>(lastRow - firstRow + 1) : 0;

    // The plan, its span list and its edge table in one block, the list and
    // each of the table's fields on whole 64-byte lines of their own.
    const size_t entries = static_cast<size_t>(std::max(rows, 1));
    const size_t spanBytes = ToLine(entries * sizeof(WarpSpan));
    const size_t fieldBytes = ToLine(entries * sizeof(int32_t));
    auto* plan =
        static_cast<WarpPlan*>(PM_malloc(sizeof(WarpPlan) + 63 + spanBytes + 6 * fieldBytes, "Warp plan"));
    if (!plan) return nullptr;
    auto* lines = reinterpret_cast<uint8_t*>(ToLine(reinterpret_cast<uintptr_t>(plan + 1)));
    plan->spans = reinterpret_cast<WarpSpan*>(lines);
    int32_t* fields[6];
    for (int f = 0; f < 6; ++f) fields[f] = reinterpret_cast<int32_t*>(lines + spanBytes + f * fieldBytes);
    plan->edges = WarpEdgeTable{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
    plan->dstMinX = dstMin.x;
    plan->dstMinY = dstMin.y;
    plan->dstMaxX = dstMax.x;
    plan->dstMaxY = dstMax.y;
    plan->srcMinX = srcMin.x;
    plan->srcMinY = srcMin.y;
    plan->srcMaxX = srcMax.x;
    plan->srcMaxY = srcMax.y;
    plan->spanCount = 0;
    plan->rowCount = rows;
    plan->firstRow = rows > 0 ? static_cast<int32_t>(firstRow) : 0;
    if (rows == 0) return plan;

    if (!IsWarpPlanKernelAvailable(kernel)) kernel = WarpPlanKernel::kPlain;
    if (WarpFractionBits() == 16)
        PlanRows<16>(kernel, *plan, dstPoints, srcPoints, count, dst.width, limit);
    else
        PlanRows<20>(kernel, *plan, dstPoints, srcPoints, count, dst.width, limit);
    return plan;
}

void FreeWarpPlan(WarpPlan* plan) {
    if (plan) PM_free(plan);
}

int WarpImageUnclipped(const BitmapRef& dst, const Point* dstPoints, const BitmapRef& src,
                       const Point* srcPoints, int count, int32_t transparent) {
    return WarpKeyed(dst, dstPoints, src, srcPoints, count, transparent, nullptr);
}

int WarpImageClipped(const BitmapRef& dst, const Point* dstPoints, const BitmapRef& src,
                     const Point* srcPoints, int count, int32_t transparent, const Rect& clip) {
    return WarpKeyed(dst, dstPoints, src, srcPoints, count, transparent, &clip);
}

int WarpBitmapThroughTable(const BitmapRef& dst, const Point* dstPoints, const BitmapRef& src,
                           const Point* srcPoints, int count, const Rect* clip, const uint8_t* table) {
    return WarpWithPlan(dst, dstPoints, src, srcPoints, count, clip, [&](const WarpSpan* spans, int n) {
        CopyWarpSpansThroughTable(dst.pixels, src, spans, n, table);
    });
}
