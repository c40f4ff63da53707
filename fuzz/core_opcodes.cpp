// Runs random core-opcode code twice, once with the run loop performing the
// core opcodes inline and once with every opcode through the table, and stops
// at the first difference between the two runs: the value stack, the string
// stack's top, the variables, an array's elements, the PC and opcode where
// the run ended, or the fatal report.
//
// The input is read as a list of instructions with their operands. Jumps go
// forward to an instruction boundary, or out of the code; backward jumps are
// made only by counted loops whose counters no other instruction writes and
// whose count-and-test tail and first write of the counter no jump lands
// on, so that every run ends.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/error_report.h"
#include "script/arrays.h"
#include "script/opcode_loop.h"
#include "script/opcode_table.h"
#include "script/opcodes.h"
#include "script/scheduler.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/block_finder.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "testkit/fatal_text.h"
#include "fuzz/fuzz_harness.h"
#include "testkit/small_game.h"
#include "testkit/test_env.h"

namespace {

constexpr int kGlobals = 128;
constexpr int kArrayCount = 4;
constexpr int kArrayVar = 1;  // global that holds a 4 x 8 array of 32-bit elements
// Loop counters live in locals 19 to 23, written only by their loops.
constexpr int kFirstCounter = 19;
constexpr int kMaxLoopDepth = 3;
constexpr int kMaxLoopCount = 6;
constexpr size_t kMaxInstructions = 400;

// The core opcodes, in the order the input's selector bytes pick them.
constexpr uint8_t kCore[] = {
#define BRELT_CORE_BYTE(number, name, handler) number,
    BRELT_CORE_OPCODES(BRELT_CORE_BYTE)
#undef BRELT_CORE_BYTE
};

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return pos_ >= size_; }
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t Word() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// One instruction: its bytes, and for a jump the instruction it goes to
// (kOutside: a raw offset kept as written).
struct Instruction {
    std::vector<uint8_t> bytes;
    static constexpr size_t kNotJump = SIZE_MAX;
    static constexpr size_t kOutside = SIZE_MAX - 1;
    size_t target = kNotJump;
    // Whether a jump may land here: not inside a loop's count-and-test tail,
    // which runs only as a whole.
    bool landing = true;
};

class Generator {
public:
    explicit Generator(Input& in) : in_(in) {}

    std::vector<Instruction> Generate() {
        Block(0);
        return std::move(code_);
    }

private:
    // A variable reference that never names a loop counter; most name a
    // variable that exists, some anything at all.
    uint16_t Reference() {
        uint16_t ref;
        switch (in_.Byte() & 7) {
            case 0:
                ref = static_cast<uint16_t>(kLocalVarBit | (in_.Byte() % 30));
                break;
            case 1:
                ref = static_cast<uint16_t>(kRoomLocalVarBit |
                                            (in_.Byte() % 3 == 0 ? 256 + in_.Byte() % 3 : in_.Byte() % 8));
                break;
            case 2:
                ref = static_cast<uint16_t>(in_.Byte() % (kGlobals + 4));
                break;
            case 3:
                ref = kArrayVar;
                break;
            case 4:
                ref = in_.Word();
                break;
            default:
                ref = static_cast<uint16_t>(kLocalVarBit | (in_.Byte() % 8));
                break;
        }
        const DecodedVarRef v = DecodeVarRef(ref);
        if (v.kind == kVarLocal && v.index >= kFirstCounter && v.index < kFirstCounter + kMaxLoopDepth + 2)
            ref = static_cast<uint16_t>(ref - kFirstCounter);
        return ref;
    }

    void Add(std::vector<uint8_t> bytes, size_t target = Instruction::kNotJump) {
        code_.push_back({std::move(bytes), target});
    }
    static std::vector<uint8_t> WithRef(uint8_t op, uint16_t ref) {
        return {op, static_cast<uint8_t>(ref), static_cast<uint8_t>(ref >> 8)};
    }

    // A forward jump: to a later instruction (resolved once the block is
    // laid out), or out of the code.
    void ForwardJump(uint8_t op) {
        const uint8_t how = in_.Byte();
        if (how % 8 == 7) {
            const uint16_t offset = in_.Word();
            Add({op, static_cast<uint8_t>(offset), static_cast<uint8_t>(offset >> 8)}, Instruction::kOutside);
            return;
        }
        // Resolved to the instruction that many places ahead (clamped to the
        // end of the code when the list is done).
        Add({op, 0, 0}, code_.size() + 1 + how % 6);
    }

