/*
 * Builds a costume token stream in a byte buffer: cels and control tokens are written at once, and
 * 16-bit operands that name labels get a zero placeholder plus a fixup entry. Label records the
 * current buffer position under a name, so jump targets may be defined before or after their use.
 * Finish resolves every fixup against the labels on a copy of the buffer, and FrameTable resolves
 * its entries the same way through At. Tokens that carry a length byte write a zero first and
 * patch it once their last operand is in.
 */
#include "testkit/token_assembler.h"

#include <stdexcept>
#include <string_view>

namespace testkit {

namespace {

// Operand layout of a token: b a byte, w a 16-bit value (or label), x a
// padding byte, L the length byte (the token's whole size).
std::string_view Layout(uint16_t token) {
    if (token >= 0xC070 && token <= 0xC075) return "wbw";
    if (token >= 0xC090 && token <= 0xC095) return "wb";
    switch (token) {
        case 0xC001:
        case 0xC060:
        case 0xC061:
        case 0xC086:
        case 0xC09F:
        case 0xC0FF:
            return "";
        case 0xC015:
        case 0xC042:
        case 0xC044:
        case 0xC080:
        case 0xC081:
        case 0xC083:
        case 0xC088:
        case 0xC08D:
        case 0xC0A3:
            return "b";
        case 0xC010:
        case 0xC016:
        case 0xC017:
        case 0xC018:
        case 0xC019:
        case 0xC031:
        case 0xC040:
            return "wb";
        case 0xC030:
        case 0xC08E:
        case 0xC0A1:
        case 0xC0A2:
        case 0xC0A4:
        case 0xC0A5:
            return "w";
        case 0xC045:
        case 0xC046:
        case 0xC048:
            return "Lbb";
        case 0xC047:
            return "Lb";
        case 0xC050:
        case 0xC08C:
            return "x";
        case 0xC082:
            return "wwb";
        case 0xC084:
            return "bb";
        case 0xC085:
            return "bbw";
        case 0xC087:
            return "ww";
        case 0xC089:
        case 0xC08B:
            return "xxxx";
        case 0xC08A:
        case 0xC0A0:
            return "bx";
        default:
            return "?";
    }
}

// Tokens below 0x80 take one byte; the others are written high byte first, unlike the
// little-endian operands written by PutLE16.
void PutToken(Bytes& out, uint16_t token) {
    if (token < 0x80) {
        out.push_back(static_cast<uint8_t>(token));
        return;
    }
    out.push_back(static_cast<uint8_t>(token >> 8));
    out.push_back(static_cast<uint8_t>(token));
}

// A cel as tokens and multi-cel entries hold it.
void PutCel(Bytes& out, int n) {
    if (n < 0 || n > 0xFFF) throw std::invalid_argument("cel out of range: " + std::to_string(n));
    PutToken(out, static_cast<uint16_t>(n < 0x80 ? n : 0x8000 | n));
}

// Throws rather than truncating, so a token or list longer than 255 bytes never gets a wrapped
// length.
uint8_t LengthByte(size_t size) {
    if (size > 0xFF) throw std::invalid_argument("token longer than its length byte holds");
    return static_cast<uint8_t>(size);
}

}  // namespace

TokenAssembler& TokenAssembler::Cel(int n) {
    PutCel(out_, n);
    return *this;
}

// Accepts -128..255 so signed and unsigned bytes both fit; -1 is stored as 0xFF. A label is
// rejected because it needs 16 bits.
void TokenAssembler::Byte(const TokenArg& arg) {
    if (arg.IsLabel() || arg.value() < -128 || arg.value() > 0xFF)
        throw std::invalid_argument("byte operand out of range");
    out_.push_back(static_cast<uint8_t>(arg.value()));
}

// A label's position may not be known yet: the offset of the placeholder is queued and Finish
// writes the position there.
void TokenAssembler::Word(const TokenArg& arg) {
    if (arg.IsLabel()) {
        fixups_.emplace_back(out_.size(), arg.label());
        PutLE16(out_, 0);
        return;
    }
    if (arg.value() < -0x8000 || arg.value() > 0xFFFF)
        throw std::invalid_argument("16-bit operand out of range");
    PutLE16(out_, static_cast<uint16_t>(arg.value()));
}

TokenAssembler& TokenAssembler::TokenList(uint16_t token, const std::vector<TokenArg>& operands) {
    const size_t start = out_.size();
    PutToken(out_, token);
    // Here the length byte sits at start + 2 after the two token bytes, then a count excluding the
    // talking jump's target. Example: three targets give 2 + 1 + 1 + 6 = 10 as the length and 2 as
    // the count.
    if (token == 0xC0A6 || token == 0xC0A7) {
        // Length, count, the talking jump's target, the choice's targets.
        if (operands.empty()) throw std::invalid_argument("0xC0A6/0xC0A7 need the talking jump's target");
        out_.push_back(0);
        out_.push_back(LengthByte(operands.size() - 1));
        for (const TokenArg& a : operands) Word(a);
        out_[start + 2] = LengthByte(out_.size() - start);
        return *this;
    }
    const std::string_view layout = Layout(token);
    // A token outside the table takes each operand as one byte, which also lets tests build tokens
    // the format does not define.
    if (layout == "?") {
        for (const TokenArg& a : operands) Byte(a);
        return *this;
    }
    size_t next = 0;
    for (const char field : layout) {
        if (field == 'x' || field == 'L') {
            out_.push_back(0);
            continue;
        }
        if (next == operands.size()) throw std::invalid_argument("too few operands for a token");
        if (field == 'b')
            Byte(operands[next++]);
        else
            Word(operands[next++]);
    }
    if (next != operands.size()) throw std::invalid_argument("too many operands for a token");
    // Every token with a length byte is at least 0xC000, so its token takes two bytes and the
    // length lands at start + 2. Example: 0xC045 with two byte operands gives 2 + 1 + 2 = 5.
    if (!layout.empty() && layout[0] == 'L') out_[start + 2] = LengthByte(out_.size() - start);
    return *this;
}

// A count byte, then per entry x and y as little-endian 16-bit values and the cel in PutCel's
// form.
void TokenAssembler::Entries(const std::vector<MultiCelEntry>& entries) {
    out_.push_back(LengthByte(entries.size()));
    for (const MultiCelEntry& e : entries) {
        PutLE16(out_, static_cast<uint16_t>(e.x));
        PutLE16(out_, static_cast<uint16_t>(e.y));
        PutCel(out_, e.cel);
    }
}

TokenAssembler& TokenAssembler::MultiCel(const std::vector<MultiCelEntry>& entries) {
    PutToken(out_, 0xC020);
    Entries(entries);
    return *this;
}

TokenAssembler& TokenAssembler::MovedMultiCel(int16_t dx, int16_t dy,
                                              const std::vector<MultiCelEntry>& entries) {
    PutToken(out_, 0xC025);
    PutLE16(out_, static_cast<uint16_t>(dx));
    PutLE16(out_, static_cast<uint16_t>(dy));
    Entries(entries);
    return *this;
}

// Same length patching as the length-byte tokens: a zero at start + 2, the condition count, the
// conditions, the entries, then the total size written back.
TokenAssembler& TokenAssembler::ConditionalMultiCel(const Bytes& conditions,
                                                    const std::vector<MultiCelEntry>& entries) {
    const size_t start = out_.size();
    PutToken(out_, 0xC021);
    out_.push_back(0);
    out_.push_back(LengthByte(conditions.size()));
    Append(out_, conditions);
    Entries(entries);
    out_[start + 2] = LengthByte(out_.size() - start);
    return *this;
}

TokenAssembler& TokenAssembler::ConditionalMovedMultiCel(const Bytes& conditions, int16_t dx, int16_t dy,
                                                         const std::vector<MultiCelEntry>& entries) {
    const size_t start = out_.size();
    PutToken(out_, 0xC022);
    out_.push_back(0);
    out_.push_back(LengthByte(conditions.size()));
    Append(out_, conditions);
    PutLE16(out_, static_cast<uint16_t>(dx));
    PutLE16(out_, static_cast<uint16_t>(dy));
    Entries(entries);
    out_[start + 2] = LengthByte(out_.size() - start);
    return *this;
}

TokenAssembler& TokenAssembler::Raw(const Bytes& bytes) {
    Append(out_, bytes);
    return *this;
}

// Positions are stored as u16, so a label past 0xFFFF throws; a repeated name throws instead of
// moving the label.
TokenAssembler& TokenAssembler::Label(const std::string& name) {
    if (out_.size() > 0xFFFF) throw std::invalid_argument("label past a u16 position: " + name);
    if (!labels_.emplace(name, static_cast<uint16_t>(out_.size())).second)
        throw std::invalid_argument("label defined twice: " + name);
    return *this;
}

uint16_t TokenAssembler::At(const std::string& label) const {
    const auto it = labels_.find(label);
    if (it == labels_.end()) throw std::invalid_argument("undefined label: " + label);
    return it->second;
}

// Works on a copy, so Finish can be called again after more tokens are added; an undefined label
// throws from At.
Bytes TokenAssembler::Finish() const {
    Bytes out = out_;
    for (const auto& [at, label] : fixups_) {
        const uint16_t position = At(label);
        out[at] = static_cast<uint8_t>(position);
        out[at + 1] = static_cast<uint8_t>(position >> 8);
    }
    return out;
}

Bytes TokenAssembler::FrameTable(const std::vector<TokenArg>& entries) const {
    Bytes out;
    for (const TokenArg& e : entries)
        PutLE16(out, e.IsLabel() ? At(e.label()) : static_cast<uint16_t>(e.value()));
    return out;
}

}  // namespace testkit
