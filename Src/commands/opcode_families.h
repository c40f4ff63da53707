// The registration of every opcode family but the core one, which the
// script machine holds itself.
#pragma once

#include "script/opcode_table.h"

// Enters the families' handlers into the table for the build that Build()
// names. Installed with SetOpcodeFamilies at engine start.
void RegisterOpcodeFamilies(OpcodeHandler* table);
