/*
 * Fills the opcode table in three passes, each overwriting the last: every byte gets OpIllegal or
 * OpNotBuilt, then the core entries, then whatever the installed family registration enters.
 */
#include "script/opcode_table.h"

#include "core/error_report.h"
#include "script/ops_core.h"
#include "script/scheduler.h"

OpcodeHandler OpcodeTable[kNumOpcodes];

namespace {

OpcodeFamilies g_opcodeFamilies = nullptr;

}  // namespace

bool IsIllegalOpcode(int opcode) {
    return IsIllegalOpcodeByte(opcode);
}

void OpIllegal() {
    DRISKERROR("Drisk Opcode %d illegal", CurrentOpcode());
}

void OpNotBuilt() {
    DRISKERROR("Opcode %d is not built in this version", CurrentOpcode());
}

bool IsOpcodeBuilt(int opcode) {
    // An illegal byte counts as built here, since its entry is OpIllegal.
    return opcode >= 0 && opcode < kNumOpcodes && OpcodeTable[opcode] != OpNotBuilt &&
           OpcodeTable[opcode] != nullptr;
}

void InitOpcodeTable() {
    for (int op = 0; op < kNumOpcodes; ++op)
        OpcodeTable[op] = IsIllegalOpcodeByte(op) ? OpIllegal : OpNotBuilt;
    RegisterOpcodes(OpcodeTable, kCoreOpcodes);
    if (g_opcodeFamilies) g_opcodeFamilies(OpcodeTable);
}

void SetOpcodeFamilies(OpcodeFamilies registerFamilies) {
    // Takes effect only at the next InitOpcodeTable.
    g_opcodeFamilies = registerFamilies;
}
