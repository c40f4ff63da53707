// The room-redraw flags. Full redraw: the whole room background must be
// drawn again (room entry, engine reset, some script commands); the frame
// draws the room and clears it. Redraw-marked: the strips whose masks carry
// the background bit are drawn again; every background redraw clears it (kept
// in saved games). Object drawing off: a script command stops objects from
// being drawn.
#pragma once

void SetFullRedraw();
void ClearFullRedraw();
bool IsFullRedraw();

void SetRedrawMarked(bool on);
bool IsRedrawMarked();

void SetObjectDrawingOff(bool on);
bool IsObjectDrawingOff();

// Clears the flags (tests and the engine's reset).
void ResetRoomRedraw();
