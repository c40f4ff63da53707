// Main window: the orderly exit of the program.
#pragma once

// Ends the program in order. With ask non-zero the player is asked first and
// a "no" returns; with ask 0 it never returns.
void ExitGame(int ask);
