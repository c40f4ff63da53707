// The walk-box opcodes: box flags, the box at a point, whether an actor
// stands in a box, and the choice of the room's box set.
#pragma once

void OpSetBoxFlags();
void OpFindBoxAt();
void OpLoadBoxSet();
void OpIsActorInBox();
