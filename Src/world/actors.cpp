/*
 * Keeps the table of actor records and the settings that scripts change on them: conditions, clip
 * rectangle, colour overrides, variables, costume, and initial values. It also loads and saves the
 * records. Records run from 0 to kMaxActor. MutableActorRecord admits 0, while CheckedActor and
 * most setters admit only 1..kMaxActor. A single conditions word holds the talk conditions and the
 * user conditions as bits. Strip extents and talkie references are reset by copying whole rows of
 * their reset values. For saved games, ForEachSavedField fixes one field order that writing,
 * reading and the offset probe all follow, so CheckActorRecords reads each checked field where the
 * writer put it.
 */
#include "world/actors.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>

#include "core/build_profile.h"
#include "core/byte_cursor.h"
#include "core/error_report.h"
#include "core/saved_field_check.h"
#include "gfx/wiz_image.h"
#include "script/random_range.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/block_finder.h"
#include "store/globs.h"
#include "store/index_file.h"
#include "world/animation.h"
#include "world/aux_frames.h"
#include "world/object_state.h"
#include "world/talkie_slots.h"
#include "world/walking.h"

namespace {

// The AKPL block of a costume lists the colours that SetActorRemapColor can override.
constexpr uint32_t kAKPL = MakeId("AKPL");
// Condition n is bit n - 1. Talk conditions are 1..13, and user condition n is condition n + 16.
// For example, user condition 1 is condition 17, which is bit 16.
constexpr int kNumConditions = 32;
constexpr int kNumTalkConditions = 13;
constexpr int kNumUserConditions = 15;
constexpr int kUserConditionBase = 16;
// Strip extents of an actor not drawn yet.
constexpr int32_t kStripTopReset = 480;
// The top reset of 480 lies below the last row and the bottom reset lies above any row, so the
// first min/max extension takes the drawn rows as they are.
constexpr int32_t kStripBottomReset = 0;
constexpr int32_t kLastRow = 479;

// Rows of strip extents and talkie references at their reset values, copied
// whole where a record is set up (a copy instead of a store per element).
template <typename T, size_t kCount>
constexpr std::array<T, kCount> Filled(T value) {
    std::array<T, kCount> row{};
    row.fill(value);
    return row;
}
constexpr auto kResetStripTops = Filled<int32_t, kNumActorStrips>(kStripTopReset);
constexpr auto kResetStripBottoms = Filled<int32_t, kNumActorStrips>(kStripBottomReset);
constexpr auto kNoTalkieRefs = Filled<int32_t, kNumActorTalkieRefs>(-1);

struct ActorTable {
    ActorRecord records[kNumActors];
    Rect defaultClip;
    bool drawingStopped;
    bool egoPlaced;
};

// This is the single table behind every accessor here. ResetActors sets it back to zero as a
// whole.
ActorTable g_actors;

uint32_t ConditionBit(int condition) {
    return 1u << (condition - 1);
}

// Condition n becomes the only talk condition; the user conditions stay.
void KeepOnlyTalkCondition(ActorRecord& a, int condition) {
    // Clearing all talk bits and then setting one leaves exactly one talk condition, while the
    // user bits stay untouched.
    a.conditions = (a.conditions & ~kTalkConditionBits) | ConditionBit(condition);
}

}  // namespace

const ActorRecord& GetActorRecord(int actor) {
    return MutableActorRecord(actor);
}

// Admits actor 0 as well as 1..kMaxActor. CheckedActor rejects 0.
ActorRecord& MutableActorRecord(int actor) {
    CheckRange("Actor %d out of range", actor, 0, kMaxActor);
    return g_actors.records[actor];
}

ActorRecord& CheckedActor(int actor) {
    CheckRange("Actor %d out of range", actor, 1, kMaxActor);
    return g_actors.records[actor];
}

void ResetActors() {
    // Value-initializing the table zeroes every record, the default clip and both flags. The
    // talkie references are then set to -1, because a 0 would name slot 0.
    g_actors = ActorTable{};
    // No actor references a talkie slot.
    ResetAllTalkieSlotRefs();
}

