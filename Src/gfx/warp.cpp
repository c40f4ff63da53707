#include "gfx/warp.h"

#include <immintrin.h>

#include <algorithm>
#include <climits>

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

// ScanWarpEdge with the fraction bits fixed.
template <int Bits>
void ScanEdge(WarpPlan& plan, Point a, Point b, Point sa, Point sb) {
    if (plan.rowCount <= 0) return;
    // Destination points may lie anywhere in 32 bits: the edge's fixed-point
    // values are worked in 64 bits, where they are what 32 bits give in range.
    constexpr int64_t one = int64_t{1} << Bits;
    constexpr int64_t half = one >> 1;
    const int64_t dy = int64_t{b.y} - a.y;
    const int64_t steps = (dy < 0 ? -dy : dy) + 1;
    const int64_t direction = dy < 0 ? -1 : 1;
    // The walk's last row is b's: the change is spread over the steps - 1
    // moves between the rows, so that the far end lands on b and sb.
    const int64_t moves = std::max<int64_t>(steps - 1, 1);
    const int64_t xStep = Divide((int64_t{b.x} - a.x) * one, moves);
    const int64_t sxStep = Divide((int64_t{sb.x} - sa.x) * one, moves);
    const int64_t syStep = Divide((int64_t{sb.y} - sa.y) * one, moves);

    // Step k lies on row a.y + direction x k; only the kept rows are walked.
    const int64_t low = plan.firstRow;
    const int64_t high = low + plan.rowCount - 1;
    int64_t first, last;
    if (direction > 0) {
        first = std::max<int64_t>(0, low - a.y);
        last = std::min<int64_t>(steps - 1, high - a.y);
    } else {
        first = std::max<int64_t>(0, a.y - high);
        last = std::min<int64_t>(steps - 1, a.y - low);
    }
    if (first > last) return;
    // Where the walk from a would be at step first: its sums of equal steps.
    int64_t x = int64_t{a.x} * one + half + first * xStep;
    int64_t sx = int64_t{sa.x} * one + half + first * sxStep;
    int64_t sy = int64_t{sa.y} * one + first * syStep;
    int64_t row = a.y + direction * first;
    for (int64_t k = first; k <= last; ++k, row += direction) {
        // x stays between a.x and b.x in whole pixels.
        const auto X = static_cast<int32_t>(x >> Bits);
        const int32_t SX = Clamp(sx >> Bits, sa.x, sb.x);
        const int32_t SY = Clamp((sy + half) >> Bits, sa.y, sb.y);
        WarpEdge& e = plan.edges[row - low];
        if (X < e.left) {
            e.left = X;
            e.leftSource = Point{SX, SY};
        }
        if (X > e.right) {
            e.right = X;
            e.rightSource = Point{SX, SY};
        }
        x += xStep;
        sx += sxStep;
        sy += syStep;
    }
}

// The spans of the plan's rows between their ends as the edges left them,
// cut to the limit rectangle.
template <int Bits>
void FillSpans(WarpPlan& plan, int32_t dstWidth, const Rect& limit) {
    constexpr int64_t one = int64_t{1} << Bits;
    constexpr int64_t half = one >> 1;
    for (int32_t r = 0; r < plan.rowCount; ++r) {
        const WarpEdge& e = plan.edges[r];
        const int32_t x0 = std::max(limit.left, e.left);
        const int32_t x1 = std::min(limit.right, e.right);
        if (x1 < x0) continue;
        // The steps spread the source's change over the moves between the
        // row's ends, the part left of the limit included, so that the right
        // end reads the right source point; the span starts that many steps
        // in, and half a texel on so that the texels are rounded to. Source
        // coordinates are under 2048: the results fit in 32 bits.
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

}  // namespace

void ScanWarpEdge(WarpPlan& plan, Point a, Point b, Point sa, Point sb) {
    if (WarpFractionBits() == 16)
        ScanEdge<16>(plan, a, b, sa, sb);
    else
        ScanEdge<20>(plan, a, b, sa, sb);
}

WarpPlan* BuildWarpSpans(const BitmapRef& dst, const BitmapRef& src, const Point* dstPoints,
                         const Point* srcPoints, int count, const Rect* clip) {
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

    // The plan, its span list and its edge table in one block.
    const size_t entries = static_cast<size_t>(std::max(rows, 1));
    auto* plan = static_cast<WarpPlan*>(
        PM_malloc(sizeof(WarpPlan) + entries * (sizeof(WarpSpan) + sizeof(WarpEdge)), "Warp plan"));
    if (!plan) return nullptr;
    plan->spans = reinterpret_cast<WarpSpan*>(plan + 1);
    plan->edges = reinterpret_cast<WarpEdge*>(plan->spans + entries);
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

    for (int32_t r = 0; r < rows; ++r) plan->edges[r] = WarpEdge{INT32_MAX, INT32_MIN, {0, 0}, {0, 0}};
    const auto scan = [&](auto edge) {
        for (int i = 0; i + 1 < count; ++i)
            edge(*plan, dstPoints[i], dstPoints[i + 1], srcPoints[i], srcPoints[i + 1]);
        edge(*plan, dstPoints[count - 1], dstPoints[0], srcPoints[count - 1], srcPoints[0]);
    };
    if (WarpFractionBits() == 16)
        scan(ScanEdge<16>);
    else
        scan(ScanEdge<20>);

    if (WarpFractionBits() == 16)
        FillSpans<16>(*plan, dst.width, limit);
    else
        FillSpans<20>(*plan, dst.width, limit);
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
