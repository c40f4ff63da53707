// How every opcode of the script machine is laid out in the code stream: the
// opcode byte, then its inline operands; for a family opcode the sub-opcode
// byte and that sub-opcode's own inline operands. Stack operands are not part
// of the encoding: scripts push them with the push opcodes beforehand.
//
// This table is written from the opcode descriptions, not from the
// interpreter's decoder, so that tests built with it check the decoder.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/build_profile.h"

namespace testkit {

// One inline operand. A layout string names a run of them, one letter each.
enum class OperandKind : uint8_t {
    kByte,          // 'b': unsigned 8-bit (also the start mode byte, the file opcodes' extra byte)
    kWord,          // 'w': 16-bit little-endian, read sign-extended
    kCount,         // 'c': 16-bit little-endian, read unsigned (the count of OpDupN)
    kVarRef,        // 'r': 16-bit little-endian variable reference
    kDword,         // 'd': 32-bit little-endian
    kString,        // 's': bytes up to and including a 0 byte
    kJump,          // 'j': 16-bit offset counted from the byte after it
    kOverrideJump,  // 'o': a whole OpJump (115 and its offset) that OpBeginOverride steps over
};

// Converts a layout string ("rr", "b", "") into operand kinds; an unknown
// letter throws std::invalid_argument.
std::vector<OperandKind> ParseLayout(std::string_view layout);
// Bytes the fixed-size operands of a layout take; strings count as their
// terminating 0 byte only.
int LayoutMinimumSize(std::string_view layout);

// What a family opcode does with a sub-opcode its table does not list.
enum class SubopPolicy : uint8_t {
    kNone,            // the opcode reads no sub-opcode byte
    kUnknownFatal,    // an unlisted sub-opcode is a fatal error
    kUnknownIgnored,  // an unlisted sub-opcode does nothing (query forms push nothing)
    kAnyValue,        // every value is valid; the listed ones have their own meaning
};

struct SubopEncoding {
    uint8_t subop;
    std::string_view operands;  // inline operands after the sub-opcode byte
};

struct OpcodeEncoding {
    uint8_t opcode;
    std::string_view name;      // the system's name, e.g. "OpPushByte"
    std::string_view operands;  // inline operands right after the opcode byte
    SubopPolicy subopPolicy;
    std::span<const SubopEncoding> subops;  // empty when the opcode reads no sub-opcode

    bool HasSubop() const { return subopPolicy != SubopPolicy::kNone; }
    // The listed sub-opcode, or nullptr.
    const SubopEncoding* FindSubop(int subop) const;
};

// The encoding of an opcode in the given build; nullptr for an illegal opcode
// or a number outside 0..255.
const OpcodeEncoding* FindOpcode(int opcode, BuildId build = BuildId::k99r);
// The first opcode with that name ("OpJump"; the "Op" prefix may be left out,
// letter case counts); nullptr when none has it.
const OpcodeEncoding* FindOpcode(std::string_view name, BuildId build = BuildId::k99r);

// The 23 opcode bytes that have no operation; executing one is fatal.
std::span<const uint8_t> IllegalOpcodes();
bool IsIllegalOpcode(int opcode);

// Opcodes whose encoding differs between builds (the entry of FindOpcode for
// that build differs from the one of brelt99r).
std::span<const uint8_t> OpcodesDifferingByBuild();

}  // namespace testkit
