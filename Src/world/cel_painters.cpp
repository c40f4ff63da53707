#include "world/cel_painters.h"

#include <algorithm>
#include <cstdlib>

#include "core/build_profile.h"
#include "core/error_report.h"
#include "gfx/charset.h"
#include "gfx/mask_planes.h"
#include "gfx/palettes.h"
#include "gfx/pixel_kernels.h"
#include "gfx/rle_row_walk.h"
#include "gfx/rle_rows.h"
#include "gfx/virtual_screens.h"
#include "world/actors.h"
#include "world/cel_codecs.h"

namespace {

constexpr int kScreenWidth = kNumStrips * kStripWidth;
constexpr int kStepIndexMask = 255;
constexpr int kStepCentre = 128;
constexpr int kMaxScaledSide = 255;
constexpr int kMaxScreenRows = 480;

// Builds without shadow images have no shade-table forms.
bool ShadePaintersExist() {
    return Build().hasActorShadows;
}

[[noreturn]] void RunsPastData(const CelPaint& p) {
    DRISKERROR("Actor %d costume %d cel %d runs past AKCD", p.actor, p.costume, p.cel);
}

// Screen 0 as the painters draw into it: pixel (x, y) of the visible area at
// origin + 640 y + x.
struct Target {
    uint8_t* origin = nullptr;
    int height = 0;
};

bool GetTarget(const CelPaint& p, Target& t) {
    uint8_t* buffer = p.intoBackground ? ScreenBackground(0) : ScreenPixels(0);
    const VirtualScreen& vs = GetVirtualScreen(0);
    if (!buffer || vs.height == 0) return false;
    t.origin = buffer + vs.xOffset;
    // A band never holds more rows than the logical screen.
    t.height = static_cast<int>(std::min<uint32_t>(vs.height, kMaxScreenRows));
    return true;
}

// A rectangle in 64 bits, for placements that scripts can push far off.
struct Box {
    int64_t left, top, right, bottom;
};

// The cel's placement (flipped: data column 0 at the right edge); moves the
// accumulated displacement on by the cel's move.
Box PlaceCel(CelPaint& p, bool flipped) {
    const CelHeader& h = p.header;
    Box b;
    b.top = int64_t{p.y} + h.relY + p.ay;
    b.bottom = b.top + h.height - 1;
    if (flipped) {
        b.right = int64_t{p.x} - (int64_t{h.relX} + p.ax);
        b.left = b.right - h.width + 1;
    } else {
        b.left = int64_t{p.x} + h.relX + p.ax;
        b.right = b.left + h.width - 1;
    }
    p.ax += h.moveX;
    p.ay -= h.moveY;
    return b;
}

// The clip rectangle of the unscaled painters: the screen, or the actor's
// clip rectangle when it is a proper one that ends above the screen's
// bottom, cut to the screen (scripts set it freely). False when nothing of
// the screen is left.
bool UnscaledClip(const CelPaint& p, int screenHeight, Rect& clip) {
    const Rect screen{0, 0, kScreenWidth - 1, screenHeight - 1};
    clip = screen;
    const Rect& a = p.clip;
    if (a.left < a.right && a.top < a.bottom) {
        if (a.bottom >= screenHeight) {
            DRISKWARNING("Actor %d invalid clipping rect (%-3d,%3d,%-3d,%3d)", p.actor, a.left, a.top,
                         a.right, a.bottom);
        } else {
            clip = a;
            if (!ClipRect(clip, screen)) return false;
        }
    }
    return true;
}

// The visible part of b inside clip; false when there is none.
bool VisiblePart(const Box& b, const Rect& clip, Rect& v) {
    const int64_t l = std::max<int64_t>(b.left, clip.left), r = std::min<int64_t>(b.right, clip.right);
    const int64_t t = std::max<int64_t>(b.top, clip.top), d = std::min<int64_t>(b.bottom, clip.bottom);
    if (l > r || t > d) return false;
    v = Rect{static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r),
             static_cast<int32_t>(d)};
    return true;
}

