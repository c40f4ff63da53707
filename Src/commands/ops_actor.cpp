#include "commands/ops_actor.h"

#include <cstdint>

#include "core/error_report.h"
#include "gfx/palettes.h"
#include "script/arrays.h"
#include "script/script_fetch.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/background_loader.h"
#include "store/globs.h"
#include "store/room.h"
#include "world/actor_drawing.h"
#include "world/actors.h"
#include "world/animation.h"
#include "world/object_state.h"
#include "world/objects.h"
#include "world/talk_text.h"
#include "world/talkie_slots.h"
#include "world/walking.h"

namespace {

// Numbers below this that opcode 125 takes as its target are actors.
constexpr int32_t kFirstObjectTarget = 17;
// Where an actor put at an object that is nowhere stands.
constexpr int32_t kNowhereX = 160;
constexpr int32_t kNowhereY = 120;
// Room 255 keeps the actor's room.
constexpr int32_t kKeepRoom = 255;
// Opcode 130's value / 4 that stands, turns, or only sets the facing.
constexpr int32_t kAnimStand = 63;
constexpr int32_t kAnimTurnChore = 62;
constexpr int32_t kAnimTurn = 61;
// Opcode 157's lists: sounds and user conditions.
constexpr int kMaxActorSoundList = 32;
constexpr int kMaxConditionList = 8;
// The talkie references a script names.
constexpr int kFirstTalkieRef = 1;
constexpr int kLastTalkieRef = 31;

// The placing opcodes read the actor's record before PutActor does: they
// check the number as PutActor would, with its message.
constexpr const char* kPutActorRange = "PutActor %d out of range";

struct ActorOpsState {
    int current = 0;
};
ActorOpsState g_actorOps;

// Pops count values into values[0 .. count - 1] in the order they were pushed.
void PopValues(int32_t* values, int count) {
    for (int i = count - 1; i >= 0; --i) values[i] = PopValue();
}

// The record of an actor 1..61; another number is the fatal range report
// with the opcode's own message.
ActorRecord& Checked(const char* message, int32_t actor) {
    CheckRange(message, actor, 1, kMaxActor);
    return MutableActorRecord(actor);
}

bool InCurrentRoom(const ActorRecord& a) {
    return static_cast<int>(a.room) == CurrentRoom();
}

bool IsActorNumber(int32_t n) {
    return n <= GetGlobalVar(kVarHighestActor);
}

// Pushes the position coordinate of an actor, whatever room it is in, or of
// an object, -1 for an object that is nowhere.
void PushPositionOf(bool wantX) {
    const int32_t n = PopValue();
    if (n >= 1 && n <= kMaxActor && IsActorNumber(n)) {
        const ActorRecord& a = GetActorRecord(n);
        PushValue(wantX ? a.x : a.y);
        return;
    }
    int32_t x = 0, y = 0;
    if (GetObjectOrActorXY(n, &x, &y) < 0) {
        PushValue(-1);
        return;
    }
    PushValue(wantX ? x : y);
}

void Redraw(ActorRecord& a) {
    a.redraw = 1;
    a.restoreBackground = 1;
}

// Puts the actor again where it stands, when it is in the current room.
void PutAgain(int actor) {
    const ActorRecord& a = GetActorRecord(actor);
    if (InCurrentRoom(a)) PutActor(actor, a.x, a.y, static_cast<int>(a.room));
}

// A text operand as long as the string stack may hold.
struct PoppedText {
    char text[kStringStackSize + 1];
};

void PopText(PoppedText& out) {
    PopString(out.text, kStringStackSize);
}

// Sub-opcode 225: the text becomes a talkie slot of the actor's reference.
void TakeTalkieSlot(int actor) {
    PoppedText t;
    PopText(t);
    const int32_t ref = PopValue();
    CheckRange("Talkie slot out of range", ref, kFirstTalkieRef, kLastTalkieRef);
    ActorRecord& a = MutableActorRecord(actor);
    if (a.talkieRefs[ref] >= 0) FreeTalkieSlot(a.talkieRefs[ref]);
    a.talkieRefs[ref] = AllocateTalkieSlot(t.text, a.talkX, a.talkY, a.talkColour);
}

void SetSounds(int actor) {
    int32_t sounds[kMaxActorSoundList];
    const int count = PopList(sounds, kMaxActorSoundList);
    ActorRecord& a = MutableActorRecord(actor);
    for (int i = 0; i < count; ++i) {
        a.sounds[i] = static_cast<uint32_t>(sounds[i]);
        if (sounds[i] != 0) QL_QueueGlobForLoad(kGlobSound, sounds[i], 0);
    }
}

// The sub-opcodes that take the current actor's record; false for those that
// are not.
bool ConfigureRecord(int sub, int actor) {
    ActorRecord& a = MutableActorRecord(actor);
    int32_t v[4];
    switch (sub) {
        case 79:
            a.chores[kChoreWalk] = static_cast<uint8_t>(PopValue());
            return true;
        case 80:
            PopValues(v, 2);
            a.chores[kChoreTalkStart] = static_cast<uint8_t>(v[0]);
            a.chores[kChoreTalkStop] = static_cast<uint8_t>(v[1]);
            return true;
        case 81:
            a.chores[kChoreStand] = static_cast<uint8_t>(PopValue());
            return true;
        case 89:
            a.chores[kChoreInit] = static_cast<uint8_t>(PopValue());
            return true;
        case 85:
            a.chores[kChoreInit] = 1;
            a.chores[kChoreWalk] = 2;
            a.chores[kChoreStand] = 3;
            a.chores[kChoreTalkStart] = 4;
            a.chores[kChoreTalkStop] = 5;
            return true;
        case 84:
            a.elevation = static_cast<int16_t>(PopValue() & 0xFFFF);
            Redraw(a);
            return true;
        case 87:
            a.talkColour = static_cast<uint8_t>(MapColor(PopValue()));
            return true;
        case 91:
            a.width = PopValue();
            return true;
        case 92: {
            const auto scale = static_cast<uint8_t>(PopValue());
            a.scaleX = scale;
            a.scaleY = scale;
            Redraw(a);
            return true;
        }
        case 93:
            a.forcedZPlane = 0;
            return true;
        case 94:
            a.forcedZPlane = static_cast<uint8_t>(PopValue());
            return true;
        case 97:
            a.animDelay = static_cast<uint8_t>(PopValue());
            a.animCounter = 0;
            return true;
        case 99:
            PopValues(v, 2);
            a.talkX = v[0];
            a.talkY = v[1];
            return true;
        case 156:
            a.talkCharset = static_cast<uint8_t>(PopValue());
            return true;
        case 215:
        case 216:
            a.facingLocked = sub == 215 ? 1 : 0;
            return true;
        case 219:
            a.drawIntoBackground = 0;
            Redraw(a);
            return true;
        default:
            return false;
    }
}

}  // namespace

