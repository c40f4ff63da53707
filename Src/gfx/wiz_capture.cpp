/*
 * Turns pixels into image globs in two ways. CaptureWizImage clips a rectangle of the screen or
 * background bitmap, copies it into a temporary buffer and passes it to BuildWizImage, raw or
 * run-length encoded. CreateRawWizImage allocates an 8-bit raw image glob and writes its block
 * headers, with optional palette, spot and identity remap blocks, but leaves the pixel bytes
 * unwritten. Bad capture input raises DRISKERROR, while CreateRawWizImage reports through the
 * failure flag global: -1 when it refuses, 0 when it allocates.
 */
#include "gfx/wiz_capture.h"

#include <cstring>

#include "core/error_report.h"
#include "gfx/buffer_draw.h"
#include "gfx/palettes.h"
#include "gfx/pixel_kernels.h"
#include "gfx/rle_encoder.h"
#include "gfx/wiz_image.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/block_finder.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "system/tracked_memory.h"

namespace {

constexpr int64_t kRawWizFixedBytes = 28 + 8;  // "AWIZ" and "WIZH", then the "WIZD" header

}  // namespace

void CaptureWizImage(int type, int number, int32_t left, int32_t top, int32_t right, int32_t bottom,
                     bool fromBackground, bool compress) {
    BitmapRef screen;
    GetScreenBitmap(screen, fromBackground);
    Rect r{left, top, right, bottom};
    Rect bounds;
    SetRectFromSize(bounds, screen.width, screen.height);
    // The rectangle is inclusive and is clipped to the bitmap; a bitmap with no pixels, or a
    // rectangle that ends up empty or lies fully outside, is an error.
    if (!screen.pixels || IsRectEmpty(bounds) || !ClipRect(r, bounds) || IsRectEmpty(r))
        DRISKERROR("Capture rect invalid (%-4d,%4d,%-4d,%4d)", left, top, right, bottom);
    // A bad image number is refused as the allocation would refuse it, but
    // before the area below is taken.
    CheckGlob("Allocating", type, number);
    // The screen's buffer is a glob and moves when the new image is
    // allocated: the area is taken out of it first.
    const int32_t w = r.right - r.left + 1, h = r.bottom - r.top + 1;
    // Width and height count both edges, so left 10 to right 19 gives 10 columns; the byte count
    // is multiplied in size_t.
    auto* area =
        static_cast<uint8_t*>(PM_malloc(static_cast<size_t>(w) * static_cast<size_t>(h), "Capture area"));
    if (!area) DRISKERROR("Capture rect invalid (%-4d,%4d,%-4d,%4d)", left, top, right, bottom);
    BlitRawRect(BitmapRef{area, w, h}, Point{0, 0}, screen, r);
    BuildWizImage(area, w, h, GetCurrentPalette(), nullptr, compress ? kWizRle : kWizRaw, type, number,
                  GetGlobalVar(kVarTransparentColour));
    // The temporary area is freed only after BuildWizImage has read it.
    PM_free(area);
}

uint8_t* CreateRawWizImage(int image, int32_t width, int32_t height, int32_t parts, int32_t bitsPerPixel,
                           const Point* spot) {
    if (bitsPerPixel != 8) DRISKERROR("Raw image invalid pixel size %d", bitsPerPixel);
    // Sixty-four bits keep a large width times height from wrapping before it is checked against
    // the heap.
    const int64_t pixels = int64_t{width} * height;
    // For example, 100 by 50 with only the palette part gives 36 plus the palette block plus 5000
    // bytes.
    const int64_t size = kRawWizFixedBytes + ((parts & kRawWizPalette) ? kWizPaletteBlockSize : 0) +
                         ((parts & kRawWizSpot) ? kWizSpotBlockSize : 0) +
                         ((parts & kRawWizRemap) ? kWizRemapBlockSize : 0) + pixels;
    // Non-positive sizes, or a total larger than the whole heap, fail softly with a null result.
    if (width <= 0 || height <= 0 || size > HeapTotalSize()) {
        SetGlobalVar(kVarFailureFlag, -1);
        return nullptr;
    }
    uint8_t* glob = AllocateGlob(kGlobImages, image, static_cast<int32_t>(size));
    SetGlobalVar(kVarFailureFlag, 0);

    // The outer block's size covers the whole glob, headers included.
    uint8_t* out = PutBlockHeader(glob, kWizId, static_cast<uint32_t>(size));
    out = PutBlockHeader(out, kWizHeaderId, kWizHeaderBlockSize);
    // The header payload is encoding, width and height as little-endian 32-bit words; out then
    // skips to the end of that block.
    WriteLE32(out, static_cast<uint32_t>(kWizRaw));
    WriteLE32(out + 4, static_cast<uint32_t>(width));
    WriteLE32(out + 8, static_cast<uint32_t>(height));
    out += kWizHeaderBlockSize - kBlockHeaderSize;
    if (parts & kRawWizPalette) {
        out = PutBlockHeader(out, kWizPaletteId, kWizPaletteBlockSize);
        // Only the RGB bytes of the current palette are stored.
        std::memcpy(out, GetCurrentPalette(), kPaletteRgbBytes);
        out += kPaletteRgbBytes;
    }
    if (parts & kRawWizSpot) {
        out = PutBlockHeader(out, kWizSpotId, kWizSpotBlockSize);
        // With no spot given, 0,0 is written.
        WriteLE32(out, static_cast<uint32_t>(spot ? spot->x : 0));
        WriteLE32(out + 4, static_cast<uint32_t>(spot ? spot->y : 0));
        out += 8;
    }
    if (parts & kRawWizRemap) {
        out = PutBlockHeader(out, kWizRemapId, kWizRemapBlockSize);
        WriteLE32(out, 0);
        // After a zero word, each palette index maps to itself.
        for (int i = 0; i < kPaletteColours; ++i) out[4 + i] = static_cast<uint8_t>(i);
        out += kWizRemapBlockSize - kBlockHeaderSize;
    }
    // The data header counts the pixel bytes plus itself; those bytes follow it in the returned
    // glob.
    PutBlockHeader(out, kWizDataId, static_cast<uint32_t>(pixels + kBlockHeaderSize));
    return glob;
}
