// The array opcodes: dimensioning and re-shaping, owners, bounds, sorting,
// shuffling, the shuffled draw, and the array command with its fills,
// copies, block arithmetic and formatted texts.
#pragma once

#include "script/opcode_table.h"

void OpDimArray();
void OpDimArray2Fixed();
void OpDimArray2();
void OpRedimArray();
void OpRedimArray2();
void OpArrayRoomOwned();
void OpArrayScriptOwned();
void OpCountFreeArrays();
void OpArrayBounds();
void OpSortArray();
void OpShuffleArray();
void OpDrawShuffled();
void OpArrayCommand();

// Sets the entries of the array opcodes; OpSortArray only in builds with the
// array block operations.
void RegisterArrayOpcodes(OpcodeHandler* table);
