/*
 * ScriptAssembler builds bytecode in code_. Each emitter looks up the opcode's encoding for the
 * build, appends the opcode byte (and the sub-opcode byte for families), then writes the inline
 * operands in the form the encoding's layout names. A jump to a label writes a zero placeholder
 * and records a fixup. Finish returns a copy of the code with every placeholder set to the 16-bit
 * offset of its label, so a label may be defined before or after its use, but it must exist by the
 * time Finish runs. Assemble reads a line-based text form and drives the same emitters, prefixing
 * errors with the line; every error is thrown as std::invalid_argument.
 */
#include "testkit/script_assembler.h"

#include <cctype>
#include <charconv>
#include <stdexcept>

namespace testkit {
namespace {

// The Jump opcode, which an override-jump operand writes in front of its offset.
constexpr int kOpJump = 115;
// The wait-for family and its actor sub-opcode, used together by WaitForActor.
constexpr int kOpWaitFor = 169;
constexpr int kWaitForActor = 168;

// Messages read "what: why", and Assemble relies on the prefix to tell whether a line has already
// been added.
[[noreturn]] void Fail(std::string_view what, const std::string& why) {
    throw std::invalid_argument(std::string(what) + ": " + why);
}

// Both bounds are inclusive.
void CheckRangeOf(std::string_view what, int64_t v, int64_t lo, int64_t hi) {
    if (v < lo || v > hi) {
        Fail(what, "value " + std::to_string(v) + " outside " + std::to_string(lo) + ".." + std::to_string(hi));
    }
}

}  // namespace

// Variable numbers are 12 bits; the kind sits in the top bits, so Global(12) is 0x000C, Local(3)
// is 0x4003 and RoomLocal(4) is 0x8004.
VarRef Global(int n) {
    CheckRangeOf("Global", n, 0, 0x0FFF);
    return VarRef{static_cast<uint16_t>(n)};
}

VarRef Local(int n) {
    CheckRangeOf("Local", n, 0, 0x0FFF);
    return VarRef{static_cast<uint16_t>(0x4000 | n)};
}

VarRef RoomLocal(int n) {
    CheckRangeOf("RoomLocal", n, 0, 0x0FFF);
    return VarRef{static_cast<uint16_t>(0x8000 | n)};
}

// Takes any 16-bit value unchanged, to write encodings the three helpers cannot produce.
VarRef RawRef(int raw) {
    CheckRangeOf("RawRef", raw, 0, 0xFFFF);
    return VarRef{static_cast<uint16_t>(raw)};
}

ScriptAssembler::ScriptAssembler(BuildId build) : build_(build) {}

// ---------------------------------------------------------------------------
// Generic emitters

void ScriptAssembler::Operand(OperandKind kind, const Arg& arg, std::string_view what) {
    auto needInt = [&] {
        if (arg.kind() != Arg::Kind::kInt) Fail(what, "operand must be an integer");
    };
    switch (kind) {
        case OperandKind::kByte:
            needInt();
            CheckRangeOf(what, arg.value(), 0, 255);
            code_.push_back(static_cast<uint8_t>(arg.value()));
            return;
        case OperandKind::kWord:
            needInt();
            // Words accept both signed and unsigned 16-bit values; -1 and 65535 both encode as
            // 0xFFFF.
            CheckRangeOf(what, arg.value(), -32768, 65535);
            PutLE16(code_, static_cast<uint16_t>(arg.value()));
            return;
        case OperandKind::kCount:
            needInt();
            CheckRangeOf(what, arg.value(), 0, 65535);
            PutLE16(code_, static_cast<uint16_t>(arg.value()));
            return;
        case OperandKind::kVarRef:
            if (arg.kind() != Arg::Kind::kRef) Fail(what, "operand must be a variable reference");
            // No range check: a reference already holds a 16-bit raw value.
            PutLE16(code_, static_cast<uint16_t>(arg.value()));
            return;
        case OperandKind::kDword:
            needInt();
            // As with words, signed and unsigned 32-bit values are both accepted; -1 encodes as FF
            // FF FF FF.
            CheckRangeOf(what, arg.value(), INT32_MIN, UINT32_MAX);
            PutLE32(code_, static_cast<uint32_t>(arg.value()));
            return;
        case OperandKind::kString:
            if (arg.kind() != Arg::Kind::kText) Fail(what, "operand must be a text");
            // Texts in the code end at a 0 byte, so an embedded 0 would cut them short.
            if (arg.text().find('\0') != std::string::npos) Fail(what, "a text in the code cannot hold a 0 byte");
            code_.insert(code_.end(), arg.text().begin(), arg.text().end());
            code_.push_back(0);
            return;
        case OperandKind::kOverrideJump:
            // An override jump is a Jump opcode followed by its offset; the fallthrough writes
            // that offset.
            code_.push_back(kOpJump);
            [[fallthrough]];
        case OperandKind::kJump:
            // A label becomes a placeholder patched by Finish; a number is written as a raw signed
            // 16-bit offset from the byte after the word.
            if (arg.kind() == Arg::Kind::kTarget) {
                JumpTo(arg.text());
            } else {
                needInt();
                CheckRangeOf(what, arg.value(), -32768, 32767);
                PutLE16(code_, static_cast<uint16_t>(arg.value()));
            }
            return;
    }
}

void ScriptAssembler::Operands(std::string_view layout, std::initializer_list<Arg> operands,
                               std::string_view what) {
    std::vector<OperandKind> kinds = ParseLayout(layout);
    // The number of operands must match the layout exactly, with no defaults.
    if (kinds.size() != operands.size()) {
        Fail(what, "takes " + std::to_string(kinds.size()) + " inline operand(s), got " +
                       std::to_string(operands.size()));
    }
    size_t i = 0;
    for (const Arg& arg : operands) Operand(kinds[i++], arg, what);
}

ScriptAssembler& ScriptAssembler::Emit(int opcode, std::initializer_list<Arg> operands) {
    // FindOpcode returns null for an opcode that is not legal in this build.
    const OpcodeEncoding* e = FindOpcode(opcode, build_);
    if (e == nullptr) Fail("Emit", "opcode " + std::to_string(opcode) + " is illegal");
    // Family opcodes must go through Op, so that their sub-opcode byte is written.
    if (e->HasSubop()) Fail(e->name, "reads a sub-opcode; use Op()");
    code_.push_back(e->opcode);
    Operands(e->operands, operands, e->name);
    return *this;
}

ScriptAssembler& ScriptAssembler::Op(int opcode, int subop, std::initializer_list<Arg> operands) {
    const OpcodeEncoding* e = FindOpcode(opcode, build_);
    if (e == nullptr) Fail("Op", "opcode " + std::to_string(opcode) + " is illegal");
    if (!e->HasSubop()) Fail(e->name, "reads no sub-opcode; use Emit()");
    std::string what = std::string(e->name) + " " + std::to_string(subop);
    CheckRangeOf(what, subop, 0, 255);
    std::string_view layout;
    // A sub-opcode without its own encoding keeps an empty layout and so accepts no operands,
    // unless the opcode's policy refuses unknown sub-opcodes outright.
    if (const SubopEncoding* s = e->FindSubop(subop)) {
        layout = s->operands;
    } else if (e->subopPolicy == SubopPolicy::kUnknownFatal) {
        Fail(what, "sub-opcode not defined for this opcode (write it with Byte() to test the refusal)");
    }
    // Checks run before anything is appended, so a refused call leaves code_ unchanged; the bytes
    // are the opcode, the sub-opcode, then the operands.
    code_.push_back(e->opcode);
    code_.push_back(static_cast<uint8_t>(subop));
    Operands(layout, operands, what);
    return *this;
}

// ---------------------------------------------------------------------------
// Opcodes with inline operands

ScriptAssembler& ScriptAssembler::PushByte(int v) { return Emit(0, {v}); }
ScriptAssembler& ScriptAssembler::PushWord(int v) { return Emit(1, {v}); }
ScriptAssembler& ScriptAssembler::PushDword(int64_t v) { return Emit(2, {v}); }
ScriptAssembler& ScriptAssembler::PushVariable(VarRef v) { return Emit(3, {v}); }
ScriptAssembler& ScriptAssembler::PushString(std::string_view text) { return Emit(4, {text}); }
ScriptAssembler& ScriptAssembler::ReadArray(VarRef array) { return Emit(7, {array}); }
ScriptAssembler& ScriptAssembler::ReadArray2(VarRef array) { return Emit(11, {array}); }
ScriptAssembler& ScriptAssembler::WriteArray(VarRef array) { return Emit(71, {array}); }
ScriptAssembler& ScriptAssembler::WriteArray2(VarRef array) { return Emit(75, {array}); }
ScriptAssembler& ScriptAssembler::IncArray(VarRef array) { return Emit(83, {array}); }
ScriptAssembler& ScriptAssembler::DecArray(VarRef array) { return Emit(91, {array}); }
ScriptAssembler& ScriptAssembler::WriteVariable(VarRef v) { return Emit(67, {v}); }
ScriptAssembler& ScriptAssembler::IncVariable(VarRef v) { return Emit(79, {v}); }
ScriptAssembler& ScriptAssembler::DecVariable(VarRef v) { return Emit(87, {v}); }
ScriptAssembler& ScriptAssembler::DupN(int count) { return Emit(10, {count}); }
// Opcode 115 is kOpJump, the same byte an override jump writes.
ScriptAssembler& ScriptAssembler::Jump(std::string_view label) { return Emit(115, {Target{std::string(label)}}); }
ScriptAssembler& ScriptAssembler::JumpIfTrue(std::string_view label) {
    return Emit(92, {Target{std::string(label)}});
}
ScriptAssembler& ScriptAssembler::JumpIfFalse(std::string_view label) {
    return Emit(93, {Target{std::string(label)}});
}
ScriptAssembler& ScriptAssembler::SkipDwords(int64_t a, int64_t b) { return Emit(76, {a, b}); }
ScriptAssembler& ScriptAssembler::IntersectSegments(VarRef x, VarRef y) { return Emit(57, {x, y}); }
ScriptAssembler& ScriptAssembler::StartScript(int mode) { return Emit(94, {mode}); }
ScriptAssembler& ScriptAssembler::StartScriptCycle(int mode) { return Emit(43, {mode}); }
ScriptAssembler& ScriptAssembler::ChainScript(int mode) { return Emit(213, {mode}); }
ScriptAssembler& ScriptAssembler::ChainScriptCycle(int mode) { return Emit(44, {mode}); }
ScriptAssembler& ScriptAssembler::StartObjectScript(int mode) { return Emit(96, {mode}); }
ScriptAssembler& ScriptAssembler::BeginOverride(std::string_view label) {
    return Emit(149, {Target{std::string(label)}});
}
ScriptAssembler& ScriptAssembler::TalkActor(std::string_view text) { return Emit(186, {text}); }
ScriptAssembler& ScriptAssembler::TalkEgo(std::string_view text) { return Emit(187, {text}); }
ScriptAssembler& ScriptAssembler::ShuffleArray(VarRef array) { return Emit(212, {array}); }
ScriptAssembler& ScriptAssembler::DrawShuffled(VarRef array) { return Emit(227, {array}); }
ScriptAssembler& ScriptAssembler::WaitForActor(std::string_view label) {
    return Op(kOpWaitFor, kWaitForActor, {Target{std::string(label)}});
}

// Plain opcodes take no inline operands, so each one emits its byte with an empty list.
#define BRELT_DEFINE_PLAIN(name, op) \
    ScriptAssembler& ScriptAssembler::name() { return Emit(op); }
BRELT_PLAIN_OPCODES(BRELT_DEFINE_PLAIN)
#undef BRELT_DEFINE_PLAIN

#define BRELT_DEFINE_FAMILY(name, op)                                                             \
    ScriptAssembler& ScriptAssembler::name(int subop, std::initializer_list<Arg> operands) {     \
        return Op(op, subop, operands);                                                           \
    }
BRELT_FAMILY_OPCODES(BRELT_DEFINE_FAMILY)
#undef BRELT_DEFINE_FAMILY

// ---------------------------------------------------------------------------
// Stack helpers

ScriptAssembler& ScriptAssembler::PushValue(int32_t v) {
    // Picks the shortest push: 200 becomes PushByte, -5 becomes PushWord because bytes are
    // unsigned, and 70000 becomes PushDword.
    if (v >= 0 && v <= 255) return PushByte(v);
    if (v >= -32768 && v <= 32767) return PushWord(v);
    return PushDword(v);
}

ScriptAssembler& ScriptAssembler::PushList(std::initializer_list<int32_t> values) {
    return PushList(std::vector<int32_t>(values));
}

ScriptAssembler& ScriptAssembler::PushList(const std::vector<int32_t>& values) {
    for (int32_t v : values) PushValue(v);
    // The values are pushed in order with their count last; an empty list pushes only 0.
    return PushValue(static_cast<int32_t>(values.size()));
}

ScriptAssembler& ScriptAssembler::PushStringArgument(std::string_view text) {
    PushString(text);
    // The text is followed by a word push of -1, which encodes as 0xFFFF.
    return PushWord(-1);
}

// ---------------------------------------------------------------------------
// Labels and raw bytes

ScriptAssembler& ScriptAssembler::Label(std::string_view name) {
    if (name.empty()) Fail("Label", "empty name");
    // A label marks the current end of the code, the offset of the next byte emitted; defining the
    // same name twice is refused.
    if (!labels_.emplace(std::string(name), code_.size()).second) {
        Fail("Label", "'" + std::string(name) + "' defined twice");
    }
    return *this;
}

size_t ScriptAssembler::LabelOffset(std::string_view name) const {
    auto it = labels_.find(name);
    // Only labels defined so far are found, unlike the labels Finish resolves.
    if (it == labels_.end()) Fail("LabelOffset", "label '" + std::string(name) + "' is not defined");
    return it->second;
}

void ScriptAssembler::JumpTo(std::string_view label) {
    if (label.empty()) Fail("jump", "empty label");
    // The fixup records where the placeholder word starts; the two zero bytes keep later offsets
    // right until Finish.
    fixups_.push_back(Fixup{code_.size(), std::string(label)});
    PutLE16(code_, 0);
}

ScriptAssembler& ScriptAssembler::Byte(int v) {
    // Negative bytes are written in two's complement, so -1 becomes 0xFF.
    CheckRangeOf("Byte", v, -128, 255);
    code_.push_back(static_cast<uint8_t>(v));
    return *this;
}

ScriptAssembler& ScriptAssembler::Word(int v) {
    CheckRangeOf("Word", v, -32768, 65535);
    PutLE16(code_, static_cast<uint16_t>(v));
    return *this;
}

ScriptAssembler& ScriptAssembler::Dword(int64_t v) {
    CheckRangeOf("Dword", v, INT32_MIN, UINT32_MAX);
    PutLE32(code_, static_cast<uint32_t>(v));
    return *this;
}

// Written unchecked, like a reference operand.
ScriptAssembler& ScriptAssembler::Ref(VarRef v) {
    PutLE16(code_, v.raw);
    return *this;
}

ScriptAssembler& ScriptAssembler::Text(std::string_view text) {
    // Follows the same rules as a text operand: no 0 byte inside, a 0 byte after.
    Operand(OperandKind::kString, Arg(text), "Text");
    return *this;
}

ScriptAssembler& ScriptAssembler::Offset(std::string_view label) {
    // Writes a label offset with no opcode in front, counted from the byte after it like every
    // jump.
    JumpTo(label);
    return *this;
}

Bytes ScriptAssembler::Finish() const {
    // Finish patches a copy and leaves code_ and the fixups as they are, so it can be called again
    // after more code is added.
    Bytes out = code_;
    for (const Fixup& f : fixups_) {
        auto it = labels_.find(f.label);
        if (it == labels_.end()) Fail("Finish", "label '" + f.label + "' is used but not defined");
        // Offsets count from the byte after the offset word.
        int64_t offset = static_cast<int64_t>(it->second) - static_cast<int64_t>(f.at + 2);
        if (offset < -32768 || offset > 32767) {
            Fail("Finish", "jump to '" + f.label + "' is " + std::to_string(offset) + " bytes, beyond 16 bits");
        }
        uint16_t w = static_cast<uint16_t>(offset);
        out[f.at] = static_cast<uint8_t>(w & 0xFF);
        out[f.at + 1] = static_cast<uint8_t>(w >> 8);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Text form

namespace {

struct Token {
    enum class Kind { kWord, kText } kind;
    std::string text;
};

// Returns -1 for any character that is not a hex digit, in either case.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Whitespace separates tokens and ';' ends the line as a comment. A double quote starts a text
// with escapes. A word runs until whitespace, ';' or '"', so abc"x" yields a word and a text.
std::vector<Token> Tokenize(std::string_view line, const std::string& where) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == ';') {
            break;
        } else if (c == '"') {
            std::string text;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d != '\\') {
                    text += d;
                    continue;
                }
                // A backslash at the very end leaves closed false, so the text is reported as not
                // closed.
                if (i >= line.size()) break;
                char e = line[i++];
                switch (e) {
                    case 'n': text += '\n'; break;
                    case 'r': text += '\r'; break;
                    case 't': text += '\t'; break;
                    case '"': text += '"'; break;
                    case '\\': text += '\\'; break;
                    case 'x': {
                        // Exactly two hex digits are required; for example, \x7f gives 7*16 + 15 =
                        // 127.
                        int hi = i < line.size() ? HexDigit(line[i]) : -1;
                        int lo = i + 1 < line.size() ? HexDigit(line[i + 1]) : -1;
                        if (hi < 0 || lo < 0) Fail(where, "\\x needs two hex digits");
                        text += static_cast<char>(hi * 16 + lo);
                        i += 2;
                        break;
                    }
                    default: Fail(where, std::string("unknown escape \\") + e);
                }
            }
            if (!closed) Fail(where, "text not closed");
            tokens.push_back(Token{Token::Kind::kText, std::move(text)});
        } else {
            size_t start = i;
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])) && line[i] != ';' &&
                   line[i] != '"') {
                ++i;
            }
            tokens.push_back(Token{Token::Kind::kWord, std::string(line.substr(start, i - start))});
        }
    }
    return tokens;
}

