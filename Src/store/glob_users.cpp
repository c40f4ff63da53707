// Who uses a glob. Whether a glob is still in use decides whether it may be
// purged, and only its users know: the scheduler (a script in a slot), the
// actors (a costume worn in the current room), the sound layer (a sound
// playing, a spool buffer being played). This file is the one place where
// the store asks the layers above it; it also reads the allocation policy,
// a system variable that scripts set.
#include "script/scheduler.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "sound/sound_layer.h"
#include "store/glob_internal.h"
#include "store/globs.h"
#include "store/room.h"
#include "system/sound_output.h"
#include "world/actors.h"

using namespace glob_store;

bool IsGlobInUse(int type, int number) {
    CheckGlob("IsGlobInUse", type, number);
    // Upward: whether a glob is in use is known to its user (the scheduler,
    // the actors, the sound layer).
    switch (type) {
    case kGlobRoom:
        return number == DataRoom();
    case kGlobScript:
        return IsScriptInAnySlot(number);
    case kGlobCostume:
        return CurrentRoom() != 0 && IsCostumeInUse(number);
    case kGlobSound:
        return SoundOutput().IsOn() && IsSoundRunning(number) != 0;
    case kGlobInventory:
    case kGlobCharset:
    case kGlobArray:
    case kGlobActorName:
    case kGlobBuffer:
    case kGlobScaleTable:
    case kGlobFlobject:
    case kGlobBoxes:
        return IsResident(type, number) || FindRedirect(type, number) != nullptr;
    case kGlobSpoolBuffer:
        return IsSpoolBufferInUse(number) != 0;
    case kGlobRoomImage:
    case kGlobImages:
        return false;
    default:
        return true;
    }
}

bool IsScriptInAnySlot(int script) {
    for (int i = 1; i < kNumScriptSlots; ++i) {
        // Upward: a script's code is in use while a scheduler slot runs it.
        const ScriptSlot& s = GetScriptSlot(i);
        if (s.state != 0 && s.number == script) return true;
    }
    return false;
}

int glob_store::GlobAllocationPolicy() {
    return kVarGlobAllocation < VariableCount() ? GetGlobalVar(kVarGlobAllocation) : 0;
}
