#include "commands/ops_object.h"

#include "core/error_report.h"
#include "script/arrays.h"
#include "script/scheduler.h"
#include "script/script_fetch.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/globs.h"
#include "store/room.h"
#include "world/object_state.h"
#include "world/objects.h"
#include "world/room_background.h"

namespace {

// Longest new name taken from the string stack.
constexpr int kMaxNewNameLength = 255;
// Class values an opcode may list.
constexpr int kMaxClassValues = 16;

// The selected object of OpObjectQuery and its local index (-1: not in the
// room).
struct ObjectOpsState {
    int32_t selected = 0;
    int selectedIndex = -1;
};
ObjectOpsState g_objectOps;

// Whether the object satisfies every class value (bit 7: must have the
// class; clear: must not).
bool ClassesHold(int object, const int32_t* values, int count) {
    for (int i = 0; i < count; ++i) {
        const bool has = getClass(object, values[i] & 127) != 0;
        if (((values[i] & 128) != 0) != has) return false;
    }
    return true;
}

// Stores a position unless a coordinate is the "keep" value.
void PlaceObject(int index, int32_t x, int32_t y) {
    ObjectRow& row = MutableObjectRow(index);
    row.x = x;
    row.y = y;
}

}  // namespace

// Stack: object → state.
void OpGetState() {
    PushValue(getState(PopValue()));
}

// Stack: object, state. The object is not drawn this frame.
void OpSetStateNoDraw() {
    const int32_t state = PopValue();
    const int32_t object = PopValue();
    putState(object, state & 0x7FFF);
    const int n = FindLocalObject(object);
    if (n > 0) UnqueueDrawObject(n);
}

// Stack: object → owner.
void OpGetOwner() {
    PushValue(getOwner(PopValue()));
}

// Stack: object, list of class values → 1 when every value holds; with an
// empty list the whole class word.
void OpIfClassOfIs() {
    int32_t values[kMaxClassValues];
    const int count = PopList(values, kMaxClassValues);
    const int32_t object = PopValue();
    if (count == 0) {
        PushValue(getClass(object, -1));
        return;
    }
    PushValue(ClassesHold(object, values, count) ? 1 : 0);
}

// Stack: object, list of class values; set or clear each, last first; 0
// clears every class.
void OpSetObjectClasses() {
    int32_t values[kMaxClassValues];
    const int count = PopList(values, kMaxClassValues);
    const int32_t object = PopValue();
    for (int i = count - 1; i >= 0; --i) {
        if (values[i] == 0) {
            for (int c = 1; c <= 32; ++c) putClass(object, c, false);
        } else {
            putClass(object, values[i], (values[i] & 128) != 0);
        }
    }
}

// Stack: object → its table x (y), or 0 outside the room.
void OpObjectX() {
    const int n = FindLocalObject(PopValue());
    PushValue(n > 0 ? GetObjectRow(n).x : 0);
}
void OpObjectY() {
    const int n = FindLocalObject(PopValue());
    PushValue(n > 0 ? GetObjectRow(n).y : 0);
}

// Stack: object, verb → offset of the verb's code, or 0.
void OpGetVerbEntry() {
    const int32_t verb = PopValue();
    PushValue(GetVerbEntry(PopValue(), verb));
}

// Stack: x, y → object there, or 0.
void OpFindObjectAt() {
    const int32_t y = PopValue();
    const int32_t x = PopValue();
    PushValue(FindObjectAt(x, y, nullptr));
}

// Stack: x, y, list of class values → object there with those classes.
void OpFindObjectAtClass() {
    int32_t values[kMaxClassValues];
    const int count = PopList(values, kMaxClassValues);
    const int32_t y = PopValue();
    const int32_t x = PopValue();
    PushValue(FindObjectAt(x, y, count > 0 ? values : nullptr));
}

