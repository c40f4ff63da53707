// The core opcodes: pushes, variables and array elements, stack shuffles,
// arithmetic, comparisons, logic, lists and jumps.
#pragma once

#include <cstdint>

#include "core/wrap_math.h"
#include "script/opcode_table.h"

void OpPushByte();
void OpPushWord();
void OpPushDword();
void OpPushVariable();
void OpPushString();
void OpReadArray();
void OpDupN();
void OpReadArray2();
void OpDup();
void OpNot();
void OpEqual();
void OpNotEqual();
void OpGreater();
void OpLess();
void OpLessEqual();
void OpGreaterEqual();
void OpAdd();
void OpSub();
void OpMul();
void OpDiv();
void OpLogicalAnd();
void OpLogicalOr();
void OpPop();
void OpInStackList();
void OpMod();
void OpShiftLeft();
void OpShiftRight();
void OpXor();
void OpSelect();
void OpWriteVariable();
void OpWriteArray();
void OpWriteArray2();
void OpSkipDwords();
void OpIncVariable();
void OpIncArray();
void OpDecVariable();
void OpDecArray();
void OpJumpIfTrue();
void OpJumpIfFalse();
void OpJump();
void OpDropListAndValue();
void OpDropValue();
void OpInList();
void OpDropStringAndValue();
void OpPick();
void OpPickDefault();
void OpNoOp();
void OpBitAnd();
void OpBitOr();

// The core family's table entries.
inline constexpr OpcodeEntry kCoreOpcodes[] = {BRELT_CORE_OPCODES(BRELT_OPCODE_ENTRY)};

// What the core opcodes compute, shared by their table entries and the run
// loop's inline forms. b is the operand on top of the stack. Arithmetic wraps
// around at 32 bits, and every integer edge case has a defined result.
namespace core_op {

// Shifts use the low 5 bits of the count.
inline constexpr int32_t kShiftCountMask = 31;

// Wrap, Add, Sub and Mul: core/wrap_math.h.

// b must not be 0 (the opcodes report that). The one quotient that does not
// fit, the most negative value by -1, wraps around to itself; its remainder
// is 0.
constexpr int32_t Div(int32_t a, int32_t b) {
    return b == -1 ? Sub(0, a) : a / b;
}
constexpr int32_t Mod(int32_t a, int32_t b) {
    return b == -1 ? 0 : a % b;
}
constexpr int32_t ShiftLeft(int32_t a, int32_t b) {
    return Wrap(static_cast<uint32_t>(a) << (b & kShiftCountMask));
}
// The right shift keeps the sign.
constexpr int32_t ShiftRight(int32_t a, int32_t b) {
    return a >> (b & kShiftCountMask);
}
constexpr int32_t Xor(int32_t a, int32_t b) {
    return a ^ b;
}
constexpr int32_t BitAnd(int32_t a, int32_t b) {
    return a & b;
}
constexpr int32_t BitOr(int32_t a, int32_t b) {
    return a | b;
}
constexpr int32_t LogicalAnd(int32_t a, int32_t b) {
    return a != 0 && b != 0 ? 1 : 0;
}
constexpr int32_t LogicalOr(int32_t a, int32_t b) {
    return a != 0 || b != 0 ? 1 : 0;
}
constexpr int32_t Not(int32_t v) {
    return v == 0 ? 1 : 0;
}
constexpr bool Equal(int32_t a, int32_t b) {
    return a == b;
}
constexpr bool NotEqual(int32_t a, int32_t b) {
    return a != b;
}
constexpr bool Greater(int32_t a, int32_t b) {
    return a > b;
}
constexpr bool Less(int32_t a, int32_t b) {
    return a < b;
}
constexpr bool LessEqual(int32_t a, int32_t b) {
    return a <= b;
}
constexpr bool GreaterEqual(int32_t a, int32_t b) {
    return a >= b;
}
constexpr int32_t Select(int32_t c, int32_t a, int32_t b) {
    return c != 0 ? a : b;
}

}  // namespace core_op
