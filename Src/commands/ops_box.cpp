#include "commands/ops_box.h"

#include "script/variables.h"
#include "world/actors.h"
#include "world/boxes.h"

namespace {

// Boxes one set-box-flags opcode may name.
constexpr int kMaxListedBoxes = 65;

}  // namespace

// The walk boxes are the world's.

// Stack: list of boxes, flags. Every listed box takes the flags.
void OpSetBoxFlags() {
    const int32_t flags = PopValue();
    int32_t boxes[kMaxListedBoxes];
    const int count = PopList(boxes, kMaxListedBoxes);
    for (int i = 0; i < count; ++i) SetBoxFlags(boxes[i], flags);
}

// Stack: x, y → the first box holding the point, -1 when none.
void OpFindBoxAt() {
    const int32_t y = PopValue();
    const int32_t x = PopValue();
    PushValue(FindBoxAtPoint(x, y));
}

// Stack: set. Makes that box set of the current room the one in use.
void OpLoadBoxSet() {
    LoadBoxSet(PopValue());
}

// Stack: actor, box → 1 when the actor's position lies in the box, else 0.
void OpIsActorInBox() {
    const int32_t box = PopValue();
    const ActorRecord& a = GetActorRecord(PopValue());
    PushValue(PointInBox(box, a.x, a.y));
}
