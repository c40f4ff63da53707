#include "script/ops_system.h"

#include <gtest/gtest.h>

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

TEST_F(OpsSystemTest, UnlistedSubopcodesDoNothing) {
    ScriptAssembler a;
    a.Op(174, 0).Op(174, 159).Op(174, 255);
    Run(a);
    EXPECT_FALSE(RestartRequested());
    EXPECT_TRUE(testkit::Dialogs().empty());
}

}  // namespace
