/*
 * Pixel kernels for 8-bit bitmaps. Run-length images are drawn, turned into mask bits, probed per
 * pixel and counted into histograms. Raw rectangles are copied plainly, with a transparent colour,
 * through a two-colour table or through a remap table, by the 512-bit row kernel when
 * HasRawRows512 reports it. The file also has rotated draws, single pixels, clipped lines, boxes
 * and copies through mask rows. Placed draws first clip with ClipImagePlacement into a destination
 * rectangle d and a source rectangle s of equal size; mirrored raw draws then swap s's ends, so
 * ForEachBlitRow reads backwards while always writing forwards. The run-length kernels share small
 * walker objects whose Skip, Fill and Copy WalkRleRow calls for transparent, filled and literal
 * pixels.
 */
#include "gfx/pixel_kernels.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "gfx/image_clip.h"
#include "gfx/raw_rows512.h"
#include "gfx/rle_row_index.h"
#include "gfx/rle_row_walk.h"
#include "gfx/rle_rows.h"

// Nothing is drawn when the placement misses the clipped destination; otherwise source rectangle s
// is decoded with its top-left at d's, rows width bytes apart.
void DrawRleImageClipped(uint8_t* dst, RleCodes codes, int32_t width, int32_t height, int32_t x, int32_t y,
                         int32_t w, int32_t h, const Rect* clip) {
    Rect d, s;
    if (!ClipImagePlacement(width, height, clip, x, y, w, h, d, s)) return;
    DecodeWizRleImage(dst, width, Point{d.left, d.top}, codes, s);
}

// Unlike DrawRleImageClipped, nothing is clipped here; point and src go straight to the decoder.
void DecodeRleImageAt(uint8_t* dst, int32_t pitch, Point point, RleCodes codes, const Rect& src) {
    DecodeWizRleImage(dst, pitch, point, codes, src);
}

void DrawRleRemapClipped(uint8_t* dst, RleCodes codes, int32_t width, int32_t height, int32_t x, int32_t y,
                         int32_t w, int32_t h, const Rect* clip, const uint8_t* remap) {
    Rect d, s;
    if (!ClipImagePlacement(width, height, clip, x, y, w, h, d, s)) return;
    DecodeWizRleImageWithTable(dst, width, Point{d.left, d.top}, codes, s, remap, kWizFlagRemap);
}

namespace {

// Row writer of DrawRleMaskClipped: walks the bits of one mask row.
struct MaskRowWriter {
    // The mask byte being written and the bit within it for the current pixel; the most
    // significant bit is the leftmost pixel.
    uint8_t* byte;
    uint8_t bit;
    int32_t transparentMode, opaqueMode;

    // Each pixel sets or clears its bit by mode; any other mode leaves the bit but still moves on.
    // Once the bit shifts out, the walk goes to the next byte's 0x80.
    void Apply(int32_t n, int32_t mode) {
        for (; n > 0; --n) {
            if (mode == kMaskSet) *byte |= bit;
            if (mode == kMaskClear) *byte &= static_cast<uint8_t>(~bit);
            bit >>= 1;
            if (!bit) {
                bit = 0x80;
                ++byte;
            }
        }
    }
    // Transparent (skipped) pixels take transparentMode, and filled and literal pixels take
    // opaqueMode, whatever their colour.
    void Skip(int32_t n) { Apply(n, transparentMode); }
    void Fill(int32_t n, uint8_t) { Apply(n, opaqueMode); }
    void Copy(const uint8_t*, int32_t n) { Apply(n, opaqueMode); }
};

}  // namespace

void DrawRleMaskClipped(uint8_t* mask, RleCodes codes, int32_t width, int32_t height, int32_t x, int32_t y,
                        int32_t w, int32_t h, const Rect* clip, int32_t transparentMode, int32_t opaqueMode) {
    Rect d, s;
    if (!ClipImagePlacement(width, height, clip, x, y, w, h, d, s)) return;
    // The mask holds one bit per destination pixel, width / 8 bytes a row.
    const ptrdiff_t pitch = width / 8;
    // Runs forward to the first visible source row; with no such row nothing is written.
    const uint8_t* p = SkipRleRows(codes, s.top);
    if (!p) return;
    const int32_t count = s.right - s.left + 1;
    for (int32_t r = s.top; r <= s.bottom; ++r) {
        const uint8_t* rowCodes;
        const uint8_t* rowEnd;
        // Codes that run out before s.bottom end the draw at that row.
        if (!NextRleRow(p, codes.end, rowCodes, rowEnd)) return;
        const int32_t column = d.left;
        // Destination row d.top + (r - s.top), starting at bit column d.left: column 10 gives byte
        // 1 and bit 0x20. The walk then hands the writer count pixels from source column s.left
        // on.
        MaskRowWriter writer{mask + (d.top + r - s.top) * pitch + column / 8,
                             static_cast<uint8_t>(0x80 >> (column & 7)), transparentMode, opaqueMode};
        WalkRleRow(rowCodes, rowEnd, s.left, count, writer);
    }
}

