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

// No actor is ever in the current room yet: the actor records will answer
// the actor's x and y when its room is the current one.
int GetActorXY(int, int32_t*, int32_t*) {
    return -1;
}

// Every actor is full size until the actor records hold their scale.
int GetActorScaleX(int) {
    return 255;
}

// Every actor keeps to the walk boxes until the actor records hold the
// ignore-boxes byte.
bool ActorIgnoresBoxes(int) {
    return false;
}
