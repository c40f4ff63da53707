// Drawing on the virtual screens in logical-screen coordinates: boxes,
// pixels and lines, the pixel read, and screen 0's band handed out as a
// bitmap. The band that a y coordinate falls in takes the drawing; what lies
// outside the bands or the 640 columns is cut away, so nothing is written
// outside a buffer whatever the coordinates.
#pragma once

#include <cstdint>
#include <functional>

#include "core/rect.h"
#include "gfx/pixel_buffers.h"

// Special colours of the box and the pixel: copy from the background to the
// screen, or from the screen to the background, instead of a fill.
inline constexpr int32_t kColourCopyBox = -1;
inline constexpr int32_t kColourRestoreRows = 8192;
inline constexpr int32_t kColourSaveRows = 16384;
// A colour with this bit also goes to the background buffer.
inline constexpr int32_t kColourAlsoBackground = 0x8000;

// Fills or copies the box (edges inclusive, corners in any order) on the
// screen that holds y1; nothing when none does. Colours below 0 and above 256
// are the special ones and only screen 0 takes them (fatal "Special colors
// only to main window" elsewhere); any other colour fills with its low byte.
void DrawBufferBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour);
// One pixel at (x, y) with the colour's low byte, or the special colours 8192
// and 16384; nothing outside 0 <= x < 640 or the bands.
void PutBufferPixel(int32_t x, int32_t y, int32_t colour);
// The pixel at (x, y) of the screen buffer (which = 0) or the background
// buffer; -1 outside 0 <= x < 640, outside the bands, or for the background
// of a band that has none.
int32_t GetBufferPixel(int32_t which, int32_t x, int32_t y);

// Modes of DrawBufferLine: plot pixels, draw an image.
inline constexpr int32_t kLineModePixels = 1;
inline constexpr int32_t kLineModeImage = 3;
// Plots a line from (x1, y1) to (x2, y2) at the points WalkBufferLine
// visits. In the image mode state 0 of image value is drawn at each point
// (DrawWiz); in any other mode each point is PutBufferPixel with value as its
// colour.
void DrawBufferLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t step, int32_t mode,
                    int32_t value);

// A point of a walked line, and, for a line that draws an image at its
// points, the image's width (along x) or height (along y).
using LinePointVisitor = std::function<void(int32_t x, int32_t y)>;
using LineImageReach = std::function<int32_t(bool alongX)>;
// Visits the points of a line from (x1, y1) to (x2, y2): the start, then
// every step-th of the moves along the line (|step|, 0 counting as 1) and
// always its end. Past the start only the points that can show are visited:
// those whose longer-axis coordinate lies on the 640 columns or the bands'
// rows. With imageReach, asked once for the longer axis after the start, the
// image drawn at each point goes onto screen 0: points are visited from as
// far left of or above it as the image is wide or high, and down to screen
// 0's last row. The walk is worked out from the move count, so however far
// apart the ends lie only the points that can show are visited.
void WalkBufferLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t step,
                    const LinePointVisitor& visit, const LineImageReach& imageReach = {});
// The coordinates along x and along y between which a walked line's points
// are visited (ends included); only the line's longer axis is looked at.
struct LineWindow {
    int64_t xLo, xHi, yLo, yHi;
};
// The same walk as WalkBufferLine, past the start visiting only the points
// whose longer-axis coordinate lies in the window: for a caller whose drawing
// at a point reaches past the screens' edges in its own way.
void WalkBufferLineIn(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t step, const LineWindow& window,
                      const LinePointVisitor& visit);

// Screen 0's pixel buffer (background: its background buffer) from the
// visible area's start, as wide and high as the band; makes screen 0 current.
// The pixels are null when the buffer does not exist.
void GetScreenBitmap(BitmapRef& ref, bool background);

// After a draw onto screen 0: the part of r that lies on the screen's band is
// copied from the background to the screen, or, with markOnly, only marked
// dirty.
void ShowScreenRect(Rect r, bool markOnly);
