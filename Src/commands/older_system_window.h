// brelt90r's own opcode 105, an older system-window command than the one of
// the script windows: it selects a window and reads its values, but this
// build keeps no window, so nothing it sets is shown.
#pragma once

#include <cstdint>

// The sub-opcode byte follows the opcode: 57 selects a window (one value),
// 58 and 59 set a value of the selected window (one value each), 60 its
// item list (a counted list of at most 32 values), 61 another value, 217
// creates the window (none is made). Any other sub-opcode is fatal.
void OpOlderSystemWindow();

// Sub-opcode 58 and 60 of the selected window: nothing is kept.
void SysWinSetValueStub(int window, int32_t value);
void SysWinSetListStub(int window, const int32_t* values, int count);

// The window kept for system-window slot n: none (0) for every n, as
// creating one makes none.
uintptr_t GetSysWinHandle(int n);

// The selected window (sub-opcode 57), and its reset.
int OlderSelectedSystemWindow();
void ResetOlderSystemWindow();
