/*
 * Draws pictures into the current virtual screen in strips, from offset tables in the SMAP block,
 * or whole from the BMAP block. SetStripDrawTarget stores the destination strip and band in file
 * state, which DrawRoomStrips then reads. For each strip that DrawRoomStrips draws, it locates the
 * strip, decodes it (several side by side where possible) into the background or pixel buffer,
 * copies it to the pixels, and decodes the matching depth-plane strips. DrawRoomBitmap decodes a
 * whole room at once, and DrawObjectBitmap draws an object's run-length image into the background.
 * ResetRoomStrips clears the stored target.
 */
#include "gfx/room_strips.h"

#include <algorithm>
#include <cstring>

#include "core/byte_order.h"
#include "core/error_report.h"
#include "gfx/charset.h"
#include "gfx/pixel_kernels.h"
#include "gfx/room_redraw.h"
#include "gfx/strip_codecs.h"
#include "gfx/virtual_screens.h"
#include "store/block_finder.h"
#include "store/globs.h"
#include "store/room.h"
#include "system/sound_output.h"

namespace {

constexpr uint32_t kSMAP = MakeId("SMAP");
constexpr uint32_t kBMAP = MakeId("BMAP");
constexpr uint32_t kTMSK = MakeId("TMSK");
// Indexed by plane number; plane 0 has no block of its own, so entry 0 is never looked up.
constexpr uint32_t kZPlaneIds[kNumZPlaneOffsets + 1] = {0, MakeId("ZP01"), MakeId("ZP02"), MakeId("ZP03"),
                                                        MakeId("ZP04")};

// Whole-room bitmap codecs: the step codec over the room with n = codec - 130
// or codec - 140 (both drawn opaque), and one colour for the whole room.
constexpr int kBitmapStepFirst = 134;
// With codec 136, n = 6; the opaque range 144 .. 148 gives the same n = 4 .. 8 through codec -
// 140.
constexpr int kBitmapStepLast = 138;
constexpr int kBitmapStepOpaqueFirst = 144;
constexpr int kBitmapStepOpaqueLast = 148;
constexpr int kBitmapFill = 150;
// Object bitmaps: run-length rows of the image format.
constexpr int kObjectBitmapRle = 8;
// DrawObjectBitmap treats both codecs alike and draws nothing for any other.
constexpr int kObjectBitmapRleToo = 9;

// destStrip is the room strip where the loop's first strip lands, top the band's first screen row
// and height its row count.
struct StripTarget {
    int destStrip = 0;
    int top = 0;
    int height = 0;
};

// Set by SetStripDrawTarget and read by every later DrawRoomStrips until it is set again or reset.
StripTarget g_target;

// A strip's data runs from the offset that its block's table gives for it
// up to the block's end. The table (entries of entryBytes) ends where the
// first strip's data begins.

// The strip's data, or false where FindStrip would end with its fatal report.
bool LocateStrip(const uint8_t* block, int entryBytes, int strip, StripData* out) {
    // tableEnd is the first entry itself, the offset of the first strip's data; a block too short
    // to hold one entry gives 0 and so no entries.
    const uint32_t size = BlockSize(block);
    const uint32_t tableEnd =
        size >= kBlockHeaderSize + entryBytes
            ? (entryBytes == 4 ? ReadLE32(block + kBlockHeaderSize) : ReadLE16(block + kBlockHeaderSize))
            : 0;
    // With 4-byte entries and a first offset of kBlockHeaderSize + 40 there are 10 strips; the min
    // keeps a first offset past the block's end from counting entries outside it.
    const int64_t entries =
        tableEnd > kBlockHeaderSize ? (std::min(tableEnd, size) - kBlockHeaderSize) / entryBytes : 0;
    if (strip < 0 || strip >= entries) return false;
    const uint8_t* entry = block + kBlockHeaderSize + static_cast<int64_t>(strip) * entryBytes;
    const uint32_t offset = entryBytes == 4 ? ReadLE32(entry) : ReadLE16(entry);
    // An offset inside the header or at or past the block's end is refused, so data always points
    // into the block.
    if (offset < kBlockHeaderSize || offset >= size) return false;
    *out = StripData{block + offset, block + size};
    return true;
}

// A strip the table can't give goes to DRISKERROR with the picture's label and number; data
// otherwise stays value-initialised.
StripData FindStrip(const uint8_t* block, int entryBytes, int strip, const char* label, int number) {
    StripData data{};
    if (!LocateStrip(block, entryBytes, strip, &data))
        DRISKERROR("%s %d strip %d outside its picture", label, number, strip);
    return data;
}

// From strip i of the loop below, the run of following strips that can be
// found and land side by side on the screen (at most kStripGroup): their data
// into strips; returns how many. Strip i has been found already.
int CollectStripGroup(const uint8_t* smap, int first, int i, int count, int destStrip, int visibleBase,
                      StripData* strips) {
    // k counts strip i itself, which is located again, so a return of 1 means no neighbour could
    // join; the run stops at the first strip off the screen, past the room's strips or not found.
    int k = 0;
    for (; k < kStripGroup && i + k < count; ++k) {
        const int roomStrip = destStrip + i + k;
        const int visible = roomStrip - visibleBase;
        if (visible < 0 || visible >= kNumStrips || roomStrip >= kNumRoomStrips) break;
        if (!LocateStrip(smap, 4, first + i + k, &strips[k])) break;
    }
    return k;
}

// Plane p's byte of room strip strip and band row top, and the rows of the
// plane that are left from there (its 4 extra rows included).
uint8_t* PlaneAt(int plane, int strip, int top, int* rowsLeft) {
    // Planes lie one after another in the buffer, each RoomHeight() + 4 rows of kZPlaneRowBytes.
    uint8_t* planes = GetGlobAddr(kGlobBuffer, kZPlaneBuffer);
    const int64_t planeBytes = int64_t{RoomHeight() + 4} * kZPlaneRowBytes;
    const int64_t at = int64_t{top} * kZPlaneRowBytes + strip;
    // No buffer, a plane past ZPlaneCount, a negative top or a position past the plane's end gives
    // null and no rows.
    if (!planes || plane >= ZPlaneCount() || top < 0 || at >= planeBytes) {
        *rowsLeft = 0;
        return nullptr;
    }
    // Rows whose byte lies inside the plane.
    *rowsLeft = static_cast<int>((planeBytes - at + kZPlaneRowBytes - 1) / kZPlaneRowBytes);
    return planes + plane * planeBytes + at;
}

// The depth-plane blocks of a picture for planes 1 .. plane count - 1.
struct PlaneBlocks {
    // An entry stays null where its block is absent or the plane number reaches ZPlaneCount.
    uint8_t* planes[kNumZPlaneOffsets + 1] = {};
    uint8_t* tmsk = nullptr;
};

PlaneBlocks FindPlaneBlocks(uint8_t* container) {
    PlaneBlocks b;
    // Capping at kNumZPlaneOffsets + 1 keeps p inside kZPlaneIds.
    const int count = std::min(ZPlaneCount(), kNumZPlaneOffsets + 1);
    for (int p = 1; p < count; ++p) b.planes[p] = FindBlockHook(kZPlaneIds[p], container);
    b.tmsk = FindBlockHook(kTMSK, container);
    return b;
}

// Decodes a picture's strip of each depth plane into room strip roomStrip.
void DrawPlaneStrips(const PlaneBlocks& b, int strip, int roomStrip, int top, int height, bool orMode,
                     bool useMask, const char* label, int number) {
    for (int p = 1; p <= kNumZPlaneOffsets; ++p) {
        if (!b.planes[p]) continue;
        // The strip is looked up, and reported if missing, before PlaneAt decides whether there is
        // anywhere to write it.
        const StripData z = FindStrip(b.planes[p], 2, strip, label, number);
        int rowsLeft = 0;
        uint8_t* dst = PlaneAt(p, roomStrip, top, &rowsLeft);
        // Rows are cut to what is left of the plane, so a band near its bottom is decoded short
        // rather than past it.
        const int rows = std::min(height, rowsLeft);
        if (!dst || rows <= 0) continue;
        // A TMSK block, when asked for, takes precedence over orMode; without one orMode ORs into
        // the plane and otherwise the plane is overwritten.
        if (useMask && b.tmsk) {
            const StripData t = FindStrip(b.tmsk, 2, strip, label, number);
            CombineDepthStripWithMask(dst, z.src, z.end, t.src, t.end, rows);
        } else if (orMode) {
            DecodeDepthStripOr(dst, z.src, z.end, rows);
        } else {
            DecodeDepthStrip(dst, z.src, z.end, rows);
        }
    }
}

}  // namespace