void DrawRleThroughTable(uint8_t* dst, int32_t pitch, Point point, RleCodes codes, const Rect& src,
                         const uint8_t* table) {
    // Flags 0: the table is used without the remap flag.
    DecodeWizRleImageWithTable(dst, pitch, point, codes, src, table, 0);
}

namespace {

// Walks the source rectangle (backwards along an axis whose ends are swapped)
// and hands each source row to row(destination row, source first pixel, x
// step, pixels).
template <class RowFn>
void ForEachBlitRow(const BitmapRef& dst, Point dstPoint, const BitmapRef& src, const Rect& srcRect,
                    RowFn row) {
    // A rectangle whose left exceeds its right is read right to left: left 9, right 2 gives xStep
    // -1 and w = (2 - 9) x -1 + 1 = 8 pixels, starting at column 9. Swapped rows work the same
    // way, with a negative row step; the destination always runs forward from dstPoint.
    const int32_t xStep = srcRect.left <= srcRect.right ? 1 : -1;
    const int32_t yStep = srcRect.top <= srcRect.bottom ? 1 : -1;
    const int32_t w = (srcRect.right - srcRect.left) * xStep + 1;
    const int32_t h = (srcRect.bottom - srcRect.top) * yStep + 1;
    uint8_t* out = dst.pixels + static_cast<ptrdiff_t>(dstPoint.y) * dst.width + dstPoint.x;
    const uint8_t* in = src.pixels + static_cast<ptrdiff_t>(srcRect.top) * src.width + srcRect.left;
    const ptrdiff_t inRowStep = static_cast<ptrdiff_t>(src.width) * yStep;
    for (int32_t r = 0; r < h; ++r)
        row(out + static_cast<ptrdiff_t>(r) * dst.width, in + r * inRowStep, xStep, w);
}

}  // namespace

void BlitRawRect(const BitmapRef& dst, Point dstPoint, const BitmapRef& src, const Rect& srcRect) {
    ForEachBlitRow(dst, dstPoint, src, srcRect,
                   [](uint8_t* out, const uint8_t* in, int32_t xStep, int32_t w) {
                       if (xStep > 0) {
                           std::memcpy(out, in, static_cast<size_t>(w));
                       } else {
                           // Read backwards: out[i] takes the pixel i places to the left of the
                           // first one read.
                           for (int32_t i = 0; i < w; ++i) out[i] = in[-i];
                       }
                   });
}

namespace {

// Stores the group of four source bytes over the four destination bytes,
// keeping a destination byte wherever the source byte has the transparent
// colour. The exact "which bytes are zero" test of the group XOR-ed with the
// colour in every byte gives a keep-mask, so no group needs a branch.
inline void BlendGroupOfFour(uint8_t* dst, const uint8_t* src, uint32_t pattern) {
    uint32_t group, under;
    std::memcpy(&group, src, 4);
    std::memcpy(&under, dst, 4);
    const uint32_t x = group ^ pattern;
    // Per byte, (x & 0x7F) + 0x7F reaches bit 7 unless the low seven bits are zero, and OR-ing in
    // x adds a set high bit; the complement then leaves 0x80 only in zero bytes. The sum never
    // passes 0xFE, so no carry reaches the next byte. With transparent 0, source bytes 00 05 give
    // 0x80 and 0.
    const uint32_t zero = ~(((x & 0x7F7F7F7Fu) + 0x7F7F7F7Fu) | x | 0x7F7F7F7Fu);  // 0x80 per zero byte
    // Turns each 0x01 into 0xFF; every byte is 0 or 1, so the product never carries.
    const uint32_t keep = (zero >> 7) * 0xFFu;
    const uint32_t out = (under & keep) | (group & ~keep);
    std::memcpy(dst, &out, 4);
}

// One row of n bytes forwards, groups of four and then the last bytes.
inline void CopyRowTransparent(uint8_t* dst, const uint8_t* src, int32_t n, uint8_t transparent) {
    // The transparent byte repeated in all four bytes, the value each group is XOR-ed with.
    const uint32_t pattern = 0x01010101u * transparent;
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) BlendGroupOfFour(dst + i, src + i, pattern);
    for (; i < n; ++i)
        if (src[i] != transparent) dst[i] = src[i];
}

}  // namespace

