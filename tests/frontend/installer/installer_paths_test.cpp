/*
 * Tests the installer's path helpers with tables of cases. The first tests are text only: they
 * take a path apart, add or remove its trailing backslash, build the default install folder and
 * compare the settings file's path with the start menu's. InstallerFoldersTest then points
 * BRELT_DRIVES at a fresh temporary folder so that drive paths reach real host folders. That
 * fixture checks which folders CreateFolderTree makes and what the existence helpers report for
 * files, folders and missing parts.
 */
#include "frontend/installer/installer_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "frontend/common/host_paths.h"
#include "frontend/common/path_rules.h"
#include "testkit/test_env.h"

namespace {

namespace fs = std::filesystem;

// The table shows that AddTrailingBackslash and RemoveTrailingBackslash return 1 for any non-empty
// path, even when nothing changes. For example, "C:\ZVGames\" keeps its separator when one is
// added, and "\\" only loses its last backslash. Only the empty path returns 0 from both.
TEST(InstallerPathsTest, TextRules) {
    struct Case {
        const char* path;
        const char* folder;  // FolderOfPath
        int added;           // AddTrailingBackslash
        const char* withSep;
        int removed;  // RemoveTrailingBackslash
        const char* withoutSep;
    } cases[] = {
        {"C:\\ZVGames\\game\\file.dat", "C:\\ZVGames\\game\\", 1, "C:\\ZVGames\\game\\file.dat\\", 1,
         "C:\\ZVGames\\game\\file.dat"},
        {"C:\\ZVGames\\", "C:\\ZVGames\\", 1, "C:\\ZVGames\\", 1, "C:\\ZVGames"},
        {"C:\\file", "C:\\", 1, "C:\\file\\", 1, "C:\\file"},
        {"C:file", "C:", 1, "C:file\\", 1, "C:file"},
        {"\\file", "\\", 1, "\\file\\", 1, "\\file"},
        {"file", "", 1, "file\\", 1, "file"},
        {"\\\\", "\\\\", 1, "\\\\", 1, "\\"},
        // Unlike the start menu's rule, an empty path stays empty.
        {"", "", 0, "", 0, ""},
    };
    for (const Case& c : cases) {
        // The output starts as "old" so the check proves FolderOfPath replaces it; for "file" the
        // result is the empty string, not what was there before.
        std::string out = "old";
        installer::FolderOfPath(out, c.path);
        EXPECT_EQ(out, c.folder) << c.path;
        // The path is reset from the case before each helper, so each helper is checked on the
        // original text rather than on the previous helper's output.
        std::string path = c.path;
        EXPECT_EQ(installer::AddTrailingBackslash(path), c.added) << c.path;
        EXPECT_EQ(path, c.withSep) << c.path;
        path = c.path;
        EXPECT_EQ(installer::RemoveTrailingBackslash(path), c.removed) << c.path;
        EXPECT_EQ(path, c.withoutSep) << c.path;
    }
}

TEST(InstallerPathsTest, DefaultInstallFolder) {
    struct Case {
        std::optional<std::string_view> name;
        int result;
        const char* folder;
    } cases[] = {
        {"game", 1, "C:\\ZVGames\\game\\"},
        {std::nullopt, 1, "C:\\ZVGames\\"},
        {"..", 0, ""},
        {"a\\..\\..\\b", 0, ""},
        {"C:\\x", 0, ""},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        std::string out = "old";
        // value_or("none") labels the nullopt case in failure messages.
        EXPECT_EQ(installer::DefaultInstallDir(out, c.name), c.result) << c.name.value_or("none");
        EXPECT_EQ(out, c.folder) << c.name.value_or("none");
    }
}

// Both modules must name the same settings file, and its host form must be the file the test kit
// treats as the settings file.
TEST(InstallerPathsTest, SettingsFileIsTheStartMenus) {
    std::string mine, menus;
    ASSERT_EQ(installer::GetZvgamesIniPath(mine), 1);
    ASSERT_EQ(frontend::GetZvgamesIniPath(menus), 1);
    EXPECT_EQ(mine, menus);
    EXPECT_EQ(frontend::HostPathOf(mine), testkit::SettingsFilePath());
}

// Each test gets its own temporary root. Drive letters resolve under root/drives, so C: lands in
// drives/c. base is root written as Windows text, so base-prefixed paths reach the tree directly.
class InstallerFoldersTest : public testing::Test {
protected:
    void SetUp() override {
        root = testkit::MakeTempDir("installer_paths");
        drives = root + "/drives";
        fs::create_directories(drives);
        setenv("BRELT_DRIVES", drives.c_str(), 1);
        base = frontend::WindowsText(root);
    }
    // BRELT_DRIVES is unset so the mapping does not leak into later tests.
    void TearDown() override { unsetenv("BRELT_DRIVES"); }
    // Touch makes a regular file, with its parent folders, where a test needs a file to stand in
    // the way of a folder.
    static void Touch(const std::string& hostPath) {
        fs::create_directories(fs::path(hostPath).parent_path());
        std::ofstream(hostPath) << "x";
    }

