// Opcode 107, the cursor command: the cursor-shown and user-input counters
// (variables 19 and 20 show them after every sub-opcode), cursors built from
// images, and the charset with its colours.
#pragma once

void OpCursorCommand();
