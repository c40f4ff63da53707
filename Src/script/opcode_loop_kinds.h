// The opcode loop's tables: the kinds of opcode that it runs inline, the
// opcode byte of each, the lengths its checks of the code rely on, and the
// core table entries it compares before it runs opcodes inline. Included by
// opcode_loop.cpp alone: what it defines is that file's own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "script/opcode_table.h"
#include "script/ops_core.h"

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
    kReadArray,
    kStartScriptPlain,
    kStartScript,
    kStartScriptRecursive,
    kStartScriptCycle,
    kEndScript,
    kTextCompare,
    kNumInlineKinds
};

struct InlineEntry {
    uint8_t opcode;
    InlineKind kind;
};

constexpr InlineEntry kInlineOpcodes[] = {
    {kOpPushByte, kPushByte},
    {kOpPushWord, kPushWord},
    {kOpPushDword, kPushDword},
    {kOpPushVariable, kPushVariable},
    {kOpDup, kDup},
    {kOpNot, kNot},
    {kOpEqual, kEqual},
    {kOpNotEqual, kNotEqual},
    {kOpGreater, kGreater},
    {kOpLess, kLess},
    {kOpLessEqual, kLessEqual},
    {kOpGreaterEqual, kGreaterEqual},
    {kOpAdd, kAdd},
    {kOpSub, kSub},
    {kOpMul, kMul},
    {kOpDiv, kDiv},
    {kOpLogicalAnd, kLogicalAnd},
    {kOpLogicalOr, kLogicalOr},
    {kOpPop, kPop},
    {kOpMod, kMod},
    {kOpShiftLeft, kShiftLeft},
    {kOpShiftRight, kShiftRight},
    {kOpXor, kXor},
    {kOpSelect, kSelect},
    {kOpWriteVariable, kWriteVariable},
    {kOpIncVariable, kIncVariable},
    {kOpDecVariable, kDecVariable},
    {kOpJumpIfTrue, kJumpIfTrue},
    {kOpJumpIfFalse, kJumpIfFalse},
    {kOpJump, kJump},
    {kOpDropValue, kPop},
    {kOpNoOp, kNoOp},
    {kOpBitAnd, kBitAnd},
    {kOpBitOr, kBitOr},
    {kOpReadArray, kReadArray},
};

// The core table entry of an inline opcode.
constexpr OpcodeHandler CoreHandler(uint8_t opcode) {
    for (const OpcodeEntry& e : kCoreOpcodes)
        if (e.opcode == opcode) return e.handler;
    return nullptr;
}

// The script-control opcodes that start a global or room-local script and
// run it at once, or end the running script: the loop does their work
// itself, with the scheduler's own steps, while their entries are the ones
// the opcode families registered (NoteOpcodeFamilyEntries).
constexpr InlineEntry kScriptControlOpcodes[] = {
    {kOpStartScript, kStartScript},
    {kOpStartScriptPlain, kStartScriptPlain},
    {kOpStartScriptCycle, kStartScriptCycle},
    {kOpStartScriptRecursive, kStartScriptRecursive},
    {kOpEndScript, kEndScript},
    {kOpEndScriptAlt, kEndScript},
    {kOpEndScriptAlt2, kEndScript},
};

constexpr std::array<uint8_t, kNumOpcodes> MakeKindTable() {
    std::array<uint8_t, kNumOpcodes> kinds{};
    for (const InlineEntry& e : kInlineOpcodes) kinds[e.opcode] = e.kind;
    for (const InlineEntry& e : kScriptControlOpcodes) kinds[e.opcode] = e.kind;
    // Not a core opcode: its case asks for its table entry each time.
    kinds[kOpStringCompare] = kTextCompare;
    return kinds;
}

constexpr std::array<uint8_t, kNumOpcodes> kKindOf = MakeKindTable();

// Bytes of the longest inline opcode (push dword).
constexpr size_t kLongestInline = 5;
// Bytes of the longest statement that runs as one without an array read:
// a variable push, a second one, the operation, a write of a variable and
// a jump back. One that starts at least that many bytes before the end of
// the code has all of them inside it, and the opcode byte after any shorter
// one.
constexpr size_t kLongestStatement = 3 + 3 + 1 + 3 + 3;
// From an array read in such a statement to its end: the read, the
// operation, the write and the jump.
constexpr size_t kStatementAfterRead = 3 + 1 + 3 + 3;

// The loop performs an opcode inline only while its table entry is still
// the core handler: a replaced entry (a test's, a plug-in's) is called.
// The core table entry of each inline opcode, in the order of kInlineOpcodes.
constexpr auto kInlineHandlers = [] {
    std::array<OpcodeHandler, std::size(kInlineOpcodes)> handlers{};
    for (size_t i = 0; i < handlers.size(); ++i) handlers[i] = CoreHandler(kInlineOpcodes[i].opcode);
    return handlers;
}();

// Every nested start asks this, so the entries are compared without a
// branch each: the differences are gathered and tested once.
template <size_t... I>
bool CoreEntriesInPlace(std::index_sequence<I...>) {
    const uintptr_t differences = ((reinterpret_cast<uintptr_t>(OpcodeTable[kInlineOpcodes[I].opcode]) ^
                                    reinterpret_cast<uintptr_t>(kInlineHandlers[I])) |
                                   ...);
    return differences == 0;
}
bool CoreEntriesInPlace() {
    return CoreEntriesInPlace(std::make_index_sequence<std::size(kInlineOpcodes)>());
}

}  // namespace
