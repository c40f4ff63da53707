// The opcode run loop.
//
// The core opcodes that loops are made of (pushes, variable reads and
// writes, increments, arithmetic, comparisons, logic, stack shuffles and
// jumps) run inline here, with the PC, the code base and size, the slot's
// locals, the value stack depth and the top stack entry in locals of the
// loop instead of in memory. Every other opcode writes those back to the
// registers, calls its OpcodeTable entry and reloads them afterwards. A few
// pairs that every loop is made of take one dispatch instead of two: two
// local pushes, a comparison and the conditional jump after it, a binary
// opcode and the write of its result to a local, an increment or decrement
// and the jump back.
//
// Checks: each inline opcode makes one compare for the code it reads (its
// operands and the next opcode byte must lie inside the code), one for the
// value stack and, for a variable, one for the reference. When any of them
// fails the opcode is not performed inline but handed to its table entry
// like every other opcode, which does the same work with the checked fetches
// and accessors and makes the same fatal report at the same place. A jump
// target outside the code is handed over the same way, so the PC is always
// inside the code when the next opcode byte is read.
//
// The code resource moves only when something allocates. No inline opcode
// allocates, so the code base is compared with its directory entry only
// after a table call (the handler's own fetches compare it too).
#include "script/opcode_loop.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/error_report.h"
#include "script/opcode_table.h"
#include "script/ops_core.h"
#include "script/scheduler_internal.h"
#include "script/script_fetch.h"
#include "script/variables.h"

namespace {

enum InlineKind : uint8_t {
    kByTable,
    kPushByte,
    kPushWord,
    kPushDword,
    kPushVariable,
    kDup,
    kNot,
    kEqual,
    kNotEqual,
    kGreater,
    kLess,
    kLessEqual,
    kGreaterEqual,
    kAdd,
    kSub,
    kMul,
    kDiv,
    kMod,
    kLogicalAnd,
    kLogicalOr,
    kShiftLeft,
    kShiftRight,
    kXor,
    kBitAnd,
    kBitOr,
    kSelect,
    kPop,
    kWriteVariable,
    kIncVariable,
    kDecVariable,
    kJumpIfTrue,
    kJumpIfFalse,
    kJump,
    kNoOp,
    kNumInlineKinds
};

constexpr uint8_t kOpPushVariable = 3;
constexpr uint8_t kOpWriteVariable = 67;
constexpr uint8_t kOpJumpIfTrue = 92;
constexpr uint8_t kOpJump = 115;
constexpr uint8_t kOpJumpIfFalse = 93;

struct InlineEntry {
    uint8_t opcode;
    InlineKind kind;
    OpcodeHandler handler;  // the table entry that does the same work
};

constexpr InlineEntry kInlineOpcodes[] = {
    {0, kPushByte, OpPushByte},
    {1, kPushWord, OpPushWord},
    {2, kPushDword, OpPushDword},
    {kOpPushVariable, kPushVariable, OpPushVariable},
    {12, kDup, OpDup},
    {13, kNot, OpNot},
    {14, kEqual, OpEqual},
    {15, kNotEqual, OpNotEqual},
    {16, kGreater, OpGreater},
    {17, kLess, OpLess},
    {18, kLessEqual, OpLessEqual},
    {19, kGreaterEqual, OpGreaterEqual},
    {20, kAdd, OpAdd},
    {21, kSub, OpSub},
    {22, kMul, OpMul},
    {23, kDiv, OpDiv},
    {24, kLogicalAnd, OpLogicalAnd},
    {25, kLogicalOr, OpLogicalOr},
    {26, kPop, OpPop},
    {48, kMod, OpMod},
    {49, kShiftLeft, OpShiftLeft},
    {50, kShiftRight, OpShiftRight},
    {51, kXor, OpXor},
    {54, kSelect, OpSelect},
    {kOpWriteVariable, kWriteVariable, OpWriteVariable},
    {79, kIncVariable, OpIncVariable},
    {87, kDecVariable, OpDecVariable},
    {kOpJumpIfTrue, kJumpIfTrue, OpJumpIfTrue},
    {kOpJumpIfFalse, kJumpIfFalse, OpJumpIfFalse},
    {kOpJump, kJump, OpJump},
    {167, kPop, OpDropValue},
    {211, kNoOp, OpNoOp},
    {214, kBitAnd, OpBitAnd},
    {215, kBitOr, OpBitOr},
};

constexpr std::array<uint8_t, kNumOpcodes> MakeKindTable() {
    std::array<uint8_t, kNumOpcodes> kinds{};
    for (const InlineEntry& e : kInlineOpcodes) kinds[e.opcode] = e.kind;
    return kinds;
}

constexpr std::array<uint8_t, kNumOpcodes> kKindOf = MakeKindTable();

// Bytes of the longest inline opcode (push dword).
constexpr size_t kLongestInline = 5;

// The loop performs an opcode inline only while its table entry is still
// the core handler: a replaced entry (a test's, a plug-in's) is called.
bool CoreEntriesInPlace() {
    for (const InlineEntry& e : kInlineOpcodes)
        if (OpcodeTable[e.opcode] != e.handler) return false;
    return true;
}

template <bool kNested>
inline void CallTableEntry(int opcode) {
    if constexpr (kNested) {
        TraceScope trace(kActivityFetchByte);
        OpcodeTable[opcode]();
    } else {
        OpcodeTable[opcode]();
    }
}

// Every opcode through the table.
template <bool kNested>
void RunThroughTable() {
    ScriptRegisters& r = g_scriptRegisters;
    while (r.currentSlot != kStopMarker) {
        const int opcode = FetchScriptByte();
        r.lastFetch = r.pc;
        r.currentOpcode = opcode;
        g_scheduler.slots[r.currentSlot].ranThisFrame = 1;
        CallTableEntry<kNested>(opcode);
    }
}

inline int32_t Word(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8))); }
inline unsigned VarRef(const uint8_t* p) { return p[0] | (p[1] << 8); }
inline int32_t Dword(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}
// Where the jump whose opcode byte is at pc goes: its offset counts from the
// byte after the offset word. A target outside the code becomes a large
// value or one past the end, which the caller's compare with the size rejects.
inline size_t JumpTarget(const uint8_t* code, size_t pc) {
    return static_cast<uint32_t>(pc + 3 + static_cast<size_t>(Word(code + pc + 1)));
}
inline int32_t WrapAdd(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int32_t WrapSub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline int32_t WrapMul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }

