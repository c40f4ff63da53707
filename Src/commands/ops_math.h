// The math opcodes: minimum and maximum, sine, cosine, square root, angles,
// distances, absolute value, random numbers, the overlap tests and the
// segment intersection.
#pragma once

#include "script/opcode_table.h"

void OpMin();
void OpMax();
void OpSin();
void OpCos();
void OpSqrt();
void OpAtan2();
void OpAngleBetween();
void OpDistance();
void OpAbs();
void OpRandom();
void OpRandomRange();
void OpOverlap();
void OpIntersectSegments();

void RegisterMathOpcodes(OpcodeHandler* table);