// ---- Setters and getters ----

void SetActorErase(int actor, int value) {
    ActorRecord& a = CheckedActor(actor);
    // A value of 0 sets kActorNoErase, which makes RedrawActorStrips skip restoring the background
    // under this actor.
    if (value == 0)
        a.flags |= kActorNoErase;
    else
        a.flags &= ~kActorNoErase;
}

void SetActorLayer(int actor, int32_t layer) {
    ActorRecord& a = CheckedActor(actor);
    // Setting the same layer again does not cause a redraw.
    if (a.layer == layer) return;
    a.layer = layer;
    a.redraw = 1;
    a.restoreBackground = 1;
}

void SetActorShadowImage(int actor, int image) {
    ActorRecord& a = CheckedActor(actor);
    // The older builds draw no shadows: no actor ever holds a shadow image.
    if (!Build().hasActorShadows) image = 0;
    // An image without a colour map table gives a warning and no shadow rather than an error.
    if (image != 0 && GetWizXMap(kGlobImages, image) == nullptr) {
        DRISKWARNING("Image %d missing shadow table.", image);
        image = 0;
    }
    a.shadowImage = static_cast<uint32_t>(image);
    a.redraw = 1;
    a.restoreBackground = 1;
}

void ResetActorConditions(int actor) {
    // This leaves talk condition 1 as the only condition, with no user conditions.
    CheckedActor(actor).conditions = 1;
}

void SetActorCondition(int actor, int condition, bool on) {
    ActorRecord& a = CheckedActor(actor);
    CheckRange("Condition %d out of range", condition, 1, kNumConditions);
    // For example, turning on condition 5 sets bit 4. Bit 0 is then cleared below, because a talk
    // bit is now set.
    if (on)
        a.conditions |= ConditionBit(condition);
    else
        a.conditions &= ~ConditionBit(condition);
    // Bit 0 (talk condition 1, not talking) stands in when no talk condition
    // is set, and goes when any is, itself included.
    if ((a.conditions & kTalkConditionBits) == 0)
        a.conditions |= 1;
    else
        a.conditions &= ~1u;
}

int GetActorTalkCondition(int actor, int condition) {
    const ActorRecord& a = CheckedActor(actor);
    CheckRange("Talk %d out of range", condition, 1, kNumTalkConditions);
    return (a.conditions & ConditionBit(condition)) != 0 ? 1 : 0;
}

void SetActorTalkConditionFromAkos(int actor, int condition) {
    ActorRecord& a = CheckedActor(actor);
    CheckRange("Talk %d out of range", condition, 1, kNumTalkConditions);
    // Talk condition 1 comes out as bit 0 alone. Any other condition sets its own bit and clears
    // bit 0, so exactly one talk bit remains.
    KeepOnlyTalkCondition(a, 1);
    if (condition != 1) {
        a.conditions |= ConditionBit(condition);
        a.conditions &= ~1u;
    }
}

void SetActorTalkCondition(int actor, int condition) {
    ActorRecord& a = CheckedActor(actor);
    // The next drawing keeps the condition the script chose.
    a.talkConditionHeld = 1;
    // A script that passes 0 gets a random condition from 1 to 10.
    if (condition == 0) condition = RandomNext() % 10 + 1;
    if (condition != 1) CheckRange("Talk %d out of range", condition, 1, kNumTalkConditions);
    KeepOnlyTalkCondition(a, condition);
}

void SetActorUserCondition(int actor, int condition, bool on) {
    CheckRange("User-cond %d out of range", condition, 1, kNumUserConditions);
    // The user condition range is checked here before it is shifted into the shared conditions
    // word.
    SetActorCondition(actor, condition + kUserConditionBase, on);
}

int GetActorUserCondition(int actor, int condition) {
    const ActorRecord& a = CheckedActor(actor);
    CheckRange("User-cond %d out of range", condition, 1, kNumUserConditions);
    return (a.conditions & ConditionBit(condition + kUserConditionBase)) != 0 ? 1 : 0;
}

uint32_t GetActorUserConditions(int actor) {
    return CheckedActor(actor).conditions & kUserConditionBits;
}