// Stack: actor, x, y.
void OpWalkActorTo() {
    int32_t v[3];
    PopValues(v, 3);
    Checked("Actor %d out of range", v[0]);
    StartWalk(v[0], v[1], v[2], kKeepFacing);
}

// Stack: actor, target, distance. A target below 17 is an actor, which the
// walker approaches from its own side when both are in the room; a larger
// one is an object, walked to at its walk-to point and facing.
void OpWalkActorToObject() {
    int32_t v[3];
    PopValues(v, 3);
    const int32_t actor = v[0], target = v[1];
    int32_t distance = v[2];
    const ActorRecord& walker = Checked("Actor %d out of range", actor);
    if (target < kFirstObjectTarget) {
        const ActorRecord& other = Checked("Actor %d out of range", target);
        if (!InCurrentRoom(walker) || !InCurrentRoom(other)) return;
        if (distance == 0) {
            const int32_t w = static_cast<int32_t>(int64_t{other.scaleX} * other.width / 255);
            distance = w + w / 2;
        }
        const int32_t x = walker.x > other.x ? other.x + distance : other.x - distance;
        StartWalk(actor, x, other.y, kKeepFacing);
        return;
    }
    if (GetObjectWhere(target) < 0) return;
    int32_t x = 0, y = 0, facing = 0;
    if (GetObjectWalkTo(target, &x, &y, &facing) < 0) return;
    StartWalk(actor, x, y, facing);
}

// Stack: actor, x, y, room. Room 255 keeps the actor's room; an actor that
// leaves for another room while it talks stops talking.
void OpPutActorAt() {
    int32_t v[4];
    PopValues(v, 4);
    const int32_t actor = v[0];
    int32_t room = v[3];
    ActorRecord& a = Checked(kPutActorRange, actor);
    if (room == kKeepRoom) {
        room = static_cast<int32_t>(a.room);
    } else {
        if (a.shown != 0 && room != CurrentRoom() && actor == GetGlobalVar(kVarTalkingActor)) AbortTalking();
        if (room != 0) a.room = static_cast<uint32_t>(room);
    }
    PutActor(actor, v[1], v[2], room);
}

