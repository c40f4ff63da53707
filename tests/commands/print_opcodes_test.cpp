// The print and talk opcodes run by scripts: slot settings, texts from the
// code, the talk actor and the defaults kept between 254 and 255.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "gfx/charset.h"
#include "gfx/print_slots.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/globs.h"
#include "testkit/charset_builder.h"
#include "testkit/fatal_text.h"
#include "testkit/game_builder.h"
#include "testkit/script_assembler.h"
#include "testkit/test_env.h"
#include "tests/world/builder_game_test.h"
#include "world/actors.h"
#include "world/camera.h"
#include "world/room_change.h"
#include "world/talk_text.h"

namespace {

using testkit::GameBuilder;
using testkit::Global;
using testkit::ScriptAssembler;

constexpr const char* kBase = "printgame";
constexpr int kResult = 160;

// 'A' and 'B' four pixels wide.
testkit::Bytes Charset() {
    testkit::CharsetSpec spec;
    for (char c : std::string("AB")) {
        testkit::GlyphSpec g;
        g.code = static_cast<uint8_t>(c);
        g.width = 4;
        g.height = 8;
        g.pixels.assign(32, 1);
        spec.glyphs.push_back(g);
    }
    return testkit::MakeCharset(spec);
}

class PrintOpcodesTest : public BuilderGameTest {
protected:
    PrintOpcodesTest() : BuilderGameTest("printops") {}
    void Start() {
        GameBuilder g(kBase, folder);
        g.AddRoom(1, "hall");
        ScriptAssembler boot;
        boot.EndScript();
        g.AddScript(1, boot.Finish());
        g.AddGlob(kGlobCharset, 1, Charset());
        // Talkie 1 says "AB"; talkie 2 has no text.
        g.AddGlob(kGlobTalkie, 1,
                  testkit::MakeContainer("TLKE", {testkit::MakeBlock("TEXT", {'A', 'B', 0, 'B'})}));
        g.AddGlob(kGlobTalkie, 2, testkit::MakeContainer("TLKE", {testkit::MakeBlock("SBNG", {1})}));
        StartGame(g, kBase, 2 << 20);
        EnterRoom(1, 0, 0);
        LoadCharset(1);
        SetCharset(1);
        for (int slot : {0, 1}) ResetPrintSlot(slot);
        // A camera at rest: talk waits while the camera moves.
        RememberCameraPosition();
    }
};

TEST_F(PrintOpcodesTest, TextFromTheCodePrintsAndTheScriptContinuesAfterIt) {
    Start();
    // The first glyph loads the charset: the heap may move the script's code
    // while the text is printed.
    NukeGlob(kGlobCharset, 1);
    ScriptAssembler a;
    a.PrintText(254).PushWord(100).PushWord(50).PrintText(65).PrintText(75, {"AB"});
    a.PushByte(7).WriteVariable(Global(kResult));
    RunCode(a);
    EXPECT_EQ(GetGlobalVar(kResult), 7);
    EXPECT_EQ(GetPrintSlot(1).defaultX, 108);
    EXPECT_EQ(GetPrintSlot(1).defaultY, 50);
    EXPECT_TRUE(GetTextState().shown);
}

TEST_F(PrintOpcodesTest, PrintEgoWithTheNarratorKeepsTheColour) {
    Start();
    SetGlobalVar(kVarFollowedActor, kNarrator);
    const int32_t colour = GetPrintSlot(0).defaultColour;
    ScriptAssembler a;
    a.PrintEgo(254).PrintEgo(75, {"AB"});
    RunCode(a);
    EXPECT_EQ(GetGlobalVar(kVarTalkingActor), kNarrator);
    EXPECT_EQ(GetPrintSlot(0).colour, colour);
    EXPECT_EQ(TalkStateByte(), kTalkAllShown);
}

TEST_F(PrintOpcodesTest, OneColourSetsOnlyTheSlotColour) {
    Start();
    const int32_t before = CharsetColorArray(1)[1];
    ScriptAssembler a;
    a.PushByte(9).PushByte(1).PrintText(249);
    RunCode(a);
    EXPECT_EQ(GetPrintSlot(1).colour, 9);
    EXPECT_EQ(CharsetColorArray(1)[1], before);
}

TEST_F(PrintOpcodesTest, SettingsBetween254And255BecomeTheDefaults) {
    Start();
    ScriptAssembler a;
    a.PrintText(254)
        .PushWord(30)
        .PushWord(40)
        .PrintText(65)
        .PushWord(300)
        .PrintText(67)
        .PrintText(69)
        .PrintText(255);
    RunCode(a);
    ResetPrintSlot(1);
    const PrintSlot& s = GetPrintSlot(1);
    EXPECT_EQ(s.x, 30);
    EXPECT_EQ(s.y, 40);
    EXPECT_EQ(s.rightLimit, 300);
    EXPECT_EQ(s.centred, 1);
}

TEST_F(PrintOpcodesTest, FormatAndTalkOpcodesConsumeTheirOperands) {
    Start();
    MutableActorRecord(3).room = 1;
    MutableActorRecord(3).talkColour = 12;
    ScriptAssembler a;
    a.PushByte(5).PushByte(1).PushByte(2).PushByte(2).PrintDebug(194, {"%d %d %d"});
    a.PushByte(3).TalkActor("AB");
    a.PushByte(7).WriteVariable(Global(kResult));
    RunCode(a);
    EXPECT_EQ(GetGlobalVar(kResult), 7);
    EXPECT_EQ(GetStackDepth(), 0);
    EXPECT_EQ(GetGlobalVar(kVarTalkingActor), 3);
    EXPECT_EQ(GetPrintSlot(0).colour, 12);
}

// Frames count the talk off: five characters at 4 jiffies each after the 60
// of the piece, 3 jiffies a frame. The frame's variable 46 holds a script
// waiting for the message until the talk has ended and its text is erased.
TEST_F(PrintOpcodesTest, AScriptWaitsForTheTalkToEndOverTheFrames) {
    Start();
    auto frame = [&] {
        clock->Advance(50);
        EngineTick();
    };
    frame();
    ScriptAssembler a;
    a.PushByte(kNarrator).TalkActor("ABABA").WaitFor(169).PushByte(7).WriteVariable(Global(kResult));
    RunCode(a);
    for (int n = 1; n <= 26; ++n) frame();
    EXPECT_EQ(GetGlobalVar(kVarMessageActive), kTalkAllShown);
    EXPECT_TRUE(IsTalkTextShown());
    EXPECT_NE(GetGlobalVar(kResult), 7);
    frame();
    EXPECT_FALSE(IsTalkTextShown());
    EXPECT_NE(GetGlobalVar(kResult), 7);
    frame();
    EXPECT_EQ(GetGlobalVar(kVarMessageActive), kTalkIdle);
    EXPECT_EQ(GetGlobalVar(kResult), 7);
}

// A shown actor put into another room while it talks ends its talk.
TEST_F(PrintOpcodesTest, ATalkerPutIntoAnotherRoomStopsTalking) {
    Start();
    MutableActorRecord(3).room = 1;
    MutableActorRecord(3).shown = 1;
    ScriptAssembler a;
    a.PushByte(3).TalkActor("AB");
    a.PushByte(3).PushWord(100).PushWord(100).PushByte(2).Emit(127);
    RunCode(a);
    EXPECT_EQ(TalkStateByte(), kTalkIdle);
    EXPECT_EQ(GetGlobalVar(kVarTalkingActor), 0);
    EXPECT_FALSE(IsTalkTextShown());
}

// The system message shows its text in dialog 4083 as it is, never as a
// format, and the answer goes to global variable 0.
TEST_F(PrintOpcodesTest, SystemMessageShowsItsTextInTheMessageDialog) {
    Start();
    SetGlobalVar(0, 99);
    testkit::ClearDialogs();
    ScriptAssembler a;
    a.PrintSystem(254).PrintSystem(75, {"50%d %s %n"});
    RunCode(a);
    ASSERT_EQ(testkit::Dialogs().size(), 1u);
    EXPECT_EQ(testkit::Dialogs()[0].id, 4083);
    EXPECT_EQ(testkit::Dialogs()[0].text, "50%d %s %n");
    EXPECT_EQ(GetGlobalVar(0), 0);
}

// The text of a talkie's "TEXT" block is printed up to its zero; a talkie
// without one is reported by the block finder.
TEST_F(PrintOpcodesTest, TalkieTextIsPrintedFromItsTextBlock) {
    Start();
    ScriptAssembler a;
    a.PrintText(254).PushWord(100).PushWord(50).PrintText(65).PushByte(1).PrintText(225);
    RunCode(a);
    EXPECT_EQ(GetPrintSlot(1).defaultX, 108);
    ScriptAssembler b;
    b.PushByte(2).PrintText(225);
    EXPECT_THAT(testkit::FatalMessage([&] { RunCode(b); }), testing::StartsWith("Unable to find block TEXT"));
}

}  // namespace
