/*
 * Tests how commands, documents and addresses are started from Windows-form text, and how a failed
 * start is told apart from one still running. SetUp makes a temporary root with a drives folder
 * and a bin folder put first on PATH, and points the BRELT_ variables at a record file and a hold
 * file. Each test links the recorder child under chosen names, starts it through frontend, waits
 * for it, and compares the lines it wrote: first its working folder, then its arguments. TearDown
 * restores PATH, clears the variables and puts back the real clock, so no test sees another's
 * stepping clock.
 */
#include "frontend/common/program_start.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "frontend/common/host_paths.h"
#include "frontend/common/shell_open.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "testkit/test_env.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

std::string Upper(std::string text) {
    // The unsigned char parameter keeps toupper defined for bytes above 127; each byte is changed
    // on its own.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// The clock of the opening check: each reading is 100 ms after the last.
uint32_t g_fakeMs = 0;
// The first call returns 100 and the next 200. g_fakeMs is never reset, so time keeps running on
// from case to case in the opening test.
uint32_t SteppingClock() {
    return g_fakeMs += 100;
}

// Programs started by the disc programs' rules; the child is
// testkit/programs/child_recorder.cpp under other names.
class ProgramStartTest : public testing::Test {
protected:
    void SetUp() override {
        root = testkit::MakeTempDir("program_start");
        drives = root + "/drives";
        bin = root + "/bin";
        fs::create_directories(drives);
        fs::create_directories(bin);
        record = root + "/record";
        hold = root + "/hold";
        // Drive letters map to subfolders here: C:\ZVGames\GAME\Work is expected to resolve to
        // drives/c/ZVGames/game/work.
        setenv("BRELT_DRIVES", drives.c_str(), 1);
        setenv("BRELT_CHILD_RECORD", record.c_str(), 1);
        setenv("BRELT_CHILD_HOLD", hold.c_str(), 1);
        // getenv may give null; an empty string is kept instead so TearDown always has a value to
        // restore.
        savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        // bin comes first so bare names such as disc-rec and xdg-open find the links made there
        // before any program of the same name on the system.
        setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", savedPath.c_str(), 1);
        for (const char* name :
             {"BRELT_DRIVES", "BRELT_CHILD_RECORD", "BRELT_CHILD_HOLD", "BRELT_CHILD_STATUS"})
            unsetenv(name);
        platform::SetClockSource(nullptr);
    }
    // The recorder under another name.
    static void Recorder(const std::string& hostPath) {
        fs::create_directories(fs::path(hostPath).parent_path());
        fs::create_symlink(BRELT_CHILD_RECORDER, hostPath);
    }
    static int WaitFor(int pid) {
        // A child that never ends gives -2 after 30 s, which fails the EXPECT_EQ against 0 instead
        // of hanging the test.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        int status = 0;
        while (!platform::ChildEnded(pid, &status)) {
            if (std::chrono::steady_clock::now() > end) return -2;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return status;
    }
    Lines Recorded() const {
        // A missing record file gives an empty list, meaning the child never ran or wrote nothing.
        std::ifstream in(record);
        Lines lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    std::string root, drives, bin, record, hold, savedPath;
};

TEST_F(ProgramStartTest, CommandsFindTheirProgramsAndKeepTheirArguments) {
    Recorder(root + "/x/bin/rec");
    Recorder(bin + "/disc-rec");
    Recorder(drives + "/c/ZVGames/game/Game.exe");
    fs::create_directories(drives + "/c/ZVGames/game/work");
    // The root in Windows form, upper-cased, as a disc would write it; lookup must still find the
    // lower-case host files.
    const std::string discFolder = Upper(frontend::WindowsText(root));
    struct Case {
        std::string command;
        std::string folder;
        Lines recorded;
    } cases[] = {
        // A disc names its programs in capitals; the host's are in lower case.
        {discFolder + "\\X\\BIN\\REC a \"b c\" d\\\"e",
         "",
         {fs::current_path().string(), "a", "b c", "d\"e"}},
        {"\"" + discFolder + "/X/BIN/REC\" ;$x `y` 'z'", discFolder, {root, ";$x", "`y`", "'z'"}},
        // A bare name is looked up on PATH.
        {"disc-rec one", "C:\\ZVGames\\GAME\\Work", {drives + "/c/ZVGames/game/work", "one"}},
        {"c:\\zvgames\\game\\GAME.EXE", "c:\\zvgames\\game", {drives + "/c/ZVGames/game"}},
    };
    for (const Case& c : cases) {
        // Removed first so lines left by the previous case cannot pass for this one.
        fs::remove(record);
        const int pid = frontend::StartCommand(c.command, c.folder);
        ASSERT_GT(pid, 0) << c.command;
        EXPECT_EQ(WaitFor(pid), 0) << c.command;
        EXPECT_EQ(Recorded(), c.recorded) << c.command;
    }
}

TEST_F(ProgramStartTest, WhatCannotStartGivesNoChild) {
    Recorder(root + "/x/bin/rec");
    const std::string rec = frontend::WindowsText(root) + "\\x\\bin\\rec";
    const std::string cases[][2] = {
        {rec, frontend::WindowsText(root) + "\\missing"},
        {frontend::WindowsText(root) + "\\x\\bin\\gone", ""},
        {"brelt-no-such-program", ""},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(frontend::StartCommand(c[0], c[1]), -1) << c[0] << " in " << c[1];
    // No record file proves that none of the five cases started a child, not just that -1 came
    // back.
    EXPECT_FALSE(fs::exists(record));
}

TEST_F(ProgramStartTest, DocumentsAndAddressesGoToXdgOpen) {
    Recorder(bin + "/xdg-open");
    std::ofstream(root + "/Read Me.txt") << "text";
    fs::create_directories(root + "/docs");
    const std::string base = frontend::WindowsText(root);
    struct Case {
        std::string target;
        std::string parameters;
        std::string argument;
    } cases[] = {
        {base + "\\READ ME.TXT", "", root + "/Read Me.txt"},
        {"\"" + base + "\\read me.txt\"", "ignored", root + "/Read Me.txt"},
        {base + "\\docs", "", root + "/docs"},
        {"http://example.invalid/a?b=1;c=$d", "", "http://example.invalid/a?b=1;c=$d"},
        {"mailto:someone@example.invalid", "", "mailto:someone@example.invalid"},
    };
    for (const Case& c : cases) {
        fs::remove(record);
        const int pid = frontend::ShellOpen(c.target, c.parameters);
        ASSERT_GT(pid, 0) << c.target;
        EXPECT_EQ(WaitFor(pid), 0) << c.target;
        // xdg-open must get exactly one argument, the host path or unchanged address; the
        // parameters of the second case are not passed.
        EXPECT_EQ(Recorded(), (Lines{fs::current_path().string(), c.argument})) << c.target;
    }
    // A missing document gives -1 rather than handing xdg-open a path it cannot open.
    EXPECT_EQ(frontend::ShellOpen(base + "\\missing.txt", ""), -1);
    EXPECT_EQ(frontend::ShellOpen("", ""), -1);
}

TEST_F(ProgramStartTest, AnExecutableTargetIsStartedDirectly) {
    Recorder(bin + "/xdg-open");
    Recorder(root + "/disc/setup");
    // Although xdg-open is on PATH, an executable target runs itself, with its parameters split as
    // a command line: "b c" stays one argument.
    const int pid = frontend::ShellOpen(frontend::WindowsText(root) + "\\DISC\\SETUP", "-a \"b c\"");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitFor(pid), 0);
    EXPECT_EQ(Recorded(), (Lines{fs::current_path().string(), "-a", "b c"}));
}

TEST_F(ProgramStartTest, AnOpeningFailsOnlyByAFailureWithinTwoSeconds) {
    Recorder(root + "/rec");
    const std::string rec = frontend::WindowsText(root) + "\\rec";
    platform::SetClockSource(SteppingClock);
    struct Case {
        const char* status;
        bool hold;
        bool succeeded;
        bool running;
    } cases[] = {
        {"0", false, true, false},
        {"3", false, false, false},
        {"0", true, true, true},
    };
    for (const Case& c : cases) {
        setenv("BRELT_CHILD_STATUS", c.status, 1);
        // The hold file keeps the child waiting until it is removed, so it is still running when
        // the check is made.
        if (c.hold) std::ofstream(hold) << "";
        const int pid = frontend::StartCommand(rec, "");
        ASSERT_GT(pid, 0);
        // The check is made once the child has ended (left to be reaped),
        // or while it holds, so that what it sees does not hang on how fast
        // the machine runs the child.
        if (c.hold) {
            while (!fs::exists(record)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } else {
            siginfo_t info{};
            // WNOWAIT waits for the exit but leaves the child unreaped, so OpenedWithoutFailure
            // can still collect it and read its status.
            ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
        }
        // Starts as the opposite of the expected value, which proves OpenedWithoutFailure wrote
        // it.
        bool running = !c.running;
        EXPECT_EQ(frontend::OpenedWithoutFailure(pid, &running), c.succeeded) << c.status;
        EXPECT_EQ(running, c.running) << c.status;
        fs::remove(hold);
        // Only a child reported as running is still to be reaped; removing the hold lets it end
        // with status 0.
        if (running) EXPECT_EQ(WaitFor(pid), 0);
        fs::remove(record);
    }
    bool running = true;
    // An invalid pid counts as a failure and is reported as not running.
    EXPECT_FALSE(frontend::OpenedWithoutFailure(-1, &running));
    EXPECT_FALSE(running);
}

}  // namespace