// Stack: actor, object, room.
void OpPutActorAtObject() {
    int32_t v[3];
    PopValues(v, 3);
    const int32_t actor = v[0], object = v[1];
    int32_t room = v[2];
    const ActorRecord& a = Checked(kPutActorRange, actor);
    int32_t x = kNowhereX, y = kNowhereY, facing = 0;
    if (GetObjectWhere(object) < 0 || GetObjectWalkTo(object, &x, &y, &facing) < 0) {
        x = kNowhereX;
        y = kNowhereY;
    }
    if (room == kKeepRoom) room = static_cast<int32_t>(a.room);
    PutActor(actor, x, y, room);
}

// Stack: actor, target. The actor turns right toward a target right of it,
// else left; nothing when either is nowhere.
void OpFaceActor() {
    const int32_t target = PopValue();
    const int32_t actor = PopValue();
    int32_t ax = 0, ay = 0, tx = 0, ty = 0;
    if (GetObjectOrActorXY(actor, &ax, &ay) < 0 || GetObjectOrActorXY(target, &tx, &ty) < 0) return;
    TurnActorTo(actor, ax < tx ? kDirectionRight : kDirectionLeft);
}

// Stack: actor, value: value / 4 names what to do, value mod 4 a direction.
void OpAnimateActor() {
    const int32_t value = PopValue();
    const int32_t actor = PopValue();
    ActorRecord& a = Checked("Actor do anim %d out of range", actor);
    const int32_t c = value / 4;
    const int d = static_cast<int>(value % 4);
    const bool here = InCurrentRoom(a);
    switch (c) {
        case kAnimStand:
            if (!here) return;
            StartAnim(actor, kChoreNumberStand, a.facing);
            a.walkState = 0;
            return;
        case kAnimTurnChore:
            if (here) {
                StartAnim(actor, kChoreNumberTurn, d);
                a.walkState &= static_cast<uint8_t>(~kWalkTurning);
            }
            a.facing = static_cast<uint8_t>(d);
            return;
        case kAnimTurn:
            if (here)
                TurnActorTo(actor, d);
            else
                a.facing = static_cast<uint8_t>(d);
            return;
        default:
            StartAnim(actor, value, a.facing);
            return;
    }
}

// A sub-opcode byte, then its operands; configures the current actor.
void OpActorCommand() {
    const int sub = FetchScriptByte();
    const int actor = g_actorOps.current;
    if (ConfigureRecord(sub, actor)) return;
    int32_t v[4];
    switch (sub) {
        case 197: {
            const int32_t n = PopValue();
            CheckRange("Actor stuff %d out of range", n, 1, kMaxActor);
            g_actorOps.current = n;
            return;
        }
        case 65: {
            PopValues(v, 2);
            PutActor(actor, v[0], v[1], static_cast<int>(GetActorRecord(actor).room));
            return;
        }
        case 64:
            PopValues(v, 4);
            SetActorClipRect(-1, v[0], v[1], v[2], v[3]);
            return;
        case 67:
            PopValues(v, 4);
            if (actor != 0) SetActorClipRect(actor, v[0], v[1], v[2], v[3]);
            return;
        case 76:
            SetActorCostume(actor, PopValue());
            return;
        case 77:
            PopValues(v, 2);
            SetWalkSpeed(actor, v[0], v[1]);
            return;
        case 78:
            SetSounds(actor);
            return;
        case 82:
            PopValues(v, 3);
            return;
        case 63:
            PopValue();
            return;
        case 83:
            InitActor(actor, 0);
            return;
        case 217:
            InitActor(actor, 2);
            return;
        case 86: {
            PopValues(v, 2);
            SetActorRemapColor(actor, MapColor(v[0]), MapColor(v[1]));
            Redraw(MutableActorRecord(actor));
            return;
        }
        case 88: {
            PoppedText t;
            PopText(t);
            StoreStringGlob(kGlobActorName, actor, t.text);
            return;
        }
        case 95:
        case 96: {
            ActorRecord& a = MutableActorRecord(actor);
            a.ignoreBoxes = sub == 95 ? 1 : 0;
            a.forcedZPlane = 0;
            PutAgain(actor);
            return;
        }
        case 98:
            SetActorShadowImage(actor, PopValue());
            return;
        case 198:
            PopValues(v, 2);
            SetActorVar(actor, v[0], v[1]);
            return;
        case 218: {
            const ActorRecord& a = GetActorRecord(actor);
            DrawActorToBackground(actor, a.x, a.y);
            return;
        }
        case 21: {
            int32_t conditions[kMaxConditionList];
            const int count = PopList(conditions, kMaxConditionList);
            for (int i = 0; i < count; ++i)
                SetActorUserCondition(actor, conditions[i] & 127, (conditions[i] & 128) != 0);
            return;
        }
        case 24:
            MutableActorRecord(actor).talkConditionHeld = 1;
            SetActorTalkCondition(actor, PopValue());
            return;
        case 68:
            SetActorErase(actor, PopValue());
            return;
        case 43:
            SetActorLayer(actor, PopValue());
            return;
        case 225:
            TakeTalkieSlot(actor);
            return;
        default:
            return;
    }
}