namespace {

// to[k] = from[n - 1 - k], eight bytes at a time byte-swapped.
inline void ReverseBytes(uint8_t* to, const uint8_t* from, int32_t n) {
    int32_t k = 0;
    for (; k + 8 <= n; k += 8) {
        uint64_t v;
        // Reads the eight bytes ending at from + n - k, and the swap reverses them. For n = 10 the
        // group gives to[0..7] = from[9..2], and the tail gives to[8] = from[1] and to[9] =
        // from[0].
        std::memcpy(&v, from + n - k - 8, 8);
        v = __builtin_bswap64(v);
        std::memcpy(to + k, &v, 8);
    }
    for (; k < n; ++k) to[k] = from[n - 1 - k];
}

}  // namespace

void BlitRawRectTransparent(const BitmapRef& dst, Point dstPoint, const BitmapRef& src, const Rect& srcRect,
                            int32_t transparent) {
    const uint8_t t = static_cast<uint8_t>(transparent);
    const int32_t w = srcRect.right - srcRect.left + 1;
    // Only an unswapped rectangle whose width is a whole number of groups of four takes the group
    // path, since CopyRectTransparent has no tail loop.
    if (srcRect.left <= srcRect.right && srcRect.top <= srcRect.bottom && w % 4 == 0) {
        CopyRectTransparent(dst.pixels + static_cast<ptrdiff_t>(dstPoint.y) * dst.width + dstPoint.x,
                            dst.width,
                            src.pixels + static_cast<ptrdiff_t>(srcRect.top) * src.width + srcRect.left,
                            src.width, w, srcRect.bottom - srcRect.top + 1, t);
        return;
    }
    ForEachBlitRow(dst, dstPoint, src, srcRect,
                   [t](uint8_t* out, const uint8_t* in, int32_t xStep, int32_t w) {
                       if (xStep > 0) {
                           CopyRowTransparent(out, in, w, t);
                           return;
                       }
                       // A row read backwards is turned round a piece at a time into a
                       // small buffer and then stored forwards.
                       uint8_t piece[256];
                       // Chunk i holds in[-i] down to in[-i - n + 1], and ReverseBytes puts in[-i
                       // - k] at piece[k]. A 300-pixel row takes chunks of 256 and 44.
                       for (int32_t i = 0; i < w; i += 256) {
                           const int32_t n = std::min<int32_t>(256, w - i);
                           ReverseBytes(piece, in - i - n + 1, n);
                           CopyRowTransparent(out + i, piece, n, t);
                       }
                   });
}

void CopyRectTransparent(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, int32_t width,
                         int32_t height, uint8_t transparent) {
    const uint32_t pattern = 0x01010101u * transparent;
    // Steps four bytes at a time, so every row is handled as whole groups; the caller in this file
    // passes only widths that are multiples of 4.
    for (int32_t r = 0; r < height; ++r, dst += dstPitch, src += srcPitch)
        for (int32_t i = 0; i < width; i += 4) BlendGroupOfFour(dst + i, src + i, pattern);
}

namespace {

// The state of one pixel that a walk to it found: transparent until a fill or
// literal code covers it.
struct PixelProbe {
    // A probe that the walk never fills or copies into stays transparent, with colour 0.
    bool opaque = false;
    uint8_t colour = 0;
    void Skip(int32_t) {}
    void Fill(int32_t, uint8_t c) {
        opaque = true;
        colour = c;
    }
    void Copy(const uint8_t* s, int32_t) {
        opaque = true;
        colour = *s;
    }
};

// Pixel (x, y) of a w x h image; its row is found through the row index.
PixelProbe ProbeRlePixel(RleCodes codes, int32_t x, int32_t y, int32_t w, int32_t h) {
    PixelProbe probe;
    // Pixels outside the image, a missing row and codes that end early all give the transparent
    // probe.
    if (x < 0 || y < 0 || x >= w || y >= h) return probe;
    const uint8_t* p = FindRleRow(codes, y);
    const uint8_t* rowCodes;
    const uint8_t* rowEnd;
    // Skips x pixels and looks at one.
    if (p && NextRleRow(p, codes.end, rowCodes, rowEnd)) WalkRleRow(rowCodes, rowEnd, x, 1, probe);
    return probe;
}

// Counts each filled and literal pixel by colour into counts, which is indexed by a byte and so
// needs 256 entries; transparent pixels are not counted.
struct HistogramCounter {
    uint32_t* counts;
    void Skip(int32_t) {}
    void Fill(int32_t n, uint8_t c) { counts[c] += static_cast<uint32_t>(n); }
    void Copy(const uint8_t* s, int32_t n) {
        for (int32_t i = 0; i < n; ++i) ++counts[s[i]];
    }
};

}  // namespace

