#include "gfx/pixel_kernels.h"

#include <algorithm>
#include <cstring>

#include "gfx/rle_rows.h"

bool ClipImagePlacement(int32_t bufferWidth, int32_t bufferHeight, const Rect* clip, int32_t x, int32_t y,
                        int32_t w, int32_t h, Rect& dst, Rect& src) {
    // The image's far edges are worked out in 64 bits: x + w - 1 of an image
    // from a data file may not fit in 32.
    int64_t boundLeft = 0, boundTop = 0, boundRight = int64_t{bufferWidth} - 1,
            boundBottom = int64_t{bufferHeight} - 1;
    if (clip) {
        if (clip->left > boundRight || clip->top > boundBottom || clip->right < boundLeft ||
            clip->bottom < boundTop)
            return false;
        boundLeft = std::max<int64_t>(boundLeft, clip->left);
        boundTop = std::max<int64_t>(boundTop, clip->top);
        boundRight = std::min<int64_t>(boundRight, clip->right);
        boundBottom = std::min<int64_t>(boundBottom, clip->bottom);
    }
    const int64_t left = x, top = y, right = int64_t{x} + w - 1, bottom = int64_t{y} + h - 1;
    const int64_t dl = std::max(left, boundLeft), dt = std::max(top, boundTop);
    const int64_t dr = std::min(right, boundRight), db = std::min(bottom, boundBottom);
    if (dl > dr || dt > db) return false;
    dst = Rect{static_cast<int32_t>(dl), static_cast<int32_t>(dt), static_cast<int32_t>(dr),
               static_cast<int32_t>(db)};
    src = Rect{static_cast<int32_t>(dl - left), static_cast<int32_t>(dt - top),
               static_cast<int32_t>(int64_t{w} - 1 - (right - dr)),
               static_cast<int32_t>(int64_t{h} - 1 - (bottom - db))};
    return true;
}

void DrawRleImageClipped(uint8_t* dst, RleCodes codes, int32_t width, int32_t height, int32_t x, int32_t y,
                         int32_t w, int32_t h, const Rect* clip) {
    Rect d, s;
    if (!ClipImagePlacement(width, height, clip, x, y, w, h, d, s)) return;
    DecodeWizRleImage(dst, width, Point{d.left, d.top}, codes, s);
}

void DecodeRleImageAt(uint8_t* dst, int32_t pitch, Point point, RleCodes codes, const Rect& src) {
    DecodeWizRleImage(dst, pitch, point, codes, src);
}

namespace {

// Walks the source rectangle (backwards along an axis whose ends are swapped)
// and hands each source row to row(destination row, source first pixel, x
// step, pixels).
template <class RowFn>
void ForEachBlitRow(const BitmapRef& dst, Point dstPoint, const BitmapRef& src, const Rect& srcRect,
                    RowFn row) {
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
                           for (int32_t i = 0; i < w; ++i) out[i] = in[-i];
                       }
                   });
}

void BlitRawRectTransparent(const BitmapRef& dst, Point dstPoint, const BitmapRef& src, const Rect& srcRect,
                            int32_t transparent) {
    const uint8_t t = static_cast<uint8_t>(transparent);
    const int32_t w = srcRect.right - srcRect.left + 1;
    if (srcRect.left <= srcRect.right && srcRect.top <= srcRect.bottom && w % 4 == 0) {
        CopyRectTransparent(dst.pixels + static_cast<ptrdiff_t>(dstPoint.y) * dst.width + dstPoint.x,
                            dst.width,
                            src.pixels + static_cast<ptrdiff_t>(srcRect.top) * src.width + srcRect.left,
                            src.width, w, srcRect.bottom - srcRect.top + 1, t);
        return;
    }
    ForEachBlitRow(dst, dstPoint, src, srcRect,
                   [t](uint8_t* out, const uint8_t* in, int32_t xStep, int32_t w) {
                       for (int32_t i = 0; i < w; ++i, in += xStep)
                           if (*in != t) out[i] = *in;
                   });
}

void CopyRectTransparent(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, int32_t width,
                         int32_t height, uint8_t transparent) {
    // A group of four without the transparent colour is stored whole; the
    // classic "has a zero byte" test on the group XOR-ed with the colour in
    // every byte finds the others.
    const uint32_t pattern = 0x01010101u * transparent;
    for (int32_t r = 0; r < height; ++r, dst += dstPitch, src += srcPitch) {
        for (int32_t i = 0; i < width; i += 4) {
            uint32_t group;
            std::memcpy(&group, src + i, 4);
            const uint32_t x = group ^ pattern;
            if (((x - 0x01010101u) & ~x & 0x80808080u) == 0) {
                std::memcpy(dst + i, &group, 4);
            } else {
                for (int k = 0; k < 4; ++k)
                    if (src[i + k] != transparent) dst[i + k] = src[i + k];
            }
        }
    }
}

void DrawMaskCopyRows(uint8_t* dst, int32_t dstPitch, const Rect& dstRect, const uint8_t* src,
                      int32_t srcPitch, int32_t srcBytesPerPixel, Point srcPoint, RleCodes maskRows,
                      const Rect& maskRect, const void* workerArg, MaskRowWorker worker) {
    const uint8_t* p = SkipRleRows(maskRows, maskRect.top);
    if (!p) return;
    const bool upwards = dstRect.top > dstRect.bottom;
    const ptrdiff_t dstStep = upwards ? -static_cast<ptrdiff_t>(dstPitch) : dstPitch;
    const ptrdiff_t srcStep = upwards ? -static_cast<ptrdiff_t>(srcPitch) : srcPitch;
    uint8_t* out = dst + static_cast<ptrdiff_t>(dstRect.top) * dstPitch + dstRect.left;
    const uint8_t* in = src + static_cast<ptrdiff_t>(srcPoint.y) * srcPitch +
                        static_cast<ptrdiff_t>(srcPoint.x) * srcBytesPerPixel;
    const int32_t count = maskRect.right - maskRect.left + 1;
    for (int32_t r = 0; r <= maskRect.bottom - maskRect.top; ++r) {
        const uint8_t* rowCodes;
        const uint8_t* rowEnd;
        if (!NextRleRow(p, maskRows.end, rowCodes, rowEnd)) return;
        if (rowCodes != rowEnd)
            worker(out + r * dstStep, in + r * srcStep, rowCodes, rowEnd, maskRect.left, count, workerArg);
    }
}