// Stack: actor, index, property → value.
void OpActorProperty() {
    int32_t v[3];
    PopValues(v, 3);
    const ActorRecord& a = Checked("actor %d out of range", v[0]);
    const int32_t index = v[1];
    switch (v[2]) {
        case 1:
            PushValue(GetActorUserCondition(v[0], index));
            return;
        case 2:
            CheckRange("Limb %d out of range", index, 0, kNumLimbs - 1);
            PushValue(static_cast<int32_t>(a.limbs.sequence[index]));
            return;
        case 3:
            PushValue(a.animDelay);
            return;
        case 4:
            PushValue(static_cast<int32_t>(a.shadowImage));
            return;
        case 5:
            PushValue(a.layer);
            return;
        default:
            DRISKERROR("Unknown actor property %d", v[2]);
    }
}

void OpActorMoving() {
    PushValue(Checked("actor(j) %d out of range", PopValue()).walkState);
}

// Stack: n → its room: an actor's up to variable 10, else an object's.
void OpGetRoomOf() {
    const int32_t n = PopValue();
    if (IsActorNumber(n)) {
        PushValue(static_cast<int32_t>(Checked("actor(a) %d out of range", n).room));
        return;
    }
    PushValue(getRoom(n));
}

void OpGetXOf() {
    PushPositionOf(true);
}

void OpGetYOf() {
    PushPositionOf(false);
}

// Stack: n → an actor's facing, or an object's walk-to facing.
void OpGetFacingOf() {
    const int32_t n = PopValue();
    if (IsActorNumber(n)) {
        PushValue(Checked("actor(h) %d out of range", n).facing);
        return;
    }
    int32_t x = 0, y = 0, facing = 0;
    GetObjectWalkTo(n, &x, &y, &facing);
    PushValue(facing);
}

void OpActorBox() {
    PushValue(Checked("actor(f) %d out of range", PopValue()).box);
}

// Actor 0 answers too.
void OpActorCostume() {
    const int32_t actor = PopValue();
    CheckRange("actor(c) %d out of range", actor, 0, kMaxActor);
    PushValue(static_cast<int32_t>(GetActorRecord(actor).costume));
}

void OpActorElevation() {
    PushValue(Checked("actor(i) %d out of range", PopValue()).elevation);
}

void OpActorWidth() {
    PushValue(Checked("actor(g) %d out of range", PopValue()).width);
}

void OpActorScaleX() {
    PushValue(Checked("actor(i) %d out of range", PopValue()).scaleX);
}

void OpActorAnimCounter() {
    PushValue(Checked("actor(b) %d out of range", PopValue()).animCounter);
}

// Stack: actor, index → the actor variable.
void OpGetActorVar() {
    const int32_t index = PopValue();
    const int32_t actor = PopValue();
    PushValue(GetActorVar(actor, index));
}

// Stack: x, y → the topmost actor drawn at the point, or 0.
void OpFindActorAt() {
    const int32_t y = PopValue();
    const int32_t x = PopValue();
    PushValue(FindActorAtPoint(x, y));
}

void OpClosestActorRemoved() {
    DRISKERROR("closest-actor function has been removed");
}

int CurrentCommandActor() {
    return g_actorOps.current;
}

void ResetActorOpcodes() {
    g_actorOps = ActorOpsState{};
}

void RegisterActorOpcodes(OpcodeHandler* table) {
    static constexpr OpcodeEntry kEntries[] = {BRELT_ACTOR_OPCODES(BRELT_OPCODE_ENTRY)};
    RegisterOpcodes(table, kEntries);
}
