#include "system/settings.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/profile_file.h"
#include "platform/win_path.h"
#include "system/command_line.h"
#include "system/data_file_names.h"
#include "testkit/masked_file.h"
#include "testkit/test_env.h"

namespace {

void WriteText(const std::string& path, const std::string& text) {
    testkit::WritePlainFile(path, testkit::Bytes(text.begin(), text.end()));
}

// A game "mygame" in its own folder, with a defaults file spelt in lower case
// on disk (the engine names it "mygame.INF").
class SettingsTest : public testing::Test {
protected:
    void SetUp() override {
        ResetSettings();
        ResetCommandLine();
        ResetDataFileNames();
        dir = testkit::MakeTempDir("settings_game");
        std::remove(testkit::SettingsFilePath().c_str());
        SetProgramLocation((dir + "/").c_str(), "mygame");
        SetGameSection("mygame");
    }
    void TearDown() override {
        ResetSettings();
        ResetDataFileNames();
    }
    void Settings(const std::string& text) { WriteText(testkit::SettingsFilePath(), text); }
    void Defaults(const std::string& text) {
        WriteText(dir + "/mygame.inf", "[DefaultINIValues]\n" + text);
        SetupDataFileNames();
    }
    std::string dir;
};

TEST_F(SettingsTest, GameSectionWinsOverDefaultsFileWhichWinsOverBuiltInDefault) {
    struct Case {
        const char* defaults;
        const char* game;
        int expected;
    } cases[] = {
        {"", "", -1},
        {"HeapSize=4000000\n", "", 4000000},
        {"HeapSize=4000000\n", "HeapSize=123\n", 123},
        {"", "HeapSize=77\n", 77},
        {"HeapSize=12abc\n", "", 12},
        {"HeapSize=abc\n", "", 0},
    };
    for (const Case& c : cases) {
        Settings(std::string("[mygame]\n") + c.game + "[other]\nHeapSize=5\n");
        Defaults(c.defaults);
        EXPECT_EQ(GetIniInt("HeapSize", -1), c.expected) << c.defaults << " / " << c.game;
    }
}

TEST_F(SettingsTest, DefaultsFileIsOnlyConsultedOnceTheNamesAreSetUp) {
    WriteText(dir + "/mygame.inf", "[DefaultINIValues]\nPCount=9\n");
    Settings("[mygame]\n");
    EXPECT_EQ(GetIniInt("PCount", 0), 0);
    SetupDataFileNames();
    EXPECT_EQ(std::string(DefaultsFileName()), dir + "/mygame.INF");
    EXPECT_EQ(GetIniInt("PCount", 0), 9);
}

TEST_F(SettingsTest, KeyPresentButEmptyInGameSectionYieldsEmptyText) {
    Settings("[mygame]\nHLPName=\nTitle=Hello\nLevel=\n");
    Defaults("HLPName=fromdefaults\nLevel=4\n");
    const char* v = GetIniString("HLPName", "builtin");
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v, "");
    EXPECT_TRUE(IsEmptySetting(v));
    EXPECT_FALSE(IsIniKeyPresent("HLPName"));

    EXPECT_STREQ(GetIniString("Title", ""), "Hello");
    EXPECT_FALSE(IsEmptySetting(GetIniString("Title", "")));
    EXPECT_TRUE(IsIniKeyPresent("Title"));

    // The integer lookups tell an empty text from one that reads as 0.
    struct Case {
        const char* key;
        int expected;
        bool empty;
    } cases[] = {{"Level", 0, true}, {"Title", 0, false}, {"Missing", 8, false}};
    for (const Case& c : cases) {
        bool empty = !c.empty;
        EXPECT_EQ(GetIniInt(c.key, 8, &empty), c.expected) << c.key;
        EXPECT_EQ(empty, c.empty) << c.key;
        empty = !c.empty;
        EXPECT_EQ(ReadProfileInt(nullptr, nullptr, c.key, 8, &empty), c.expected) << c.key;
        EXPECT_EQ(empty, c.empty) << c.key;
    }
    // The defaults file does not make a key present.
    EXPECT_FALSE(IsIniKeyPresent("Missing"));
}

// Every lookup and write, whoever makes it, tells the installed sink its
// outcome: scripts read it from the failure flag.
TEST_F(SettingsTest, EveryLookupAndWriteTellsTheOutcomeSink) {
    static std::vector<bool> heard;
    heard.clear();
    const SettingOutcomeSink previous = SetSettingOutcomeSink([](bool failed) { heard.push_back(failed); });
    Settings("[mygame]\nEmpty=\nTitle=Hello\n");
    WriteText(dir + "/plain", "x");
    struct Case {
        const char* what;
        std::function<void()> call;
        bool failed;
    } cases[] = {
        {"empty text", [] { GetIniString("Empty", "builtin"); }, true},
        {"text", [] { GetIniString("Title", ""); }, false},
        {"missing key, default", [] { GetIniInt("Missing", 3); }, false},
        {"missing key, no default", [] { ReadProfileString(nullptr, nullptr, "Missing", nullptr); }, true},
        {"write", [] { PutIniInt("Count", 1); }, false},
        {"failed write", [this] { WriteProfileString((dir + "\\plain\\x.ini").c_str(), "S", "K", "V"); }, true},
    };
    for (const Case& c : cases) {
        heard.clear();
        c.call();
        ASSERT_FALSE(heard.empty()) << c.what;
        EXPECT_EQ(heard.back(), c.failed) << c.what;
    }
    SetSettingOutcomeSink(previous);
}

