// Placing actors in rooms and on walk boxes, showing and hiding them, and
// what other modules ask of their position and costume.
#include <algorithm>

#include "core/error_report.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/globs.h"
#include "store/room.h"
#include "world/actors.h"
#include "world/animation.h"
#include "world/aux_frames.h"
#include "world/boxes.h"
#include "world/scale_tables.h"
#include "world/talk_text.h"
#include "world/walking.h"

namespace {

// Bit 15 of a box scale names a room scale table.
constexpr int kScaleTableBit = 0x8000;
// A box scale without the table bit must not exceed this value, or UpdateActorScale reports an
// error.
constexpr int kMaxScale = 255;

// A walk in progress ends with the stand chore.
void EndWalk(int actor) {
    ActorRecord& a = MutableActorRecord(actor);
    // A standing actor is left alone. A walking one starts its stand chore in its current facing,
    // and its walk state is cleared.
    if (a.walkState == 0) return;
    StartAnim(actor, kChoreNumberStand, a.facing);
    a.walkState = 0;
}

void MarkAllActorsForRedraw() {
    for (int n = 1; n <= kMaxActor; ++n) {
        // Covers actors 1..kMaxActor. Both the redraw and the restore bytes are set.
        ActorRecord& a = MutableActorRecord(n);
        a.redraw = 1;
        a.restoreBackground = 1;
    }
}

}  // namespace

void PutActor(int actor, int32_t x, int32_t y, int room) {
    CheckRange("PutActor %d out of range", actor, 1, kMaxActor);
    ActorRecord& a = MutableActorRecord(actor);
    // The talker that leaves the room stops talking.
    if (a.shown != 0 && room != CurrentRoom() && actor == GetGlobalVar(kVarTalkingActor)) AbortTalking();
    a.x = x;
    a.y = y;
    a.room = static_cast<uint32_t>(room);
    a.redraw = 1;
    a.restoreBackground = 1;
    // Placing the followed actor, whatever the room, records that the ego has been placed.
    if (actor == GetGlobalVar(kVarFollowedActor)) SetEgoPlaced(true);

    // There are three cases. A hidden actor put into the current room is shown, and every actor is
    // redrawn. A shown actor put elsewhere has any pending aux erase queued and is then hidden. A
    // shown actor that stays has its walk ended and is snapped to a box.
    if (a.shown == 0) {
        if (room == CurrentRoom()) {
            ShowActor(actor);
            MarkAllActorsForRedraw();
        }
    } else if (room != CurrentRoom()) {
        if (a.aux.pending != 0) ZVQueueEraseAuxActor(actor);
        HideActor(actor);
    } else {
        EndWalk(actor);
        PlaceActorInBox(actor);
    }
}

void ShowActor(int actor) {
    TraceScope trace(kTraceShowActor);
    ActorRecord& a = CheckedActor(actor);
    // Nothing happens while the current room is 0 or the actor is already shown.
    if (CurrentRoom() == 0 || a.shown != 0) return;
    PlaceActorInBox(actor);
    if (a.costume != 0) EnsureGlobLoaded(kGlobCostume, static_cast<int>(a.costume));
    // The init chore that SetActorCostume left pending runs here, once, in the actor's current
    // facing.
    if (a.initChorePending != 0) {
        StartAnim(actor, kChoreNumberInit, a.facing);
        a.initChorePending = 0;
    }
    a.shown = 1;
    a.walkState = 0;
    a.redraw = 1;
}

void HideActor(int actor) {
    ActorRecord& a = CheckedActor(actor);
    if (a.shown == 0) return;
    EndWalk(actor);
    a.shown = 0;
    a.redraw = 0;
    a.restoreBackground = 1;
    // Hiding drops any pending aux frame state.
    a.aux = AuxState{0, 0, 0, -1, -1};
    // A hidden actor releases every talkie slot it refers to.
    FreeUpActorTalkieSlots(actor);
}

void PlaceActorInBox(int actor) {
    ActorRecord& a = CheckedActor(actor);
    // AdjustXYToBoxes may move x and y in place, and it answers the box the actor ends up in.
    const int box = AdjustXYToBoxes(actor, &a.x, &a.y);
    a.box = static_cast<uint8_t>(box);
    a.walk.destinationBox = static_cast<uint8_t>(box);
    // The actor's depth plane comes from the box's mask.
    a.zPlane = static_cast<uint8_t>(GetBoxMask(box));
    a.walk.destinationX = -1;
    UpdateActorScale(actor);
    a.walkState = 0;
    // The actor is turned to its own facing again only when the box has direction-mode bits.
    if ((GetBoxFlags(box) & kBoxDirectionModeBits) != 0) TurnActorTo(actor, a.facing);
}

void UpdateActorScale(int actor) {
    ActorRecord& a = CheckedActor(actor);
    // An actor that ignores boxes keeps whatever scale it has.
    if (a.ignoreBoxes != 0) return;
    int scale = GetBoxScale(a.box);
    if ((scale & kScaleTableBit) != 0) {
        // The low bits name the table one below its glob number. For example, a box scale of
        // 0x8003 reads scale table 4.
        const int table = (scale & ~kScaleTableBit) + 1;
        if (table >= GlobCount(kGlobScaleTable) || GetRawGlobAddr(kGlobScaleTable, table) == nullptr)
            DRISKERROR("Scale table %d not defined", table);
        // Rows above the room take the first entry, rows below it the last.
        const int row = std::clamp(a.y, 0, kScaleTableRows - 1);
        // The row must lie inside the table's glob, otherwise an error is reported.
        if (row >= GetGlobHeapSize(kGlobScaleTable, table))
            DRISKERROR("Scale table %d too short for row %d", table, row);
        scale = GetRawGlobAddr(kGlobScaleTable, table)[row];
    }
    // Both axes take the same scale.
    if (scale > kMaxScale) DRISKERROR("Actor %d at %d, scale %d out of range", actor, a.y, scale);
    a.scaleX = static_cast<uint8_t>(scale);
    a.scaleY = static_cast<uint8_t>(scale);
}

// Only actors in the current room count, shown or not.
bool IsCostumeInUse(int costume) {
    for (int n = 1; n <= kMaxActor; ++n) {
        const ActorRecord& a = GetActorRecord(n);
        if (static_cast<int>(a.room) == CurrentRoom() && static_cast<int>(a.costume) == costume) return true;
    }
    return false;
}

int GetActorWalkState(int actor) {
    return CheckedActor(actor).walkState;
}

void HideAllActors() {
    for (int n = 1; n <= kMaxActor; ++n)
        if (GetActorRecord(n).shown != 0) HideActor(n);
}

void ShowRoomActors(int room) {
    for (int n = 1; n <= kMaxActor; ++n)
        if (static_cast<int>(GetActorRecord(n).room) == room) ShowActor(n);
}

int GetActorXY(int actor, int32_t* x, int32_t* y) {
    const ActorRecord& a = CheckedActor(actor);
    // For an actor in another room, the answer is -1 and x and y are left untouched.
    if (static_cast<int>(a.room) != CurrentRoom()) return -1;
    *x = a.x;
    *y = a.y;
    return 0;
}

int GetActorScaleX(int actor) {
    return CheckedActor(actor).scaleX;
}

bool ActorIgnoresBoxes(int actor) {
    return CheckedActor(actor).ignoreBoxes != 0;
}
