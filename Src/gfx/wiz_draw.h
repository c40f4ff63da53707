// Drawing image states: onto the room's screen or background buffer, into a
// bitmap of the caller's, into a new buffer returned to the caller or kept
// for the printer, or as opaque pixels into depth plane 1; with the image's
// palette, its remap table, a shadow image's mixing table, a script palette,
// clipping and flips. The draw flag word says which.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/rect.h"
#include "gfx/palettes.h"
#include "gfx/pixel_buffers.h"
#include "gfx/rle_rows.h"
#include "gfx/wiz_image.h"

// Draw flags (kWizFlagRemap, kWizFlagMirrorX and kWizFlagMirrorY are in
// rle_rows.h).
inline constexpr int32_t kWizFlagLoadPalette = 1;     // the state's "RGBS" becomes the current palette
inline constexpr int32_t kWizFlagPrint = 4;           // drawn into a new buffer kept for the printer
inline constexpr int32_t kWizFlagMarkOnly = 8;        // background drawn, the area only marked dirty
inline constexpr int32_t kWizFlagForeground = 16;     // screen 0's pixel buffer instead of its background
inline constexpr int32_t kWizFlagNewBuffer = 32;      // drawn into a new buffer returned to the caller
inline constexpr int32_t kWizFlagWarp = 0x40;         // warped onto a polygon
inline constexpr int32_t kWizFlagSetDepth = 0x80;     // run-length: opaque pixels set depth plane 1's bits
inline constexpr int32_t kWizFlagClearDepth = 0x100;  // run-length: opaque pixels clear them

// Draws state of the image in glob (type, number) with its top-left at (x,
// y). The destination is a new buffer of the image's size with flags 4 or 32
// (filled with system variable 117's colour with 32), else the target when
// given (nothing is marked dirty), else screen 0 from its visible area. A clip
// rectangle (not with flags 4 and 32) cuts the destination. A shadow image
// lends its "XMAP" as the mixing table; flag 2 takes the state's "RMAP"
// instead, rebuilt first when its stamp is stale. A palette map other than
// the current palette's own remaps a run-length state (builds with palette
// maps only). Drawn to screen 0, the image's rectangle is copied from the
// background to the screen, or only marked dirty with flags 8 or 16.
// Answers the destination's pixels (the new buffer, which the caller frees
// with PM_free, for flag 32); 0 for a print, for a clip that leaves nothing
// and when no buffer could be had (with the warning "Not enough for image
// operation (print / other)"). A print's buffer, cleared before the draw,
// waits with the current palette until TakeWizPrintPictures.
uint8_t* DrawWizImage(int type, int number, int state, int32_t x, int32_t y, int shadow, const Rect* clip,
                      int32_t flags, const BitmapRef* target, const uint8_t* paletteMap);
// DrawWizImage without a shadow image for a state whose header the caller
// has read (its values: the image may have moved since).
uint8_t* DrawWizImageWithHeader(const WizHeader& header, int type, int number, int state, int32_t x,
                                int32_t y, const Rect* clip, int32_t flags, const BitmapRef* target,
                                const uint8_t* paletteMap);

// DrawWizImage for image (glob type 19) with the map of script palette
// palette (0: none). Without a clip rectangle, and unless flags has 4 or 32,
// the image clip rectangle cuts the draw while it is enabled. With flag 0x40
// x names a polygon that the state is warped onto (y is not used) and nothing
// is answered.
uint8_t* DrawWiz(int image, int state, int32_t x, int32_t y, int32_t flags, int shadow, const Rect* clip,
                 int palette, const BitmapRef* target);

// The image clip rectangle: set and enabled, or disabled.
void SetWizClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
void ClearWizClipRect();
// Whether the image clip rectangle is enabled, and the rectangle then.
bool GetWizClipRect(Rect* rect);

// A picture that a draw with flag 4 made for the printer: width x height
// 8-bit pixels, top-down, in a buffer that the taker frees with PM_free, and
// the 256 RGB triples of the palette current when it was drawn.
struct WizPrintPicture {
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    std::array<uint8_t, kPaletteColours * 3> colours{};
};
// Takes the pictures that print draws made since the last take, oldest
// first. Drawing stops at the picture: the commands that draw with flag 4,
// and the frame after it drew the queued draws, hand them to the printer.
std::vector<WizPrintPicture> TakeWizPrintPictures();

// Forgets the image clip rectangle, the queued draws and the pictures
// nobody took (restart and tests).
void ResetWizDrawing();
