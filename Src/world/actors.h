// Actor records and the passes over them.
#pragma once

// Whether some actor in the current room wears the costume.
bool IsCostumeInUse(int costume);

// The actor's walk state bits (1 new walk, 2 moving, 4 turning, 8 last leg);
// 0 while it stands. The actor number is 1..61.
int GetActorWalkState(int actor);

// Room change: takes every shown actor off the screen, and brings on every
// actor 1..61 whose room is the given room.
void HideAllActors();
void ShowRoomActors(int room);
