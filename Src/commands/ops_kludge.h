// Opcodes 201 and 200, the kludge commands: a counted list whose first value
// selects a numbered command and whose other values are its arguments
// (missing ones read as 0). The statement form runs the command; the
// function form pushes its result, and pushes nothing for a command it does
// not define. Command 2001 hands the rest of the list to the plug-in.
//
// Which commands exist, and how, depends on the build: the table is made
// from the selected build's capabilities whenever the opcode table is.
#pragma once

#include <cstdint>

// Values in one kludge list, the command included.
inline constexpr int kKludgeListSize = 29;

void OpKludge();
void OpKludgeFunction();

// Makes the command table for the build that Build() names.
void InitKludgeTable();

// The setting DisableOffHeapGlobs is read at the first off-heap command and
// kept; this forgets it (tests).
void ForgetKludgeSettings();
