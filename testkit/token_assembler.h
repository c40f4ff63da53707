// Writes costume token streams ("AKSQ" payloads) for tests: cels, control
// tokens with their operands in the widths and places the token format gives
// them, and labels for jump targets and for the frame tables of "AKFO". The
// assembler is test tooling: a misuse (wrong operand count, an undefined
// label, a value that does not fit) throws std::invalid_argument.
//
//   TokenAssembler t;
//   t.Label("top").Cel(1).Token(0xC070, "top", 2, 5).Cel(2).Token(0xC030, "top");
//   costume.Tokens(t.Finish()).FrameOffsets(t.FrameTable({"top"}));
#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "testkit/block_writer.h"

namespace testkit {

// An operand: a number, or a label (a u16 position filled in by Finish).
class TokenArg {
public:
    template <std::integral T>
    TokenArg(T v) : value_(static_cast<int64_t>(v)) {}
    TokenArg(const char* label) : label_(label) {}
    TokenArg(std::string label) : label_(std::move(label)) {}

    bool IsLabel() const { return !label_.empty(); }
    int64_t value() const { return value_; }
    const std::string& label() const { return label_; }

private:
    int64_t value_ = 0;
    std::string label_;
};

// One cel of a multi-cel token: its offset from the limb and the cel number.
struct MultiCelEntry {
    int16_t x = 0;
    int16_t y = 0;
    int cel = 0;
};

class TokenAssembler {
public:
    // A cel 0..4095: one byte below 128, else two bytes with bit 15 set.
    TokenAssembler& Cel(int n);
    // A control token and its operands: bytes and 16-bit values as the token
    // takes them, jump targets as labels or numbers, the length byte of the
    // tokens that have one computed, and padding bytes written as zero. A
    // token the format does not define takes each operand as one byte.
    // 0xC0A6 and 0xC0A7 take the talking jump's target, then the targets of
    // the random choice, whose count they write.
    template <typename... A>
    TokenAssembler& Token(uint16_t token, A... operands) {
        return TokenList(token, {TokenArg(operands)...});
    }
    TokenAssembler& TokenList(uint16_t token, const std::vector<TokenArg>& operands);
    // 0xC020: the cels drawn together.
    TokenAssembler& MultiCel(const std::vector<MultiCelEntry>& entries);
    // 0xC025: the same, then the drawing moves by (dx, dy).
    TokenAssembler& MovedMultiCel(int16_t dx, int16_t dy, const std::vector<MultiCelEntry>& entries);
    // 0xC021 and 0xC022: the forms above whose entries each name a condition
    // index.
    TokenAssembler& ConditionalMultiCel(const Bytes& conditions, const std::vector<MultiCelEntry>& entries);
    TokenAssembler& ConditionalMovedMultiCel(const Bytes& conditions, int16_t dx, int16_t dy,
                                             const std::vector<MultiCelEntry>& entries);
    // Bytes as given, for damaged streams.
    TokenAssembler& Raw(const Bytes& bytes);
    // Names the position of the next token.
    TokenAssembler& Label(const std::string& name);

    uint16_t At(const std::string& label) const;
    size_t Size() const { return out_.size(); }
    // The stream with every label filled in.
    Bytes Finish() const;
    // An "AKFO" table: u16 positions, labels or numbers, in order.
    Bytes FrameTable(const std::vector<TokenArg>& entries) const;

private:
    void Word(const TokenArg& arg);
    void Byte(const TokenArg& arg);
    void Entries(const std::vector<MultiCelEntry>& entries);

    Bytes out_;
    std::map<std::string, uint16_t> labels_;
    std::vector<std::pair<size_t, std::string>> fixups_;
};

}  // namespace testkit
