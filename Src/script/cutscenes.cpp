// Cutscenes with their overrides, and the sentence stack with its script.
#include "core/error_report.h"
#include "script/input_state.h"
#include "script/scheduler.h"
#include "script/scheduler_internal.h"
#include "script/script_fetch.h"
#include "script/system_vars.h"
#include "script/variables.h"

namespace {

// The slot that runs the cutscene or override opcode; these opcodes only run
// inside a script.
ScriptSlot& CallerSlot(const char* what) {
    const int32_t s = g_scriptRegisters.currentSlot;
    if (s == kStopMarker) DRISKERROR("%s with no script running", what);
    return g_scheduler.slots[s];
}

// Indexed by depth, so level 0 is in use with no cutscene running; BeginCutscene raises the depth
// before it writes, so cutscenes fill levels 1 and up.
CutsceneLevel& CurrentLevel() { return g_scheduler.cutscenes[g_scheduler.cutsceneDepth]; }

// An overridePC of 0 marks the level as holding no override.
bool HoldsOverride(const CutsceneLevel& level) { return level.overridePC != 0; }

}  // namespace

void BeginCutscene() {
    // The popped arguments stay in cutsceneArgs after the start, and EndCutscene hands them to the
    // end script, with arg 0 replaced.
    PopList(g_scheduler.cutsceneArgs, kNumScriptArgs);
    ScriptSlot& slot = CallerSlot("Cutscene begun");
    ++slot.cutsceneCount;
    if (g_scheduler.cutsceneDepth + 1 >= kNumCutsceneLevels) DRISKERROR("Cutscene stack overflow");
    ++g_scheduler.cutsceneDepth;
    // The level keeps its first argument so EndCutscene can pass it back; the override fields
    // start at 0.
    CurrentLevel() = {g_scheduler.cutsceneArgs[0], 0, 0};
    // The caller's slot is published only while the start script is being started.
    g_scheduler.cutsceneCaller = g_scriptRegisters.currentSlot;
    StartScript(GetGlobalVar(kVarCutsceneStartScript), 0, 0, 0, g_scheduler.cutsceneArgs);
    g_scheduler.cutsceneCaller = kStopMarker;
}

void EndCutscene() {
    ScriptSlot& slot = CallerSlot("Cutscene ended");
    if (g_scheduler.cutsceneDepth <= 0) DRISKERROR("Cutscene stack empty");
    --slot.cutsceneCount;
    CutsceneLevel& level = CurrentLevel();
    // Only arg 0 is restored per level; the others are whatever the last BeginCutscene popped.
    g_scheduler.cutsceneArgs[0] = level.firstArg;
    SetGlobalVar(kVarOverrideTaken, 0);
    // A held override also counts against the slot, so a slot with a cutscene and a pending
    // override drops from 2 to 0 here.
    if (HoldsOverride(level)) --slot.cutsceneCount;
    level = {};
    --g_scheduler.cutsceneDepth;
    // The end script starts after the depth drops, so it sees the outer level.
    StartScript(GetGlobalVar(kVarCutsceneEndScript), 0, 0, 0, g_scheduler.cutsceneArgs);
}

void BeginOverride() {
    ScriptSlot& slot = CallerSlot("Override begun");
    CutsceneLevel& level = CurrentLevel();
    // The slot is counted once per level; a repeated BeginOverride only moves the resume point.
    if (!HoldsOverride(level)) ++slot.cutsceneCount;
    // Taken before the fetches, so the offset points at the jump's opcode byte.
    level.overridePC = static_cast<int32_t>(ScriptPCOffset());
    level.overrideSlot = g_scriptRegisters.currentSlot;
    // Step over the jump that leaves the overridable stretch; the override
    // resumes at it.
    FetchScriptByte();
    FetchScriptWord();
    SetGlobalVar(kVarOverrideTaken, 0);
}

void EndOverride() {
    ScriptSlot& slot = CallerSlot("Override ended");
    CutsceneLevel& level = CurrentLevel();
    // TakeOverride already decremented and zeroed overridePC, so ending after a taken override
    // does not decrement twice.
    if (HoldsOverride(level)) --slot.cutsceneCount;
    level.overridePC = 0;
    level.overrideSlot = 0;
    SetGlobalVar(kVarOverrideTaken, 0);
}

