/*
 * Tests WaitForChild against a child program that stays alive while a hold file exists. The test
 * names that file through BRELT_CHILD_HOLD. While the wait runs, FLTK timeouts either delete the
 * hold file, letting the child end, or raise a signal. The quit handlers installed in SetUp turn
 * that signal into a quit request. Each timeout appends to g_events, so a test can check which
 * callbacks ran and in what order. The quit request is cleared both before and after each test.
 */
#include "frontend/common/child_wait.h"

#include <FL/Fl.H>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/process.h"
#include "testkit/test_env.h"

namespace {

namespace fs = std::filesystem;

// What the FLTK timeouts did, in order.
std::vector<std::string> g_events;
// The path is global so the plain-function timeout callbacks can reach it.
std::string g_hold;

void ReleaseChild(void*) {
    g_events.push_back("released");
    fs::remove(g_hold);
}
void RequestQuit(void*) {
    g_events.push_back("quit");
    // The quit handlers installed in SetUp turn this signal into a quit request, which is expected
    // to end the wait.
    std::raise(SIGTERM);
}

bool ProcessExists(int pid) {
    // An ended child that has not been reaped keeps its /proc entry, so false here also means the
    // child was reaped.
    return fs::exists("/proc/" + std::to_string(pid));
}

// The child is testkit/programs/child_recorder.cpp, held while a file exists.
class ChildWaitTest : public testing::Test {
protected:
    void SetUp() override {
        folder = testkit::MakeTempDir("child_wait");
        g_hold = folder + "/hold";
        std::ofstream(g_hold) << "";
        setenv("BRELT_CHILD_HOLD", g_hold.c_str(), 1);
        g_events.clear();
        frontend::InstallQuitHandlers();
        frontend::ClearQuitRequest();
    }
    void TearDown() override {
        unsetenv("BRELT_CHILD_HOLD");
        unsetenv("BRELT_CHILD_STATUS");
        fs::remove(g_hold);
        frontend::ClearQuitRequest();
    }
    std::string folder;
};

TEST_F(ChildWaitTest, EventsAreHandledUntilTheChildEnds) {
    for (int slice : {frontend::kMenuWaitSliceMs, frontend::kInstallerWaitSliceMs}) {
        SCOPED_TRACE(slice);
        // The previous pass's timeout deleted the hold file, so it is made again to keep the new
        // child waiting.
        std::ofstream(g_hold) << "";
        g_events.clear();
        // The status given to the child must come back through WaitForChild's status output.
        setenv("BRELT_CHILD_STATUS", "7", 1);
        const int pid = platform::SpawnProgram({BRELT_CHILD_RECORDER}, "");
        ASSERT_GT(pid, 0);
        // This timeout fires only if WaitForChild keeps handling FLTK events while it waits.
        Fl::add_timeout(0.05, ReleaseChild);
        int status = 0;
        EXPECT_EQ(frontend::WaitForChild(pid, slice, &status), frontend::WaitEnd::kChildEnded);
        EXPECT_EQ(status, 7);
        EXPECT_EQ(g_events, std::vector<std::string>{"released"});
        EXPECT_FALSE(frontend::QuitRequested());
        EXPECT_FALSE(ProcessExists(pid));
    }
}

TEST_F(ChildWaitTest, AQuitEndsTheWaitAndTheChildRunsOn) {
    const int pid = platform::SpawnProgram({BRELT_CHILD_RECORDER}, "");
    ASSERT_GT(pid, 0);
    Fl::add_timeout(0.05, RequestQuit);
    int status = 0;
    EXPECT_EQ(frontend::WaitForChild(pid, frontend::kMenuWaitSliceMs, &status), frontend::WaitEnd::kQuit);
    EXPECT_EQ(g_events, std::vector<std::string>{"quit"});
    EXPECT_TRUE(frontend::QuitRequested());
    EXPECT_TRUE(ProcessExists(pid));
    // Left to run on, it is reaped once it ends.
    fs::remove(g_hold);
    // Polls every 10 ms for up to 30 seconds, so a child that is never reaped fails the test
    // instead of hanging it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ProcessExists(pid) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(ProcessExists(pid));
}

TEST_F(ChildWaitTest, AQuitRequestedBeforeTheWaitEndsItAtOnce) {
    const int pid = platform::SpawnProgram({BRELT_CHILD_RECORDER}, "");
    ASSERT_GT(pid, 0);
    // The quit request is already set when the wait begins, so WaitForChild returns kQuit without
    // waiting for the child.
    std::raise(SIGINT);
    int status = 0;
    EXPECT_EQ(frontend::WaitForChild(pid, frontend::kMenuWaitSliceMs, &status), frontend::WaitEnd::kQuit);
    EXPECT_TRUE(ProcessExists(pid));
    // Deleting the hold file lets the still-running child end after the test.
    fs::remove(g_hold);
}

}  // namespace
