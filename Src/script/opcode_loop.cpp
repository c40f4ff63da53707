// The opcode run loop.
//
// The core opcodes that loops are made of (pushes, variable reads and
// writes, increments, arithmetic, comparisons, logic, stack shuffles and
// jumps) run inline here, with the PC, the code base and size, the slot's
// locals, the value stack depth and the top stack entry in locals of the
// loop instead of in memory. So do, in their common forms, the starts of a
// script whose argument list lies on the stack (the started script then runs
// in this loop as its nested run would), a script's end that can neither
// fail nor free anything, and the compare of two texts. Every other opcode
// writes those back to the registers, calls its OpcodeTable entry and
// reloads them afterwards. What
// each opcode computes comes from core_op, shared with the table entries.
// The runs of opcodes that statements and loops are made of take one
// dispatch instead of several: a variable push, the push after it and the
// binary opcode or comparison after those, with the write of the result or
// the conditional jump on it (x = a + b, or a loop's test), with an array
// read of the row in hand between them (x = y + a[i]) and the jump back
// after the write; a comparison and its conditional jump; a binary opcode
// and the write of its result; an increment, decrement or write and the
// jump back. Every kind of variable takes the same path: the reference's
// high byte chooses a window of 256 variables and how many of them exist,
// its low byte the variable. One-row array reads go through the array
// library's own read.
//
// Checks: each inline opcode makes one compare for the code it reads (its
// operands and the next opcode byte must lie inside the code; in the last
// bytes of the code, where most scripts end, a second, exact one), one for
// the value stack and, for a variable, one for the reference; a statement
// that runs as one makes the first two once for all its parts where it
// starts far enough from the end of the code, else the opcodes run one by
// one. When any of them
// fails the opcode is not performed inline but handed to its table entry
// like every other opcode, which does the same work with the checked fetches
// and accessors and makes the same fatal report at the same place. A jump
// target outside the code is handed over the same way, so the PC is always
// inside the code when the next opcode byte is read.
//
// The code resource moves only when something allocates. No inline opcode
// allocates, so the code base is compared with its directory entry only
// after a table call (the handler's own fetches compare it too).
//
// A start of a script runs the started script's opcodes in this loop, as
// the call frame of a nested run: the scheduler enters the nested run as a
// start opcode's table entry would, the loop goes on with the started
// script's code and its variable windows, and once that script yields or
// ends the scheduler resumes its caller, whose code the loop takes up again.
// What the starts and ends leave is the same as through the table, the
// activity pushes of the nested runs included; the start and end opcodes
// run here only while their entries are the opcode families' own. The
// commonest start (a global script whose code was measured before, into
// the lowest free slot) and the return to a caller to which nothing has
// happened since (no call out of the loop) are made here without a call;
// a start made again by the same caller for the same script, with nothing
// called out since, takes the first one's findings and writes only what
// differs.
#include "script/opcode_loop.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "core/error_report.h"
#include "script/arrays.h"
#include "script/loop_starts.h"
#include "script/opcode_loop_kinds.h"
#include "script/opcode_table.h"
#include "script/ops_core.h"
#include "script/scheduler_internal.h"
#include "script/script_fetch.h"
#include "script/text_operand.h"
#include "script/variables.h"