// The masks a cel over rectangle r is painted through: the text mask when r
// meets printed text, the actor's depth plane when it has bits inside r.
struct Masks {
    MaskPlane text;
    MaskPlane depth;
    bool Any() const { return text.bytes || depth.bytes; }
    bool Hide(int32_t x, int32_t y) const { return IsMaskBitSet(text, x, y) || IsMaskBitSet(depth, x, y); }
    // bytes[i] = the mask bits (both masks ORed) of the 8 columns from
    // column x & ~7 in row top + i, for count rows; the same for the 8
    // columns of one mask byte, so that it is read once for them.
    void ByteColumn(int32_t x, int32_t top, int count, uint8_t* bytes) const {
        std::fill(bytes, bytes + count, 0);
        ByteColumnOf(text, x, top, count, bytes);
        ByteColumnOf(depth, x, top, count, bytes);
    }
    static void ByteColumnOf(const MaskPlane& plane, int32_t x, int32_t top, int count, uint8_t* bytes) {
        if (!plane.bytes) return;
        const int64_t first = int64_t{top} * kTextMaskPitch + (x >> 3);
        if (first >= plane.bytes) return;
        // Rows whose byte lies inside the buffer.
        const int64_t inside = (plane.bytes - first + kTextMaskPitch - 1) / kTextMaskPitch;
        const int n = static_cast<int>(std::min<int64_t>(count, inside));
        const uint8_t* b = plane.base + first;
        for (int i = 0; i < n; ++i, b += kTextMaskPitch) bytes[i] |= *b;
    }
};

Masks MasksFor(const CelPaint& p, const Rect& r) {
    Masks m;
    if (RectOverlapsText(r.left, r.top, r.right, r.bottom)) m.text = GetMaskPlane(0);
    if (p.zPlane != 0 && AnyMaskBitsInRect(r.left, r.top, r.right, r.bottom, p.zPlane))
        m.depth = GetMaskPlane(p.zPlane);
    return m;
}

// The rows the actor's drawing covered, top and one past the bottom.
void WidenDrawnRows(int actor, int32_t top, int32_t bottom) {
    ActorRecord& a = CheckedActor(actor);
    a.drawnTop = std::min(a.drawnTop, top);
    a.drawnBottom = std::max(a.drawnBottom, bottom);
}

// What the unscaled painters mark: dirty rows on screen 0, the drawn rows and
// the actor's strip extents. The codec-1 painter marks right, the others
// right + 1, and the others pass bottom itself to the extents.
void MarkPainted(CelPaint& p, const Rect& v, int dirtyRightExtra, int extentsBottomExtra) {
    MarkDirtyRect(0, v.left, v.right + dirtyRightExtra, v.top, v.bottom + 1, StripMaskBit(p.actor));
    WidenDrawnRows(p.actor, v.top, v.bottom + 1);
    ExtendActorStripExtents(p.actor, v.left, v.top, v.right, v.bottom + extentsBottomExtra);
}

// The masks of the columns of a cel, for the column decoders: data column c
// lies at x0 + step c and its rows from top on; the mask bytes are read once
// for the 8 columns that share them.
class CelColumnMask {
public:
    CelColumnMask(const Masks& m, int32_t x0, int step, int32_t top, int rows)
        : m_(m), x0_(x0), step_(step), top_(top), rows_(rows) {}
    ColumnHide Column(int64_t c) {
        const int32_t x = x0_ + static_cast<int32_t>(c) * step_;
        if (x >> 3 != byteColumn_) {
            m_.ByteColumn(x, top_, rows_, bytes_);
            byteColumn_ = x >> 3;
            anyBits_ = 0;
            allBits_ = 0xFF;
            for (int i = 0; i < rows_; ++i) {
                anyBits_ |= bytes_[i];
                allBits_ &= bytes_[i];
            }
        }
        bit_ = static_cast<uint8_t>(0x80 >> (x & 7));
        const ColumnCover cover = !(anyBits_ & bit_)  ? ColumnCover::kNone
                                  : (allBits_ & bit_) ? ColumnCover::kAll
                                                      : ColumnCover::kSome;
        return {cover, bytes_, bit_};
    }

private:
    const Masks& m_;
    int32_t x0_;
    int step_;
    int32_t top_;
    int rows_;
    int32_t byteColumn_ = -1;
    uint8_t bit_ = 0;
    uint8_t anyBits_ = 0;  // bits set in some row, and in every row
    uint8_t allBits_ = 0;
    uint8_t bytes_[kMaxScreenRows];
};