void SetActorUserConditions(int actor, uint32_t bits) {
    ActorRecord& a = CheckedActor(actor);
    // Only the user bits of the given value are taken, and the talk bits of the record are kept.
    a.conditions = (a.conditions & ~kUserConditionBits) | (bits & kUserConditionBits);
}

void SetActorTalking(int actor, uint32_t value) {
    // Unlike the other setters, this one ignores an actor outside 1..kMaxActor instead of
    // reporting it.
    if (actor < 1 || actor > kMaxActor) return;
    g_actors.records[actor].talking = value;
}

void SetActorClipRect(int actor, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // Actor -1 sets the default rectangle, which later all -1 calls copy. Changing the default
    // does not change the rectangles actors already hold.
    if (actor == -1) {
        g_actors.defaultClip = Rect{left, top, right, bottom};
        return;
    }
    ActorRecord& a = CheckedActor(actor);
    if (left == -1 && top == -1 && right == -1 && bottom == -1)
        a.clip = g_actors.defaultClip;
    else
        a.clip = Rect{left, top, right, bottom};
}

Rect GetDefaultActorClipRect() {
    return g_actors.defaultClip;
}

void SetActorRemapColor(int actor, int colour, int newColour) {
    ActorRecord& a = CheckedActor(actor);
    if (a.costume == 0) return;
    const uint8_t* akpl = FindBlockHook(kAKPL, GetGlobAddr(kGlobCostume, static_cast<int>(a.costume)));
    if (akpl == nullptr) return;
    // Only the first 64 entries have an override.
    const uint32_t count = std::min<uint32_t>(BlockSize(akpl) - kBlockHeaderSize, kNumColourOverrides);
    for (uint32_t i = 0; i < count; ++i) {
        if (akpl[kBlockHeaderSize + i] != colour) continue;
        a.colourOverrides[i] = newColour;
        return;
    }
}

uint32_t GetActorSoundEntry(int actor, int index) {
    CheckRange("GetActorSoundEntry():Actor %d out of range", actor, 1, kMaxActor);
    CheckRange("GetActorSoundEntry():index %d out of range", index, 0, kNumActorSounds - 1);
    return g_actors.records[actor].sounds[index];
}

int32_t GetActorVar(int actor, int var) {
    const ActorRecord& a = CheckedActor(actor);
    if (var < 0 || var >= kNumActorVars) DRISKERROR("Actor %d var %d out of range", actor, var);
    return a.vars[var];
}

void SetActorVar(int actor, int var, int32_t value) {
    ActorRecord& a = CheckedActor(actor);
    if (var < 0 || var >= kNumActorVars) DRISKERROR("Actor %d var %d out of range", actor, var);
    a.vars[var] = value;
}

void SetActorCostume(int actor, int costume) {
    ActorRecord& a = CheckedActor(actor);
    // -1 hides the costume and -2 shows it again. Both mark the actor for redraw and restore
    // without changing the costume.
    if (costume == -1 || costume == -2) {
        a.redraw = 1;
        a.restoreBackground = 1;
        a.costumeHidden = costume == -1 ? 1 : 0;
        return;
    }
    a.initChorePending = 1;
    // Variable 26 outlives the costume.
    std::fill(a.vars, a.vars + kNumActorVars - 1, 0);
    if (a.aux.pending != 0) ZVQueueEraseAuxActor(actor);
    // A hidden actor keeps its init chore pending until ShowActor runs it. A shown actor resets
    // its limbs before the costume changes, loads the new costume, and starts the init chore at
    // once.
    if (a.shown == 0) {
        a.costume = static_cast<uint32_t>(costume);
        ResetLimbs(actor);
    } else {
        TraceScope trace(kTraceChangeCostume);
        ResetLimbs(actor);
        a.costume = static_cast<uint32_t>(costume);
        if (costume != 0) EnsureGlobLoaded(kGlobCostume, costume);
        StartAnim(actor, kChoreNumberInit, a.facing);
        a.redraw = 1;
    }
    // All colour overrides are dropped, since they index the old costume's palette list.
    std::fill(a.colourOverrides, a.colourOverrides + kNumColourOverrides, -1);
    // The talking actor stops being the talker, unless the costume-set global is nonzero.
    if (GetGlobalVar(kVarTalkingActor) == actor && GetGlobalVar(kVarCostumeSet) == 0)
        SetGlobalVar(kVarTalkingActor, 0);
}

