// The core opcodes. Arithmetic wraps around at 32 bits; every integer edge
// case has a defined result (the most negative value divided by -1 gives
// itself, its remainder is 0; shifts use the low 5 bits of the count).
#include "script/ops_core.h"

#include <cstdint>
#include <limits>

#include "core/error_report.h"
#include "script/arrays.h"
#include "script/script_fetch.h"
#include "script/variables.h"

namespace {

constexpr int kListCapacityInStackList = 128;
constexpr int kListCapacity = 100;
constexpr int kDropStringCapacity = 80;
constexpr int kMaxDupN = 16;

// Variable references resolved inline for the running slot's locals, the
// common case in loops; everything else goes through the checked accessors.
inline int32_t ReadRef(int reference) {
    if ((reference & kLocalVarBit) != 0 && (reference & 0xFFF) < kNumLocals)
        return g_scriptLocals[g_scriptRegisters.currentSlot][reference & 0xFFF];
    return ReadVariable(reference);
}

inline void WriteRef(int reference, int32_t value) {
    if ((reference & 0xF000) == kLocalVarBit && (reference & 0xFFF) < kNumLocals) {
        g_scriptLocals[g_scriptRegisters.currentSlot][reference & 0xFFF] = value;
        return;
    }
    WriteVariable(reference, value);
}

inline int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// Pops b (on top) and a, pushes f(a, b).
template <typename F>
inline void Binary(F f) {
    const int32_t b = PopValue();
    const int32_t a = PopValue();
    PushValue(f(a, b));
}

}  // namespace

// ---- Pushes ----

void OpPushByte() { PushValue(FetchScriptByte()); }
void OpPushWord() { PushValue(FetchScriptWord()); }
void OpPushDword() { PushValue(FetchScriptDword()); }
void OpPushVariable() { PushValue(ReadRef(FetchScriptVarRef())); }
void OpPushString() { FetchScriptStringToStack(); }

// ---- Variables ----

void OpWriteVariable() {
    const int reference = FetchScriptVarRef();
    WriteRef(reference, PopValue());
}

void OpIncVariable() {
    const int reference = FetchScriptVarRef();
    WriteRef(reference, Wrap(int64_t{ReadRef(reference)} + 1));
}

void OpDecVariable() {
    const int reference = FetchScriptVarRef();
    WriteRef(reference, Wrap(int64_t{ReadRef(reference)} - 1));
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
    const int32_t v = PopValue();
    const int32_t x = PopValue();
    const int32_t y = PopValue();
    WriteArray(array, y, x, v);
}

void OpIncArray() {
    const int array = FetchScriptVarRef();
    const int32_t x = PopValue();
    WriteArray(array, 0, x, Wrap(int64_t{ReadArray(array, 0, x)} + 1));
}

void OpDecArray() {
    const int array = FetchScriptVarRef();
    const int32_t x = PopValue();
    WriteArray(array, 0, x, Wrap(int64_t{ReadArray(array, 0, x)} - 1));
}

// ---- Stack ----

void OpDupN() {
    const int n = FetchScriptVarRef();
    if (n > kMaxDupN) DRISKERROR("dup_n() too many entries");
    int32_t values[kMaxDupN];
    for (int i = n - 1; i >= 0; --i) values[i] = PopValue();
    for (int copy = 0; copy < 2; ++copy)
        for (int i = 0; i < n; ++i) PushValue(values[i]);
}

void OpDup() {
    const int32_t v = PopValue();
    PushValue(v);
    PushValue(v);
}

void OpPop() { PopValue(); }

// ---- Logic and comparisons ----