// A reference that the loop resolves itself: a slot local, or a global in
// the table. Null for every other reference (room locals, the references
// that read as zero, anything out of range): the table entry handles those.
// Locals are tested first, as the accessors do.
// The local index of a reference with the local bit set (the bits above the
// index are ignored then); a value of kNumLocals or more for every other one.
inline unsigned LocalIndex(unsigned reference) { return (reference & (kLocalVarBit | 0xFFF)) - kLocalVarBit; }

inline int32_t* GlobalVariable(unsigned reference) {
    if (reference < 0x1000 && static_cast<int>(reference) < g_scriptValues.globalCount)
        return g_scriptValues.globals + reference;
    return nullptr;
}

inline int32_t* InlineVariable(unsigned reference, int32_t* locals) {
    const unsigned local = LocalIndex(reference);
    if (local < kNumLocals) [[likely]]
        return locals + local;
    return GlobalVariable(reference);
}

using JumpTable = std::array<const void*, kNumOpcodes>;

// The loop's jump table by opcode, from its targets by kind.
JumpTable ByOpcode(const void* const* targets) {
    JumpTable table{};
    for (int op = 0; op < kNumOpcodes; ++op) table[op] = targets[kKindOf[op]];
    return table;
}

// Each inline opcode ends in its own jump to the next, which the branch
// predictor then learns per opcode: GCC is asked not to merge those tails.
template <bool kNested>
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-crossjumping", "no-gcse")))
#endif
void RunInline() {
    static const void* const kTargets[kNumInlineKinds] = {
        &&byTable,      &&pushByte,    &&pushWord,    &&pushDword,    &&pushVariable,  &&dup,
        &&opNot,        &&equal,       &&notEqual,    &&greater,      &&less,          &&lessEqual,
        &&greaterEqual, &&add,         &&sub,         &&mul,          &&div,           &&mod,
        &&logicalAnd,   &&logicalOr,   &&shiftLeft,   &&shiftRight,   &&opXor,         &&bitAnd,
        &&bitOr,        &&select,      &&pop,         &&writeVariable, &&incVariable,  &&decVariable,
        &&jumpIfTrue,   &&jumpIfFalse, &&jump,        &&noOp,
    };

    static const JumpTable kJumpTableByOpcode = ByOpcode(kTargets);
    const void* const* jumpTable = kJumpTableByOpcode.data();

    ScriptRegisters& r = g_scriptRegisters;
    int32_t* stack = g_scriptValues.valueStack;
#if defined(__GNUC__)
    // Both addresses stay in registers through the loop instead of being
    // recomputed in every opcode.
    asm("" : "+r"(stack), "+r"(jumpTable));
#endif
    const uint8_t* code;
    size_t size;
    size_t pc;  // offset of the current opcode byte; always below size
    // An opcode at a PC below this has its operands and the next opcode byte
    // inside the code, whatever its length; one compare checks them all.
    size_t safe;
    // The value stack: sp entries, the top one in tos and entry n below it at
    // stack[n + 1]; with an empty stack tos is a spare copy of stack[0].
    ptrdiff_t sp;
    int32_t tos;
    int32_t* locals;
    int op;

// Moves the PC past the current opcode and goes to the next one. The opcode
// has made sure that the PC stays inside the code.
#define BRELT_NEXT(length)                    \
    do {                                      \
        pc += (length);                       \
        op = code[pc];                        \
        goto* jumpTable[op];              \
    } while (0)
// Hands the opcode to its table entry unless cond holds.
#define BRELT_NEED(cond)         \
    do {                         \
        if (!(cond)) [[unlikely]] \
            goto byTable;        \
    } while (0)
// The variable that the reference after the opcode names. A plain local
// reference (the common case in loops) takes one compare; the rest are
// decoded in full.
#define BRELT_VARIABLE(v)                                                  \
    int32_t* v;                                                            \
    do {                                                                   \
        const unsigned reference = VarRef(code + pc + 1);                  \
        if (reference - kLocalVarBit < kNumLocals) [[likely]] {            \
            v = locals + (reference - kLocalVarBit);                       \
        } else {                                                           \
            v = InlineVariable(reference, locals);                         \
            BRELT_NEED(v != nullptr);                                      \
        }                                                                  \
    } while (0)
// The jump back to the head of a loop, right after the count's increment or
// decrement, runs without a dispatch of its own (the opcode's length is
// below kLongestInline, so the jump's operand lies inside the code).
#define BRELT_JUMP_AFTER(length)                                     \
    do {                                                             \
        if (code[pc + (length)] == kOpJump) {                        \
            const size_t target = JumpTarget(code, pc + (length));   \
            if (target < size) [[likely]] {                          \
                pc = target;                                         \
                BRELT_NEXT(0);                                       \
            }                                                        \
        }                                                            \
    } while (0)
// A binary opcode followed by a write of a local (x = a + b) stores its
// result straight into the local, without a dispatch of its own.
#define BRELT_BINARY(label, expression)                                     \
    label : {                                                               \
        BRELT_NEED(sp >= 2 && pc < safe);                                   \
        const int32_t a = stack[sp - 1];                                    \
        const int32_t b = tos;                                              \
        const int32_t result = (expression);                                \
        if (code[pc + 1] == kOpWriteVariable) {                             \
            const unsigned reference = VarRef(code + pc + 2);               \
            if (reference - kLocalVarBit < kNumLocals) {                    \
                locals[reference - kLocalVarBit] = result;                  \
                sp -= 2;                                                    \
                tos = stack[sp];                                            \
                BRELT_NEXT(4);                                              \
            }                                                               \
        }                                                                   \
        tos = result;                                                       \
        --sp;                                                               \
        BRELT_NEXT(1);                                                      \
    }

// A comparison followed by a conditional jump (the head of every loop and
// every if) hands its result straight to the jump, which then needs neither
// the stack slot nor a dispatch of its own. Whenever the jump cannot be taken
// inline the comparison pushes its result as usual.
#define BRELT_COMPARE(label, expression)                                        \
    label : {                                                                  \
        BRELT_NEED(sp >= 2 && pc < safe);                                      \
        const int32_t a = stack[sp - 1];                                       \
        const int32_t b = tos;                                                 \
        const bool result = (expression);                                      \
        const uint8_t next = code[pc + 1];                                     \
        if (next == kOpJumpIfFalse || next == kOpJumpIfTrue) {                 \
            if (result != (next == kOpJumpIfTrue)) {                           \
                sp -= 2;                                                       \
                tos = stack[sp];                                               \
                BRELT_NEXT(4);                                                 \
            }                                                                  \
            const size_t target = JumpTarget(code, pc + 1);                    \
            if (target < size) [[likely]] {                                    \
                sp -= 2;                                                       \
                tos = stack[sp];                                               \
                pc = target;                                                   \
                BRELT_NEXT(0);                                                 \
            }                                                                  \
        }                                                                      \
        tos = result ? 1 : 0;                                                  \
        --sp;                                                                  \
        BRELT_NEXT(1);                                                         \
    }

resume:
    // After a table call (and on entry): the slot may have yielded or ended,
    // the code may have moved, and the handler may have moved the PC and the
    // stack.
    if (r.currentSlot == kStopMarker) return;
    if (r.codeBase != *r.baseRef) [[unlikely]]
        ReloadMovedScriptCode(kActivityFetchByte);
    if (r.pc >= r.codeSize) [[unlikely]]
        ReportScriptPCOutsideCode(1);
    g_scheduler.slots[r.currentSlot].ranThisFrame = 1;
    code = r.codeBase;
    size = r.codeSize;
    safe = size > kLongestInline ? size - kLongestInline : 0;
    pc = r.pc;
    sp = g_scriptValues.depth;
    tos = stack[sp];
    locals = g_scriptLocals[r.currentSlot];
    BRELT_NEXT(0);

byTable:
    r.pc = static_cast<uint32_t>(pc + 1);
    r.lastFetch = r.pc;
    r.currentOpcode = op;
    stack[sp] = tos;
    g_scriptValues.depth = static_cast<int>(sp);
    CallTableEntry<kNested>(op);
    goto resume;

pushByte : {
    BRELT_NEED(pc < safe && sp < kValueStackSize);
    stack[sp++] = tos;
    tos = code[pc + 1];
    BRELT_NEXT(2);
}
pushWord : {
    BRELT_NEED(pc < safe && sp < kValueStackSize);
    stack[sp++] = tos;
    tos = Word(code + pc + 1);
    BRELT_NEXT(3);
}
pushDword : {
    BRELT_NEED(pc < safe && sp < kValueStackSize);
    stack[sp++] = tos;
    tos = Dword(code + pc + 1);
    BRELT_NEXT(5);
}
pushVariable : {
    BRELT_NEED(pc < safe && sp < kValueStackSize);
    BRELT_VARIABLE(v);
    stack[sp++] = tos;
    tos = *v;
    pc += 3;
    // The second operand of a binary opcode is most often a variable too: a
    // second push of a local runs here without a dispatch of its own.
    if (code[pc] == kOpPushVariable && pc < safe && sp < kValueStackSize) {
        const unsigned reference = VarRef(code + pc + 1);
        if (reference - kLocalVarBit < kNumLocals) {
            stack[sp++] = tos;
            tos = locals[reference - kLocalVarBit];
            pc += 3;
        }
    }
    BRELT_NEXT(0);
}
writeVariable : {
    BRELT_NEED(pc < safe && sp >= 1);
    BRELT_VARIABLE(v);
    *v = tos;
    tos = stack[--sp];
    BRELT_NEXT(3);
}
incVariable : {
    BRELT_NEED(pc < safe);
    BRELT_VARIABLE(v);
    *v = WrapAdd(*v, 1);
    BRELT_JUMP_AFTER(3);
    BRELT_NEXT(3);
}
decVariable : {
    BRELT_NEED(pc < safe);
    BRELT_VARIABLE(v);
    *v = WrapSub(*v, 1);
    BRELT_JUMP_AFTER(3);
    BRELT_NEXT(3);
}
dup : {
    BRELT_NEED(sp >= 1 && sp < kValueStackSize && pc < safe);
    stack[sp++] = tos;
    BRELT_NEXT(1);
}
opNot : {
    BRELT_NEED(sp >= 1 && pc < safe);
    tos = tos == 0 ? 1 : 0;
    BRELT_NEXT(1);
}
pop : {
    BRELT_NEED(sp >= 1 && pc < safe);
    tos = stack[--sp];
    BRELT_NEXT(1);
}
select : {
    BRELT_NEED(sp >= 3 && pc < safe);
    tos = stack[sp - 2] != 0 ? stack[sp - 1] : tos;
    sp -= 2;
    BRELT_NEXT(1);
}
noOp : {
    BRELT_NEED(pc < safe);
    BRELT_NEXT(1);
}

    BRELT_COMPARE(equal, a == b)
    BRELT_COMPARE(notEqual, a != b)
    BRELT_COMPARE(greater, a > b)
    BRELT_COMPARE(less, a < b)
    BRELT_COMPARE(lessEqual, a <= b)
    BRELT_COMPARE(greaterEqual, a >= b)
    BRELT_BINARY(logicalAnd, int32_t{a != 0 && b != 0})
    BRELT_BINARY(logicalOr, int32_t{a != 0 || b != 0})
    BRELT_BINARY(add, WrapAdd(a, b))
    BRELT_BINARY(sub, WrapSub(a, b))
    BRELT_BINARY(mul, WrapMul(a, b))
    BRELT_BINARY(shiftLeft, static_cast<int32_t>(static_cast<uint32_t>(a) << (b & 31)))
    BRELT_BINARY(shiftRight, a >> (b & 31))
    BRELT_BINARY(opXor, a ^ b)
    BRELT_BINARY(bitAnd, a & b)
    BRELT_BINARY(bitOr, a | b)

// Division by zero is the table entry's fatal report; the quotient that does
// not fit (the most negative value by -1) wraps around to itself.
div : {
    BRELT_NEED(sp >= 2 && pc < safe && tos != 0);
    const int32_t a = stack[sp - 1];
    const int32_t b = tos;
    tos = b == -1 ? WrapSub(0, a) : a / b;
    --sp;
    BRELT_NEXT(1);
}
mod : {
    BRELT_NEED(sp >= 2 && pc < safe && tos != 0);
    const int32_t a = stack[sp - 1];
    const int32_t b = tos;
    tos = b == -1 ? 0 : a % b;
    --sp;
    BRELT_NEXT(1);
}

jump : {
    BRELT_NEED(pc < safe);
    const size_t target = JumpTarget(code, pc);
    BRELT_NEED(target < size);
    pc = target;
    BRELT_NEXT(0);
}
jumpIfTrue : {
    BRELT_NEED(pc < safe && sp >= 1);
    if (tos == 0) {
        tos = stack[--sp];
        BRELT_NEXT(3);
    }
    const size_t target = JumpTarget(code, pc);
    BRELT_NEED(target < size);
    tos = stack[--sp];
    pc = target;
    BRELT_NEXT(0);
}
jumpIfFalse : {
    BRELT_NEED(pc < safe && sp >= 1);
    if (tos != 0) {
        tos = stack[--sp];
        BRELT_NEXT(3);
    }
    const size_t target = JumpTarget(code, pc);
    BRELT_NEED(target < size);
    tos = stack[--sp];
    pc = target;
    BRELT_NEXT(0);
}

#undef BRELT_COMPARE
#undef BRELT_VARIABLE
#undef BRELT_BINARY
#undef BRELT_JUMP_AFTER
#undef BRELT_NEED
#undef BRELT_NEXT
}

template <bool kNested>
void Run() {
    if (CoreEntriesInPlace())
        RunInline<kNested>();
    else
        RunThroughTable<kNested>();
}

}  // namespace

void RunSlotOpcodes() { Run<false>(); }
void RunSlotOpcodesNested() { Run<true>(); }
