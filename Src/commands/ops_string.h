// The string opcodes: length, copy, concatenation, substring, search and
// the measuring of texts in pixels; the comparison sits with the script
// machine (script/text_operand.h), whose opcode loop also runs it. Texts are
// character arrays named by handles on the value stack; the opcodes that
// make a text create a new array held in global variable 0 and push its
// handle.
#pragma once

#include "script/opcode_table.h"

void OpStringLength();
void OpStringCopy();
void OpStringConcat();
void OpSubstring();
void OpStringFind();
void OpStringWidth();
void OpStringWidthRange();

// Whether the copy and the comparison of texts of bytes take their
// whole-text paths (on by default); off, every text takes the path of texts
// of any width. For tests that compare the two.
void UseTextFastPaths(bool on);

void RegisterStringOpcodes(OpcodeHandler* table);
