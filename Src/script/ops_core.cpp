// The core opcodes' table entries. What they compute is in core_op
// (ops_core.h), which the run loop's inline forms share.
#include "script/ops_core.h"

#include <cstdint>
#include <limits>

#include "core/error_report.h"
#include "script/arrays.h"
#include "script/script_fetch.h"
#include "script/variables.h"

namespace {

// Size of the list OpInStackList pops. ValueInList's buffer always has this size for both list
// opcodes, so it must stay at least kListCapacity.
constexpr int kListCapacityInStackList = 128;
// Largest list that OpInList, OpPick, OpPickDefault and OpDropListAndValue pop. Each passes this
// value to PopList along with a buffer of this size.
constexpr int kListCapacity = 100;
constexpr int kDropStringCapacity = 80;
// Cap on OpDupN's count, and also the size of its local buffer. The count check in OpDupN is what
// keeps the pops inside that buffer.
constexpr int kMaxDupN = 16;

// Pops b (on top) and a, pushes f(a, b).
template <typename F>
inline void Binary(F f) {
    // b is popped first, so the deeper value becomes a: pushing 10, then 3, then running OpSub
    // leaves 7.
    const int32_t b = PopValue();
    const int32_t a = PopValue();
    // The comparisons return bool, and this cast turns their results into 1 or 0 on the stack.
    PushValue(static_cast<int32_t>(f(a, b)));
}

}  // namespace

// ---- Pushes ----

void OpPushByte() {
    PushValue(FetchScriptByte());
}
void OpPushWord() {
    PushValue(FetchScriptWord());
}
void OpPushDword() {
    PushValue(FetchScriptDword());
}
void OpPushVariable() {
    PushValue(ReadVariable(FetchScriptVarRef()));
}
void OpPushString() {
    FetchScriptStringToStack();
}

// ---- Variables ----

void OpWriteVariable() {
    const int reference = FetchScriptVarRef();
    WriteVariable(reference, PopValue());
}

void OpIncVariable() {
    const int reference = FetchScriptVarRef();
    // Goes through core_op::Add, the same addition that OpAdd uses, so incrementing gives the same
    // result as adding 1 on the stack.
    WriteVariable(reference, core_op::Add(ReadVariable(reference), 1));
}

void OpDecVariable() {
    const int reference = FetchScriptVarRef();
    WriteVariable(reference, core_op::Sub(ReadVariable(reference), 1));
}

// ---- Array elements ----

void OpReadArray() {
    const int array = FetchScriptVarRef();
    const int32_t x = PopValue();
    PushValue(ReadArray(array, 0, x));
}

void OpReadArray2() {
    const int array = FetchScriptVarRef();
    const int32_t x = PopValue();
    // x is on top with y below it, yet ReadArray takes y before x. The one-dimensional forms pass
    // 0 in y's place.
    const int32_t y = PopValue();
    PushValue(ReadArray(array, y, x));
}

void OpWriteArray() {
    const int array = FetchScriptVarRef();
    const int32_t v = PopValue();
    const int32_t x = PopValue();
    WriteArray(array, 0, x, v);
}

void OpWriteArray2() {
    const int array = FetchScriptVarRef();
    // The value is on top, then x, then y.
    const int32_t v = PopValue();
    const int32_t x = PopValue();
    const int32_t y = PopValue();
    WriteArray(array, y, x, v);
}

void OpIncArray() {
    const int array = FetchScriptVarRef();
    const int32_t x = PopValue();
    WriteArray(array, 0, x, core_op::Add(ReadArray(array, 0, x), 1));
}

void OpDecArray() {
    const int array = FetchScriptVarRef();
    const int32_t x = PopValue();
    WriteArray(array, 0, x, core_op::Sub(ReadArray(array, 0, x), 1));
}

// ---- Stack ----

void OpDupN() {
    // The count comes from the script stream, not from the stack.
    const int n = FetchScriptVarRef();
    if (n > kMaxDupN) DRISKERROR("dup_n() too many entries");
    int32_t values[kMaxDupN];
    // Values are stored from the end of the buffer so their order survives, then the whole group
    // is pushed twice: a b c with n 3 becomes a b c a b c. A count of 0 or less pops and pushes
    // nothing.
    for (int i = n - 1; i >= 0; --i) values[i] = PopValue();
    for (int copy = 0; copy < 2; ++copy)
        for (int i = 0; i < n; ++i) PushValue(values[i]);
}

void OpDup() {
    const int32_t v = PopValue();
    PushValue(v);
    PushValue(v);
}

void OpPop() {
    PopValue();
}

