// Script slots and the execution registers of the script machine.
#pragma once

#include <cstdint>

inline constexpr int kNumScriptSlots = 80;
inline constexpr int kNumLocals = 25;
// The current-slot register holds this when no slot runs.
inline constexpr int32_t kStopMarker = 0x1234321;

// One slot; int32 fields in the order they are saved.
struct ScriptSlot {
    int32_t pc;              // offset of the next byte from the start of the code resource
    int32_t sleep;           // jiffies left while sleeping
    int32_t number;          // script number (object number for object code)
    int32_t frameWait;       // frames left for the wait-frames opcode
    int32_t state;           // 0 free, 1 sleeping, 2 running; bit 7 frozen
    int32_t kind;            // where the code lives
    int32_t freezeResistant;
    int32_t recursive;
    int32_t freezeCount;
    int32_t ranThisFrame;
    int32_t cutsceneCount;
    int32_t cycle;
    int32_t flags;           // bit 0: owns script-local arrays
};

// The 25 locals of slot n (0..79).
int32_t* ScriptLocals(int n);

// The slot whose code is executing, or kStopMarker.
int32_t CurrentSlot();
void SetCurrentSlot(int32_t slot);

// Slot n (0..79) of the table.
const ScriptSlot& GetScriptSlot(int n);
ScriptSlot& MutableScriptSlot(int n);

// Offset of the running slot's last fetch from the start of its code; 0 when
// no slot runs.
int32_t CurrentScriptPC();

// The last opcode byte fetched.
int CurrentOpcode();
void SetCurrentOpcode(int opcode);

void ResetScheduler();
