// The script-control opcodes gather their operands and call the scheduler
// and the time base; the behaviour is theirs.
#include "commands/ops_script.h"

#include <cstdint>

#include "core/error_report.h"
#include "core/time_base.h"
#include "script/scheduler.h"
#include "script/script_fetch.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "world/actors.h"
#include "world/camera.h"

namespace {

// Start mode bytes.
constexpr int kModeRecursive = 195;
constexpr int kModeFreezeResistant = 199;
constexpr int kModeBoth = 200;

// Sub-opcodes.
constexpr int kWaitForActor = 168;
constexpr int kWaitForMessage = 169;
constexpr int kWaitForCamera = 170;
constexpr int kWaitForSentence = 171;
constexpr int kTimerRestart = 158;
constexpr int kReadTimerMs = 10;

constexpr int32_t kJiffiesPerSecond = 60;
constexpr int32_t kJiffiesPerMinute = 3600;

struct StartMode {
    int freezeResistant;
    int recursive;
};

StartMode FetchStartMode() {
    const int mode = FetchScriptByte();
    return {mode == kModeFreezeResistant || mode == kModeBoth ? 1 : 0,
            mode == kModeRecursive || mode == kModeBoth ? 1 : 0};
}

// The argument list of a start, copied into the started script's locals.
struct StartArgs {
    int32_t v[kNumScriptArgs];
};

StartArgs PopStartArgs() {
    // Zeroed here, where the size is known, and the list copied over.
    StartArgs args{};
    PopListOnly(args.v, kNumScriptArgs);
    return args;
}

ScriptSlot& RunningSlot() {
    return MutableScriptSlot(CurrentSlot());
}

// Puts the PC back by `bytes` so that the opcode runs again, and yields.
void RetryNextFrame(uint32_t bytes) {
    SetScriptPCOffset(ScriptPCOffset() - bytes);
    YieldScript();
}

void Sleep(int32_t jiffies) {
    ScriptSlot& slot = RunningSlot();
    slot.sleep = jiffies;
    slot.state = kSlotSleeping;
    YieldScript();
}

int32_t Times(int32_t n, int32_t factor) {
    return static_cast<int32_t>(static_cast<uint32_t>(n) * static_cast<uint32_t>(factor));
}

// Whether a slot runs code of the given kinds and number, whatever its state
// besides free.
bool SlotRuns(int number, bool (*kindMatches)(int32_t)) {
    for (int s = 1; s < kNumScriptSlots; ++s) {
        const ScriptSlot& slot = GetScriptSlot(s);
        if (slot.number == number && kindMatches(slot.kind) && slot.state != kSlotFree) return true;
    }
    return false;
}

bool IsScriptKind(int32_t kind) {
    return kind == kKindGlobal || kind == kKindRoomLocal;
}
bool IsRoomCodeKind(int32_t kind) {
    return kind == kKindRoomCode;
}

bool SentenceScriptRuns() {
    const int32_t script = GetGlobalVar(kVarSentenceScript);
    return script != 0 && SlotRuns(script, IsScriptKind);
}

bool SentencePending() {
    const uint8_t top = SentenceTop();
    if (top == kSentenceStackEmpty) return SentenceScriptRuns();
    return GetSentence(top).freezeLevel == 0 || SentenceScriptRuns();
}

}  // namespace

// ---- Starting and stopping ----

void OpStartScript() {
    const StartMode mode = FetchStartMode();
    const StartArgs args = PopStartArgs();
    const int32_t number = PopValue();
    StartScript(number, mode.freezeResistant, mode.recursive, 0, args.v);
}

void OpStartScriptPlain() {
    const StartArgs args = PopStartArgs();
    const int32_t number = PopValue();
    StartScript(number, 0, 0, 0, args.v);
}

void OpStartScriptRecursive() {
    const StartArgs args = PopStartArgs();
    const int32_t number = PopValue();
    StartScript(number, 0, 1, 0, args.v);
}

void OpStartScriptCycle() {
    const StartMode mode = FetchStartMode();
    const StartArgs args = PopStartArgs();
    const int32_t cycle = PopValue();
    const int32_t number = PopValue();
    StartScript(number, mode.freezeResistant, mode.recursive, cycle, args.v);
}

// The chaining script ends before the new one starts, so the new one does
// not run nested under a live caller and the chaining script's run ends.
void OpChainScript() {
    const StartMode mode = FetchStartMode();
    const StartArgs args = PopStartArgs();
    const int32_t number = PopValue();
    EndCurrentScript();
    StartScript(number, mode.freezeResistant, mode.recursive, 0, args.v);
}

