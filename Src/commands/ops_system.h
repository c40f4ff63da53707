// The system opcodes: restart, quit and running programs (174), the window
// title (250), the input dialog (207), the date (208), heap statistics (81)
// and the settings: the game's own (243, 244) and any settings file (77, 78);
// the script windows (105, ops_system_window.cpp). The kludge opcodes are in
// ops_kludge.h, the cursor command in ops_cursor.h.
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
void OpSystemWindow();

// The window that the system-window command's sub-opcodes address (set by
// its sub-opcode 57), and its reset.
int SelectedScriptWindow();
void ResetSystemWindowOpcode();

void RegisterSystemOpcodes(OpcodeHandler* table);
