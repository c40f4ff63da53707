// Script variables (global, room-local and slot-local), the value stack, the
// string stack, and the pop helpers that almost every opcode uses.
#pragma once

#include <cstdint>

inline constexpr int kValueStackSize = 256;
inline constexpr int kStringStackSize = 4096;
inline constexpr int kRoomLocalMax = 256;  // room-local references pass up to this index

// Variable reference bits.
inline constexpr int kLocalVarBit = 0x4000;
inline constexpr int kRoomLocalVarBit = 0x8000;

// Sizes the global and room-local tables (the index file's counts).
void AllocateScriptVariables(int variableCount, int roomLocalCount);
void FreeScriptVariables();
int VariableCount();
// Zeroes every global and room-local variable (game reset).
void ClearScriptVariables();

int32_t ReadVariable(int reference);
void WriteVariable(int reference, int32_t value);

// Direct access to global variable n, for the engine's own system variables.
int32_t GetGlobalVar(int n);
void SetGlobalVar(int n, int32_t value);

void PushValue(int32_t value);
int32_t PopValue();
int GetStackDepth();

// Pops a counted list into buffer in pushed order and zero-fills the rest of
// its capacity; returns the count.
int PopList(int32_t* buffer, int capacity);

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
