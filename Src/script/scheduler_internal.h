// The scheduler's state record, shared by the files of the scheduler
// (scheduler.cpp, cutscenes.cpp) and by nothing else. The registers and the
// slots' locals are defined beside it (script_fetch.h declares them).
#pragma once

#include <cstring>

#include "script/scheduler.h"
#include "script/script_fetch.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/block_finder.h"
#include "store/globs.h"

// A code glob's measure, kept to be used again: where the same glob is
// fetched at the same place again, with the same block header, it is the
// same code, and its size needs no new heap lookup. (A glob is known by
// where it lies, as the opcode loop's test for moved code knows it; globs
// read from the data files are allocated at the size their header gives.)
struct KeptCode {
    const uint8_t* base = nullptr;  // null: nothing kept
    uint32_t size = 0;               // the code size the registers had
    uint32_t header = 0;             // the block header's size field
};
inline constexpr int kStartedCodeEntries = 16;

struct SchedulerState {
    ScriptSlot slots[kNumScriptSlots] = {};
    NestedScriptEntry nested[kMaxNestedScripts] = {};
    int32_t nestedDepth = 0;
    // The caller's code, measured, that each nested run keeps for the
    // caller's resume (by nested-run entry). Not saved, like the registers.
    KeptCode nestedCallerCode[kMaxNestedScripts] = {};
    DeferredScriptStart deferred[kMaxDeferredStarts] = {};
    int32_t deferredCount = 0;
    CutsceneLevel cutscenes[kNumCutsceneLevels] = {};
    int32_t cutsceneDepth = 0;
    int32_t cutsceneCaller = kStopMarker;   // slot beginning a cutscene while the start script runs
    int32_t cutsceneArgs[kNumScriptArgs] = {};
    SentenceEntry sentences[kNumSentences] = {};
    uint8_t sentenceTop = kSentenceStackEmpty;
    int32_t walkSlot = 0;                   // the frame's run position
    bool registersLive = false;             // the registers describe the current slot's code
    // Every slot above this one is free: the searches for a script's slots
    // stop here instead of walking all 79. Whatever may make a slot non-free
    // raises it (NoteSlotInUse); freeing the highest slots lowers it.
    int32_t highestSlotInUse = 0;
    // The measured code of the global scripts started last, by number modulo
    // the table's size: a script started again and again is measured once.
    // Not saved: each entry is checked against the glob at every use.
    struct StartedCode {
        int32_t number = 0;
        KeptCode code;
    } startedCode[kStartedCodeEntries] = {};
};

extern SchedulerState g_scheduler;

inline void NoteSlotInUse(int32_t slot) {
    if (slot > g_scheduler.highestSlotInUse) g_scheduler.highestSlotInUse = slot;
}
// Lowers the bound past the free slots at its top.
inline void NoteSlotsFreed() {
    int32_t high = g_scheduler.highestSlotInUse;
    while (high > 0 && g_scheduler.slots[high].state == kSlotFree) --high;
    g_scheduler.highestSlotInUse = high;
}

// GetGlobalVar of the default cycle, its range check inline.
[[gnu::always_inline]] inline int32_t DefaultCycle() {
    const ScriptValueStorage& v = g_scriptValues;
    if (kVarDefaultCycle < v.globalCount) [[likely]]
        return v.globals[kVarDefaultCycle];
    return GetGlobalVar(kVarDefaultCycle);
}

// The slot record of a script started in slot (its locals are the caller's
// to set): the new record is made whole and stored at once; the sleep and
// the cutscene count stay as the slot had them, and so does the frame's run
// mark unless markRan (the slot is marked as run, for a caller that runs
// it next).
template <bool markRan = false>
[[gnu::always_inline]] inline void FillSlotRecord(int slot, int number, int32_t pc, int kind,
                                                  int freezeResistant, int recursive, int cycle) {
    ScriptSlot& s = g_scheduler.slots[slot];
    NoteSlotInUse(slot);
    s = ScriptSlot{.pc = pc,
                   .sleep = s.sleep,
                   .number = number,
                   .frameWait = 0,
                   .state = kSlotRunning,
                   .kind = kind,
                   .freezeResistant = freezeResistant,
                   .recursive = recursive,
                   .freezeCount = 0,
                   .ranThisFrame = markRan ? 1 : s.ranThisFrame,
                   .cutsceneCount = s.cutsceneCount,
                   .cycle = cycle != 0 ? cycle : DefaultCycle(),
                   .flags = 0};
}
inline constexpr int32_t kNoStartArgs[kNumScriptArgs] = {};

// Sets the argument locals of a started slot: the count values at list,
// the rest 0. The zeros go as six vector stores, written out: a loop or a
// fill of that size becomes a string store, slow to start.
[[gnu::always_inline]] inline void SetStartLocals(int32_t* locals, const int32_t* list, int count) {
    using Lanes = int32_t __attribute__((vector_size(16)));
    static_assert(kNumScriptArgs == 6 * 4);
    const Lanes zero = {};
    std::memcpy(locals, &zero, sizeof zero);
    std::memcpy(locals + 4, &zero, sizeof zero);
    std::memcpy(locals + 8, &zero, sizeof zero);
    std::memcpy(locals + 12, &zero, sizeof zero);
    std::memcpy(locals + 16, &zero, sizeof zero);
    std::memcpy(locals + 20, &zero, sizeof zero);
    for (int i = 0; i < count; ++i) locals[i] = list[i];
}

// The running code, measured, for the resume of a caller that starts a
// nested run; nothing where the registers do not describe code in place.
[[gnu::always_inline]] inline KeptCode KeepCallerCode() {
    const ScriptRegisters& r = g_scriptRegisters;
    if (!g_scheduler.registersLive || r.codeBase == nullptr || r.codeBase != *r.baseRef ||
        r.codeSize < kBlockHeaderSize)
        return {};
    return {r.codeBase, r.codeSize, BlockSize(r.codeBase)};
}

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
    if (number >= c.count || UserCodeServesGlobs()) return false;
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
        UserCodeServesGlobs())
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
