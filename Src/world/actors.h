// Actor records and the passes over them.
#pragma once

// Whether some actor in the current room wears the costume.
bool IsCostumeInUse(int costume);

// The actor's walk state bits (1 new walk, 2 moving, 4 turning, 8 last leg);
// 0 while it stands. The actor number is 1..61.
int GetActorWalkState(int actor);