uint8_t* CurrentRoomPicture() {
    uint8_t* image = GetGlobAddr(kGlobRoomImage, CurrentRoom());
    // Null when the current room's image glob is absent.
    return image ? image + RoomImageOffset() : nullptr;
}

void SetStripDrawTarget(int destStrip, int top, int height) {
    g_target = StripTarget{destStrip, top, height};
}

void DrawRoomStrips(uint8_t* container, int first, int count, bool orMode, const char* label, int number) {
    uint8_t* smap = FindBlockHook(kSMAP, container);
    if (!smap) return;
    const PlaneBlocks planes = FindPlaneBlocks(container);

    const int screen = CurrentVirtScreen();
    if (screen < 0) return;
    const VirtualScreen& vs = GetVirtualScreen(screen);
    const int top = g_target.top;
    const int height = g_target.height;
    // Summed in 64 bits so that a large top plus height can't overflow.
    const int64_t bottom = int64_t{top} + height;
    // The band reaching below the screen is reported, but drawing goes on.
    if (bottom > vs.height)
        DRISKERROR("%s %d strip drawn to %d below window bottom %d", label, number, static_cast<int>(bottom),
                   static_cast<int>(vs.height));
    // A band above the screen's top row or of no rows has nothing to draw.
    if (top < 0 || height <= 0) return;

    uint8_t* pixels = ScreenPixels(screen);
    uint8_t* background = ScreenBackground(screen);
    if (!pixels) return;
    // With extraRows, room strips are counted from FirstVisibleStrip; otherwise room strip and
    // visible column are the same.
    const int visibleBase = vs.extraRows ? FirstVisibleStrip() : 0;
    const uint8_t transparent = static_cast<uint8_t>(RoomTransparentColour());
    const bool textShown = GetTextState().shown;

    // Strips copied from background to pixels after the loop in one box, from batchLow to
    // batchHigh; once a strip is copied under the text mask, perStrip copies each later strip on
    // its own.
    int batchLow = -1, batchHigh = -1;
    bool perStrip = false;
    // Strips below this one of the loop are drawn already, by a group.
    int drawnUpTo = 0;
    for (int i = 0; i < count; ++i) {
        const int roomStrip = g_target.destStrip + i;
        const int visible = roomStrip - visibleBase;
        // visible grows with i, so once one strip is past the screen every later one is too;
        // strips left of the screen may still lead to visible ones.
        if (visible >= kNumStrips) break;
        if (visible < 0 || roomStrip >= kNumRoomStrips) continue;
        const int strip = first + i;
        const int left = visible * kStripWidth;
        MarkDirtyRect(screen, left, left + kStripWidth - 1, top, static_cast<int>(bottom), 0);

        const StripData data = FindStrip(smap, 4, strip, label, number);
        const int64_t offset = int64_t{top} * kBufferPitch + int64_t{roomStrip} * kStripWidth;
        // Strips are decoded into the background when the screen has one, and straight into the
        // pixels otherwise.
        uint8_t* dst = (background ? background : pixels) + offset;
        // A strip already drawn by a group skips only the decode; its copy and depth planes are
        // still handled here.
        if (i >= drawnUpTo) {
            StripData group[kStripGroup];
            const int drawn =
                CollectStripGroup(smap, first, i, count, g_target.destStrip, visibleBase, group);
            if (drawn > 1) {
                DrawStripsTogether(dst, group, drawn, height, transparent);
                drawnUpTo = i + drawn;
            } else {
                DecodeStrip(dst, data.src, data.end, height, transparent);
            }
        }
        if (background) {
            int maskRows = 0;
            const uint8_t* textMask = textShown ? PlaneAt(0, roomStrip, top, &maskRows) : nullptr;
            // The text mask is used only when it covers the whole band and the strip's box meets
            // the text.
            if (textMask && maskRows >= height &&
                RectOverlapsText(left, top, left + kStripWidth - 1, top + height - 1)) {
                CopyStripUnderTextMask(pixels + offset, background + offset, textMask, height);
                perStrip = true;
            } else if (perStrip) {
                CopyBufferBox(pixels + offset, background + offset, kStripWidth, height);
            } else {
                if (batchLow < 0) batchLow = roomStrip;
                batchHigh = roomStrip;
            }
        }
        // useMask is true here, so a TMSK block, when present, decides how the depth planes are
        // written.
        DrawPlaneStrips(planes, strip, roomStrip, top, height, orMode, true, label, number);
    }
    // Room strips batchLow .. batchHigh are side by side in the buffer, so one box of (batchHigh -
    // batchLow + 1) strip widths copies them all.
    if (batchLow >= 0) {
        const int64_t offset = int64_t{top} * kBufferPitch + int64_t{batchLow} * kStripWidth;
        CopyBufferBox(pixels + offset, background + offset, (batchHigh - batchLow + 1) * kStripWidth, height);
    }
}

