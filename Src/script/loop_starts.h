// The starts and returns that the opcode loop makes itself: a start
// opcode's work up to the started script's run, that run as the call frame
// of a nested run, and the return to its caller. Here is every place where
// the loop writes a slot, the nested-run entries or the registers for a
// start or a return; the slot record itself is made by StartSlotRecord
// (scheduler_internal.h), which the scheduler's own starts use too. The
// scheduler (scheduler.cpp) defines the out-of-line steps declared here.
//
// The helpers are inline (the commonest ones always so): the loop keeps its
// values in registers across them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/scheduler_internal.h"

// ---- Nested runs in the inline opcode loop ----
// The start opcodes' work up to the started script's run: StartScript of
// script number (not 0) with the count values at list (at most
// kNumScriptArgs; the rest of the arguments 0). A nested run is entered:
// the registers describe the started slot, or the current slot is the stop
// marker where it cannot run. The loop then runs the slot's opcodes as a
// nested run of loops would, and LeaveNestedRun ends the run once the
// current slot is the stop marker. True where the start stopped nothing
// and its fetch of the code could not load (it was a resident glob that the
// common fetch serves): nothing was freed or allocated, so that no glob
// moved and the variables and arrays are as they were.
bool EnterScriptStartFromList(int number, int freezeResistant, int recursive, int cycle, const int32_t* list,
                              int count);
// The end of a nested run: the caller resumes where it still may.
void LeaveNestedRun();

// Whether the caller that a nested-run entry names may resume: it is still
// in its slot (the same number and kind, not freed) and not frozen.
inline bool CallerMayResume(const NestedScriptEntry& entry) {
    if (entry.slot == kStoppedEntryMarker || entry.slot < 1 || entry.slot >= kNumScriptSlots) return false;
    const ScriptSlot& caller = g_scheduler.slots[entry.slot];
    return caller.number == entry.number && caller.kind == entry.kind && caller.state != kSlotFree &&
           caller.freezeCount == 0;
}

// Points the registers at a glob fetched just now at base, with its
// directory entry, whose code was measured before as kept describes; false,
// with nothing set, where it is not the same code.
inline bool SetKeptCodeRegisters(uint8_t* base, uint8_t* const* entry, const KeptCode& kept) {
    if (base == nullptr || base != kept.base || BlockSize(base) != kept.header) return false;
    ScriptRegisters& r = g_scriptRegisters;
    r.codeBase = base;
    r.codeSize = kept.size;
    r.baseRef = *entry == base ? entry : &r.codeBase;
    return true;
}

// LeaveNestedRun's common case, inline for the opcode loop: the caller is a
// global script still in its slot and free to run on, whose code is the one
// kept for it and that the common fetch serves. True with everything done
// as LeaveNestedRun does it; false, with nothing changed but the fetch's
// own effect (which LeaveNestedRun's fetch then repeats), for anything else.
inline bool LeaveNestedRunQuickly() {
    const int32_t depth = g_scheduler.nestedDepth - 1;
    const NestedScriptEntry entry = g_scheduler.nested[depth];
    if (entry.kind != kKindGlobal || !CallerMayResume(entry)) return false;
    const ScriptSlot& caller = g_scheduler.slots[entry.slot];
    const KeptCode& kept = g_scheduler.nestedCallerCode[depth];
    uint8_t* const* entryRef = nullptr;
    uint8_t* const base =
        kept.base != nullptr ? FetchYoungCodeGlob(kGlobScript, caller.number, entryRef) : nullptr;
    if (base == nullptr || !SetKeptCodeRegisters(base, entryRef, kept)) return false;
    g_scheduler.nestedDepth = depth;
    ScriptRegisters& r = g_scriptRegisters;
    r.currentSlot = entry.slot;
    r.pc = static_cast<uint32_t>(caller.pc);
    r.lastFetch = r.pc;
    return true;
}

// Whether EndCurrentScript of the running slot s cannot fail and frees
// nothing: no cutscene or override of its own, no arrays of its own.
inline bool EndsQuietly(int32_t s) {
    const ScriptSlot& slot = g_scheduler.slots[s];
    return slot.cutsceneCount == 0 && (slot.flags & kSlotOwnsArrays) == 0;
}
// EndCurrentScript of such a slot.
inline void EndQuietly(int32_t s) {
    ScriptSlot& slot = g_scheduler.slots[s];
    slot.number = 0;
    slot.state = kSlotFree;
    g_scriptRegisters.currentSlot = kStopMarker;
    // Below the highest slot in use the bound stays.
    if (s >= g_scheduler.highestSlotInUse) NoteSlotsFreed();
}

