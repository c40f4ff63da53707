// Actor records and the passes over them.
#pragma once

#include <cstdint>

// Whether some actor in the current room wears the costume.
bool IsCostumeInUse(int costume);

// The actor's walk state bits (1 new walk, 2 moving, 4 turning, 8 last leg);
// 0 while it stands. The actor number is 1..61.
int GetActorWalkState(int actor);

// Room change: takes every shown actor off the screen, and brings on every
// actor 1..61 whose room is the given room.
void HideAllActors();
void ShowRoomActors(int room);

// Position of an actor in the current room through x and y: 0 when found,
// else -1 (x and y untouched).
int GetActorXY(int actor, int32_t* x, int32_t* y);
// The actor's horizontal scale byte (255 = full size).
int GetActorScaleX(int actor);
// Whether the actor walks and stands free of the walk boxes.
bool ActorIgnoresBoxes(int actor);
