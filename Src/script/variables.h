// Script variables (global, room-local and slot-local), the value stack, the
// string stack, and the pop helpers that almost every opcode uses.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int kValueStackSize = 256;
inline constexpr int kStringStackSize = 4096;
inline constexpr int kRoomLocalMax = 256;  // room-local references pass up to this index

// A variable reference: a 16-bit number whose top four bits choose the kind
// of variable. Bit 14 names a local of the running slot and bit 15 (without
// bit 14) a room-local, each by the low 12 bits; bits 12 and 13 alone name no
// variable (reads give 0, writes are ignored); with none of the four set the
// whole reference is a global's number.
inline constexpr int kVarIndexMask = 0xFFF;
inline constexpr int kVarKindShift = 12;
inline constexpr int kVarKindMask = 0xF << kVarKindShift;
inline constexpr int kLocalVarBit = 0x4000;
inline constexpr int kRoomLocalVarBit = 0x8000;
inline constexpr int kNoVarBits = 0x3000;

enum VarKind : uint8_t { kVarGlobal, kVarLocal, kVarRoomLocal, kVarNone, kNumVarKinds };

// The kind by the top four bits of the reference.
inline constexpr VarKind kVarKindByTopBits[16] = {
    kVarGlobal,    kVarNone,      kVarNone,      kVarNone,   // none of 14, 15; 12 and 13 as they come
    kVarLocal,     kVarLocal,     kVarLocal,     kVarLocal,  // bit 14
    kVarRoomLocal, kVarRoomLocal, kVarRoomLocal, kVarRoomLocal,
    kVarLocal,     kVarLocal,     kVarLocal,     kVarLocal,  // bits 14 and 15: bit 14 wins
};

struct DecodedVarRef {
    VarKind kind;
    int index;  // the global's number, or the local's or room-local's index
};

// Every reader and writer of variables decodes references here.
constexpr DecodedVarRef DecodeVarRef(int reference) {
    const VarKind kind = kVarKindByTopBits[(reference & kVarKindMask) >> kVarKindShift];
    return {kind, kind == kVarGlobal ? reference : reference & kVarIndexMask};
}

// Sizes the global and room-local tables (the index file's counts).
void AllocateScriptVariables(int variableCount, int roomLocalCount);
// Frees the tables and empties the value and string stacks (shutdown and tests).
void ResetScriptVariables();
int VariableCount();
// Zeroes every global and room-local variable (game reset).
void ClearScriptVariables();
// Zeroes the room-local variables that references reach (room change).
void ClearRoomLocalVariables();

int32_t ReadVariable(int reference);
void WriteVariable(int reference, int32_t value);

// System variable 119, the failure flag of settings lookups and loads; it is
// written only once the variables exist (the index has been read).
void SetFailureFlagVariable(int32_t value);

// ---- Saved games ----
// The global and room-local tables, each its whole allocation of 32-bit
// words (0 bytes before the index is read); the value stack's 256 entries
// (the run loop's spare entry is not saved) and its depth, 0..256.
int32_t GlobalVariablesRegionBytes();
int32_t RoomLocalVariablesRegionBytes();
void SaveGlobalVariables(uint8_t* region);
void LoadGlobalVariables(const uint8_t* region);
void SaveRoomLocalVariables(uint8_t* region);
void LoadRoomLocalVariables(const uint8_t* region);
inline constexpr int kValueStackRegionBytes = kValueStackSize * 4;
void SaveValueStack(uint8_t* region);
void LoadValueStack(const uint8_t* region);
void SaveValueStackDepth(uint8_t* region);
bool CheckValueStackDepth(const uint8_t* region, std::string& problem);
void LoadValueStackDepth(const uint8_t* region);

// Direct access to global variable n, for the engine's own system variables.
int32_t GetGlobalVar(int n);
void SetGlobalVar(int n, int32_t value);

// The value stack and the global and room-local variable tables. They are
// exposed only so that the pushes and pops below are inline and so that the
// opcode run loop can keep the stack depth in a register between calls and
// reach variables itself; every other module uses the functions.
struct ScriptValueStorage {
    int32_t* globals = nullptr;  // DriskVariables
    int globalCount = 0;
    int32_t* roomLocals = nullptr;  // RoomLocalVariables, kRoomLocalMax + 1 entries at least
    int depth = 0;                  // entries on the value stack
    // Entry n of the value stack is at index n + 1. Index 0 is a spare that
    // the run loop may write while it keeps the top entry in a register.
    int32_t valueStack[kValueStackSize + 1] = {};
};
extern ScriptValueStorage g_scriptValues;

[[noreturn]] void ReportValueStackOverflow();
[[noreturn]] void ReportValueStackUnderflow();

// Both ends of the value stack are checked, so that a script can never write
// or read outside it.
inline void PushValue(int32_t value) {
    ScriptValueStorage& v = g_scriptValues;
    if (v.depth >= kValueStackSize) [[unlikely]]
        ReportValueStackOverflow();
    v.valueStack[++v.depth] = value;
}

inline int32_t PopValue() {
    ScriptValueStorage& v = g_scriptValues;
    if (v.depth <= 0) [[unlikely]]
        ReportValueStackUnderflow();
    return v.valueStack[v.depth--];
}

inline int GetStackDepth() {
    return g_scriptValues.depth;
}

// Pops a counted list into buffer in pushed order and zero-fills the rest of
// its capacity; returns the count.
int PopList(int32_t* buffer, int capacity);
// PopList that leaves the buffer past the list as it was.
int PopListOnly(int32_t* buffer, int capacity);

// Pops a string argument (-1: the top of the string stack; otherwise an array
// handle) into buffer, which holds capacity + 1 bytes.
void PopString(char* buffer, int capacity);

// Pushes the zero-terminated string that starts at text onto the string
// stack; returns the number of bytes consumed, terminator included.
int PushStringBytes(const uint8_t* text, int available);

// Current top of the string stack (index of the next free byte).
int StringStackTop();

// Empties both stacks (every game reset and every frame's run).
void ResetScriptStacks();
void EmptyValueStack();
