// Walking: an actor walks to a point by a chain of straight legs, each within
// its walk box, toward the crossing point with the next box that the box
// matrix names, until it stands in the destination box and walks the last
// leg. Steps are 16.16 fixed point, scaled by the actor's scale, and the
// facing follows the step direction, turning through the directions between.
#pragma once

#include <cstdint>

#include "world/boxes.h"

// Directions: 0 left, 1 right, 2 down, 3 up; 255 as a final direction keeps
// the facing.
inline constexpr int kDirectionLeft = 0;
inline constexpr int kDirectionRight = 1;
inline constexpr int kDirectionDown = 2;
inline constexpr int kDirectionUp = 3;
inline constexpr int kKeepFacing = 255;

// Starts a walk of the actor (1..61) toward the nearest point it may stand
// on; ending with the final direction. An actor outside the current room is
// moved there at once.
void StartWalk(int actor, int32_t x, int32_t y, int direction);
// One frame of the actor's walk: a step, a turn, or planning the next leg.
void UpdateWalk(int actor);
// Sets up a leg toward (x, y) and takes its first step: 0 when the actor
// already stands there, else the step's result.
int StartWalkLeg(int actor, int32_t x, int32_t y);
// One step along the leg: 1 while moving, 0 on arrival.
int WalkStep(int actor);
// 1 when the actor can walk straight from box a into the destination; else
// 0 with the crossing point into box b.
int FindBoxCrossing(int actor, int a, int b, int destinationBox, BoxPoint* crossing);
// The facing to show, moving or standing, after mirroring and the direction
// mode of the actor's box.
int GetWalkFacing(int actor, int moving);
// Unless its facing is locked: the actor turns toward the direction.
void TurnActorTo(int actor, int direction);
// New walk speeds (pixels per step); a walking actor restarts its leg.
void SetWalkSpeed(int actor, int32_t speedX, int32_t speedY);

// The frame's walk pass: actors 1..61 of the current room, in number order.
void WalkActors();
