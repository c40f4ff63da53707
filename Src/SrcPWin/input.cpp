// Answers "no input waiting" until the input module is built; the input
// module takes these functions over.
#include "SrcPWin/input.h"

int InputCode() { return 0; }
int InputClickX() { return 0; }
int InputClickY() { return 0; }
void FlushInput() {}
int UserInputLevel() { return 0; }