    void Loop(int depth) {
        const uint16_t counter = static_cast<uint16_t>(kLocalVarBit | (kFirstCounter + depth));
        const uint8_t count = static_cast<uint8_t>(in_.Byte() % (kMaxLoopCount + 1));
        const uint8_t form = in_.Byte();
        Add({kOpPushByte, 0});
        Add(WithRef(kOpWriteVariable, counter));
        // A jump that landed on the counter's first write would set it to
        // whatever the stack holds: from a large negative value the loop
        // would count for billions of rounds.
        code_.back().landing = false;
        const size_t top = code_.size();
        Block(depth + 1);
        const size_t tail = code_.size();
        if (form & 1) {
            Add(WithRef(kOpIncVariable, counter));
        } else {
            Add(WithRef(kOpPushVariable, counter));
            Add({kOpPushByte, 1});
            Add({kOpAdd});
            Add(WithRef(kOpWriteVariable, counter));
        }
        Add(WithRef(kOpPushVariable, counter));
        Add({kOpPushByte, count});
        if (form & 2) {
            // while (counter < count) ... : the head's exit and a plain jump back
            Add({kOpGreaterEqual});
            Add({kOpJumpIfTrue, 0, 0}, code_.size() + 2);
            Add({kOpJump, 0, 0}, top);
        } else {
            Add({kOpLess});
            Add({kOpJumpIfTrue, 0, 0}, top);
        }
        for (size_t k = tail + 1; k < code_.size(); ++k) code_[k].landing = false;
    }

    void Block(int depth) {
        const int length = 1 + in_.Byte() % 24;
        for (int i = 0; i < length && !in_.Empty() && code_.size() < kMaxInstructions; ++i) {
            const uint8_t pick = in_.Byte();
            if (pick >= 250 && depth < kMaxLoopDepth) {
                Loop(depth);
                continue;
            }
            const uint8_t op = kCore[pick % sizeof kCore];
            switch (op) {
                case kOpPushByte:
                    Add({op, in_.Byte()});
                    break;
                case kOpPushWord:
                case kOpDupN: {
                    const uint16_t w = op == kOpDupN ? in_.Byte() % 20 : in_.Word();
                    Add({op, static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)});
                    break;
                }
                case kOpPushDword: {
                    std::vector<uint8_t> b{op};
                    for (int k = 0; k < 4; ++k) b.push_back(in_.Byte());
                    Add(b);
                    break;
                }
                case kOpPushString: {
                    std::vector<uint8_t> b{op};
                    for (int k = in_.Byte() % 6; k > 0; --k)
                        b.push_back(static_cast<uint8_t>('a' + in_.Byte() % 26));
                    b.push_back(0);
                    Add(b);
                    break;
                }
                case kOpSkipDwords: {
                    std::vector<uint8_t> b{op};
                    for (int k = 0; k < 8; ++k) b.push_back(in_.Byte());
                    Add(b);
                    break;
                }
                case kOpJump:
                case kOpJumpIfTrue:
                case kOpJumpIfFalse:
                    ForwardJump(op);
                    break;
                case kOpPushVariable:
                case kOpWriteVariable:
                case kOpIncVariable:
                case kOpDecVariable:
                case kOpReadArray:
                case kOpReadArray2:
                case kOpWriteArray:
                case kOpWriteArray2:
                case kOpIncArray:
                case kOpDecArray:
                    Add(WithRef(op, Reference()));
                    break;
                default:
                    Add({op});
                    break;
            }
        }
    }

    Input& in_;
    std::vector<Instruction> code_;
};

// Lays the instructions out and fills in the jump offsets.
std::vector<uint8_t> Layout(const std::vector<Instruction>& code) {
    std::vector<size_t> start(code.size() + 1, 0);
    for (size_t i = 0; i < code.size(); ++i) start[i + 1] = start[i] + code[i].bytes.size();
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < code.size(); ++i) {
        std::vector<uint8_t> b = code[i].bytes;
        const size_t target = code[i].target;
        if (target != Instruction::kNotJump && target != Instruction::kOutside) {
            size_t landing = target < code.size() ? target : code.size();
            while (landing < code.size() && !code[landing].landing) ++landing;
            const size_t to = start[landing];
            const int32_t offset = static_cast<int32_t>(to) - static_cast<int32_t>(start[i] + 3);
            b[1] = static_cast<uint8_t>(offset);
            b[2] = static_cast<uint8_t>(offset >> 8);
        } else if (target == Instruction::kOutside) {
            // Kept only where it leaves the script's glob; otherwise it goes
            // to the end. (The 8-byte block header before the code is inside
            // the glob: a jump there runs the header's bytes and then the
            // code from its start again, for good.)
            const int32_t offset = static_cast<int16_t>(b[1] | (b[2] << 8));
            const int64_t to = static_cast<int64_t>(start[i]) + 3 + offset;
            if (to >= -static_cast<int64_t>(kBlockHeaderSize) &&
                to < static_cast<int64_t>(start[code.size()]) + 16) {
                const int32_t end =
                    static_cast<int32_t>(start[code.size()]) - static_cast<int32_t>(start[i] + 3);
                b[1] = static_cast<uint8_t>(end);
                b[2] = static_cast<uint8_t>(end >> 8);
            }
        }
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    return bytes;
}

