#include "script/scheduler.h"

#include <cstdarg>
#include <cstring>

#include "core/error_report.h"
#include "script/arrays.h"
#include "script/input_state.h"
#include "script/loop_starts.h"
#include "script/opcode_loop.h"
#include "script/opcode_table.h"
#include "script/scheduler_internal.h"
#include "script/script_fetch.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/block_finder.h"
#include "store/globs.h"
#include "store/room.h"
#include "world/objects.h"

// The scheduler's state: its record, and beside it the two parts that the
// opcode loop reaches directly, the registers and the slots' locals, kept as
// plain objects so that the loop addresses them without an indirection.
// ResetScheduler resets all three.
SchedulerState g_scheduler;
ScriptRegisters g_scriptRegisters;
int32_t g_scriptLocals[kNumScriptSlots][kNumLocals];

namespace {

ScriptSlot& Slot(int n) { return g_scheduler.slots[n]; }

inline void FillSlot(int slot, int number, int32_t pc, int kind, int freezeResistant, int recursive, int cycle,
                     const int32_t* args) {
    FillSlotRecord(slot, number, pc, kind, freezeResistant, recursive, cycle);
    // A copy of a known size, whether of the arguments or of zeros, is a
    // few vector moves (a fill of zeros becomes a slow string store).
    std::memcpy(g_scriptLocals[slot], args != nullptr ? args : kNoStartArgs, sizeof(int32_t) * kNumScriptArgs);
}

// FreeScriptLocalArrays of a slot, which has nothing to free unless its
// flags say it owns arrays.
void FreeOwnedArrays(int slot) {
    if (Slot(slot).flags & kSlotOwnsArrays) FreeScriptLocalArrays(slot);
}

bool IsScriptKind(int32_t kind) { return kind == kKindGlobal || kind == kKindRoomLocal; }
bool IsObjectKind(int32_t kind) {
    return kind == kKindInventoryObject || kind == kKindRoomCode || kind == kKindFlobject;
}

// Whether a slot or a nested-run entry holds number, whatever its kind: a
// stop that finds none has nothing to do, and most starts stop nothing.
inline bool AnyHoldsNumber(int number) {
    for (int s = 1; s <= g_scheduler.highestSlotInUse; ++s)
        if (Slot(s).number == number) return true;
    for (int i = 0; i < g_scheduler.nestedDepth; ++i)
        if (g_scheduler.nested[i].number == number) return true;
    return false;
}

// Stops every slot 1..79 whose kind passes the filter and whose number
// matches, and marks the nested-run entries of that code as gone.
// Out of line: most starts stop nothing, and their path stays short.
[[gnu::noinline]] void StopMatching(int number, bool (*kindMatches)(int32_t), const char* activeCutsceneMessage) {
    bool freed = false;
    for (int s = 1; s <= g_scheduler.highestSlotInUse; ++s) {
        ScriptSlot& slot = Slot(s);
        if (slot.number != number || slot.state == kSlotFree || !kindMatches(slot.kind)) continue;
        if (slot.cutsceneCount != 0) DRISKERROR(activeCutsceneMessage, number);
        slot.number = 0;
        slot.state = kSlotFree;
        FreeOwnedArrays(s);
        if (g_scriptRegisters.currentSlot == s) g_scriptRegisters.currentSlot = kStopMarker;
        freed = true;
    }
    if (freed) NoteSlotsFreed();
    for (int i = 0; i < g_scheduler.nestedDepth; ++i) {
        NestedScriptEntry& e = g_scheduler.nested[i];
        if (e.number != number || !kindMatches(e.kind)) continue;
        FreeScriptLocalArrays(e.slot);
        e = {kStoppedEntryMarker, kStoppedEntryMarker, kStoppedEntryMarker};
    }
}

}  // namespace

// ---- The slot table ----

int32_t* ScriptLocals(int n) {
    CheckRange("Script slot %d", n, 0, kNumScriptSlots - 1);
    return g_scriptLocals[n];
}

const ScriptSlot& GetScriptSlot(int n) {
    CheckRange("Script slot %d", n, 0, kNumScriptSlots - 1);
    return g_scheduler.slots[n];
}

ScriptSlot& MutableScriptSlot(int n) {
    CheckRange("Script slot %d", n, 0, kNumScriptSlots - 1);
    // The caller may make the slot non-free.
    NoteSlotInUse(n);
    return g_scheduler.slots[n];
}

