#include "script/ops_core.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "script/arrays.h"
#include "script/opcode_loop.h"
#include "script/opcode_table.h"
#include "testkit/opcode_encodings.h"
#include "tests/script/script_machine_env.h"

namespace {

using testenv::ScriptCode;
using testkit::FatalMessage;
using testkit::Global;
using testkit::Local;
using testkit::RawRef;
using testkit::RoomLocal;
using testkit::ScriptAssembler;

class OpsCoreTest : public testenv::ScriptMachineTest {
protected:
    void SetUp() override {
        ScriptMachineTest::SetUp();
        testenv::InstallScriptControlStandIns();
    }
};

// The core opcodes run both ways: performed inline by the run loop, and
// through their table entries. Each case's code is followed by the
// end-script and then by padding, so that no opcode of the case lies in the
// loop's last bytes, where it hands every opcode to the table anyway.
enum class Path { kInline, kTable };

class CoreOpcodeTest : public OpsCoreTest, public testing::WithParamInterface<Path> {
protected:
    // Number of no-op bytes appended after the end-script in every padded run.
    static constexpr int kPadding = 8;

    void SetUp() override {
        OpsCoreTest::SetUp();
        // The test parameter picks the path: kInline turns inline opcodes on, kTable turns them
        // off so that each opcode goes through OpcodeTable.
        UseInlineOpcodes(GetParam() == Path::kInline);
    }
    void TearDown() override {
        // Inline opcodes are switched back on before the base teardown, so a Table instance never
        // leaves the machine on the table path.
        UseInlineOpcodes(true);
        OpsCoreTest::TearDown();
    }
    // Every case is stored as script 1 and started with zero arguments and a null pointer; the
    // value stack is read out through TakeValueStack afterwards.
    static std::vector<int32_t> RunPadded(const ScriptCode& code) {
        ScriptAssembler a;
        code(a);
        a.EndScript();
        for (int i = 0; i < kPadding; ++i) a.NoOp();
        PutScript(1, a);
        StartScript(1, 0, 0, 0, nullptr);
        return TakeValueStack();
    }
    static std::string RunPaddedFatal(const ScriptCode& code) {
        std::string text = FatalMessage([&] { RunPadded(code); });
        ResetScheduler();
        testenv::InstallScriptControlStandIns();
        ResetScriptStacks();
        return text;
    }
};

// The name generator gives the two instances the readable suffixes Inline and Table.
INSTANTIATE_TEST_SUITE_P(BothPaths, CoreOpcodeTest, testing::Values(Path::kInline, Path::kTable),
                         [](const testing::TestParamInfo<Path>& info) {
                             return info.param == Path::kInline ? std::string("Inline")
                                                                : std::string("Table");
                         });

// One table-driven case: a trace name, the code to assemble, and the value stack expected after
// the run, listed first-pushed first.
struct StackCase {
    const char* name;
    std::function<void(ScriptAssembler&)> code;
    std::vector<int32_t> stack;
};

TEST_P(CoreOpcodeTest, StackResults) {
    // In the binary cases the first value pushed is the left operand, so 1 then -1 under Greater
    // asks whether 1 > -1. Arithmetic wraps in 32 bits: INT_MAX + 1 gives INT_MIN, and INT_MIN /
    // -1 gives INT_MIN with no trap. Shift counts act modulo 32: 33 shifts like 1, and -1 shifts
    // like 31, so INT_MIN >> 31 is -1. A push of byte FF gives 255, while a word of FFFF gives -1.
    const StackCase cases[] = {
        {"push byte FF", [](ScriptAssembler& a) { a.Emit(0, {0xFF}); }, {255}},
        {"push word FF FF", [](ScriptAssembler& a) { a.Emit(1, {0xFFFF}); }, {-1}},
        {"push dword", [](ScriptAssembler& a) { a.PushDword(-123456789); }, {-123456789}},
        {"dup", [](ScriptAssembler& a) { a.PushValue(4).Dup(); }, {4, 4}},
        {"dup_n 3",
         [](ScriptAssembler& a) { a.PushValue(1).PushValue(2).PushValue(3).DupN(3); },
         {1, 2, 3, 1, 2, 3}},
        {"dup_n 0", [](ScriptAssembler& a) { a.PushValue(9).DupN(0); }, {9}},
        {"pop", [](ScriptAssembler& a) { a.PushValue(1).PushValue(2).Pop(); }, {1}},
        {"not", [](ScriptAssembler& a) { a.PushValue(0).Not().PushValue(-5).Not(); }, {1, 0}},
        {"equal", [](ScriptAssembler& a) { a.PushValue(3).PushValue(3).Equal(); }, {1}},
        {"not equal", [](ScriptAssembler& a) { a.PushValue(3).PushValue(3).NotEqual(); }, {0}},
        {"greater is signed", [](ScriptAssembler& a) { a.PushValue(1).PushValue(-1).Greater(); }, {1}},
        {"less", [](ScriptAssembler& a) { a.PushValue(-2).PushValue(-1).Less(); }, {1}},
        {"less equal", [](ScriptAssembler& a) { a.PushValue(5).PushValue(5).LessEqual(); }, {1}},
        {"greater equal", [](ScriptAssembler& a) { a.PushValue(4).PushValue(5).GreaterEqual(); }, {0}},
        {"add", [](ScriptAssembler& a) { a.PushValue(40).PushValue(2).Add(); }, {42}},
        {"add wraps", [](ScriptAssembler& a) { a.PushValue(INT_MAX).PushValue(1).Add(); }, {INT_MIN}},
        {"sub wraps", [](ScriptAssembler& a) { a.PushValue(INT_MIN).PushValue(1).Sub(); }, {INT_MAX}},
        {"mul wraps", [](ScriptAssembler& a) { a.PushValue(0x10000).PushValue(0x10000).Mul(); }, {0}},
        {"div truncates", [](ScriptAssembler& a) { a.PushValue(-7).PushValue(2).Div(); }, {-3}},
        {"min / -1", [](ScriptAssembler& a) { a.PushValue(INT_MIN).PushValue(-1).Div(); }, {INT_MIN}},
        {"mod sign of a", [](ScriptAssembler& a) { a.PushValue(-7).PushValue(2).Mod(); }, {-1}},
        {"min mod -1", [](ScriptAssembler& a) { a.PushValue(INT_MIN).PushValue(-1).Mod(); }, {0}},
        {"min / -1 into a variable",
         [](ScriptAssembler& a) {
             // The wrapped quotient is stored to local 0 and read back, so INT_MIN also survives a
             // variable write and read.
             a.PushValue(INT_MIN).PushValue(-1).Div().WriteVariable(Local(0)).PushVariable(Local(0));
         },
         {INT_MIN}},
        {"7 mod -1", [](ScriptAssembler& a) { a.PushValue(7).PushValue(-1).Mod(); }, {0}},
        {"7 / -1", [](ScriptAssembler& a) { a.PushValue(7).PushValue(-1).Div(); }, {-7}},
        {"shift left by 33", [](ScriptAssembler& a) { a.PushValue(1).PushValue(33).ShiftLeft(); }, {2}},
        {"shift left by 17", [](ScriptAssembler& a) { a.PushValue(1).PushValue(17).ShiftLeft(); }, {0x20000}},
        {"shift right by 16",
         [](ScriptAssembler& a) { a.PushValue(INT_MIN).PushValue(16).ShiftRight(); },
         {-32768}},
        {"shift left out", [](ScriptAssembler& a) { a.PushValue(3).PushValue(31).ShiftLeft(); }, {INT_MIN}},
        {"shift right keeps sign",
         [](ScriptAssembler& a) { a.PushValue(-8).PushValue(1).ShiftRight(); },
         {-4}},
        {"shift right by -1",
         [](ScriptAssembler& a) { a.PushValue(INT_MIN).PushValue(-1).ShiftRight(); },
         {-1}},
        {"xor", [](ScriptAssembler& a) { a.PushValue(0x0F).PushValue(0xFF).Xor(); }, {0xF0}},
        {"bit and", [](ScriptAssembler& a) { a.PushValue(0x0C).PushValue(0x0A).BitAnd(); }, {0x08}},
        {"bit or", [](ScriptAssembler& a) { a.PushValue(0x0C).PushValue(0x0A).BitOr(); }, {0x0E}},
        {"logical and", [](ScriptAssembler& a) { a.PushValue(2).PushValue(0).LogicalAnd(); }, {0}},
        {"logical and true", [](ScriptAssembler& a) { a.PushValue(2).PushValue(-1).LogicalAnd(); }, {1}},
        {"logical or", [](ScriptAssembler& a) { a.PushValue(0).PushValue(7).LogicalOr(); }, {1}},
        {"select true",
         [](ScriptAssembler& a) { a.PushValue(1).PushValue(10).PushValue(20).Select(); },
         {10}},
        {"select false",
         [](ScriptAssembler& a) { a.PushValue(0).PushValue(10).PushValue(20).Select(); },
         {20}},
        {"in stack list",
         [](ScriptAssembler& a) {
             // 5 is one of the listed items, so InStackList pushes 1.
             a.PushValue(5).PushList({1, 5, 9}).InStackList();
         },
         {1}},
        {"in list missing",
         [](ScriptAssembler& a) {
             // 4 is absent from {1, 5, 9}, so InList pushes 0.
             a.PushValue(4).PushList({1, 5, 9}).InList();
         },
         {0}},
        {"in empty list", [](ScriptAssembler& a) { a.PushValue(0).PushList({}).InList(); }, {0}},
        {"pick",
         [](ScriptAssembler& a) {
             // Pick counts from zero: index 2 of {7, 8, 9} is 9.
             a.PushValue(2).PushList({7, 8, 9}).Pick();
         },
         {9}},
        {"pick default in range",
         [](ScriptAssembler& a) {
             // Index 0 lies inside the list, so the item 7 is returned rather than the default -1.
             a.PushValue(0).PushList({7, 8}).PushValue(-1).PickDefault();
         },
         {7}},
        {"pick default at count",
         [](ScriptAssembler& a) {
             // Index 2 equals the list's count, which is already out of range, so the default -1
             // comes back.
             a.PushValue(2).PushList({7, 8}).PushValue(-1).PickDefault();
         },
         {-1}},
        {"pick default negative",
         [](ScriptAssembler& a) { a.PushValue(-1).PushList({7}).PushValue(3).PickDefault(); },
         {3}},
        {"drop list and value",
         [](ScriptAssembler& a) {
             // The two-item list and the 6 below it are removed together, which leaves only 5.
             a.PushValue(5).PushValue(6).PushList({1, 2}).DropListAndValue();
         },
         {5}},
        {"drop value", [](ScriptAssembler& a) { a.PushValue(5).PushValue(6).DropValue(); }, {5}},
        {"drop string and value",
         [](ScriptAssembler& a) {
             // The string argument and the 6 go together. The StringStackTop check in the loop
             // then confirms the string stack is back at its base.
             a.PushValue(5).PushValue(6).PushStringArgument("hello").DropStringAndValue();
         },
         {5}},
        {"skip dwords and no-op", [](ScriptAssembler& a) { a.SkipDwords(1, -1).NoOp().PushValue(3); }, {3}},
        {"jump 0 goes on", [](ScriptAssembler& a) { a.Emit(115, {0}).PushValue(7); }, {7}},
        {"jump over",
         [](ScriptAssembler& a) { a.PushValue(1).Jump("end").PushValue(2).Label("end").PushValue(3); },
         {1, 3}},
        {"jump if true taken",
         [](ScriptAssembler& a) { a.PushValue(-1).JumpIfTrue("end").PushValue(2).Label("end").PushValue(3); },
         {3}},
        {"jump if true not taken",
         [](ScriptAssembler& a) { a.PushValue(0).JumpIfTrue("end").PushValue(2).Label("end").PushValue(3); },
         {2, 3}},
        {"jump if false taken",
         [](ScriptAssembler& a) { a.PushValue(0).JumpIfFalse("end").PushValue(2).Label("end").PushValue(3); },
         {3}},
        {"jump if false not taken",
         [](ScriptAssembler& a) { a.PushValue(4).JumpIfFalse("end").PushValue(2).Label("end").PushValue(3); },
         {2, 3}},
        {"backward jump loops",
         [](ScriptAssembler& a) {
             // Local 0 is incremented before each test, so the loop runs with 1, 2, 3, 4 and 5 and
             // exits when 5 < 5 fails. The last push then gives 5.
             a.Label("top")
                 .IncVariable(Local(0))
                 .PushVariable(Local(0))
                 .PushValue(5)
                 .Less()
                 .JumpIfTrue("top")
                 .PushVariable(Local(0));
         },
         {5}},
    };
    // All cases reuse script slot 1 and the same fixture; SCOPED_TRACE tags any failure with the
    // case name.
    for (const StackCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunPadded(c.code), c.stack);
        // 1 is the string stack's empty level: a run that leaves no strings must end there.
        EXPECT_EQ(StringStackTop(), 1);
    }
}