int32_t RleHitTest(RleCodes codes, int32_t x, int32_t y, int32_t w, int32_t h) {
    return ProbeRlePixel(codes, x, y, w, h).opaque ? 1 : 0;
}

int32_t RleGetPixel(RleCodes codes, int32_t x, int32_t y, int32_t w, int32_t h, int32_t defaultColour) {
    const PixelProbe probe = ProbeRlePixel(codes, x, y, w, h);
    // Transparent and outside pixels give defaultColour.
    return probe.opaque ? probe.colour : defaultColour;
}

void RleHistogram(uint32_t* counts, RleCodes codes, const Rect& rect) {
    // Pixels left of or above the image are not in it, so not opaque.
    const int32_t left = std::max(rect.left, 0), top = std::max(rect.top, 0);
    // Nothing is counted when the rectangle lies wholly left of or above the image. Its right and
    // bottom are not cut: the walk and the row loop stop where the codes end.
    if (left > rect.right || top > rect.bottom) return;
    const uint8_t* p = SkipRleRows(codes, top);
    if (!p) return;
    HistogramCounter counter{counts};
    // Widened to 64 bits: left 0 and right INT32_MAX give INT32_MAX + 1, which is capped to
    // INT32_MAX.
    const int32_t count = static_cast<int32_t>(std::min<int64_t>(int64_t{rect.right} - left + 1, INT32_MAX));
    for (int32_t r = top; r <= rect.bottom; ++r) {
        const uint8_t* rowCodes;
        const uint8_t* rowEnd;
        if (!NextRleRow(p, codes.end, rowCodes, rowEnd)) return;
        WalkRleRow(rowCodes, rowEnd, left, count, counter);
    }
}

namespace {

// out[i] = table[in[i]] along a row, eight pixels read and stored as one
// word each, so the table loads are all that go a byte at a time.
inline void RemapRow(uint8_t* out, const uint8_t* in, int32_t w, const uint8_t* table) {
    int32_t i = 0;
    for (; i + 8 <= w; i += 8) {
        uint64_t s, r = 0;
        std::memcpy(&s, in + i, 8);
        // The same shift reads and writes byte k, so each output byte lies where its input byte
        // did, whatever the host's byte order.
        for (int k = 0; k < 8; ++k) r |= uint64_t{table[uint8_t(s >> (8 * k))]} << (8 * k);
        std::memcpy(out + i, &r, 8);
    }
    for (; i < w; ++i) out[i] = table[in[i]];
}

}  // namespace

void BlitRawRectTable(const BitmapRef& dst, Point dstPoint, const BitmapRef& src, const Rect& srcRect,
                      const uint8_t* table) {
    ForEachBlitRow(dst, dstPoint, src, srcRect,
                   [table](uint8_t* out, const uint8_t* in, int32_t xStep, int32_t w) {
                       // The table is 256 x 256, indexed by source colour x 256 + the colour under
                       // it: source 3 over 7 reads table[775].
                       if (xStep > 0)
                           for (int32_t i = 0; i < w; ++i) out[i] = table[in[i] * 256 + out[i]];
                       else
                           for (int32_t i = 0; i < w; ++i) out[i] = table[in[-i] * 256 + out[i]];
                   });
}

void BlitRawRectRemap(const BitmapRef& dst, Point dstPoint, const BitmapRef& src, const Rect& srcRect,
                      const uint8_t* table) {
    ForEachBlitRow(dst, dstPoint, src, srcRect,
                   [table](uint8_t* out, const uint8_t* in, int32_t xStep, int32_t w) {
                       if (xStep > 0)
                           RemapRow(out, in, w, table);
                       else
                           for (int32_t i = 0; i < w; ++i) out[i] = table[in[-i]];
                   });
}

