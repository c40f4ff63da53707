// The opcode run loop: runs the current slot's opcodes until it yields or
// ends. The frame's run and nested runs share it; a nested run names each
// table dispatch in the activity trace.
#pragma once

void RunSlotOpcodes();
void RunSlotOpcodesNested();

// Whether the loop performs the core opcodes inline (the default) or calls
// the table for every opcode. Tests and the fuzz target run the same code
// both ways and compare the outcomes.
void UseInlineOpcodes(bool on);

// Notes the table's entries as the opcode families registered them, right
// after the table is filled: the loop starts and ends scripts itself only
// while the start and end opcodes hold those entries.
void NoteOpcodeFamilyEntries();