// Sub-opcode 62: object, x, y, state; 63: object, state; 65: object, x, y.
// Positions of -100 are kept; a state of 0 means 1; -1 neither draws nor
// changes the state.
void OpDrawObjectCommand() {
    const int sub = FetchScriptByte();
    int32_t x = -100, y = -100, state = 1;
    switch (sub) {
        case 62:
            state = PopValue();
            y = PopValue();
            x = PopValue();
            break;
        case 63:
            state = PopValue();
            break;
        case 65:
            y = PopValue();
            x = PopValue();
            break;
        default:
            DRISKERROR("Illegal draw-object subopcode\n");
    }
    const int32_t object = PopValue();
    const int n = FindLocalObject(object);
    if (n <= 0) return;
    if (x != -100 && y != -100) PlaceObject(n, x, y);
    if (state == -1) return;
    if (state == 0) state = 1;
    QueueDrawObject(n);
    putState(object, state);
}

// Stack: object, x, y, state. Drawn at once; x -1 keeps the position.
void OpDrawObjectAt() {
    int32_t state = PopValue();
    const int32_t y = PopValue();
    const int32_t x = PopValue();
    const int32_t object = PopValue();
    const int n = FindLocalObject(object);
    if (n <= 0) return;
    if (x != -1) PlaceObject(n, x, y);
    putState(object, state == 0 ? 1 : state);
    DrawObject(n, 0);
}

// Sub-opcode 57 selects an object; the others ask about it.
void OpObjectQuery() {
    const int sub = FetchScriptByte();
    if (sub == 57) {
        g_objectOps.selected = PopValue();
        g_objectOps.selectedIndex = FindLocalObject(g_objectOps.selected);
        return;
    }
    const int n = g_objectOps.selectedIndex;
    switch (sub) {
        case 38:
            PushValue(n > 0 ? GetObjectRow(n).x : 0);
            break;
        case 39:
            PushValue(n > 0 ? GetObjectRow(n).y : 0);
            break;
        case 32:
            PushValue(n > 0 ? GetObjectRow(n).width : 0);
            break;
        case 33:
            PushValue(n > 0 ? GetObjectRow(n).height : 0);
            break;
        case 36:
            PushValue(n > 0 ? GetObjectImageCount(g_objectOps.selected) : 0);
            break;
        case 52:
            PushValue(getState(g_objectOps.selected));
            break;
        case 139:
            PopValue();
            PushValue(0);
            break;
        default:
            DRISKERROR("Unknown sub-opcode %d", sub);
    }
}

// Stack: object, room (0: the object's own). The object goes to the followed
// actor's inventory.
void OpPickupObject() {
    int32_t room = PopValue();
    const int32_t object = PopValue();
    if (room == 0) room = getRoom(object);
    PickupObject(object, room);
    putOwner(object, GetGlobalVar(kVarFollowedActor));
    RunInventoryScript(object);
}

// Stack: object, owner. Owner 0 takes the object away first; when the
// running code is that object's own inventory code, it ends here.
void OpSetOwner() {
    const int32_t owner = PopValue();
    const int32_t object = PopValue();
    if (owner == 0) {
        // Whether the running code is the object's inventory code, asked
        // before the removal frees that code.
        const ScriptSlot& slot = GetScriptSlot(CurrentSlot());
        const bool ownCode = slot.kind == kKindInventoryObject && slot.number == object;
        RemoveObject(object);
        if (ownCode) {
            putOwner(object, 0);
            RunInventoryScript(0);
            EndCurrentScript();
            return;
        }
    }
    putOwner(object, owner);
    RunInventoryScript(object);
}

// Stack: owner, n → the n-th inventory object (from 1) of the owner, or 0.
void OpGetOwnedObject() {
    const int32_t nth = PopValue();
    const int32_t owner = PopValue();
    int found = 0;
    for (int slot = 0; slot < InventorySlotCount(); ++slot) {
        const int object = InventoryObject(slot);
        if (object != 0 && getOwner(object) == owner && ++found == nth) {
            PushValue(object);
            return;
        }
    }
    PushValue(0);
}