// Runs without a current script: it acts on the slot the override recorded, resuming it at the
// jump even if it was frozen.
void TakeOverride() {
    CutsceneLevel& level = CurrentLevel();
    if (!HoldsOverride(level)) return;
    const int32_t s = level.overrideSlot;
    if (s >= 1 && s < kNumScriptSlots) {
        ScriptSlot& slot = g_scheduler.slots[s];
        NoteSlotInUse(s);
        slot.pc = level.overridePC;
        slot.state = kSlotRunning;
        slot.freezeCount = 0;
        --slot.cutsceneCount;
    }
    // Set even when the recorded slot is outside 1 to kNumScriptSlots-1, with no slot touched.
    SetGlobalVar(kVarOverrideTaken, 1);
    level.overridePC = 0;
}

void ResetCutscenes() {
    for (CutsceneLevel& level : g_scheduler.cutscenes) level = {};
    g_scheduler.cutsceneDepth = 0;
    // Slot 0 is skipped, matching the range TakeOverride accepts.
    for (int s = 1; s < kNumScriptSlots; ++s) g_scheduler.slots[s].cutsceneCount = 0;
    SetGlobalVar(kVarOverrideTaken, 0);
}

int CutsceneDepth() { return g_scheduler.cutsceneDepth; }

const CutsceneLevel& GetCutsceneLevel(int level) {
    CheckRange("Cutscene level %d", level, 0, kNumCutsceneLevels - 1);
    return g_scheduler.cutscenes[level];
}

// ---- Sentences ----

void PushSentence(int verb, int32_t firstObject, int32_t secondObject) {
    // kSentenceStackEmpty marks an empty stack; the first push lands at 0, a push onto top 2 at 3.
    const int top = g_scheduler.sentenceTop == kSentenceStackEmpty ? 0 : g_scheduler.sentenceTop + 1;
    if (top >= kNumSentences) DRISKERROR("Sentence stack overflow");
    g_scheduler.sentenceTop = static_cast<uint8_t>(top);
    SentenceEntry& e = g_scheduler.sentences[top];
    e.verb = static_cast<uint8_t>(verb);
    // The flag is derived: a second object of 0 counts as none.
    e.hasSecondObject = secondObject != 0 ? 1 : 0;
    e.firstObject = firstObject;
    e.secondObject = secondObject;
    e.freezeLevel = 0;
}

void ClearSentences() {
    g_scheduler.sentenceTop = kSentenceStackEmpty;
    StopScript(GetGlobalVar(kVarSentenceScript));
    FlushInput();
}

void RunSentenceScript() {
    const int32_t script = GetGlobalVar(kVarSentenceScript);
    // An earlier sentence is still being carried out.
    for (int s = 1; s < kNumScriptSlots; ++s) {
        const ScriptSlot& slot = g_scheduler.slots[s];
        // A frozen run of the sentence script does not block the next sentence.
        if (slot.number == script && slot.kind == kKindGlobal && slot.state != kSlotFree &&
            (slot.state & kSlotFrozenBit) == 0)
            return;
    }
    const uint8_t top = g_scheduler.sentenceTop;
    // A top beyond the stack is treated as empty.
    if (top == kSentenceStackEmpty || top >= kNumSentences) return;
    const SentenceEntry e = g_scheduler.sentences[top];
    // A frozen top entry stays pushed and holds back every entry below it.
    if (e.freezeLevel != 0) return;
    g_scheduler.sentenceTop = top == 0 ? kSentenceStackEmpty : static_cast<uint8_t>(top - 1);
    // An entry whose two objects are equal, as with both 0, is popped and dropped unrun.
    if (e.secondObject == e.firstObject) return;
    // The sentence script starts with no caller slot.
    g_scriptRegisters.currentSlot = kStopMarker;
    int32_t args[kNumScriptArgs] = {e.verb, e.firstObject, e.secondObject};
    // With no sentence script set, the entry is still popped.
    if (script != 0) StartScript(script, 0, 0, 0, args);
}

uint8_t SentenceTop() { return g_scheduler.sentenceTop; }

const SentenceEntry& GetSentence(int n) {
    CheckRange("Sentence %d", n, 0, kNumSentences - 1);
    return g_scheduler.sentences[n];
}
