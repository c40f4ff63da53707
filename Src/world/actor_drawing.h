// Drawing actors: one actor's drawing step, the per-frame pass over the
// actors of the room in (layer, y) order, drawing an actor into the room
// background, and finding the actor drawn at a point.
#pragma once

#include <cstdint>

// Refreshes the talk condition, works out the screen position, depth and
// scale, and draws the costume.
void DrawActor(int actor);
// The actors of the current room in the order they are drawn (layer, then
// y) into order (room for 61); answers their count.
int ActorDrawOrder(int* order);
// The actors of the current room, sorted by layer and y, each drawn and
// animated; then the queued animation commands run.
void DrawActors();
// Draws the actor at (x, y) into the room background and onto the screen;
// the drawn rows and strip extents cover both drawings.
void DrawActorToBackground(int actor, int32_t x, int32_t y);
// The frontmost actor drawn at the point of screen 0 (0 when none).
int FindActorAtPoint(int32_t x, int32_t y);
