/*
 * Clips run-length image draws and hands the surviving rows to a row decoder. A shared template
 * cuts the source rectangle and its destination at (x, y) to the target and clip together, then
 * turns the mirror flags into a reflected source and a swapped destination before a callback
 * decodes. The forward plain draw describes its rows as one FlatRows block for the shared decoder;
 * every other draw goes through WIZRLE_DrawRows, which skips to the first source row and calls a
 * decoder once per row.
 */
#include "Libs/Orbenlib/wiz_rle.h"

#include <cstddef>
#include <limits>

#include "Src/gfx/rle_row_decoders.h"

namespace {

void Mirrored(uint8_t* dst, const uint8_t* codes, const uint8_t* end, int32_t skip, int32_t count,
              const void*) {
    DecodeWizRleRowMirrored(dst, codes, end, skip, count);
}

// Whether the inclusive span from first over n pixels stays inside int32.
bool SpanFits(int32_t first, int32_t n) {
    // 64-bit sum: first INT32_MAX with n 2 reaches INT32_MAX + 1 and is refused instead of
    // wrapping.
    return int64_t(first) + n - 1 <= std::numeric_limits<int32_t>::max();
}

// The clipping and mirroring of the run-length draws; rows(d, s, mirrored)
// then draws source rows s to destination d (as WIZRLE_DrawRows takes them).
template <class Rows>
void DrawClippedWith(RawBitmap* target, const WizRleImage* image, int32_t x, int32_t y,
                     const TOOLRECT* source, const TOOLRECT* clip, uint32_t flags, Rows rows) {
    if (!target || !image || image->width <= 0 || image->height <= 0) return;
    TOOLRECT s;
    if (source)
        s = *source;
    else
        TOOLRECT_FromSize(&s, image->width, image->height);
    // Kept unclipped: mirroring reflects the clipped part within the whole source, not within what
    // clipping left of it.
    const TOOLRECT f = s;
    if (!TOOLRECT_IsValid(&s)) return;
    const int32_t w = TOOLRECT_Width(&s), h = TOOLRECT_Height(&s);
    if (!SpanFits(x, w) || !SpanFits(y, h)) return;
    TOOLRECT d;
    TOOLRECT_FromXYWH(&d, x, y, w, h);
    TOOLRECT bounds;
    TOOLRECT_FromSize(&bounds, target->width, target->height);
    if (clip) {
        TOOLRECT c = *clip;
        if (!TOOLRECT_Intersect(&c, &bounds)) return;
        bounds = c;
    }
    // x = -3 and w = 10 against a left bound of 0: d starts at 0 and s at 3, so three source
    // columns are not drawn.
    TOOLRECT_ClipPair(&s, &d, &bounds);
    if (!TOOLRECT_IsValid(&s) || !TOOLRECT_IsValid(&d)) return;
    const bool mirrored = (flags & WIZ_FLAG_MIRROR_X) != 0;
    if (mirrored) {
        // In a source 0..9 whose destination lost three columns on the left, s 3..9 becomes 0..6:
        // the columns cut off on screen are the image's right-hand ones once mirrored. The swapped
        // d tells the row walk its direction.
        TOOLRECT_MirrorX(&s, &f);
        TOOLRECT_SwapX(&d);
    }
    if (flags & WIZ_FLAG_MIRROR_Y) {
        TOOLRECT_MirrorY(&s, &f);
        TOOLRECT_SwapY(&d);
    }
    rows(d, s, mirrored);
}

// Whether source rows s lie inside the image.
bool RowsInside(const WizRleImage* image, const TOOLRECT* s) {
    // Checked after mirroring, since a given source rectangle may reach past the image.
    return s->top >= 0 && s->left >= 0 && s->right < image->width && s->bottom < image->height;
}

}  // namespace

// The forward draw takes the shared row loop of the engine's flat draws
// (its masked form where the processor has it); the mirrored one the
// mirrored decoder row by row.
void WIZRLE_Draw(RawBitmap* target, const WizRleImage* image, int32_t x, int32_t y, const TOOLRECT* source,
                 const TOOLRECT* clip, uint32_t flags) {
    DrawClippedWith(
        target, image, x, y, source, clip, flags, [&](const TOOLRECT& d, const TOOLRECT& s, bool mirrored) {
            if (mirrored) {
                WIZRLE_DrawRows(target->pixels, target->width, &d, image, &s, nullptr, Mirrored);
                return;
            }
            if (!RowsInside(image, &s)) return;
            const uint8_t* p = SkipRleRows(RleCodes{image->rows, image->end}, s.top);
            if (!p) return;
            // After SwapY d.top is the lowest row, so the row step is negative and the rows run
            // upward from there.
            const ptrdiff_t step = d.bottom < d.top ? -ptrdiff_t(target->width) : ptrdiff_t(target->width);
            const FlatRows rows{.p = p,
                                .first = target->pixels + ptrdiff_t(d.top) * target->width + d.left,
                                .rowStep = step,
                                .rows = s.bottom - s.top + 1,
                                .skip = s.left,
                                .count = s.right - s.left + 1};
            DecodeWizRleRows(rows, image->end);
        });
}

void WIZRLE_DrawClipped(RawBitmap* target, const WizRleImage* image, int32_t x, int32_t y,
                        const TOOLRECT* source, const TOOLRECT* clip, const void* extra, uint32_t flags,
                        WizRleRowDecoder forward, WizRleRowDecoder mirrored) {
    DrawClippedWith(
        target, image, x, y, source, clip, flags, [&](const TOOLRECT& d, const TOOLRECT& s, bool m) {
            WIZRLE_DrawRows(target->pixels, target->width, &d, image, &s, extra, m ? mirrored : forward);
        });
}

void WIZRLE_DrawRows(uint8_t* pixels, int32_t stride, const TOOLRECT* d, const WizRleImage* image,
                     const TOOLRECT* s, const void* extra, WizRleRowDecoder decoder) {
    if (!RowsInside(image, s)) return;
    const uint8_t* p = SkipRleRows(RleCodes{image->rows, image->end}, s->top);
    if (!p) return;
    const ptrdiff_t step = d->bottom < d->top ? -1 : 1;
    const int32_t count = s->right - s->left + 1;
    for (int32_t r = 0; r <= s->bottom - s->top; ++r) {
        const uint8_t* codes;
        const uint8_t* rowEnd;
        if (!NextRleRow(p, image->end, codes, rowEnd)) return;
        // An empty row still counts toward r, so the destination row it maps to stays untouched.
        if (codes == rowEnd) continue;
        // With d->top 9 and d->bottom 5 the step is -1 and r = 2 writes row 7; after SwapX d->left
        // holds the destination's right edge.
        uint8_t* row = pixels + (ptrdiff_t(d->top) + step * r) * stride + d->left;
        decoder(row, codes, rowEnd, s->left, count, extra);
    }
}
