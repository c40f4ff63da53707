// Opcode 105, the system-window command, in each build: brelt99r drives the
// selected script window, brelt90r's 105 is an older command that keeps no
// window, and the oldest builds read the operands and do nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "commands/ops_system.h"
#include "core/build_profile.h"
#include "devices/script_windows.h"
#include "commands/older_system_window.h"
#include "platform/script_window.h"
#include "script/opcode_table.h"
#include "script/variables.h"
#include "testkit/fatal_text.h"
#include "testkit/wiz_builder.h"
#include "tests/world/builder_game_test.h"

namespace {

using testkit::FatalMessage;
using testkit::ScriptAssembler;

// Base name of the game that GameBuilder writes in Start.
constexpr char kBase[] = "syswinops";
// A window id inside the allowed range of 1 to 31; its neighbours 4 and 6 are checked to show that
// only this row changes.
constexpr int kWindow = 5;

class OpsSystemWindowTest : public BuilderGameTest {
protected:
    OpsSystemWindowTest() : BuilderGameTest("system_window_ops") {}

    void Start(BuildId build) {
        SelectBuild(build);
        testkit::GameBuilder g(kBase, folder);
        g.AddRoom(1, "start");
        ScriptAssembler boot;
        boot.EndScript();
        g.AddScript(1, boot.Finish());
        // Image 1 is 6 by 3 pixels, uncompressed and opaque, its 18 bytes all 9; the "image" case
        // puts it on the window.
        testkit::WizStateSpec s;
        s.compression = 0;
        s.width = 6;
        s.height = 3;
        s.opaque = true;
        s.data = testkit::Bytes(18, 9);
        g.AddGlob(kGlobImages, 1, testkit::MakeWizImage(s));
        StartGame(g, kBase, 1 << 20);
        InitOpcodeTable();
        PSWNDWIN_Init();
    }