void DrawRoomStripsFrom(int first, int count) {
    uint8_t* picture = CurrentRoomPicture();
    if (!picture) return;
    SetCurrentVirtScreen(0);
    const int height = static_cast<int>(GetVirtualScreen(0).height);
    if (height > RoomHeight()) DRISKERROR("Screen Y size %d > Room height %d", height, RoomHeight());
    // first counts visible strips; the picture's strip and the room strip it lands in are the same
    // number, and the band is the whole screen from row 0.
    const int strip = FirstVisibleStrip() + first;
    SetStripDrawTarget(strip, 0, height);
    DrawRoomStrips(picture, strip, count, false, "Room", CurrentRoom());
    if (strip >= 0 && strip < kNumRoomStrips) OrStripActorMask(strip, StripMaskBit(kBackgroundDrawnBit));
}

void DrawRoomBitmap() {
    uint8_t* picture = CurrentRoomPicture();
    if (!picture) return;
    uint8_t* bmap = FindBlockHook(kBMAP, picture);
    if (!bmap) return;
    // Cleared as soon as a BMAP block is found, before anything is drawn.
    SetRedrawMarked(false);
    const VirtualScreen& vs = GetVirtualScreen(0);
    uint8_t* background = ScreenBackground(0);
    const int height = static_cast<int>(vs.height);
    if (!background || height <= 0) return;
    // The whole-room decode is long: the sound output is served before and
    // after it, so that streamed sound is topped up.
    SoundOutput().Service();
    uint8_t* dst = background + int64_t{FirstVisibleStrip()} * kStripWidth;
    const uint8_t* data = bmap + kBlockHeaderSize;
    const uint8_t* end = bmap + BlockSize(bmap);
    // Empty data reads as codec 0, which matches no codec: nothing is drawn, but the restore and
    // depth planes below still run.
    const int codec = data < end ? *data : 0;
    int n = 0;
    if (codec >= kBitmapStepFirst && codec <= kBitmapStepLast) n = codec - 130;
    if (codec >= kBitmapStepOpaqueFirst && codec <= kBitmapStepOpaqueLast) n = codec - 140;
    if (n != 0) {
        DecodeBitmapStepCodec(dst, kBufferPitch, static_cast<int>(vs.width), height, data + 1, end, n,
                              kBitMasks[n]);
    } else if (codec == kBitmapFill) {
        // The fill colour is the byte after the codec, 0 when the block ends first.
        const uint8_t colour = data + 1 < end ? data[1] : 0;
        for (int y = 0; y < height; ++y) std::memset(dst + int64_t{y} * kBufferPitch, colour, vs.width);
    }
    SoundOutput().Service();
    RestoreBackgroundRect(0, 0, static_cast<int>(vs.width) - 1, height - 1);

    const PlaneBlocks planes = FindPlaneBlocks(picture);
    // Each visible strip's depth planes are overwritten, without OR or the TMSK mask.
    for (int s = 0; s < kNumStrips; ++s)
        DrawPlaneStrips(planes, s, FirstVisibleStrip() + s, 0, height, false, false, "Room", CurrentRoom());
}