// Paints n pixels of colour index down a column at dst, from row i of the
// column on; index 0 leaves them, and so do hidden pixels. With a shade
// table the colour mixes with the pixel under it.
void PaintRunDown(uint8_t*& dst, int& i, int n, int index, const uint8_t* colours, const uint8_t* shade,
                  const ColumnHide& hide) {
    if (index == 0 || hide.cover == ColumnCover::kAll) {
        dst += static_cast<ptrdiff_t>(n) * kBufferPitch;
        i += n;
        return;
    }
    const uint8_t colour = colours[index];
    const bool some = hide.cover == ColumnCover::kSome;
    const uint8_t* bytes = hide.bytes;
    const uint8_t bit = hide.bit;
    if (shade) {
        const uint8_t* mix = shade + colour * 256;
        for (int k = 0; k < n; ++k, ++i, dst += kBufferPitch)
            if (!some || !(bytes[i] & bit)) *dst = mix[*dst];
    } else if (some) {
        // Written without a branch: mask rows change too often to predict.
        for (int k = 0; k < n; ++k, ++i, dst += kBufferPitch) *dst = (bytes[i] & bit) ? *dst : colour;
    } else {
        for (int k = 0; k < n; ++k, dst += kBufferPitch) *dst = colour;
        i += n;
    }
}

using ColumnDecoder = const uint8_t* (*)(uint8_t*, const uint8_t*, const uint8_t*, int, int, int,
                                         const uint8_t*);
using ShadowDecoder = const uint8_t* (*)(uint8_t*, const uint8_t*, const uint8_t*, int, int, int,
                                         const uint8_t*, const uint8_t*);

// The whole cel in one pass through the column decoder of its run width.
void PaintWholeCel(const CelPaint& p, uint8_t* first, int step, const uint8_t* shade) {
    const int bits = AkosRunBits(p.colourCount);
    const int w = p.header.width, h = p.header.height;
    const uint8_t* end;
    if (shade) {
        const ShadowDecoder d = bits == 3   ? ShadowColumnRle3
                                : bits == 2 ? ShadowColumnRle2
                                            : ShadowColumnRle4;
        end = d(first, p.data, p.dataEnd, w, h, step, p.colours, shade);
    } else {
        const ColumnDecoder d = bits == 3 ? DrawColumnRle3 : bits == 2 ? DrawColumnRle2 : DrawColumnRle4;
        end = d(first, p.data, p.dataEnd, w, h, step, p.colours);
    }
    if (!end) RunsPastData(p);
}

// The whole cel in one pass with the pixels under the masks left.
template <bool Shade>
const uint8_t* DecodeWholeMasked(const CelPaint& p, uint8_t* first, int step, const uint8_t* shade,
                                 CelColumnMask& mask) {
    const int bits = AkosRunBits(p.colourCount);
    const int w = p.header.width, h = p.header.height;
    if (bits == 3)
        return DecodeColumnsRle<3, Shade>(first, p.data, p.dataEnd, w, h, step, p.colours, shade, mask);
    if (bits == 2)
        return DecodeColumnsRle<2, Shade>(first, p.data, p.dataEnd, w, h, step, p.colours, shade, mask);
    return DecodeColumnsRle<4, Shade>(first, p.data, p.dataEnd, w, h, step, p.colours, shade, mask);
}

// The visible rows r0..r1 of the data columns c0..c1 (column c at x0 + step
// c), run by run along the stream.
void PaintCutCel(const CelPaint& p, const Target& t, const Rect& v, int64_t c0, int64_t c1, int64_t r0,
                 int64_t r1, int32_t x0, int step, const uint8_t* shade, const Masks& m) {
    const int64_t h = p.header.height;
    const int rows = static_cast<int>(r1 - r0 + 1);
    CelColumnMask mask(m, x0, step, v.top, rows);
    AkosRleReader reader(p.data, p.dataEnd, p.colourCount);
    if (!reader.Skip(c0 * h + r0)) RunsPastData(p);
    for (int64_t c = c0; c <= c1; ++c) {
        const int32_t x = x0 + static_cast<int32_t>(c) * step;
        const ColumnHide hide = m.Any() ? mask.Column(c) : ColumnHide{ColumnCover::kNone, nullptr, 0};
        uint8_t* dst = t.origin + static_cast<ptrdiff_t>(v.top) * kBufferPitch + x;
        int i = 0;
        if (!reader.Take(rows,
                         [&](int n, int index) { PaintRunDown(dst, i, n, index, p.colours, shade, hide); }))
            RunsPastData(p);
        if (c < c1 && !reader.Skip(h - 1 - r1 + r0)) RunsPastData(p);
    }
}

}  // namespace