// EnterScriptStartFromList's commonest case, without a call, for the opcode
// loop: a running script starts a global script (not recursively over a
// running one of that number) whose code the common fetch serves and was
// measured at its last start at the same place, with its first opcode
// inside it, in the lowest free slot, below the nesting limit. True with
// everything done that EnterScriptStartFromList does for it (a quiet start:
// nothing stopped, loaded or allocated), the slot marked as run this frame
// (the loop runs it next), and the slot and its code in started; false,
// with nothing changed, for anything else.
struct QuickStarted {
    int32_t slot;
    uint8_t* base;
    uint32_t size;
};
[[gnu::always_inline]] inline bool EnterGlobalStartQuickly(int number, int freezeResistant, int recursive,
                                                           int cycle, const int32_t* list, int count,
                                                           QuickStarted& started) {
    if (static_cast<unsigned>(number - 1) >= static_cast<unsigned>(kFirstLocalScript - 1)) return false;
    const GlobFetchColumns& c = g_globFetchColumns[kGlobScript];
    if (number >= c.count || PluginServesGlobs()) return false;
    uint8_t* const base = c.addrTable[number];
    const SchedulerState::StartedCode& measured = g_scheduler.startedCode[number % kStartedCodeEntries];
    if (base == nullptr || measured.number != number || measured.code.base != base ||
        measured.code.size <= kBlockHeaderSize)
        return false;
    uint8_t& status = c.status[number];
    if ((status & kGlobQueuedBit) != 0 || (c.timeStamp[number] & kGlobAgeMask) != 1 ||
        BlockSize(base) != measured.code.header)
        return false;
    ScriptRegisters& r = g_scriptRegisters;
    const int32_t caller = r.currentSlot;
    const int32_t depth = g_scheduler.nestedDepth;
    if (caller == kStopMarker || depth >= kMaxNestedScripts) return false;
    // One walk finds the lowest free slot and, unless the start is
    // recursive, any slot holding the number (which a start stops). Every
    // slot above the highest in use is free.
    const int32_t high = g_scheduler.highestSlotInUse;
    int slot = 0;
    for (int s = high; s >= 1; --s) {
        const ScriptSlot& held = g_scheduler.slots[s];
        if (held.number == number && recursive == 0) return false;
        if (held.state == kSlotFree) slot = s;
    }
    if (slot == 0) {
        if (high + 1 >= kNumScriptSlots) return false;
        slot = high + 1;
    }
    if (recursive == 0)
        for (int i = 0; i < depth; ++i)
            if (g_scheduler.nested[i].number == number) return false;

    // The fetch's effect, the caller's place and entry, the slot, the
    // registers: as the start and EnterNestedRun leave them.
    status &= static_cast<uint8_t>(~kGlobCleanBit);
    ScriptSlot& callerSlot = g_scheduler.slots[caller];
    callerSlot.pc = static_cast<int32_t>(r.pc);
    g_scheduler.nested[depth] = {callerSlot.number, callerSlot.kind, caller};
    g_scheduler.nestedCallerCode[depth] = KeepCallerCode();
    g_scheduler.nestedDepth = depth + 1;
    FillSlotRecord<true>(slot, number, kBlockHeaderSize, kKindGlobal, freezeResistant, recursive, cycle);
    SetStartLocals(g_scriptLocals[slot], list, count);
    r.currentSlot = slot;
    r.codeBase = base;
    r.codeSize = measured.code.size;
    r.baseRef = &c.addrTable[number];
    g_scheduler.registersLive = true;
    r.pc = kBlockHeaderSize;
    r.lastFetch = kBlockHeaderSize;
    started = {slot, base, measured.code.size};
    return true;
}

