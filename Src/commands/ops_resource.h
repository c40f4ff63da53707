// The resource opcodes: scripts load their resources ahead of use, lock them
// against purging, free them, queue them for reading in the frame's spare
// time, ask how far such a read has come and how large a resource is, and
// replace costumes with data from loose files.
#pragma once

#include "script/opcode_table.h"

void OpResourceCommand();
void OpQueueState();
void OpResourceSize();
void OpCostumeCommand();

// The costume that the costume command works on (0 until a script names
// one). It is not part of a saved game.
int CostumeCommandNumber();

// Forgets the costume named (engine reset and tests).
void ResetResourceOpcodes();

void RegisterResourceOpcodes(OpcodeHandler* table);