void InitActor(int actor, int mode) {
    ActorRecord& a = CheckedActor(actor);
    // Mode 1 also clears the room, position, costume and strip extents. Mode 2 resets only the
    // facing, the hidden flag and the conditions. Any other mode does only the common part below.
    if (mode == 1) {
        a.talkConditionHeld = 0;
        a.actorImage = 0;
        a.costumeHidden = 0;
        a.costume = 0;
        a.facing = 2;
        a.room = 0;
        a.x = 0;
        a.y = 0;
        ResetActorStripExtents(actor);
        a.conditions = 1;
    } else if (mode == 2) {
        a.facing = 2;
        a.costumeHidden = 0;
        a.conditions = 1;
    }
    a.elevation = 0;
    a.width = 24;
    a.talkColour = static_cast<uint8_t>(GetGlobalVar(kVarPrintDefault94));
    a.talkCharset = 0;
    a.talkX = 0;
    a.talkY = -80;
    std::fill(a.sounds, a.sounds + kNumActorSounds, 0u);
    FreeUpActorTalkieSlots(actor);
    a.scaleX = 255;
    a.scaleY = 255;
    a.turnTarget = 0;
    a.walkState = 0;
    SetWalkSpeed(actor, 8, 2);
    a.ignoreBoxes = 0;
    a.forcedZPlane = 0;
    a.facingLocked = 0;
    a.flip = 0;
    a.animDelay = 0;
    a.animCounter = 0;
    // Passing all -1 copies the current default clip rectangle.
    SetActorClipRect(actor, -1, -1, -1, -1);
    a.aux = AuxState{0, 0, 0, -1, -1};
    // Chore slot c starts as chore c + 1.
    for (int c = 0; c < kNumActorChores; ++c) a.chores[c] = static_cast<uint8_t>(c + 1);
    // The actor's number is an object number too; a game with fewer objects
    // has no class word for it.
    if (actor < GlobalObjectCount()) ClearClasses(actor);
    a.talking = 0;
    a.shadowImage = 0;
    a.flags = 0;
    a.layer = 0;
}

// ---- Drawing on and off ----

bool IsEgoPlaced() {
    return g_actors.egoPlaced;
}

void SetEgoPlaced(bool placed) {
    g_actors.egoPlaced = placed;
}

// This clears the bytes on every record, record 0 included, and DrawActors does nothing while
// drawing is stopped.
void StopDrawingActors() {
    for (ActorRecord& a : g_actors.records) {
        a.redraw = 0;
        a.restoreBackground = 0;
    }
    g_actors.drawingStopped = true;
}

// Restarting marks every record for a full redraw and background restore.
void StartDrawingActors() {
    for (ActorRecord& a : g_actors.records) {
        a.redraw = 1;
        a.restoreBackground = 1;
    }
    g_actors.drawingStopped = false;
}

bool IsActorDrawingStopped() {
    return g_actors.drawingStopped;
}

// ---- Strip extents ----

void ResetActorStripExtents(int actor) {
    ActorRecord& a = CheckedActor(actor);
    static_assert(sizeof a.stripTops == sizeof kResetStripTops && sizeof a.stripBottoms == sizeof kResetStripBottoms);
    std::memcpy(a.stripTops, kResetStripTops.data(), sizeof a.stripTops);
    std::memcpy(a.stripBottoms, kResetStripBottoms.data(), sizeof a.stripBottoms);
}