// EnterGlobalStartQuickly made again by the loop for the same start, the
// same number and mode by the same caller in the same code, where nothing
// has been called out of the loop since it was made (nothing allocated,
// freed, stopped, loaded or frozen) and the script it started has ended
// quietly: everything its checks found still holds (the glob, the slot it
// chose, no slot or nested run holding the number), and the caller's
// nested-run entry and kept code, the started slot's record but for its PC,
// number, state and cycle, and the registers' liveness hold what it would
// write again. What is left is written here, as EnterGlobalStartQuickly
// writes it.
[[gnu::always_inline]] inline void RepeatGlobalStart(int number, int cycle, const int32_t* list, int count,
                                                     const QuickStarted& started, uint8_t* const* entry,
                                                     uint8_t* status) {
    ScriptRegisters& r = g_scriptRegisters;
    *status &= static_cast<uint8_t>(~kGlobCleanBit);
    g_scheduler.slots[r.currentSlot].pc = static_cast<int32_t>(r.pc);
    ++g_scheduler.nestedDepth;
    NoteSlotInUse(started.slot);
    ScriptSlot& slot = g_scheduler.slots[started.slot];
    slot.pc = kBlockHeaderSize;
    slot.number = number;
    slot.state = kSlotRunning;
    slot.cycle = cycle != 0 ? cycle : DefaultCycle();
    SetStartLocals(g_scriptLocals[started.slot], list, count);
    r.currentSlot = started.slot;
    r.codeBase = started.base;
    r.codeSize = started.size;
    r.baseRef = entry;
    r.pc = kBlockHeaderSize;
    r.lastFetch = kBlockHeaderSize;
}

// For the opcode loop, at a start by the running script, which runs at
// code with its registers describing it: where that script may take up its
// code again on the return with nothing changed since the start
// (ResumeUnchangedCaller): its code glob's status byte, with the directory
// entry beside it in entry; null where it may not: code of another kind,
// registers that keep no measure of it, or a glob that the common fetch
// does not serve (LeaveNestedRun then resumes it).
[[gnu::always_inline]] inline uint8_t* UnchangedCallerStatus(const uint8_t* code, uint8_t* const*& entry) {
    const ScriptRegisters& r = g_scriptRegisters;
    const ScriptSlot& caller = g_scheduler.slots[r.currentSlot];
    const int32_t number = caller.number;
    const GlobFetchColumns& c = g_globFetchColumns[kGlobScript];
    if (caller.kind != kKindGlobal || number < 1 || number >= c.count || c.addrTable[number] != code ||
        *r.baseRef != code || !g_scheduler.registersLive || r.codeSize < kBlockHeaderSize ||
        PluginServesGlobs())
        return nullptr;
    uint8_t* const status = &c.status[number];
    if ((*status & kGlobQueuedBit) != 0 || (c.timeStamp[number] & kGlobAgeMask) != 1) return nullptr;
    entry = &c.addrTable[number];
    return status;
}

// LeaveNestedRun for the opcode loop where nothing that could change the
// caller has happened since it started the run (no call out of the loop, no
// start that stopped, loaded or allocated anything): the caller, in slot
// callerSlot at pc, is still there and free to run on, its code lies where
// it did (size bytes, at the directory entry's address), and the common
// fetch still serves its glob, as UnchangedCallerStatus found at the start.
// What is left is the resume's fetch of that code and the registers.
[[gnu::always_inline]] inline void ResumeUnchangedCaller(int32_t callerSlot, uint32_t pc, uint32_t size,
                                                         uint8_t* const* entry, uint8_t* status) {
    *status &= static_cast<uint8_t>(~kGlobCleanBit);
    --g_scheduler.nestedDepth;
    ScriptRegisters& r = g_scriptRegisters;
    r.currentSlot = callerSlot;
    r.codeBase = *entry;
    r.codeSize = size;
    r.baseRef = entry;
    r.pc = pc;
    r.lastFetch = pc;
}

// ---- The loop's frames ----
// The start opcodes' mode byte.
inline constexpr int kModeRecursive = 195;
inline constexpr int kModeFreezeResistant = 199;
inline constexpr int kModeBoth = 200;

// Where a started script's caller left its code in the loop, to take it up
// again on the return: its code and bounds, its slot and the PC after the
// start; and where it may resume without a fetch of its own
// (UnchangedCallerStatus), its code glob's status byte and directory
// entry, else null.
struct CallerPlace {
    const uint8_t* code;
    const uint8_t* safeEnd;
    const uint8_t* statementEnd;
    size_t size;
    uint8_t* status;
    uint8_t* const* entry;
    int32_t slot;
    uint32_t pc;
};

