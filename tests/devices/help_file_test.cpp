// The game's help file handed to the desktop's viewer (here the argument
// writer, linked as "xdg-open" on a PATH of the test's own): the host path as
// its one argument, or a beep and nothing started. Odd entries of the help
// file's name never hold the game up: the name is only looked up.
#include "devices/help_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/window.h"
#include "shell/window_events.h"
#include "system/data_file_names.h"
#include "system/settings.h"
#include "testkit/game_state.h"
#include "testkit/test_env.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The lines the argument writer wrote, once it has; none after the wait.
std::vector<std::string> LinesWritten(const std::string& path, std::chrono::milliseconds wait) {
    for (const auto end = Clock::now() + wait;;) {
        std::ifstream in(path);
        if (in) {
            std::vector<std::string> lines;
            for (std::string line; std::getline(in, line);) lines.push_back(line);
            return lines;
        }
        if (Clock::now() > end) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TEST(HelpFileTest, TheViewerGetsTheHostPathAsOneArgumentOrNothingStarts) {
    const std::string dir = testkit::MakeTempDir("help_file");
    std::ofstream(dir + "/Game Help.HLP") << "help";
    fs::create_directories(dir + "/Folder.hlp");
    ASSERT_EQ(mkfifo((dir + "/pipe.hlp").c_str(), 0600), 0);
    // Over 300 characters in folders of ordinary length, and one name longer
    // than a file system allows.
    std::string deep = dir;
    for (int i = 0; i < 4; ++i) deep += "/" + std::string(80, static_cast<char>('a' + i));
    fs::create_directories(deep);
    std::ofstream(deep + "/deep.hlp") << "help";
    const std::string tooLong = dir + "/" + std::string(300, 'x') + ".hlp";
    const std::string viewers = testkit::MakeTempDir("help_file_viewers");
    fs::create_symlink(BRELT_ARG_WRITER, viewers + "/xdg-open");
    const std::string args = dir + "/args.txt";
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", viewers.c_str(), 1);
    setenv("BRELT_ARG_FILE", args.c_str(), 1);

    struct Case {
        const char* what;
        std::string helpFile;
        std::string opened;  // empty: nothing starts, a beep
    };
    const Case cases[] = {
        {"a help file, its name in other letter case", dir + "\\game help.hlp", dir + "/Game Help.HLP"},
        {"a folder", dir + "\\folder.hlp", dir + "/Folder.hlp"},
        {"a FIFO", dir + "\\PIPE.HLP", dir + "/pipe.hlp"},
        {"a path of over 300 characters", deep + "/deep.hlp", deep + "/deep.hlp"},
        {"a name too long", tooLong, ""},
        {"a missing file", dir + "\\gone.hlp", ""},
        {"no name", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(args);
        const int beeps = platform::BeepCount();
        OpenHelpFile(c.helpFile.c_str());  // a FIFO opened here would never return
        if (c.opened.empty()) {
            EXPECT_EQ(platform::BeepCount(), beeps + 1);
            EXPECT_TRUE(LinesWritten(args, std::chrono::milliseconds(200)).empty());
        } else {
            EXPECT_EQ(platform::BeepCount(), beeps);
            EXPECT_EQ(LinesWritten(args, std::chrono::seconds(30)), std::vector<std::string>{c.opened});
        }
    }
    OpenHelpFile(nullptr);
    setenv("PATH", path.c_str(), 1);
    unsetenv("BRELT_ARG_FILE");
}

// F1 in a headless run: no display, nobody to read the help file, so no
// viewer starts and no beep sounds, though the file is there.
TEST(HelpFileTest, FOneStartsNothingHeadless) {
    ASSERT_TRUE(platform::Headless());
    testkit::ResetGameState();
    const std::string dir = testkit::MakeTempDir("help_file_headless");
    std::ofstream(dir + "/game.hlp") << "help";
    SetGameSection("helpgame");
    PutIniString("HLPFile", (dir + "/game.hlp").c_str());
    SetupDataFileNames();
    ASSERT_EQ(std::string(HelpFileName()), dir + "/game.hlp");
    const std::string viewers = testkit::MakeTempDir("help_file_headless_viewers");
    fs::create_symlink(BRELT_ARG_WRITER, viewers + "/xdg-open");
    const std::string args = dir + "/args.txt";
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", viewers.c_str(), 1);
    setenv("BRELT_ARG_FILE", args.c_str(), 1);
    const int beeps = platform::BeepCount();
    for (const bool shift : {false, true}) {
        platform::WindowEvent e;
        e.kind = platform::WindowEventKind::kKeyDown;
        e.key = platform::kKeyF1;
        e.shift = shift;
        MainWndProc(e);
    }
    EXPECT_TRUE(LinesWritten(args, std::chrono::milliseconds(300)).empty());
    EXPECT_EQ(platform::BeepCount(), beeps);
    setenv("PATH", path.c_str(), 1);
    unsetenv("BRELT_ARG_FILE");
    testkit::ResetGameState();
}

}  // namespace