int32_t CurrentSlot() { return g_scriptRegisters.currentSlot; }

void SetCurrentSlot(int32_t slot) {
    if (slot != kStopMarker) CheckRange("Script slot %d", slot, 1, kNumScriptSlots - 1);
    ScriptRegisters& r = g_scriptRegisters;
    r.currentSlot = slot;
    // The registers no longer describe that slot's code until it is resolved.
    r.codeBase = nullptr;
    r.baseRef = &kNoScriptCode;
    r.codeSize = 0;
    g_scheduler.registersLive = false;
}

int32_t CurrentScriptPC() {
    const ScriptRegisters& r = g_scriptRegisters;
    if (r.currentSlot == kStopMarker) return 0;
    if (g_scheduler.registersLive) return static_cast<int32_t>(r.lastFetch);
    return g_scheduler.slots[r.currentSlot].pc;
}

int CurrentOpcode() { return g_scriptRegisters.currentOpcode; }
void SetCurrentOpcode(int opcode) { g_scriptRegisters.currentOpcode = opcode; }

int FindFreeScriptSlot() {
    for (int s = 1; s < kNumScriptSlots; ++s)
        if (Slot(s).state == kSlotFree) return s;
    DRISKERROR("Too many scripts running, %d max", kNumScriptSlots);
}

int IsScriptRunning(int number) {
    for (int s = 1; s < kNumScriptSlots; ++s)
        if (Slot(s).number == number) return 1;
    return 0;
}

// ---- Running ----

void SaveScriptPC() {
    const ScriptRegisters& r = g_scriptRegisters;
    if (r.currentSlot == kStopMarker) return;
    g_scheduler.slots[r.currentSlot].pc = static_cast<int32_t>(r.pc);
}

void YieldScript() {
    SaveScriptPC();
    g_scriptRegisters.currentSlot = kStopMarker;
}

void RunScripts() {
    ScriptRegisters& r = g_scriptRegisters;
    EmptyValueStack();
    for (int s = 1; s < kNumScriptSlots; ++s) Slot(s).ranThisFrame = 0;
    r.currentSlot = kStopMarker;
    const int32_t passes = GetGlobalVar(kVarScriptPasses);
    // A pass runs only the slots whose cycle is that pass, so the passes in
    // which no slot can run are skipped: the next pass is the smallest cycle
    // above this one among the slots still to run. A pass count as large as
    // a variable holds (a script's or a loaded game's) then costs no more
    // than the cycles in use.
    for (int32_t pass = 1; pass <= passes;) {
        for (int s = 1; s < kNumScriptSlots; ++s) {
            g_scheduler.walkSlot = s;
            const ScriptSlot& slot = Slot(s);
            if (slot.state != kSlotRunning || slot.ranThisFrame != 0 || slot.cycle != pass) continue;
            r.currentSlot = s;
            ResolveScriptCodeBase();
            if (r.currentSlot == kStopMarker) continue;
            g_scheduler.registersLive = true;
            r.pc = static_cast<uint32_t>(slot.pc);
            r.lastFetch = r.pc;
            RunSlotOpcodes();
        }
        int32_t next = pass;
        for (int s = 1; s < kNumScriptSlots; ++s) {
            const ScriptSlot& slot = Slot(s);
            if (slot.state == kSlotRunning && slot.ranThisFrame == 0 && slot.cycle > pass &&
                (next == pass || slot.cycle < next))
                next = slot.cycle;
        }
        if (next == pass) break;
        pass = next;
    }
    g_scheduler.walkSlot = 0;
    EmptyValueStack();
}

