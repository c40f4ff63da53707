// Warping an image state onto four destination points: onto a polygon of the
// polygon table, or onto the corners of a scaled or turned draw.
#pragma once

#include <cstdint>

#include "core/rect.h"
#include "gfx/pixel_buffers.h"
#include "gfx/wiz_image.h"

// Warps state of image (glob type 19) onto the four points. The source is the
// state's raw pixels ("%s %d missing data" is fatal without them), or, for a
// compressed state, a palette map or flags 2, 0x400 or 0x800, the state first
// drawn into a new buffer (none: 0). The destination is the target, else
// screen 0 (its pixel buffer with flag 16, else its background; "Missing
// drawing buffer?" is fatal without one). Texels of the transparent colour
// (-1: none) are skipped; with a mixing table every pixel d under texel t
// becomes table[t x 256 + d] instead. Drawn to screen 0, the points' box is
// marked dirty (flag 16) or restored from the background. Answers 1 when
// drawn (nothing drawn by a clip counts), 0 when no plan or buffer could be
// had (the warning "Unable to warp bitmap\n" for the plan).
int WarpImage(int image, int state, const Point* points, int32_t flags, int32_t transparent, const Rect* clip,
              const BitmapRef* target, const uint8_t* paletteMap, const uint8_t* table);
// WarpImage for a state whose header the caller has read (its values: the
// image may have moved since; nullptr when the state has none).
int WarpImageWithHeader(const WizHeader* header, int image, int state, const Point* points, int32_t flags,
                        int32_t transparent, const Rect* clip, const BitmapRef* target,
                        const uint8_t* paletteMap, const uint8_t* table);

// WarpImage onto the first four points of polygon id, unclipped, with the
// shadow image's "XMAP" as mixing table (none without a shadow image).
// Fatal "Polygon %d not defined" when no slot has the id.
int WarpImageToPolygon(int image, int state, int32_t id, int32_t flags, int32_t transparent,
                       const BitmapRef* target, const uint8_t* paletteMap, int shadow);

// The payload of the shadow image's "XMAP" with both images made resident
// first, so that drawing the image moves neither; nullptr without a shadow
// image or without "XMAP".
const uint8_t* GetShadowMixingTable(int image, int shadow);
