// The text compare runs inside the opcode loop where both arrays need only
// their common fetch, and through its table entry otherwise. Each program
// below runs three ways: inline, with every opcode through the table, and
// through the table with texts of bytes compared character by character
// (the path of texts of any width). All three must end alike: the same
// results and stack, the same fatal report at the same PC and opcode, the
// same variable 0, and every array glob with the same bytes (row caches
// included), age and clean bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/build_profile.h"
#include "script/arrays.h"
#include "script/opcode_loop.h"
#include "script/opcode_table.h"
#include "script/system_vars.h"
#include "script/text_operand.h"
#include "store/globs.h"
#include "tests/script/script_machine_env.h"

namespace {

using testkit::Global;
using testkit::ScriptAssembler;

constexpr int kResultVar = 20;  // globals 20..23 hold the programs' results
constexpr int kA = 30;          // the arrays' handles
constexpr int kB = 31;
constexpr int32_t kFill = 'x';  // every element outside the texts
// The second high bound that makes the text's last element a 0.
constexpr int32_t kTextLength = INT32_MIN;

// An array holding a text in row 0 from element [0][0]; the other rows hold
// kFill.
struct TextArray {
    std::string text;  // elements from [0][0], each a byte; a 0 ends the text
    int type = kArrayChar;
    int32_t firstLow = 0, firstHigh = 0, secondLow = 0;
    int32_t secondHigh = kTextLength;
    int age = 1;  // the glob's age when the program starts
    bool locked = false;
    // Where given, the elements from [0][0] instead of the text's bytes.
    std::vector<int32_t> values = {};
};

struct GlobState {
    bool present;
    int age;
    bool locked;
    bool clean;
    std::vector<uint8_t> bytes;
    bool operator==(const GlobState&) const = default;
};

struct Outcome {
    std::vector<int32_t> stack;
    std::vector<int32_t> results;
    std::string fatal;
    int32_t pc = 0;
    int opcode = 0;
    int32_t scratch = 0;
    std::vector<GlobState> globs;
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os) {
    *os << "stack {";
    for (int32_t v : o.stack) *os << v << ",";
    *os << "} results {";
    for (int32_t v : o.results) *os << v << ",";
    *os << "} fatal \"" << o.fatal << "\" pc " << o.pc << " opcode " << o.opcode << " var0 " << o.scratch;
    for (size_t n = 0; n < o.globs.size(); ++n)
        if (o.globs[n].present)
            *os << " glob " << n << " age " << o.globs[n].age << " clean " << o.globs[n].clean << " size "
                << o.globs[n].bytes.size();
}

int32_t Handle(int number) {
    return number | kArrayHandleTag;
}

enum class Way { kInline, kTable, kTableCharByChar };

class TextCompareTest : public testenv::ScriptMachineTest {
protected:
    void TearDown() override {
        UseInlineOpcodes(true);
        UseWholeTextCompare(true);
        ScriptMachineTest::TearDown();
    }

