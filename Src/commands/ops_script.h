// The script-control opcodes: starting, chaining and stopping scripts and
// object code, freezing, sleeping and waiting, cutscenes and overrides, the
// sentence stack, status queries and the script timers.
#pragma once

#include "script/opcode_table.h"

void OpStartScript();
void OpStartScriptPlain();
void OpStartScriptRecursive();
void OpStartScriptCycle();
void OpChainScript();
void OpChainScriptCycle();
void OpStartObjectScript();
void OpStartObjectScriptRecursive();
void OpEndScript();
void OpEndScriptAlt();
void OpStopScript();
void OpStopObjectScript();
void OpBreakHere();
void OpFreezeScripts();
void OpSleepJiffies();
void OpSleepSeconds();
void OpSleepMinutes();
void OpWaitFrames();
void OpWaitFor();
void OpBeginCutscene();
void OpEndCutscene();
void OpBeginOverride();
void OpEndOverride();
void OpResetCutscenes();
void OpPushSentence();
void OpClearSentences();
void OpIsScriptRunning();
void OpIsObjectCodeRunning();
void OpTimer();
void OpReadTimer();

void RegisterScriptOpcodes(OpcodeHandler* table);