void OpChainScriptCycle() {
    const StartMode mode = FetchStartMode();
    const StartArgs args = PopStartArgs();
    const int32_t cycle = PopValue();
    const int32_t number = PopValue();
    EndCurrentScript();
    StartScript(number, mode.freezeResistant, mode.recursive, cycle, args.v);
}

void OpStartObjectScript() {
    const StartMode mode = FetchStartMode();
    const StartArgs args = PopStartArgs();
    const int32_t verb = PopValue();
    const int32_t object = PopValue();
    StartObjectScript(object, verb, mode.freezeResistant, mode.recursive, 0, args.v);
}

void OpStartObjectScriptRecursive() {
    const StartArgs args = PopStartArgs();
    const int32_t verb = PopValue();
    const int32_t object = PopValue();
    StartObjectScript(object, verb, 0, 1, 0, args.v);
}

void OpEndScript() {
    EndCurrentScript();
}
void OpEndScriptAlt() {
    EndCurrentScript();
}

void OpStopScript() {
    const int32_t number = PopValue();
    if (number != 0)
        StopScript(number);
    else
        EndCurrentScript();
}

void OpStopObjectScript() {
    StopObjectScript(PopValue());
}

// ---- Freezing, sleeping, waiting ----

void OpBreakHere() {
    YieldScript();
}

void OpFreezeScripts() {
    const int32_t level = PopValue();
    if (level != 0)
        FreezeScripts(level);
    else
        UnfreezeScripts();
}

void OpSleepJiffies() {
    Sleep(PopValue());
}
void OpSleepSeconds() {
    Sleep(Times(PopValue(), kJiffiesPerSecond));
}
void OpSleepMinutes() {
    Sleep(Times(PopValue(), kJiffiesPerMinute));
}

void OpWaitFrames() {
    ScriptSlot& slot = RunningSlot();
    if (slot.frameWait == 0) {
        const int32_t n = PopValue();
        slot.frameWait = n > 0 ? n : 0;
    } else {
        --slot.frameWait;
    }
    if (slot.frameWait != 0) RetryNextFrame(1);
}

void OpWaitFor() {
    const int subop = FetchScriptByte();
    switch (subop) {
        case kWaitForActor: {
            const int32_t actor = PopValue();
            CheckRange("Actor %d out of range", actor, 1, kMaxActor);
            // The word is the way back to the code that pushes the actor again.
            const int32_t back = FetchScriptWord();
            // The wait asks the world whether the actor still walks.
            if (GetActorWalkState(actor) != 0) {
                JumpScriptPC(back);
                YieldScript();
            }
            break;
        }
        case kWaitForMessage:
            if (GetGlobalVar(kVarMessageActive) != 0) RetryNextFrame(2);
            break;
        case kWaitForCamera:
            // The wait asks the world's camera.
            if (GetCameraX() / 8 != GetCameraTargetX() / 8) RetryNextFrame(2);
            break;
        case kWaitForSentence:
            if (SentencePending()) RetryNextFrame(2);
            break;
        default:
            break;
    }
}

// ---- Cutscenes and overrides ----

void OpBeginCutscene() {
    BeginCutscene();
}
void OpEndCutscene() {
    EndCutscene();
}
void OpBeginOverride() {
    BeginOverride();
}
void OpEndOverride() {
    EndOverride();
}
void OpResetCutscenes() {
    ResetCutscenes();
}

// ---- Sentences ----

void OpPushSentence() {
    const int32_t secondObject = PopValue();
    PopValue();  // a value the sentence does not use
    const int32_t firstObject = PopValue();
    const int32_t verb = PopValue();
    PushSentence(verb, firstObject, secondObject);
}

void OpClearSentences() {
    ClearSentences();
}

// ---- Queries ----

void OpIsScriptRunning() {
    PushValue(SlotRuns(PopValue(), IsScriptKind) ? 1 : 0);
}
void OpIsObjectCodeRunning() {
    PushValue(SlotRuns(PopValue(), IsRoomCodeKind) ? 1 : 0);
}

// ---- Timers ----

void OpTimer() {
    const int subop = FetchScriptByte();
    const int32_t n = PopValue();
    if (subop != kTimerRestart) DRISKERROR("TIMER command %d?\n", subop);
    StartTimer(n);
}

void OpReadTimer() {
    const int subop = FetchScriptByte();
    const int32_t n = PopValue();
    PushValue(subop == kReadTimerMs ? ReadTimer(n) : 0);
}

void RegisterScriptOpcodes(OpcodeHandler* table) {
    static constexpr OpcodeEntry kEntries[] = {BRELT_SCRIPT_OPCODES(BRELT_OPCODE_ENTRY)};
    RegisterOpcodes(table, kEntries);
}
