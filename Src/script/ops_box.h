// The walk-box opcodes: box flags, the box at a point and the choice of the
// room's box set.
#pragma once

void OpSetBoxFlags();
void OpFindBoxAt();
void OpLoadBoxSet();