namespace {

// A global script's code, already fetched, with its directory entry.
struct FetchedCode {
    int number;
    uint8_t* base;  // null: nothing fetched yet
    uint8_t* const* entry;
};

// The glob of a slot's code where the slot itself names it (scripts and room
// code); false for object code, which the world's tables place.
bool SlotCodeGlob(const ScriptSlot& slot, int& type, int& number) {
    switch (slot.kind) {
        case kKindGlobal:
            type = kGlobScript;
            number = slot.number;
            return true;
        case kKindRoomCode:
        case kKindRoomLocal:
            type = kGlobRoom;
            number = CurrentRoom();
            return true;
        default:
            return false;
    }
}

// SetScriptCodeRegisters for a global script fetched just now, where it is
// the code measured when it was started last; false, with nothing set, else.
// Nothing here can fail.
bool SetKeptStartedScriptRegisters(const FetchedCode& code) {
    const auto& e = g_scheduler.startedCode[static_cast<unsigned>(code.number) % kStartedCodeEntries];
    return e.number == code.number && SetKeptCodeRegisters(code.base, code.entry, e.code);
}

// SetScriptCodeRegisters for global script number, fetched just now at base,
// whose code is measured and kept for its next start.
void SetStartedScriptRegisters(int number, uint8_t* base) {
    auto& e = g_scheduler.startedCode[static_cast<unsigned>(number) % kStartedCodeEntries];
    SetScriptCodeRegisters(kGlobScript, number, base);
    const ScriptRegisters& r = g_scriptRegisters;
    e = {number, {}};
    if (r.codeSize >= kBlockHeaderSize) e.code = {base, r.codeSize, BlockSize(base)};
}

// ResolveScriptCodeBase for the resumed caller in the current slot.
void ResolveCallerCode(const KeptCode& kept) {
    int type = 0, number = 0;
    if (kept.base == nullptr || !SlotCodeGlob(Slot(g_scriptRegisters.currentSlot), type, number)) {
        ResolveScriptCodeBase();
        return;
    }
    uint8_t* const* entry = nullptr;
    uint8_t* base = GetGlobAddr(type, number, entry);  // the fetch that the resolution makes
    if (!SetKeptCodeRegisters(base, entry, kept)) SetScriptCodeRegisters(type, number, base);
}

// Points the registers at the resumed caller's code, in the current slot,
// where the code is the one kept and a fetch of it can neither load nor fail;
// false, with nothing set, else.
bool ResumeKeptCallerCode(const KeptCode& kept) {
    int type = 0, number = 0;
    if (kept.base == nullptr || !SlotCodeGlob(Slot(g_scriptRegisters.currentSlot), type, number)) return false;
    uint8_t* const* entry = nullptr;
    uint8_t* base = FetchYoungCodeGlob(type, number, entry);
    return base != nullptr && SetKeptCodeRegisters(base, entry, kept);
}

// The first half of a nested run of slot, at once, in whatever runs now:
// the caller's place and entry are kept and the registers point at the
// slot's code; code, where given, is the slot's global script fetched just
// before with nothing allocated since. The slot's opcodes run next where the
// current slot is not the stop marker, and LeaveNestedRun ends the run
// either way. A run of nested opcode loops does both around
// RunSlotOpcodesNested; the inline loop runs the slot's opcodes itself.
// False where the fetch of room code might have loaded the room.
[[gnu::always_inline]] inline bool EnterNestedRun(int slot, const FetchedCode& code) {
    ScriptRegisters& r = g_scriptRegisters;
    NestedScriptEntry entry{kStoppedEntryMarker, kStoppedEntryMarker, kStoppedEntryMarker};
    KeptCode kept;
    if (r.currentSlot != kStopMarker) {
        SaveScriptPC();
        const ScriptSlot& caller = Slot(r.currentSlot);
        entry = {caller.number, caller.kind, r.currentSlot};
        kept = KeepCallerCode();
    }
    const int32_t depth = g_scheduler.nestedDepth;
    if (depth >= kMaxNestedScripts) DRISKERROR("Too many nested scripts");
    g_scheduler.nested[depth] = entry;
    g_scheduler.nestedCallerCode[depth] = kept;
    g_scheduler.nestedDepth = depth + 1;

    r.currentSlot = slot;
    // Code measured before is taken without a step that can fail, and so
    // without the activity that a fatal report would name.
    bool loadFree = true;
    if (code.base == nullptr || !SetKeptStartedScriptRegisters(code)) [[unlikely]] {
        TraceScope trace(kActivityNestedStart);
        if (code.base != nullptr) {
            SetStartedScriptRegisters(code.number, code.base);
        } else {
            // Room code: where the common fetch serves the room, the
            // resolution's own fetch of it finds nothing more to do.
            uint8_t* const* entry = nullptr;
            loadFree = FetchYoungCodeGlob(kGlobRoom, CurrentRoom(), entry) != nullptr;
            ResolveScriptCodeBase();
        }
    }
    if (r.currentSlot != kStopMarker) {
        g_scheduler.registersLive = true;
        r.pc = static_cast<uint32_t>(Slot(slot).pc);
        r.lastFetch = r.pc;
    }
    return loadFree;
}

// The nested run that EnterNestedRun began, by nested opcode loops.
void RunEnteredSlot() {
    if (g_scriptRegisters.currentSlot != kStopMarker) RunSlotOpcodesNested();
    LeaveNestedRun();
}

void RunNested(int slot, const FetchedCode& code) {
    EnterNestedRun(slot, code);
    RunEnteredSlot();
}

// What EnterScriptStart did.
enum class Entered {
    kNothing,  // script 0: nothing started
    kQuietly,  // nothing stopped, freed or loaded
    kFully,    // a stop, or a fetch that might have loaded
};

// StartScript up to the started slot's run; the nested run is entered as
// EnterNestedRun leaves it where anything is started.
[[gnu::always_inline]] inline Entered EnterScriptStart(int number, int freezeResistant, int recursive,
                                                       int cycle, const int32_t* args) {
    if (number == 0) return Entered::kNothing;
    bool quiet = true;
    // StopScript(number), its test whether anything holds the number inline.
    if (recursive == 0 && AnyHoldsNumber(number)) [[unlikely]] {
        quiet = false;
        StopMatching(number, IsScriptKind, "Script %d stopped with active cutscene/override");
    }
    if (number < kFirstLocalScript) {
        // Global script: the code follows the resource's 8-byte block header.
        // Nothing allocates between this fetch and the run, which takes the
        // code from it.
        // The common fetch first: where it cannot serve, it changes nothing.
        uint8_t* const* entry = nullptr;
        uint8_t* base = FetchYoungCodeGlob(kGlobScript, number, entry);
        if (base == nullptr) [[unlikely]] {
            quiet = false;
            base = GetGlobAddr(kGlobScript, number, entry);
        }
        const int slot = FindFreeScriptSlot();
        FillSlot(slot, number, 8, kKindGlobal, freezeResistant, recursive, cycle, args);
        if (!EnterNestedRun(slot, {number, base, entry})) quiet = false;
        return quiet ? Entered::kQuietly : Entered::kFully;
    }
    const int index = number - kFirstLocalScript;
    CheckRange("(2)Invalid local script index %d", index, 0, LocalScriptCount() - 1);
    const int32_t offset = LocalScriptsOffset(index);
    if (offset == 0) DRISKERROR("Local script %d is not in room %d", number, CurrentRoom());
    const int slot = FindFreeScriptSlot();
    FillSlot(slot, number, offset + LocalScriptsDataOffset(index), kKindRoomLocal, freezeResistant, recursive,
             cycle, args);
    if (!EnterNestedRun(slot, {0, nullptr, nullptr})) quiet = false;
    return quiet ? Entered::kQuietly : Entered::kFully;
}

}  // namespace

