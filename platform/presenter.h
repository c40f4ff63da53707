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

// What the screen is and which ways of showing 8-bit pictures it has. Here
// one plane of 8 bits, no palette device (the window surface takes true
// colours), and the presenter itself, which serves the DIB-section and the
// stretched-bits back ends; there are no WinG and no DrawDib libraries.
// Tests put other screens in its place.
struct DisplaySystem {
    int planes = 1;
    int bitsPerPixel = 8;
    int paletteSize = 0;      // entries of the hardware palette; 0: none
    int reservedColours = 0;  // static colours the palette device keeps
    int colourCount = -1;     // colours of the device; -1: more than a palette holds
    bool winG = false;
    bool dibSections = true;
    bool drawDib = false;
    // Whether each back end (1 WinG, 2 stretched bits, 3 DIB section,
    // 4 DrawDib) starts once chosen.
    bool starts[5] = {true, true, true, true, true};
};
DisplaySystem ScreenDisplaySystem();
// Tests: nullptr restores the real one. Kept over ResetPresenter.
void UseDisplaySystem(const DisplaySystem* system);

// Colours first..last of 256 RGB triples.
void SetPresenterPalette(const uint8_t* colours, int first, int last);
// Makes a 640 x 480 top-down 8-bit back buffer the picture and shows the
// rectangles of it that changed, with one update of the window for the whole
// list.
void PresentRects(const uint8_t* back, const PictureRect* rects, int count, int zoomX, int zoomY);
// The same for a 640 x 480 top-down back buffer of 5-5-5 pixels (red in bits
// 10-14), which then becomes the picture; the palette plays no part in it.
void PresentRects16(const uint16_t* back, const PictureRect* rects, int count, int zoomX, int zoomY);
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
// The kept 5-5-5 picture, or nullptr when the kept picture is 8-bit.
const uint16_t* PresentedPicture16();
const uint8_t* PresentedPalette();
// Writes the kept picture as an 8-bit indexed BMP file with its palette (a
// 5-5-5 picture as a 16-bit BMP); false when the file cannot be written.
bool WritePresentedPicture(const char* path);

void ResetPresenter();

}  // namespace platform