TEST_F(SettingsTest, ReadProfileStringWithoutDefaultGivesNoneForEmptyResult) {
    Settings("[mygame]\nEmpty=\nFull=x\n[Sec]\nKey=in sec\n");
    EXPECT_EQ(ReadProfileString(nullptr, nullptr, "Missing", nullptr), nullptr);
    EXPECT_EQ(ReadProfileString(nullptr, nullptr, "Empty", nullptr), nullptr);
    EXPECT_STREQ(ReadProfileString(nullptr, nullptr, "Missing", ""), "");
    EXPECT_STREQ(ReadProfileString(nullptr, nullptr, "Full", nullptr), "x");
    EXPECT_STREQ(ReadProfileString(nullptr, "sec", "KEY", nullptr), "in sec");
    // A missing file behaves as if every key were missing.
    EXPECT_STREQ(ReadProfileString((dir + "\\none.ini").c_str(), "Sec", "Key", "dflt"), "dflt");
    // A default that is the result buffer itself survives the lookup.
    const char* previous = ReadProfileString(nullptr, nullptr, "Full", nullptr);
    EXPECT_STREQ(ReadProfileString(nullptr, nullptr, "Missing", previous), "x");
}

TEST_F(SettingsTest, LongValuesAreCutToTheBuffer) {
    std::string longText(3000, 'v');
    Settings("[mygame]\nLong=" + longText + "\n");
    const char* v = GetIniString("Long", "");
    EXPECT_EQ(std::string(v), longText.substr(0, kProfileBufferSize - 1));
}

TEST_F(SettingsTest, ReadProfileIntParsesDecimalTextAndHoldsLimits) {
    Settings("[mygame]\nA= -42\nB=99999999999\nC=-99999999999\nD=x1\n");
    EXPECT_EQ(ReadProfileInt(nullptr, nullptr, "A", 5), -42);
    EXPECT_EQ(ReadProfileInt(nullptr, nullptr, "B", 5), 2147483647);
    EXPECT_EQ(ReadProfileInt(nullptr, nullptr, "C", 5), -2147483647 - 1);
    EXPECT_EQ(ReadProfileInt(nullptr, nullptr, "D", 5), 0);
    EXPECT_EQ(ReadProfileInt(nullptr, nullptr, "Missing", 5), 5);
}

TEST_F(SettingsTest, WritersGoToTheGameSectionAndReportFailure) {
    Settings("[mygame]\nKeep=1\n");
    EXPECT_TRUE(PutIniString("Name", "value"));
    EXPECT_TRUE(PutIniInt("Count", -3));
    std::string v;
    ASSERT_TRUE(platform::ProfileRead(testkit::SettingsFilePath(), "mygame", "Name", &v));
    EXPECT_EQ(v, "value");
    ASSERT_TRUE(platform::ProfileRead(testkit::SettingsFilePath(), "mygame", "Count", &v));
    EXPECT_EQ(v, "-3");
    ASSERT_TRUE(platform::ProfileRead(testkit::SettingsFilePath(), "mygame", "Keep", &v));
    EXPECT_EQ(v, "1");

    // A file below a regular file cannot be written.
    WriteText(dir + "/plain", "x");
    EXPECT_FALSE(WriteProfileString((dir + "\\plain\\x.ini").c_str(), "S", "K", "V"));
    EXPECT_FALSE(WriteProfileInt((dir + "\\plain\\x.ini").c_str(), "S", "K", 1));
    // A write without a key fails as well.
    EXPECT_FALSE(PutIniString("", "V"));
}

TEST_F(SettingsTest, SettingsFileIsTheWindowsDirectoryPlusZvgamesIni) {
    std::string path = GetIniFilePath();
    ASSERT_GE(path.size(), 12u);
    EXPECT_EQ(path.substr(path.size() - 12), "\\zvgames.ini");
    EXPECT_EQ(platform::HostPath(path), testkit::SettingsFilePath());
}

