// The kernels of costume aux frames: background-copy rows (the run-length
// rows of images whose copy runs take their pixels from the background
// buffer), the full-width 32-colour stream and the delta stream against the
// background. Each is bounded by the end of its codes.
#pragma once

#include <cstdint>

#include "core/rect.h"
#include "gfx/pixel_buffers.h"

// Background-copy rows of a w x h frame at (x, y) on a width x height buffer,
// clipped by the shared rule; background has the destination's layout.
void DrawAuxBackgroundRle(uint8_t* dst, const uint8_t* background, RleCodes codes, int32_t width,
                          int32_t height, int32_t x, int32_t y, int32_t w, int32_t h, const Rect* clip);

// The 32-colour stream over pixelCount pixels; colours holds 32 entries.
// The first pixels are decoded without being written, pixel first on lands
// at dst. A run stops at the pixel count.
void DecodeAuxRle32(uint8_t* dst, const uint8_t* colours, RleCodes codes, int64_t first, int64_t pixelCount);

// The delta stream over pixelCount pixels: copy runs take the pixels of
// background at the same place. A run stops at the pixel count.
void DecodeAuxDelta(uint8_t* dst, const uint8_t* background, const uint8_t* colours, RleCodes codes,
                    int64_t pixelCount);
