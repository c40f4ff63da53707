// The object, verb and class opcodes: state, owner and classes, position and
// drawing, hit tests, distances and verb entries.
#pragma once

#include "script/opcode_table.h"

void OpFindAllObjectsOfClass();
void OpObjectQuery();
void OpFindObjectAtClass();
void OpObjectX();
void OpObjectY();
void OpDrawObjectCommand();
void OpIfClassOfIs();
void OpSetObjectClasses();
void OpGetState();
void OpNewNameOf();
void OpPickupObject();
void OpSetOwner();
void OpSetStateNoDraw();
void OpGetOwner();
void OpGetOwnedObject();
void OpCountOwnedObjects();
void OpFindObjectAt();
void OpGetVerbEntry();
void OpDistanceBetween();
void OpDistanceToPoint();
void OpDistancePoints();
void OpDrawObjectAt();
void OpFindAllObjects();

// Forgets the selected object (restart and tests).
void ResetObjectOpcodes();

void RegisterObjectOpcodes(OpcodeHandler* table);