// Trace: global 20 is written 11 and incremented to 12. Local 3 is written 22 and decremented to
// 21. RawRef 0xC003 reads local 3 again, giving 21. Room local 256 holds 33. RawRef 0x1000
// discards its write and reads as 0. The increment through RawRef 0x2000 changes none of the
// values read.
TEST_P(CoreOpcodeTest, VariableOpcodesResolveEveryKindOfReference) {
    const ScriptCode code = [](ScriptAssembler& a) {
        a.PushValue(11)
            .WriteVariable(Global(20))
            .PushValue(22)
            .WriteVariable(Local(3))
            .PushValue(33)
            .WriteVariable(RoomLocal(256))
            .PushValue(44)
            .WriteVariable(RawRef(0x1000))  // names no variable: discarded
            .IncVariable(Global(20))
            .DecVariable(Local(3))
            .IncVariable(RawRef(0x2000))
            .PushVariable(Global(20))
            .PushVariable(Local(3))
            .PushVariable(RawRef(0xC003))  // bit 14 wins
            .PushVariable(RoomLocal(256))
            .PushVariable(RawRef(0x1000));
    };
    EXPECT_EQ(RunPadded(code), (std::vector<int32_t>{12, 21, 21, 33, 0}));
    // The global is also read directly from the machine, outside the script, to confirm the
    // increment was stored.
    EXPECT_EQ(GetGlobalVar(20), 12);
}

