// The scheduler's state record, shared by the files of the scheduler
// (scheduler.cpp, cutscenes.cpp) and by nothing else. The registers and the
// slots' locals are defined beside it (script_fetch.h declares them).
#pragma once

#include "script/scheduler.h"
#include "script/script_fetch.h"
#include "store/block_finder.h"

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
    NoteSlotsFreed();
}
