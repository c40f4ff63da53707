// Script slots and the scheduler: the slot table, the per-frame run of the
// slots, nested runs of scripts started from inside an opcode, starting and
// stopping scripts and object code, freezing, sleeping, the deferred start
// queue, the engine-triggered system scripts, cutscenes with their overrides
// and the sentence stack.
//
// The operand fetches of the running script are in script_fetch.h.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int kNumScriptSlots = 80;
inline constexpr int kNumLocals = 25;
inline constexpr int kNumScriptArgs = 24;  // start arguments copied into locals 0..23
// The current-slot register holds this when no slot runs.
inline constexpr int32_t kStopMarker = 0x1234321;
// A nested-run entry of a caller that no longer exists (or of no slot).
inline constexpr int32_t kStoppedEntryMarker = 0x4321234;
inline constexpr int kMaxNestedScripts = 15;
inline constexpr int kMaxDeferredStarts = 32;
inline constexpr int kNumCutsceneLevels = 5;
inline constexpr int kNumSentences = 6;
inline constexpr uint8_t kSentenceStackEmpty = 0xFF;

// Script numbers.
inline constexpr int kFirstLocalScript = 2048;  // room-local scripts from here
inline constexpr int kRoomExitCode = 10001;
inline constexpr int kRoomEntryCode = 10002;

// Slot states; the frozen bit sits on top of the running or sleeping state.
inline constexpr int32_t kSlotFree = 0;
inline constexpr int32_t kSlotSleeping = 1;
inline constexpr int32_t kSlotRunning = 2;
inline constexpr int32_t kSlotFrozenBit = 128;

// Where a slot's code lives.
enum ScriptKind : int32_t {
    kKindInventoryObject = 0,  // inventory glob of the object's inventory slot
    kKindRoomCode = 1,         // room object code, room entry and exit code: the room glob
    kKindGlobal = 2,           // script glob
    kKindRoomLocal = 3,        // room-local script: the room glob
    kKindFlobject = 4,         // flobject glob of the object
};

// Bit 0 of a slot's flags: it owns script-local arrays.
inline constexpr int32_t kSlotOwnsArrays = 1;

// One slot; int32 fields in the order they are saved.
struct ScriptSlot {
    int32_t pc;         // offset of the next byte from the start of the code resource
    int32_t sleep;      // jiffies left while sleeping
    int32_t number;     // script number (object number for object code)
    int32_t frameWait;  // frames left for the wait-frames opcode
    int32_t state;      // 0 free, 1 sleeping, 2 running; bit 7 frozen
    int32_t kind;       // where the code lives (ScriptKind)
    int32_t freezeResistant;
    int32_t recursive;
    int32_t freezeCount;
    int32_t ranThisFrame;
    int32_t cutsceneCount;
    int32_t cycle;
    int32_t flags;  // bit 0: owns script-local arrays
};

// One entry of the nested-run stack; int32 fields in saved order.
struct NestedScriptEntry {
    int32_t number;
    int32_t kind;
    int32_t slot;
};

// A start request waiting for the next flush; int32 fields in saved order.
struct DeferredScriptStart {
    int32_t number;
    int32_t cycle;
    int32_t recursive;
    int32_t freezeResistant;
    int32_t args[kNumScriptArgs];
};

// One cutscene level; int32 fields in saved order.
struct CutsceneLevel {
    int32_t firstArg;
    int32_t overridePC;    // 0: no override
    int32_t overrideSlot;  // kStopMarker: none
};

// One queued sentence, saved field by field at these sizes.
struct SentenceEntry {
    uint8_t verb;
    uint8_t hasSecondObject;
    int32_t firstObject;
    int32_t secondObject;
    uint8_t freezeLevel;
};

// ---- The slot table ----
// The 25 locals of slot n (0..79).
int32_t* ScriptLocals(int n);
const ScriptSlot& GetScriptSlot(int n);
ScriptSlot& MutableScriptSlot(int n);

// The slot whose code is executing, or kStopMarker.
int32_t CurrentSlot();
void SetCurrentSlot(int32_t slot);

// Offset of the running slot's last opcode fetch from the start of its code;
// 0 when no slot runs.
int32_t CurrentScriptPC();

// The last opcode byte fetched.
int CurrentOpcode();
void SetCurrentOpcode(int opcode);

// First free slot of 1..79, or 0 when all are taken.
int FindFreeScriptSlot();
// 1 when any of slots 1..79 holds that number, whatever its state or kind.
int IsScriptRunning(int number);

