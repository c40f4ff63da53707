// Screen copy: the dirty strips of a virtual screen turned into a short list
// of rectangles, and those rectangles copied from the virtual screens into the
// display's 640 x 480 back buffer, 8-bit as they are or, on displays without a
// palette, converted to 16-bit 5-5-5 colour through a smoothing filter that
// blends each pixel with its four neighbours.
#pragma once

#include <cstdint>

inline constexpr int kMaxDirtyRects = 128;
inline constexpr int kBackBufferWidth = 640;
inline constexpr int kBackBufferHeight = 480;

// Inclusive coordinates; top and bottom relative to the screen's band until
// UpdateBackBuffer makes them absolute.
struct DirtyRect {
    int32_t screen;
    int32_t left, top, right, bottom;
};

// ClearDirtyRects (display.h) empties the list.
// Appends an entry while fewer than 128 are listed (later ones are dropped);
// with clip, the rectangle is held within the band of the screen.
void AddDirtyRect(int screen, int left, int top, int right, int bottom, bool clip);
int DirtyRectCount();
const DirtyRect* DirtyRects();

// Reads and cleans the dirty strips of the screen and lists their
// rectangles; answers whether it added one.
bool StripsToRects(int screen);

// The back buffer the rectangles are copied into: 640 x 480, 8-bit pixels
// (smoothing off) or 16-bit 5-5-5 ones (smoothing on), rows top-down or
// bottom-up.
struct BackBuffer {
    uint8_t* pixels8 = nullptr;
    uint16_t* pixels16 = nullptr;
    bool bottomUp = false;
};
// Copies every listed rectangle into the back buffer and makes the entries
// absolute (mirrored for a bottom-up buffer; grown by one pixel where
// smoothed). Into a buffer of 8-bit pixels, the rectangles of filledScreen
// are filled with colour instead, the picture it would show if all its
// pixels held that colour (a screen without pixels stays unshown all the same).
void UpdateBackBuffer(const BackBuffer& back, int filledScreen = -1, uint8_t colour = 0);

// The smoothing settings' defaults ("DarkThreshold", "SmoothMulA",
// "SmoothMulB"), also the state when smoothing is off.
inline constexpr int kDefaultDarkThreshold = 48;
inline constexpr int kDefaultSmoothMulA = 24;
inline constexpr int kDefaultSmoothMulB = 10;
// Smoothing settings; weights whose sum A + 4 B is not 64 are reported and
// replaced by the defaults.
void SetSmoothing(bool on, bool smoothDark, int darkThreshold, int mulA, int mulB);
bool SmoothingOn();
// Rebuilds the smoothing tables from 256 RGB triples.
void BuildSmoothingTables(const uint8_t* colours);
// Converts height - 1 rows of width pixels; source rows are 640 bytes apart,
// destination rows 640 pixels apart, upward in a bottom-up back buffer.
void ConvertTo16BitSmoothed(uint16_t* dst, const uint8_t* src, int width, int height, bool bottomUp);

// Forgets the list and the smoothing state.
void ResetScreenCopy();
