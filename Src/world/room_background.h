// The frame's redraw of the room background and of the room's objects.
#pragma once

// Scroll directions of an object redraw: all strips, only the first visible
// strip (the camera moved left by one strip), only the last (moved right).
inline constexpr int kScrollNone = 0;
inline constexpr int kScrollLeft = 1;
inline constexpr int kScrollRight = 2;

// Whether the background must be drawn this frame: the camera moved, or the
// redraw-marked or full-redraw flag is set.
bool RoomBackgroundNeedsRedraw();

// Draws the visible room strips that the flags and the camera's motion ask
// for, then the room's objects and the queued image draws.
void DrawRoomBackground();

// Draws every local object whose state and parent chain allow it: first
// those without a flobject, then those with one, each pass from the highest
// row down.
void RedrawRoomObjects(int scroll);

// Draws local object index's picture for its current state.
void DrawObject(int index, int scroll);
