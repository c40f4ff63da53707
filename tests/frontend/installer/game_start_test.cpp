/*
 * Runs StartGameProgram against a recorder program linked as game.a32 in the disc folder, which
 * writes its working folder to the file named in BRELT_CHILD_RECORD. SetUp writes empty options,
 * makes that link, sets the variable, installs the quit handlers and clears any earlier quit
 * request; TearDown unsets the variables, removes the hold file and clears the request again. Each
 * test makes a context for "game" and checks the result: 1 when the game ran and was waited for, 0
 * when a quit came during the wait or the game is missing.
 */
#include "frontend/installer/game_start.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "frontend/common/child_wait.h"
#include "tests/frontend/installer/installer_work_fixture.h"

namespace installer_test {
namespace {

// The game is testkit/programs/child_recorder.cpp, linked as "game.a32" in
// the disc folder.
class GameStartTest : public InstallerWorkTest {
protected:
    void SetUp() override {
        InstallerWorkTest::SetUp();
        WriteOptions({}, {});
        fs::create_symlink(BRELT_CHILD_RECORDER, disc + "/game.a32");
        record = root + "/record";
        hold = root + "/hold";
        setenv("BRELT_CHILD_RECORD", record.c_str(), 1);
        // Handlers must be in place before the quit test raises SIGTERM, whose default action
        // would end the test process itself.
        frontend::InstallQuitHandlers();
        frontend::ClearQuitRequest();
    }
    void TearDown() override {
        unsetenv("BRELT_CHILD_RECORD");
        unsetenv("BRELT_CHILD_HOLD");
        fs::remove(hold);
        frontend::ClearQuitRequest();
        InstallerWorkTest::TearDown();
    }
    std::string record, hold;
};

TEST_F(GameStartTest, TheGameRunsInTheInstallersFolderAndIsWaitedFor) {
    installer::InstallerContext context;
    ASSERT_TRUE(installer::MakeInstallerContext(context, discWin, "game"));
    RecordingView view;
    EXPECT_EQ(installer::StartGameProgram(context, view), 1);
    EXPECT_EQ(view.events, (std::vector<std::string>{"picture", "hide"}));
    // Its working folder and no arguments; it has ended.
    EXPECT_EQ(ReadFile(record), fs::current_path().string() + "\n");
}

TEST_F(GameStartTest, AQuitDuringTheWaitGivesZero) {
    WriteFile(hold, "");
    setenv("BRELT_CHILD_HOLD", hold.c_str(), 1);
    installer::InstallerContext context;
    ASSERT_TRUE(installer::MakeInstallerContext(context, discWin, "game"));
    // Waits until the record file exists, so the game has started, then signals this process; the
    // handler turns SIGTERM into a quit request that StartGameProgram sees while waiting.
    std::thread quitter([this] {
        while (!fs::exists(record)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::kill(::getpid(), SIGTERM);
    });
    RecordingView view;
    EXPECT_EQ(installer::StartGameProgram(context, view), 0);
    quitter.join();
    EXPECT_TRUE(frontend::QuitRequested());
}

TEST_F(GameStartTest, AMissingGameIsNotStarted) {
    fs::remove(disc + "/game.a32");
    installer::InstallerContext context;
    ASSERT_TRUE(installer::MakeInstallerContext(context, discWin, "game"));
    RecordingView view;
    EXPECT_EQ(installer::StartGameProgram(context, view), 0);
    // No record file shows the game was never run.
    EXPECT_FALSE(fs::exists(record));
}

}  // namespace
}  // namespace installer_test