void OpNot() { PushValue(PopValue() == 0 ? 1 : 0); }
void OpEqual() { Binary([](int32_t a, int32_t b) { return int32_t{a == b}; }); }
void OpNotEqual() { Binary([](int32_t a, int32_t b) { return int32_t{a != b}; }); }
void OpGreater() { Binary([](int32_t a, int32_t b) { return int32_t{a > b}; }); }
void OpLess() { Binary([](int32_t a, int32_t b) { return int32_t{a < b}; }); }
void OpLessEqual() { Binary([](int32_t a, int32_t b) { return int32_t{a <= b}; }); }
void OpGreaterEqual() { Binary([](int32_t a, int32_t b) { return int32_t{a >= b}; }); }
void OpLogicalAnd() { Binary([](int32_t a, int32_t b) { return int32_t{a != 0 && b != 0}; }); }
void OpLogicalOr() { Binary([](int32_t a, int32_t b) { return int32_t{a != 0 || b != 0}; }); }

void OpSelect() {
    const int32_t b = PopValue();
    const int32_t a = PopValue();
    const int32_t c = PopValue();
    PushValue(c != 0 ? a : b);
}

// ---- Arithmetic ----

void OpAdd() { Binary([](int32_t a, int32_t b) { return Wrap(int64_t{a} + b); }); }
void OpSub() { Binary([](int32_t a, int32_t b) { return Wrap(int64_t{a} - b); }); }
void OpMul() { Binary([](int32_t a, int32_t b) { return Wrap(int64_t{a} * b); }); }

void OpDiv() {
    Binary([](int32_t a, int32_t b) {
        if (b == 0) DRISKERROR("Divide by zero");
        // The one quotient that does not fit wraps around to itself.
        if (b == -1) return Wrap(-int64_t{a});
        return a / b;
    });
}

void OpMod() {
    Binary([](int32_t a, int32_t b) {
        if (b == 0) DRISKERROR("Modulus by zero");
        if (b == -1) return int32_t{0};
        return a % b;
    });
}

void OpShiftLeft() {
    Binary([](int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) << (b & 31)); });
}
void OpShiftRight() { Binary([](int32_t a, int32_t b) { return a >> (b & 31); }); }
void OpXor() { Binary([](int32_t a, int32_t b) { return a ^ b; }); }
void OpBitAnd() { Binary([](int32_t a, int32_t b) { return a & b; }); }
void OpBitOr() { Binary([](int32_t a, int32_t b) { return a | b; }); }

// ---- Lists ----

namespace {

int32_t ValueInList(int capacity) {
    int32_t list[kListCapacityInStackList];
    const int count = PopList(list, capacity);
    const int32_t v = PopValue();
    for (int i = 0; i < count; ++i)
        if (list[i] == v) return 1;
    return 0;
}

}  // namespace

void OpInStackList() { PushValue(ValueInList(kListCapacityInStackList)); }
void OpInList() { PushValue(ValueInList(kListCapacity)); }

void OpPick() {
    int32_t list[kListCapacity];
    const int count = PopList(list, kListCapacity);
    const int32_t i = PopValue();
    if (i < 0 || i >= count) DRISKERROR("pick out of range");
    PushValue(list[i]);
}

void OpPickDefault() {
    const int32_t d = PopValue();
    int32_t list[kListCapacity];
    const int count = PopList(list, kListCapacity);
    const int32_t i = PopValue();
    PushValue(i >= 0 && i < count ? list[i] : d);
}

void OpDropListAndValue() {
    int32_t list[kListCapacity];
    PopList(list, kListCapacity);
    PopValue();
}

void OpDropValue() { PopValue(); }

void OpDropStringAndValue() {
    char text[kDropStringCapacity + 1];
    PopString(text, kDropStringCapacity);
    PopValue();
}

// ---- Jumps ----

void OpJump() { JumpScriptPC(FetchScriptWord()); }

void OpJumpIfTrue() {
    const int32_t offset = FetchScriptWord();
    if (PopValue() != 0) JumpScriptPC(offset);
}

void OpJumpIfFalse() {
    const int32_t offset = FetchScriptWord();
    if (PopValue() == 0) JumpScriptPC(offset);
}

void OpSkipDwords() {
    FetchScriptDword();
    FetchScriptDword();
}

void OpNoOp() {}