namespace {

#if defined(__GNUC__)
// Hides a value's origin from the optimiser.
#define BRELT_OPAQUE(x) asm("" : "+r"(x))
#else
#define BRELT_OPAQUE(x) (void)0
#endif

bool g_inlineOpcodes = true;

// The entries that the opcode families registered for the script-control
// opcodes (kScriptControlOpcodes), null for every other byte and for a byte that the families
// left without an operation. A replaced entry (a test's stand-in) differs
// and is called.
OpcodeHandler g_familyEntries[kNumOpcodes] = {};

inline bool FamilyEntryInPlace(int opcode) {
    return OpcodeTable[opcode] == g_familyEntries[opcode];
}

// Kept out of line, so that the nested run's trace scope (and its clean-up
// path) does not change how the compiler lays out the inline opcodes: both
// runs get the same code for them.
template <bool kNested>
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void CallTableEntry(int opcode) {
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

inline int32_t Word(const uint8_t* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}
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

// The variables that the references with one high byte name, as the loop
// sees them: the table, already moved on by the high byte's low four bits
// (256 indexes each), and how many of the 256 low bytes pass the accessors'
// range check. A reference is then one table entry by its high byte and one
// compare of its low byte. The patterns that name no variable, and every
// index out of range, find a count of 0 and go to the table entry, which
// reads 0, ignores the write or makes the fatal report.
// Two tables by high byte rather than one of pairs, so that both are
// reached from one register with the index scaled by the entry's size.
struct VariableWindows {
    int32_t* base[256];
    uint32_t count[256];
};
constexpr int kWindowsPerKindBits = 1 << 4;  // the high byte's low four bits
static_assert(kVarKindShift == 12 && kVarIndexMask == 0xFFF,
              "a reference's high byte: kind bits and index bits 8-11");
static_assert(kNumLocals <= 256, "the locals lie in the first window of their kind");

// The windows follow the running slot's locals and the variable tables;
// they are filled again only where one of those has changed since.
struct VariableWindowsFor {
    const int32_t* locals = nullptr;
    const int32_t* globals = nullptr;
    int globalCount = -1;
    const int32_t* roomLocals = nullptr;
};

// The windows of every high byte whose top bits name kind: table with its
// count of indexes. Where a table's count reaches fewer than 16 windows the
// rest get a count of 0.
void FillKindWindows(VariableWindows& w, VarKind kind, int32_t* table, uint32_t count) {
    for (int top = 0; top < kWindowsPerKindBits; ++top) {
        if (kVarKindByTopBits[top] != kind) continue;
        for (uint32_t low = 0; low < kWindowsPerKindBits; ++low) {
            const uint32_t first = low * 256;
            const uint32_t n = table != nullptr && count > first ? std::min<uint32_t>(count - first, 256) : 0;
            const size_t highByte = static_cast<size_t>(top * kWindowsPerKindBits) + low;
            w.base[highByte] = n != 0 ? table + first : nullptr;
            w.count[highByte] = n;
        }
    }
}

// The windows of each nesting depth outlive the run that opened them: a
// script started again and again from one place (a nested start runs at the
// same depth each time, most often in the same slot) finds them open. A
// nested run uses the next depth's, so the windows of a run stay as it
// left them across its table calls, unless the runs nest deeper than the
// table: then they share the last one, and each compares them again after
// every table call anyway.
// The handle of the last inline array read and the row it found sit beside
// them, so that the loop reaches all of it from one register.
struct OpenWindows {
    VariableWindows windows{};  // all counts 0 until filled
    VariableWindowsFor openFor;
    int32_t arrayRead = 0;
    ArrayRowView arrayRow{};
};
OpenWindows g_openWindows[kMaxNestedScripts + 1];

// Makes the windows name the running slot's locals and the current tables.
inline void OpenVariableWindows(OpenWindows& kept, int32_t* locals) {
    const ScriptValueStorage& v = g_scriptValues;
    VariableWindowsFor& f = kept.openFor;
    if (f.locals != locals) [[unlikely]] {
        f.locals = locals;
        FillKindWindows(kept.windows, kVarLocal, locals, kNumLocals);
    }
    if (f.globals != v.globals || f.globalCount != v.globalCount) [[unlikely]] {
        f.globals = v.globals;
        f.globalCount = v.globalCount;
        FillKindWindows(kept.windows, kVarGlobal, v.globals,
                        static_cast<uint32_t>(std::max(v.globalCount, 0)));
    }
    if (f.roomLocals != v.roomLocals) [[unlikely]] {
        f.roomLocals = v.roomLocals;
        FillKindWindows(kept.windows, kVarRoomLocal, v.roomLocals, kRoomLocalMax + 1);
    }
}

// Points variable at the variable that the reference at p names; false
// where the table entry must handle the reference. DecodeVarRef's decoding
// by table: the high byte chooses the window, the low byte the index in it.
inline bool InlineVariable(const OpenWindows* open, const uint8_t* p, int32_t*& variable) {
    const VariableWindows* w = &open->windows;
    const unsigned high = p[1];
    const unsigned index = p[0];
    if (index >= w->count[high]) [[unlikely]]
        return false;
    variable = w->base[high] + index;
    return true;
}

using JumpTable = std::array<const void*, kNumOpcodes>;

// The loop's jump table by opcode, from its targets by kind.
JumpTable ByOpcode(const void* const* targets) {
    JumpTable table{};
    for (int op = 0; op < kNumOpcodes; ++op) table[op] = targets[kKindOf[op]];
    return table;
}

// The loop, section by section (its labels):
//   the macros of its checks, dispatch and fused statements;
//   resume / leave / setUp / setUpCode: entry, the return after a table call
//     and the return to the caller of a started script (loop_starts.h);
//   byTable / byTableOp: an opcode handed to its table entry;
//   pushByte ... pushVariable, writeVariable, incVariable, decVariable: the
//     pushes, variables and the statements that start with a variable push;
//   dup ... noOp, the comparisons and binary opcodes, div, mod: the stack
//     and arithmetic;
//   readArray: a one-row array read;
//   startScriptPlain ... startScriptCycle, startEntered, endScript: the
//     starts and the end of a script (the frames in loop_starts.h);
//   textCompare; jump, jumpIfTrue, jumpIfFalse.
//
// Each inline opcode ends in its own jump to the next, which the branch
// predictor then learns per opcode: GCC is asked not to merge those tails.
// Both runs start on a cache line, so that their code, the same but for the
// table call, also lies alike on the lines.
template <bool kNested>
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-crossjumping", "no-gcse", "no-tree-slp-vectorize"), aligned(64)))
#endif
void RunInline(StartedFrames& frames) {
    static const void* const kTargets[kNumInlineKinds] = {
        &&byTable,      &&pushByte,    &&pushWord,  &&pushDword,     &&pushVariable, &&dup,
        &&opNot,        &&equal,       &&notEqual,  &&greater,       &&less,         &&lessEqual,
        &&greaterEqual, &&add,         &&sub,       &&mul,           &&div,          &&mod,
        &&logicalAnd,   &&logicalOr,   &&shiftLeft, &&shiftRight,    &&opXor,        &&bitAnd,
        &&bitOr,        &&select,      &&pop,       &&writeVariable, &&incVariable,  &&decVariable,
        &&jumpIfTrue,   &&jumpIfFalse, &&jump,      &&noOp,          &&readArray,    &&startScriptPlain,
        &&startScript,  &&startScriptRecursive, &&startScriptCycle, &&endScript, &&textCompare,
    };

    static const JumpTable kJumpTableByOpcode = ByOpcode(kTargets);
    const void* const* jumpTable = kJumpTableByOpcode.data();

    ScriptRegisters& r = g_scriptRegisters;
    int32_t* stack = g_scriptValues.valueStack;
#if defined(__GNUC__)
    // The stack's address stays in a register through the loop instead of
    // being recomputed in every opcode.
    asm("" : "+r"(stack));
#endif
    // (Given values here only because the return to a caller reaches the
    // set-up from inside, past the first set-up, as the compiler sees it.)
    const uint8_t* code = nullptr;
    size_t size = 0;
    // The current opcode byte; always inside the code.
    const uint8_t* ip = nullptr;
    // An opcode before this has its operands and the next opcode byte inside
    // the code, whatever its length; one compare checks them all.
    const uint8_t* safeEnd = nullptr;
    // The same for the longest statement that runs as one.
    const uint8_t* statementEnd = nullptr;
    // The value stack: sp entries, the top one in tos and entry n below it at
    // stack[n + 1]; with an empty stack tos is a spare copy of stack[0].
    ptrdiff_t sp = 0;
    int32_t tos = 0;
    // The windows of the running script's nesting depth (kept->arrayRead and
    // kept->arrayRow beside them: the handle of the last inline array read
    // and the row it found; after every table call, 0 (no array) and a row
    // that no index lies in). Runs nest at most kMaxNestedScripts deep:
    // depth 0 is the frame's run.
    const int depth = g_scheduler.nestedDepth;
    OpenWindows* kept = &g_openWindows[depth <= kMaxNestedScripts ? depth : kMaxNestedScripts];
    BRELT_OPAQUE(kept);
    int op;
    // What the last start opcode started.
    QuickStarted started{};

// The bounds of the code's inline opcodes and statements, from its size.
#define BRELT_CODE_BOUNDS()                                                                         \
    do {                                                                                            \
        safeEnd = code + (size > kLongestInline ? size - kLongestInline : 0);                       \
        statementEnd = code + (size >= kLongestStatement ? size - kLongestStatement + 1 : 0);       \
    } while (0)
// Whether an opcode of n bytes after its opcode byte, and the next opcode
// byte, lie inside the code: far from its end one compare; within the last
// bytes (the end of most scripts) the exact one.
#define BRELT_FITS(n) (ip < safeEnd || code + size - ip > static_cast<ptrdiff_t>(n) + 1)
// Whether the n bytes after the current opcode byte lie before safeEnd:
// then they, and the 5 bytes after the last of them, are inside the code.
#define BRELT_ROOM(n) (safeEnd - ip > static_cast<ptrdiff_t>(n))
// Moves the PC past the current opcode and goes to the next one. The opcode
// has made sure that the PC stays inside the code.
#define BRELT_NEXT(length)   \
    do {                     \
        ip += (length);      \
        op = *ip;            \
        goto* jumpTable[op]; \
    } while (0)
// Hands the opcode to its table entry unless cond holds.
#define BRELT_NEED(cond)          \
    do {                          \
        if (!(cond)) [[unlikely]] \
            goto byTable;         \
    } while (0)
// The variable that the reference after the opcode names.
#define BRELT_VARIABLE(v) \
    int32_t* v;           \
    BRELT_NEED(InlineVariable(kept, ip + 1, v))
// The jump back to the head of a loop, right after the statement that ends
// the loop's body, runs without a dispatch of its own where its operand and
// the byte after it lie inside the code.
#define BRELT_JUMP_AFTER(length) BRELT_JUMP_AFTER_IN(length, false)
// roomy: the caller has made sure that the jump's bytes lie inside the code.
#define BRELT_JUMP_AFTER_IN(length, roomy)                                \
    do {                                                                  \
        if (((roomy) || BRELT_ROOM(length)) && ip[(length)] == kOpJump) { \
            const size_t target = JumpTarget(code, ip - code + (length)); \
            if (target < size) [[likely]] {                               \
                ip = code + target;                                       \
                BRELT_NEXT(0);                                            \
            }                                                             \
        }                                                                 \
    } while (0)
// The end of a binary opcode at pc whose result is known: followed by a
// write of a variable (x = a + b) it stores the result straight into the
// variable, without a dispatch of its own; else it pushes it. drop removes
// the operands for the first case, push puts the result in their place.
#define BRELT_BINARY_RESULT(result, drop, push) BRELT_BINARY_RESULT_IN(result, drop, push, false)
#define BRELT_BINARY_RESULT_IN(result, drop, push, roomy)          \
    do {                                                           \
        if (ip[1] == kOpWriteVariable) [[likely]] {                \
            int32_t* v;                                            \
            if (InlineVariable(kept, ip + 2, v)) [[likely]] {      \
                *v = (result);                                     \
                drop;                                              \
                ip += 1;                                           \
                BRELT_JUMP_AFTER_IN(3, roomy);                     \
                BRELT_NEXT(3);                                     \
            }                                                      \
        }                                                          \
        push;                                                      \
        BRELT_NEXT(1);                                             \
    } while (0)
// The end of a comparison at pc whose result is known: followed by a
// conditional jump (the head of every loop and every if) it hands the
// result straight to the jump, which then needs neither the stack slot nor
// a dispatch of its own; whenever the jump cannot be taken inline the
// result is pushed as usual.
#define BRELT_COMPARE_RESULT(result, drop, push)                   \
    do {                                                           \
        const uint8_t next = ip[1];                                \
        /* A loop's head jumps when its test fails: that first. */ \
        if (next == kOpJumpIfFalse) [[likely]] {                   \
            BRELT_CONDITIONAL_JUMP(!(result), drop);               \
        } else if (next == kOpJumpIfTrue) {                        \
            BRELT_CONDITIONAL_JUMP(result, drop);                  \
        }                                                          \
        push;                                                      \
        BRELT_NEXT(1);                                             \
    } while (0)
// The conditional jump at pc + 1 after a comparison at pc, on whether it is
// taken; falls through where its target is outside the code.
#define BRELT_CONDITIONAL_JUMP(taken, drop)                    \
    do {                                                       \
        if (!(taken)) [[likely]] {                             \
            drop;                                              \
            BRELT_NEXT(4);                                     \
        }                                                      \
        const size_t target = JumpTarget(code, ip - code + 1); \
        if (target < size) [[likely]] {                        \
            drop;                                              \
            ip = code + target;                                \
            BRELT_NEXT(0);                                     \
        }                                                      \
    } while (0)
// Binary opcodes and comparisons on the two top stack entries.
#define BRELT_BINARY(label, operation)                                                 \
    label : {                                                                          \
        BRELT_NEED(sp >= 2);                                                           \
        if (ip >= safeEnd) [[unlikely]] {                                              \
            /* Near the end: the opcode alone, its result pushed. */                   \
            BRELT_NEED(BRELT_FITS(0));                                                 \
            tos = operation(stack[sp - 1], tos);                                       \
            --sp;                                                                      \
            BRELT_NEXT(1);                                                             \
        }                                                                              \
        const int32_t result = operation(stack[sp - 1], tos);                          \
        BRELT_BINARY_RESULT(result, (sp -= 2, tos = stack[sp]), (tos = result, --sp)); \
    }
#define BRELT_COMPARE(label, operation)                                                         \
    label : {                                                                                   \
        BRELT_NEED(sp >= 2);                                                                    \
        if (ip >= safeEnd) [[unlikely]] {                                                       \
            BRELT_NEED(BRELT_FITS(0));                                                          \
            tos = operation(stack[sp - 1], tos) ? 1 : 0;                                        \
            --sp;                                                                               \
            BRELT_NEXT(1);                                                                      \
        }                                                                                       \
        const bool result = operation(stack[sp - 1], tos);                                      \
        BRELT_COMPARE_RESULT(result, (sp -= 2, tos = stack[sp]), (tos = result ? 1 : 0, --sp)); \
    }
// The same after two pushes whose values are still in hand (a statement
// such as x = a + b, or the head of a loop): the operands never reach the
// stack. pc is at the operation.
#define BRELT_FUSED_BINARY(opcode, operation, roomy)                                       \
    if (fused == (opcode)) [[likely]] {                                                    \
        const int32_t result = operation(a, b);                                            \
        BRELT_BINARY_RESULT_IN(result, (void)0, (stack[sp++] = tos, tos = result), roomy); \
    }
#define BRELT_FUSED_COMPARE(opcode, operation)                                            \
    if (fused == (opcode)) [[likely]] {                                                   \
        const bool result = operation(a, b);                                              \
        BRELT_COMPARE_RESULT(result, (void)0, (stack[sp++] = tos, tos = result ? 1 : 0)); \
    }

resume:
    // After a table call (and on entry): the slot may have yielded or ended,
    // the code may have moved, and the handler may have moved the PC and the
    // stack or reallocated the variables.
    if (r.currentSlot == kStopMarker) [[unlikely]] {
    leave:
        // The script yielded or ended. One that this run started returns to
        // its caller as its own nested run would; the run's own one ends
        // the run.
        if (frames.count == 0) return;
        // A caller to which nothing has happened since it left takes up its
        // code where it left it.
        if (frames.callsAtStart[frames.count - 1] == frames.calls &&
            frames.places[frames.count - 1].status != nullptr &&
            frames.places[frames.count - 1].pc < frames.places[frames.count - 1].size) [[likely]] {
            --frames.count;
            const CallerPlace& place = frames.places[frames.count];
            ResumeUnchangedCaller(place.slot, place.pc, static_cast<uint32_t>(place.size), place.entry,
                                  place.status);
            if (kNested || frames.count != 0) {
                TracePop();
                --frames.pushed;
            }
            if (kept != &g_openWindows[0]) --kept;
            BRELT_OPAQUE(kept);
            code = place.code;
            size = place.size;
            safeEnd = place.safeEnd;
            statementEnd = place.statementEnd;
            ip = code + place.pc;
            BRELT_NEXT(0);
        }
        // (Its resume can load the caller's code only where a glob was freed
        // since the caller left, which a call counted below did.)
        if (!LeaveNestedRunQuickly()) LeaveNestedRun();
        --frames.count;
        if (kNested || frames.count != 0) {
            TracePop();
            --frames.pushed;
        }
        if (kept != &g_openWindows[0]) --kept;
        BRELT_OPAQUE(kept);
        if (r.currentSlot == kStopMarker) [[unlikely]]
            goto leave;
        // Nothing changed since the caller left: the code registers were
        // set just now from the fetch, and the rest is as the caller left it.
        if (frames.callsAtStart[frames.count] == frames.calls) [[likely]]
            goto setUpCode;
        goto resume;
    }
    if (r.codeBase != *r.baseRef) [[unlikely]]
        ReloadMovedScriptCode(kActivityFetchByte);
setUp:
    g_scheduler.slots[r.currentSlot].ranThisFrame = 1;
    sp = g_scriptValues.depth;
    tos = stack[sp];
    OpenVariableWindows(*kept, g_scriptLocals[r.currentSlot]);
    kept->arrayRead = 0;
    kept->arrayRow = {nullptr, 0, 0, -1};  // no index lies in it
setUpCode:
    if (r.pc >= r.codeSize) [[unlikely]]
        ReportScriptPCOutsideCode(1);
    code = r.codeBase;
    size = r.codeSize;
    BRELT_CODE_BOUNDS();
    ip = code + r.pc;
    BRELT_NEXT(0);

byTable:
    // The opcode is read again rather than kept in a register through the
    // inline opcodes: none of them moves the code before it hands over.
    op = *ip;
byTableOp:
    r.pc = static_cast<uint32_t>(ip - code + 1);
    r.lastFetch = r.pc;
    r.currentOpcode = op;
    stack[sp] = tos;
    g_scriptValues.depth = static_cast<int>(sp);
    ++frames.calls;
    // A script that this run started runs nested: its table calls are
    // those of a nested run.
    if (kNested || frames.count != 0)
        CallTableEntry<true>(op);
    else
        CallTableEntry<false>(op);
    goto resume;

pushByte : {
    BRELT_NEED(BRELT_FITS(1) && sp < kValueStackSize);
    stack[sp++] = tos;
    tos = ip[1];
    BRELT_NEXT(2);
}
pushWord : {
    BRELT_NEED(BRELT_FITS(2) && sp < kValueStackSize);
    stack[sp++] = tos;
    tos = Word(ip + 1);
    BRELT_NEXT(3);
}
pushDword : {
    BRELT_NEED(BRELT_FITS(4) && sp < kValueStackSize);
    stack[sp++] = tos;
    tos = Dword(ip + 1);
    BRELT_NEXT(5);
}
// A variable push and what follows it; roomy: the caller has made sure that
// the longest statement's bytes lie inside the code and that the stack has
// room for two pushes, so that no part of it needs a check of its own.
// Two pushes whose values are in hand, a then b, the second length bytes
// after the first: the operation after them, run as one with them where
// it is one of the common ones; else both values are pushed.
#define BRELT_TWO_PUSHED(roomy, secondLength, bValue)                                                     \
    do {                                                                                                  \
        int32_t b = (bValue);                                                                             \
        size_t length = (secondLength);                                                                   \
        if ((roomy) || BRELT_ROOM(length)) [[likely]] {                                                   \
            ip += length;                                                                                 \
            /* A chain of compares, the commonest first, rather than a                                    \
               switch: each compare is a branch of its own that the                                       \
               predictor learns, where a switch's one indirect jump is                                    \
               shared by every statement of the loop. */                                                  \
            uint8_t fused = *ip;                                                                          \
            BRELT_FUSED_BINARY(kOpAdd, core_op::Add, roomy)                                               \
            BRELT_FUSED_COMPARE(kOpLess, core_op::Less)                                                   \
            BRELT_FUSED_BINARY(kOpSub, core_op::Sub, roomy)                                               \
            /* x = y + a[i]: the element of the row in hand takes the                                     \
               index's place, as the inline read below would do. */                                       \
            if (fused == kOpReadArray &&                                                                  \
                ((roomy) ? BRELT_ROOM(kStatementAfterRead - 1 - kLongestInline) : BRELT_ROOM(3))) {       \
                int32_t* h;                                                                               \
                if (InlineVariable(kept, ip + 1, h) && *h == kept->arrayRead &&                           \
                    b >= kept->arrayRow.secondLow && b <= kept->arrayRow.secondHigh) {                    \
                    b = ReadArrayRowElement(kept->arrayRow, b);                                           \
                    ip += 3;                                                                              \
                    length += 3;                                                                          \
                    fused = *ip;                                                                          \
                    BRELT_FUSED_BINARY(kOpAdd, core_op::Add, roomy)                                       \
                    BRELT_FUSED_COMPARE(kOpLess, core_op::Less)                                           \
                    BRELT_FUSED_BINARY(kOpSub, core_op::Sub, roomy)                                       \
                }                                                                                         \
            }                                                                                             \
            /* Keeps the compiler from folding the compares above into                                    \
               the jump table it makes of the ones below. */                                              \
            BRELT_OPAQUE(fused);                                                                          \
            BRELT_FUSED_COMPARE(kOpEqual, core_op::Equal)                                                 \
            BRELT_FUSED_COMPARE(kOpGreater, core_op::Greater)                                             \
            BRELT_FUSED_COMPARE(kOpNotEqual, core_op::NotEqual)                                           \
            BRELT_FUSED_COMPARE(kOpLessEqual, core_op::LessEqual)                                         \
            BRELT_FUSED_COMPARE(kOpGreaterEqual, core_op::GreaterEqual)                                   \
            BRELT_FUSED_BINARY(kOpMul, core_op::Mul, roomy)                                               \
            ip -= length;                                                                                 \
        }                                                                                                 \
        /* (else GCC packs the two stores into one, early on every path) */                               \
        BRELT_OPAQUE(a);                                                                                  \
        stack[sp++] = tos;                                                                                \
        stack[sp++] = a;                                                                                  \
        tos = b;                                                                                          \
        BRELT_NEXT(length);                                                                               \
    } while (0)

#define BRELT_PUSH_VARIABLE(roomy)                                                \
    do {                                                                          \
        BRELT_VARIABLE(v);                                                        \
        int32_t a = *v;                                                           \
        /* The second operand of a binary opcode or a comparison is most often a  \
           variable or a small constant: that push, and the operation after it,   \
           run here without dispatches of their own. The stack must have room for \
           both pushes, as it must when they run one by one. Each kind of second  \
           push has its own copy of what follows, with its length fixed. */       \
        if ((roomy) || (BRELT_ROOM(3) && sp + 2 <= kValueStackSize)) {            \
            const uint8_t second = ip[3];                                         \
            if (second == kOpPushVariable) [[likely]] {                           \
                if (int32_t * w; InlineVariable(kept, ip + 4, w)) [[likely]]      \
                    BRELT_TWO_PUSHED(roomy, 6, *w);                               \
            } else if (second == kOpPushByte) {                                   \
                BRELT_TWO_PUSHED(roomy, 5, ip[4]);                                \
            }                                                                     \
        }                                                                         \
        stack[sp++] = tos;                                                        \
        tos = a;                                                                  \
        BRELT_NEXT(3);                                                            \
    } while (0)

pushVariable : {
    // Far enough from the end of the code, the whole statement is checked
    // at once; near it, each part is checked before it is read.
    if (ip >= statementEnd || sp + 2 > kValueStackSize) [[unlikely]]
        goto pushVariableNearEnd;
    BRELT_PUSH_VARIABLE(true);
}
pushVariableNearEnd : {
    BRELT_NEED(BRELT_FITS(2) && sp < kValueStackSize);
    BRELT_PUSH_VARIABLE(false);
}
#undef BRELT_PUSH_VARIABLE
#undef BRELT_TWO_PUSHED
writeVariable : {
    BRELT_NEED(BRELT_FITS(2) && sp >= 1);
    BRELT_VARIABLE(v);
    *v = tos;
    tos = stack[--sp];
    BRELT_JUMP_AFTER(3);
    BRELT_NEXT(3);
}
incVariable : {
    BRELT_NEED(BRELT_FITS(2));
    BRELT_VARIABLE(v);
    *v = core_op::Add(*v, 1);
    BRELT_JUMP_AFTER(3);
    BRELT_NEXT(3);
}
decVariable : {
    BRELT_NEED(BRELT_FITS(2));
    BRELT_VARIABLE(v);
    *v = core_op::Sub(*v, 1);
    BRELT_JUMP_AFTER(3);
    BRELT_NEXT(3);
}
dup : {
    BRELT_NEED(sp >= 1 && sp < kValueStackSize && BRELT_FITS(0));
    stack[sp++] = tos;
    BRELT_NEXT(1);
}
opNot : {
    BRELT_NEED(sp >= 1 && BRELT_FITS(0));
    tos = core_op::Not(tos);
    BRELT_NEXT(1);
}
pop : {
    BRELT_NEED(sp >= 1 && BRELT_FITS(0));
    tos = stack[--sp];
    BRELT_NEXT(1);
}
select : {
    BRELT_NEED(sp >= 3 && BRELT_FITS(0));
    tos = core_op::Select(stack[sp - 2], stack[sp - 1], tos);
    sp -= 2;
    BRELT_NEXT(1);
}
noOp : {
    BRELT_NEED(BRELT_FITS(0));
    BRELT_NEXT(1);
}

    BRELT_COMPARE(equal, core_op::Equal)
    BRELT_COMPARE(notEqual, core_op::NotEqual)
    BRELT_COMPARE(greater, core_op::Greater)
    BRELT_COMPARE(less, core_op::Less)
    BRELT_COMPARE(lessEqual, core_op::LessEqual)
    BRELT_COMPARE(greaterEqual, core_op::GreaterEqual)
    BRELT_BINARY(logicalAnd, core_op::LogicalAnd)
    BRELT_BINARY(logicalOr, core_op::LogicalOr)
    BRELT_BINARY(add, core_op::Add)
    BRELT_BINARY(sub, core_op::Sub)
    BRELT_BINARY(mul, core_op::Mul)
    BRELT_BINARY(shiftLeft, core_op::ShiftLeft)
    BRELT_BINARY(shiftRight, core_op::ShiftRight)
    BRELT_BINARY(opXor, core_op::Xor)
    BRELT_BINARY(bitAnd, core_op::BitAnd)
    BRELT_BINARY(bitOr, core_op::BitOr)

// Division and modulus by zero are the table entries' fatal reports.
div : {
    BRELT_NEED(sp >= 2 && BRELT_FITS(0) && tos != 0);
    tos = core_op::Div(stack[sp - 1], tos);
    --sp;
    BRELT_NEXT(1);
}
mod : {
    BRELT_NEED(sp >= 2 && BRELT_FITS(0) && tos != 0);
    tos = core_op::Mod(stack[sp - 1], tos);
    --sp;
    BRELT_NEXT(1);
}

// An element of a one-row read (x = a[i]): the array library's own read,
// which reads the glob as the table entry's does; any read that would fail
// goes to the table entry for its report. Reading an array allocates
// nothing, but where its glob lookup moved the code the loop starts again
// from the registers. Until the next table call, which may change any
// array, further reads from the same handle take their elements straight
// from the row that the library's read found.
readArray : {
    BRELT_NEED(BRELT_FITS(2) && sp >= 1);
    BRELT_VARIABLE(v);
    if (*v == kept->arrayRead && tos >= kept->arrayRow.secondLow && tos <= kept->arrayRow.secondHigh)
        [[likely]] {
        tos = ReadArrayRowElement(kept->arrayRow, tos);
        BRELT_NEXT(3);
    }
    int32_t element;
    if (!TryReadArray(*v, 0, tos, &element, &kept->arrayRow)) {
        // Its glob lookup may have moved the code.
        op = kOpReadArray;
        goto byTableOp;
    }
    kept->arrayRead = *v;
    tos = element;
    if (r.codeBase != *r.baseRef) [[unlikely]] {
        r.pc = static_cast<uint32_t>(ip - code + 3);
        r.lastFetch = static_cast<uint32_t>(ip - code + 1);
        r.currentOpcode = kOpReadArray;
        stack[sp] = tos;
        g_scriptValues.depth = static_cast<int>(sp);
        // Counted as a call: what the callers and the repeated starts keep
        // of the code no longer holds.
        ++frames.calls;
        goto resume;
    }
    BRELT_NEXT(3);
}

// A start whose argument list lies wholly on the stack: the start opcode's
// pops and the scheduler's start up to the started script's run, which then
// runs here as its nested run would, until it yields or ends; then its
// caller resumes here (LeaveNestedRun), and a caller started here likewise.
// Where the caller itself runs nested, the start's table call would push the
// nested run's activity for the started script's run: so does its run here.
// Any other form (a list longer than the arguments or not on the stack, a
// negative count, a mode byte outside the code) goes to the table entry for
// its report. hasMode: a mode byte follows the opcode; below: the values
// under the list (the number, or the number and the cycle);
// alwaysRecursive: the opcode always starts recursively.
#define BRELT_START(label, hasMode, below, alwaysRecursive)                                             \
    label : {                                                                                           \
        /* The opcode is read again, as at the hand-over: not kept through */                          \
        /* the inline opcodes. */                                                                       \
        const int opcode = *ip;                                                                         \
        BRELT_NEED(((hasMode) ? ip + 1 < code + size : true) && FamilyEntryInPlace(opcode));            \
        const int32_t count = tos;                                                                      \
        BRELT_NEED(count >= 0 && count <= kNumScriptArgs && sp > count + (below));                      \
        const int mode = (hasMode) ? ip[1] : 0;                                                         \
        const auto at = static_cast<uint32_t>(ip - code);                                               \
        r.pc = at + 1 + ((hasMode) ? 1 : 0);                                                            \
        r.lastFetch = at + 1;                                                                           \
        r.currentOpcode = opcode;                                                                       \
        stack[sp] = tos;                                                                                \
        const int32_t* list = stack + (sp - count);                                                     \
        const int32_t cycle = (below) == 2 ? stack[sp - count - 1] : 0;                                 \
        const int32_t number = stack[sp - count - (below)];                                             \
        sp -= count + 1 + (below);                                                                      \
        g_scriptValues.depth = static_cast<int>(sp);                                                    \
        if (number == 0) goto resume; /* starts nothing */                                              \
        const int startMode = (alwaysRecursive) ? kModeRecursive : mode;                                \
        const RepeatStart& repeat = frames.repeats[frames.count];                                       \
        if (repeat.number == number && repeat.calls == frames.calls && repeat.mode == startMode &&      \
            repeat.callerCode == code && repeat.callerSlot == r.currentSlot) [[likely]] {               \
            if (kNested || frames.count != 0) {                                                         \
                TracePush(kActivityFetchByte);                                                          \
                ++frames.pushed;                                                                        \
            }                                                                                           \
            /* Its caller's place is the same but for the PC. */                                        \
            frames.places[frames.count].pc = r.pc;                                                      \
            frames.callsAtStart[frames.count] = frames.calls;                                           \
            RepeatGlobalStart(number, cycle, list, count, repeat.started, repeat.entry, repeat.status);  \
            ++frames.count;                                                                             \
            if (kept != &g_openWindows[kMaxNestedScripts]) ++kept;                                      \
            BRELT_OPAQUE(kept);                                                                         \
            tos = stack[sp];                                                                            \
            code = repeat.started.base;                                                                 \
            size = repeat.started.size;                                                                 \
            safeEnd = repeat.safeEnd;                                                                   \
            statementEnd = repeat.statementEnd;                                                         \
            ip = code + kBlockHeaderSize;                                                               \
            BRELT_NEXT(0);                                                                              \
        }                                                                                               \
        {                                                                                               \
            CallerPlace& place = frames.places[frames.count];                                           \
            place.code = code;                                                                          \
            place.safeEnd = safeEnd;                                                                    \
            place.statementEnd = statementEnd;                                                          \
            place.size = size;                                                                          \
        }                                                                                               \
        started = EnterStartFromStack<kNested>(frames, number, startMode, cycle, list, count);          \
        goto startEntered;                                                                              \
    }
    BRELT_START(startScriptPlain, false, 1, false)
    BRELT_START(startScript, true, 1, false)
    BRELT_START(startScriptRecursive, false, 1, true)
    BRELT_START(startScriptCycle, true, 2, false)
#undef BRELT_START
// The started script runs next with the windows of the next depth: where
// the start was the common one, at its first opcode in the code the start
// gave; else the registers have its place, or it does not run at all.
startEntered : {
    ++frames.count;
    if (kept != &g_openWindows[kMaxNestedScripts]) ++kept;
    BRELT_OPAQUE(kept);
    if (started.base != nullptr) [[likely]] {
        tos = stack[sp];
        OpenVariableWindows(*kept, g_scriptLocals[started.slot]);
        kept->arrayRead = 0;
        kept->arrayRow = {nullptr, 0, 0, -1};  // no index lies in it
        code = started.base;
        size = started.size;
        BRELT_CODE_BOUNDS();
        RepeatStart& repeat = frames.repeats[frames.count - 1];
        repeat.safeEnd = safeEnd;
        repeat.statementEnd = statementEnd;
        ip = code + kBlockHeaderSize;
        BRELT_NEXT(0);
    }
    if (r.currentSlot == kStopMarker) goto leave;
    goto setUp;
}
// The end of a script that can neither fail nor free anything.
endScript : {
    BRELT_NEED(FamilyEntryInPlace(*ip) && EndsQuietly(r.currentSlot));
    r.pc = static_cast<uint32_t>(ip - code + 1);
    r.lastFetch = r.pc;
    r.currentOpcode = *ip;
    stack[sp] = tos;
    g_scriptValues.depth = static_cast<int>(sp);
    EndQuietly(r.currentSlot);
    goto leave;
}
// The comparison of two texts, both in arrays that need no more than their
// common fetch: the table entry's own compare, while the table holds that
// entry (the string opcodes are a family of their own, which a build or a
// test may leave out). Anything else (an array to load, age or report on)
// goes to the table entry, which does it again from the start. The compare
// allocates nothing and changes no element, so the code stays where it is
// and the row of the last array read stays valid.
textCompare : {
    BRELT_NEED(sp >= 2 && BRELT_FITS(0) && OpcodeTable[kOpStringCompare] == &OpStringCompare);
    int32_t order;
    BRELT_NEED(TryCompareScriptTexts(stack[sp - 1], tos, &order));
    tos = order;
    --sp;
    BRELT_NEXT(1);
}

jump : {
    BRELT_NEED(BRELT_FITS(2));
    const size_t target = JumpTarget(code, ip - code);
    BRELT_NEED(target < size);
    ip = code + target;
    BRELT_NEXT(0);
}
jumpIfTrue : {
    BRELT_NEED(BRELT_FITS(2) && sp >= 1);
    if (tos == 0) {
        tos = stack[--sp];
        BRELT_NEXT(3);
    }
    const size_t target = JumpTarget(code, ip - code);
    BRELT_NEED(target < size);
    tos = stack[--sp];
    ip = code + target;
    BRELT_NEXT(0);
}
jumpIfFalse : {
    BRELT_NEED(BRELT_FITS(2) && sp >= 1);
    if (tos != 0) {
        tos = stack[--sp];
        BRELT_NEXT(3);
    }
    const size_t target = JumpTarget(code, ip - code);
    BRELT_NEED(target < size);
    tos = stack[--sp];
    ip = code + target;
    BRELT_NEXT(0);
}

#undef BRELT_COMPARE
#undef BRELT_JUMP_AFTER_IN
#undef BRELT_BINARY_RESULT_IN
#undef BRELT_FUSED_COMPARE
#undef BRELT_FUSED_BINARY
#undef BRELT_COMPARE_RESULT
#undef BRELT_CONDITIONAL_JUMP
#undef BRELT_BINARY_RESULT
#undef BRELT_VARIABLE
#undef BRELT_BINARY
#undef BRELT_JUMP_AFTER
#undef BRELT_NEED
#undef BRELT_NEXT
#undef BRELT_CODE_BOUNDS
#undef BRELT_ROOM
#undef BRELT_FITS
}

// Runs in progress that perform opcodes inline. A run takes its verdict on
// the table entries when it begins and keeps it to its end; a run nested in
// one of them (a script started by an opcode) takes the verdict of the run
// it is nested in, as the rest of that run does, instead of comparing every
// entry again at each start.
int g_inlineRuns = 0;

struct InlineRunScope {
    InlineRunScope() { ++g_inlineRuns; }
    ~InlineRunScope() { --g_inlineRuns; }
    InlineRunScope(const InlineRunScope&) = delete;
    InlineRunScope& operator=(const InlineRunScope&) = delete;
};

template <bool kNested>
void Run() {
    if (g_inlineOpcodes && (g_inlineRuns > 0 || CoreEntriesInPlace())) {
        InlineRunScope scope;
        StartedFrames frames;
        RunInline<kNested>(frames);
    } else {
        RunThroughTable<kNested>();
    }
}

}  // namespace

void RunSlotOpcodes() {
    Run<false>();
}
void RunSlotOpcodesNested() {
    Run<true>();
}
void UseInlineOpcodes(bool on) {
    g_inlineOpcodes = on;
}
void NoteOpcodeFamilyEntries() {
    for (OpcodeHandler& e : g_familyEntries) e = nullptr;
    for (const InlineEntry& e : kScriptControlOpcodes) {
        const OpcodeHandler entry = OpcodeTable[e.opcode];
        if (entry != OpNotBuilt && entry != OpIllegal) g_familyEntries[e.opcode] = entry;
    }
}
