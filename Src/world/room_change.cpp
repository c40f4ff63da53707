#include "world/room_change.h"

#include "core/error_report.h"
#include "gfx/polygons.h"
#include "gfx/room_redraw.h"
#include "gfx/virtual_screens.h"
#include "gfx/wiz_draw_queue.h"
#include "script/arrays.h"
#include "script/scheduler.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/globs.h"
#include "store/room.h"
#include "world/actors.h"
#include "world/animation.h"
#include "world/camera.h"
#include "world/object_state.h"
#include "world/objects.h"
#include "world/talk_text.h"

namespace {

// The arrays that the room owns carry this owner.
constexpr int32_t kRoomArrayOwner = -1;

RoomFade g_roomFade = nullptr;

// Object code (of a room, an inventory entry or a flobject, and the room's
// entry and exit code) and room-local scripts belong to the room.
bool IsRoomKind(int32_t kind) {
    return kind != kKindGlobal;
}

// A room script stopped by the room change must not hold a cutscene or an
// override.
void CheckNoCutscene(const ScriptSlot& slot) {
    if (slot.cutsceneCount == 0) return;
    if (slot.kind == kKindRoomLocal)
        DRISKERROR("Script %d stopped with active cutscene/override in exit", slot.number);
    DRISKERROR("Object %d stopped with active cutscene/override in exit", slot.number);
}

void StartScriptOfVariable(int variable) {
    const int32_t script = GetGlobalVar(variable);
    if (script != 0) StartScript(script, 0, 0, 0, nullptr);
}

// The slot that runs room code stops running it: the room it came from is
// going away.
void EndRunningRoomScript() {
    const int32_t current = CurrentSlot();
    if (current == kStopMarker) return;
    const ScriptSlot& slot = GetScriptSlot(current);
    if (!IsRoomKind(slot.kind)) return;
    CheckNoCutscene(slot);
    FreeScriptLocalArrays(current);
    SetCurrentSlot(kStopMarker);
}

// Flobjects marked to stay are remembered for the new room; the others are
// freed.
void KeepOrFreeFlObjects() {
    SaveFlObject(-1);
    const int count = LocalObjectCount();
    for (int n = 1; n <= count; ++n) {
        const ObjectRow& row = GetObjectRow(n);
        if (row.flobject == 0) continue;
        if (row.flags & kObjectKeepFlObject)
            SaveFlObject(n);
        else
            NukeGlob(kGlobFlobject, static_cast<int>(row.flobject));
    }
}

// New names of objects that lie in a room go with the room.
void FreeRoomObjectNewNames() {
    for (int n = 1; n < kNumNewNames; ++n) {
        const int object = NewNameObject(n);
        if (object == 0 || getOwner(object) != kOwnerInRoom) continue;
        NukeGlob(kGlobNewName, n);
        SetNewNameObject(n, 0);
    }
}

// What leaving a room frees: its polygons, arrays, local variables, queued
// draws, the actors on screen and the objects queued for drawing.
void ClearRoomLocalState() {
    ClearRoomPolygons();
    FreeScriptLocalArrays(kRoomArrayOwner);
    ClearRoomLocalVariables();
    ResetWizDrawQueue();
    HideAllActors();
    ClearDrawObjectQueue();
}

// The new room's number, with the globs aged while no room is current.
void MakeRoomCurrent(int room) {
    SetGlobalVar(kVarRoomValue21, room);
    SetFullRedraw();
    SetCurrentRoom(-1);
    AgeAllGlobs();
    SetCurrentRoom(room);
    SetGlobalVar(kVarRoomValue27, DataRoom());
}

// Camera and room size for the scripts.
void PlaceCamera() {
    PlaceCameraForRoomEntry();
    const int32_t width = RoomWidthStrips() * 8;
    SetGlobalVar(kVarRoomValue22, width);
    SetGlobalVar(kVarRoomValue23, RoomHeight());
    SetGlobalVar(kVarCameraMax, width - kRoomEntryCameraX);
    SetGlobalVar(kVarCameraMin, kRoomEntryCameraX);
    ClearStripActorMasks();
}

// The actor comes in through the object: it stands at the object's walk-to
// point and faces away from the object's facing, its running sequences kept.
Point PlaceActorAtObject(int actor, int object, int room) {
    if (FindLocalObject(object) < 0) DRISKERROR("Object %d not in room %d", object, room);
    Point at{0, 0};
    int32_t facing = 0;
    GetObjectWalkTo(object, &at.x, &at.y, &facing);
    PutActor(actor, at.x, at.y, room);
    StartAnim(actor, kChoreNumberTurn, facing ^ 1);
    MutableActorRecord(actor).walkState = 0;
    return at;
}

}  // namespace

void SetRoomFade(RoomFade fade) {
    g_roomFade = fade;
}

void EnterRoom(int room, int actor, int object) {
    AbortTalking();
    if (g_roomFade) g_roomFade(GetFadeType());
    TakeOverFadeParameter();
    EndRunningRoomScript();
    SetGlobalVar(kVarRoomValue59, room);
    RunExitScripts();
    StopRoomScripts();
    ClearRoomLocalState();
    MakeRoomCurrent(room);

    if (room == 0) {
        SetRoomCodeOffsets(0, 0);
        SetLocalObjectCount(0);
        RestoreFlObjects();
        return;
    }
    EnsureGlobLoaded(kGlobRoomImage, room);
    EnsureGlobLoaded(kGlobRoom, room);

    LoadRoomBlocks();
    LoadRoomObjects();
    RestoreFlObjects();
    PlaceCamera();
    Point entry{0, 0};
    if (actor != 0) entry = PlaceActorAtObject(actor, object, room);
    ShowRoomActors(room);
    // An entry script that puts the followed actor somewhere keeps it there.
    SetEgoPlaced(false);
    RunEntryScripts();
    if (actor != 0 && !IsEgoPlaced()) PutActor(actor, entry.x, entry.y, room);
    MarkRoomJustShown();
}

void RunExitScripts() {
    StartScriptOfVariable(kVarBeforeExitScript);
    if (RoomExitCodeOffset() != 0) StartRoomCode(kRoomExitCode, RoomExitCodeOffset());
    StartScriptOfVariable(kVarAfterExitScript);
}

void RunEntryScripts() {
    StartScriptOfVariable(kVarBeforeEntryScript);
    if (RoomEntryCodeOffset() != 0) StartRoomCode(kRoomEntryCode, RoomEntryCodeOffset());
    StartScriptOfVariable(kVarAfterEntryScript);
}

void StopRoomScripts() {
    for (int s = 1; s < kNumScriptSlots; ++s) {
        if (GetScriptSlot(s).state == kSlotFree || !IsRoomKind(GetScriptSlot(s).kind)) continue;
        ScriptSlot& slot = MutableScriptSlot(s);
        CheckNoCutscene(slot);
        slot.number = 0;
        slot.state = kSlotFree;
        FreeScriptLocalArrays(s);
        if (CurrentSlot() == s) SetCurrentSlot(kStopMarker);
    }
    KeepOrFreeFlObjects();
    FreeRoomObjectNewNames();
}
