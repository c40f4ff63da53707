/*
 * Tests of the process layer: splitting a command line into arguments by the Windows rules,
 * starting programs that are found on the path and reaped without being waited for, and spawning
 * children in a chosen folder that are then polled with ChildEnded or handed over with LeaveChild.
 * SpawnTest points each child at files in a fresh temporary folder through environment variables,
 * which it sets before every test and clears after it.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testkit/test_env.h"

namespace {

using Args = std::vector<std::string>;

TEST(ProcessTest, CommandLinesSplitAsWindowsSplitsThem) {
    struct Case {
        const char* line;
        Args args;
    };
    const Case cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"prog", {"prog"}},
        {"  prog  a   b ", {"prog", "a", "b"}},
        {"prog a;b c&&d", {"prog", "a;b", "c&&d"}},
        {"\"C:\\Program Files\\x.exe\" \"one two\" three", {"C:\\Program Files\\x.exe", "one two", "three"}},
        // The program name keeps its backslashes and ends at its quote.
        {"c:\\dir\\p.exe \\a\\b", {"c:\\dir\\p.exe", "\\a\\b"}},
        {"\"unclosed name", {"unclosed name"}},
        // 2n backslashes and a quote: n backslashes, the quote groups.
        {"p a\\\\\"b c\"", {"p", "a\\b c"}},
        // 2n + 1: n backslashes and a literal quote.
        {"p a\\\"b", {"p", "a\"b"}},
        {"p a\\\\\\\"b", {"p", "a\\\"b"}},
        // Backslashes before anything else are kept.
        {"p a\\\\b", {"p", "a\\\\b"}},
        // "" inside quotes is a literal quote; an empty pair is an empty argument.
        {"p \"a\"\"b\" \"\"", {"p", "a\"b", ""}},
        {"p \"open to the end", {"p", "open to the end"}},
        {"p x\"y z\"w", {"p", "xy zw"}},
    };
    // Each line is split and compared as a whole vector; the line itself goes into the failure
    // message.
    for (const Case& c : cases) EXPECT_EQ(platform::SplitWindowsCommandLine(c.line), c.args) << c.line;
}

TEST(ProcessTest, StartedProgramsAreFoundOnThePathAndReaped) {
    // The bare name "true" gives no folder, so the program can only be found by searching the
    // path.
    const int pid = platform::StartProgram({"true"});
    ASSERT_GT(pid, 0);
    // Once reaped, no zombie is left under its number.
    const std::string proc = "/proc/" + std::to_string(pid);
    // An exited child that is not yet reaped keeps its /proc entry, so that entry vanishing shows
    // the reaping; the wait gives up after 30 seconds.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::filesystem::exists(proc) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(std::filesystem::exists(proc));
}

TEST(ProcessTest, AProgramThatIsNotThereDoesNotStart) {
    // An empty argument list, an empty name and a path to nothing all give -1, never a process
    // number.
    EXPECT_EQ(platform::StartProgram({}), -1);
    EXPECT_EQ(platform::StartProgram({""}), -1);
    EXPECT_EQ(platform::StartProgram({"/nonexistent/brelt-no-such-program"}), -1);
}

// Children that are waited for: testkit/programs/child_recorder.cpp records
// its folder and arguments, holds while a file exists and ends with a given
// status.
class SpawnTest : public testing::Test {
protected:
    void SetUp() override {
        folder = testkit::MakeTempDir("spawn");
        record = folder + "/record";
        hold = folder + "/hold";
        // Set before any spawn, so a child started later can read where to record and which file
        // to hold on.
        setenv("BRELT_CHILD_RECORD", record.c_str(), 1);
        setenv("BRELT_CHILD_HOLD", hold.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("BRELT_CHILD_RECORD");
        unsetenv("BRELT_CHILD_HOLD");
        // This is cleared too: one test sets it, and it would otherwise carry over into later
        // tests in the same process.
        unsetenv("BRELT_CHILD_STATUS");
    }
    // The child's status once it ended (-2 when it ran on for 30 seconds).
    static int WaitFor(int pid) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        int status = 0;
        // ChildEnded returns false while the child runs; the poll runs every 5 ms until it ends or
        // time runs out.
        while (!platform::ChildEnded(pid, &status)) {
            if (std::chrono::steady_clock::now() > end) return -2;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return status;
    }
    std::vector<std::string> Recorded() const {
        std::ifstream in(record);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::string folder, record, hold;
};

TEST_F(SpawnTest, TheChildRunsInItsFolderWithItsArguments) {
    const std::string work = folder + "/work dir";
    std::filesystem::create_directories(work);
    const std::string line = "rec \"a b\" c\\\"d e\\\\f \"g\\\\\" ;$x `y`";
    std::vector<std::string> args = platform::SplitWindowsCommandLine(line);
    ASSERT_EQ(args.size(), 7u);
    // The recorder takes the program's place, so the rest of the split line arrives as its
    // arguments.
    args[0] = BRELT_CHILD_RECORDER;
    const int pid = platform::SpawnProgram(args, work);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitFor(pid), 0);
    // The first recorded line is the child's folder, expected as the work folder's canonical path.
    std::vector<std::string> expected = {std::filesystem::canonical(work).string()};
    expected.insert(expected.end(), args.begin() + 1, args.end());
    EXPECT_EQ(Recorded(), expected);
    EXPECT_EQ(expected[2], "c\"d");
    EXPECT_EQ(expected[3], "e\\\\f");
    EXPECT_EQ(expected[4], "g\\");
}

TEST_F(SpawnTest, WithoutAFolderTheChildRunsInOurs) {
    // An empty folder leaves the child in the test's own current folder.
    const int pid = platform::SpawnProgram({BRELT_CHILD_RECORDER, "x"}, "");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitFor(pid), 0);
    EXPECT_EQ(Recorded(), (std::vector<std::string>{std::filesystem::current_path().string(), "x"}));
}

TEST_F(SpawnTest, AMissingFolderOrProgramFailsTheSpawn) {
    EXPECT_EQ(platform::SpawnProgram({BRELT_CHILD_RECORDER}, folder + "/missing"), -1);
    EXPECT_EQ(platform::SpawnProgram({folder + "/no-such-program"}, folder), -1);
    EXPECT_EQ(platform::SpawnProgram({"brelt-no-such-program"}, ""), -1);
    EXPECT_EQ(platform::SpawnProgram({}, ""), -1);
    // No record file shows that none of the failed spawns ran the recorder.
    EXPECT_FALSE(std::filesystem::exists(record));
}

TEST_F(SpawnTest, TheChildIsSeenRunningAndEnding) {
    std::ofstream(hold) << "";
    setenv("BRELT_CHILD_STATUS", "3", 1);
    const int pid = platform::SpawnProgram({BRELT_CHILD_RECORDER}, "");
    ASSERT_GT(pid, 0);
    int status = 99;
    // It holds: still running however often it is asked.
    while (!std::filesystem::exists(record)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(platform::ChildEnded(pid, &status));
    // A false answer leaves the status as it was.
    EXPECT_EQ(status, 99);
    std::filesystem::remove(hold);
    EXPECT_EQ(WaitFor(pid), 3);
    // Once reaped it is no child any more.
    EXPECT_TRUE(platform::ChildEnded(pid, &status));
    // Asked again after the reaping, the number is no child any more: ChildEnded reports an end
    // with status -1.
    EXPECT_EQ(status, -1);
}

TEST_F(SpawnTest, ALeftChildRunsOnAndIsReaped) {
    std::ofstream(hold) << "";
    const int pid = platform::SpawnProgram({BRELT_CHILD_RECORDER}, "");
    ASSERT_GT(pid, 0);
    // From here on the test never asks about the child; its /proc entry still vanishing after the
    // hold goes shows that it is reaped anyway.
    platform::LeaveChild(pid);
    const std::string proc = "/proc/" + std::to_string(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(std::filesystem::exists(proc));
    std::filesystem::remove(hold);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::filesystem::exists(proc) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(std::filesystem::exists(proc));
}

}  // namespace