void BlitRawRectRemapTransparent(const BitmapRef& dst, Point dstPoint, const BitmapRef& src,
                                 const Rect& srcRect, const uint8_t* table, int32_t transparent) {
    const uint8_t t = static_cast<uint8_t>(transparent);
    ForEachBlitRow(dst, dstPoint, src, srcRect,
                   [table, t](uint8_t* out, const uint8_t* in, int32_t xStep, int32_t w) {
                       // The transparent test is made on the source byte before remapping;
                       // matching pixels leave the destination as it is. in += xStep serves both
                       // directions.
                       for (int32_t i = 0; i < w; ++i, in += xStep)
                           if (*in != t) out[i] = table[*in];
                   });
}

bool IsRawImageKernelAvailable(RawImageKernel kernel) {
    // The plain kernel is always there; the vector one only when HasRawRows512 says so.
    return kernel == RawImageKernel::kPlain || HasRawRows512();
}

void DrawRawImageWithKernel(RawImageKernel kernel, uint8_t* dst, const uint8_t* src, int32_t width,
                            int32_t height, int32_t x, int32_t y, int32_t srcWidth, int32_t srcHeight,
                            const Rect* clip, int32_t flags, const uint8_t* table, int32_t transparent) {
    Rect d, s;
    // d and s come out of the clip with equal size; nothing is drawn when the image misses.
    if (!ClipImagePlacement(width, height, clip, x, y, srcWidth, srcHeight, d, s)) return;
    // A mirrored axis takes the mirror image of the visible part within the
    // image and reads it from its far end.
    const Rect image{0, 0, srcWidth - 1, srcHeight - 1};
    // Mirroring within the image and then swapping ends: columns 10..29 of a 100-wide image become
    // 70..89, read from 89 down to 70.
    if (flags & kWizFlagMirrorX) {
        MirrorRectX(s, image);
        std::swap(s.left, s.right);
    }
    if (flags & kWizFlagMirrorY) {
        MirrorRectY(s, image);
        std::swap(s.top, s.bottom);
    }
    const BitmapRef to{dst, width, height};
    const BitmapRef from{const_cast<uint8_t*>(src), srcWidth, srcHeight};
    const Point at{d.left, d.top};
    // The vector rows read up to 64 source pixels ahead of what they write,
    // so an image drawn into its own buffer is left to the plain loops.
    const auto to0 = reinterpret_cast<uintptr_t>(dst), from0 = reinterpret_cast<uintptr_t>(src);
    // Compares whole buffers, not the rectangles, so any shared byte range sends the draw to the
    // plain loops.
    const bool overlaps = to0 < from0 + static_cast<size_t>(srcWidth) * static_cast<size_t>(srcHeight) &&
                          from0 < to0 + static_cast<size_t>(width) * static_cast<size_t>(height);
    if (kernel == RawImageKernel::kVector512 && !overlaps) {
        // The same choice as the plain loops below: a table without the remap flag mixes, a remap
        // table is keyed when transparent is not -1, and with no table -1 means a straight copy.
        const RawRowOp op = table ? (!(flags & kWizFlagRemap) ? RawRowOp::kMix
                                     : transparent != -1      ? RawRowOp::kRemapKeyed
                                                              : RawRowOp::kRemap)
                                  : (transparent == -1 ? RawRowOp::kCopy : RawRowOp::kCopyKeyed);
        // Direction comes only from the ends swapped above; the first pixel read is s.left of row
        // s.top.
        const bool backwards = s.left > s.right;
        const ptrdiff_t inRowStep = s.top <= s.bottom ? ptrdiff_t{srcWidth} : -ptrdiff_t{srcWidth};
        BlitRawRows512(op, dst + static_cast<ptrdiff_t>(d.top) * width + d.left, width,
                       src + static_cast<ptrdiff_t>(s.top) * srcWidth + s.left, inRowStep, backwards,
                       d.right - d.left + 1, d.bottom - d.top + 1, table, static_cast<uint8_t>(transparent));
        return;
    }
    if (table) {
        if (!(flags & kWizFlagRemap))
            BlitRawRectTable(to, at, from, s, table);
        else if (transparent != -1)
            BlitRawRectRemapTransparent(to, at, from, s, table, transparent);
        else
            BlitRawRectRemap(to, at, from, s, table);
    } else if (transparent == -1) {
        BlitRawRect(to, at, from, s);
    } else {
        BlitRawRectTransparent(to, at, from, s, transparent);
    }
}

