#include "world/actors.h"

// No actor wears anything yet; the actor module takes this over when it is
// built.
bool IsCostumeInUse(int) {
    return false;
}

// No actor walks yet.
int GetActorWalkState(int) {
    return 0;
}

// Actors come with the actor records. Until then no actor is ever shown, so
// room change has none to hide or show. They will call HideActor for every
// shown actor, and ShowActor for every actor of the room.
void HideAllActors() {}
void ShowRoomActors(int) {}
