#include "script/opcode_table.h"

#include "commands/ops_actor.h"
#include "commands/ops_array.h"
#include "commands/ops_file.h"
#include "commands/ops_image.h"
#include "commands/ops_math.h"
#include "commands/ops_object.h"
#include "commands/ops_print.h"
#include "commands/ops_resource.h"
#include "commands/ops_room.h"
#include "commands/ops_script.h"
#include "commands/ops_sound.h"
#include "commands/ops_sprite.h"
#include "commands/ops_string.h"
#include "commands/ops_system.h"
#include "commands/ops_video.h"
#include "core/error_report.h"
#include "script/ops_core.h"
#include "script/scheduler.h"

OpcodeHandler OpcodeTable[kNumOpcodes];

namespace {

// The families whose opcodes are not built yet: every entry is OpNotBuilt.
constexpr OpcodeEntry kUnbuiltFamilies[] = {BRELT_OBJECT_OPCODES(BRELT_OPCODE_ENTRY)};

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
    return opcode >= 0 && opcode < kNumOpcodes && OpcodeTable[opcode] != OpNotBuilt &&
           OpcodeTable[opcode] != nullptr;
}

void InitOpcodeTable() {
    for (int op = 0; op < kNumOpcodes; ++op)
        OpcodeTable[op] = IsIllegalOpcodeByte(op) ? OpIllegal : OpNotBuilt;
    RegisterOpcodes(OpcodeTable, kUnbuiltFamilies);
    RegisterOpcodes(OpcodeTable, kCoreOpcodes);
    // Entries that differ between builds are chosen from the profile by each
    // family: opcode 105 is brelt90r's own system-window opcode where
    // Build().hasOlderSystemWindowOp is set, not built yet.
    RegisterMathOpcodes(OpcodeTable);
    RegisterScriptOpcodes(OpcodeTable);
    RegisterArrayOpcodes(OpcodeTable);
    RegisterStringOpcodes(OpcodeTable);
    RegisterFileOpcodes(OpcodeTable);
    RegisterSystemOpcodes(OpcodeTable);
    RegisterRoomOpcodes(OpcodeTable);
    RegisterObjectOpcodes(OpcodeTable);
    RegisterSoundOpcodes(OpcodeTable);
    RegisterActorOpcodes(OpcodeTable);
    RegisterPrintOpcodes(OpcodeTable);
    RegisterImageOpcodes(OpcodeTable);
    RegisterVideoOpcodes(OpcodeTable);
    RegisterSpriteOpcodes(OpcodeTable);
    RegisterResourceOpcodes(OpcodeTable);
}