    // A fresh machine in the build, the arrays made as given (numbers from
    // 1, in order), the program run one way.
    Outcome Run(BuildId build, const std::vector<TextArray>& arrays, const testenv::ScriptCode& code, Way way,
                bool endScript = true, OpcodeHandler compareEntry = OpStringCompare, int32_t spare = 0) {
        ScriptMachineTest::TearDown();
        Start(build);
        RegisterGlobType(kGlobScript, testenv::kScriptCount);
        RegisterGlobType(kGlobRoom, 10);
        RegisterGlobType(kGlobTemp, GetGlobType(kGlobTemp).fixedCount);
        SetGlobalVar(kVarDefaultCycle, 1);
        SetGlobalVar(kVarScriptPasses, 1);
        testenv::InstallScriptControlStandIns();
        OpcodeTable[kOpStringCompare] = compareEntry;
        for (size_t k = 0; k < arrays.size(); ++k) Make(static_cast<int>(k) + 1, arrays[k]);
        SetGlobalVar(kA, Handle(1));
        SetGlobalVar(kB, Handle(2));
        for (int v = kResultVar; v < kResultVar + 4; ++v) SetGlobalVar(v, 0);
        SetGlobalVar(kVarScratchArray, 0);
        ScriptAssembler a;
        code(a);
        if (endScript) a.EndScript();
        PutScript(1, a);
        // Ages last: every allocation ages the globs.
        for (size_t k = 0; k < arrays.size(); ++k) {
            SetGlobAge(kGlobArray, static_cast<int>(k) + 1, arrays[k].age);
            if (arrays[k].locked) GLOBLOCKED(kGlobArray, static_cast<int>(k) + 1);
        }
        // What the run loop finds below the bottom of the value stack.
        g_scriptValues.valueStack[0] = spare;
        UseInlineOpcodes(way == Way::kInline);
        UseWholeTextCompare(way != Way::kTableCharByChar);
        Outcome o;
        o.fatal = testkit::FatalMessage([] { StartScript(1, 0, 0, 0, nullptr); });
        UseInlineOpcodes(true);
        UseWholeTextCompare(true);
        o.pc = CurrentScriptPC();
        o.opcode = CurrentOpcode();
        o.stack = TakeValueStack();
        for (int v = kResultVar; v < kResultVar + 4; ++v) o.results.push_back(GetGlobalVar(v));
        o.scratch = GetGlobalVar(kVarScratchArray);
        for (int n = 0; n < GlobCount(kGlobArray); ++n) {
            const uint8_t* glob = n == 0 ? nullptr : GetRawGlobAddr(kGlobArray, n);
            GlobState g{glob != nullptr, 0, false, false, {}};
            if (glob != nullptr) {
                g.age = GetGlobAge(kGlobArray, n);
                g.locked = ISGLOBLOCKED(kGlobArray, n);
                g.clean = ISGLOBCLEAN(kGlobArray, n);
                g.bytes.assign(glob, glob + GetGlobHeapSize(kGlobArray, n));
            }
            o.globs.push_back(g);
        }
        return o;
    }

    // Runs the program the three ways; all must agree. Returns the inline
    // outcome.
    Outcome Check(const std::vector<TextArray>& arrays, const testenv::ScriptCode& code,
                  bool endScript = true, int32_t spare = 0) {
        Outcome first;
        for (const BuildId build : {BuildId::k99r, BuildId::k80}) {
            SCOPED_TRACE(build == BuildId::k99r ? "28-byte headers" : "20-byte headers");
            const Outcome inlined = Run(build, arrays, code, Way::kInline, endScript, OpStringCompare, spare);
            EXPECT_EQ(inlined, Run(build, arrays, code, Way::kTable, endScript, OpStringCompare, spare));
            EXPECT_EQ(inlined,
                      Run(build, arrays, code, Way::kTableCharByChar, endScript, OpStringCompare, spare));
            if (build == BuildId::k99r) first = inlined;
        }
        return first;
    }

    static void Make(int number, const TextArray& t) {
        const std::vector<int32_t> values =
            !t.values.empty()
                ? t.values
                : std::vector<int32_t>(reinterpret_cast<const uint8_t*>(t.text.data()),
                                       reinterpret_cast<const uint8_t*>(t.text.data()) + t.text.size());
        const int32_t secondHigh =
            t.secondHigh != kTextLength ? t.secondHigh : static_cast<int32_t>(t.text.size());
        const int64_t width = int64_t{secondHigh} - t.secondLow + 1;
        const int64_t rows = int64_t{t.firstHigh} - t.firstLow + 1;
        const int bytes = ArrayTypeBits(t.type) / 8;
        const auto size = static_cast<int32_t>(ArrayHeaderSize() + rows * width * bytes);
        uint8_t* glob = AllocateGlob(kGlobArray, number, size);
        std::memset(glob, 0, static_cast<size_t>(size));
        const int32_t fields[] = {t.type, t.secondLow, secondHigh, t.firstLow, t.firstHigh};
        for (int f = 0; f < 5; ++f) WriteLE32(glob + 4 * f, static_cast<uint32_t>(fields[f]));
        if (ArrayHeaderSize() >= 28) {
            WriteLE32(glob + kArrayCachedRowOffset, static_cast<uint32_t>(-1));  // no row cached yet
            WriteLE32(glob + kArrayCachedBaseOffset, 0);
        }
        uint8_t* elements = glob + ArrayHeaderSize();
        for (int64_t r = 0; r < rows; ++r)
            for (int64_t x = 0; x < width; ++x) {
                const int64_t second = x + t.secondLow;
                int32_t v = kFill;
                if (r + t.firstLow == 0 && second >= 0)
                    v = second < static_cast<int64_t>(values.size()) ? values[second] : 0;
                uint8_t* at = elements + (r * width + x) * bytes;
                if (bytes == 1) *at = static_cast<uint8_t>(v);
                if (bytes == 2) WriteLE16(at, static_cast<uint16_t>(v));
                if (bytes == 4) WriteLE32(at, static_cast<uint32_t>(v));
            }
    }

