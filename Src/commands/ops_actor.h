// The actor opcodes: placing, walking, turning and animating actors, the
// queries of their state (and of objects' rooms and positions), and opcode
// 157, whose sub-opcodes configure the current actor.
#pragma once

#include "script/opcode_table.h"

void OpWalkActorTo();
void OpWalkActorToObject();
void OpPutActorAt();
void OpPutActorAtObject();
void OpFaceActor();
void OpAnimateActor();
void OpActorCommand();
void OpActorProperty();
void OpActorMoving();
void OpGetRoomOf();
void OpGetXOf();
void OpGetYOf();
void OpGetFacingOf();
void OpActorBox();
void OpActorCostume();
void OpActorElevation();
void OpActorWidth();
void OpActorScaleX();
void OpActorAnimCounter();
void OpGetActorVar();
void OpFindActorAt();
void OpClosestActorRemoved();

// The actor that opcode 157 configures (0 until one is chosen).
int CurrentCommandActor();
// Forgets the current actor (restart and tests).
void ResetActorOpcodes();

void RegisterActorOpcodes(OpcodeHandler* table);