void LeaveNestedRun() {
    ScriptRegisters& r = g_scriptRegisters;
    const int32_t depth = --g_scheduler.nestedDepth;
    const NestedScriptEntry entry = g_scheduler.nested[depth];
    r.currentSlot = kStopMarker;
    if (!CallerMayResume(entry)) return;
    const ScriptSlot& caller = Slot(entry.slot);
    r.currentSlot = entry.slot;
    const KeptCode kept = g_scheduler.nestedCallerCode[depth];
    if (!ResumeKeptCallerCode(kept)) [[unlikely]] {
        TraceScope trace(kActivityNestedResume);
        ResolveCallerCode(kept);
    }
    if (r.currentSlot == kStopMarker) return;
    r.pc = static_cast<uint32_t>(caller.pc);
    r.lastFetch = r.pc;
}

namespace {

// EnterScriptStartFromList with a list: copied before anything runs, as the
// start opcodes pop their list, the rest of the arguments 0.
[[gnu::noinline]] bool EnterScriptStartCopying(int number, int freezeResistant, int recursive, int cycle,
                                               const int32_t* list, int count) {
    int32_t copy[kNumScriptArgs] = {};
    std::memcpy(copy, list, sizeof(int32_t) * static_cast<size_t>(count));
    return EnterScriptStart(number, freezeResistant, recursive, cycle, copy) != Entered::kFully;
}

}  // namespace

