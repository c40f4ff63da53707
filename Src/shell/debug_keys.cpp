// The debug keys, active while the debug switch (variable 1) is on: Ctrl+E
// changes a variable, Ctrl+F toggles fast forward, Ctrl+G goes to a room,
// Ctrl+N does nothing, Ctrl+O picks up an object.
#include "shell/debug_keys.h"

#include <climits>
#include <cstdlib>
#include <string>

#include "core/error_report.h"
#include "devices/input.h"
#include "engine/engine.h"
#include "gfx/room_redraw.h"
#include "script/scheduler.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/globs.h"
#include "store/index_file.h"
#include "store/room.h"
#include "system/dialogs.h"
#include "system/input_dialog.h"
#include "world/actors.h"
#include "world/camera.h"
#include "world/object_state.h"
#include "world/objects.h"
#include "world/room_change.h"

namespace {

constexpr int kKeyChangeVariable = 5;  // Ctrl+E
constexpr int kKeyFastForward = 6;     // Ctrl+F
constexpr int kKeyGotoRoom = 7;        // Ctrl+G
constexpr int kKeyNothing = 14;        // Ctrl+N
constexpr int kKeyPickupObject = 15;   // Ctrl+O

// Where the followed actor is put in the room it goes to.
constexpr int kGotoActorX = 320;
constexpr int kGotoActorY = 240;

void ChangeVariable() {
    const int variable = DebugInputNumber("Enter variable?");
    if (variable == kDebugInputCancelled) return;
    const int value = DebugInputNumber("Variable %d = %d.  Change to?", variable, ReadVariable(variable));
    if (value == kDebugInputCancelled) return;
    WriteVariable(variable, value);
}

bool CutsceneCountPending() {
    for (int n = 0; n < kNumScriptSlots; ++n) {
        const ScriptSlot& slot = GetScriptSlot(n);
        if (slot.state != kSlotFree && slot.cutsceneCount != 0) return true;
    }
    return false;
}

// The room the answer names: a number when it starts with a digit, else a
// room name; -1 for no room of that name or a number beyond any room.
int AnsweredRoom(const std::string& answer) {
    if (answer[0] < '0' || answer[0] > '9') return RoomNameToNumber(answer.c_str());
    const long number = std::strtol(answer.c_str(), nullptr, 10);
    return number > INT_MAX ? -1 : static_cast<int>(number);
}

void GotoRoom() {
    if (CutsceneCountPending()) {
        DRISKWARNING("Can't Goto rooms when cut-scene/override pending");
        return;
    }
    const int current = CurrentRoom();
    const std::string answer =
        DebugInputString("In room %d '%s' Goto room?", current, RoomNumberToName(current));
    if (answer.empty()) return;
    const int room = AnsweredRoom(answer);
    if (room < 1 || room > GlobCount(kGlobRoom) - 1) {
        QuickInfo("Illegal room");
        return;
    }
    const int actor = GetGlobalVar(kVarFollowedActor);
    PutActor(actor, kGotoActorX, kGotoActorY, room);
    // The room change runs from no script: nothing of the slot that was
    // current goes on in the new room.
    SetCurrentSlot(kStopMarker);
    EnterRoom(room, 0, 0);
    const ActorRecord& record = GetActorRecord(actor);
    const int32_t x = record.x;
    PutActor(actor, x, record.y, CurrentRoom());
    SetCameraStrip(x / 8);
    CameraFollowActor(actor, 1);
    SetFullRedraw();
}

void PickUpObject() {
    const int object = DebugInputNumber("Pick up object?");
    if (object == kDebugInputCancelled) return;
    PickupObject(object, getRoom(object));
    putOwner(object, GetGlobalVar(kVarFollowedActor));
    RunInventoryScript(object);
    SetFullRedraw();
}

}  // namespace

int DebugKeys(int key) {
    switch (key) {
        case kKeyChangeVariable:
            ChangeVariable();
            return 1;
        case kKeyFastForward:
            SetFastForward(!IsFastForward());
            return 1;
        case kKeyGotoRoom:
            GotoRoom();
            return 1;
        case kKeyNothing:
            return 1;
        case kKeyPickupObject:
            PickUpObject();
            return 1;
        default:
            return 0;
    }
}

void InstallDebugKeys() {
    SetDebugKeyHandler(DebugKeys);
}
