// Opcode 174, the system commands: restart and quit (the screen and program
// commands come with their modules).
#pragma once

#include "script/opcode_table.h"

void OpSystemCommand();

void RegisterSystemOpcodes(OpcodeHandler* table);
