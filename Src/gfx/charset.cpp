/*
 * Glyph printing and the charset colour tables behind it. A charset glob holds a depth byte, a
 * colour block, a line height and a table of 32-bit glyph offsets; FetchCharset and FindGlyph turn
 * a charset and character into a Glyph whose header and, for packed depths, pixel bytes are
 * checked to lie inside the glob. PrintGlyph then draws it onto screen 0: packed depths go through
 * DecodeGlyphBits, depths 0 and 8 through the shared run-length drawers. Both paths set bits in
 * the text mask, and the shared TextState cursor and bounding box advance. ClearTextRect and
 * ClearTextMask later erase that text again. The colour table has one row per charset; its current
 * row is copied into TextState's colour map by SetCharset.
 */
#include "gfx/charset.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/build_profile.h"
#include "core/byte_cursor.h"
#include "core/byte_order.h"
#include "core/error_report.h"
#include "gfx/mask_planes.h"
#include "gfx/pixel_kernels.h"
#include "gfx/print_slots.h"
#include "gfx/virtual_screens.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/globs.h"
#include "store/room.h"

namespace {

// Pixel columns of the buffers' visible area; glyph pixels and mask bits past it are not drawn.
constexpr int kScreenWidth = kNumStrips * kStripWidth;
constexpr int kGlyphHeaderBytes = 4;

struct CharsetState {
    TextState text;
    // The charset colour table, kCharsetColours entries a row.
    std::vector<int32_t> colours;
};

CharsetState g_charsets;

// Rows the colour table has: fixed in some builds, else one per charset
// number of the index.
int WantedColourRows() {
    // A nonzero fixed row count wins even when the index lists more charsets than that.
    const int fixed = Build().fixedCharsetRows;
    return fixed > 0 ? fixed : std::max(GlobCount(kGlobCharset), 0);
}

void SizeColourTable() {
    const size_t size = static_cast<size_t>(WantedColourRows()) * kCharsetColours;
    // Any change of size reallocates the whole table as zeros, so rows set earlier are lost, not
    // kept.
    if (g_charsets.colours.size() != size) g_charsets.colours.assign(size, 0);
}

// The fixed table refuses charsets outside it; the one sized by the index
// leaves the check to the glob store.
void CheckFixedColourRow(int n) {
    const int fixed = Build().fixedCharsetRows;
    // Row 0 is refused here as well as every row from the fixed count up.
    if (fixed > 0) CheckRange("CharsetColorArray fixed size  %d", n, 1, fixed - 1);
}

// One glyph of a charset, checked against the glob: a glyph whose header or
// pixels lie outside it is no glyph.
struct Glyph {
    int32_t width = 0, height = 0, xOffset = 0, yOffset = 0;
    const uint8_t* pixels = nullptr;
    const uint8_t* end = nullptr;  // end of the glob
};

struct Charset {
    const uint8_t* data = nullptr;
    int64_t size = 0;
    int bits = 0;
};

Charset FetchCharset(int n) {
    Charset c;
    c.data = GetGlobAddr(kGlobCharset, n);
    c.size = GetGlobHeapSize(kGlobCharset, n);
    // A glob shorter than the header gives a charset with null data, which makes FindGlyph report
    // no glyph, so later reads of header bytes stay inside it.
    if (!c.data || c.size < kCharsetHeaderBytes) return Charset{};
    c.bits = c.data[kCharsetBase];
    return c;
}

// Bytes of pixel data that the packed decoder reads for a glyph: a new byte
// is taken only once the previous one is used up exactly, so depths that do
// not divide 8 read a single byte.
int64_t PackedGlyphBytes(int bits, int32_t w, int32_t h) {
    const int64_t pixels = int64_t{w} * h;
    if (pixels == 0) return 0;
    // With 3 bits a pixel the bits left go 8, 5, 2, -1 and never land on 0, so DecodeGlyphBits
    // never advances past the first byte.
    if (8 % bits != 0) return 1;
    return (pixels * bits + 7) / 8;
}

bool IsRunLength(int bits) {
    return bits == 0 || bits == 8;
}

bool FindGlyph(const Charset& c, int character, Glyph& g) {
    if (!c.data) return false;
    // The offsets are indexed by the character's low byte only, so 0x141 finds the glyph of 0x41.
    const int32_t offset =
        static_cast<int32_t>(ReadLE32(c.data + kCharsetGlyphOffsets + 4 * (character & 0xFF)));
    if (offset <= 0) return false;
    // Offsets count from kCharsetBase, and zero or negative ones mean the character has no glyph.
    const int64_t at = int64_t{kCharsetBase} + offset;
    if (at + kGlyphHeaderBytes > c.size) return false;
    const uint8_t* p = c.data + at;
    g.width = p[0];
    g.height = p[1];
    // The x and y offsets are signed bytes, so 0xFE moves the glyph two pixels left or up.
    g.xOffset = static_cast<int8_t>(p[2]);
    g.yOffset = static_cast<int8_t>(p[3]);
    g.pixels = p + kGlyphHeaderBytes;
    g.end = c.data + c.size;
    // Run-length depths and depths over 8 skip this size check; the run-length drawers are bounded
    // by g.end, and deeper packed glyphs are never drawn.
    if (!IsRunLength(c.bits) && c.bits <= 8 && PackedGlyphBytes(c.bits, g.width, g.height) > g.end - g.pixels)
        return false;
    return true;
}

// The text mask as drawing writes it: the byte of pixel (0, 0) and the bytes
// from there to the plane buffer's end.
struct TextMask {
    uint8_t* base = nullptr;
    int64_t bytes = 0;
};

TextMask GetTextMask() {
    const MaskPlane m = GetMaskPlane(0);
    // The plane is part of a buffer glob that drawing owns; the view is
    // read-only only for the painters.
    return TextMask{const_cast<uint8_t*>(m.base), m.bytes};
}

// Packed glyph pixels into the screen buffer: rows at band row r and below,
// columns x .. x + w - 1 (visible-area coordinates, cut to the 640 columns),
// and their bits into the text mask (none when mask.base is null).
void DecodeGlyphBits(uint8_t* buffer, uint32_t xOffset, const Glyph& g, int bits, int32_t x, int32_t r,
                     int32_t bandHeight, const TextMask& mask) {
    const TextState& t = g_charsets.text;
    const int shift = 8 - bits;
    const uint8_t* src = g.pixels;
    // Pixels are read from each byte's top bits down and carry on across rows with no padding; for
    // 2 bits a 5 x 3 glyph uses 30 bits, the 4 bytes PackedGlyphBytes asks for.
    uint8_t byte = *src;
    int left = 8;
    for (int32_t row = 0; row < g.height; ++row) {
        const int64_t y = int64_t{r} + row;
        if (y >= bandHeight) break;
        uint8_t* out = buffer + xOffset + y * kBufferPitch;
        const int64_t maskRow = y * kTextMaskPitch;
        for (int32_t i = 0; i < g.width; ++i) {
            const int v = byte >> shift;
            byte = static_cast<uint8_t>(byte << bits);
            left -= bits;
            // Past the glob end the byte reads as 0, which gives transparent pixels.
            if (left == 0) {
                left = 8;
                byte = ++src < g.end ? *src : 0;
            }
            const int64_t column = int64_t{x} + i;
            // Depths of 5 bits and more give values past the 16-entry map:
            // such pixels are left transparent.
            if (v == 0 || v >= kCharsetColours || column >= kScreenWidth) continue;
            out[column] = static_cast<uint8_t>(t.colourMap[v]);
            const int64_t at = maskRow + (column >> 3);
            // One mask bit a column, the highest bit first: column 13 sets 0x04 in byte 1 of the
            // row.
            if (mask.base && at < mask.bytes) mask.base[at] |= static_cast<uint8_t>(0x80 >> (column & 7));
        }
    }
}

}  // namespace