// ---- Running ----
// One frame's run of all slots.
void RunScripts();
// Runs a freshly started slot at once, inside the current opcode; returns
// when that slot yields.
void RunScriptNested(int slot);
// Sets the code base for the current slot from its kind and number.
void ResolveScriptCodeBase();
// The same after its fetch: base is the code glob (type, number) just
// fetched, with nothing allocated since.
void SetScriptCodeRegisters(int type, int number, uint8_t* base);
// Stores the PC as an offset into the current slot (nothing when none runs).
void SaveScriptPC();
// Saves the PC and ends the current slot's run for this frame.
void YieldScript();

// ---- Starting and stopping ----
void StartScript(int number, int freezeResistant, int recursive, int cycle, const int32_t* args);
void StartScriptVarArgs(int number, int freezeResistant, int recursive, int cycle, int count, ...);
void StartScriptArgArray(int number, int freezeResistant, int recursive, int cycle, int count,
                         const int32_t* values);
void StartScriptWithArgs(int number, int32_t a, int32_t b, int32_t c, int32_t d);
// args may be null: the locals 0..23 are then zeroed.
void StartObjectScript(int object, int verb, int freezeResistant, int recursive, int cycle,
                       const int32_t* args);
// Runs the room's entry or exit code (number kRoomEntryCode or kRoomExitCode)
// at codeOffset in the room glob, in a free slot, at once.
void StartRoomCode(int number, int32_t codeOffset);
void StopScript(int number);
void StopObjectScript(int object);
void EndCurrentScript();

// ---- Freezing, sleeping ----
void FreezeScripts(int level);
void UnfreezeScripts();
void CountDownSleepingScripts(int jiffies);

// ---- Deferred starts ----
void QueueScriptStart(int number, int freezeResistant, int recursive, int cycle, const int32_t* args);
void FlushDeferredScriptStarts();
int DeferredStartCount();
// Request i (0 .. DeferredStartCount() - 1) as queued.
const DeferredScriptStart& GetDeferredStart(int i);

// ---- System scripts ----
void RunInventoryScript(int object);
void RunInputScript();
void RunSentenceScript();

// ---- Cutscenes and overrides ----
void BeginCutscene();
void EndCutscene();
void BeginOverride();
void EndOverride();
void ResetCutscenes();
// The override key was pressed.
void TakeOverride();
int CutsceneDepth();
const CutsceneLevel& GetCutsceneLevel(int level);

// ---- Sentences ----
void PushSentence(int verb, int32_t firstObject, int32_t secondObject);
void ClearSentences();
// Index of the top sentence, kSentenceStackEmpty when none waits.
uint8_t SentenceTop();
const SentenceEntry& GetSentence(int n);

// ---- Nested runs ----
int NestedScriptDepth();
const NestedScriptEntry& GetNestedScriptEntry(int n);

// ---- Saved games ----
// The scheduler's regions of the state image, in image order: the slot
// table, the slots' locals, the run position, the running slot (or the stop
// marker), the sentence stack's top and entries, the cutscene depth and
// levels, the nested-run stack and its depth, the deferred starts and their
// count. Every record is written field by field, little-endian.
enum SchedulerRegion : int {
    kSavedSlots,
    kSavedLocals,
    kSavedWalkSlot,
    kSavedRunningSlot,
    kSavedSentenceTop,
    kSavedSentences,
    kSavedCutsceneDepth,
    kSavedCutscenes,
    kSavedNested,
    kSavedNestedDepth,
    kSavedDeferred,
    kSavedDeferredCount,
    kNumSchedulerRegions
};
inline constexpr int kSchedulerRegionBytes[kNumSchedulerRegions] = {
    kNumScriptSlots * 13 * 4,
    kNumScriptSlots* kNumLocals * 4,
    4,
    4,
    1,
    kNumSentences * 11,
    4,
    kNumCutsceneLevels * 3 * 4,
    kMaxNestedScripts * 3 * 4,
    4,
    kMaxDeferredStarts*(4 + kNumScriptArgs) * 4,
    4};
// Ranges a loaded region must keep: slot states 0..2 with the frozen bit and
// kinds 0..4; the running slot 1..79 or the stop marker; the run position
// 0..79; the sentence top 0..5 or empty; the cutscene depth 0..4; the nested
// depth 0..15 and each nested entry's slot 0..79 or the stopped-entry marker;
// the deferred count 0..32.
void SaveSchedulerRegion(int n, uint8_t* region);
bool CheckSchedulerRegion(int n, const uint8_t* region, std::string& problem);
// Slot index (0..79) of a saved slot table (region kSavedSlots).
ScriptSlot SavedScriptSlot(const uint8_t* region, int index);
// Loading forgets the execution registers: each slot resolves its code base
// again before it runs.
void LoadSchedulerRegion(int n, const uint8_t* region);

// Clears the whole script machine: slots, locals, registers, nested runs,
// deferred starts, cutscenes and sentences (game reset and tests).
void ResetScheduler();
