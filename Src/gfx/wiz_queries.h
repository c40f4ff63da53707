// Questions about image states: a pixel, a hit test, the raw bitmap and the
// colour histogram. Each takes the glob (type, number) that holds the image,
// or an image number (glob type 19).
#pragma once

#include <cstdint>

#include "core/rect.h"
#include "gfx/pixel_buffers.h"

// Always 0.
int32_t GetImageInfoStub(int32_t a, int32_t b);

// The pixel at (x, y) of the state. Outside the image, on a transparent
// run-length pixel, for a compression other than 0..3 or without its data:
// system variable 117. Raw states (compression 0, 2, 3) are read as width x
// height bytes. Fatal "%s %d missing header" without "WIZH".
int32_t GetWizPixelGlob(int type, int number, int state, int32_t x, int32_t y);
int32_t GetWizPixel(int image, int state, int32_t x, int32_t y);

// 1 when the state's pixel at (x, y) is opaque, else 0. Flags 0x400 and 0x800
// first mirror x and y inside the image. Outside the image 0; run-length:
// opaque by its codes; raw: the byte differs from system variable 117 (raw
// data shorter than the image: 0); other compressions 0. Fatal "%s %d missing
// header" without "WIZH", "%s %d missing data block" without "WIZD".
int32_t WizHitTestGlob(int type, int number, int state, int32_t x, int32_t y, int32_t flags);
int32_t WizHitTest(int image, int state, int32_t x, int32_t y, int32_t flags);

// The pixels of a raw state (compression 0, 2 or 3) as a bitmap, and true;
// false for other compressions, without "WIZH" or without its full data.
bool GetWizRawBitmapGlob(int type, int number, int state, BitmapRef& bitmap);
bool GetWizRawBitmap(int image, int state, BitmapRef& bitmap);

// Adds 1 to counts[pixel] for every pixel of rect, cut to the bitmap
// (nothing when they are disjoint).
void AccumulateHistogram(int32_t* counts, const BitmapRef& bitmap, const Rect& rect);

// A new 256-element array of the state's colour counts inside rect (the
// whole state without one), held in variable 0 and answered as its handle.
// Variable 0 is set to 0 first; 0 when no array could be made. A rect that
// misses the state answers the array uncounted. Compressions other than 0
// and 1 warn "Unable to return histogram for type %d" and count nothing.
int32_t GetWizHistogram(int image, int state, const Rect* rect);
