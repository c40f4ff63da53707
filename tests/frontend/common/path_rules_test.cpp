/*
 * Tests the Windows-style path rules: canonical forms, joining with its 260-character limit,
 * cutting a path to its folder, extensions, appending, trailing backslashes, the default install
 * folder and the program's folder. A fixture points BRELT_DRIVES at a temporary tree so drive and
 * rooted paths map to host files. It then checks existence and file-time comparison against those
 * files.
 */
#include "frontend/common/path_rules.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "frontend/common/host_paths.h"
#include "platform/program_identity.h"
#include "platform/win_path.h"
#include "testkit/test_env.h"

namespace {

using frontend::kMaxPath;

// A trailing "." removes the backslash before it, but a trailing ".." keeps one ("C:\\a\\b\\.."
// gives "C:\\a\\"). A ".." at a drive or share root stays at that root.
TEST(PathRulesTest, CanonicalForms) {
    struct Case {
        const char* input;
        const char* canonical;
    } cases[] = {
        {"C:\\a\\.\\b\\..\\c", "C:\\a\\c"},
        {"C:\\..\\x", "C:\\x"},
        {"\\\\srv\\share\\..\\y", "\\\\srv\\y"},
        {"\\\\srv\\..\\y", "\\\\srv\\y"},
        // A "." at the very end takes the backslash before it along.
        {"C:\\a\\.", "C:\\a"},
        {"C:\\.", "C:\\"},
        {"a\\b\\..\\..\\..\\c", "c"},
        {"\\a\\..\\..\\b", "\\b"},
        {"C:\\a\\b\\..", "C:\\a\\"},
        // Runs of backslashes stay, and so do "..." and names holding dots.
        {"C:\\a\\\\b", "C:\\a\\\\b"},
        {"\\\\srv\\share\\x", "\\\\srv\\share\\x"},
        {"C:\\...\\x.y\\.z", "C:\\...\\x.y\\.z"},
        {"", "\\"},
        {".", "\\"},
        {"X:", "X:\\"},
        {"\\\\", "\\\\"},
        {"\\\\.", "\\\\"},
    };
    for (const Case& c : cases) {
        // The output starts non-empty to show it is replaced, not appended to; every case returns
        // 1, even empty text.
        std::string out = "old";
        EXPECT_EQ(frontend::CanonicalizePath(out, c.input), 1);
        EXPECT_EQ(out, c.canonical) << c.input;
    }
}

// A rooted path keeps only the base's drive or share ("\\x" on "\\\\srv\\share\\dir" gives
// "\\\\srv\\share\\x"). A base with neither gives the rooted path unchanged, and a drive-relative
// "D:x" replaces the base whole.
TEST(PathRulesTest, JoiningABaseAndAPath) {
    struct Case {
        const char* base;
        const char* path;
        const char* joined;
    } cases[] = {
        {"C:\\GAME", "data\\pic.lbm", "C:\\GAME\\data\\pic.lbm"},
        {"C:\\GAME\\", "data\\pic.lbm", "C:\\GAME\\data\\pic.lbm"},
        {"C:\\GAME", "\\setup\\setup.exe", "C:\\setup\\setup.exe"},
        {"C:\\GAME\\SUB\\", "\\x", "C:\\x"},
        {"C:\\GAME", "D:\\x", "D:\\x"},
        {"C:\\GAME", "D:x", "D:x"},
        {"C:\\GAME", "\\\\srv\\share\\x", "\\\\srv\\share\\x"},
        {"\\\\srv\\share\\dir", "\\x", "\\\\srv\\share\\x"},
        {"\\\\srv\\share", "\\x", "\\\\srv\\share\\x"},
        {"\\disc\\menu", "\\x", "\\x"},
        {"GAME", "\\x", "\\x"},
        {"C:\\GAME", "..\\..\\..\\x", "C:\\x"},
        {"C:\\GAME", "", "C:\\GAME"},
        {"C:\\GAME\\.\\a", "", "C:\\GAME\\a"},
        {"", "a\\..\\b", "b"},
        {"", "", "\\"},
    };
    for (const Case& c : cases) {
        std::string out;
        ASSERT_TRUE(frontend::JoinPath(out, c.base, c.path)) << c.base << " + " << c.path;
        EXPECT_EQ(out, c.joined) << c.base << " + " << c.path;
    }
}

// Only a relative join checks the length: base and path together below
// 260 characters give a path, from 260 on none, and the output stays.
TEST(PathRulesTest, ARelativeJoinOf260CharactersGivesNone) {
    // The base is 103 characters, so the path is 156, 157 or 197 characters long. Only the 259
    // total joins; the 260 and 300 totals leave the output as it was.
    const std::string base = "C:\\" + std::string(100, 'b');
    for (size_t total : {kMaxPath - 1, kMaxPath, kMaxPath + 40}) {
        const std::string path(total - base.size(), 'p');
        std::string out = "unchanged";
        const bool joined = frontend::JoinPath(out, base, path);
        EXPECT_EQ(joined, total < kMaxPath) << total;
        EXPECT_EQ(out, joined ? base + "\\" + path : "unchanged") << total;
    }
    std::string out;
    // A rooted path of 261 characters is not length-checked; it just takes the base's drive.
    const std::string longRooted = "\\" + std::string(kMaxPath, 'r');
    ASSERT_TRUE(frontend::JoinPath(out, base, longRooted));
    EXPECT_EQ(out, "C:" + longRooted);
}

// Returns 0 and leaves the path unchanged when there is nothing to cut, as with a root, a bare
// drive or empty text. "C:\\file" keeps the root's backslash, while "file" becomes empty with 1.
TEST(PathRulesTest, StrippingToTheFolder) {
    struct Case {
        const char* path;
        int result;
        const char* after;
    } cases[] = {
        {"C:\\dir\\file", 1, "C:\\dir"},
        {"C:\\dir\\", 1, "C:\\dir"},
        {"C:\\file", 1, "C:\\"},
        {"C:file", 1, "C:"},
        {"C:\\", 0, "C:\\"},
        {"C:", 0, "C:"},
        {"\\name", 1, "\\"},
        {"\\", 0, "\\"},
        {"file", 1, ""},
        {"", 0, ""},
        {"\\\\srv\\share", 1, "\\\\srv"},
        {"a\\b.c\\d", 1, "a\\b.c"},
    };
    for (const Case& c : cases) {
        std::string path = c.path;
        EXPECT_EQ(frontend::StripToDirectory(path), c.result) << c.path;
        EXPECT_EQ(path, c.after) << c.path;
    }
}

// The cut is made at the last "." in the whole path. Returns 1 when a "." was found and replaced,
// or 0 when the extension is appended. RemoveExtension returns true in exactly the cases that give
// 1 here.
TEST(PathRulesTest, Extensions) {
    struct Case {
        const char* path;
        const char* extension;
        int replaced;
        const char* withExtension;
        const char* withoutExtension;
    } cases[] = {
        {"C:\\GAME\\launcher.exe", ".inf", 1, "C:\\GAME\\launcher.inf", "C:\\GAME\\launcher"},
        // The last "." anywhere in the path counts, a folder's too.
        {"C:\\dir.old\\prog", ".inf", 1, "C:\\dir.inf", "C:\\dir"},
        {"C:\\dir\\prog", ".inf", 0, "C:\\dir\\prog.inf", "C:\\dir\\prog"},
        {"a.b.c", "", 1, "a.b", "a.b"},
    };
    for (const Case& c : cases) {
        std::string path = c.path;
        EXPECT_EQ(frontend::ReplaceExtension(path, c.extension), c.replaced) << c.path;
        EXPECT_EQ(path, c.withExtension) << c.path;
        path = c.path;
        EXPECT_EQ(frontend::RemoveExtension(path), c.replaced == 1) << c.path;
        EXPECT_EQ(path, c.withoutExtension) << c.path;
    }
}

// A leading backslash on the appended path is dropped. A path starting with "\\\\" or a drive root
// is refused with 0, and the base is left unchanged; "D:x" is appended as plain text.
TEST(PathRulesTest, AppendingARelativePath) {
    struct Case {
        const char* base;
        const char* path;
        int result;
        const char* after;
    } cases[] = {
        {"C:\\ZVGames", "game", 1, "C:\\ZVGames\\game"},
        {"C:\\ZVGames\\", "game", 1, "C:\\ZVGames\\game"},
        {"C:\\ZVGames", "\\data\\x", 1, "C:\\ZVGames\\data\\x"},
        {"", "\\x", 1, "x"},
        {"", "x", 1, "x"},
        {"C:\\ZVGames", "", 1, "C:\\ZVGames\\"},
        {"C:\\ZVGames", "D:x", 1, "C:\\ZVGames\\D:x"},
        {"C:\\ZVGames", "\\\\x", 0, "C:\\ZVGames"},
        {"C:\\ZVGames", "C:\\x", 0, "C:\\ZVGames"},
    };
    for (const Case& c : cases) {
        std::string base = c.base;
        EXPECT_EQ(frontend::AppendRelativePath(base, c.path), c.result) << c.base << " + " << c.path;
        EXPECT_EQ(base, c.after) << c.base << " + " << c.path;
    }
}

TEST(PathRulesTest, TrailingBackslash) {
    struct Case {
        const char* path;
        const char* after;
    } cases[] = {{"", "\\"}, {"C:", "C:\\"}, {"C:\\", "C:\\"}, {"C:\\a", "C:\\a\\"}};
    for (const Case& c : cases) {
        std::string path = c.path;
        frontend::AddTrailingBackslash(path);
        EXPECT_EQ(path, c.after) << c.path;
    }
}

// The Windows folder is cut back to its drive or share root, and "ZVGames\\<name>\\" is added to
// it. On refusal the output becomes empty, which the "old" starting value shows.
TEST(PathRulesTest, DefaultInstallFolder) {
    struct Case {
        const char* windowsFolder;
        const char* name;
        int result;
        const char* folder;
    } cases[] = {
        {"C:\\WINDOWS", "game", 1, "C:\\ZVGames\\game\\"},
        {"d:\\os\\windows\\", "game", 1, "d:\\ZVGames\\game\\"},
        {"C:\\", "game", 1, "C:\\ZVGames\\game\\"},
        {"\\\\srv\\share\\windows", "game", 1, "\\\\srv\\share\\ZVGames\\game\\"},
        // No root to cut the folder to.
        {"WINDOWS", "game", 0, ""},
        {"\\WINDOWS", "game", 0, ""},
        {"", "game", 0, ""},
        // A name that would place the folder elsewhere.
        {"C:\\WINDOWS", "C:\\x", 0, ""},
        {"C:\\WINDOWS", "\\\\srv\\x", 0, ""},
        {"C:\\WINDOWS", "..", 0, ""},
        {"C:\\WINDOWS", "..\\..\\x", 0, ""},
        {"C:\\WINDOWS", "a/b", 0, ""},
        {"C:\\WINDOWS", "", 0, ""},
    };
    for (const Case& c : cases) {
        std::string out = "old";
        EXPECT_EQ(frontend::DefaultInstallDirIn(out, c.windowsFolder, c.name), c.result)
            << c.windowsFolder << " " << c.name;
        EXPECT_EQ(out, c.folder) << c.windowsFolder << " " << c.name;
    }
    std::string out;
    ASSERT_EQ(frontend::DefaultInstallDir(out, "sample"), 1);
    EXPECT_EQ(out, "C:\\ZVGames\\sample\\");
}

TEST(PathRulesTest, ProgramFolder) {
    const std::string saved = platform::ProgramPath();
    platform::SetProgramPath("/media/disc/Launcher.exe");
    // The host path becomes a rooted backslash path, cut to the folder with a trailing backslash.
    EXPECT_EQ(frontend::GetProgramDirectory(), "\\media\\disc\\");
    // The saved path is put back so other tests see the program path they started with.
    platform::SetProgramPath(saved.c_str());
}

// Files on a tree of their own, with drives below it.
class PathRulesFilesTest : public testing::Test {
protected:
    void SetUp() override {
        root = testkit::MakeTempDir("path_rules");
        drives = root + "/drives";
        std::filesystem::create_directories(drives);
        // Drive letters map to lower-case folders below this one, e.g. "C:\\ZVGames" maps to
        // drives/c/ZVGames.
        setenv("BRELT_DRIVES", drives.c_str(), 1);
    }
    void TearDown() override { unsetenv("BRELT_DRIVES"); }

