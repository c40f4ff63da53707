// Image draws beyond the plain one: turned by a quarter turn, scaled and
// turned by any angle (through the warp), and a raw source image copied
// through a mask image.
#pragma once

#include <cstdint>

#include "core/rect.h"
#include "gfx/pixel_buffers.h"

// State of image turned a quarter turn clockwise with its top-left at (x, y):
// it covers (x, y, x + height - 1, y + width - 1), and nothing is drawn when
// the clip rectangle misses that. A run-length state is drawn turned as it is
// decoded; any other is drawn into a new buffer first and copied turned
// (system variable 117's colour left transparent, unless it is -1). Flags
// 0x400 and 0x800 flip the image before the turn. The destination is the
// target, else screen 0 (pixel buffer with flag 16, else the background,
// whose rectangle is then restored to the screen; with 16 it is only marked
// dirty). Shadow, angle and scale are not used.
void DrawWizRotated90(int image, int state, int32_t x, int32_t y, int shadow, int32_t angle, int32_t scale,
                      const Rect* clip, int32_t flags, const BitmapRef* target, const uint8_t* paletteMap);

// State of image centred on (x, y), scaled by scale / 256 and turned by angle
// degrees. At scale 256 the right angles are drawn exactly (the angle taken
// modulo 360, non-negative), at the top-left of the turned corners' box: 0 as
// the plain draw, 180 as the plain draw with both flips toggled, 90 as the
// quarter turn, 270 as the quarter turn with both flips toggled; builds
// without the quarter turn warp these too. Any other case warps the image
// onto its four corners, system variable 117's colour transparent, the shadow
// image's "XMAP" as mixing table.
void DrawWizRotatedScaled(int image, int state, int32_t x, int32_t y, int shadow, int32_t angle,
                          int32_t scale, const Rect* clip, int32_t flags, const BitmapRef* target,
                          const uint8_t* paletteMap);

// Copies the pixels of a raw source state (of the destination's size) into
// the target, else screen 0 (pixel buffer with flag 16, else the background),
// wherever the mask state (run-length or mask rows) placed at (x, y) is
// opaque; flags 0x400 and 0x800 flip the mask. Drawn to screen 0 without flag
// 32, the mask's rectangle is restored to the screen, or only marked dirty
// with flags 8 or 16. Fatal: "Source image %d must be uncompressed.", "Image
// %d missing data block", "Source image %d and dest image size mismatch
// (%d,%d) need (%d,%d)", "Mask image %d must be a maskable compression
// type.". Builds without the masked draw draw nothing.
void DrawWizMasked(int maskImage, int state, int32_t x, int32_t y, int sourceImage, int sourceState,
                   int32_t flags, int palette, const Rect* clip, const BitmapRef* target);
