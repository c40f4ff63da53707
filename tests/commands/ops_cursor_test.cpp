// The cursor command: its two counters as variables 19 and 20 see them, the
// warning of a cursor counted above 1, the user-input switch that lets the
// input script run, and the charset and its colours.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devices/cursors.h"
#include "devices/input.h"
#include "gfx/charset.h"
#include "gfx/print_slots.h"
#include "script/opcode_table.h"
#include "testkit/charset_builder.h"
#include "testkit/test_env.h"
#include "testkit/wiz_builder.h"
#include "tests/script/script_machine_env.h"

namespace {

using testkit::ScriptAssembler;

// Glob counts registered in SetUp; the charset 3 and image 2 that the tests allocate fall within
// these ranges.
constexpr int kCharsets = 6;
constexpr int kImages = 4;
constexpr int kInputScript = 2;

// Fixture giving each test an opcode table, charset and image glob types, and an empty dialog
// record. TearDown resets cursor, input, charset and print-slot state, so counters and slots set
// by one test do not carry into the next.
class OpsCursorTest : public testenv::ScriptMachineTest {
protected:
    void SetUp() override {
        ScriptMachineTest::SetUp();
        testenv::InstallScriptControlStandIns();
        InitOpcodeTable();
        RegisterGlobType(kGlobCharset, kCharsets);
        RegisterGlobType(kGlobImages, kImages);
        SetGlobalVar(kVarTransparentColour, 5);
        testkit::ClearDialogs();
    }
    void TearDown() override {
        ResetCursorState();
        ResetInput();
        ResetCharsets();
        ResetPrintSlots();
        ScriptMachineTest::TearDown();
    }

    // Runs the sub-opcodes one after the other, each as script 1.
    static void Commands(std::initializer_list<int> subops) {
        // Each sub-opcode runs as its own script before the next one starts, so the counters
        // accumulate across runs.
        for (int sub : subops) {
            ScriptAssembler a;
            a.CursorCommand(sub);
            StartAsScript1(std::move(a));
        }
    }
    static std::vector<int32_t> Counters() {
        // Order matches Case: the cursor counter first, then the user-input level.
        return {GetGlobalVar(kVarCursorShown), GetGlobalVar(kVarUserInput)};
    }
};

TEST_F(OpsCursorTest, CountersAsTheVariablesShowThem) {
    struct Case {
        std::initializer_list<int> subops;
        int32_t shown, input;
    };
    // The cases show 144/145 and 146/147 setting a counter to 1 or 0, while 148/149 and 150/151
    // step it by one. {151, 146, 151} ends at 0, not -1, because 146 sets the level to 1 before
    // the last decrement. {145, 151} leaves the cursor counter at 0, not -1.
    const Case cases[] = {
        {{144}, 1, 0},       {{144, 145}, 0, 0},      {{149, 149}, -2, 0},     {{144, 149, 149, 148}, 0, 0},
        {{146}, 0, 1},       {{150, 150, 150}, 0, 3}, {{150, 150, 147}, 0, 0}, {{151, 146, 151}, 0, 0},
        {{145, 151}, 0, -1},
    };
    for (const Case& c : cases) {
        // Both counters are reset for each case, since the device state outlives a script run.
        SetCursorShowCount(0);
        SetUserInputLevel(0);
        Commands(c.subops);
        EXPECT_EQ(Counters(), (std::vector<int32_t>{c.shown, c.input}))
            << "first sub-opcode " << *c.subops.begin();
        // The device counters themselves must agree with the variable copies.
        EXPECT_EQ(CursorShowCount(), c.shown);
        EXPECT_EQ(UserInputLevel(), c.input);
    }
    // Negative counts and a count of exactly 1 never raise the warning.
    EXPECT_TRUE(testkit::Dialogs().empty());
}

TEST_F(OpsCursorTest, CountingTheCursorAboveOneWarnsWithTheScriptNumber) {
    // From 0 the first step reaches 1, which stays silent; the second step, in the next script,
    // reaches 2 and warns.
    Commands({148});
    EXPECT_TRUE(testkit::Dialogs().empty());
    // The script goes on after the warning.
    ScriptAssembler a;
    a.CursorCommand(148);
    // The logged digit shows that execution continued past the warning.
    LogDigit(a, 1);
    StartAsScript1(std::move(a));
    ASSERT_EQ(testkit::Dialogs().size(), 1u);
    EXPECT_EQ(testkit::Dialogs()[0].text, "Warning: Cursor state greater than 1 in script 1");
    EXPECT_EQ(GetGlobalVar(kVarCursorShown), 2);
    EXPECT_EQ(Log(), 1);
}

TEST_F(OpsCursorTest, EverySubopcodeRefreshesBothVariables) {
    SetCursorShowCount(3);
    SetUserInputLevel(-2);
    // Sub-opcodes 0, 152 and 255 change neither counter, yet the variables overwritten with 77
    // come back as 3 and -2, so the write-back happens whatever the sub-opcode.
    for (int sub : {0, 152, 255}) {
        SetGlobalVar(kVarCursorShown, 77);
        SetGlobalVar(kVarUserInput, 77);
        Commands({sub});
        EXPECT_EQ(Counters(), (std::vector<int32_t>{3, -2})) << sub;
    }
}

TEST_F(OpsCursorTest, ImageCursorsMonochromeAndInColour) {
    ASSERT_TRUE(PC_InitCursorSubSystem());
    testkit::WizStateSpec state{.compression = 0, .width = 32, .height = 32};
    // A 32 by 32 uncompressed image filled with colour 17 is stored as image glob 2, the number
    // the scripts push.
    state.data.assign(32 * 32, 17);
    const testkit::Bytes image = testkit::MakeWizImage(state);
    std::memcpy(AllocateGlob(kGlobImages, 2, static_cast<int32_t>(image.size())), image.data(), image.size());

    struct Case {
        int sub;
        platform::CursorKind kind;
    };
    for (const Case& c :
         {Case{19, platform::CursorKind::kMonochrome}, Case{20, platform::CursorKind::kColour}}) {
        ScriptAssembler a;
        a.PushByte(2).CursorCommand(c.sub);
        StartAsScript1(std::move(a));
        ASSERT_NE(platform::GetCursorImage(GameCursor()), nullptr) << c.sub;
        EXPECT_EQ(platform::GetCursorImage(GameCursor())->kind, c.kind) << c.sub;
        // Both sub-opcodes pop the pushed image number.
        EXPECT_EQ(GetStackDepth(), 0);
    }
}

TEST_F(OpsCursorTest, SavedGamesKeepTheCountersAsLittleEndianWords) {
    SetUserInputLevel(0x01020304);
    SetCursorShowCount(-2);
    uint8_t input[kUserInputRegionBytes], shown[kCursorShowCountRegionBytes];
    SaveUserInputLevel(input);
    SaveCursorShowCount(shown);
    // 0x01020304 is stored low byte first as 4, 3, 2, 1. In two's complement, -2 is 0xFFFFFFFE, so
    // it is stored as 0xFE followed by three 0xFF.
    EXPECT_EQ(std::vector<uint8_t>(input, input + 4), (std::vector<uint8_t>{4, 3, 2, 1}));
    EXPECT_EQ(std::vector<uint8_t>(shown, shown + 4), (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}));
    // Zeroing the counters first shows that the loads restore them, rather than leftover values.
    SetUserInputLevel(0);
    SetCursorShowCount(0);
    LoadUserInputLevel(input);
    LoadCursorShowCount(shown);
    EXPECT_EQ(UserInputLevel(), 0x01020304);
    EXPECT_EQ(CursorShowCount(), -2);
}