void SetCelPaintActor(CelPaint& p, int actor) {
    const ActorRecord& a = CheckedActor(actor);
    p.actor = actor;
    p.costume = static_cast<int>(a.costume);
    p.scaleX = a.scaleX;
    p.scaleY = a.scaleY;
    p.zPlane = a.zPlane;
    p.clip = a.clip;
    p.intoBackground = a.drawIntoBackground != 0;
}

int PaintCelUnscaled(CelPaint& p, const uint8_t* shade) {
    if (!ShadePaintersExist()) shade = nullptr;
    const Box b = PlaceCel(p, p.flipped);
    Target t;
    Rect clip, v;
    if (!GetTarget(p, t) || !UnscaledClip(p, t.height, clip) || !VisiblePart(b, clip, v)) return 1;
    MarkPainted(p, v, 0, 1);

    // Data columns c0..c1 and rows r0..r1 are visible; data column c lies at
    // x0 + step c.
    const int step = p.flipped ? -1 : 1;
    const int64_t c0 = p.flipped ? b.right - v.right : v.left - b.left;
    const int64_t c1 = p.flipped ? b.right - v.left : v.right - b.left;
    const int64_t r0 = v.top - b.top, r1 = v.bottom - b.top;
    const int32_t x0 = static_cast<int32_t>(p.flipped ? b.right : b.left);
    const bool whole = v.left == b.left && v.right == b.right && v.top == b.top && v.bottom == b.bottom;
    const Masks m = MasksFor(p, v);
    uint8_t* first = t.origin + static_cast<ptrdiff_t>(v.top) * kBufferPitch + x0;
    if (whole && !m.Any()) {
        PaintWholeCel(p, first, step, shade);
    } else if (whole) {
        CelColumnMask mask(m, x0, step, v.top, v.bottom - v.top + 1);
        const uint8_t* end = shade ? DecodeWholeMasked<true>(p, first, step, shade, mask)
                                   : DecodeWholeMasked<false>(p, first, step, shade, mask);
        if (!end) RunsPastData(p);
    } else {
        PaintCutCel(p, t, v, c0, c1, r0, r1, x0, step, shade, m);
    }
    return whole ? 2 : 1;
}

