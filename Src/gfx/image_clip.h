// Placing an image on a buffer: the clipping rule that the run-length and
// raw drawers share, the flips, and the row loop of the masked copies, which
// lays a mask's rows, clipped and flipped, over the destination.
#pragma once

#include <cstdint>

#include "core/rect.h"
#include "gfx/pixel_buffers.h"

// Draw flags that flip an image: in x, in y.
inline constexpr int32_t kWizFlagMirrorX = 0x400;
inline constexpr int32_t kWizFlagMirrorY = 0x800;

// Places a w x h image at (x, y) on a buffer of bufferWidth x bufferHeight:
// the destination rectangle (x, y, x + w - 1, y + h - 1) is cut to the clip
// rectangle, itself first cut to the buffer (the buffer alone without one), and
// the source rectangle (0, 0, w - 1, h - 1) loses as much on each side.
// Answers false, leaving both untouched, when nothing remains to draw.
bool ClipImagePlacement(int32_t bufferWidth, int32_t bufferHeight, const Rect* clip, int32_t x, int32_t y,
                        int32_t w, int32_t h, Rect& dst, Rect& src);

// Row worker of the masked copy: copies source pixels to the destination where
// the mask row's codes are opaque, after passing skip pixels, for count pixels.
using MaskRowWorker = void (*)(uint8_t* dst, const uint8_t* src, const uint8_t* codes, const uint8_t* end,
                               int32_t skip, int32_t count, const void* workerArg);

// The row loop of the masked copies: passes the mask rows above maskRect by
// their byte counts, then hands each row of maskRect that is not empty to the
// worker with the destination at (dstRect.left, dstRect.top) and the source at
// srcPoint. Both move by their pitch per row, upwards when dstRect.top lies
// below dstRect.bottom (the rectangle is then walked from top to bottom in
// mask rows but from bottom to top in the buffers).
void DrawMaskCopyRows(uint8_t* dst, int32_t dstPitch, const Rect& dstRect, const uint8_t* src,
                      int32_t srcPitch, int32_t srcBytesPerPixel, Point srcPoint, RleCodes maskRows,
                      const Rect& maskRect, const void* workerArg, MaskRowWorker worker);

// The masked copy's rows placed and flipped: d is the clipped destination
// rectangle and m the mask rectangle cut by as much (not yet mirrored). Flag
// 0x400 mirrors m within a maskWidth-wide mask and lays each row from d's
// right edge leftwards through the mirrored worker; 0x800 mirrors m within a
// maskHeight-high mask and lays the rows from d's bottom upwards. The source
// (srcPitch = the destination's pitch) is read at the same place.
void DrawMaskRowsPlaced(uint8_t* dst, int32_t pitch, const uint8_t* src, RleCodes maskRows, const Rect& d,
                        Rect m, int32_t maskWidth, int32_t maskHeight, int32_t flags, const void* workerArg,
                        MaskRowWorker forward, MaskRowWorker mirrored);
