// The print and talk opcodes: scripts set up the print slots and print
// messages from their code, from formats and from talkie resources.
#pragma once

#include "script/opcode_table.h"

void OpPrintLine();
void OpPrintText();
void OpPrintDebug();
void OpPrintSystem();
void OpPrintActor();
void OpPrintEgo();
void OpTalkActor();
void OpTalkEgo();
void OpStopTalking();

void RegisterPrintOpcodes(OpcodeHandler* table);
