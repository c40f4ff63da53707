#include "gfx/warp.h"

#include <immintrin.h>

#include <algorithm>
#include <climits>
#include <cstddef>

#include "SrcPWin/sys/tracked_memory.h"
#include "core/build_profile.h"
#include "core/error_report.h"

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
// on row a.y + direction x k, and the rows steps first .. last of it are kept.
struct EdgeWalk {
    int64_t x, sx, sy;              // the accumulators at step first (sy half a texel on)
    int64_t xStep, sxStep, syStep;  // their change per step
    int64_t index;                  // table row of step first
    int64_t direction;              // 1: down the rows, -1: up
    int64_t rows;                   // steps walked: last - first + 1
};

// The walk of the edge a..b (the source from sa to sb) over the plan's kept
// rows; false when it keeps none.
template <int Bits>
bool StartEdgeWalk(const WarpPlan& plan, Point a, Point b, Point sa, Point sb, EdgeWalk& w) {
    if (plan.rowCount <= 0) return false;
    // Destination points may lie anywhere in 32 bits: the edge's fixed-point
    // values are worked in 64 bits, where they are what 32 bits give in range.
    constexpr int64_t one = int64_t{1} << Bits;
    constexpr int64_t half = one >> 1;
    const int64_t dy = int64_t{b.y} - a.y;
    const int64_t steps = (dy < 0 ? -dy : dy) + 1;
    w.direction = dy < 0 ? -1 : 1;
    // The walk's last row is b's: the change is spread over the steps - 1
    // moves between the rows, so that the far end lands on b and sb.
    const int64_t moves = std::max<int64_t>(steps - 1, 1);
    w.xStep = Divide((int64_t{b.x} - a.x) * one, moves);
    w.sxStep = Divide((int64_t{sb.x} - sa.x) * one, moves);
    w.syStep = Divide((int64_t{sb.y} - sa.y) * one, moves);

    const int64_t low = plan.firstRow;
    const int64_t high = low + plan.rowCount - 1;
    int64_t first, last;
    if (w.direction > 0) {
        first = std::max<int64_t>(0, low - a.y);
        last = std::min<int64_t>(steps - 1, high - a.y);
    } else {
        first = std::max<int64_t>(0, a.y - high);
        last = std::min<int64_t>(steps - 1, a.y - low);
    }
    if (first > last) return false;
    // Where the walk from a would be at step first: its sums of equal steps.
    // The source y is rounded to its nearest texel, so it carries half a
    // texel from the start as x and the source x do.
    w.x = int64_t{a.x} * one + half + first * w.xStep;
    w.sx = int64_t{sa.x} * one + half + first * w.sxStep;
    w.sy = int64_t{sa.y} * one + half + first * w.syStep;
    w.index = a.y + w.direction * first - low;
    w.rows = last - first + 1;
    return true;
}

// ScanWarpEdge one row at a time, with the fraction bits fixed.
template <int Bits>
void ScanEdgePlain(WarpPlan& plan, Point a, Point b, Point sa, Point sb) {
    EdgeWalk w;
    if (!StartEdgeWalk<Bits>(plan, a, b, sa, sb, w)) return;
    const WarpEdgeTable& t = plan.edges;
    int64_t x = w.x, sx = w.sx, sy = w.sy;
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
        x += w.xStep;
        sx += w.sxStep;
        sy += w.syStep;
    }
}

// The spans of the plan's rows between their ends as the edges left them,
// cut to the limit rectangle, one row at a time.
template <int Bits>
void FillSpansPlain(WarpPlan& plan, int32_t dstWidth, const Rect& limit) {
    constexpr int64_t one = int64_t{1} << Bits;
    constexpr int64_t half = one >> 1;
    for (int32_t r = 0; r < plan.rowCount; ++r) {
        const WarpEdge e = GetWarpEdge(plan, r);
        const int32_t x0 = std::max(limit.left, e.left);
        const int32_t x1 = std::min(limit.right, e.right);
        if (x1 < x0) continue;
        // The steps spread the source's change over the moves between the
        // row's ends, the part left of the limit included, so that the right
        // end reads the right source point; the span starts that many steps
        // in, and half a texel on so that the texels are rounded to. Source
        // coordinates are under 2048: the results fit in 32 bits (else the
        // step is the conversion's out-of-range answer, the smallest int32,
        // and the start keeps its low 32 bits).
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
        span.x = static_cast<int32_t>(e.leftSource.x * one + half + skipped * xStep);
        span.y = static_cast<int32_t>(e.leftSource.y * one + half + skipped * yStep);
        span.count = x1 - x0 + 1;
    }
}

// GCC 12 takes the "undefined" vectors in its AVX-512 intrinsics for
// uninitialised reads.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define WARP_PLAN_512 gnu::target("avx512f,avx512dq,avx512vl")