void ExtendActorStripExtents(int actor, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    ActorRecord& a = MutableActorRecord(actor);
    // Strips are 8 pixels wide. For example, left 20 and right 35 extend strips 2 to 4. A negative
    // right leaves last below first, so no strip changes.
    int32_t first = left / 8;
    int32_t last = right / 8;
    if (first >= kNumActorStrips) return;
    first = std::max(first, 0);
    last = std::min(last, kNumActorStrips - 1);
    const int32_t heldTop = std::max(top, 0);
    // Rows are held to 0..479 before being merged.
    const int32_t heldBottom = std::min(bottom, kLastRow);
    for (int32_t s = first; s <= last; ++s) {
        a.stripTops[s] = std::min(a.stripTops[s], heldTop);
        a.stripBottoms[s] = std::max(a.stripBottoms[s], heldBottom);
    }
}

// ---- Talkie-slot references ----

void FreeUpActorTalkieSlots(int actor) {
    CheckRange("FreeUpActorTalkieSlots actor %d out of range", actor, 1, kMaxActor);
    ActorRecord& a = g_actors.records[actor];
    static_assert(sizeof a.talkieRefs == sizeof kNoTalkieRefs);
    // An actor without references (the usual case) has nothing to free.
    if (std::memcmp(a.talkieRefs, kNoTalkieRefs.data(), sizeof a.talkieRefs) == 0) return;
    for (int32_t& ref : a.talkieRefs) {
        // Every reference is reset to -1, and only the live ones free a slot.
        if (ref != -1) FreeTalkieSlot(ref);
        ref = -1;
    }
}

void ResetAllTalkieSlotRefs() {
    for (ActorRecord& a : g_actors.records) std::memcpy(a.talkieRefs, kNoTalkieRefs.data(), sizeof a.talkieRefs);
}

// Only actors 1..kMaxActor are searched, so a slot held only by record 0 is not reported.
bool IsTalkieSlotReferenced(int slot) {
    for (int n = 1; n <= kMaxActor; ++n) {
        const ActorRecord& a = g_actors.records[n];
        if (std::find(a.talkieRefs, a.talkieRefs + kNumActorTalkieRefs, slot) !=
            a.talkieRefs + kNumActorTalkieRefs)
            return true;
    }
    return false;
}

// ---- Saved games ----

