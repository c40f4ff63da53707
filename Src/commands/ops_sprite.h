// The sprite and sprite-group opcodes: a command and a query for sprites and
// the same pair for groups. The sprite command applies each setting to a
// range of sprites, the group command to one selected group; the range and
// the selected group live on between opcodes.
#pragma once

#include <cstdint>

#include "script/opcode_table.h"

void OpSpriteQuery();
void OpSpriteCommand();
void OpSpriteGroupQuery();
void OpSpriteGroupCommand();

// The range and the selected group the opcodes keep (tests).
int32_t SpriteRangeFirst();
int32_t SpriteRangeLast();
int32_t SelectedSpriteGroup();

// Forgets the range and the selected group (engine reset, restart and
// tests); they are not part of a saved game.
void ResetSpriteOpcodes();

// Registers the four opcodes where the build has sprites; elsewhere they
// stay "not built".
void RegisterSpriteOpcodes(OpcodeHandler* table);
