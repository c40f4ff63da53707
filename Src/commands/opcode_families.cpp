#include "commands/opcode_families.h"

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

void RegisterOpcodeFamilies(OpcodeHandler* table) {
    // Entries that differ between builds are chosen from the profile by each
    // family: opcode 105 is brelt90r's own system-window opcode where
    // Build().hasOlderSystemWindowOp is set.
    RegisterMathOpcodes(table);
    RegisterScriptOpcodes(table);
    RegisterArrayOpcodes(table);
    RegisterStringOpcodes(table);
    RegisterFileOpcodes(table);
    RegisterSystemOpcodes(table);
    RegisterRoomOpcodes(table);
    RegisterObjectOpcodes(table);
    RegisterSoundOpcodes(table);
    RegisterActorOpcodes(table);
    RegisterPrintOpcodes(table);
    RegisterImageOpcodes(table);
    RegisterVideoOpcodes(table);
    RegisterSpriteOpcodes(table);
    RegisterResourceOpcodes(table);
}
