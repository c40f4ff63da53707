/*
 * Tests HostPath, which turns a Windows-style path into a host path: separators become '/',
 * repeated separators collapse, and each existing component is matched against its folder without
 * regard to case, with an exact spelling preferred. From the first component that does not exist
 * onward, names are kept as given. HostPathAsSpelled keeps the spelling but answers the same
 * wherever each component exists as spelled. Drive letters map to folders under BRELT_DRIVES, or
 * under the Windows directory's drive_c when that variable is unset. Each test builds a tree with
 * the mixed-case names Games/MyGame/MyGame.INF under a temporary root.
 */
#include "platform/win_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/windows_dir.h"
#include "testkit/test_env.h"

namespace {

// Creates the file, or overwrites it, with one byte.
void Touch(const std::string& path) {
    std::ofstream(path) << "x";
}

class WinPathTest : public testing::Test {
protected:
    void SetUp() override {
        root = testkit::MakeTempDir("win_path");
        std::filesystem::create_directories(root + "/Games/MyGame");
        Touch(root + "/Games/MyGame/MyGame.INF");
    }
    std::string root;
};

TEST_F(WinPathTest, ExistingComponentsAreFoundWithoutRegardToCase) {
    struct Case {
        std::string given;
        std::string host;
    } cases[] = {
        {root + "\\games\\mygame\\mygame.inf", root + "/Games/MyGame/MyGame.INF"},
        {root + "/GAMES/MYGAME/MyGame.Inf", root + "/Games/MyGame/MyGame.INF"},
        {root + "\\\\games//mygame\\", root + "/Games/MyGame"},
        // From the first missing component on, names are kept as given.
        {root + "\\games\\mygame\\New.Sav", root + "/Games/MyGame/New.Sav"},
        {root + "\\games\\NewDir\\mygame.inf", root + "/Games/NewDir/mygame.inf"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::HostPath(c.given), c.host) << c.given;
}

// With both MyGame.INF and mygame.inf present, a case-blind match fits either, so the given
// spelling decides.
TEST_F(WinPathTest, AnExactSpellingIsPreferred) {
    Touch(root + "/Games/MyGame/mygame.inf");
    EXPECT_EQ(platform::HostPath(root + "\\games\\mygame\\mygame.inf"), root + "/Games/MyGame/mygame.inf");
    EXPECT_EQ(platform::HostPath(root + "\\games\\mygame\\MyGame.INF"), root + "/Games/MyGame/MyGame.INF");
}

// Where every component exists as spelled, the spelling is the search's
// answer; elsewhere it is kept as given, separators and all made the host's.
TEST_F(WinPathTest, APathAsSpelledIsTheSearchsWhereEveryComponentExistsSo) {
    Touch(root + "/Games/MyGame/mygame.inf");
    const std::string existing[] = {
        root + "\\Games\\MyGame\\MyGame.INF",
        root + "/Games//MyGame/mygame.inf",
        root + "\\Games\\.\\MyGame\\..\\MyGame\\",
        "/",
    };
    for (const std::string& given : existing)
        EXPECT_EQ(platform::HostPathAsSpelled(given), platform::HostPath(given)) << given;
    // "games" does not exist as spelled (the folder is "Games"), so HostPathAsSpelled keeps every
    // name from there on, while HostPath matches them by case.
    EXPECT_EQ(platform::HostPathAsSpelled(root + "\\games\\MYGAME\\New.Sav"), root + "/games/MYGAME/New.Sav");
    EXPECT_EQ(platform::HostPath(root + "\\games\\MYGAME\\New.Sav"), root + "/Games/MyGame/New.Sav");
    // The current folder is changed for the relative case and put back at the end; only EXPECTs
    // run in between, so the restore always runs.
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(root);
    EXPECT_EQ(platform::HostPathAsSpelled("Games\\MyGame"), "Games/MyGame");
    EXPECT_EQ(platform::HostPathAsSpelled(""), platform::HostPath(""));
    std::filesystem::current_path(old);
}

TEST_F(WinPathTest, RelativePathsStartAtTheCurrentFolder) {
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(root);
    // A relative path stays relative: the components are matched inside the current folder and the
    // result has no root prefixed.
    EXPECT_EQ(platform::HostPath("games\\MYGAME"), "Games/MyGame");
    EXPECT_EQ(platform::HostPath(""), ".");
    std::filesystem::current_path(old);
}

TEST_F(WinPathTest, DriveLettersMapToFoldersOfTheirOwn) {
    std::string drives = testkit::MakeTempDir("win_path_drives");
    // The drive letter is lowercased to name the folder, and "SAVES" is then matched to the
    // existing "Saves".
    setenv("BRELT_DRIVES", drives.c_str(), 1);
    std::filesystem::create_directories(drives + "/c/Saves");
    EXPECT_EQ(platform::HostPath("C:\\SAVES\\qsave.sg1"), drives + "/c/Saves/qsave.sg1");
    EXPECT_EQ(platform::HostPath("d:/x"), drives + "/d/x");
    // Mapping drive d creates its folder, although nothing under it existed.
    EXPECT_TRUE(std::filesystem::is_directory(drives + "/d"));
    unsetenv("BRELT_DRIVES");
    // Without BRELT_DRIVES, drive C maps to drive_c under the Windows directory.
    EXPECT_EQ(platform::HostPath("C:\\SCRN0001.PCX"), platform::WindowsDirectory() + "/drive_c/SCRN0001.PCX");
    // A character that is not a drive letter gets an empty folder.
    EXPECT_EQ(platform::DriveFolder('1'), "");
}

}  // namespace