namespace {

// Walks the fields of a record in their saved order, for writing and reading
// alike: f(field) for each scalar, f(array) for each run of them.
template <typename Record, typename Fn>
void ForEachSavedField(Record& a, Fn&& f) {
    // This order is the saved layout. Moving or adding a field changes the format of saved games
    // and the offsets that CheckActorRecords reads.
    f(a.layer);
    f(a.flags);
    f(a.shadowImage);
    f(a.actorImage);
    f(a.vars);
    f(a.drawnTop);
    f(a.drawnBottom);
    f(a.x);
    f(a.y);
    f(a.elevation);
    f(a.animOffsetX);
    f(a.animOffsetY);
    f(a.walkSpeedX);
    f(a.walkSpeedY);
    f(a.colourOverrides);
    f(a.talkX);
    f(a.talkY);
    f(a.width);
    f(a.stripTops);
    f(a.stripBottoms);
    f(a.clip.left);
    f(a.clip.top);
    f(a.clip.right);
    f(a.clip.bottom);
    f(a.aux.pending);
    f(a.aux.left);
    f(a.aux.top);
    f(a.aux.right);
    f(a.aux.bottom);
    f(a.talking);
    f(a.sounds);
    f(a.talkieRefs);
    f(a.costumeHidden);
    f(a.conditions);
    f(a.shown);
    f(a.room);
    f(a.costume);
    f(a.zPlane);
    f(a.talkConditionHeld);
    f(a.scaleX);
    f(a.scaleY);
    f(a.talkColour);
    f(a.lastChore);
    f(a.ignoreBoxes);
    f(a.forcedZPlane);
    f(a.facingLocked);
    f(a.drawIntoBackground);
    f(a.animDelay);
    f(a.animCounter);
    f(a.box);
    f(a.redraw);
    f(a.restoreBackground);
    f(a.facing);
    f(a.turnTarget);
    f(a.walkState);
    f(a.flip);
    f(a.initChorePending);
    f(a.talkCharset);
    f(a.chores);
    f(a.limbs.type);
    f(a.limbs.hidden);
    f(a.limbs.position);
    f(a.limbs.loopStart);
    f(a.limbs.end);
    f(a.limbs.sequence);
    f(a.limbs.frameTableOffset);
    f(a.limbs.frameTableCount);
    f(a.limbs.conditionTableOffset);
    f(a.walk.destinationX);
    f(a.walk.destinationY);
    f(a.walk.destinationBox);
    f(a.walk.finalDirection);
    f(a.walk.nextBox);
    f(a.walk.legStartX);
    f(a.walk.legStartY);
    f(a.walk.legTargetX);
    f(a.walk.legTargetY);
    f(a.walk.stepX);
    f(a.walk.stepY);
    f(a.walk.fractionX);
    f(a.walk.fractionY);
    f(a.reserved);
}

// An array of integer fields is a run of little-endian words (or bytes):
// on a little-endian host its bytes are the saved ones, copied whole.
template <typename T>
constexpr bool kCopiedWhole = std::is_array_v<T>&& std::endian::native ==
                                  std::endian::little&& std::is_integral_v<std::remove_all_extents_t<T>> &&
                              !std::is_same_v<std::remove_all_extents_t<T>, bool>;

// Each field is written at its own width of 1 or 4 bytes, little-endian. Integer arrays are copied
// whole on little-endian hosts and written element by element elsewhere, with the same bytes
// either way.
struct FieldWriter {
    ByteWriter& w;
    template <typename T>
    void operator()(const T& v) {
        if constexpr (kCopiedWhole<T>) {
            w.Bytes(&v, sizeof v);
        } else if constexpr (std::is_array_v<T>) {
            for (const auto& e : v) (*this)(e);
        } else if constexpr (sizeof(T) == 1) {
            w.U8(v);
        } else {
            static_assert(sizeof(T) == 4);
            // A signed value is saved as its 32-bit two's-complement pattern, which FieldReader
            // casts back.
            w.U32(static_cast<uint32_t>(v));
        }
    }
};

struct FieldReader {
    ByteReader& r;
    template <typename T>
    void operator()(T& v) {
        if constexpr (kCopiedWhole<T>) {
            r.Bytes(&v, sizeof v);
        } else if constexpr (std::is_array_v<T>) {
            for (auto& e : v) (*this)(e);
        } else if constexpr (sizeof(T) == 1) {
            v = static_cast<T>(r.U8());
        } else {
            static_assert(sizeof(T) == 4);
            v = static_cast<T>(r.U32());
        }
    }
};

}  // namespace

// The region must hold kNumActors records, record 0 included, written back to back in field order.
void SaveActorRecords(uint8_t* region) {
    ByteWriter w(region);
    for (const ActorRecord& a : g_actors.records) ForEachSavedField(a, FieldWriter{w});
}

// Each of the five position terms is held within ±2^28, so their sum stays within ±5·2^28, which
// is about 1.34e9 and below the int32 limit of about 2.15e9.
constexpr int32_t kSavedPositionLimit = 1 << 28;

namespace {

// Where one field of a record lies in its saved bytes: the fields before it
// walked at their saved widths (an array's elements one after the other).
struct SavedOffsetOf {
    const void* field;
    int32_t at = 0;
    int32_t found = -1;
    template <typename T>
    void operator()(const T& v) {
        static_assert(sizeof(std::remove_all_extents_t<T>) == 1 || sizeof(std::remove_all_extents_t<T>) == 4);
        // Only a whole field's address matches. An address inside an array never matches, so an
        // array field gives the offset of its first element.
        if (static_cast<const void*>(&v) == field) found = at;
        at += static_cast<int32_t>(sizeof v);
    }
};

// The probe is used only for its field addresses, never for its values.
const ActorRecord kActorProbe{};

int32_t SavedOffset(const void* field) {
    SavedOffsetOf walk{field};
    ForEachSavedField(kActorProbe, walk);
    return walk.found;
}

// A saved field of type T at p, read as FieldReader reads it.
template <typename T>
T SavedValue(const uint8_t* p) {
    if constexpr (sizeof(T) == 1)
        return static_cast<T>(p[0]);
    else
        return static_cast<T>(ReadLE32(p));
}

// The offsets of the fields the check reads.
const int32_t kSavedRoomAt = SavedOffset(&kActorProbe.room);
// These offsets are computed once, at static initialization.
const int32_t kSavedCostumeAt = SavedOffset(&kActorProbe.costume);
const int32_t kSavedWalkStateAt = SavedOffset(&kActorProbe.walkState);
const int32_t kSavedPositionAt[] = {
    SavedOffset(&kActorProbe.x), SavedOffset(&kActorProbe.y), SavedOffset(&kActorProbe.elevation),
    SavedOffset(&kActorProbe.animOffsetX), SavedOffset(&kActorProbe.animOffsetY)};
const int32_t kSavedTalkieRefsAt = SavedOffset(&kActorProbe.talkieRefs);

}  // namespace