    static void Touch(const std::string& hostPath) {
        std::filesystem::create_directories(std::filesystem::path(hostPath).parent_path());
        std::ofstream(hostPath) << "x";
    }
    static void SetTime(const std::string& hostPath, time_t seconds, long nanoseconds) {
        timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
        // Sets the access and modification times to the nanosecond; flags 0 means a symlink's
        // target is changed, not the link.
        ASSERT_EQ(::utimensat(AT_FDCWD, hostPath.c_str(), times, 0), 0);
    }
    static std::string Upper(std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        return text;
    }

    std::string root;
    std::string drives;
};

TEST_F(PathRulesFilesTest, DriveAndRootedTextsReachTheirHostFiles) {
    Touch(drives + "/c/ZVGames/sample/x");
    EXPECT_EQ(frontend::FileExists("C:\\ZVGames\\sample\\x"), 1);
    EXPECT_EQ(frontend::HostPathOf("C:\\ZVGames\\sample\\x"), drives + "/c/ZVGames/sample/x");
    // Lookup ignores case, so the lower-case drive and mixed-case names still find the file.
    EXPECT_EQ(frontend::FileExists("c:\\zvgames\\SAMPLE\\X"), 1);

    // A disc names its files in capitals; the host's are in lower case.
    Touch(root + "/media/disc/data/menu.pcx");
    // A rooted text from outside the drives tree maps straight to the host path; the capitals
    // still resolve to the lower-case file.
    const std::string onDisc = Upper(frontend::WindowsText(root + "/media/disc/data/menu.pcx"));
    ASSERT_EQ(onDisc.front(), '\\');
    EXPECT_EQ(frontend::FileExists(onDisc), 1) << onDisc;
    EXPECT_EQ(frontend::HostPathOf(onDisc), root + "/media/disc/data/menu.pcx");
}

TEST_F(PathRulesFilesTest, WhatExists) {
    Touch(root + "/file");
    std::filesystem::create_directories(root + "/folder");
    ASSERT_EQ(::symlink((root + "/file").c_str(), (root + "/link").c_str()), 0);
    ASSERT_EQ(::symlink((root + "/gone").c_str(), (root + "/dangling").c_str()), 0);
    const std::string base = frontend::WindowsText(root);
    // A link counts when its target exists, and a folder counts with or without a trailing
    // backslash. A dangling link, a path through a file, a 300-character name, an embedded NUL and
    // empty text do not count.
    struct Case {
        std::string path;
        int exists;
    } cases[] = {
        {base + "\\file", 1},
        {base + "\\FOLDER", 1},
        {base + "\\folder\\", 1},
        {base + "\\link", 1},
        {base + "\\dangling", 0},
        {base + "\\gone", 0},
        {base + "\\file\\below", 0},
        {base + "\\" + std::string(300, 'n'), 0},
        {base + std::string("\\file\0x", 7), 0},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(frontend::FileExists(c.path), c.exists) << c.path;

    std::string out = "unchanged";
    // The join is canonicalized, so "folder\\.." is removed before the check.
    EXPECT_EQ(frontend::JoinPathExists(out, base, "folder\\..\\FILE"), 1);
    EXPECT_EQ(out, base + "\\FILE");
    EXPECT_EQ(frontend::JoinPathExists(out, base, "gone"), 0);
    // The joined text is written even when the file does not exist.
    EXPECT_EQ(out, base + "\\gone");
    // With no base, the path is kept as given, without canonicalizing.
    EXPECT_EQ(frontend::JoinPathExists(out, std::nullopt, base + "\\folder\\..\\file"), 1);
    EXPECT_EQ(out, base + "\\folder\\..\\file");
    out = "unchanged";
    // A join over the length limit leaves the output untouched and returns 0.
    EXPECT_EQ(frontend::JoinPathExists(out, base, std::string(kMaxPath, 'p')), 0);
    EXPECT_EQ(out, "unchanged");
}

// The installer copies the times exactly, so they are compared to the
// nanosecond.
TEST_F(PathRulesFilesTest, FileTimesCompareToTheNanosecond) {
    const std::string a = root + "/a", b = root + "/b", locked = root + "/locked";
    Touch(a);
    Touch(b);
    Touch(locked);
    SetTime(a, 1000000, 500);
    // The two times differ by one nanosecond, which must still order a before b.
    SetTime(b, 1000000, 501);
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    // When the locked file is readable anyway, as for root, the locked check below is skipped.
    const bool canReadAnyway = ::access(locked.c_str(), R_OK) == 0;  // as root
    const std::string wa = frontend::WindowsText(a), wb = frontend::WindowsText(b);
    struct Case {
        std::string first;
        std::string second;
        int result;
    } cases[] = {
        {wa, wb, -1},
        {wb, wa, 1},
        {wa, Upper(wa), 0},
        {wa, wa + ".missing", -2},
        {wa + ".missing", wa, -2},
        {wa, frontend::WindowsText(root), -2},  // a folder is no file
    };
    for (const Case& c : cases)
        EXPECT_EQ(frontend::CompareFileTimes(c.first, c.second), c.result) << c.first << " " << c.second;
    if (!canReadAnyway) EXPECT_EQ(frontend::CompareFileTimes(wa, frontend::WindowsText(locked)), -2);
}

}  // namespace
