#include "world/actors.h"

// No actor wears anything yet; the actor module takes this over when it is
// built.
bool IsCostumeInUse(int) { return false; }

// No actor walks yet.
int GetActorWalkState(int) { return 0; }
