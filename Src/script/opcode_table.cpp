#include "script/opcode_table.h"

#include <cstdint>

#include "core/error_report.h"
#include "script/ops_array.h"
#include "script/ops_core.h"
#include "script/ops_system.h"
#include "script/ops_file.h"
#include "script/ops_string.h"
#include "script/ops_math.h"
#include "script/ops_script.h"
#include "script/scheduler.h"

OpcodeHandler OpcodeTable[kNumOpcodes];

namespace {

constexpr uint8_t kIllegalOpcodes[] = {5,   6,   8,   9,   59,  60,  61,  62,  63,  64,  65, 66,
                                       137, 165, 194, 195, 229, 230, 231, 232, 253, 254, 255};

struct CoreEntry {
    uint8_t opcode;
    OpcodeHandler handler;
};

constexpr CoreEntry kCoreOpcodes[] = {
    {0, OpPushByte},         {1, OpPushWord},        {2, OpPushDword},
    {3, OpPushVariable},     {4, OpPushString},      {7, OpReadArray},
    {10, OpDupN},            {11, OpReadArray2},     {12, OpDup},
    {13, OpNot},             {14, OpEqual},          {15, OpNotEqual},
    {16, OpGreater},         {17, OpLess},           {18, OpLessEqual},
    {19, OpGreaterEqual},    {20, OpAdd},            {21, OpSub},
    {22, OpMul},             {23, OpDiv},            {24, OpLogicalAnd},
    {25, OpLogicalOr},       {26, OpPop},            {27, OpInStackList},
    {48, OpMod},             {49, OpShiftLeft},      {50, OpShiftRight},
    {51, OpXor},             {54, OpSelect},         {67, OpWriteVariable},
    {71, OpWriteArray},      {75, OpWriteArray2},    {76, OpSkipDwords},
    {79, OpIncVariable},     {83, OpIncArray},       {87, OpDecVariable},
    {91, OpDecArray},        {92, OpJumpIfTrue},     {93, OpJumpIfFalse},
    {115, OpJump},           {161, OpDropListAndValue}, {167, OpDropValue},
    {173, OpInList},         {193, OpDropStringAndValue}, {203, OpPick},
    {204, OpPickDefault},    {211, OpNoOp},          {214, OpBitAnd},
    {215, OpBitOr},
};

}  // namespace

bool IsIllegalOpcode(int opcode) {
    for (uint8_t op : kIllegalOpcodes)
        if (op == opcode) return true;
    return false;
}

void OpIllegal() { DRISKERROR("Drisk Opcode %d illegal", CurrentOpcode()); }

void OpNotBuilt() { DRISKERROR("Opcode %d is not built in this version", CurrentOpcode()); }

bool IsOpcodeBuilt(int opcode) {
    return opcode >= 0 && opcode < kNumOpcodes && OpcodeTable[opcode] != OpNotBuilt && OpcodeTable[opcode] != nullptr;
}

void InitOpcodeTable() {
    // Every family opcode starts at OpNotBuilt; the families that are built
    // replace their entries below.
    for (OpcodeHandler& h : OpcodeTable) h = OpNotBuilt;
    for (uint8_t op : kIllegalOpcodes) OpcodeTable[op] = OpIllegal;
    for (const CoreEntry& e : kCoreOpcodes) OpcodeTable[e.opcode] = e.handler;

    // Entries that differ between builds are chosen from the profile: opcode
    // 105 is brelt90r's own system-window opcode where
    // Build().hasOlderSystemWindowOp is set. The system-window family is not
    // built yet, so both forms are OpNotBuilt for now.
    RegisterMathOpcodes(OpcodeTable);
    RegisterScriptOpcodes(OpcodeTable);
    RegisterArrayOpcodes(OpcodeTable);
    RegisterStringOpcodes(OpcodeTable);
    RegisterFileOpcodes(OpcodeTable);
    RegisterSystemOpcodes(OpcodeTable);
}