int paint_cel(CelPaint& p, const uint8_t* shade) {
    if (!ShadePaintersExist()) shade = nullptr;
    const CelHeader& hd = p.header;
    if (hd.width < 1 || hd.width > kMaxScaledSide || hd.height < 1 || hd.height > kMaxScaledSide)
        DRISKERROR("Scaled actor %d Layer '%c' Cel %d invalid wid %d or hei %d", p.actor, 'A' + p.limb, p.cel,
                   hd.width, hd.height);
    const uint8_t* steps = ScaleStepTable();
    const int w = hd.width, h = hd.height;

    // Vertical: the top row moves from Y by the kept steps of the offset;
    // row r is kept when its step index i0 + r is.
    const int64_t yo = int64_t{hd.relY} + p.ay;
    const int64_t ayo = std::llabs(yo);
    const int i0 = (kStepCentre - static_cast<int>(ayo % 256)) & kStepIndexMask;
    const int64_t ySign = yo < 0 ? -1 : 1;
    const int64_t top = int64_t{p.y} + ySign * CountKeptSteps(i0, 1, ayo, p.scaleY);
    // Horizontal: the left edge (the right edge when flipped) moves from X
    // by the kept steps of the offset; column n uses step index j0 + dir n.
    const int64_t xo = int64_t{hd.relX} + p.ax;
    const int64_t axo = std::llabs(xo);
    const int64_t xSign = xo < 0 ? -1 : 1;
    const int dir = p.flipped ? -1 : 1;
    const int j0 =
        (p.flipped ? kStepCentre + static_cast<int>(axo % 256) : kStepCentre - static_cast<int>(axo % 256)) &
        kStepIndexMask;
    const int64_t edge = int64_t{p.x} + dir * xSign * CountKeptSteps(j0, dir, axo, p.scaleX);
    p.ax += hd.moveX;
    p.ay -= hd.moveY;

    Target t;
    if (!GetTarget(p, t)) return 0;
    // Rows at or below the limit are not painted; of the actor's clip
    // rectangle only a bottom above the screen's counts.
    int64_t limit = t.height;
    if (p.clip.top < p.clip.bottom && p.clip.bottom < t.height) limit = p.clip.bottom;

    // The destination row of each source row, or -1 where it is not painted.
    int32_t rowAt[kMaxScaledSide];
    int64_t keptRows = 0;
    int firstRow = -1, lastRow = -1;
    for (int r = 0; r < h; ++r) {
        rowAt[r] = -1;
        if (steps[(i0 + r) & kStepIndexMask] >= p.scaleY) continue;
        const int64_t y = top + keptRows++;
        if (y < 0 || y >= limit) continue;
        rowAt[r] = static_cast<int32_t>(y);
        if (firstRow < 0) firstRow = r;
        lastRow = r;
    }
    ptrdiff_t rowOffset[kMaxScaledSide], columnOffset[kMaxScaledSide];
    for (int r = 0; r < h; ++r)
        rowOffset[r] = rowAt[r] < 0 ? -1 : static_cast<ptrdiff_t>(rowAt[r]) * kBufferPitch;
    const int64_t keptColumns = CountKeptSteps(j0, dir, w, p.scaleX);
    const int64_t near = p.flipped ? edge - keptColumns + 1 : edge;
    const int64_t far = p.flipped ? edge : edge + keptColumns - 1;
    if (firstRow < 0 || keptColumns == 0 || far < 0 || near > kScreenWidth - 1) return 0;

    const Masks m =
        MasksFor(p, Rect{static_cast<int32_t>(std::max<int64_t>(near, 0)), rowAt[firstRow],
                         static_cast<int32_t>(std::min<int64_t>(far, kScreenWidth - 1)), rowAt[lastRow]});
    if (shade && m.text.bytes && m.depth.bytes)
        DRISKERROR("Actor %d can't shadow because %s", p.actor, "paint_scale_tzcel()");

    // Columns that start off the near screen edge: all but the last of them
    // are decoded and dropped; the last is painted at the edge. Painting ends
    // where the destination leaves the screen. With a shade table a column
    // that is not kept is not painted, so that the kept one that lands on the
    // same destination column does not shade its pixels a second time.
    AkosRleReader reader(p.data, p.dataEnd, p.colourCount);
    const int64_t edgeColumn = p.flipped ? kScreenWidth - 1 : 0;
    const auto offNear = [&](int64_t x) { return p.flipped ? x > kScreenWidth - 1 : x < 0; };
    bool dropped = false;
    int32_t paintedLow = kScreenWidth, paintedHigh = -1;
    int64_t x = edge;
    for (int c = 0; c < w; ++c) {
        const bool kept = steps[(j0 + dir * c) & kStepIndexMask] < p.scaleX;
        const int64_t next = x + (kept ? dir : 0);
        bool paint = true;
        if (offNear(x)) {
            if (offNear(next)) {
                dropped = true;
                paint = false;
            } else {
                x = edgeColumn;
            }
        } else if (x < 0 || x > kScreenWidth - 1) {
            dropped = true;
            break;
        }
        if (paint && shade && !kept) paint = false;
        if (!paint) {
            if (!reader.Skip(h)) RunsPastData(p);
        } else {
            const int32_t cx = static_cast<int32_t>(x);
            paintedLow = std::min(paintedLow, cx);
            paintedHigh = std::max(paintedHigh, cx);
            // The destination of each source row in this column; -1 where the
            // row is not painted.
            const ptrdiff_t* at = rowOffset;
            if (m.Any()) {
                for (int r = 0; r <= lastRow; ++r)
                    columnOffset[r] = rowAt[r] < 0 || m.Hide(cx, rowAt[r]) ? -1 : rowOffset[r];
                at = columnOffset;
            }
            uint8_t* column = t.origin + cx;
            int r = 0;
            const bool ok = reader.Take(lastRow + 1, [&](int n, int index) {
                if (index == 0) {
                    r += n;
                    return;
                }
                const uint8_t colour = p.colours[index];
                for (int i = 0; i < n; ++i, ++r) {
                    if (at[r] < 0) continue;
                    uint8_t* d = column + at[r];
                    *d = shade ? shade[colour * 256 + *d] : colour;
                }
            });
            if (!ok || !reader.Skip(h - 1 - lastRow)) RunsPastData(p);
        }
        x += kept ? dir : 0;
    }
    if (paintedHigh < 0) return dropped ? 1 : 2;

    // Marked over the columns painted and the rows kept on the screen.
    const int32_t rowTop = static_cast<int32_t>(std::max<int64_t>(top, 0));
    const int32_t rowEnd = static_cast<int32_t>(std::min<int64_t>(top + keptRows, limit));
    MarkDirtyRect(0, paintedLow, paintedHigh, rowTop, rowEnd, StripMaskBit(p.actor));
    WidenDrawnRows(p.actor, rowTop, rowEnd);
    ExtendActorStripExtents(p.actor, paintedLow, rowTop, paintedHigh, rowEnd);
    return dropped ? 1 : 2;
}