void DrawRawImage(uint8_t* dst, const uint8_t* src, int32_t width, int32_t height, int32_t x, int32_t y,
                  int32_t srcWidth, int32_t srcHeight, const Rect* clip, int32_t flags, const uint8_t* table,
                  int32_t transparent) {
    DrawRawImageWithKernel(HasRawRows512() ? RawImageKernel::kVector512 : RawImageKernel::kPlain, dst, src,
                           width, height, x, y, srcWidth, srcHeight, clip, flags, table, transparent);
}

namespace {

// The bitmap's bounds cut to clip (when given); false when nothing is left.
bool BoundsCutTo(const BitmapRef& ref, const Rect* clip, Rect& out) {
    // An empty bitmap gives false; otherwise ClipRect's nonzero result means some of it remains
    // inside clip.
    out = Rect{0, 0, ref.width - 1, ref.height - 1};
    return IsRectEmpty(out) ? false : !clip || ClipRect(out, *clip) != 0;
}

template <bool Transparent>
void DrawRawRotated(const BitmapRef& dst, int32_t x, int32_t y, const BitmapRef& src, const Rect* srcClip,
                    const Rect* dstClip, bool mirrorX, bool mirrorY, uint8_t transparent) {
    Rect s, limit;
    if (!BoundsCutTo(src, srcClip, s) || !BoundsCutTo(dst, dstClip, limit)) return;
    // Source rows become destination columns and source columns become destination rows, so the
    // drawn area is rows wide and columns high from (x, y); 64-bit sums keep x + rows from
    // overflowing.
    const int64_t rows = int64_t{s.bottom} - s.top + 1, columns = int64_t{s.right} - s.left + 1;
    const int64_t left = std::max<int64_t>(x, limit.left), top = std::max<int64_t>(y, limit.top);
    const int64_t right = std::min<int64_t>(x + rows - 1, limit.right);
    const int64_t bottom = std::min<int64_t>(y + columns - 1, limit.bottom);
    if (left > right || top > bottom) return;
    // Destination column X holds source row v = x + rows - 1 - X, read from
    // source column u = Y - y on. Eight columns go together: each
    // destination row then gets eight neighbouring bytes from eight source
    // rows, rather than a whole column written a row apart at a time.
    const ptrdiff_t pitch = dst.width;
    // Each destination row cut off above by the limit skips one source column.
    const int64_t uFirst = top - y;
    const int32_t count = static_cast<int32_t>(bottom - top + 1);
    const ptrdiff_t uStep = mirrorX ? -1 : 1;
    // With mirrorX the source columns are read from s.right leftwards.
    const int64_t column = mirrorX ? s.right - uFirst : s.left + uFirst;
    const auto sourceRow = [&](int64_t X) {
        // The leftmost column takes the last source row: with rows 3 and x 10, X = 10 reads v = 2
        // and X = 12 reads v = 0. With mirrorY, v counts from s.bottom instead.
        const int64_t v = x + rows - 1 - X;
        return src.pixels + (mirrorY ? s.bottom - v : s.top + v) * src.width + column;
    };
    constexpr int kBand = 8;
    for (int64_t X0 = left; X0 <= right; X0 += kBand) {
        // The last band can be narrower than eight.
        const int32_t band = static_cast<int32_t>(std::min<int64_t>(kBand, right - X0 + 1));
        const uint8_t* in[kBand];
        for (int32_t j = 0; j < band; ++j) in[j] = sourceRow(X0 + j);
        uint8_t* out = dst.pixels + top * pitch + X0;
        for (int32_t i = 0; i < count; ++i, out += pitch) {
            const ptrdiff_t at = i * uStep;
            for (int32_t j = 0; j < band; ++j) {
                const uint8_t p = in[j][at];
                // In the transparent form, a pixel of the transparent colour leaves the
                // destination byte as it is.
                if (!Transparent || p != transparent) out[j] = p;
            }
        }
    }
}

}  // namespace

void DrawRawRotatedOpaque(const BitmapRef& dst, int32_t x, int32_t y, const BitmapRef& src,
                          const Rect* srcClip, const Rect* dstClip, bool mirrorX, bool mirrorY) {
    DrawRawRotated<false>(dst, x, y, src, srcClip, dstClip, mirrorX, mirrorY, 0);
}