int32_t* CharsetColorArray(int n) {
    // The fixed check comes before sizing, and the range check after it, because the row count can
    // change with the glob index.
    CheckFixedColourRow(n);
    SizeColourTable();
    CheckRange("CharsetColorArray %d", n, 0, WantedColourRows() - 1);
    return g_charsets.colours.data() + static_cast<size_t>(n) * kCharsetColours;
}

int CharsetColorRows() {
    SizeColourTable();
    return WantedColourRows();
}

void FillCharsetColorArray(int32_t value) {
    SizeColourTable();
    std::fill(g_charsets.colours.begin(), g_charsets.colours.end(), value);
}

void SetCharsetColours(int n, const int32_t* colours) {
    std::memcpy(CharsetColorArray(n), colours, kCharsetColours * sizeof(int32_t));
    std::memcpy(g_charsets.text.colourMap, colours, sizeof(g_charsets.text.colourMap));
}

void SetCharset(int n) {
    CheckFixedColourRow(n);
    GetGlobAddr(kGlobCharset, n);
    MutablePrintSlot(0).defaultCharset = n;
    MutablePrintSlot(1).defaultCharset = n;
    // The row is taken whole into the colour map that PrintGlyph reads; the map's entry 1 is
    // overwritten by the text colour at each glyph.
    std::memcpy(g_charsets.text.colourMap, CharsetColorArray(n), sizeof(g_charsets.text.colourMap));
    SetGlobalVar(kVarCurrentCharset, n);
}

