// Warping: maps a bitmap's rectangle onto any four-cornered destination shape
// with a per-row span rasteriser in fixed point. The outline's edges are
// walked row by row into a table of left and right ends with the source
// point at each; every row between them becomes one span with constant
// source steps, so no pixel needs a division.
//
// Fixed-point values carry WarpFractionBits() fraction bits (20, or 16 in the
// builds that say so); the source is limited to under 2048 pixels each way so
// that source coordinates in fixed point fit in 32 bits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/rect.h"
#include "gfx/pixel_buffers.h"

// Sources of this width or height and more are refused.
inline constexpr int32_t kWarpSourceLimit = 2048;

// One destination row's run: its first pixel, the source point there and the
// source's step per pixel (both in fixed point), and its length.
struct WarpSpan {
    ptrdiff_t dstOffset;  // x + y x destination width
    int32_t xStep;
    int32_t yStep;
    int32_t x;
    int32_t y;
    int32_t count;
};

// A destination row's ends as the edges reach them: left x and right x
// (largest and smallest int32 until an edge reaches the row) and the source
// point at each end.
struct WarpEdge {
    int32_t left;
    int32_t right;
    Point leftSource;
    Point rightSource;
};

// The plan's edge table, one array per field of WarpEdge, row i of the table
// at index i of each (so that the walk can work on neighbouring rows at once).
struct WarpEdgeTable {
    int32_t* left;
    int32_t* right;
    int32_t* leftSourceX;
    int32_t* leftSourceY;
    int32_t* rightSourceX;
    int32_t* rightSourceY;
};

// Built per warp from tracked memory and freed after it. Only the rows of the
// destination outline that lie inside the limit rectangle (the destination
// bitmap cut by the clip rectangle) are kept: rows firstRow ..
// firstRow + rowCount - 1, table row i holding row firstRow + i.
struct WarpPlan {
    int32_t dstMinX, dstMinY, dstMaxX, dstMaxY;  // bounding box of the destination points
    int32_t srcMinX, srcMinY, srcMaxX, srcMaxY;  // bounding box of the source points
    WarpSpan* spans;                             // one per kept row at most
    WarpEdgeTable edges;                         // one row per kept row
    int32_t spanCount;
    int32_t rowCount;
    int32_t firstRow;
};

// Row i of the plan's edge table.
WarpEdge GetWarpEdge(const WarpPlan& plan, int32_t i);

// The forms of the plan's edge walk and span fill: one row at a time (the
// form the other is checked against), and sixteen rows of an edge and eight
// rows of spans at a time with AVX-512 (on processors that have it; edges
// and plans whose coordinates are too large for fixed point in 32 bits go
// one row at a time). Both build the same plans.
enum class WarpPlanKernel { kPlain, kVector512 };
bool IsWarpPlanKernelAvailable(WarpPlanKernel kernel);
// The quickest form this processor has.
WarpPlanKernel QuickestWarpPlanKernel();

// Fatal "Source bitmap (%d,%d) too big limit (%d,%d)" for a source of 2048
// or more either way.
void CheckWarpSource(int32_t width, int32_t height);

// Fraction bits of the warp's fixed point in this build.
int WarpFractionBits();

// Min and max corner of the points; for count < 1 min = (largest int32,
// largest int32) and max = (smallest int32, smallest int32).
void GetPointsBounds(Point& min, Point& max, const Point* points, int count);

// Walks the destination edge a..b one row per step, the source moving from
// sa to sb, and widens the ends of the plan's kept rows that it passes. The
// walk starts at the first kept row, its accumulators advanced to it
// arithmetically (the values a walk from a would have there).
void ScanWarpEdge(WarpPlan& plan, Point a, Point b, Point sa, Point sb,
                  WarpPlanKernel kernel = QuickestWarpPlanKernel());

// The plan that maps the source points onto the destination points (count
// of each; the outline closes from the last point to the first), limited to
// the destination bitmap cut by the clip rectangle (none: the bitmap alone;
// disjoint: a plan without spans). A source with a side below 1 gives a plan
// without spans as well. nullptr when tracked memory cannot be had.
WarpPlan* BuildWarpSpans(const BitmapRef& dst, const BitmapRef& src, const Point* dstPoints,
                         const Point* srcPoints, int count, const Rect* clip,
                         WarpPlanKernel kernel = QuickestWarpPlanKernel());
void FreeWarpPlan(WarpPlan* plan);

// Copy the spans' texels, source[(y >> bits) x source width + (x >> bits)],
// x and y moving by the span's steps: every texel; skipping texels of the
// transparent colour; or, through a 65536-byte mixing table, each destination
// pixel d becoming table[texel x 256 + d].
void CopyWarpSpans(uint8_t* dst, const BitmapRef& src, const WarpSpan* spans, int count);
void CopyWarpSpansTransparent(uint8_t* dst, const BitmapRef& src, const WarpSpan* spans, int count,
                              int32_t transparent);
void CopyWarpSpansThroughTable(uint8_t* dst, const BitmapRef& src, const WarpSpan* spans, int count,
                               const uint8_t* table);
// The forms of CopyWarpSpansTransparent: one texel at a time (the form the
// others are checked against), eight at a time with SSE2, sixteen at a time
// through AVX2 or AVX-512 gathers, and 16 (AVX2) or 32 (AVX-512 with VBMI)
// at a time through gathers of 2 x 2 texels from a copy of the source with
// its rows in pairs, for the spans whose steps are a texel or less (the
// others gathered as before). Each runs on processors that have what it
// needs; the quickest form available is the one used, a paired one where it
// pays.
enum class WarpCopyKernel { kPlain, kEightWide, kGathered, kGathered512, kPaired, kPaired512 };
bool IsWarpCopyKernelAvailable(WarpCopyKernel kernel);
void CopyWarpSpansWithKernel(WarpCopyKernel kernel, uint8_t* dst, const BitmapRef& src, const WarpSpan* spans,
                             int count, int32_t transparent);

// Warps the source (whose corners are the source points) onto the destination
// points: fatal "Source bitmap (%d,%d) too big limit (%d,%d)" for a source of
// 2048 or more either way; the warning "Unable to warp bitmap\n" and 0 when
// no plan can be had; else the texels copied (transparent colour -1: every
// one; through the mixing table when one is given) and 1.
int WarpImageUnclipped(const BitmapRef& dst, const Point* dstPoints, const BitmapRef& src,
                       const Point* srcPoints, int count, int32_t transparent);
int WarpImageClipped(const BitmapRef& dst, const Point* dstPoints, const BitmapRef& src,
                     const Point* srcPoints, int count, int32_t transparent, const Rect& clip);
int WarpBitmapThroughTable(const BitmapRef& dst, const Point* dstPoints, const BitmapRef& src,
                           const Point* srcPoints, int count, const Rect* clip, const uint8_t* table);