void DrawRawRotatedTransparent(const BitmapRef& dst, int32_t x, int32_t y, const BitmapRef& src,
                               const Rect* srcClip, const Rect* dstClip, bool mirrorX, bool mirrorY,
                               int32_t transparent) {
    DrawRawRotated<true>(dst, x, y, src, srcClip, dstClip, mirrorX, mirrorY,
                         static_cast<uint8_t>(transparent));
}

int32_t GetBitmapPixel(const BitmapRef& ref, int32_t x, int32_t y, int32_t defaultColour) {
    if (x < 0 || y < 0 || x >= ref.width || y >= ref.height) return defaultColour;
    return ref.pixels[static_cast<ptrdiff_t>(y) * ref.width + x];
}

void PutBitmapPixel(const BitmapRef& ref, int32_t x, int32_t y, int32_t colour) {
    // Outside the bitmap nothing is written; only the low byte of colour is stored.
    if (x < 0 || y < 0 || x >= ref.width || y >= ref.height) return;
    ref.pixels[static_cast<ptrdiff_t>(y) * ref.width + x] = static_cast<uint8_t>(colour);
}

namespace {

// One Bresenham line along its major axis a (the other is b): point k is
// (a1 + k * sa, b1 + sb * m(k)), m(k) = floor((2 db k + da - 1) / (2 da)),
// the number of minor steps the error term has made by then. Only the steps
// whose major coordinate lies in [aLo, aHi] are walked; plot(a, b) gets those
// whose minor coordinate lies in [bLo, bHi].
template <class Plot>
void WalkLine(int64_t a1, int64_t da, int64_t sa, int64_t b1, int64_t db, int64_t sb, int64_t aLo,
              int64_t aHi, int64_t bLo, int64_t bHi, Plot plot) {
    // k runs over 0..da. For a forward major axis a = a1 + k, so k must lie in [aLo - a1, aHi -
    // a1]; a backward axis mirrors this. sa 0 means da 0, a single point checked directly.
    int64_t kLo = 0, kHi = da;
    if (sa > 0) {
        kLo = std::max(kLo, aLo - a1);
        kHi = std::min(kHi, aHi - a1);
    } else if (sa < 0) {
        kLo = std::max(kLo, a1 - aHi);
        kHi = std::min(kHi, a1 - aLo);
    } else if (a1 < aLo || a1 > aHi) {
        return;
    }
    if (kLo > kHi) return;
    // Starts at k = 0 with error 2 db - da, or jumps straight to kLo: m comes from the closed form
    // and e = 2 db (kLo + 1) - da - 2 da m, the value the loop would have reached there. 128-bit
    // products keep 2 db kLo from overflowing.
    int64_t m = 0, e = 2 * db - da;
    if (kLo > 0) {
        m = static_cast<int64_t>((static_cast<__int128>(2 * db) * kLo + da - 1) / (2 * da));
        e = static_cast<int64_t>(static_cast<__int128>(2 * db) * (kLo + 1) - da -
                                 static_cast<__int128>(2 * da) * m);
    }
    for (int64_t k = kLo;; ++k) {
        const int64_t b = b1 + sb * m;
        if (b >= bLo && b <= bHi) plot(a1 + sa * k, b);
        if (k == kHi) break;
        // (0,0) to (4,2): da 4, db 2, and e starts at 0 and alternates 4, 0, 4, giving points
        // (0,0), (1,0), (2,1), (3,1), (4,2). Jumping to kLo 3 gives m 1 and e 4, as the loop had.
        if (e >= 1) {
            e += 2 * (db - da);
            ++m;
        } else {
            e += 2 * db;
        }
    }
}

}  // namespace

void DrawBitmapLine(const BitmapRef& ref, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const Rect& clip,
                    int32_t colour) {
    Rect c{0, 0, ref.width - 1, ref.height - 1};
    // The bitmap's bounds are cut to clip; nothing is drawn when they do not meet.
    if (IsRectEmpty(c) || !ClipRect(c, clip)) return;
    const int64_t dx = std::abs(int64_t{x2} - x1), dy = std::abs(int64_t{y2} - y1);
    const int64_t sx = (x2 > x1) - (x2 < x1), sy = (y2 > y1) - (y2 < y1);
    const uint8_t value = static_cast<uint8_t>(colour);
    uint8_t* pixels = ref.pixels;
    const ptrdiff_t pitch = ref.width;
    // The longer delta is the major axis, and equal deltas go along x. Both ends are drawn, and a
    // zero-length line is one pixel.
    if (dx < dy) {
        WalkLine(y1, dy, sy, x1, dx, sx, c.top, c.bottom, c.left, c.right,
                 [&](int64_t y, int64_t x) { pixels[y * pitch + x] = value; });
    } else {
        WalkLine(x1, dx, sx, y1, dy, sy, c.left, c.right, c.top, c.bottom,
                 [&](int64_t x, int64_t y) { pixels[y * pitch + x] = value; });
    }
}

