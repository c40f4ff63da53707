// Blank raw images and the raw bitmap of an image state, which video frames
// are decoded into.
#pragma once

#include <cstdint>

#include "core/rect.h"
#include "gfx/pixel_buffers.h"

// Parts of a blank raw image besides its header and pixels.
inline constexpr int32_t kRawPartPalette = 1;
inline constexpr int32_t kRawPartSpot = 2;
inline constexpr int32_t kRawPartRemap = 8;

// Makes image glob image a raw image of width x height with the parts asked
// for (the current palette, the spot or (0, 0), an identity remap stamped 0);
// its pixels are left to the caller. Bits other than 8 are fatal "Raw image
// invalid pixel size %d". A side of 0 or less or a size the heap cannot hold
// sets system variable 119 to -1 and answers false; else 119 is 0.
bool CreateRawWizImage(int32_t image, int32_t width, int32_t height, int32_t parts, int32_t bits,
                       const Point* spot);
// The pixels of state's raw data (compression 0, 2 or 3) as a bitmap; false
// for another compression or without "WIZH" or "WIZD".
bool GetWizRawBitmap(int32_t image, int32_t state, BitmapRef* bitmap);
