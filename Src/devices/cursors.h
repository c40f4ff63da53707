// Mouse cursors: the game's own cursor, built at run time from state 0 of
// one of its images (monochrome, or in colour where the system builds colour
// cursors), a blank cursor made at start, and the shown/hidden state that
// scripts switch. In the main window's client area the game cursor shows
// (the blank one while hidden); elsewhere the standard arrow.
//
// The cursor opcode counts how often scripts asked for the cursor; the frame
// shows it while that count is above 0.
#pragma once

#include <cstdint>

#include "platform/cursor.h"

// The tracked buffers of the two planes.
inline constexpr char kColourCursorLabel[] = "Color cursor bitmap";
inline constexpr char kMonoCursorLabel[] = "Mono cursor bitmap";
// The hot spot of an image is held to 0..32.
inline constexpr int kMaxCursorHotSpot = 32;

// Platform start: the two plane buffers and the blank cursor. A buffer that
// cannot be had is fatal. Returns true.
bool PC_InitCursorSubSystem();
// Platform shutdown: the buffers and the cursors go.
void PC_DeinitCursorSubSystem();
// Builds the game cursor from state 0 of image glob `image`, with the hot
// spot of that state, and sets the cursor that the pointer's place calls
// for. colourWanted 0, or a system that refuses the colour cursor, gives a
// monochrome one: colour 0 black, the transparent colour see-through, every
// other colour white. An image that does not draw keeps the cursor it had.
void PC_SetImageCursor(int image, int transparent, int colourWanted);
// The same from pixels already drawn (width x height bytes, rows width bytes
// apart): the overlap with the 32 x 32 cursor is taken, the rest is
// transparent. The hot spot is used as given.
void PC_SetCursorFromPixels(const uint8_t* pixels, int width, int height, int hotX, int hotY, int transparent,
                            int colourWanted);
// Stores the flag and sets the cursor at once: in the client area the game
// cursor (the arrow while there is none) or, hidden, the blank one; on the
// window's frame the arrow; outside the window nothing.
void PC_SetCursorVisible(int shown);
// The pointer came into the client area: the blank cursor while hidden, the
// game cursor when there is one, else the arrow; outside it the arrow.
void PC_UpdateCursor();

// The cursor opcode's show count.
int32_t CursorShowCount();
void SetCursorShowCount(int32_t count);

// What is in force (tests and the system report).
platform::CursorId GameCursor();
platform::CursorId BlankCursor();
bool CursorShown();
// The hot spot of the last image cursor, held to 0..32.
int CursorHotSpotX();
int CursorHotSpotY();

// Saved games: the show count (i32).
inline constexpr int kCursorShowCountRegionBytes = 4;
void SaveCursorShowCount(uint8_t* region);
void LoadCursorShowCount(const uint8_t* region);

// Module reset: the cursors destroyed, the buffers freed, the count 0.
void ResetCursorState();
