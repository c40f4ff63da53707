// Images made by the engine: a capture of an area of screen 0, and a blank
// raw image whose pixels the caller fills (video frames).
#pragma once

#include <cstdint>

#include "core/rect.h"

// Builds glob (type, number) from the rectangle of screen 0's pixel buffer
// (its background buffer when fromBackground), cut to the screen, with the
// current palette: run-length rows when compress (system variable 117 the
// transparent colour), else raw. A rectangle wholly outside screen 0 is fatal
// "Capture rect invalid (%-4d,%4d,%-4d,%4d)".
void CaptureWizImage(int type, int number, int32_t left, int32_t top, int32_t right, int32_t bottom,
                     bool fromBackground, bool compress);

// Parts of a blank raw image besides its header and data.
inline constexpr int32_t kRawWizPalette = 1;  // "RGBS": the current palette
inline constexpr int32_t kRawWizSpot = 2;     // "SPOT": the given point or (0, 0)
inline constexpr int32_t kRawWizRemap = 8;    // "RMAP": stamp 0, identity

// Allocates image (glob type 19) as a raw width x height image of the given
// parts with its pixels left unwritten, sets system variable 119 to 0 and
// answers the glob. A side of 0 or less or a size beyond the heap sets 119 to
// -1 and answers 0. Bits per pixel other than 8 are fatal "Raw image invalid
// pixel size %d".
uint8_t* CreateRawWizImage(int image, int32_t width, int32_t height, int32_t parts, int32_t bitsPerPixel,
                           const Point* spot);
