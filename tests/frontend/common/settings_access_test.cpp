/*
 * Tests reading and writing INI-style profile files through frontend, given Windows-form file
 * names that must map back to host files. SetUp and TearDown both clear the cached profile files
 * and the interpreter settings, so no test reads text that another left behind. Options writes
 * hostFile; optionsFile is the same file named in upper-case Windows form. The tests cover cutting
 * to buffer lengths, path separators, number parsing, readers that keep a copy of the text, edits
 * made in place, and the settings file shared with the interpreter's ReadProfileString and
 * WriteProfileString.
 */
#include "frontend/common/settings_access.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "frontend/common/host_paths.h"
#include "frontend/common/path_rules.h"
#include "platform/profile_file.h"
#include "platform/win_path.h"
#include "system/settings.h"
#include "testkit/test_env.h"

namespace {

std::string ReadAll(const std::string& path) {
    // Binary, so \r\n line ends are compared byte for byte.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class SettingsAccessTest : public testing::Test {
protected:
    void SetUp() override {
        platform::ForgetProfileFiles();
        ResetSettings();
        folder = testkit::MakeTempDir("settings_access");
        hostFile = folder + "/Launcher.inf";
        optionsFile = frontend::WindowsText(folder) + "\\LAUNCHER.INF";
    }
    void TearDown() override {
        platform::ForgetProfileFiles();
        ResetSettings();
    }
    // Binary, so \r\n and embedded NUL bytes are written exactly as given.
    void Options(const std::string& text) { std::ofstream(hostFile, std::ios::binary) << text; }

    std::string folder;
    std::string hostFile;
    std::string optionsFile;
};

// Each read gives at most as many characters as the program's buffer held.
TEST_F(SettingsAccessTest, TextsAreCutToTheirLengths) {
    // Longer than each of the three length limits, so every read must be cut.
    const std::string longValue(3000, 'v');
    // The length is given explicitly because of the NUL inside; counted, the literal is 34 bytes,
    // ending at the final \n.
    Options("[General]\nDefaultDir=" + longValue +
            std::string("\nShort=abc\nQuoted=\"a b\"\nNul=ab\0cd\n", 34));
    for (size_t length :
         {frontend::kPathTextLength, frontend::kOptionTextLength, frontend::kLongTextLength}) {
        // Section and key match regardless of case; the value is cut to exactly length characters.
        EXPECT_EQ(frontend::GetProfileText(optionsFile, "general", "DEFAULTDIR", "", length),
                  std::string(length, 'v'));
        // A default is cut to the same length as a read value.
        EXPECT_EQ(frontend::GetProfileText(optionsFile, "General", "Missing", longValue, length),
                  std::string(length, 'v'));
    }
    struct Case {
        const char* key;
        const char* value;
    } cases[] = {{"Short", "abc"}, {"Quoted", "a b"}, {"Nul", "ab"}, {"Missing", "default"}};
    // Quotes around a value are dropped, and an embedded NUL ends the value: "ab\0cd" reads as
    // "ab".
    for (const Case& c : cases)
        EXPECT_EQ(
            frontend::GetProfileText(optionsFile, "General", c.key, "default", frontend::kPathTextLength),
            c.value)
            << c.key;
    // A missing file and an empty file name both give the default.
    EXPECT_EQ(frontend::GetProfileText(optionsFile + ".none", "General", "Short", "d", 10), "d");
    EXPECT_EQ(frontend::GetProfileText("", "General", "Short", "d", 10), "d");
}

TEST_F(SettingsAccessTest, PathTextsTakeEitherSeparator) {
    Options("[Startup]\nBitmap=data/pic.lbm\nOther=data\\pic.lbm\n");
    // Forward slashes become backslashes; backslashes stay as they are.
    EXPECT_EQ(frontend::GetProfilePath(optionsFile, "Startup", "Bitmap", frontend::kPathTextLength),
              "data\\pic.lbm");
    EXPECT_EQ(frontend::GetProfilePath(optionsFile, "Startup", "Other", frontend::kPathTextLength),
              "data\\pic.lbm");
}

TEST_F(SettingsAccessTest, NumbersAreTheLeadingDecimal) {
    Options(
        "[N]\nPlain=12\nSigned=-7\nBlanks=  42 \nTrailing=3x\nWord=abc\nEmpty=\nHuge=99999999999\n"
        "Low=-99999999999\n");
    struct Case {
        const char* key;
        int value;
    } cases[] = {{"Plain", 12}, {"Signed", -7},    {"Blanks", 42},   {"Trailing", 3}, {"Word", 0},
                 {"Empty", 0},  {"Huge", INT_MAX}, {"Low", INT_MIN}, {"Missing", 5}};
    // Leading blanks are skipped and trailing text ignored; text with no digits, or an empty
    // value, gives 0; out-of-range values stop at INT_MAX or INT_MIN; only a missing key gives 5.
    for (const Case& c : cases)
        EXPECT_EQ(frontend::GetProfileNumber(optionsFile, "n", c.key, 5), c.value) << c.key;
}

// A reader takes the file's text once: it reads on in that text while the
// file changes, and a reader made later reads the new text.
TEST_F(SettingsAccessTest, AReaderKeepsItsTextAndALaterReaderSeesAChange) {
    // Made before the file exists, this reader keeps reading nothing even after the file is
    // written.
    const frontend::ProfileReader none(optionsFile);
    Options("[Group]\nCount=3\nName=first\nname=second\nDir=a/b\n");
    const frontend::ProfileReader before(optionsFile);
    Options("[Group]\nCount=4\n");
    const frontend::ProfileReader after(optionsFile);
    EXPECT_EQ(none.Number("Group", "Count", -1), -1);
    EXPECT_EQ(before.Number("GROUP", "count", -1), 3);
    // Of Name and name, the first is taken, then cut to 3: "fir".
    EXPECT_EQ(before.Text("group", "NAME", "d", 3), "fir");
    EXPECT_EQ(before.Path("Group", "Dir", frontend::kPathTextLength), "a\\b");
    EXPECT_EQ(after.Number("Group", "Count", -1), 4);
    // The text after the change has no Name key, so the default comes back.
    EXPECT_EQ(after.Text("Group", "Name", "d", 10), "d");
    EXPECT_EQ(frontend::ProfileReader("").Text("Group", "Count", "d", 10), "d");
}

TEST_F(SettingsAccessTest, WritesAndDeletesKeepTheRestOfTheFile) {
    Options("[Game]\r\nA=1\r\n; note\r\nB=2\r\n\r\n[Other]\r\nB=3\r\n");
    // The new key goes after the section's last key, before the blank line; the comment, the other
    // section and the CRLF line ends are kept.
    ASSERT_TRUE(frontend::PutProfileText(optionsFile, "game", "C", "x y"));
    ASSERT_TRUE(frontend::DeleteProfileKey(optionsFile, "GAME", "b"));
    EXPECT_EQ(ReadAll(hostFile), "[Game]\r\nA=1\r\n; note\r\nC=x y\r\n\r\n[Other]\r\nB=3\r\n");
    EXPECT_EQ(frontend::GetProfileText(optionsFile, "Game", "B", "gone", 10), "gone");
    // An empty key and an empty file name are refused without writing.
    EXPECT_FALSE(frontend::PutProfileText(optionsFile, "Game", "", "v"));
    EXPECT_FALSE(frontend::PutProfileText("", "Game", "K", "v"));
}

// The disc programs and the interpreter keep their records in one file.
TEST_F(SettingsAccessTest, TheInterpreterAndTheDiscProgramsShareTheSettingsFile) {
    std::string ini;
    ASSERT_EQ(frontend::GetZvgamesIniPath(ini), 1);
    // The path is in Windows form, so it contains no forward slash.
    EXPECT_EQ(ini.find('/'), std::string::npos) << ini;
    EXPECT_EQ(frontend::HostPathOf(ini), testkit::SettingsFilePath());
    // The interpreter's own settings path resolves to the same host file.
    EXPECT_EQ(platform::HostPath(GetIniFilePath()), frontend::HostPathOf(ini));

    // With a null file, the interpreter writes its own settings file; the frontend then reads the
    // value through ini.
    ASSERT_TRUE(WriteProfileString(nullptr, "sample", "GameResourcePath", "C:\\ZVGames\\sample\\"));
    EXPECT_EQ(frontend::GetProfileText(ini, "SAMPLE", "gameresourcepath", "", frontend::kPathTextLength),
              "C:\\ZVGames\\sample\\");
    ASSERT_TRUE(frontend::PutProfileText(ini, "sample", "AutoplayDir", "\\media\\disc"));
    const char* got = ReadProfileString(nullptr, "sample", "AutoplayDir", nullptr);
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got, "\\media\\disc");
    ASSERT_TRUE(frontend::DeleteProfileKey(ini, "sample", "GameResourcePath"));
    // A deleted key reads as the null default.
    EXPECT_EQ(ReadProfileString(nullptr, "sample", "GameResourcePath", nullptr), nullptr);
}

}  // namespace