void LoadCharset(int n) {
    CheckFixedColourRow(n);
    CheckRange("Loading illegal charset %d", n, 1, GlobCount(kGlobCharset) - 1);
    const uint8_t* data = GetGlobAddr(kGlobCharset, n);
    if (!data || GetGlobHeapSize(kGlobCharset, n) < kCharsetBase) return;
    int32_t* row = CharsetColorArray(n);
    // Entry 0 of the row keeps its value; entries 1 on take the bytes of the colour block in
    // order.
    for (int i = 1; i < kCharsetColours; ++i) row[i] = data[kCharsetColourBytes + i - 1];
}

void NukeCharset(int n) {
    CheckRange("Nuking illegal charset %d", n, 1, GlobCount(kGlobCharset) - 1);
    NukeGlob(kGlobCharset, n);
}

TextState& MutableTextState() {
    return g_charsets.text;
}

const TextState& GetTextState() {
    return g_charsets.text;
}

void PrintGlyph(int character, bool alsoBackground) {
    TextState& t = g_charsets.text;
    CheckRange("Printing with bad charset %d", t.charset, 1, GlobCount(kGlobCharset) - 1);
    SetCurrentVirtScreen(0);
    const Charset c = FetchCharset(t.charset);
    // This is set before the glyph is looked up, so it holds even when the character has no glyph.
    t.colourMap[1] = t.colour;
    Glyph g;
    if (!FindGlyph(c, character, g)) return;

    // A pending box reset is cleared here and only filled with real edges once a glyph is actually
    // drawn.
    if (t.boxReset) t.boxLeft = t.boxTop = t.boxRight = t.boxBottom = 0;
    // The first glyph of a run of text has no x offset, so text starts exactly at the cursor.
    const int32_t xOffset = t.firstGlyph ? 0 : g.xOffset;
    t.cursorX = CursorSum(t.cursorX, xOffset);
    t.cursorY = CursorSum(t.cursorY, g.yOffset);
    const int32_t x = t.cursorX;
    const int32_t y = t.cursorY;
    // A glyph past the right limit or left of 0 is not drawn but still advances the cursor by its
    // width; firstGlyph stays set, so the next glyph also drops its x offset.
    if (int64_t{x} + g.width > int64_t{t.rightLimit} + 1 || x < 0) {
        t.cursorX = CursorSum(t.cursorX, g.width);
        t.cursorY = CursorSum(t.cursorY, -g.yOffset);
        return;
    }
    t.firstGlyph = false;
    if (t.boxReset) {
        t.boxLeft = t.boxRight = x;
        t.boxTop = t.boxBottom = y;
        t.boxReset = false;
    } else {
        t.boxLeft = std::min(t.boxLeft, x);
        t.boxTop = std::min(t.boxTop, y);
    }

    const VirtualScreen& vs = GetVirtualScreen(0);
    const int32_t bandHeight = static_cast<int32_t>(vs.height);
    const bool packed = !IsRunLength(c.bits);
    int32_t r = CursorSum(y, -int64_t{vs.top});
    // Packed glyphs that start above the band are moved to its top row whole instead of being cut.
    if (packed && r < 0) r = 0;
    if (int64_t{r} < int64_t{bandHeight} + vs.top) {
        MarkDirtyRect(0, x, CursorSum(x, g.width), r, r + g.height, StripMaskBit(kObjectDrawnBit));
        t.shown = true;
        // The buffers and the text mask are looked up once a glyph, and only
        // those it draws into.
        uint8_t* screen = ScreenPixels(0);
        if (packed) {
            // Deeper pixels than a byte draw nothing; hidden text draws none.
            if (c.bits <= 8 && screen && GetGlobalVar(kVarHideAllText) == 0 && g.width != 0 &&
                g.height != 0) {
                // The same mask is given to both decodes, so the second one sets the same bits
                // again.
                const TextMask mask = t.noMask ? TextMask{} : GetTextMask();
                DecodeGlyphBits(screen, vs.xOffset, g, c.bits, x, r, bandHeight, mask);
                uint8_t* background = alsoBackground ? ScreenBackground(0) : nullptr;
                if (background) DecodeGlyphBits(background, vs.xOffset, g, c.bits, x, r, bandHeight, mask);
            }
        } else {
            const RleCodes codes{g.pixels, g.end};
            const uint8_t* remap = c.bits == 8 ? t.remap : nullptr;
            // With alsoBackground the glyph goes into the background only, and
            // RestoreBackgroundRect then brings it to the screen.
            uint8_t* target = alsoBackground ? ScreenBackground(0) : screen;
            if (target) {
                if (remap)
                    DrawRleRemapClipped(target + vs.xOffset, codes, kBufferPitch, bandHeight, x, r, g.width,
                                        g.height, nullptr, remap);
                else
                    DrawRleImageClipped(target + vs.xOffset, codes, kBufferPitch, bandHeight, x, r, g.width,
                                        g.height, nullptr);
                if (alsoBackground) RestoreBackgroundRect(x, r, CursorSum(x, g.width - 1), r + g.height);
            }
            const TextMask mask = t.noMask ? TextMask{} : GetTextMask();
            if (mask.base) {
                const int32_t maskRows =
                    static_cast<int32_t>(std::min<int64_t>(bandHeight, mask.bytes / kTextMaskPitch));
                DrawRleMaskClipped(mask.base, codes, kScreenWidth, maskRows, x, r, g.width, g.height, nullptr,
                                   kMaskLeave, kMaskSet);
            }
        }
    }
    // The cursor lands right of the drawn glyph: at 10 with x offset 2 and width 8, the glyph is
    // drawn at 12 and the cursor ends at 20.
    t.cursorX = CursorSum(x, g.width);
    t.boxRight = std::max(t.boxRight, t.cursorX);
    t.boxBottom = std::max(t.boxBottom, CursorSum(y, g.height));
    // The y offset is taken back, so the baseline row stays where it was for the next glyph.
    t.cursorY = CursorSum(t.cursorY, -g.yOffset);
}

