// Mouse cursors over SDL2. SDL has one cursor for all of its windows: it shows
// in the main window's client area and in our other SDL windows, while the
// window manager's frame and the windows of other programs keep their own.
// Cursors are 32 x 32: monochrome ones from the two planes of a classic
// cursor (AND and XOR, rows of 4 bytes, most significant bit leftmost),
// colour ones from ARGB pixels, and the system's arrow.
//
// Every cursor is also kept as a record of what it shows (its kind, the hot
// spot handed to SDL, SDL's two planes or the ARGB pixels), and the cursor
// last set is remembered: headless, where no SDL cursor exists, the records
// are all there is, and tests read them.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr int kCursorWidth = 32;
inline constexpr int kCursorHeight = 32;
inline constexpr int kCursorRowBytes = kCursorWidth / 8;
inline constexpr int kCursorPlaneBytes = kCursorRowBytes * kCursorHeight;
inline constexpr int kCursorPixels = kCursorWidth * kCursorHeight;

// 0 is no cursor.
using CursorId = int;

enum class CursorKind { kArrow, kMonochrome, kColour };

struct CursorImage {
    CursorKind kind = CursorKind::kArrow;
    // The hot spot as SDL takes it: inside the cursor, 0..31.
    int hotX = 0, hotY = 0;
    // Monochrome: SDL's planes, data and mask (1, 1 black; 0, 1 white;
    // 0, 0 see-through; 1, 0 the screen inverted where the system can).
    uint8_t data[kCursorPlaneBytes] = {};
    uint8_t mask[kCursorPlaneBytes] = {};
    // Colour: the pixels, rows top-down, alpha 0 where the screen shows.
    uint32_t argb[kCursorPixels] = {};
};

// A monochrome cursor from the planes of a classic cursor: AND 1 lets the
// screen show, XOR 1 then inverts it; AND 0 draws black (XOR 0) or white
// (XOR 1). The hot spot is held to 0..31. 0 when SDL refuses it.
CursorId CreateMonochromeCursor(const uint8_t* andPlane, const uint8_t* xorPlane, int hotX, int hotY);
// A colour cursor of 32 x 32 ARGB pixels; the hot spot is held to 0..31. 0
// when SDL refuses it (a system without colour cursors).
CursorId CreateColourCursor(const uint32_t* argb, int hotX, int hotY);
// The system's arrow (one cursor, made at first use).
CursorId ArrowCursor();
// Destroying the cursor that is set leaves it set in SDL until the next one;
// unknown ids are ignored.
void DestroyCursor(CursorId cursor);

// Makes the cursor the one that shows (unknown ids are ignored).
void SetCursor(CursorId cursor);
// The cursor last set, 0 before any.
CursorId CurrentCursor();
// The record of a cursor, nullptr for an unknown id.
const CursorImage* GetCursorImage(CursorId cursor);

// Where the pointer lies: in the main window's client area, on its frame
// (borders and caption), or elsewhere (also without a main window).
enum class PointerPlace { kOutside, kFrame, kClient };
PointerPlace MainWindowPointerPlace();

// ---- Tests ----
// Headless there is no pointer: tests place it (kOutside at first).
void SetHeadlessPointerPlace(PointerPlace place);
// Makes colour cursors refused, as a system without them would.
void RefuseColourCursors(bool refuse);
// Destroys every cursor and forgets the records (also before SDL's video
// goes, which frees its cursors itself).
void ResetCursors();

}  // namespace platform