bool EnterScriptStartFromList(int number, int freezeResistant, int recursive, int cycle, const int32_t* list,
                              int count) {
    // Without a list the slot's arguments are all zeros, as without one.
    if (count > 0) return EnterScriptStartCopying(number, freezeResistant, recursive, cycle, list, count);
    return EnterScriptStart(number, freezeResistant, recursive, cycle, nullptr) != Entered::kFully;
}

void RunScriptNested(int slot) {
    CheckRange("Script slot %d", slot, 1, kNumScriptSlots - 1);
    RunNested(slot, {0, nullptr, nullptr});
}

// ---- Starting and stopping ----

void StartScript(int number, int freezeResistant, int recursive, int cycle, const int32_t* args) {
    if (EnterScriptStart(number, freezeResistant, recursive, cycle, args) != Entered::kNothing)
        RunEnteredSlot();
}

void StartScriptArgArray(int number, int freezeResistant, int recursive, int cycle, int count, const int32_t* values) {
    int32_t args[kNumScriptArgs] = {};
    for (int i = 0; i < count && i < kNumScriptArgs; ++i) args[i] = values[i];
    StartScript(number, freezeResistant, recursive, cycle, args);
}

void StartScriptVarArgs(int number, int freezeResistant, int recursive, int cycle, int count, ...) {
    int32_t args[kNumScriptArgs] = {};
    va_list list;
    va_start(list, count);
    for (int i = 0; i < count; ++i) {
        const int32_t v = va_arg(list, int32_t);
        if (i < kNumScriptArgs) args[i] = v;
    }
    va_end(list);
    StartScript(number, freezeResistant, recursive, cycle, args);
}

void StartScriptWithArgs(int number, int32_t a, int32_t b, int32_t c, int32_t d) {
    if (number == 0) return;
    int32_t args[kNumScriptArgs] = {a, b, c, d};
    StartScript(number, 0, 0, 0, args);
}

void StartObjectScript(int object, int verb, int freezeResistant, int recursive, int cycle, const int32_t* args) {
    if (object == 0) return;
    if (recursive == 0) StopObjectScript(object);
    int kind;
    // Upward: where an object lives and its verb code are the world's.
    switch (GetObjectWhere(object)) {
    case 0:
        kind = kKindInventoryObject;
        break;
    case 1:
        kind = kKindRoomCode;
        break;
    case 4:
        kind = kKindFlobject;
        break;
    default:
        DRISKERROR("Code for object %d not in room %d", object, CurrentRoom());
    }
    const int slot = FindFreeScriptSlot();
    const int32_t entry = GetVerbEntry(object, verb);
    if (entry == 0) return;
    FillSlot(slot, object, GetObjectCodeOffset(object) + entry, kind, freezeResistant, recursive, cycle, args);
    RunScriptNested(slot);
}

void StartRoomCode(int number, int32_t codeOffset) {
    const int slot = FindFreeScriptSlot();
    FillSlot(slot, number, codeOffset + 8, kKindRoomCode, 0, 0, 0, nullptr);
    RunScriptNested(slot);
}

void StopScript(int number) {
    if (number == 0 || !AnyHoldsNumber(number)) return;
    StopMatching(number, IsScriptKind, "Script %d stopped with active cutscene/override");
}

void StopObjectScript(int object) {
    if (object == 0 || !AnyHoldsNumber(object)) return;
    StopMatching(object, IsObjectKind, "Object %d stopped with active cutscene/override");
}

void EndCurrentScript() {
    ScriptRegisters& r = g_scriptRegisters;
    if (r.currentSlot == kStopMarker) return;
    const int s = r.currentSlot;
    ScriptSlot& slot = Slot(s);
    if (slot.cutsceneCount != 0) {
        if (IsScriptKind(slot.kind)) DRISKERROR("Script %d ending with active cutscene/override", slot.number);
        DRISKERROR("Object %d ending with active cutscene/override", slot.number);
    }
    slot.number = 0;
    slot.state = kSlotFree;
    FreeOwnedArrays(s);
    r.currentSlot = kStopMarker;
    NoteSlotsFreed();
}

// ---- Freezing, sleeping ----

