// The full-redraw flag: set when the whole room background must be drawn
// again (room entry, engine reset, some script commands); the frame draws the
// room and clears it.
#pragma once

void SetFullRedraw();
void ClearFullRedraw();
bool IsFullRedraw();

// Clears the flag (tests).
void ResetRoomRedraw();