// Stack: owner → how many inventory objects the owner has.
void OpCountOwnedObjects() {
    const int32_t owner = PopValue();
    int count = 0;
    for (int slot = 0; slot < InventorySlotCount(); ++slot) {
        const int object = InventoryObject(slot);
        if (object != 0 && getOwner(object) == owner) ++count;
    }
    PushValue(count);
}

namespace {

// Variable 0 gets a one-row array 0..room objects: element 0 the number of
// matches, then the matching objects in table order.
void PushAllObjects(int32_t room, const int32_t* values, int count, const char* message) {
    if (room != CurrentRoom()) DRISKERROR("%s", message);
    const int objects = LocalObjectCount();
    DimArray(0, kArrayLong, 0, 0, 0, objects);
    int found = 0;
    for (int n = 1; n <= objects; ++n) {
        const int object = static_cast<int>(GetObjectRow(n).number);
        if (object == 0 || !ClassesHold(object, values, count)) continue;
        WriteArray(0, 0, ++found, object);
    }
    WriteArray(0, 0, 0, found);
    PushValue(GetGlobalVar(0));
}

}  // namespace

// Stack: room → array of the room's objects.
void OpFindAllObjects() {
    PushAllObjects(PopValue(), nullptr, 0, "find-all-objects in current-room only");
}

// Stack: room, list of class values → array of the objects with them.
void OpFindAllObjectsOfClass() {
    int32_t values[kMaxClassValues];
    const int count = PopList(values, kMaxClassValues);
    PushAllObjects(PopValue(), values, count, "find-all-objects-of-class in current-room only");
}

// Stack: a, b → distance between two actors or objects.
void OpDistanceBetween() {
    const int32_t b = PopValue();
    const int32_t a = PopValue();
    PushValue(GetDistance(1, a, 0, 1, b, 0));
}

// Stack: a, x, y → distance of an actor or object to a point.
void OpDistanceToPoint() {
    const int32_t y = PopValue();
    const int32_t x = PopValue();
    const int32_t a = PopValue();
    PushValue(GetDistance(1, a, 0, 0, x, y));
}

// Stack: x1, y1, x2, y2 → distance of two points.
void OpDistancePoints() {
    const int32_t y2 = PopValue();
    const int32_t x2 = PopValue();
    const int32_t y1 = PopValue();
    const int32_t x1 = PopValue();
    PushValue(GetDistance(0, x1, y1, 0, x2, y2));
}

// Stack: object, string. The object's new name goes into the first free
// entry of the new-name table, replacing one it had.
void OpNewNameOf() {
    char name[kMaxNewNameLength + 1];
    PopString(name, kMaxNewNameLength);
    const int32_t object = PopValue();
    if (object <= GetGlobalVar(kVarHighestActor))
        DRISKERROR("Can't set actor %d name with new-name-of", object);
    if (GetObjectWhere(object) < 0) DRISKERROR("Can't set name of object %d", object);
    for (int n = 1; n < kNumNewNames; ++n) {
        if (NewNameObject(n) != object) continue;
        NukeGlob(kGlobNewName, n);
        SetNewNameObject(n, 0);
    }
    for (int n = 1; n < kNumNewNames; ++n) {
        if (NewNameObject(n) != 0) continue;
        StoreStringGlob(kGlobNewName, n, name);
        SetNewNameObject(n, object);
        RunInventoryScript(0);
        return;
    }
    DRISKERROR("New name of %d overflows name table (max = %d)", object, kNumNewNames);
}

void ResetObjectOpcodes() {
    g_objectOps = ObjectOpsState{};
}

void RegisterObjectOpcodes(OpcodeHandler* table) {
    static constexpr OpcodeEntry kEntries[] = {BRELT_OBJECT_OPCODES(BRELT_OPCODE_ENTRY)};
    RegisterOpcodes(table, kEntries);
}