int GetGlyphWidth(int character) {
    TextState& t = g_charsets.text;
    // Besides measuring, this makes print slot 0's default charset the current text charset.
    t.charset = static_cast<uint8_t>(GetPrintSlot(0).defaultCharset);
    return GlyphAdvance(t.charset, character);
}

int GlyphAdvance(int charset, int character) {
    if (charset < 1 || charset >= GlobCount(kGlobCharset)) return 0;
    Glyph g;
    if (!FindGlyph(FetchCharset(charset), character, g)) return 0;
    // The advance counts the x offset, and a missing glyph or charset gives 0.
    return g.width + g.xOffset;
}

int CharsetLineHeight(int charset) {
    if (charset < 1 || charset >= GlobCount(kGlobCharset)) return 0;
    const Charset c = FetchCharset(charset);
    return c.data ? c.data[kCharsetLineHeight] : 0;
}

void ClearTextRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // The x edges are inclusive and y2 is exclusive: x from 5 to 14 clears 10 columns, y from 20
    // to 30 clears 10 rows.
    if (x1 == x2 || y1 == y2) return;
    const int32_t top = std::max(y1, 0);
    const int n = FindVirtScreen(top);
    if (n < 0) return;
    const VirtualScreen& vs = GetVirtualScreen(n);
    const TextState& t = g_charsets.text;
    // The edges are taken whole: the talk text's area and the scroll since
    // it was laid out may put them past either end of the 32-bit range.
    int64_t from = x1, to = x2;
    if (n == 0) {
        // On screen 0 the edges follow the scroll since the text was laid out: a recorded offset
        // of 8 and a current one of 0 move the rect 8 columns right.
        const int64_t shift = int64_t{t.recordedXOffset} - vs.xOffset;
        from += shift;
        to += shift;
    }
    if (from > kScreenWidth) return;
    const int32_t left = static_cast<int32_t>(std::max<int64_t>(from, 0));
    const int32_t right = static_cast<int32_t>(std::clamp<int64_t>(to + 1, 0, kScreenWidth));
    // Rows past the band that holds the top are not cleared, not passed on to the next band.
    const int64_t bottom = std::min<int64_t>(y2, int64_t{vs.top} + vs.height);
    const int32_t width = right - left;
    if (width <= 0 || bottom - top <= 0) return;
    const int32_t rows = static_cast<int32_t>(bottom - top);
    const int32_t bandTop = top - static_cast<int32_t>(vs.top);
    MarkDirtyRect(n, left, right, bandTop, bandTop + rows, StripMaskBit(kObjectDrawnBit));

    uint8_t* screen = ScreenPixels(n);
    if (!screen) return;
    const ptrdiff_t at = vs.xOffset + static_cast<ptrdiff_t>(bandTop) * kBufferPitch + left;
    const uint8_t* background = ScreenBackground(n);
    // With a background the area is restored from it; a screen without a background, or room 0, is
    // filled with the erase colour instead.
    if (vs.hasBackground && background && CurrentRoom() != 0) {
        CopyBufferBox(screen + at, background + at, width, rows);
        if (n == 0 && t.shown) {
            const TextMask mask = GetTextMask();
            const int32_t first = left / 8;
            // Whole mask bytes are cleared, two more than the width needs: left 13 and width 10
            // clear bytes 1 to 3, columns 8 to 31, cut at the row's end and at the plane's end.
            const int32_t count = std::min(width / 8 + 2, kTextMaskPitch - first);
            for (int32_t row = bandTop; row < bandTop + rows; ++row) {
                const int64_t from = int64_t{row} * kTextMaskPitch + first;
                const int64_t bytes = std::min<int64_t>(count, mask.bytes - from);
                if (bytes > 0) std::memset(mask.base + from, 0, static_cast<size_t>(bytes));
            }
        }
        return;
    }
    for (int32_t row = 0; row < rows; ++row)
        std::memset(screen + at + static_cast<ptrdiff_t>(row) * kBufferPitch, t.eraseColour,
                    static_cast<size_t>(width));
}