    // Each piece of test code starts by selecting a window with sub-opcode 57; the cases append
    // their own sub-opcode after it.
    static ScriptAssembler Selecting(int window) {
        ScriptAssembler a;
        a.PushValue(window).SystemWindow(57);
        return a;
    }
};

TEST_F(OpsSystemWindowTest, EachSubOpcodeReachesTheSelectedWindow) {
    Start(BuildId::k99r);
    struct Case {
        const char* what;
        std::function<void(ScriptAssembler&)> code;
        std::function<bool(const ScriptWindowRecord&)> holds;
    };
    // The cases run in order on the same window and build on each other. Position 70, -20 moved by
    // 5, 30 gives 75, 10, and flags 0x30 with 0x10 cleared leave 0x20. The last case, sub-opcode
    // 255, changes nothing, so the image set earlier is still 1.
    const Case cases[] = {
        {"reset", [](ScriptAssembler& a) { a.SystemWindow(217); },
         [](const ScriptWindowRecord& r) { return r.id == kWindow; }},
        {"image", [](ScriptAssembler& a) { a.PushValue(1).SystemWindow(63); },
         [](const ScriptWindowRecord& r) { return r.image == 1 && r.window != 0; }},
        {"position", [](ScriptAssembler& a) { a.PushValue(70).PushValue(-20).SystemWindow(65); },
         [](const ScriptWindowRecord& r) { return r.x == 70 && r.y == -20; }},
        {"move by", [](ScriptAssembler& a) { a.PushValue(5).PushValue(30).SystemWindow(44); },
         [](const ScriptWindowRecord& r) { return r.x == 75 && r.y == 10; }},
        {"script", [](ScriptAssembler& a) { a.PushValue(33).SystemWindow(58); },
         [](const ScriptWindowRecord& r) { return r.script == 33; }},
        {"hide", [](ScriptAssembler& a) { a.PushValue(0).SystemWindow(59); },
         [](const ScriptWindowRecord& r) { return !platform::ScriptWindowShown(r.window); }},
        {"set flags", [](ScriptAssembler& a) { a.PushValue(0x30).SystemWindow(54); },
         [](const ScriptWindowRecord& r) { return r.flags == 0x30; }},
        {"clear flags", [](ScriptAssembler& a) { a.PushValue(0x10).SystemWindow(40); },
         [](const ScriptWindowRecord& r) { return r.flags == 0x20; }},
        {"extra 1", [](ScriptAssembler& a) { a.PushValue(-4).SystemWindow(32); },
         [](const ScriptWindowRecord& r) { return r.extra1 == -4; }},
        {"extra 2", [](ScriptAssembler& a) { a.PushValue(1234567).SystemWindow(33); },
         [](const ScriptWindowRecord& r) { return r.extra2 == 1234567; }},
        {"title", [](ScriptAssembler& a) { a.PushStringArgument("Tools").SystemWindow(243); },
         [](const ScriptWindowRecord& r) { return std::string(r.title) == "Tools"; }},
        {"nothing", [](ScriptAssembler& a) { a.SystemWindow(255); },
         [](const ScriptWindowRecord& r) { return r.image == 1; }},
    };
    for (const Case& c : cases) {
        ScriptAssembler a = Selecting(kWindow);
        c.code(a);
        RunCode(a);
        // The selection made at the start of each code is kept, and a depth of 0 shows each
        // sub-opcode consumed all its operands.
        EXPECT_EQ(SelectedScriptWindow(), kWindow);
        EXPECT_TRUE(c.holds(GetScriptWindowRecord(kWindow))) << c.what;
        EXPECT_EQ(GetStackDepth(), 0) << c.what;
    }
    // The title reaches the platform window as well as the record.
    EXPECT_STREQ(platform::ScriptWindowTitle(GetScriptWindowRecord(kWindow).window), "Tools");
    // The other rows are left alone.
    EXPECT_EQ(GetScriptWindowRecord(kWindow - 1).image, 0);
    EXPECT_EQ(GetScriptWindowRecord(kWindow + 1).x, 0);
}

TEST_F(OpsSystemWindowTest, BadSubOpcodesAndWindowsAreFatal) {
    Start(BuildId::k99r);
    ScriptAssembler unknown = Selecting(kWindow);
    // Byte(105).Byte(77) emits the system-window opcode with a sub-opcode it has no case for.
    unknown.Byte(105).Byte(77);
    EXPECT_EQ(FatalMessage([&] { RunCode(unknown); }), "Illegal system-window subopcode 77");

    // Nothing selected yet in a fresh game is window 0.
    ResetSystemWindowOpcode();
    ScriptAssembler unselected;
    unselected.PushValue(1).SystemWindow(63);
    EXPECT_EQ(FatalMessage([&] { RunCode(unselected); }), "Invalid window id 0 (min 1, max 31)");
    ScriptAssembler beyond = Selecting(32);
    beyond.SystemWindow(217);
    EXPECT_EQ(FatalMessage([&] { RunCode(beyond); }), "Invalid window id 32 (min 1, max 31)");
}

TEST_F(OpsSystemWindowTest, OtherBuilds) {
    // brelt90r: its 105 is an older command of its own. Each sub-opcode
    // takes its operands (the value under them stays), and none opens a
    // window.
    Start(BuildId::k90r);
    // Pushed under each case's operands: a depth of 1 holding this value afterwards shows the case
    // popped exactly what it pushed.
    constexpr int32_t kUnder = 4242;
    struct Case {
        const char* what;
        std::function<void(ScriptAssembler&)> code;
    };
    // Sub-opcode 60 takes a list of up to 32 values, the empty list included; a list of 33 is
    // fatal.
    const Case cases[] = {
        {"select", [](ScriptAssembler& a) { a.PushValue(kWindow).SystemWindow(57); }},
        {"value 58", [](ScriptAssembler& a) { a.PushValue(3).SystemWindow(58); }},
        {"value 59", [](ScriptAssembler& a) { a.PushValue(4).SystemWindow(59); }},
        {"list of 32", [](ScriptAssembler& a) { a.PushList(std::vector<int32_t>(32, 6)).SystemWindow(60); }},
        {"empty list", [](ScriptAssembler& a) { a.PushList(std::vector<int32_t>{}).SystemWindow(60); }},
        {"value 61", [](ScriptAssembler& a) { a.PushValue(5).SystemWindow(61); }},
        {"create", [](ScriptAssembler& a) { a.SystemWindow(217); }},
    };
    for (const Case& c : cases) {
        ScriptAssembler a(BuildId::k90r);
        a.PushValue(kUnder);
        c.code(a);
        RunCode(a);
        ASSERT_EQ(GetStackDepth(), 1) << c.what;
        EXPECT_EQ(PopValue(), kUnder) << c.what;
    }
    // The older command records the selection on its own, opens no system window, and leaves the
    // script windows' record and selection untouched.
    EXPECT_EQ(OlderSelectedSystemWindow(), kWindow);
    for (int n = 0; n < 32; ++n) EXPECT_EQ(GetSysWinHandle(n), 0u) << n;
    EXPECT_EQ(GetScriptWindowRecord(kWindow).window, 0);
    EXPECT_EQ(SelectedScriptWindow(), 0) << "the script windows' command is not reached";
    ScriptAssembler tooLong(BuildId::k90r);
    tooLong.PushList(std::vector<int32_t>(33, 6)).SystemWindow(60);
    EXPECT_EQ(FatalMessage([&] { RunCode(tooLong); }), "Too many items in stack list");
    ScriptAssembler unknownOlder(BuildId::k90r);
    unknownOlder.Byte(105).Byte(77);
    EXPECT_EQ(FatalMessage([&] { RunCode(unknownOlder); }), "Illegal system-window subopcode 77");

    // The oldest builds read every operand and open nothing.
    for (BuildId build : {BuildId::k80, BuildId::k80e}) {
        // Reset clears the previous game, so each of the oldest builds starts fresh.
        Reset();
        Start(build);
        ScriptAssembler a(build);
        // Every sub-opcode of the newer command is sent with its operands; a depth of 0 afterwards
        // shows each one was read.
        a.PushValue(kWindow).SystemWindow(57).SystemWindow(217);
        a.PushValue(1).SystemWindow(63).PushValue(3).PushValue(4).SystemWindow(65);
        a.PushValue(3).PushValue(4).SystemWindow(44).PushValue(9).SystemWindow(58);
        a.PushValue(1).SystemWindow(59).PushValue(1).SystemWindow(54).PushValue(1).SystemWindow(40);
        a.PushValue(1).SystemWindow(32).PushValue(1).SystemWindow(33);
        a.PushStringArgument("Tools").SystemWindow(243).SystemWindow(255);
        RunCode(a);
        EXPECT_EQ(GetStackDepth(), 0);
        EXPECT_EQ(GetScriptWindowRecord(kWindow).image, 0);
        EXPECT_EQ(GetScriptWindowRecord(kWindow).window, 0);
        // The drawing mode stays 0.
        EXPECT_EQ(ScriptWindowDrawingMode(), 0);
        ScriptAssembler unknown(build);
        unknown.Byte(105).Byte(77);
        // An unknown sub-opcode is still fatal in these builds.
        EXPECT_EQ(FatalMessage([&] { RunCode(unknown); }), "Illegal system-window subopcode 77");
    }
}

}  // namespace