// Programs of several games write the shared settings file at once; each
// writer is a process of its own (testkit/programs/profile_writer.cpp).
TEST_F(SettingsTest, SeveralWriterProcessesKeepEveryKey) {
    Settings("[OtherGame]\nPCount=12\n\n[MyComputer]\nLastScript=4\n");
    constexpr int kWriters = 8;
    constexpr int kKeys = 40;
    const std::string keys = std::to_string(kKeys);
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
        std::string section = "game" + std::to_string(w);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::execl(BRELT_PROFILE_WRITER, "profile_writer", section.c_str(), keys.c_str(), nullptr);
            ::_exit(127);
        }
        ASSERT_GT(pid, 0);
        writers.push_back(pid);
    }
    for (pid_t pid : writers) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
    }

    std::string v;
    for (int w = 0; w < kWriters; ++w) {
        std::string section = "game" + std::to_string(w);
        for (int i = 0; i < kKeys; ++i) {
            std::string key = "Key" + std::to_string(i);
            ASSERT_TRUE(platform::ProfileRead(testkit::SettingsFilePath(), section, key, &v))
                << section << key;
            EXPECT_EQ(v, section + "-" + std::to_string(i));
        }
    }
    ASSERT_TRUE(platform::ProfileRead(testkit::SettingsFilePath(), "OtherGame", "PCount", &v));
    EXPECT_EQ(v, "12");
    ASSERT_TRUE(platform::ProfileRead(testkit::SettingsFilePath(), "MyComputer", "LastScript", &v));
    EXPECT_EQ(v, "4");
    // No temporary file is left beside the settings file.
    for (const auto& e : std::filesystem::directory_iterator(
             std::filesystem::path(testkit::SettingsFilePath()).parent_path()))
        EXPECT_FALSE(e.path().filename().string().starts_with("zvgames.ini.")) << e.path();
}

// Profiles held in memory: lookups see the file as it was when first read and
// the writes made since; the files on the disk never change; a restore puts
// back the text read, a file that was missing included.
TEST_F(SettingsTest, HeldProfilesNeverReachTheDiskAndRestoreToTheTextRead) {
    Settings("[mygame]\nKept=1\n");
    const std::string other = dir + "/other.ini";
    HoldProfilesInMemory(true);
    EXPECT_STREQ(GetIniString("Kept", "none"), "1");
    EXPECT_TRUE(PutIniString("Kept", "2"));
    EXPECT_TRUE(PutIniString("Added", "x"));
    EXPECT_TRUE(WriteProfileString(other.c_str(), "S", "K", "v"));
    // A change on the disk after the first read is not seen while held.
    Settings("[mygame]\nKept=9\n");
    ResetSettings();
    SetGameSection("mygame");
    const struct {
        const char* file;
        const char* section;
        const char* key;
        const char* held;
        const char* restored;
    } cases[] = {
        {nullptr, nullptr, "Kept", "2", "1"},
        {nullptr, nullptr, "Added", "x", "-"},
        {other.c_str(), "S", "K", "v", "-"},
        {"ZVGAMES.INI", "MYGAME", "kept", "2", "1"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(ReadProfileString(c.file, c.section, c.key, "-"), c.held) << c.key;
    RestoreHeldProfiles();
    for (const auto& c : cases)
        EXPECT_STREQ(ReadProfileString(c.file, c.section, c.key, "-"), c.restored) << c.key;
    EXPECT_FALSE(std::filesystem::exists(other));
    HoldProfilesInMemory(false);
    EXPECT_STREQ(GetIniString("Kept", "none"), "9");
}

// The writes of one run made again after a restore (which a held text takes
// over from the run before) give the same texts as the first time; a write
// of another value, of the same value to another text, or in another order
// gives its own.
TEST_F(SettingsTest, HeldWritesMadeAgainAfterARestoreGiveWhatTheyGaveFirst) {
    Settings("[mygame]\nKept=1\n");
    const std::string other = dir + "/other.ini";
    HoldProfilesInMemory(true);
    auto state = [&] {
        std::string s;
        for (const char* key : {"Kept", "Added", "Third"}) s += std::string(GetIniString(key, "-")) + " ";
        return s + ReadProfileString(other.c_str(), "S", "K", "-");
    };
    struct Step {
        const char* key;
        const char* value;
    };
    const std::vector<std::vector<Step>> runs = {
        {{"Kept", "2"}, {"Added", "x"}, {"Third", "3"}},
        {{"Kept", "2"}, {"Added", "x"}, {"Third", "3"}},
        {{"Added", "x"}, {"Kept", "2"}},
        {{"Kept", "2"}, {"Added", "y"}, {"Third", "3"}},
        {{"Added", "x"}, {"Third", "3"}},
        {{"Kept", "2"}, {"Added", "x"}, {"Third", "3"}, {"Kept", "1"}},
        {{"Kept", "2"}, {"Added", "x"}, {"Third", "3"}},
    };
    const char* const expected[] = {"2 x 3 -", "2 x 3 -", "2 x - -", "2 y 3 -", "1 x 3 -", "1 x 3 -", "2 x 3 -"};
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t r = 0; r < runs.size(); ++r) {
            RestoreHeldProfiles();
            for (const Step& s : runs[r]) EXPECT_TRUE(PutIniString(s.key, s.value));
            EXPECT_EQ(state(), expected[r]) << "pass " << pass << " run " << r;
        }
        EXPECT_TRUE(WriteProfileString(other.c_str(), "S", "K", "v"));
        EXPECT_EQ(state(), "2 x 3 v");
    }
    HoldProfilesInMemory(false);
    EXPECT_STREQ(GetIniString("Kept", "none"), "1");
}

}  // namespace