TEST_F(OpsCoreTest, PushStringPutsTheTextOnTheStringStack) {
    ScriptAssembler a;
    a.PushString("abc");
    Run(a);
    // Pushing "abc" moves the string stack top from its empty level 1 to 5.
    EXPECT_EQ(StringStackTop(), 5);
    char text[16];
    // A -1 goes on the value stack before PopString copies out at most 15 characters of the text
    // the script pushed.
    PushValue(-1);
    PopString(text, 15);
    EXPECT_STREQ(text, "abc");
}

TEST_P(CoreOpcodeTest, ArrayElementOpcodes) {
    // Variable 30 holds a 3 x 4 array of 32-bit elements.
    DimArray(30, kArrayLong, 0, 2, 0, 3);
    const ScriptCode code = [](ScriptAssembler& a) {
        a.PushValue(2)
            .PushValue(-5)
            .WriteArray(Global(30))
            .PushValue(1)
            .PushValue(3)
            .PushValue(77)
            .WriteArray2(Global(30))
            .PushValue(2)
            .IncArray(Global(30))
            .PushValue(2)
            .IncArray(Global(30))
            .PushValue(0)
            .DecArray(Global(30))
            .PushValue(2)
            .ReadArray(Global(30))
            .PushValue(1)
            .PushValue(3)
            .ReadArray2(Global(30))
            .PushValue(0)
            .ReadArray(Global(30));
    };
    // Trace: element 2 is written -5, then incremented twice to -3. Element [1][3] is written 77.
    // Element 0 is decremented from 0 to -1. The three reads give -3, 77 and -1.
    EXPECT_EQ(RunPadded(code), (std::vector<int32_t>{-3, 77, -1}));
}