void DrawObjectBitmap(uint8_t* container, int index, int x, int y, int width, int height) {
    uint8_t* bmap = FindBlockHook(kBMAP, container);
    // A missing BMAP block is reported with the object's index.
    if (!bmap) DRISKERROR("No image for item (%d)?", index);
    const uint8_t* data = bmap + kBlockHeaderSize;
    const uint8_t* end = bmap + BlockSize(bmap);
    const int codec = data < end ? *data : 0;
    if (codec != kObjectBitmapRle && codec != kObjectBitmapRleToo) return;
    const VirtualScreen& vs = GetVirtualScreen(0);
    uint8_t* background = ScreenBackground(0);
    const int visibleLeft = FirstVisibleStrip() * kStripWidth;
    // x is moved so the first visible column is column 0 of the image's target; no clip rectangle
    // is given.
    if (background && vs.height > 0)
        DrawRleImageClipped(background + visibleLeft, RleCodes{data + 1, end}, static_cast<int32_t>(vs.width),
                            static_cast<int32_t>(vs.height), x - visibleLeft, y, width, height, nullptr);
    // The restored box is cut to the buffer's columns and taken to screen columns: with x =
    // visibleLeft - 5 and width 20, left is 0 and right 14.
    const int64_t left = std::max<int64_t>(x, visibleLeft) - visibleLeft;
    const int64_t right =
        std::min<int64_t>(int64_t{x} + width - 1, visibleLeft + kBufferPitch - 1) - visibleLeft;
    if (left > right || width <= 0 || height <= 0) return;
    // The bottom row is summed in 64 bits and capped at INT32_MAX, so a large y plus height can't
    // overflow.
    RestoreBackgroundRect(static_cast<int>(left), y, static_cast<int>(right),
                          static_cast<int>(std::min<int64_t>(int64_t{y} + height - 1, INT32_MAX)));
}

void ResetRoomStrips() {
    // Back to strip 0, top 0 and a band of no rows.
    g_target = StripTarget{};
}
