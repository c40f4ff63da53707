// The string opcodes: length, copy, concatenation, substring, comparison,
// search and the measuring of texts in pixels. Texts are character arrays
// named by handles on the value stack; the opcodes that make a text create a
// new array held in global variable 0 and push its handle.
#pragma once

#include "script/opcode_table.h"

void OpStringLength();
void OpStringCopy();
void OpStringConcat();
void OpSubstring();
void OpStringCompare();
void OpStringFind();
void OpStringWidth();
void OpStringWidthRange();

void RegisterStringOpcodes(OpcodeHandler* table);