TEST_F(OpsCursorTest, CursorsFromIdsAreFatal) {
    ScriptAssembler a;
    a.CursorCommand(153);
    EXPECT_EQ(RunFatal(std::move(a)), "Can't set cursors to ID.  Use images.\n");
}

TEST_F(OpsCursorTest, UserInputLetsTheInputScriptRun) {
    ScriptAssembler input;
    LogDigit(input, 7).EndScript();
    PutScript(kInputScript, input);
    SetGlobalVar(kVarInputScript, kInputScript);

    // A left click waits as the input code of the frame.
    auto click = [] {
        // Press and release of button 1 at (10, 20).
        InputOnButton(1, true, 1, 10, 20);
        InputOnButton(1, false, 1, 10, 20);
        ReadInput();
        RunInputScript();
    };
    click();
    // With the level at 0 the click is dropped: no input code is recorded and input script 2 does
    // not run.
    EXPECT_EQ(GetGlobalVar(kVarLastInputCode), 0);
    EXPECT_EQ(Log(), 0);

    Commands({146});
    click();
    EXPECT_EQ(GetGlobalVar(kVarLastInputCode), kInputLeftClick);
    EXPECT_EQ(Log(), 7);

    Commands({151});
    // After 151 brings the level back to 0, the script does not run again, so the log still holds
    // 7.
    click();
    EXPECT_EQ(Log(), 7);
}

TEST_F(OpsCursorTest, CharsetAndItsColoursForTheTextSlot) {
    const testkit::Bytes charset = testkit::MakeCharset({});
    uint8_t* p = AllocateGlob(kGlobCharset, 3, static_cast<int32_t>(charset.size()));
    std::memcpy(p, charset.data(), charset.size());

    ScriptAssembler a;
    // 156 pops charset 3; 157 pops the list 9, 8, 7 as the first colours of that charset.
    a.PushByte(3).CursorCommand(156).PushList({9, 8, 7}).CursorCommand(157);
    StartAsScript1(std::move(a));
    EXPECT_EQ(GetPrintSlot(1).defaultCharset, 3);
    EXPECT_EQ(GetGlobalVar(kVarCurrentCharset), 3);

    // Entries past the list stay 0, and the same row appears in the text state's colour map.
    std::vector<int32_t> want(kCharsetColours, 0);
    want[0] = 9;
    want[1] = 8;
    want[2] = 7;
    const int32_t* row = CharsetColorArray(3);
    EXPECT_EQ(std::vector<int32_t>(row, row + kCharsetColours), want);
    const int32_t* map = GetTextState().colourMap;
    EXPECT_EQ(std::vector<int32_t>(map, map + kCharsetColours), want);

    std::vector<int32_t> seventeen(17, 1);
    ScriptAssembler tooMany;
    // A 17-entry list ends the run with a fatal error.
    tooMany.PushList(seventeen).CursorCommand(157);
    EXPECT_EQ(RunFatal(std::move(tooMany)), "Too many items in stack list");
}

}  // namespace