// v, v + step, .. v + 7 x step.
[[WARP_PLAN_512, gnu::always_inline]] inline __m512i EightSteps(int64_t v, int64_t step) {
    return _mm512_add_epi64(_mm512_set1_epi64(v), _mm512_mullo_epi64(_mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0),
                                                                     _mm512_set1_epi64(step)));
}

// ScanWarpEdge eight rows at a time. The rows of one edge are all different,
// so they can be done side by side; the table is gone through upward, an edge
// running up being walked from its last step back. The source points need
// no clamp: over steps 0 .. moves the sum of k truncated steps lies between
// 0 and the whole change, so each accumulator stays between its end points'
// values (half a texel on) and its whole part between the end points.
template <int Bits>
[[WARP_PLAN_512]] void ScanEdge512(WarpPlan& plan, Point a, Point b, Point sa, Point sb) {
    EdgeWalk w;
    if (!StartEdgeWalk<Bits>(plan, a, b, sa, sb, w)) return;
    if (w.direction < 0) {
        const int64_t back = w.rows - 1;
        w.x += back * w.xStep;
        w.sx += back * w.sxStep;
        w.sy += back * w.syStep;
        w.index -= back;
        w.xStep = -w.xStep;
        w.sxStep = -w.sxStep;
        w.syStep = -w.syStep;
    }
    __m512i x = EightSteps(w.x, w.xStep), sx = EightSteps(w.sx, w.sxStep), sy = EightSteps(w.sy, w.syStep);
    const __m512i xStep = _mm512_set1_epi64(8 * w.xStep), sxStep = _mm512_set1_epi64(8 * w.sxStep),
                  syStep = _mm512_set1_epi64(8 * w.syStep);
    const WarpEdgeTable& t = plan.edges;
    for (int64_t k = 0; k < w.rows; k += 8) {
        const __mmask8 in = w.rows - k >= 8 ? 0xFF : static_cast<__mmask8>((1u << (w.rows - k)) - 1);
        const int64_t i = w.index + k;
        const __m256i X = _mm512_cvtepi64_epi32(_mm512_srai_epi64(x, Bits));
        const __m256i SX = _mm512_cvtepi64_epi32(_mm512_srai_epi64(sx, Bits));
        const __m256i SY = _mm512_cvtepi64_epi32(_mm512_srai_epi64(sy, Bits));
        const __mmask8 toLeft = _mm256_mask_cmplt_epi32_mask(in, X, _mm256_maskz_loadu_epi32(in, t.left + i));
        const __mmask8 toRight =
            _mm256_mask_cmpgt_epi32_mask(in, X, _mm256_maskz_loadu_epi32(in, t.right + i));
        _mm256_mask_storeu_epi32(t.left + i, toLeft, X);
        _mm256_mask_storeu_epi32(t.leftSourceX + i, toLeft, SX);
        _mm256_mask_storeu_epi32(t.leftSourceY + i, toLeft, SY);
        _mm256_mask_storeu_epi32(t.right + i, toRight, X);
        _mm256_mask_storeu_epi32(t.rightSourceX + i, toRight, SX);
        _mm256_mask_storeu_epi32(t.rightSourceY + i, toRight, SY);
        x = _mm512_add_epi64(x, xStep);
        sx = _mm512_add_epi64(sx, sxStep);
        sy = _mm512_add_epi64(sy, syStep);
    }
}

static_assert(sizeof(WarpSpan) == 32 && offsetof(WarpSpan, xStep) == 8 && offsetof(WarpSpan, yStep) == 12 &&
                  offsetof(WarpSpan, x) == 16 && offsetof(WarpSpan, y) == 20 &&
                  offsetof(WarpSpan, count) == 24,
              "the vector span fill writes spans as four 64-bit words");

// The steps of eight spans: the change from to to, in fixed point, over the
// moves, truncated toward zero.
template <int Bits>
[[WARP_PLAN_512, gnu::always_inline]] inline __m256i SpanSteps(__m256i from, __m256i to, __m512d moves) {
    const __m512i change = _mm512_sub_epi64(_mm512_cvtepi32_epi64(to), _mm512_cvtepi32_epi64(from));
    return _mm512_cvttpd_epi32(_mm512_div_pd(_mm512_cvtepi64_pd(_mm512_slli_epi64(change, Bits)), moves));
}

