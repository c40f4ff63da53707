// The file opcodes: scripts open, read, write, seek and close files of their
// own through the numbered file slots (never masked), ask a file's size,
// delete and rename files and create folders. Paths are Windows-style names
// that the platform maps onto the host; none is ever handed to a shell.
#pragma once

#include "script/opcode_table.h"

void OpOpenFile();
void OpCloseFile();
void OpSeekFile();
void OpTellFile();
void OpReadFile();
void OpWriteFile();
void OpFileSize();
void OpDeleteFile();
void OpRenameFile();
void OpMakeDirectory();

void RegisterFileOpcodes(OpcodeHandler* table);