struct Outcome {
    std::string fatal;
    int32_t pc = 0;
    int opcode = 0;
    std::vector<int32_t> stack;
    int stringTop = 0;
    std::vector<int32_t> variables;
    std::vector<int32_t> elements;
    std::string elementsFatal;
    bool operator==(const Outcome&) const = default;
};

void PutScript(const std::vector<uint8_t>& code) {
    const auto size = static_cast<uint32_t>(code.size() + 8);
    uint8_t* p = AllocateGlob(kGlobScript, 1, static_cast<int32_t>(size));
    std::memcpy(p, "SCRP", 4);
    WriteBigEndianLong(p + 4, size);
    if (!code.empty()) std::memcpy(p + 8, code.data(), code.size());
}

// A fresh machine for each run: every module reset, then the script, array
// and variable tables.
void StartMachine() {
    fuzzkit::ResetAllForNextInput();
    testkit::SizeSmallGame(
        {.variables = kGlobals, .roomLocalVariables = 10, .arrays = kArrayCount, .scripts = 4, .heapKb = 16});
}

// Fills o, whose vectors keep their room from the input before.
void Run(const std::vector<uint8_t>& code, bool inlineLoop, Outcome& o) {
    o.stack.clear();
    o.variables.clear();
    o.elements.clear();
    StartMachine();
    SetGlobalVar(kVarDefaultCycle, 1);
    SetGlobalVar(kVarScriptPasses, 1);
    DimArray(kArrayVar, kArrayLong, 0, 3, 0, 7);
    PutScript(code);
    UseInlineOpcodes(inlineLoop);
    o.fatal = testkit::FatalText([] { StartScript(1, 0, 0, 0, nullptr); });
    UseInlineOpcodes(true);
    o.pc = CurrentScriptPC();
    o.opcode = CurrentOpcode();
    for (int i = GetStackDepth(); i > 0; --i) o.stack.push_back(PopValue());
    o.stringTop = StringStackTop();
    for (int n = 0; n < kGlobals; ++n) o.variables.push_back(GetGlobalVar(n));
    for (int n = 0; n <= kRoomLocalMax; ++n) o.variables.push_back(ReadVariable(kRoomLocalVarBit | n));
    for (int s = 0; s < kNumScriptSlots; ++s)
        for (int n = 0; n < kNumLocals; ++n) o.variables.push_back(ScriptLocals(s)[n]);
    // Whatever the array variable holds now (the script may have replaced
    // it), read the same way after both runs.
    o.elementsFatal = testkit::FatalText([&] {
        for (int y = 0; y <= 3; ++y)
            for (int x = 0; x <= 7; ++x) o.elements.push_back(ReadArray(kArrayVar, y, x));
    });
}

void Print(const char* what, const Outcome& o) {
    std::fprintf(stderr, "%s: fatal \"%s\" pc %d opcode %d depth %zu string top %d\n", what, o.fatal.c_str(),
                 o.pc, o.opcode, o.stack.size(), o.stringTop);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = (fuzzkit::InstallFuzzEnvironment(), true);
    (void)init;
    if (size < 1) return 0;
    Input in(data + 1, size - 1);
    std::vector<uint8_t> code = Layout(Generator(in).Generate());
    // The first byte chooses how the code ends: with an end-script or not,
    // and with padding behind it or not (the loop's last bytes run through
    // the table).
    if (data[0] & 1) code.push_back(kOpEndScript);
    for (int i = 0; i < (data[0] >> 1) % 8; ++i) code.push_back(kOpNoOp);

    static Outcome inlined, table;
    Run(code, true, inlined);
    Run(code, false, table);
    fuzzkit::ResetAllForNextInput();
    if (!(inlined == table)) {
        Print("inline", inlined);
        Print("table ", table);
        if (inlined.stack != table.stack) std::fprintf(stderr, "the value stacks differ\n");
        if (inlined.variables != table.variables) std::fprintf(stderr, "the variables differ\n");
        if (inlined.elements != table.elements) std::fprintf(stderr, "the array elements differ\n");
        std::abort();
    }
    return 0;
}
