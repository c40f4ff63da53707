/*
 * Tests the system-command opcode (174, with a subcommand byte) by running one-op scripts as
 * script 1. Restart subcommands set a restart request and pop any string argument. Quit
 * subcommands end through the fatal handler with "ExitGame", one of them after a dialog. 251
 * launches a program from a command line without a shell, and unlisted subcommands do nothing.
 * SetUp installs the full opcode table and clears the restart request and recorded dialogs, and
 * TearDown clears the request again, so no request carries over between tests.
 */
#include "script/ops_system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "SrcPWin/main_window.h"
#include "engine/engine.h"
#include "testkit/test_env.h"
#include "tests/script/script_machine_env.h"

namespace {

using testkit::FatalMessage;
using testkit::ScriptAssembler;

class OpsSystemTest : public testenv::ScriptMachineTest {
protected:
    void SetUp() override {
        ScriptMachineTest::SetUp();
        testenv::InstallScriptControlStandIns();
        InitOpcodeTable();
        ClearRestartRequest();
        testkit::ClearDialogs();
    }
    void TearDown() override {
        ClearRestartRequest();
        ResetMainWindowState();
        ScriptMachineTest::TearDown();
    }

    // Hides the base class's Run and returns nothing, so these tests check effects and stack depth
    // rather than pushed values.
    static void Run(ScriptAssembler a) { StartAsScript1(std::move(a)); }
};

TEST_F(OpsSystemTest, RestartCommandsSetTheRequestAndTheTextIsPopped) {
    ScriptAssembler plain;
    plain.SystemCommand(158);
    Run(plain);
    EXPECT_TRUE(RestartRequested());

    ClearRestartRequest();
    ScriptAssembler withText;
    withText.PushStringArgument("ignored").SystemCommand(252);
    Run(withText);
    EXPECT_TRUE(RestartRequested());
    // A depth of 0 shows that 252 popped its text even though it does not use it.
    EXPECT_EQ(GetStackDepth(), 0);
}

TEST_F(OpsSystemTest, QuitEndsThroughTheOrderlyExit) {
    // The tests' fatal handler takes the end of the process.
    ScriptAssembler quit;
    quit.SystemCommand(244);
    EXPECT_EQ(FatalMessage([&] { Run(quit); }), "ExitGame");
    EXPECT_TRUE(testkit::Dialogs().empty());

    // 160 asks first; the recording sink answers with the default, Yes.
    ScriptAssembler ask;
    ask.SystemCommand(160);
    EXPECT_EQ(FatalMessage([&] { Run(ask); }), "ExitGame");
    ASSERT_EQ(testkit::Dialogs().size(), 1u);
    EXPECT_EQ(testkit::Dialogs()[0].id, 123);
}

// Waits up to five seconds for a file to appear and returns its text.
std::string WaitForFile(const std::string& path) {
    // Bounded at 500 tries of 10 ms; if the file never appears, the failed stream gives an empty
    // string, so the test fails instead of hanging.
    for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(OpsSystemTest, RunProgramStartsItWithItsArgumentsAndNoShell) {
    const std::string dir = testkit::MakeTempDir("run_program");
    const std::string out = dir + "/args.txt";
    const std::string marker = dir + "/shell_ran";
    // A shell would run the command after ';' and expand the '$'.
    const std::string line =
        std::string("\"") + BRELT_ARG_WRITER + "\" " + out + " \"a;touch " + marker + "\" $HOME b\\\"c";
    ScriptAssembler a;
    a.PushStringArgument(line).SystemCommand(251);
    Run(a);
    EXPECT_EQ(GetStackDepth(), 0);
    // The helper writes each argument on its own line: the quoted part stays one argument with its
    // ';', $HOME stays literal, and the escaped quote becomes a plain quote in b"c.
    EXPECT_EQ(WaitForFile(out), "a;touch " + marker + "\n$HOME\nb\"c\n");
    // No marker file proves that nothing ran the command after ';'.
    EXPECT_FALSE(std::filesystem::exists(marker));

    // A program that is not there: nothing happens.
    ScriptAssembler missing;
    missing.PushStringArgument("brelt-no-such-program x").SystemCommand(251);
    Run(missing);
    EXPECT_TRUE(testkit::Dialogs().empty());
}

TEST_F(OpsSystemTest, UnlistedSubopcodesDoNothing) {
    ScriptAssembler a;
    // Subcommands 0, 159 and 255 sit next to or around listed ones, yet none of them requests a
    // restart or shows a dialog.
    a.Op(174, 0).Op(174, 159).Op(174, 255);
    Run(a);
    EXPECT_FALSE(RestartRequested());
    EXPECT_TRUE(testkit::Dialogs().empty());
}

}  // namespace
