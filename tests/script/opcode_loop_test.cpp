// The run loop performs the core opcodes inline and hands everything else,
// and every core opcode whose checks do not pass inline, to the opcode
// table. Each program below runs twice: once with the inline loop, once
// with every opcode through the table. Both runs must end alike: the same stack, the same variables, the
// same fatal report at the same PC and opcode.
#include "script/opcode_loop.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "script/arrays.h"
#include "script/ops_core.h"
#include "script/scheduler.h"
#include "script/variables.h"
#include "tests/script/script_machine_env.h"

namespace {

using testkit::FatalMessage;
using testkit::Global;
using testkit::Local;
using testkit::RawRef;
using testkit::RoomLocal;
using testkit::ScriptAssembler;
using testkit::VarRef;

constexpr int kResultVar = 20;  // globals 20..23 hold the programs' results

struct Outcome {
    std::vector<int32_t> stack;
    std::vector<int32_t> results;
    std::string fatal;
    int32_t pc = 0;
    int opcode = 0;

    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os) {
    *os << "stack {";
    for (int32_t v : o.stack) *os << v << ",";
    *os << "} results {";
    for (int32_t v : o.results) *os << v << ",";
    *os << "} fatal \"" << o.fatal << "\" pc " << o.pc << " opcode " << o.opcode;
}

struct Program {
    const char* name;
    std::function<void(ScriptAssembler&)> code;
    bool endScript = true;  // append an end-script
    std::vector<int32_t> stack;
    std::string fatal;  // empty: none expected
    // Bytes after the code in the script's glob, outside the size that its
    // header gives the code: a read past the code's end finds them.
    testkit::Bytes trailer = {};
};

class OpcodeLoopTest : public testenv::ScriptMachineTest {
protected:
    // Script 1: its header gives the code's size, and the trailer follows.
    static void PutScriptWithTrailer(const testkit::Bytes& code, const testkit::Bytes& trailer) {
        const auto size = static_cast<uint32_t>(code.size() + 8);
        uint8_t* p = AllocateGlob(kGlobScript, 1, static_cast<int32_t>(size + trailer.size()));
        std::memcpy(p, "SCRP", 4);
        WriteBigEndianLong(p + 4, size);
        std::memcpy(p + 8, code.data(), code.size());
        if (!trailer.empty()) std::memcpy(p + size, trailer.data(), trailer.size());
    }

    Outcome Run(const Program& p, bool throughTable) {
        ResetScheduler();
        testenv::InstallScriptControlStandIns();
        ResetScriptStacks();
        UseInlineOpcodes(!throughTable);
        for (int v = kResultVar; v < kResultVar + 4; ++v) SetGlobalVar(v, 0);
        ScriptAssembler a;
        p.code(a);
        if (p.endScript) a.EndScript();
        PutScriptWithTrailer(a.Finish(), p.trailer);
        Outcome o;
        o.fatal = FatalMessage([] { StartScript(1, 0, 0, 0, nullptr); });
        UseInlineOpcodes(true);
        o.pc = CurrentScriptPC();
        o.opcode = CurrentOpcode();
        for (int i = GetStackDepth(); i > 0; --i) o.stack.insert(o.stack.begin(), PopValue());
        for (int v = kResultVar; v < kResultVar + 4; ++v) o.results.push_back(GetGlobalVar(v));
        return o;
    }

