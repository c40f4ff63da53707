// The room, camera, box, polygon, palette and drawing opcodes: for now the
// room change.
#pragma once

#include "script/opcode_table.h"

void OpLoadRoom();

void RegisterRoomOpcodes(OpcodeHandler* table);
