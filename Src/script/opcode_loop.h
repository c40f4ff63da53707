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
