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