// Accepts an optional sign and a 0x prefix. The magnitude may reach 0xFFFFFFFF, so "-0x10" gives
// -16. A bare "0x" is read in base 10 and fails on its trailing 'x'.
bool ParseInt(std::string_view s, int64_t& out) {
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) return false;
    uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    // The whole token must be consumed, so "12abc" is not a number.
    if (ec != std::errc() || p != s.data() + s.size() || v > 0xFFFFFFFFull) return false;
    out = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    return true;
}

int64_t IntToken(const Token& t, const std::string& where) {
    int64_t v = 0;
    if (t.kind != Token::Kind::kWord || !ParseInt(t.text, v)) Fail(where, "'" + t.text + "' is not a number");
    return v;
}

VarRef RefToken(const Token& t, const std::string& where) {
    int64_t n = 0;
    // The first character chooses the kind and the rest is a number, so "G12" gives Global(12) and
    // "#0x4003" gives RawRef; the helpers then check the range.
    if (t.kind == Token::Kind::kWord && t.text.size() >= 2 && ParseInt(std::string_view(t.text).substr(1), n)) {
        switch (t.text[0]) {
            case 'G': case 'g': return Global(static_cast<int>(n));
            case 'L': case 'l': return Local(static_cast<int>(n));
            case 'R': case 'r': return RoomLocal(static_cast<int>(n));
            case '#': return RawRef(static_cast<int>(n));
            default: break;
        }
    }
    // Fail never returns, so no value is needed after it.
    Fail(where, "'" + t.text + "' is not a variable (G12, L3, R4 or #0x1000)");
}

