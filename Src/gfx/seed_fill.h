// The seed fill: a region of connected pixels of one colour, four-way
// connected, filled with another colour by the span-stack scan-line method.
// The fill's state and its span stack are tracked blocks ("Flood state 1",
// "Flood state 2") taken for the fill and freed after it; the stack starts
// with two entries per bitmap row and grows when a region needs more, so
// that every run of the region is filled.
#pragma once

#include <cstdint>

#include "core/rect.h"
#include "gfx/pixel_buffers.h"

// Fills the region of pixel (x, y)'s colour, inside clip (the whole bitmap
// when null; the clip is cut to the bitmap), with the colour's low byte.
// Answers 0 when its memory was refused (the region may then be filled in
// part), else 1. bounds receives the box of what was filled and is left
// untouched when nothing was: a point outside the bitmap or a pixel that
// already has the fill colour fills nothing.
int32_t FloodFillBitmap(const BitmapRef& ref, int32_t x, int32_t y, int32_t colour, const Rect* clip,
                        Rect* bounds);

// The seed fill on screen 0 at (x, y) of its band: on the background buffer
// when the colour has bit 0x8000 (and the filled box is then restored to the
// screen), else on the screen buffer (and the box marked dirty). The clip
// defaults to the band. System variable 119 := 0 when the fill's memory was
// refused, else 1.
void FloodFill(int32_t x, int32_t y, int32_t colour, const Rect* clip);
