// The opcode run loop: runs the current slot's opcodes until it yields or
// ends. The frame's run and nested runs share it; a nested run names each
// table dispatch in the activity trace.
#pragma once

void RunSlotOpcodes();
void RunSlotOpcodesNested();