TEST_P(CoreOpcodeTest, FatalCases) {
    DimArray(30, kArrayLong, 0, 2, 0, 3);
    struct Case {
        const char* name;
        std::function<void(ScriptAssembler&)> code;
        std::string message;
    };
    // Lists of 129 and 101 items are each over the limit of the opcode they are used with below;
    // both report the same message.
    std::vector<int32_t> tooLong(129, 1);
    std::vector<int32_t> hundredOne(101, 1);
    // Locals run 0 to 24 and room locals 0 to 256. An increment of an out-of-range local reports
    // (r), since it reads before it writes. Variable 31 was never dimensioned, so it holds a zero
    // array handle. A single-index read is checked against the 0...3 bound, so index 4 fails.
    const Case cases[] = {
        {"divide by zero", [](ScriptAssembler& a) { a.PushValue(1).PushValue(0).Div(); }, "Divide by zero"},
        {"modulus by zero", [](ScriptAssembler& a) { a.PushValue(1).PushValue(0).Mod(); }, "Modulus by zero"},
        {"dup_n 17", [](ScriptAssembler& a) { a.DupN(17); }, "dup_n() too many entries"},
        {"pick at count",
         [](ScriptAssembler& a) {
             a.PushValue(2).PushList({7, 8}).Pick();
         },
         "pick out of range"},
        {"pick negative",
         [](ScriptAssembler& a) {
             a.PushValue(-1).PushList({7, 8}).Pick();
         },
         "pick out of range"},
        {"in stack list of 129", [&](ScriptAssembler& a) { a.PushValue(1).PushList(tooLong).InStackList(); },
         "Too many items in stack list"},
        {"in list of 101", [&](ScriptAssembler& a) { a.PushValue(1).PushList(hundredOne).InList(); },
         "Too many items in stack list"},
        {"local 25", [](ScriptAssembler& a) { a.PushVariable(Local(25)); },
         "Local variable 25 out of range(r) (min 0, max 24)"},
        {"local 25 written", [](ScriptAssembler& a) { a.PushValue(1).WriteVariable(Local(25)); },
         "Local variable 25 out of range(w) (min 0, max 24)"},
        {"local 25 incremented", [](ScriptAssembler& a) { a.IncVariable(Local(25)); },
         "Local variable 25 out of range(r) (min 0, max 24)"},
        {"room local 257", [](ScriptAssembler& a) { a.PushVariable(RoomLocal(257)); },
         "Room local variable 257 out of range(r) (min 0, max 256)"},
        {"global past the count",
         [](ScriptAssembler& a) { a.PushValue(1).WriteVariable(Global(VariableCount())); },
         "Variable " + std::to_string(VariableCount()) + " out of range(w) (min 0, max " +
             std::to_string(VariableCount() - 1) + ")"},
        {"value stack underflow", [](ScriptAssembler& a) { a.PushValue(1).Add(); }, "Value stack underflow"},
        {"array read past its row", [](ScriptAssembler& a) { a.PushValue(4).ReadArray(Global(30)); },
         "Array read 1[0][4] out of bounds, dim[0...2][0...3]"},
        {"array read from a zero handle", [](ScriptAssembler& a) { a.PushValue(0).ReadArray(Global(31)); },
         "Read from zeroed array pointer 31"},
        {"array read with nothing to pop", [](ScriptAssembler& a) { a.ReadArray(Global(30)); },
         "Value stack underflow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole message must match, numbers and bounds included, and the machine is reset
        // after every case.
        EXPECT_EQ(RunPaddedFatal(c.code), c.message);
    }
}

TEST_F(OpsCoreTest, RunningOffTheEndOfTheCodeIsFatal) {
    ScriptAssembler a;
    a.PushValue(1);  // no end-script: the next fetch lies past the code
    PutScript(1, a);
    // The script holds only a push, so after it the fetch of the next opcode falls at PC 10, the
    // end of the 10-byte code.
    EXPECT_EQ(FatalMessage([] { StartScript(1, 0, 0, 0, nullptr); }),
              "Script PC 10 outside its code (1 bytes wanted, size 10)");

    // The earlier fatal run left the scheduler mid-script, so it is reset before the next script
    // starts.
    ResetScheduler();
    ScriptAssembler b;
    b.Emit(115, {-100});
    PutScript(2, b);
    EXPECT_EQ(FatalMessage([] { StartScript(2, 0, 0, 0, nullptr); }),
              "Script PC -89 outside its code (1 bytes wanted, size 11)");

    ResetScheduler();
    ScriptAssembler c;
    c.Byte(2).Byte(1);  // a double word cut off by the end of the code
    PutScript(3, c);
    EXPECT_EQ(FatalMessage([] { StartScript(3, 0, 0, 0, nullptr); }),
              "Script PC 9 outside its code (4 bytes wanted, size 10)");
}

// For each build the table is rebuilt. Every opcode number must then agree in three ways: the
// machine's illegal check, the table entry being OpIllegal, and the opcode map having no entry.
TEST_F(OpsCoreTest, TheTableMatchesTheOpcodeMapInEveryBuild) {
    for (BuildId build : kAllBuilds) {
        SelectBuild(build);
        InitOpcodeTable();
        testenv::InstallScriptControlStandIns();
        for (int op = 0; op < kNumOpcodes; ++op) {
            SCOPED_TRACE(op);
            EXPECT_EQ(IsIllegalOpcode(op), testkit::IsIllegalOpcode(op));
            EXPECT_EQ(OpcodeTable[op] == OpIllegal, testkit::IsIllegalOpcode(op));
            EXPECT_EQ(testkit::FindOpcode(op, build) == nullptr, testkit::IsIllegalOpcode(op));
        }
        // Every illegal entry reports its own number.
        for (uint8_t op : testkit::IllegalOpcodes()) {
            ScriptAssembler a;
            a.Byte(op);
            EXPECT_EQ(RunFatal(a), "Drisk Opcode " + std::to_string(op) + " illegal");
            ResetScheduler();
            InitOpcodeTable();
            testenv::InstallScriptControlStandIns();
        }
    }
    // The loop leaves the last build's table in place, so k99r is selected and its table rebuilt
    // before every core opcode is checked as built.
    SelectBuild(BuildId::k99r);
    InitOpcodeTable();
    // Every core opcode is built.
    for (const OpcodeEntry& entry : kCoreOpcodes)
        EXPECT_TRUE(IsOpcodeBuilt(entry.opcode)) << int(entry.opcode);
}

}  // namespace