// Turns the operand tokens into arguments for the layout.
std::vector<Arg> ArgsFor(std::string_view layout, const std::vector<Token>& tokens, size_t first,
                         const std::string& where) {
    std::vector<OperandKind> kinds = ParseLayout(layout);
    // The token count after the head must match the layout, just as Operands checks for the
    // emitters.
    if (tokens.size() - first != kinds.size()) {
        Fail(where, "expects " + std::to_string(kinds.size()) + " operand(s), got " +
                        std::to_string(tokens.size() - first));
    }
    std::vector<Arg> args;
    for (size_t k = 0; k < kinds.size(); ++k) {
        const Token& t = tokens[first + k];
        switch (kinds[k]) {
            case OperandKind::kVarRef: args.emplace_back(RefToken(t, where)); break;
            case OperandKind::kString:
                if (t.kind != Token::Kind::kText) Fail(where, "expects a text in double quotes");
                args.emplace_back(t.text);
                break;
            case OperandKind::kJump:
            case OperandKind::kOverrideJump: {
                int64_t v = 0;
                // A number is a raw offset and any other word is a label name; a quoted text is
                // refused.
                if (t.kind == Token::Kind::kWord && ParseInt(t.text, v)) {
                    args.emplace_back(v);
                } else if (t.kind == Token::Kind::kWord) {
                    args.emplace_back(Target{t.text});
                } else {
                    Fail(where, "expects a label or an offset");
                }
                break;
            }
            // Every other kind is read as a plain integer, and Operand checks its range for the
            // operand's width.
            default: args.emplace_back(IntToken(t, where)); break;
        }
    }
    return args;
}

}  // namespace

