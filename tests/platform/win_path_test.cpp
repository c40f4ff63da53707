#include "platform/win_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/windows_dir.h"
#include "testkit/test_env.h"

namespace {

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

TEST_F(WinPathTest, AnExactSpellingIsPreferred) {
    Touch(root + "/Games/MyGame/mygame.inf");
    EXPECT_EQ(platform::HostPath(root + "\\games\\mygame\\mygame.inf"), root + "/Games/MyGame/mygame.inf");
    EXPECT_EQ(platform::HostPath(root + "\\games\\mygame\\MyGame.INF"), root + "/Games/MyGame/MyGame.INF");
}

TEST_F(WinPathTest, RelativePathsStartAtTheCurrentFolder) {
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(root);
    EXPECT_EQ(platform::HostPath("games\\MYGAME"), "Games/MyGame");
    EXPECT_EQ(platform::HostPath(""), ".");
    std::filesystem::current_path(old);
}

TEST_F(WinPathTest, DriveLettersMapToFoldersOfTheirOwn) {
    std::string drives = testkit::MakeTempDir("win_path_drives");
    setenv("BRELT_DRIVES", drives.c_str(), 1);
    std::filesystem::create_directories(drives + "/c/Saves");
    EXPECT_EQ(platform::HostPath("C:\\SAVES\\qsave.sg1"), drives + "/c/Saves/qsave.sg1");
    EXPECT_EQ(platform::HostPath("d:/x"), drives + "/d/x");
    EXPECT_TRUE(std::filesystem::is_directory(drives + "/d"));
    unsetenv("BRELT_DRIVES");
    EXPECT_EQ(platform::HostPath("C:\\SCRN0001.PCX"), platform::WindowsDirectory() + "/drive_c/SCRN0001.PCX");
    EXPECT_EQ(platform::DriveFolder('1'), "");
}

}  // namespace
