// The strip engine of room and object pictures: decodes strips of a picture
// ("SMAP" with its depth planes "ZP01".."ZP04" and the mask "TMSK") into the
// current screen's background buffer and the depth planes, and brings them to
// the screen without disturbing printed text; the room's whole-picture
// bitmaps ("BMAP") and objects' run-length bitmaps.
#pragma once

#include <cstdint>

// Where DrawRoomStrips draws: the room strip of the first strip drawn, the
// top row in the band and the height in rows. Callers set it before each call.
void SetStripDrawTarget(int destStrip, int top, int height);

// Draws count strips of the picture container (an "IM00" or an object's state
// block), from its strip first on, at the target; orMode ORs the depth planes
// into the room's instead of replacing them. label and number name the
// picture in fatal reports ("Room"/room, "Object"/object).
void DrawRoomStrips(uint8_t* container, int first, int count, bool orMode, const char* label, int number);

// The current room's picture ("IM00" of its room image), or nullptr.
uint8_t* CurrentRoomPicture();

// Draws count strips of the current room's picture from visible strip first
// on, onto screen 0 from its top row, and ORs the background bit into the
// mask of the first of them.
void DrawRoomStripsFrom(int first, int count);

// The whole-room bitmap of the current room ("BMAP" of its "IM00") into
// screen 0's background, then to the screen, then its depth planes. Does
// nothing without a "BMAP".
void DrawRoomBitmap();

// An object "BMAP" (codec 8 or 9, run-length rows) of size width x height at
// room pixel (x, y) into screen 0's background buffer, then shown.
void DrawObjectBitmap(uint8_t* container, int index, int x, int y, int width, int height);

// Forgets the draw target (tests and the engine's reset).
void ResetRoomStrips();
