// The opcode table: one handler per opcode byte. The scheduler fetches an
// opcode and calls its entry; a handler consumes its inline operands, pops
// its stack operands, pushes its result and returns (to yield it saves the
// PC and sets the stop marker).
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/opcodes.h"

using OpcodeHandler = void (*)();

inline constexpr int kNumOpcodes = 256;

// Indexed by the opcode byte; filled for the selected build by
// InitOpcodeTable.
extern OpcodeHandler OpcodeTable[kNumOpcodes];

// One entry of a family's registration, made from the family's list in
// opcodes.h: {BRELT_CORE_OPCODES(BRELT_OPCODE_ENTRY)}.
struct OpcodeEntry {
    uint8_t opcode;
    OpcodeHandler handler;
};
#define BRELT_OPCODE_ENTRY(number, name, handler) OpcodeEntry{number, handler},

template <size_t N>
void RegisterOpcodes(OpcodeHandler* table, const OpcodeEntry (&entries)[N]) {
    for (const OpcodeEntry& e : entries) table[e.opcode] = e.handler;
}

// Fills the table for the build that Build() names: the illegal bytes, the
// core opcodes, then the families that SetOpcodeFamilies installed.
void InitOpcodeTable();

// The opcode families sit above the script machine (commands/): the engine
// start installs their registration, and every InitOpcodeTable after that
// enters them into the table.
using OpcodeFamilies = void (*)(OpcodeHandler* table);
void SetOpcodeFamilies(OpcodeFamilies registerFamilies);

// The 23 opcode bytes without an operation: fatal "Drisk Opcode %d illegal".
bool IsIllegalOpcode(int opcode);
void OpIllegal();

// The entry of every opcode that the current build lacks: a fatal report,
// so that nothing silently succeeds.
void OpNotBuilt();
bool IsOpcodeBuilt(int opcode);
