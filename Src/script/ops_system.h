// The system opcodes: restart, quit and running programs (174), the window
// title (250), the input dialog (207), the date (208), heap statistics (81)
// and the settings: the game's own (243, 244) and any settings file (77, 78).
// The kludge opcodes are in ops_kludge.h, the cursor command in
// ops_cursor.h; the system-window commands come with their module.
#pragma once

#include "script/opcode_table.h"

void OpSystemCommand();
void OpSetWindowTitle();
void OpInputDialog();
void OpGetDateTime();
void OpHeapInfo();
void OpReadIniInt();
void OpReadIni();
void OpWriteIni();
void OpWriteIniFile();

void RegisterSystemOpcodes(OpcodeHandler* table);