    // Both orders of arrays 1 and 2, and 1 with itself; the first result
    // copied, so that the last compare lies far enough from the code's end
    // to run inline.
    static void BothOrders(ScriptAssembler& a) {
        a.PushVariable(Global(kA)).PushVariable(Global(kB)).StringCompare().WriteVariable(Global(kResultVar));
        a.PushVariable(Global(kB))
            .PushVariable(Global(kA))
            .StringCompare()
            .WriteVariable(Global(kResultVar + 1));
        a.PushVariable(Global(kA))
            .PushVariable(Global(kA))
            .StringCompare()
            .WriteVariable(Global(kResultVar + 2));
        a.PushVariable(Global(kResultVar)).WriteVariable(Global(kResultVar + 3));
    }

    // The order of two texts of bytes as their bytes compare, unsigned.
    static int32_t Order(const std::string& a, const std::string& b) {
        const std::string ta = a.substr(0, a.find('\0'));
        const std::string tb = b.substr(0, b.find('\0'));
        const int c = ta.compare(tb);  // char_traits<char> compares as unsigned char
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
};

// Texts of bytes: equal, prefixes, empty, without their zero, rows that go
// on after it, high bytes, and lengths on both sides of every 16-byte piece
// with the first difference at the start, the middle and the end.
TEST_F(TextCompareTest, TextsOfBytesCompareAlikeEveryWay) {
    struct Case {
        TextArray a, b;
    };
    std::vector<Case> cases = {
        {{""}, {""}},
        {{"a"}, {""}},
        {{"abc"}, {"abd"}},
        {{"ab"}, {"abc"}},
        {{"abc"}, {"ab", kArrayChar, 0, 0, 0, 1}},  // b without its zero
        {{"abc", kArrayChar, 0, 0, 0, 2}, {"abc", kArrayChar, 0, 0, 0, 2}},
        {{"ab", kArrayChar, 0, 0, 0, 1}, {"abc", kArrayChar, 0, 0, 0, 2}},
        {{std::string("ab\0zz", 5)}, {std::string("ab\0yy", 5)}},  // rows going on after the zero
        {{"\x01\x7F\x80\xFF"}, {"\x01\x7F\x80"}},
        {{"\x80"}, {"\x7F"}},
        {{"\xFF"}, {"\xFF"}},
        {{"abc", kArrayByte}, {"abd", kArrayChar}},
    };
    for (const size_t length : {15u, 16u, 17u, 31u, 32u, 33u, 40u, 47u, 48u, 49u, 64u, 100u}) {
        std::string base;
        for (size_t i = 0; i < length; ++i) base += static_cast<char>('A' + i % 26);
        cases.push_back({{base}, {base}});
        cases.push_back({{base}, {base.substr(0, length - 1)}});
        const int32_t last = static_cast<int32_t>(length) - 1;
        cases.push_back({{base, kArrayChar, 0, 0, 0, last}, {base, kArrayChar, 0, 0, 0, last}});
        cases.push_back({{base, kArrayChar, 0, 0, 0, last}, {base}});
        cases.push_back({{base}, {base.substr(0, length - 1), kArrayChar, 0, 0, 0, last - 1}});
        for (const size_t at : {size_t{0}, length / 2, length - 2, length - 1}) {
            std::string other = base;
            other[at] = '\xE9';
            cases.push_back({{base}, {other}});
            other[at] = '\0';
            cases.push_back({{other}, {base}});
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.a.text + "\" / \"" + c.b.text + "\" rows " + std::to_string(c.a.secondHigh) +
                     ", " + std::to_string(c.b.secondHigh));
        const Outcome o = Check({c.a, c.b}, BothOrders);
        EXPECT_EQ(o.fatal, "<no fatal error>");
        const int32_t order = Order(c.a.text, c.b.text);
        EXPECT_EQ(o.results, (std::vector<int32_t>{order, -order, 0, order}));
    }
}

// Random texts over a few characters (so that long common starts are
// frequent), rows with and without their zero.
TEST_F(TextCompareTest, RandomTextsCompareAlikeInlineAndThroughTheTable) {
    std::mt19937 random(71);
    const char alphabet[] = {'a', 'b', '\0', '\x80', '\xFF'};
    for (int round = 0; round < 150; ++round) {
        TextArray t[2];
        for (TextArray& x : t) {
            const int length = static_cast<int>(random() % 70);
            for (int i = 0; i < length; ++i) x.text += alphabet[random() % (i < 20 ? 2 : 5)];
            if (length > 0 && random() % 2 == 0) x.secondHigh = length - 1;
            if (random() % 2 == 0) x.type = kArrayByte;
        }
        if (round % 3 == 0) t[1].text = t[0].text.substr(0, t[1].text.size());
        SCOPED_TRACE(round);
        for (const Way way : {Way::kInline, Way::kTableCharByChar}) {
            const Outcome o = Run(BuildId::k99r, {t[0], t[1]}, BothOrders, way);
            const int32_t order = Order(t[0].text, t[1].text);
            EXPECT_EQ(o.results, (std::vector<int32_t>{order, -order, 0, order}));
        }
    }
}

// Arrays that are no row of bytes: words and longs (their values above 255
// and below 0 cut to a byte), and arrays without element [0][0].
TEST_F(TextCompareTest, OtherArraysCompareAlikeInlineAndThroughTheTable) {
    const struct {
        const char* name;
        TextArray a, b;
    } cases[] = {
        {"words", {"abc", kArrayWord}, {"abd", kArrayWord}},
        {"longs and chars", {"abc", kArrayLong}, {"abc", kArrayChar}},
        {"words and bytes", {"abd", kArrayWord}, {"abc", kArrayByte}},
        {"rows after row 0", {"abc", kArrayChar, 0, 2}, {"abc", kArrayLong, 0, 1}},
        {"no element 0", {"abc", kArrayChar, 0, 0, 1, 4}, {"abc"}},
        {"no row 0", {"abc"}, {"abc", kArrayChar, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Check({c.a, c.b}, BothOrders);
    }
    // Values that are no byte: the characters compared are their low bytes.
    for (const std::vector<int32_t>& values :
         {std::vector<int32_t>{0x161, -0x9F, 0x100, 0}, std::vector<int32_t>{0x161, 0x162, 0}}) {
        for (const int type : {kArrayWord, kArrayLong}) {
            TextArray words{"", type, 0, 0, 0, static_cast<int32_t>(values.size()) - 1, 1, false, values};
            Check({words, {"ab"}}, BothOrders);
        }
    }
}

// Values that name no array in memory, arrays not fetched lately, and an
// array freed before the compare: the table entry's fetch, ageing and
// report, every way.
TEST_F(TextCompareTest, HandlesAndAgesTheCompareLeavesToTheTable) {
    const std::vector<TextArray> two = {{"abc"}, {"abd"}};
    // The tag bits are not asked for: 1 names array 1.
    const struct {
        int32_t value;
        bool names;
    } values[] = {{0, false},          {-1, false},
                  {1, true},           {Handle(0), false},
                  {Handle(3), false},  {Handle(19), false},
                  {Handle(20), false}, {Handle(4095), false},
                  {INT32_MIN, false},  {Handle(2) | INT32_MIN, false}};
    for (const auto& v : values) {
        SCOPED_TRACE(v.value);
        for (const bool first : {true, false}) {
            const Outcome o = Check(two, [&](ScriptAssembler& a) {
                a.PushDword(first ? v.value : Handle(1))
                    .PushDword(first ? Handle(2) : v.value)
                    .StringCompare();
            });
            EXPECT_EQ(o.fatal == "<no fatal error>", v.names) << o.fatal;
        }
    }
    // Either array not fetched lately, locked or not: the fetch makes it
    // young.
    for (const int aged : {1, 2}) {
        for (const int age : {0, 2, 126, 127}) {
            for (const bool locked : {false, true}) {
                SCOPED_TRACE(std::to_string(aged) + ": " + std::to_string(age) + (locked ? " locked" : ""));
                // One compare, which nothing after it fetches again.
                const Outcome o =
                    Check({{"abc", kArrayChar, 0, 0, 0, kTextLength, aged == 1 ? age : 1, locked},
                           {"abd", kArrayChar, 0, 0, 0, kTextLength, aged == 2 ? age : 1, locked}},
                          [](ScriptAssembler& a) {
                              a.PushVariable(Global(kA))
                                  .PushVariable(Global(kB))
                                  .StringCompare()
                                  .WriteVariable(Global(kResultVar));
                              a.PushVariable(Global(kResultVar)).WriteVariable(Global(kResultVar + 3));
                          });
                EXPECT_EQ(o.results, (std::vector<int32_t>{-1, 0, 0, -1}));
                EXPECT_EQ(o.globs[aged].age, 1);
                EXPECT_EQ(o.globs[aged].locked, locked);
            }
        }
    }
}

// Where the code or the stack ends: the compare with too few operands, on a
// full stack, last in the code and a few bytes before its end; in the
// statement a game writes (s = s + compare) and beside inline array reads
// of the same text, whose row the loop keeps in hand across the compare.
TEST_F(TextCompareTest, EdgesOfTheCodeAndTheStackEndAlike) {
    const std::vector<TextArray> two = {{"abc"}, {"abd"}};
    // Too few operands, with a handle where the loop keeps its spare entry
    // (the code goes on, so that the compare is not handed over for its
    // nearness to the end).
    for (const int32_t spare : {0, Handle(2)}) {
        for (const int operands : {0, 1}) {
            const Outcome o = Check(
                two,
                [&](ScriptAssembler& a) {
                    if (operands == 1) a.PushVariable(Global(kA));
                    a.StringCompare();
                    for (int i = 0; i < 8; ++i) a.NoOp();
                },
                true, spare);
            EXPECT_NE(o.fatal.find("Value stack underflow"), std::string::npos) << o.fatal;
        }
    }
    for (const int depth : {kValueStackSize - 3, kValueStackSize - 2, kValueStackSize - 1}) {
        SCOPED_TRACE(depth);
        const Outcome o = Check(two, [&](ScriptAssembler& a) {
            for (int i = 0; i < depth; ++i) a.PushByte(i);
            a.PushVariable(Global(kA)).PushVariable(Global(kB)).StringCompare();
        });
        if (depth + 2 <= kValueStackSize) {
            ASSERT_EQ(o.stack.size(), static_cast<size_t>(depth + 1));
            EXPECT_EQ(o.stack.back(), -1);
        }
    }
    for (int noOps = 0; noOps <= 6; ++noOps) {
        SCOPED_TRACE(noOps);
        Check(
            two,
            [&](ScriptAssembler& a) {
                a.PushVariable(Global(kA)).PushVariable(Global(kB)).StringCompare();
                for (int i = 0; i < noOps; ++i) a.NoOp();
            },
            false);
    }
    const Outcome loop = Check(two, [](ScriptAssembler& a) {
        a.PushByte(0).WriteVariable(Global(kResultVar)).PushByte(0).WriteVariable(Global(kResultVar + 1));
        a.Label("top").PushVariable(Global(kResultVar + 1)).PushByte(4).Less().JumpIfFalse("done");
        a.PushVariable(Global(kResultVar))
            .PushVariable(Global(kA))
            .PushVariable(Global(kB))
            .StringCompare()
            .Add()
            .WriteVariable(Global(kResultVar));
        a.PushVariable(Global(kResultVar + 1)).ReadArray(Global(kA)).WriteVariable(Global(kResultVar + 2));
        a.PushVariable(Global(kResultVar + 2))
            .PushVariable(Global(kResultVar + 1))
            .ReadArray(Global(kB))
            .Add()
            .WriteVariable(Global(kResultVar + 2));
        a.PushVariable(Global(kResultVar + 1)).PushByte(1).Add().WriteVariable(Global(kResultVar + 1));
        a.Jump("top").Label("done");
    });
    EXPECT_EQ(loop.fatal, "<no fatal error>");
    EXPECT_EQ(loop.results[0], -4);
}

// A replaced table entry is called, inline as through the table.
TEST_F(TextCompareTest, AReplacedEntryIsCalled) {
    static constexpr OpcodeHandler kStandIn = [] {
        PopValue();
        PopValue();
        PushValue(77);
    };
    for (const Way way : {Way::kInline, Way::kTable}) {
        const Outcome o = Run(BuildId::k99r, {{"abc"}, {"abd"}}, BothOrders, way, true, kStandIn);
        EXPECT_EQ(o.results, (std::vector<int32_t>{77, 77, 77, 77}));
    }
}

}  // namespace
