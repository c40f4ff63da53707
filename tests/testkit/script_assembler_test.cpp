/*
 * Tests the test kit's opcode encoding table and script assembler. The table must give each of the
 * 256 opcodes either an encoding or an illegal mark, with sub-opcode families listing distinct
 * sub-opcodes. Opcode 105 differs by build, and the named assembler methods plus the generic
 * emitters reach every legal opcode. The assembler tests compare exact output bytes for operand
 * forms, shortest pushes, label-resolved jumps and raw data. They also check the invalid_argument
 * thrown on misuse, the build-dependent sub-opcodes, and that the text form assembles to the same
 * bytes as the method calls and names the failing line.
 */
#include "testkit/script_assembler.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>

#include "script/opcodes.h"

namespace {

using testkit::Arg;
using testkit::Bytes;
using testkit::FindOpcode;
using testkit::Global;
using testkit::Local;
using testkit::OpcodeEncoding;
using testkit::RawRef;
using testkit::RoomLocal;
using testkit::ScriptAssembler;
using testkit::SubopPolicy;
using testkit::Target;

// --- The encoding table ---

TEST(OpcodeEncodingsTest, EveryOpcodeIsKnownOrIllegalButNotBoth) {
    int illegal = 0;
    for (int op = 0; op < 256; ++op) {
        const OpcodeEncoding* e = FindOpcode(op);
        bool isIllegal = testkit::IsIllegalOpcode(op);
        // Each opcode must be exactly one of known or illegal.
        EXPECT_NE(e != nullptr, isIllegal) << "opcode " << op;
        if (isIllegal) ++illegal;
        if (e == nullptr) continue;
        EXPECT_EQ(e->opcode, op);
        EXPECT_EQ(e->name.substr(0, 2), "Op") << op;
        EXPECT_NO_THROW(testkit::ParseLayout(e->operands)) << e->name;
        // A family reads its sub-opcode right after the opcode byte.
        if (e->HasSubop()) {
            EXPECT_TRUE(e->operands.empty()) << e->name;
            EXPECT_FALSE(e->subops.empty()) << e->name;
            std::set<int> seen;
            for (const auto& s : e->subops) {
                // insert returns false in .second when a sub-opcode was already seen, which marks
                // a duplicate.
                EXPECT_TRUE(seen.insert(s.subop).second) << e->name << " lists " << int(s.subop) << " twice";
                EXPECT_NO_THROW(testkit::ParseLayout(s.operands)) << e->name << " " << int(s.subop);
            }
        } else {
            EXPECT_TRUE(e->subops.empty()) << e->name;
        }
    }
    // Counted in the loop and compared with the list, so both must give 23.
    EXPECT_EQ(illegal, 23);
    EXPECT_EQ(testkit::IllegalOpcodes().size(), 23u);
    // Numbers outside 0..255 find nothing rather than wrapping.
    EXPECT_EQ(FindOpcode(-1), nullptr);
    EXPECT_EQ(FindOpcode(256), nullptr);
}

TEST(OpcodeEncodingsTest, LookupByNameWithOrWithoutPrefix) {
    ASSERT_NE(FindOpcode("OpJump"), nullptr);
    EXPECT_EQ(FindOpcode("OpJump")->opcode, 115);
    // The "Op" prefix may be left out, but the rest of the name must match exactly, so "jump"
    // finds nothing.
    EXPECT_EQ(FindOpcode("SpriteCommand")->opcode, 38);
    EXPECT_EQ(FindOpcode("OpEndScriptAlt")->opcode, 101);  // 189 shares the name
    EXPECT_EQ(FindOpcode(189)->name, "OpEndScriptAlt");
    EXPECT_EQ(FindOpcode("jump"), nullptr);
    EXPECT_EQ(FindOpcode("OpNoSuchThing"), nullptr);
}

TEST(OpcodeEncodingsTest, SystemWindowSubopcodesDifferInBrelt90r) {
    ASSERT_EQ(testkit::OpcodesDifferingByBuild().size(), 1u);
    EXPECT_EQ(testkit::OpcodesDifferingByBuild()[0], 105);
    // Only build k90r differs: there opcode 105 has sub-opcode 60 instead of 63.
    const OpcodeEncoding* now = FindOpcode(105, BuildId::k99r);
    const OpcodeEncoding* old = FindOpcode(105, BuildId::k90r);
    EXPECT_NE(now->FindSubop(63), nullptr);
    EXPECT_EQ(now->FindSubop(60), nullptr);
    EXPECT_EQ(old->FindSubop(63), nullptr);
    EXPECT_NE(old->FindSubop(60), nullptr);
    // Other builds get the very same table entry as k99r, compared by pointer.
    EXPECT_EQ(FindOpcode(105, BuildId::k80), now);
    for (int op = 0; op < 256; ++op) {
        if (op == 105) continue;
        // Apart from 105, both builds share each entry.
        EXPECT_EQ(FindOpcode(op, BuildId::k90r), FindOpcode(op, BuildId::k99r)) << op;
    }
}

TEST(OpcodeEncodingsTest, LayoutSizes) {
    EXPECT_EQ(testkit::LayoutMinimumSize(""), 0);
    // Layout letters add their minimum sizes: b 1, w 2, c 2, r 2, d 4.
    EXPECT_EQ(testkit::LayoutMinimumSize("bwcrd"), 1 + 2 + 2 + 2 + 4);
    // A string's minimum is its closing zero byte.
    EXPECT_EQ(testkit::LayoutMinimumSize("s"), 1);
    EXPECT_EQ(testkit::LayoutMinimumSize("jo"), 2 + 3);
    // An unknown letter such as 'x' makes the layout invalid.
    EXPECT_THROW(testkit::ParseLayout("bx"), std::invalid_argument);
}

// The named methods carry the opcode numbers of the table, and together with
// the generic emitters they reach every legal opcode.
TEST(OpcodeEncodingsTest, NamedMethodsMatchTheTable) {
    // Opcodes with operands have methods written by hand: every such core
    // opcode (PushByte, WriteVariable, Jump, ...) and these of other families.
    std::set<int> reached = {43, 44, 57, 94, 96, 149, 186, 187, 212, 213, 227, 189};
// Turns the core opcode list macro into a list of numbers.
#define CORE_NUMBER(number, name, handler) number,
    for (int op : {BRELT_CORE_OPCODES(CORE_NUMBER)}) {
        const OpcodeEncoding* e = FindOpcode(op);
        ASSERT_NE(e, nullptr) << op;
        // Only core opcodes with operands count here; operand-free ones must come from the plain
        // or family method lists below.
        if (!e->operands.empty()) reached.insert(op);
    }
#undef CORE_NUMBER
    // A generated method's name must equal the table name without "Op", carry no operands, match
    // family or plain, and reach its opcode only once.
    auto check = [&](std::string_view method, int op, bool family) {
        const OpcodeEncoding* e = FindOpcode(op);
        ASSERT_NE(e, nullptr) << method;
        EXPECT_EQ(e->name.substr(2), method) << op;
        EXPECT_EQ(e->HasSubop(), family) << method;
        EXPECT_TRUE(e->operands.empty()) << method;
        EXPECT_TRUE(reached.insert(op).second) << method << " reached twice";
    };
#define CHECK_PLAIN(name, op) check(#name, op, false);
    BRELT_PLAIN_OPCODES(CHECK_PLAIN)
#undef CHECK_PLAIN
#define CHECK_FAMILY(name, op) check(#name, op, true);
    BRELT_FAMILY_OPCODES(CHECK_FAMILY)
#undef CHECK_FAMILY
    for (int op = 0; op < 256; ++op) {
        // The opcodes reached must be exactly the legal ones: none missed, none illegal.
        EXPECT_EQ(reached.count(op) == 1, FindOpcode(op) != nullptr) << op;
    }
}

// --- Byte-exact output ---

struct EncodingCase {
    const char* what;
    // Calls the assembler methods under test on a fresh assembler.
    std::function<void(ScriptAssembler&)> build;
    Bytes expected;
};

TEST(ScriptAssemblerTest, EncodesOperandFormsAndSubopcodes) {
    // 16- and 32-bit values are little-endian. References encode as: Global(300) gives 2C 01,
    // Local(5) gives 05 40, RoomLocal(256) gives 00 81, and RawRef(0x1000) is written unchanged.
    // Strings end with a zero byte. Family methods write the sub-opcode right after the opcode.
    const EncodingCase cases[] = {
        {"byte", [](auto& a) { a.PushByte(255); }, {0x00, 0xFF}},
        {"word sign", [](auto& a) { a.PushWord(-1); }, {0x01, 0xFF, 0xFF}},
        {"word pattern", [](auto& a) { a.PushWord(0x8001); }, {0x01, 0x01, 0x80}},
        {"dword", [](auto& a) { a.PushDword(0x12345678); }, {0x02, 0x78, 0x56, 0x34, 0x12}},
        {"dword negative", [](auto& a) { a.PushDword(-2); }, {0x02, 0xFE, 0xFF, 0xFF, 0xFF}},
        {"global", [](auto& a) { a.PushVariable(Global(300)); }, {0x03, 0x2C, 0x01}},
        {"local", [](auto& a) { a.WriteVariable(Local(5)); }, {0x43, 0x05, 0x40}},
        {"room-local", [](auto& a) { a.IncVariable(RoomLocal(256)); }, {0x4F, 0x00, 0x81}},
        {"raw reference", [](auto& a) { a.DecVariable(RawRef(0x1000)); }, {0x57, 0x00, 0x10}},
        {"array element", [](auto& a) { a.WriteArray2(Global(7)); }, {0x4B, 0x07, 0x00}},
        {"string", [](auto& a) { a.PushString("ab"); }, {0x04, 'a', 'b', 0x00}},
        {"empty string", [](auto& a) { a.PushString(""); }, {0x04, 0x00}},
        {"count", [](auto& a) { a.DupN(3); }, {0x0A, 0x03, 0x00}},
        {"two dwords", [](auto& a) { a.SkipDwords(1, -1); }, {0x4C, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"two references", [](auto& a) { a.IntersectSegments(Global(1), Local(2)); }, {0x39, 1, 0, 2, 0x40}},
        {"start mode", [](auto& a) { a.StartScript(testkit::kStartRecursive); }, {0x5E, 195}},
        {"chain mode", [](auto& a) { a.ChainScriptCycle(testkit::kStartFreezeResistant); }, {0x2C, 199}},
        {"plain", [](auto& a) { a.Add().Sub().EndScript(); }, {0x14, 0x15, 0x66}},
        {"alternative end", [](auto& a) { a.Emit(189); }, {0xBD}},
        {"talk text", [](auto& a) { a.TalkEgo("yo"); }, {0xBB, 'y', 'o', 0x00}},
        {"sub-opcode", [](auto& a) { a.SpriteCommand(57); }, {0x26, 0x39}},
        {"print text", [](auto& a) { a.PrintText(75, {"hi"}); }, {0xB5, 0x4B, 'h', 'i', 0x00}},
        {"print format", [](auto& a) { a.PrintActor(194, {"%d"}); }, {0xB8, 0xC2, '%', 'd', 0x00}},
        {"print setting", [](auto& a) { a.PrintLine(65); }, {0xB4, 0x41}},
        {"dim selector", [](auto& a) { a.DimArray(7, {Global(3)}); }, {0xBC, 0x07, 0x03, 0x00}},
        {"undim", [](auto& a) { a.DimArray(204, {Local(1)}); }, {0xBC, 0xCC, 0x01, 0x40}},
        {"sort", [](auto& a) { a.SortArray(129, {Local(0)}); }, {0x3A, 0x81, 0x00, 0x40}},
        {"bounds", [](auto& a) { a.ArrayBounds(2, {Global(4)}); }, {0x63, 0x02, 0x04, 0x00}},
        {"bounds without reference", [](auto& a) { a.ArrayBounds(0); }, {0x63, 0x00}},
        {"three references", [](auto& a) { a.ArrayCommand(138, {Global(1), Global(2), Global(3)}); },
         {0xA4, 0x8A, 1, 0, 2, 0, 3, 0}},
        {"copy references", [](auto& a) { a.ArrayCommand(127, {Global(1), Local(2)}); },
         {0xA4, 0x7F, 1, 0, 2, 0x40}},
        {"no reference", [](auto& a) { a.ArrayCommand(206); }, {0xA4, 0xCE}},
        {"draw shuffled", [](auto& a) { a.DrawShuffled(RoomLocal(1)); }, {0xE3, 0x01, 0x80}},
        {"file array", [](auto& a) { a.ReadFile(8, {0}); }, {0xDB, 0x08, 0x00}},
        {"file word", [](auto& a) { a.WriteFile(5); }, {0xDC, 0x05}},
        {"any draw-line value", [](auto& a) { a.DrawLine(99); }, {0xE0, 0x63}},
        {"ignored sub-opcode", [](auto& a) { a.GetPixel(220); }, {0xE1, 0xDC}},
        {"generic", [](auto& a) { a.Op(156, 172).Emit(3, {Local(24)}); }, {0x9C, 0xAC, 0x03, 0x18, 0x40}},
    };
    for (const EncodingCase& c : cases) {
        ScriptAssembler a;
        c.build(a);
        EXPECT_EQ(a.Finish(), c.expected) << c.what;
    }
}

TEST(ScriptAssemblerTest, StackHelpersPickTheShortestPush) {
    ScriptAssembler a;
    // 5 fits a byte push and -3 a word push (FD FF). 70000 needs a dword push (0x00011170). The
    // count 3 is pushed last as a byte.
    a.PushList({5, -3, 70000});
    EXPECT_EQ(a.Finish(), (Bytes{0x00, 5, 0x01, 0xFD, 0xFF, 0x02, 0x70, 0x11, 0x01, 0x00, 0x00, 3}));

    ScriptAssembler b;
    // An empty list pushes only its count 0. -32769 falls below the word range, so it is pushed as
    // a dword. The string argument is followed by a word push of -1.
    b.PushList({}).PushValue(-32769).PushStringArgument("x");
    EXPECT_EQ(b.Finish(), (Bytes{0x00, 0, 0x02, 0xFF, 0x7F, 0xFF, 0xFF, 0x04, 'x', 0, 0x01, 0xFF, 0xFF}));
}

// --- Jumps and labels ---

TEST(ScriptAssemblerTest, JumpOffsetsCountFromTheByteAfterTheOffset) {
    ScriptAssembler a;
    // The jump at 0..2 to label 0 gives 0 - 3 = -3 (FD FF); the next jump at 3..5 to label 6 gives
    // 0.
    a.Label("self").Jump("self");  // runs itself again
    a.Jump("next").Label("next");  // continues with the next instruction
    EXPECT_EQ(a.Finish(), (Bytes{0x73, 0xFD, 0xFF, 0x73, 0x00, 0x00}));
    EXPECT_EQ(a.LabelOffset("self"), 0u);
    EXPECT_EQ(a.LabelOffset("next"), 6u);
}

TEST(ScriptAssemblerTest, LoopWithForwardAndBackwardJumps) {
    ScriptAssembler a;
    a.Label("top")               // 0
        .PushVariable(Local(0))  // 0..2
        .PushByte(10)            // 3..4
        .Less()                  // 5
        .JumpIfFalse("done")     // 6..8: offset 18 - 9 = 9, label not yet defined
        .IncVariable(Local(0))   // 9..11
        .Jump("top")             // 12..14: offset 0 - 15 = -15
        .JumpIfTrue("top")       // 15..17: offset 0 - 18 = -18
        .Label("done")           // 18
        .EndScript();
    Bytes code = a.Finish();
    Bytes expected = {0x03, 0x00, 0x40, 0x00, 10, 0x11, 0x5D, 0x09, 0x00, 0x4F, 0x00, 0x40,
                      0x73, 0xF1, 0xFF, 0x5C, 0xEE, 0xFF, 0x66};
    EXPECT_EQ(code, expected);
}

TEST(ScriptAssemblerTest, OverrideAndWaitForActorCarryJumps) {
    ScriptAssembler a;
    a.BeginOverride("after")  // 0: 149, 1: 115, 2..3 offset
        .BreakHere()          // 4
        .EndOverride()        // 5
        .Label("after")       // 6
        .Label("again")
        .PushByte(3)          // 6..7
        .WaitForActor("again");  // 8, 9, 10..11: offset 6 - 12 = -6
    // Override, breaking, waiting and the label arithmetic traced in the comments above.
    EXPECT_EQ(a.Finish(), (Bytes{0x95, 0x73, 0x02, 0x00, 0x6C, 0x96, 0x00, 3, 0xA9, 0xA8, 0xFA, 0xFF}));
}

TEST(ScriptAssemblerTest, LiteralOffsetsAndRawBytes) {
    ScriptAssembler a;
    // Emit takes a literal jump offset. Op gives a family opcode, its sub-opcode and operands.
    // Byte, Word, Dword, Ref and Text write raw data with no opcode.
    a.Emit(115, {-3}).Op(169, 168, {0}).Byte(38).Byte(200).Word(-2).Dword(0xFFFFFFFFll).Ref(Local(1)).Text("a");
    // Offset writes a 16-bit offset to a label, resolved at Finish like a jump's: here 0.
    a.Byte(115).Offset("x").Label("x");
    EXPECT_EQ(a.Finish(), (Bytes{0x73, 0xFD, 0xFF, 0xA9, 0xA8, 0, 0, 38, 200, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF,
                                 0xFF, 0x01, 0x40, 'a', 0, 0x73, 0x00, 0x00}));
}

TEST(ScriptAssemblerTest, FinishCanBeRepeatedAfterMoreCode) {
    ScriptAssembler a;
    a.Jump("later");
    // Finish throws while any label is still undefined and leaves the code so far in place.
    EXPECT_THROW(a.Finish(), std::invalid_argument);
    a.PushByte(1).Label("later");
    // The jump at 0..2 now reaches the label at 5: 5 - 3 = 2.
    EXPECT_EQ(a.Finish(), (Bytes{0x73, 0x02, 0x00, 0x00, 1}));
}

// --- Misuse ---

TEST(ScriptAssemblerTest, RefusesMisuse) {
    // Every case must throw invalid_argument, whether from a method, Finish, LabelOffset or a
    // reference constructor that range-checks its number.
    const std::pair<const char*, std::function<void(ScriptAssembler&)>> cases[] = {
        {"undefined label", [](auto& a) { a.Jump("nowhere").Finish(); }},
        {"label twice", [](auto& a) { a.Label("x").Label("x"); }},
        {"empty label", [](auto& a) { a.Label(""); }},
        {"offset beyond 16 bits",
         [](auto& a) {
             a.Jump("far");
             // The 32768 filler instructions push the forward distance past the largest signed
             // 16-bit offset, so Finish must refuse it.
             for (int i = 0; i < 32768; ++i) a.NoOp();
             a.Label("far").Finish();
         }},
        {"unknown label offset", [](auto& a) { a.LabelOffset("x"); }},
        {"illegal opcode", [](auto& a) { a.Emit(5); }},
        {"family through Emit", [](auto& a) { a.Emit(38); }},
        {"plain through Op", [](auto& a) { a.Op(20, 1); }},
        {"undefined fatal sub-opcode", [](auto& a) { a.SpriteCommand(200); }},
        {"undefined dim selector", [](auto& a) { a.DimArray(8, {Global(1)}); }},
        {"missing operand", [](auto& a) { a.DimArray(7); }},
        {"extra operand", [](auto& a) { a.SpriteCommand(57, {1}); }},
        {"wrong kind", [](auto& a) { a.Emit(3, {12}); }},
        {"text as reference", [](auto& a) { a.ArrayCommand(7, {"g"}); }},
        {"byte too large", [](auto& a) { a.PushByte(256); }},
        {"byte negative", [](auto& a) { a.PushByte(-1); }},
        {"word too large", [](auto& a) { a.PushWord(65536); }},
        {"dword too large", [](auto& a) { a.PushDword(0x100000000ll); }},
        {"literal offset too large", [](auto& a) { a.Emit(115, {40000}); }},
        {"zero inside a text", [](auto& a) { a.PushString(std::string("a\0b", 3)); }},
        {"global beyond 12 bits", [](auto&) { Global(4096); }},
        {"local beyond 12 bits", [](auto&) { Local(4096); }},
        {"negative variable", [](auto&) { RoomLocal(-1); }},
    };
    for (const auto& [what, f] : cases) {
        ScriptAssembler a;
        EXPECT_THROW(f(a), std::invalid_argument) << what;
    }
}

TEST(ScriptAssemblerTest, BuildDecidesTheSystemWindowSubopcodes) {
    ScriptAssembler now(BuildId::k99r);
    ScriptAssembler old(BuildId::k90r);
    // The build given to the assembler decides which sub-opcodes SystemWindow accepts.
    EXPECT_THROW(now.SystemWindow(60), std::invalid_argument);
    EXPECT_THROW(old.SystemWindow(63), std::invalid_argument);
    now.SystemWindow(63);
    old.SystemWindow(60);
    EXPECT_EQ(now.Finish(), (Bytes{105, 63}));
    EXPECT_EQ(old.Finish(), (Bytes{105, 60}));
}

// --- Text form ---

TEST(ScriptAssemblerTest, TextFormMatchesTheMethods) {
    ScriptAssembler text;
    // The text syntax uses "name:" labels, ';' comments, L, G, R and # for local, global,
    // room-local and raw references, quoted strings with escapes, and .byte, .word and .dword
    // directives. Opcode names may drop the "Op" prefix, as PushByte shows.
    text.Assemble(R"(
        ; count local 0 up to 10
        top:
          OpPushVariable L0
          PushByte 10
          OpLess
          OpJumpIfFalse done      ; forward
          OpIncVariable L0
          OpJump top
        done:
          OpPrintText 75 "a\"b\x7Fn"
          OpArrayCommand 127 G1 R2
          OpDecVariable #0x1000
          OpPushDword -2
          OpWaitFor 168 -4
          OpBeginOverride done
          .byte 38 200
          .word -1
          .dword 0x01020304
          OpEndScript
    )");
    ScriptAssembler api;
    api.Label("top").PushVariable(Local(0)).PushByte(10).Less().JumpIfFalse("done").IncVariable(Local(0));
    // R2 in the text corresponds to RoomLocal(2) here.
    api.Jump("top").Label("done").PrintText(75, {"a\"b\x7Fn"}).ArrayCommand(127, {Global(1), RoomLocal(2)});
    api.DecVariable(RawRef(0x1000)).PushDword(-2).Op(169, 168, {-4}).BeginOverride("done");
    api.Byte(38).Byte(200).Word(-1).Dword(0x01020304).EndScript();
    EXPECT_EQ(text.Finish(), api.Finish());
}

TEST(ScriptAssemblerTest, TextFormErrorsNameTheLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"OpAdd\nOpNoSuchOp", "line 2"},
        {"OpPushByte", "line 1"},
        {"\n\nOpPushVariable 12", "line 3"},
        {"OpPrintText 75 \"open", "line 1"},
        {"OpSpriteCommand", "line 1"},
        {"OpAdd\nOpSpriteCommand 200", "line 2"},
        {"x: OpAdd", "line 1"},
        {"OpPushString abc", "line 1"},
        {".byte 300", "line 1"},
    };
    for (const auto& [source, where] : cases) {
        ScriptAssembler a;
        try {
            a.Assemble(source);
            ADD_FAILURE() << "no error for: " << source;
        } catch (const std::invalid_argument& e) {
            // rfind with position 0 checks that the message starts with the expected line prefix.
            EXPECT_EQ(std::string(e.what()).rfind(where, 0), 0u) << e.what();
        }
    }
}

}  // namespace