// The last common start (EnterGlobalStartQuickly) made at a frame depth,
// to be made again without its checks (RepeatGlobalStart) by the same
// caller in the same code for the same number and mode while the count of
// calls out is the one it had: the started slot and code, the glob's status
// byte and directory entry. The started script's windows (the next depth's)
// stay as that start opened them: only a start at the same depth opens
// them again, and one for another number or caller replaces this entry.
struct RepeatStart {
    int32_t number;  // 0: none
    int32_t mode;
    uint32_t calls;
    int32_t callerSlot;
    const uint8_t* callerCode;
    QuickStarted started;
    uint8_t* const* entry;
    uint8_t* status;
    // The started code's bounds in the loop (see the loop's safeEnd).
    const uint8_t* safeEnd;
    const uint8_t* statementEnd;
};

// The scripts that a run started and runs itself, each as its own nested
// run would (the innermost one runs), and the activity pushes it made for
// them (as a nested run's table calls push one): taken back if a fatal
// report leaves the run. Kept in memory: the inline opcodes never use it.
//
// Each started script's caller keeps, for its return, the count of calls
// out of the loop at its start that might have changed what the loop holds:
// table calls, and starts that stopped a script or whose fetch could load
// (an inline array read fetches an array, which is never loaded). A caller
// that comes back with that count unchanged finds its variable windows,
// its array row and its run mark as it left them (nothing was allocated or
// freed, no variable table changed), and the stack as the loop holds it.
// Nothing else changes the scheduler's slots, the glob store or the
// variable tables: a start repeated with the count unchanged since its
// first one finds them as that one left them, its own started script
// having ended.
struct StartedFrames {
    int count = 0;
    int pushed = 0;
    uint32_t calls = 0;
    // The count by frames.count at the start; a run's started frames are
    // nested runs, at most kMaxNestedScripts of them.
    uint32_t callsAtStart[kMaxNestedScripts + 1];
    CallerPlace places[kMaxNestedScripts + 1];
    RepeatStart repeats[kMaxNestedScripts + 1];
    StartedFrames() {
        for (RepeatStart& r : repeats) r.number = 0;
    }
    StartedFrames(const StartedFrames&) = delete;
    StartedFrames& operator=(const StartedFrames&) = delete;
    ~StartedFrames() {
        for (; pushed > 0; --pushed) TracePop();
    }
};

// The start opcodes' work from their popped operands (number not 0; the
// count values at list, at most kNumScriptArgs; mode their mode byte or
// kModeRecursive for the recursive opcode) up to the started script's run,
// for the loop, whose caller's place is in the frames' next entry. The
// common start (EnterGlobalStartQuickly) answers the started slot and its
// code; any other answers a null base, with the registers describing the
// started slot or the current slot the stop marker. Kept out of the loop,
// so that the loop's own values keep their registers.
template <bool kNested>
[[gnu::noinline]] QuickStarted EnterStartFromStack(StartedFrames& frames, int32_t number, int mode, int32_t cycle,
                                                   const int32_t* list, int count) {
    // Where the caller runs nested, the start's table call would push the
    // nested run's activity for the started script's run: so does its run
    // in the loop.
    if (kNested || frames.count != 0) {
        TracePush(kActivityFetchByte);
        ++frames.pushed;
    }
    const ScriptRegisters& r = g_scriptRegisters;
    CallerPlace& place = frames.places[frames.count];
    place.status = UnchangedCallerStatus(place.code, place.entry);
    place.slot = r.currentSlot;
    place.pc = r.pc;
    frames.callsAtStart[frames.count] = frames.calls;
    const int freezeResistant = mode == kModeFreezeResistant || mode == kModeBoth ? 1 : 0;
    const int recursive = mode == kModeRecursive || mode == kModeBoth ? 1 : 0;
    RepeatStart& repeat = frames.repeats[frames.count];
    repeat.number = 0;
    if (EnterGlobalStartQuickly(number, freezeResistant, recursive, cycle, list, count, repeat.started))
        [[likely]] {
        // Made again only by a global script: its code is its own, so that
        // the same code in the same slot is the same caller, whose
        // nested-run entry the start has just written. (Room-local scripts
        // share their room's code.)
        if (place.status == nullptr) return repeat.started;
        const GlobFetchColumns& c = g_globFetchColumns[kGlobScript];
        repeat.number = number;
        repeat.mode = mode;
        repeat.calls = frames.calls;
        repeat.callerSlot = place.slot;
        repeat.callerCode = place.code;
        repeat.entry = &c.addrTable[number];
        repeat.status = &c.status[number];
        return repeat.started;
    }
    if (!EnterScriptStartFromList(number, freezeResistant, recursive, cycle, list, count)) ++frames.calls;
    return {0, nullptr, 0};
}