void FillBitmapBox(const BitmapRef& ref, int32_t left, int32_t top, int32_t right, int32_t bottom,
                   int32_t colour) {
    if (bottom < top) return;
    // A box less than two wide is drawn one column wide at left: left 5, right 2 fills column 5
    // only. The 64-bit width keeps the subtraction from overflowing.
    if (int64_t{right} - left + 1 < 2) right = left;
    // The box is then cut to the bitmap; nothing is drawn when nothing is left.
    const int32_t l = std::max(left, 0), t = std::max(top, 0);
    const int32_t r = std::min(right, ref.width - 1), b = std::min(bottom, ref.height - 1);
    if (l > r || t > b) return;
    for (int32_t y = t; y <= b; ++y)
        std::memset(ref.pixels + static_cast<ptrdiff_t>(y) * ref.width + l, static_cast<uint8_t>(colour),
                    static_cast<size_t>(r - l + 1));
}

void FillBitmapRect(const BitmapRef& ref, const Rect& rect, int32_t colour) {
    FillBitmapBox(ref, rect.left, rect.top, rect.right, rect.bottom, colour);
}

namespace {

// Walks one mask-copy row: passes skip pixels, then copies the source under
// copy codes for count pixels, dst and src moving together by Step.
template <int Step>
void WalkMaskRow(uint8_t* dst, const uint8_t* src, const uint8_t* p, const uint8_t* end, int32_t skip,
                 int32_t count) {
    // Each code byte covers v >> 1 pixels; a clear low bit copies them from the source, and a set
    // one leaves them. The first skip pixels are taken out of the codes before any pixel is
    // written.
    while (count > 0 && p < end) {
        const uint8_t v = *p++;
        int32_t n = v >> 1;
        if (skip > 0) {
            const int32_t passed = std::min(n, skip);
            skip -= passed;
            n -= passed;
        }
        n = std::min(n, count);
        // A code used up by the skip, or one of length 0, moves on to the next code.
        if (n == 0) continue;
        if (!(v & 1)) {
            if (Step > 0)
                std::memcpy(dst, src, static_cast<size_t>(n));
            else
                std::memcpy(dst - n + 1, src - n + 1, static_cast<size_t>(n));
        }
        dst += Step * n;
        src += Step * n;
        count -= n;
    }
}

}  // namespace

void MaskRowsCopyRow(uint8_t* dst, const uint8_t* src, const uint8_t* codes, const uint8_t* end, int32_t skip,
                     int32_t count, const void*) {
    WalkMaskRow<1>(dst, src, codes, end, skip, count);
}

void MaskRowsCopyRowMirrored(uint8_t* dst, const uint8_t* src, const uint8_t* codes, const uint8_t* end,
                             int32_t skip, int32_t count, const void*) {
    WalkMaskRow<-1>(dst, src, codes, end, skip, count);
}

void DrawSourceThroughMask(uint8_t* dst, RleCodes maskRows, int32_t width, int32_t height, const uint8_t* src,
                           int32_t srcWidth, int32_t srcHeight, int32_t srcBits, int32_t x, int32_t y,
                           int32_t maskWidth, int32_t maskHeight, const Rect* clip, int32_t flags) {
    // Only an 8-bit source of the same size as the destination is drawn, so each destination pixel
    // copies the source pixel at the same place; anything else draws nothing.
    if (srcBits != 8 || srcWidth != width || srcHeight != height) return;
    Rect d, m;
    if (!ClipImagePlacement(width, height, clip, x, y, maskWidth, maskHeight, d, m)) return;
    // The mask rows within m are written at d, rows width bytes apart, with this file's forward
    // and mirrored row copiers.
    DrawMaskRowsPlaced(dst, width, src, maskRows, d, m, maskWidth, maskHeight, flags, nullptr,
                       MaskRowsCopyRow, MaskRowsCopyRowMirrored);
}