    std::string root, drives, base;
};

// The cases run in order, and the second one depends on the first: "c:\zvgames\SAMPLE" matches the
// ZVGames\sample folder the first case made. Doubled separators and "." are skipped. A file in the
// way, a ".." that climbs out of the tree, or an empty path returns 0.
TEST_F(InstallerFoldersTest, CreatingAFolderTree) {
    fs::create_directories(root + "/Games/Old");
    Touch(root + "/Games/file");
    struct Case {
        std::string folder;
        int result;
        std::string made;  // host folder that exists afterwards
    } cases[] = {
        {"C:\\ZVGames\\sample\\x", 1, drives + "/c/ZVGames/sample/x"},
        {"c:\\zvgames\\SAMPLE\\y\\", 1, drives + "/c/ZVGames/sample/y"},
        // Existing components are found without regard to case, new ones
        // are made as named.
        {base + "\\GAMES\\OLD\\New", 1, root + "/Games/Old/New"},
        {base + "\\games\\\\.\\Two\\\\Three", 1, root + "/Games/Two/Three"},
        {base + "\\Games\\file\\below", 0, ""},
        {base + "\\Games\\file", 0, ""},
        {base + "\\Games\\Old\\..\\..\\Out", 0, ""},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(installer::CreateFolderTree(c.folder), c.result) << c.folder;
        // Failing cases leave made empty, so only successes are checked here; the checks after the
        // loop show that failures made nothing.
        if (!c.made.empty()) EXPECT_TRUE(fs::is_directory(c.made)) << c.made;
    }
    // Old\..\..\Out would resolve to root/Out. Neither that folder nor one named Out under Old may
    // appear, so the path is refused before anything is made.
    EXPECT_FALSE(fs::exists(root + "/Out"));
    EXPECT_FALSE(fs::exists(root + "/Games/Old/Out"));
    EXPECT_FALSE(fs::exists(root + "/Games/file/below"));
}

// LongestExistingFolder keeps the caller's spelling and ends with a backslash. FileFolderExists
// asks whether the path's folder exists. FileExists is 1 for files and for existing folders. A
// drive root counts as existing here, and a relative path that matches nothing gives an empty
// folder.
TEST_F(InstallerFoldersTest, WhatExists) {
    fs::create_directories(root + "/Games/Old");
    Touch(root + "/Games/file");
    struct Case {
        std::string path;
        std::string longest;  // LongestExistingFolder
        int folderExists;     // FileFolderExists
        int fileExists;       // FileExists
    } cases[] = {
        {base + "\\GAMES\\old\\new\\deeper", base + "\\GAMES\\old\\", 0, 0},
        {base + "\\Games\\Old\\x.dat", base + "\\Games\\Old\\", 1, 0},
        {base + "\\Games\\file", base + "\\Games\\", 1, 1},
        {base + "\\Games\\file\\x", base + "\\Games\\", 0, 0},
        {base + "\\Games\\Old\\", base + "\\Games\\Old\\", 1, 1},
        {"C:\\nothing\\here", "C:\\", 0, 0},
        {"C:\\here", "C:\\", 1, 0},
        {"nowhere-at-all\\x", "", 0, 0},
    };
    for (const Case& c : cases) {
        // The output starts as "old" so the check shows it is overwritten, even to "" for the
        // relative case.
        std::string out = "old";
        installer::LongestExistingFolder(out, c.path);
        EXPECT_EQ(out, c.longest) << c.path;
        EXPECT_EQ(installer::FileFolderExists(c.path), c.folderExists) << c.path;
        EXPECT_EQ(installer::FileExists(c.path), c.fileExists) << c.path;
    }
}

}  // namespace