// ---- Logic and comparisons ----

void OpNot() {
    PushValue(core_op::Not(PopValue()));
}
void OpEqual() {
    Binary(core_op::Equal);
}
void OpNotEqual() {
    Binary(core_op::NotEqual);
}
void OpGreater() {
    Binary(core_op::Greater);
}
void OpLess() {
    Binary(core_op::Less);
}
void OpLessEqual() {
    Binary(core_op::LessEqual);
}
void OpGreaterEqual() {
    Binary(core_op::GreaterEqual);
}
void OpLogicalAnd() {
    Binary(core_op::LogicalAnd);
}
void OpLogicalOr() {
    Binary(core_op::LogicalOr);
}

// The stack holds the condition, then a, then b on top. Condition 1 with a 7 and b 9 leaves 7;
// condition 0 leaves 9.
void OpSelect() {
    const int32_t b = PopValue();
    const int32_t a = PopValue();
    const int32_t c = PopValue();
    PushValue(core_op::Select(c, a, b));
}

// ---- Arithmetic ----

void OpAdd() {
    Binary(core_op::Add);
}
void OpSub() {
    Binary(core_op::Sub);
}
void OpMul() {
    Binary(core_op::Mul);
}

void OpDiv() {
    Binary([](int32_t a, int32_t b) {
        // Checked here so that core_op::Div, which requires a nonzero divisor, is only reached
        // with one. The most negative value divided by -1 is handled inside Div.
        if (b == 0) DRISKERROR("Divide by zero");
        return core_op::Div(a, b);
    });
}

void OpMod() {
    Binary([](int32_t a, int32_t b) {
        if (b == 0) DRISKERROR("Modulus by zero");
        return core_op::Mod(a, b);
    });
}

void OpShiftLeft() {
    Binary(core_op::ShiftLeft);
}
void OpShiftRight() {
    Binary(core_op::ShiftRight);
}
void OpXor() {
    Binary(core_op::Xor);
}
void OpBitAnd() {
    Binary(core_op::BitAnd);
}
void OpBitOr() {
    Binary(core_op::BitOr);
}

// ---- Lists ----

namespace {

int32_t ValueInList(int capacity) {
    int32_t list[kListCapacityInStackList];
    // The value being tested lies below the list. An empty list leaves 0, and the first match ends
    // the scan with 1.
    const int count = PopList(list, capacity);
    const int32_t v = PopValue();
    for (int i = 0; i < count; ++i)
        if (list[i] == v) return 1;
    return 0;
}

}  // namespace

void OpInStackList() {
    PushValue(ValueInList(kListCapacityInStackList));
}
void OpInList() {
    PushValue(ValueInList(kListCapacity));
}

void OpPick() {
    int32_t list[kListCapacity];
    const int count = PopList(list, kListCapacity);
    const int32_t i = PopValue();
    // The index lies beneath the list and counts from 0 at the list's first element.
    if (i < 0 || i >= count) DRISKERROR("pick out of range");
    PushValue(list[i]);
}

void OpPickDefault() {
    const int32_t d = PopValue();
    int32_t list[kListCapacity];
    const int count = PopList(list, kListCapacity);
    const int32_t i = PopValue();
    // The default sits on top, above the list, and an out-of-range index yields it: index 5 into a
    // 3-entry list pushes d, and a negative index does too.
    PushValue(i >= 0 && i < count ? list[i] : d);
}

void OpDropListAndValue() {
    int32_t list[kListCapacity];
    PopList(list, kListCapacity);
    PopValue();
}

void OpDropValue() {
    PopValue();
}

void OpDropStringAndValue() {
    char text[kDropStringCapacity + 1];
    PopString(text, kDropStringCapacity);
    PopValue();
}

// ---- Jumps ----

void OpJump() {
    // The offset is handed to JumpScriptPC unchanged; how it moves the PC is up to JumpScriptPC.
    JumpScriptPC(FetchScriptWord());
}

void OpJumpIfTrue() {
    // The offset is fetched before the condition is popped, so the operand is consumed whether or
    // not the jump is taken. Any nonzero value counts as true.
    const int32_t offset = FetchScriptWord();
    if (PopValue() != 0) JumpScriptPC(offset);
}

void OpJumpIfFalse() {
    const int32_t offset = FetchScriptWord();
    if (PopValue() == 0) JumpScriptPC(offset);
}

void OpSkipDwords() {
    // Both operands are read and discarded; the opcode only advances the script past them.
    FetchScriptDword();
    FetchScriptDword();
}

void OpNoOp() {}
