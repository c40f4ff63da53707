// Input state read by the scheduler's input script step.
#pragma once

// The input code of this frame: 32768 a left click, 16384 a right click, a
// key code, or 0 when no input waits; with the click position.
int InputCode();
int InputClickX();
int InputClickY();
// Drains pending keys and clears the input code and held buttons.
void FlushInput();
// The cursor opcode's user-input counter; the input script runs only while
// it is above 0.
int UserInputLevel();
