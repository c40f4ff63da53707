/*
 * Turns run-length rows into pixels for the flat, table, column and mask draws. Small writer
 * structs take the Skip, Fill and Copy calls of the walks in rle_row_walk.h; RowTableWriter also
 * answers Left() so the fast walk can run without a count of its own. A flat draw first replaces a
 * foreign palette map with a remap table, clips and mirrors through PlaceFlat, then goes either to
 * the table draws or to the plain decoders. PlaceFlatRows walks to the first source row and works
 * out the first destination pixel and the row step, and DrawRleRows then hands each row's codes to
 * a per-row worker.
 */
#include "gfx/rle_rows.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "core/build_profile.h"
#include "gfx/image_clip.h"
#include "gfx/rle_row_decoders.h"
#include "gfx/rle_row_walk.h"
#include "gfx/rle_rows_internal.h"
#include "gfx/short_moves.h"

namespace {

// One pixel at a time with a step between pixels: the turned draw and the
// table draws. Op gives the byte written for image pixel p over pixel d.
template <class Op>
struct SteppingWriter {
    uint8_t* d;
    // Bytes between successive pixels: the pitch to go down a column, its negative to go up; Skip
    // moves d by n steps without writing.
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
    // The answer ignores the destination, so RowTableWriter's Fill can look up one byte for a
    // whole run and fill with it.
    static constexpr bool kKeepsDestination = false;
    const uint8_t* table;
    uint8_t operator()(uint8_t p, uint8_t) const { return table[p]; }
};
struct Translate {
    // The answer depends on the destination pixel, so a run has to be written pixel by pixel.
    static constexpr bool kKeepsDestination = true;
    const uint8_t* table;
    // Image pixel 3 over destination pixel 5 reads table[773]; the table spans 65536 bytes.
    uint8_t operator()(uint8_t p, uint8_t d) const { return table[p * 256 + d]; }
};

// The table draws along a row (Step 1, or -1 for the mirrored draw), up to
// (not including) stop, for the fast walk. A remap fill writes one colour.
template <class Op, int Step>
struct RowTableWriter {
    uint8_t* d;
    uint8_t* stop;
    Op op;
    // Pixels still to write before stop; mirrored with count 10, stop is d0 - 10, so after 3
    // pixels d is d0 - 3 and Left() is 7.
    ptrdiff_t Left() const { return Step > 0 ? stop - d : d - stop; }
    void Skip(int32_t n) { d += n * Step; }
    void Fill(int32_t n, uint8_t c) {
        if constexpr (Op::kKeepsDestination) {
            for (int32_t i = 0; i < n; ++i, d += Step) *d = op(c, *d);
        } else {
            // The destination argument is ignored by Remap, so 0 stands in and one lookup serves
            // the run.
            const uint8_t q = op(c, 0);
            if constexpr (Step > 0) {
                FillShort(d, q, n);
            } else {
                // A mirrored run covers d down to d - n + 1, so the fill starts at the lowest
                // address; for n = 4 it writes d - 3 through d.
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
    // stop lies count pixels away in the walk's direction; the fast walk stops writing once Left()
    // reaches 0.
    RowTableWriter<Op, Step> w{dst, dst + ptrdiff_t{Step} * count, op};
    WalkRleRowFast(codes, end, skip, count, w);
}

template <class Op>
void WalkStepping(uint8_t* dst, const uint8_t* codes, const uint8_t* end, int32_t skip, int32_t count,
                  ptrdiff_t step, Op op) {
    SteppingWriter<Op> w{dst, step, op};
    // The plain walk, because SteppingWriter has no Left() for the fast one.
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
    // Only opacity matters: a run's colour and a literal's bytes are ignored, and both take the
    // source pixels.
    void Fill(int32_t n, uint8_t) { CopyPixels(n); }
    void Copy(const uint8_t*, int32_t n) { CopyPixels(n); }
    void CopyPixels(int32_t n) {
        if (step > 0) {
            std::memcpy(d, s, static_cast<size_t>(n));
        } else {
            // Mirrored, the n bytes end at d and s, so the copy starts n - 1 below each.
            std::memcpy(d - n + 1, s - n + 1, static_cast<size_t>(n));
        }
        d += n * step;
        s += n * step;
    }
};

// The placement of a flat (not turned) draw: destination and source
// rectangles after clipping and, for the flips, the source rectangle mirrored
// inside the image.
bool PlaceFlat(int32_t dstWidth, int32_t dstHeight, const Rect* clip, int32_t x, int32_t y, int32_t width,
               int32_t height, int32_t flags, Rect& dst, Rect& src) {
    // When the clip answers false the draw ends with nothing written.
    if (!ClipImagePlacement(dstWidth, dstHeight, clip, x, y, width, height, dst, src)) return false;
    const Rect image{0, 0, width - 1, height - 1};
    // After clipping, src is in unflipped image coordinates; a flipped draw's visible part comes
    // from the mirrored side of the image.
    if (flags & kWizFlagMirrorX) MirrorRectX(src, image);
    if (flags & kWizFlagMirrorY) MirrorRectY(src, image);
    return true;
}

// Where the flat draws' rows go, from the bottom up with 0x800, each row's
// first pixel the rightmost with 0x400. Answers false when the data ends
// before the first row drawn.
bool PlaceFlatRows(uint8_t* pixels, int32_t pitch, RleCodes codes, const Rect& dst, const Rect& src,
                   int32_t flags, FlatRows& f) {
    // A null answer means the data ends before the first row drawn.
    f.p = SkipRleRows(codes, src.top);
    if (!f.p) return false;
    const bool upwards = (flags & kWizFlagMirrorY) != 0;
    f.rowStep = upwards ? -static_cast<ptrdiff_t>(pitch) : pitch;
    // With both flips, pitch 320, dst.bottom 10 and dst.right 50, the first pixel is at offset
    // 3250.
    f.first = pixels + static_cast<ptrdiff_t>(upwards ? dst.bottom : dst.top) * pitch +
              ((flags & kWizFlagMirrorX) ? dst.right : dst.left);
    f.rows = src.bottom - src.top + 1;
    // Pixels passed at each row's start and pixels drawn; src.left 4 and src.right 13 give skip 4
    // and count 10.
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
        // Stops when a row's count word cannot be read; a row whose length runs past the data is
        // cut to its end.
        if (!NextRleRow(f.p, codes.end, rowCodes, rowEnd)) return;
        // A row with no codes has nothing to draw, and its destination row is left as it is.
        if (rowCodes != rowEnd) row(f.first + r * f.rowStep, rowCodes, rowEnd, f.skip, f.count);
    }
}

void DrawWizRleRows(FlatRleForm form, uint8_t* pixels, int32_t pitch, RleCodes codes, const Rect& dst,
                    const Rect& src, int32_t flags) {
    // The mirrored rows through a lambda, so that the row loop calls the
    // decoder directly; the forward ones through the shared row loops.
    if (flags & kWizFlagMirrorX) {
        // Mirrored rows take this path whatever form was asked for.
        DrawRleRows(pixels, pitch, codes, dst, src, flags, [](auto... a) { DecodeWizRleRowMirrored(a...); });
        return;
    }
    FlatRows f;
    if (!PlaceFlatRows(pixels, pitch, codes, dst, src, flags, f)) return;
    // The masked decoder is used only when it is asked for and HasMaskedMoves() holds; otherwise
    // the walk runs.
    if (form == FlatRleForm::kMasked && HasMaskedMoves())
        DecodeWizRleRowsMasked(f, codes.end);
    else
        DecodeWizRleRowsWalk(f, codes.end);
}

void DrawWizRleRowsWithTable(uint8_t* pixels, int32_t pitch, RleCodes codes, const Rect& dst, const Rect& src,
                             int32_t flags, const uint8_t* table) {
    const bool mirror = (flags & kWizFlagMirrorX) != 0;
    // Wraps a table worker so that DrawRleRows can call it with the table as its last argument.
    auto rows = [&](auto fn) {
        DrawRleRows(pixels, pitch, codes, dst, src, flags,
                    [&](uint8_t* out, const uint8_t* c, const uint8_t* e, int32_t skip, int32_t count) {
                        fn(out, c, e, skip, count, table);
                    });
    };
    // The remap flag picks a 256-byte lookup per pixel; without it, each pixel is mixed with the
    // one under it through the 65536-byte table.
    if (flags & kWizFlagRemap)
        rows(mirror ? RemapRleRowMirrored : RemapRleRow);
    else
        rows(mirror ? TranslateRleRowMirrored : TranslateRleRow);
}

}  // namespace

void DecodeWizRleRowToColumn(uint8_t* dst, const uint8_t* codes, const uint8_t* end, int32_t skip,
                             int32_t count, ptrdiff_t step) {
    // Plain writes the image pixel as it is, one step apart down the column.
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
    // Step 1: destination and source move rightwards together.
    MaskCopyWriter w{dst, src, 1};
    WalkRleRow(codes, end, skip, count, w);
}

void MaskCopyRowMirrored(uint8_t* dst, const uint8_t* src, const uint8_t* codes, const uint8_t* end,
                         int32_t skip, int32_t count, const void*) {
    MaskCopyWriter w{dst, src, -1};
    WalkRleRow(codes, end, skip, count, w);
}

void DecodeWizRleImage(uint8_t* dst, int32_t pitch, Point point, RleCodes codes, const Rect& src) {
    // An empty rectangle returns before any row is walked.
    if (IsRectEmpty(src)) return;
    // The destination rectangle has src's size at point; point (5, 7) with src 2..11 by 0..3 gives
    // (5, 7, 14, 10).
    const Rect at{point.x, point.y, point.x + (src.right - src.left), point.y + (src.bottom - src.top)};
    // Flags 0: no flips, each row through DecodeWizRleRow.
    DrawRleRows(dst, pitch, codes, at, src, 0, DecodeWizRleRow);
}

void DecodeWizRleImageWithTable(uint8_t* dst, int32_t pitch, Point point, RleCodes codes, const Rect& src,
                                const uint8_t* table, int32_t flags) {
    if (IsRectEmpty(src)) return;
    const Rect at{point.x, point.y, point.x + (src.right - src.left), point.y + (src.bottom - src.top)};
    // Only the remap bit goes on, so this draw never flips.
    DrawWizRleRowsWithTable(dst, pitch, codes, at, src, flags & kWizFlagRemap, table);
}

void DrawWizRle(uint8_t* dst, RleCodes codes, int32_t dstWidth, int32_t dstHeight, int32_t x, int32_t y,
                int32_t width, int32_t height, const Rect* clip, int32_t flags, const uint8_t* table,
                const uint8_t* paletteMap) {
    // The masked form where the processor has it, else the fast walk.
    DrawWizRleAs(HasMaskedMoves() ? FlatRleForm::kMasked : FlatRleForm::kWalk, dst, codes, dstWidth,
                 dstHeight, x, y, width, height, clip, flags, table, paletteMap);
}

bool IsFlatRleFormAvailable(FlatRleForm form) {
    // The walk form is always available.
    return form != FlatRleForm::kMasked || HasMaskedMoves();
}

void DrawWizRleAs(FlatRleForm form, uint8_t* dst, RleCodes codes, int32_t dstWidth, int32_t dstHeight,
                  int32_t x, int32_t y, int32_t width, int32_t height, const Rect* clip, int32_t flags,
                  const uint8_t* table, const uint8_t* paletteMap) {
    // The current palette's own map changes nothing; any other map replaces the given table and
    // forces the remap path.
    if (paletteMap && !IsCurrentPaletteMap(paletteMap)) {
        table = paletteMap;
        flags |= kWizFlagRemap;
    }
    Rect dstRect, srcRect;
    if (!PlaceFlat(dstWidth, dstHeight, clip, x, y, width, height, flags, dstRect, srcRect)) return;
    // The destination's width serves as its pitch.
    if (table)
        DrawWizRleRowsWithTable(dst, dstWidth, codes, dstRect, srcRect, flags, table);
    else
        DrawWizRleRows(form, dst, dstWidth, codes, dstRect, srcRect, flags);
}

void DrawMaskedSourceImage(uint8_t* dst, RleCodes mask, int32_t dstWidth, int32_t dstHeight,
                           const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcBitsPerPixel,
                           int32_t x, int32_t y, int32_t maskWidth, int32_t maskHeight, const Rect* clip,
                           int32_t flags, int32_t extra) {
    // Draws nothing in builds whose profile lacks the newer image draws.
    if (!Build().hasNewerImageDraws) return;
    if (srcWidth != dstWidth || srcHeight != dstHeight || srcBitsPerPixel != 8) return;
    Rect d, m;
    if (!ClipImagePlacement(dstWidth, dstHeight, clip, x, y, maskWidth, maskHeight, d, m)) return;
    // The mask rows go to the two mask-copy workers, forward and mirrored; extra's address is
    // their unused worker argument.
    DrawMaskRowsPlaced(dst, dstWidth, src, mask, d, m, maskWidth, maskHeight, flags, &extra, MaskCopyRow,
                       MaskCopyRowMirrored);
}
