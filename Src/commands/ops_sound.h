// The sound opcodes: scripts start, stop, query and adjust sounds, read and
// write the sound variables, and feed a playing sound with the data of
// others.
#pragma once

#include "script/opcode_table.h"

void OpSoundCommand();
void OpStopSound();
void OpIsSoundRunning();
void OpGetSoundPosition();
void OpGetSoundVar();
void OpSoundData();

// Forgets the start request being put together and the append target
// (restart and tests).
void ResetSoundOpcodes();

void RegisterSoundOpcodes(OpcodeHandler* table);
