// The display as the engine sees it.
#pragma once

#include <cstdint>

// Starts the display (once; a second call answers true at once); false when
// the start must end. Called by PlatformInit.
bool InitDisplay();
// Gives the display up; called by PlatformShutdown.
void DeinitDisplay();
// The display back ends, by the numbers the settings give them: "DisplayAPI"
// asks for one (or for any), "GDIAPI" records the one in use.
inline constexpr int kDisplayApiAny = -1;
inline constexpr int kDisplayApiWinG = 1;
inline constexpr int kDisplayApiStretchedBits = 2;
inline constexpr int kDisplayApiDibSection = 3;
inline constexpr int kDisplayApiDrawDib = 4;
// What DisplayApi answers before the start.
inline constexpr int kDisplayApiNone = -1;
// The back end in use, or kDisplayApiNone.
int DisplayApi();
// 1 shifted left by the screen's planes x bits per pixel (at most 2^24).
int GetDisplayColorCount();
// Whether the colours reach the screen without a palette device (or are
// smoothed to 16 bits).
bool IsNonPaletteDisplay();

// The display speed test's copying: for one second of engine time, marks
// every strip of screen 0 dirty over all its rows, empties the
// dirty-rectangle list and copies the buffers to the window, again and again;
// answers the number of passes. Before the display has started there is no
// back end to time, and the answer is a fixed count above the warning's.
int RunDisplaySpeedPasses();

// Hands colours first..last of the 256 RGB triples in colours to the display;
// refreshTables 1 rebuilds the tables that depend on the palette. The copy to
// the window calls it with the palette's hand-over, 0, 255, 1.
void SetDisplayPalette(const uint8_t* colours, int first, int last, int refreshTables);
// After a display change (a mode switch, a zoom, the window on another
// screen): the colours last handed over are set again, whole, with the tables
// that depend on them. Nothing before the display has started.
void ReapplyDisplayPalette();
// Empties the dirty-rectangle list.
void ClearDirtyRects();
// Copies what changed in the virtual screens to the window; appends to the
// dirty-rectangle list and does not empty it. A palette handed over since
// the last copy (UpdatePalette) is set first.
void CopyBuffersToVideo();
// CopyBuffersToVideo showing the screen as if every pixel of it held colour,
// without reading its pixels; false, and nothing done, when the picture is
// smoothed (worked out from the pixels themselves).
bool CopyBuffersToVideoFilled(int screen, uint8_t colour);
// The script command that shows the whole room again: screen 0 restored from
// its background, the palette handed over, the screens copied to the window
// (which sets the palette).
void RefreshScreen();
// Paints the whole window again from the picture it shows.
void RepaintWindow();
// When BRELT_WINDOW_PICTURE names a file, writes the window's picture there
// (640 x 480, 8-bit indexed BMP with its palette).
void WriteWindowPictureOnRequest();

// ---- Tests ----
// The 768 colour bytes of the last hand-over (all 0 before the first) and the
// number of hand-overs since ResetDisplay.
const uint8_t* LastDisplayPalette();
int DisplayPaletteHandOvers();
void ResetDisplay();