int PaintRmajminCel(CelPaint& p, uint8_t transparent) {
    const Box b = PlaceCel(p, p.flipped);
    Target t;
    Rect clip, v;
    if (!GetTarget(p, t) || !UnscaledClip(p, t.height, clip) || !VisiblePart(b, clip, v)) return 0;
    MarkPainted(p, v, 1, 0);

    const int64_t w = p.header.width;
    const int step = p.flipped ? -1 : 1;
    const int64_t c0 = p.flipped ? b.right - v.right : v.left - b.left;
    const int64_t c1 = p.flipped ? b.right - v.left : v.right - b.left;
    const int64_t r0 = v.top - b.top, r1 = v.bottom - b.top;
    const int32_t x0 = static_cast<int32_t>(p.flipped ? b.right : b.left);
    const Masks m = MasksFor(p, v);
    RmajminReader reader;
    if (!reader.Start(p.data, p.dataEnd) || !reader.Skip(r0 * w + c0)) RunsPastData(p);
    uint8_t row[kScreenWidth];
    const int count = static_cast<int>(c1 - c0 + 1);
    for (int64_t r = r0; r <= r1; ++r) {
        bool ok = true;
        for (int i = 0; i < count; ++i) row[i] = reader.Pixel(ok);
        if (!ok) RunsPastData(p);
        const int32_t y = v.top + static_cast<int32_t>(r - r0);
        uint8_t* line = t.origin + static_cast<ptrdiff_t>(y) * kBufferPitch;
        for (int i = 0; i < count; ++i) {
            const int32_t x = x0 + static_cast<int32_t>(c0 + i) * step;
            if (row[i] != transparent && !(m.Any() && m.Hide(x, y))) line[x] = row[i];
        }
        if (r < r1 && !reader.Skip(w - 1 - c1 + c0)) RunsPastData(p);
    }
    return 2;
}

int PaintTrleCel(CelPaint& p, uint8_t firstPaletteByte, const uint8_t* shade) {
    (void)firstPaletteByte;
    if (!ShadePaintersExist()) shade = nullptr;
    const Box b = PlaceCel(p, false);
    Target t;
    Rect clip, v;
    if (!GetTarget(p, t) || !UnscaledClip(p, t.height, clip) || !VisiblePart(b, clip, v)) return 0;
    const RleCodes codes{p.data, p.dataEnd};
    // The rows down to the last visible one must lie inside the data.
    if (!SkipRleRows(codes, static_cast<int32_t>(v.bottom - b.top + 1))) RunsPastData(p);
    MarkPainted(p, v, 1, 0);
    if (shade) {
        const Rect src{static_cast<int32_t>(v.left - b.left), static_cast<int32_t>(v.top - b.top),
                       static_cast<int32_t>(v.right - b.left), static_cast<int32_t>(v.bottom - b.top)};
        DrawRleThroughTable(t.origin, kBufferPitch, Point{v.left, v.top}, codes, src, shade);
    } else {
        DrawRleRemapClipped(t.origin, codes, kScreenWidth, t.height, static_cast<int32_t>(b.left),
                            static_cast<int32_t>(b.top), p.header.width, p.header.height, &clip,
                            GetCurrentPaletteMap());
    }
    return 2;
}