// FillSpansPlain eight rows at a time: the same sums, the divisions in
// doubles lane by lane (exact for the reason given there), the starts in 32
// bits (their low 32 bits are the same), and the rows without a span
// squeezed out before the spans are written.
template <int Bits>
[[WARP_PLAN_512]] void FillSpans512(WarpPlan& plan, int32_t dstWidth, const Rect& limit) {
    constexpr int32_t half = (1 << Bits) >> 1;
    const WarpEdgeTable& t = plan.edges;
    const __m256i limitLeft = _mm256_set1_epi32(limit.left), limitRight = _mm256_set1_epi32(limit.right);
    __m512i rowStart = EightSteps(int64_t{plan.firstRow} * dstWidth, dstWidth);
    const __m512i rowStep = _mm512_set1_epi64(8 * int64_t{dstWidth});
    const __m512i pairs = _mm512_set_epi32(23, 7, 22, 6, 21, 5, 20, 4, 19, 3, 18, 2, 17, 1, 16, 0);
    const __m512i lowHalves = _mm512_set_epi64(11, 3, 10, 2, 9, 1, 8, 0);
    const __m512i highHalves = _mm512_set_epi64(15, 7, 14, 6, 13, 5, 12, 4);
    const __m512i lowQuads = _mm512_set_epi64(11, 10, 3, 2, 9, 8, 1, 0);
    const __m512i highQuads = _mm512_set_epi64(15, 14, 7, 6, 13, 12, 5, 4);
    for (int32_t r = 0; r < plan.rowCount; r += 8, rowStart = _mm512_add_epi64(rowStart, rowStep)) {
        const __mmask8 in =
            plan.rowCount - r >= 8 ? 0xFF : static_cast<__mmask8>((1u << (plan.rowCount - r)) - 1);
        const __m256i left = _mm256_maskz_loadu_epi32(in, t.left + r);
        const __m256i right = _mm256_maskz_loadu_epi32(in, t.right + r);
        const __m256i x0 = _mm256_max_epi32(limitLeft, left);
        const __m256i x1 = _mm256_min_epi32(limitRight, right);
        const __mmask8 kept = _mm256_mask_cmpge_epi32_mask(in, x1, x0);
        if (!kept) continue;
        const __m256i leftX = _mm256_maskz_loadu_epi32(in, t.leftSourceX + r);
        const __m256i leftY = _mm256_maskz_loadu_epi32(in, t.leftSourceY + r);
        const __m256i rightX = _mm256_maskz_loadu_epi32(in, t.rightSourceX + r);
        const __m256i rightY = _mm256_maskz_loadu_epi32(in, t.rightSourceY + r);
        const __m512d moves = _mm512_cvtepi64_pd(
            _mm512_max_epi64(_mm512_sub_epi64(_mm512_cvtepi32_epi64(right), _mm512_cvtepi32_epi64(left)),
                             _mm512_set1_epi64(1)));
        const __m256i xStep = SpanSteps<Bits>(leftX, rightX, moves),
                      yStep = SpanSteps<Bits>(leftY, rightY, moves);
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
        const __m512i a0 = _mm512_permutex2var_epi64(offset, lowHalves, steps);
        const __m512i a1 = _mm512_permutex2var_epi64(offset, highHalves, steps);
        const __m512i b0 = _mm512_permutex2var_epi64(starts, lowHalves, counts);
        const __m512i b1 = _mm512_permutex2var_epi64(starts, highHalves, counts);
        const __m512i spans[4] = {
            _mm512_permutex2var_epi64(a0, lowQuads, b0), _mm512_permutex2var_epi64(a0, highQuads, b0),
            _mm512_permutex2var_epi64(a1, lowQuads, b1), _mm512_permutex2var_epi64(a1, highQuads, b1)};
        const int n = __builtin_popcount(kept);
        auto* out = reinterpret_cast<int64_t*>(plan.spans + plan.spanCount);
        for (int p = 0; p < 4; ++p) {
            const __mmask8 words = static_cast<__mmask8>((n > 2 * p ? 0x0F : 0) | (n > 2 * p + 1 ? 0xF0 : 0));
            _mm512_mask_storeu_epi64(out + 8 * p, words, spans[p]);
        }
        plan.spanCount += n;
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
    const WarpEdgeTable& t = plan.edges;
    const size_t rows = static_cast<size_t>(plan.rowCount);
    std::fill_n(t.left, rows, INT32_MAX);
    std::fill_n(t.right, rows, INT32_MIN);
    for (int32_t* field : {t.leftSourceX, t.leftSourceY, t.rightSourceX, t.rightSourceY})
        std::fill_n(field, rows, 0);
    for (int i = 0; i + 1 < count; ++i)
        ScanEdge<Bits>(kernel, plan, dstPoints[i], dstPoints[i + 1], srcPoints[i], srcPoints[i + 1]);
    ScanEdge<Bits>(kernel, plan, dstPoints[count - 1], dstPoints[0], srcPoints[count - 1], srcPoints[0]);
    if (kernel == WarpPlanKernel::kVector512)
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
    const WarpEdgeTable& t = plan.edges;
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
