// The video opcodes: scripts put a video command together (play a clip file
// into the screen, the background or an image, or close the clip) and query
// the clip that plays.
#pragma once

#include "script/opcode_table.h"

void OpVideoCommand();
void OpVideoQuery();

// Forgets the command being put together (restart and tests).
void ResetVideoOpcodes();

void RegisterVideoOpcodes(OpcodeHandler* table);
