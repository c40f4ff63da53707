// The presenter: the one place where the game's picture reaches the window.
// It keeps the 640 x 480 picture (8-bit palette indices: the back buffer last
// presented, which stays alive and unchanged outside the copy) and its 256
// colours, headless too, and paints rectangles of it into the window
// surface: each pixel converted through a 256-entry lookup of the surface's
// pixel format, replicated by the zoom, the picture centred in the client
// area.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr int kPictureWidth = 640;
inline constexpr int kPictureHeight = 480;

// Inclusive rectangle of the picture.
struct PictureRect {
    int left, top, right, bottom;
};

// Colours first..last of 256 RGB triples.
void SetPresenterPalette(const uint8_t* colours, int first, int last);
// Makes a 640 x 480 top-down 8-bit back buffer the picture and shows the
// rectangles of it that changed, with one update of the window for the whole
// list.
void PresentRects(const uint8_t* back, const PictureRect* rects, int count, int zoomX, int zoomY);
// Paints the window area left..right-1 x top..bottom-1 (client coordinates)
// again from the kept picture, the area first widened to whole zoomed
// pixels; the borders around the centred picture are black.
void PaintRect(int left, int top, int right, int bottom, int zoomX, int zoomY);
// The window area that PaintRect paints for a client rectangle: its edges
// moved out to whole zoomed pixels of a picture whose top-left corner lies at
// offsetX, offsetY.
void SnapToZoom(int* left, int* top, int* right, int* bottom, int zoomX, int zoomY, int offsetX, int offsetY);

// The kept picture and its colours (768 bytes).
const uint8_t* PresentedPicture();
const uint8_t* PresentedPalette();
// Writes the kept picture as an 8-bit indexed BMP file with its palette;
// false when the file cannot be written.
bool WritePresentedPicture(const char* path);

void ResetPresenter();

}  // namespace platform