ScriptAssembler& ScriptAssembler::Assemble(std::string_view source) {
    int lineNumber = 0;
    while (!source.empty()) {
        // Only '\n' splits lines; a trailing '\r' is whitespace to Tokenize, so CRLF text
        // assembles the same way.
        size_t end = source.find('\n');
        std::string_view line = source.substr(0, end);
        source = end == std::string_view::npos ? std::string_view() : source.substr(end + 1);
        ++lineNumber;
        std::string where = "line " + std::to_string(lineNumber);
        std::vector<Token> tokens = Tokenize(line, where);
        if (tokens.empty()) continue;

        const Token& head = tokens[0];
        if (head.kind != Token::Kind::kWord) Fail(where, "a line starts with a label or an opcode name");
        // "loop:" defines the label "loop" at the current offset; a lone ":" fails in Label as an
        // empty name.
        if (head.text.back() == ':') {
            if (tokens.size() != 1) Fail(where, "a label stands on a line of its own");
            Label(std::string_view(head.text).substr(0, head.text.size() - 1));
            continue;
        }
        // Each directive takes any number of values, including none, written in order.
        if (head.text == ".byte" || head.text == ".word" || head.text == ".dword") {
            for (size_t k = 1; k < tokens.size(); ++k) {
                int64_t v = IntToken(tokens[k], where);
                try {
                    if (head.text == ".byte") {
                        // Errors from the range checks are caught below and thrown again with the
                        // line prefixed.
                        CheckRangeOf(".byte", v, -128, 255);
                        Byte(static_cast<int>(v));
                    } else if (head.text == ".word") {
                        CheckRangeOf(".word", v, -32768, 65535);
                        Word(static_cast<int>(v));
                    } else {
                        Dword(v);
                    }
                } catch (const std::invalid_argument& e) {
                    Fail(where, e.what());
                }
            }
            continue;
        }

        const OpcodeEncoding* e = FindOpcode(head.text, build_);
        if (e == nullptr) Fail(where, "unknown opcode '" + head.text + "'");
        try {
            size_t first = 1;
            std::string_view layout = e->operands;
            int subop = -1;
            if (e->HasSubop()) {
                if (tokens.size() < 2) Fail(where, std::string(e->name) + " needs a sub-opcode");
                subop = static_cast<int>(IntToken(tokens[1], where));
                const SubopEncoding* s = e->FindSubop(subop);
                // An unknown sub-opcode gets an empty layout here; Op then applies the opcode's
                // policy.
                layout = s != nullptr ? s->operands : std::string_view();
                first = 2;
            }
            std::vector<Arg> args = ArgsFor(layout, tokens, first, where);
            // The emitters take initializer lists; operands number at most three.
            auto emit = [&](std::initializer_list<Arg> list) {
                if (e->HasSubop()) {
                    Op(e->opcode, subop, list);
                } else {
                    Emit(e->opcode, list);
                }
            };
            switch (args.size()) {
                case 0: emit({}); break;
                case 1: emit({args[0]}); break;
                case 2: emit({args[0], args[1]}); break;
                case 3: emit({args[0], args[1], args[2]}); break;
                default: Fail(where, "too many operands");
            }
        } catch (const std::invalid_argument& ex) {
            std::string msg = ex.what();
            // A message that already starts with this line's prefix, such as one from ArgsFor, is
            // rethrown as it is; any other message gets the prefix.
            if (msg.rfind(where, 0) == 0) throw;
            Fail(where, msg);
        }
    }
    return *this;
}

}  // namespace testkit