    void Check(const Program& p) {
        SCOPED_TRACE(p.name);
        const Outcome inlined = Run(p, false);
        const Outcome table = Run(p, true);
        EXPECT_EQ(inlined, table);
        EXPECT_EQ(inlined.fatal, p.fatal.empty() ? "<no fatal error>" : p.fatal);
        if (p.fatal.empty()) {
            EXPECT_EQ(inlined.stack, p.stack);
        }
    }
};

TEST_F(OpcodeLoopTest, ProgramsEndAlikeInlineAndThroughTheTable) {
    const Program programs[] = {
        {"sum loop",
         [](ScriptAssembler& a) {
             a.PushByte(10)
                 .WriteVariable(Local(1))
                 .Label("top")
                 .PushVariable(Local(0))
                 .PushVariable(Local(1))
                 .Less()
                 .JumpIfFalse("done")
                 .PushVariable(Local(2))
                 .PushVariable(Local(0))
                 .Add()
                 .WriteVariable(Local(2))
                 .IncVariable(Local(0))
                 .Jump("top")
                 .Label("done")
                 .PushVariable(Local(2));
         },
         true,
         {45},
         ""},
        {"every kind of reference, in pairs",
         [](ScriptAssembler& a) {
             a.PushByte(7)
                 .WriteVariable(RoomLocal(3))
                 .PushByte(8)
                 .WriteVariable(RawRef(0xC004))
                 .PushByte(9)
                 .WriteVariable(Global(kResultVar + 1))
                 .DecVariable(RawRef(0x5004))
                 .IncVariable(RoomLocal(3))
                 .IncVariable(RawRef(0x1000))
                 .PushByte(1)
                 .WriteVariable(RawRef(0x2000))
                 .PushVariable(Local(4))
                 .PushVariable(RoomLocal(3))
                 .PushVariable(Global(kResultVar + 1))
                 .PushVariable(RawRef(0xC004))
                 .PushVariable(RawRef(0x3000))
                 .PushVariable(Local(4));
         },
         true,
         {7, 8, 9, 7, 0, 7},
         ""},
        {"stack shuffles between inline and table opcodes",
         [](ScriptAssembler& a) {
             a.PushWord(-2)
                 .PushDword(100000)
                 .Dup()
                 .Add()
                 .PushValue(3)
                 .PushList({1, 3})
                 .InList()
                 .Select()
                 .PushValue(5)
                 .Not()
                 .Pop()
                 .PushValue(1)
                 .PushValue(2)
                 .PushValue(3)
                 .DupN(2)
                 .DropValue()
                 .Mul()
                 .Sub()
                 .PushValue(17)
                 .PushValue(5)
                 .Mod()
                 .PushValue(-17)
                 .PushValue(5)
                 .Div()
                 .ShiftLeft()
                 .PushValue(6)
                 .PushValue(3)
                 .Xor()
                 .BitAnd()
                 .PushValue(0)
                 .LogicalOr()
                 .NoOp();
         },
         true,
         {200000, 1, -4, 0},
         ""},
        {"comparisons feeding both conditional jumps",
         [](ScriptAssembler& a) {
             // Each comparison with each jump, taken and not taken, shifts
             // one bit into result 0.
             const std::function<ScriptAssembler&(ScriptAssembler&)> comparisons[] = {
                 [](ScriptAssembler& s) -> ScriptAssembler& { return s.Equal(); },
                 [](ScriptAssembler& s) -> ScriptAssembler& { return s.NotEqual(); },
                 [](ScriptAssembler& s) -> ScriptAssembler& { return s.Greater(); },
                 [](ScriptAssembler& s) -> ScriptAssembler& { return s.Less(); },
                 [](ScriptAssembler& s) -> ScriptAssembler& { return s.LessEqual(); },
                 [](ScriptAssembler& s) -> ScriptAssembler& { return s.GreaterEqual(); },
             };
             int label = 0;
             for (const auto& compare : comparisons)
                 for (int left : {1, 2, 3})
                     for (bool ifTrue : {false, true}) {
                         const std::string skip = "skip" + std::to_string(label++);
                         a.PushVariable(Global(kResultVar))
                             .PushByte(2)
                             .Mul()
                             .WriteVariable(Global(kResultVar));
                         a.PushByte(left).PushByte(2);
                         compare(a);
                         if (ifTrue)
                             a.JumpIfTrue(skip);
                         else
                             a.JumpIfFalse(skip);
                         a.IncVariable(Global(kResultVar)).Label(skip);
                     }
         },
         true,
         {},
         ""},
        {"binary results written to other than locals",
         [](ScriptAssembler& a) {
             a.PushByte(3)
                 .PushByte(4)
                 .Add()
                 .WriteVariable(Global(kResultVar))
                 .PushByte(5)
                 .PushByte(6)
                 .Mul()
                 .WriteVariable(RoomLocal(1))
                 .PushVariable(RoomLocal(1))
                 .PushVariable(Global(kResultVar));
         },
         true,
         {30, 7},
         ""},
        {"a decrement's jump out of the code",
         [](ScriptAssembler& a) { a.DecVariable(Local(0)).Emit(115, {300}).NoOp().NoOp().NoOp(); },
         true,
         {},
         "Script PC 314 outside its code (1 bytes wanted, size 18)"},
        {"a comparison last before the end",
         [](ScriptAssembler& a) { a.PushByte(1).PushByte(2).Less(); },
         true,
         {1},
         ""},
        {"value stack overflow",
         [](ScriptAssembler& a) {
             for (int i = 0; i < kValueStackSize; ++i) a.PushByte(i & 0xFF);
             a.PushVariable(Local(0));
         },
         true,
         {},
         "Value stack overflow"},
        {"value stack underflow in a binary opcode",
         [](ScriptAssembler& a) { a.PushByte(1).Add(); },
         true,
         {},
         "Value stack underflow"},
        {"value stack underflow in a write",
         [](ScriptAssembler& a) { a.WriteVariable(Local(0)).NoOp(); },
         true,
         {},
         "Value stack underflow"},
        {"global out of range",
         [](ScriptAssembler& a) { a.PushByte(1).WriteVariable(Global(0xFFF)).NoOp().NoOp().NoOp(); },
         true,
         {},
         "Variable 4095 out of range(w) (min 0, max " + std::to_string(VariableCount() - 1) + ")"},
        {"divide by zero",
         [](ScriptAssembler& a) { a.PushByte(1).PushByte(0).Div().NoOp().NoOp(); },
         true,
         {},
         "Divide by zero"},
        {"a comparison's jump out of the code",
         [](ScriptAssembler& a) { a.PushByte(2).PushByte(1).Less().Emit(93, {-100}).NoOp().NoOp().NoOp(); },
         true,
         {},
         "Script PC -84 outside its code (1 bytes wanted, size 20)"},
        {"a taken jump out of the code",
         [](ScriptAssembler& a) { a.PushByte(0).Emit(93, {200}).NoOp().NoOp().NoOp().NoOp(); },
         true,
         {},
         "Script PC 213 outside its code (1 bytes wanted, size 18)"},
        {"running off the end after inline opcodes",
         [](ScriptAssembler& a) { a.PushByte(1).PushByte(2).Add().PushWord(3); },
         false,
         {},
         "Script PC 16 outside its code (1 bytes wanted, size 16)"},
    };
    for (const Program& p : programs) Check(p);
}

// A variable push, a second push, an operation and what takes its result
// run as one statement inline: every operation with each kind of second
// operand and each consumer ends as it does through the table.
TEST_F(OpcodeLoopTest, StatementsEndAlikeInlineAndThroughTheTable) {
    const int operations[] = {20, 21, 22, 14, 15, 16, 17, 18, 19, 23, 48, 49};
    enum Consumer { kWrite, kWriteRoomLocal, kJumpIfTrue, kJumpIfFalse, kNone };
    int label = 0;
    for (int op : operations)
        for (bool secondIsVariable : {false, true})
            for (Consumer consumer : {kWrite, kWriteRoomLocal, kJumpIfTrue, kJumpIfFalse, kNone}) {
                const std::string name = "opcode " + std::to_string(op) +
                                         (secondIsVariable ? " var " : " byte ") + std::to_string(consumer);
                const std::string skip = "skip" + std::to_string(label++);
                Program p{name.c_str(),
                          [&](ScriptAssembler& a) {
                              a.PushDword(-7).WriteVariable(Local(1)).PushByte(3).WriteVariable(
                                  Global(kResultVar + 1));
                              for (int left : {1, 3}) {
                                  a.PushByte(left).WriteVariable(Local(0)).PushVariable(Local(0));
                                  if (secondIsVariable)
                                      a.PushVariable(Global(kResultVar + 1));
                                  else
                                      a.PushByte(3);
                                  a.Emit(op);
                                  if (consumer == kWrite) a.WriteVariable(Local(2)).PushVariable(Local(2));
                                  if (consumer == kWriteRoomLocal)
                                      a.WriteVariable(RoomLocal(2)).PushVariable(RoomLocal(2));
                                  if (consumer == kJumpIfTrue) a.JumpIfTrue(skip + std::to_string(left));
                                  if (consumer == kJumpIfFalse) a.JumpIfFalse(skip + std::to_string(left));
                                  if (consumer == kJumpIfTrue || consumer == kJumpIfFalse)
                                      a.PushByte(left).Label(skip + std::to_string(left));
                              }
                              a.NoOp().NoOp().NoOp().NoOp().NoOp().NoOp();
                          },
                          true,
                          {},
                          ""};
                SCOPED_TRACE(name);
                EXPECT_EQ(Run(p, false), Run(p, true));
                EXPECT_EQ(Run(p, false).fatal, "<no fatal error>");
            }
}

// Array reads run inline take later elements of a row straight from it
// until the next table call: they end as through the table, whatever the
// variable holds by then.
TEST_F(OpcodeLoopTest, ArrayReadsEndAlikeInlineAndThroughTheTable) {
    DimArray(30, kArrayLong, 0, 0, 0, 9);
    for (int i = 0; i < 10; ++i) WriteArray(30, 0, i, i * i - 20);
    DimArray(31, kArrayByte, 0, 0, 0, 4);
    for (int i = 0; i < 5; ++i) WriteArray(31, 0, i, 200 + i);
    DimArray(32, kArrayWord, 0, 1, 0, 3);
    WriteArray(32, 0, 2, -5);
    const int32_t number30 = ArrayNumberOf(GetGlobalVar(30));
    const auto pad = [](ScriptAssembler& a) { a.NoOp().NoOp().NoOp().NoOp().NoOp().NoOp(); };
    const Program programs[] = {
        {"a sum over a row, then other arrays and other holders",
         [&](ScriptAssembler& a) {
             a.PushByte(0).WriteVariable(Local(0)).PushByte(0).WriteVariable(Local(2));
             a.Label("top").PushVariable(Local(0)).PushByte(10).Less().JumpIfFalse("done");
             a.PushVariable(Local(2))
                 .PushVariable(Local(0))
                 .ReadArray(Global(30))
                 .Add()
                 .WriteVariable(Local(2));
             a.PushVariable(Local(0)).PushByte(1).Add().WriteVariable(Local(0)).Jump("top");
             a.Label("done").PushVariable(Local(2));
             a.PushByte(4).ReadArray(Global(31)).PushByte(2).ReadArray(Global(32));
             a.PushVariable(Global(31)).WriteVariable(Local(5)).PushByte(1).ReadArray(Local(5));
             a.PushVariable(Global(30)).WriteVariable(Local(5)).PushByte(9).ReadArray(Local(5));
             pad(a);
         },
         true,
         {85, 204, -5, 201, 61},
         ""},
        {"a read past the row after one inside it",
         [&](ScriptAssembler& a) {
             a.PushByte(0).ReadArray(Global(30)).PushByte(10).ReadArray(Global(30));
             pad(a);
         },
         true,
         {},
         "Array read " + std::to_string(number30) + "[0][10] out of bounds, dim[0...0][0...9]"},
        {"a read after the holder was emptied",
         [&](ScriptAssembler& a) {
             a.PushVariable(Global(30)).WriteVariable(Local(5)).PushByte(0).ReadArray(Local(5));
             a.PushByte(0).WriteVariable(Local(5)).PushByte(0).ReadArray(Local(5));
             pad(a);
         },
         true,
         {},
         "Read from zeroed array pointer 16389"},
    };
    for (const Program& p : programs) Check(p);
}

// A statement far from the end of the code is checked once as a whole; near
// the end, part by part. Each loop below ends the code with its last jump
// and 0 to 18 bytes after it, so that each of its statements runs at every
// distance from the end, both ways.
TEST_F(OpcodeLoopTest, LoopsEndAlikeAtEveryDistanceFromTheEndOfTheCode) {
    DimArray(30, kArrayLong, 0, 0, 0, 9);
    for (int i = 0; i < 10; ++i) WriteArray(30, 0, i, 7 * i - 3);
    DimArray(31, kArrayWord, 0, 0, 0, 3);  // i = 4 lies past the row
    DimArray(32, kArrayByte, 0, 0, 1, 4);  // 4 - i = 0 lies before it
    const auto i = Local(0), s = Local(2);
    struct Body {
        const char* name;
        std::function<void(ScriptAssembler&)> code;
        int32_t sum;  // s after the loop, i running 0..4
        bool fatal = false;
    };
    const Body bodies[] = {
        {"s = s + i", [&](ScriptAssembler& a) { a.PushVariable(s).PushVariable(i).Add().WriteVariable(s); },
         10},
        {"s = s + a[i]",
         [&](ScriptAssembler& a) {
             a.PushVariable(s).PushVariable(i).ReadArray(Global(30)).Add().WriteVariable(s);
         },
         7 * 10 - 15},
        {"s = s - a[i] * 2, the product pushed",
         [&](ScriptAssembler& a) {
             a.PushVariable(s).PushVariable(i).ReadArray(Global(30)).PushByte(2).Mul().Sub().WriteVariable(s);
         },
         -2 * (7 * 10 - 15)},
        {"if (i == 2) s = s - 1",
         [&](ScriptAssembler& a) {
             a.PushVariable(i).PushByte(2).Equal().JumpIfFalse("skip");
             a.PushVariable(s).PushByte(1).Sub().WriteVariable(s).Label("skip");
         },
         -1},
        {"s = s + b[i], past the row's end at last",
         [&](ScriptAssembler& a) {
             a.PushVariable(s).PushVariable(i).ReadArray(Global(31)).Add().WriteVariable(s);
         },
         0, true},
        {"j = 4 - i; s = s + c[j], before the row's start at last",
         [&](ScriptAssembler& a) {
             a.PushByte(4).PushVariable(i).Sub().WriteVariable(Local(5));
             a.PushVariable(s).PushVariable(Local(5)).ReadArray(Global(32)).Add().WriteVariable(s);
         },
         0, true},
    };
    for (const Body& body : bodies)
        for (int after = 0; after <= 18; ++after) {
            const std::string name = std::string(body.name) + ", " + std::to_string(after) + " bytes after";
            const Program p{name.c_str(),
                            [&](ScriptAssembler& a) {
                                a.PushByte(0).WriteVariable(i).PushByte(0).WriteVariable(s).Jump("top");
                                a.Label("done").PushVariable(s).WriteVariable(Global(kResultVar)).EndScript();
                                a.Label("top").PushVariable(i).PushByte(5).Less().JumpIfFalse("done");
                                body.code(a);
                                a.PushVariable(i).PushByte(1).Add().WriteVariable(i).Jump("top");
                                for (int b = 0; b < after; ++b) a.NoOp();
                            },
                            false,
                            {},
                            ""};
            SCOPED_TRACE(name);
            const Outcome inlined = Run(p, false);
            EXPECT_EQ(inlined, Run(p, true));
            if (body.fatal) {
                EXPECT_NE(inlined.fatal.find("out of bounds"), std::string::npos) << inlined.fatal;
            } else {
                EXPECT_EQ(inlined.fatal, "<no fatal error>");
                EXPECT_EQ(inlined.results[0], body.sum);
            }
        }
}

// A statement last in the code, with nothing or a few bytes after it,
// runs off the end: inline, it reads nothing past the code and ends with
// the same report.
TEST_F(OpcodeLoopTest, StatementsLastInTheCodeRunOffItsEndAlike) {
    DimArray(30, kArrayLong, 0, 0, 0, 9);
    const std::function<void(ScriptAssembler&)> statements[] = {
        [](ScriptAssembler& a) {
            a.PushVariable(Local(0)).PushVariable(Local(1)).Add().WriteVariable(Local(2));
        },
        [](ScriptAssembler& a) {
            a.PushVariable(Local(0)).PushByte(1).Less().JumpIfFalse("next").Label("next");
        },
        [](ScriptAssembler& a) {
            a.PushVariable(Local(0))
                .PushVariable(Local(1))
                .ReadArray(Global(30))
                .Add()
                .WriteVariable(Local(2));
        },
        [](ScriptAssembler& a) { a.PushVariable(Local(0)).PushByte(4).Mul(); },
        // Opcodes one by one, each of them in the last bytes of the code
        // at some distance: operands in an order that matters.
        [](ScriptAssembler& a) {
            a.PushByte(9).PushByte(4).Sub().PushByte(2).ShiftLeft().WriteVariable(Local(2));
            a.PushWord(300).PushByte(7).Greater().PushByte(5).Sub().WriteVariable(Local(3));
            a.PushDword(-5).PushByte(2).Mod().Dup().IncVariable(Local(4)).WriteVariable(Local(5));
        },
        [](ScriptAssembler& a) { a.PushByte(9).PushByte(4).Sub(); },
        [](ScriptAssembler& a) { a.PushByte(9).PushByte(4).GreaterEqual(); },
    };
    for (size_t n = 0; n < std::size(statements); ++n)
        for (int after = 0; after <= 6; ++after) {
            const std::string name =
                "statement " + std::to_string(n) + ", " + std::to_string(after) + " bytes after";
            const Program p{name.c_str(),
                            [&](ScriptAssembler& a) {
                                // A read first, so that the array's row is in hand.
                                a.PushByte(3).WriteVariable(Local(1));
                                a.PushVariable(Local(1)).ReadArray(Global(30)).Pop();
                                statements[n](a);
                                for (int b = 0; b < after; ++b) a.NoOp();
                            },
                            false,
                            {},
                            "<compare>"};
            SCOPED_TRACE(name);
            const Outcome inlined = Run(p, false);
            EXPECT_EQ(inlined, Run(p, true));
            EXPECT_NE(inlined.fatal.find("outside its code"), std::string::npos) << inlined.fatal;
        }
}

// A statement whose jump back is cut by the end of the code: the jump's
// second offset byte lies past the end. The byte there, were it read, would
// complete a jump to an end-script at the start; the run must instead end
// with the report of the fetch past the end, as through the table.
TEST_F(OpcodeLoopTest, AStatementWhoseJumpIsCutByTheEndReadsNothingPastIt) {
    DimArray(30, kArrayLong, 0, 0, 0, 9);
    constexpr int kJump = 115;
    const std::function<void(ScriptAssembler&)> statements[] = {
        [](ScriptAssembler& a) {
            a.PushVariable(Local(0)).PushVariable(Local(1)).Add().WriteVariable(Local(2));
        },
        [](ScriptAssembler& a) { a.PushVariable(Local(0)).PushByte(1).Sub().WriteVariable(Local(2)); },
        [](ScriptAssembler& a) {
            a.PushVariable(Local(0))
                .PushVariable(Local(1))
                .ReadArray(Global(30))
                .Add()
                .WriteVariable(Local(2));
        },
    };
    for (size_t n = 0; n < std::size(statements); ++n)
        for (int lead = 0; lead < 3; ++lead) {
            const std::string name = "statement " + std::to_string(n) + " after " + std::to_string(lead);
            const Program p{name.c_str(),
                            [&](ScriptAssembler& a) {
                                a.Jump("start").EndScript().Label("start");
                                a.PushByte(3).WriteVariable(Local(1));
                                a.PushVariable(Local(1)).ReadArray(Global(30)).Pop();  // the row in hand
                                for (int b = 0; b < lead; ++b) a.NoOp();
                                statements[n](a);
                                // Its target, with 0xFF as the offset's second byte: 3.
                                const auto at = static_cast<int>(a.Here());
                                a.Byte(kJump).Byte(256 + 3 - (at + 3));
                            },
                            false,
                            {},
                            "<compare>",
                            {0xFF, 0xFF, 0xFF}};
            SCOPED_TRACE(name);
            const Outcome inlined = Run(p, false);
            EXPECT_EQ(inlined, Run(p, true));
            EXPECT_NE(inlined.fatal.find("outside its code"), std::string::npos) << inlined.fatal;
        }
}

// References at the edges of each kind of variable, in every place of a
// statement that runs as one (first and second operand, the written
// variable, the array's holder), and values at the edges of 32 bits, end
// as through the table: the same values, or the same fatal report at the
// same PC. The globals are sized so that their last window is partly used.
TEST_F(OpcodeLoopTest, EdgeReferencesAndValuesInStatementsEndAlike) {
    constexpr int kGlobals = 300;  // windows 0 (256) and 1 (44 of 256)
    AllocateScriptVariables(kGlobals, 10);
    DimArray(30, kArrayLong, 0, 0, 0, 9);
    for (int i = 0; i < 10; ++i) WriteArray(30, 0, i, i + 100);
    const VarRef references[] = {
        Global(0),      Global(255),    Global(256),    Global(kGlobals - 1), Global(kGlobals),
        Global(0x1FF),  Global(0xFFF),  RawRef(0x1000), RawRef(0x2FFF),       Local(0),
        Local(24),      Local(25),      RawRef(0x4100), RawRef(0x7018),       RawRef(0xC000 + 3),
        RawRef(0xF0FF), RoomLocal(0),   RoomLocal(255), RoomLocal(256),       RoomLocal(257),
        RawRef(0xB100), RawRef(0x80FF),
    };
    // Whether the accessors take the reference without a fatal report: then
    // the program gives it its value first, else the statement is the first
    // to use it and must make the report.
    const auto accepted = [](VarRef ref) {
        const DecodedVarRef d = DecodeVarRef(ref.raw);
        switch (d.kind) {
            case kVarGlobal:
                return d.index < VariableCount();
            case kVarLocal:
                return d.index < kNumLocals;
            case kVarRoomLocal:
                return d.index <= kRoomLocalMax;
            default:
                return true;
        }
    };
    enum Place { kFirst, kSecond, kWritten, kHolder };
    const auto pad = [](ScriptAssembler& a) {
        for (int b = 0; b < 20; ++b) a.NoOp();
    };
    for (const VarRef ref : references)
        for (Place place : {kFirst, kSecond, kWritten, kHolder})
            for (int32_t value : {5, INT32_MAX, INT32_MIN}) {
                const std::string name = "reference " + std::to_string(ref.raw) + " place " +
                                         std::to_string(place) + " value " + std::to_string(value);
                const Program p{
                    name.c_str(),
                    [&](ScriptAssembler& a) {
                        // The holder place reads a[first]: the value is then
                        // the array's handle, else an operand.
                        if (accepted(ref) && place == kHolder) a.PushVariable(Global(30)).WriteVariable(ref);
                        if (accepted(ref) && place != kHolder) a.PushDword(value).WriteVariable(ref);
                        a.PushDword(value).WriteVariable(Local(1)).PushByte(3).WriteVariable(Local(6));
                        for (int round = 0; round < 2; ++round) {
                            a.PushVariable(place == kFirst ? ref : Local(1));
                            if (place == kHolder)
                                a.PushVariable(Local(6)).ReadArray(ref);
                            else
                                a.PushVariable(place == kSecond ? ref : Local(6));
                            a.Emit(round == 0 ? 20 : 22);  // add, then mul: both wrap
                            a.WriteVariable(place == kWritten ? ref : Local(4));
                            a.PushVariable(place == kWritten ? ref : Local(4))
                                .WriteVariable(Global(kResultVar + round));
                        }
                        pad(a);
                    },
                    true,
                    {},
                    "<compare>"};
                SCOPED_TRACE(name);
                const Outcome inlined = Run(p, false);
                EXPECT_EQ(inlined, Run(p, true));
                // A reference that names no variable holds no array.
                const bool holdsNothing = place == kHolder && DecodeVarRef(ref.raw).kind == kVarNone;
                EXPECT_EQ(inlined.fatal == "<no fatal error>", accepted(ref) && !holdsNothing)
                    << inlined.fatal;
            }
    // The windows followed the new globals: a reference past the old count
    // now reaches a variable.
    ScriptAssembler a;
    a.PushByte(9).WriteVariable(Global(kGlobals - 1)).PushVariable(Global(kGlobals - 1)).PushByte(1).Add();
    a.WriteVariable(Global(kResultVar));
    StartAsScript1(a);
    EXPECT_EQ(GetGlobalVar(kResultVar), 10);
}

// The two pushes of a statement that runs as one need room for both on the
// value stack, as they do one by one.
TEST_F(OpcodeLoopTest, StatementsAtTheTopOfTheValueStackEndAlike) {
    for (int filled : {kValueStackSize - 3, kValueStackSize - 2, kValueStackSize - 1}) {
        for (bool written : {false, true}) {
            const std::string name = std::to_string(filled) + (written ? " written" : " pushed");
            const Program p{name.c_str(),
                            [&](ScriptAssembler& a) {
                                for (int v = 0; v < filled; ++v) a.PushByte(v & 0xFF);
                                a.PushVariable(Local(0)).PushVariable(Local(1)).Sub();
                                if (written) a.WriteVariable(Local(2));
                                for (int b = 0; b < 20; ++b) a.NoOp();
                            },
                            true,
                            {},
                            "<compare>"};
            SCOPED_TRACE(name);
            const Outcome inlined = Run(p, false);
            EXPECT_EQ(inlined, Run(p, true));
            EXPECT_EQ(inlined.fatal,
                      filled + 2 > kValueStackSize ? "Value stack overflow" : "<no fatal error>");
        }
    }
}

TEST_F(OpcodeLoopTest, TheComparisonProgramSetsTheBitsOfItsOutcomes) {
    // Result 0 of the comparison program, computed here: a bit is set where
    // the jump was not taken. The 36 bits wrap around as the script's
    // multiplications do.
    uint32_t expected = 0;
    const std::function<bool(int, int)> comparisons[] = {
        [](int a, int b) { return a == b; }, [](int a, int b) { return a != b; },
        [](int a, int b) { return a > b; },  [](int a, int b) { return a < b; },
        [](int a, int b) { return a <= b; }, [](int a, int b) { return a >= b; },
    };
    ScriptAssembler a;
    int label = 0;
    for (const auto& compare : comparisons)
        for (int left : {1, 2, 3})
            for (bool ifTrue : {false, true}) {
                expected = expected * 2 + (compare(left, 2) != ifTrue ? 1 : 0);
                const std::string skip = "skip" + std::to_string(label++);
                a.PushVariable(Global(kResultVar)).PushByte(2).Mul().WriteVariable(Global(kResultVar));
                a.PushByte(left).PushByte(2).Emit(14 + static_cast<int>(&compare - comparisons));
                if (ifTrue)
                    a.JumpIfTrue(skip);
                else
                    a.JumpIfFalse(skip);
                a.IncVariable(Global(kResultVar)).Label(skip);
            }
    a.EndScript();
    PutScript(1, a);
    SetGlobalVar(kResultVar, 0);
    StartScript(1, 0, 0, 0, nullptr);
    EXPECT_EQ(GetGlobalVar(kResultVar), static_cast<int32_t>(expected));
}

TEST_F(OpcodeLoopTest, AReplacedCoreEntryIsCalled) {
    OpcodeTable[20] = [] {
        PopValue();
        PopValue();
        PushValue(99);
    };
    ScriptAssembler a;
    a.PushByte(1).PushByte(2).Add().WriteVariable(Global(kResultVar)).EndScript();
    PutScript(1, a);
    StartScript(1, 0, 0, 0, nullptr);
    EXPECT_EQ(GetGlobalVar(kResultVar), 99);
}

}  // namespace