void ClearTextMask() {
    if (ZPlaneCount() < 1) return;
    uint8_t* buffer = GetGlobAddr(kGlobBuffer, kZPlaneBuffer);
    const int64_t size = GetGlobHeapSize(kGlobBuffer, kZPlaneBuffer);
    if (!buffer || size <= 0) return;
    const int64_t start = ZPlaneOffset(0);
    // Plane 0 ends where plane 1 starts, or at the buffer's end when there is only one plane.
    const int64_t end = ZPlaneCount() > 1 ? ZPlaneOffset(1) : size;
    if (start < 0 || start >= size) return;
    std::memset(buffer + start, 0, static_cast<size_t>(std::min(end, size) - start));
}

int RectOverlapsText(int left, int top, int right, int bottom) {
    if (!g_charsets.text.shown) return 0;
    const PrintSlot& talk = GetPrintSlot(0);
    // The edges are inclusive on both sides, so rects that only touch the talk area count as
    // overlapping.
    return left <= talk.talkRight && right >= talk.talkLeft && top <= talk.talkBottom &&
                   bottom >= talk.talkTop
               ? 1
               : 0;
}

void ResetCharsets() {
    g_charsets.text = TextState{};
    // The cleared table is rebuilt as zeros by the next call that sizes it.
    g_charsets.colours.clear();
}

int CharsetColorArrayRegionBytes() {
    // Four bytes a colour entry, matching the 32-bit values that SaveCharsetColorArray and
    // LoadCharsetColorArray write and read.
    return CharsetColorRows() * kCharsetColours * 4;
}

void SaveTextColourMap(uint8_t* region) {
    ByteWriter w(region);
    for (int32_t v : g_charsets.text.colourMap) w.I32(v);
}

void LoadTextColourMap(const uint8_t* region) {
    ByteReader r(region);
    for (int32_t& v : g_charsets.text.colourMap) v = r.I32();
}

void SaveCharsetColorArray(uint8_t* region) {
    SizeColourTable();
    ByteWriter w(region);
    for (int32_t v : g_charsets.colours) w.I32(v);
}

void LoadCharsetColorArray(const uint8_t* region) {
    SizeColourTable();
    ByteReader r(region);
    for (int32_t& v : g_charsets.colours) v = r.I32();
}