void FreezeScripts(int level) {
    const int32_t current = g_scriptRegisters.currentSlot;
    for (int s = 1; s < kNumScriptSlots; ++s) {
        ScriptSlot& slot = Slot(s);
        if (s == current || slot.state == kSlotFree) continue;
        if (slot.freezeResistant != 0 && level < 128) continue;
        slot.state |= kSlotFrozenBit;
        ++slot.freezeCount;
    }
    for (SentenceEntry& e : g_scheduler.sentences) ++e.freezeLevel;
    const int32_t caller = g_scheduler.cutsceneCaller;
    if (caller >= 1 && caller < kNumScriptSlots) {
        Slot(caller).state &= ~kSlotFrozenBit;
        Slot(caller).freezeCount = 0;
    }
}

void UnfreezeScripts() {
    for (int s = 1; s < kNumScriptSlots; ++s) {
        ScriptSlot& slot = Slot(s);
        if ((slot.state & kSlotFrozenBit) == 0) continue;
        // A count that is already used up thaws the slot instead of going
        // below zero and keeping it frozen for good.
        if (--slot.freezeCount <= 0) {
            slot.freezeCount = 0;
            slot.state &= ~kSlotFrozenBit;
        }
    }
    for (SentenceEntry& e : g_scheduler.sentences)
        if (e.freezeLevel > 0) --e.freezeLevel;
}

void CountDownSleepingScripts(int jiffies) {
    for (int s = 1; s < kNumScriptSlots; ++s) {
        ScriptSlot& slot = Slot(s);
        if (slot.state != kSlotSleeping) continue;
        // Compared before the subtraction: a count read from a saved game
        // may lie anywhere in its 32 bits, and one below the jiffies wakes
        // the slot as one that the subtraction takes below zero would.
        if (slot.sleep < jiffies) {
            slot.state = kSlotRunning;
            slot.sleep = 0;
        } else {
            slot.sleep -= jiffies;
        }
    }
}

// ---- Deferred starts ----

void QueueScriptStart(int number, int freezeResistant, int recursive, int cycle, const int32_t* args) {
    // A full table drops the request.
    if (g_scheduler.deferredCount >= kMaxDeferredStarts) return;
    DeferredScriptStart& e = g_scheduler.deferred[g_scheduler.deferredCount++];
    e.number = number;
    e.cycle = cycle;
    e.recursive = recursive;
    e.freezeResistant = freezeResistant;
    if (args != nullptr)
        std::memcpy(e.args, args, sizeof e.args);
    else
        std::memset(e.args, 0, sizeof e.args);
}

void FlushDeferredScriptStarts() {
    // Starts queued while flushing run in the same flush.
    for (int i = 0; i < g_scheduler.deferredCount; ++i) {
        const DeferredScriptStart e = g_scheduler.deferred[i];
        StartScript(e.number, e.freezeResistant, e.recursive, e.cycle, e.args);
    }
    g_scheduler.deferredCount = 0;
}

int DeferredStartCount() { return g_scheduler.deferredCount; }

const DeferredScriptStart& GetDeferredStart(int i) { return g_scheduler.deferred[i]; }

// ---- System scripts ----

void RunInventoryScript(int object) { StartScriptWithArgs(GetGlobalVar(kVarInventoryScript), object, 0, 0, 0); }

void RunInputScript() {
    SetGlobalVar(kVarLastInputCode, 0);
    if (UserInputLevel() <= 0) return;
    const int code = InputCode();
    if (code == 0) return;
    SetGlobalVar(kVarLastInputCode, code);
    int32_t args[kNumScriptArgs] = {};
    if (code < 512) {
        args[0] = 4;
        args[1] = code;
        args[2] = 1;
    } else if (code & 0xC000) {
        args[0] = 2;
        args[2] = (code & 0x8000) ? 1 : 2;
        args[3] = InputClickX();
        args[4] = InputClickY();
    } else {
        return;
    }
    const int32_t script = GetGlobalVar(kVarInputScript);
    if (script != 0) StartScript(script, 0, 0, 0, args);
}

// ---- Nested runs ----

int NestedScriptDepth() { return g_scheduler.nestedDepth; }

const NestedScriptEntry& GetNestedScriptEntry(int n) {
    CheckRange("Nested script entry %d", n, 0, kMaxNestedScripts - 1);
    return g_scheduler.nested[n];
}

void ResetScheduler() {
    g_scheduler = SchedulerState{};
    std::memset(g_scriptLocals, 0, sizeof g_scriptLocals);
    g_scriptRegisters = ScriptRegisters{};
    g_scriptRegisters.baseRef = &kNoScriptCode;
    InitOpcodeTable();
    NoteOpcodeFamilyEntries();
}