bool CheckActorRecords(const uint8_t* region, std::string& problem) {
    const IndexMaxima& maxima = GetIndexMaxima();
    for (int n = 0; n < kNumActors; ++n) {
        // Only the fields that index or bound something are read.
        const uint8_t* a = region + static_cast<size_t>(n) * kActorRecordBytes;
        // A room of 0..rooms-1 is accepted, and with no rooms in the index only 0 passes. Costumes
        // are bounded the same way.
        if (!SavedFieldInRange(problem, SavedValue<decltype(ActorRecord::room)>(a + kSavedRoomAt), 0,
                               std::max(maxima.rooms - 1, 0), "room of actor", n) ||
            !SavedFieldInRange(problem, SavedValue<decltype(ActorRecord::costume)>(a + kSavedCostumeAt), 0,
                               std::max(maxima.costumes - 1, 0), "costume of actor", n) ||
            !SavedFieldInRange(problem, SavedValue<decltype(ActorRecord::walkState)>(a + kSavedWalkStateAt),
                               0, kWalkNew | kWalkMoving | kWalkTurning | kWalkLastLeg, "walk state of actor",
                               n))
            return false;
        // Drawing adds position, offsets and elevation: each held where no
        // sum of them overflows.
        for (const int32_t at : kSavedPositionAt)
            if (!SavedFieldInRange(problem, SavedValue<int32_t>(a + at), -kSavedPositionLimit,
                                   kSavedPositionLimit, "position of actor", n))
                return false;
        // Each talkie reference is a 4-byte field that must be -1 or a valid slot number.
        for (int k = 0; k < kNumActorTalkieRefs; ++k)
            if (!SavedFieldInRange(problem, SavedValue<int32_t>(a + kSavedTalkieRefsAt + 4 * k), -1,
                                   kNumTalkieSlots - 1, "talkie slot of actor", n))
                return false;
    }
    return true;
}

// Reads the same layout that SaveActorRecords writes, into every record, with no checks of its
// own.
void LoadActorRecords(const uint8_t* region) {
    ByteReader r(region);
    for (ActorRecord& a : g_actors.records) ForEachSavedField(a, FieldReader{r});
}

namespace {

// Edges 0 to 2 name left, top and right, and any other value names the bottom.
int32_t& ClipEdge(int edge) {
    Rect& r = g_actors.defaultClip;
    switch (edge) {
        case 0:
            return r.left;
        case 1:
            return r.top;
        case 2:
            return r.right;
        default:
            return r.bottom;
    }
}

}  // namespace

void SaveActorClipEdge(int edge, uint8_t* region) {
    WriteLE32(region, static_cast<uint32_t>(ClipEdge(edge)));
}

void LoadActorClipEdge(int edge, const uint8_t* region) {
    // The 32-bit word is read back as a signed edge.
    ClipEdge(edge) = static_cast<int32_t>(ReadLE32(region));
}

void SaveEgoPlaced(uint8_t* region) {
    // The flag is stored as a whole 32-bit word, and any nonzero word loads back as true.
    WriteLE32(region, g_actors.egoPlaced ? 1 : 0);
}

void LoadEgoPlaced(const uint8_t* region) {
    g_actors.egoPlaced = ReadLE32(region) != 0;
}
