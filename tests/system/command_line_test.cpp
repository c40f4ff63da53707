/*
 * Checks command-line parsing, settings loading and the derived data-file names. ParseCommandLine
 * sets project mode, a boot value and an optional boot room name prefix. ResolveBootRoomName later
 * turns that prefix into a boot value through a look-up the caller supplies. LoadConfig combines
 * the process arguments with the settings file to pick the game section and the loose-file
 * folders. SetupDataFileNames builds every data-file path from the program location and that
 * section. The fixture resets all three global stores and restores the default build afterwards.
 */
#include "system/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/build_profile.h"
#include "core/error_report.h"
#include "system/data_file_names.h"
#include "system/settings.h"
#include "testkit/masked_file.h"
#include "testkit/test_env.h"

namespace {

void WriteText(const std::string& path, const std::string& text) {
    testkit::WritePlainFile(path, testkit::Bytes(text.begin(), text.end()));
}

// Prepends a program path as argv[0] so that cases list only the real arguments; args is taken by
// value, so the caller's list is untouched.
void Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "/games/mygame");
    ParseCommandLine(static_cast<int>(args.size()), args.data());
}

class CommandLineTest : public testing::Test {
protected:
    void SetUp() override {
        ResetCommandLine();
        ResetSettings();
        ResetDataFileNames();
        testkit::ClearDialogs();
        std::remove(testkit::SettingsFilePath().c_str());
    }
    void TearDown() override {
        ResetCommandLine();
        ResetSettings();
        ResetDataFileNames();
        SelectBuild(BuildId::k99r);
    }
};

TEST_F(CommandLineTest, ArgumentForms) {
    struct Case {
        std::vector<const char*> args;
        bool project;
        int boot;
        const char* roomPrefix;  // nullptr: no room named
    } cases[] = {
        {{}, false, 0, nullptr},
        {{"-d", "-B5"}, true, 5, nullptr},
        {{"7"}, false, 7, nullptr},
        {{"xgar"}, false, 0, "gar"},
        {{"x"}, false, 0, ""},
        {{"-i", "mygame", "3"}, false, 3, nullptr},
        {{"-imygame", "4"}, false, 4, nullptr},
        {{"-id", "-B2"}, false, 2, nullptr},  // the rest after "i" is its name
        {{"-B12d"}, true, 12, nullptr},       // letters after the number count
        {{"-B"}, false, 0, nullptr},
        {{"-B-3"}, false, -3, nullptr},
        {{"9", "-d", "xroom"}, false, 9, nullptr},  // a number ends the walk
        {{"-B3", "xlob", "5"}, false, 3, "lob"},    // so does a room name
        {{"-q", "-z"}, false, 0, nullptr},          // unknown letters are ignored
        {{"-i"}, false, 0, nullptr},
    };
    // Each case starts from a reset so flags from the previous case cannot carry over.
    for (const Case& c : cases) {
        ResetCommandLine();
        Parse(c.args);
        // The first argument labels a failing case.
        std::string label = c.args.empty() ? "<none>" : c.args[0];
        EXPECT_EQ(ProjectMode(), c.project) << label;
        EXPECT_EQ(BootValue(), c.boot) << label;
        if (c.roomPrefix) {
            ASSERT_NE(BootRoomNamePrefix(), nullptr) << label;
            EXPECT_STREQ(BootRoomNamePrefix(), c.roomPrefix) << label;
        } else {
            EXPECT_EQ(BootRoomNamePrefix(), nullptr) << label;
        }
    }
}

// A stand-in for the room-name list: the first name that begins with text.
int LookUpRoom(const char* text) {
    static const char* const kNames[] = {"lobby", "garden", "garage"};
    // Compares only as many characters as text holds. An empty text matches the first name, a text
    // longer than every name matches none, and case matters.
    for (int i = 0; i < 3; ++i)
        if (std::strncmp(kNames[i], text, std::strlen(text)) == 0) return i + 1;
    return -1;
}

TEST_F(CommandLineTest, RoomNameBecomesBootValueOnceResolved) {
    struct Case {
        const char* arg;
        int boot;
    } cases[] = {{"xgar", 2}, {"xGar", -1}, {"x", 1}, {"xlobbyist", -1}};
    for (const Case& c : cases) {
        ResetCommandLine();
        Parse({c.arg});
        EXPECT_EQ(BootValue(), 0) << c.arg;  // unresolved until the names are read
        // The look-up runs only after the room names are known, so the boot value changes here and
        // not at parse time.
        ResolveBootRoomName(LookUpRoom);
        EXPECT_EQ(BootValue(), c.boot) << c.arg;
    }
    // Without a room name the boot value stays as given.
    ResetCommandLine();
    Parse({"-B8"});
    ResolveBootRoomName(LookUpRoom);
    EXPECT_EQ(BootValue(), 8);
}

// The section, data folder and base path all come from the program's file name without its
// extension; with no settings file, every name takes its default.
TEST_F(CommandLineTest, LoadConfigNamesTheGameAfterTheProgram) {
    std::string dir = testkit::MakeTempDir("cl_game");
    std::string program = dir + "/mygame.exe";
    const char* args[] = {program.c_str(), "-B4"};
    SetProcessArguments(2, args);
    ASSERT_TRUE(LoadConfig());
    EXPECT_FALSE(ProjectMode());
    EXPECT_EQ(BootValue(), 4);
    EXPECT_STREQ(GameSection(), "mygame");
    EXPECT_EQ(std::string(DataDirectory()), dir + "/");
    EXPECT_EQ(std::string(BasePath()), dir + "/mygame");
    // The index name is the base path plus ".ZV0".
    EXPECT_EQ(std::string(IndexFileName()), dir + "/mygame.ZV0");
    SetProcessArguments(0, nullptr);
}

// In project mode the section comes from Project= under [General], so the [mygame] keys are never
// read and BasePath keeps the program path.
TEST_F(CommandLineTest, ProjectModeTakesTheGameSectionFromGeneral) {
    WriteText(testkit::SettingsFilePath(),
              "[General]\nProject=proj\n[proj]\nLFLPath=C:\\work\\rooms\\\nTLKPath=C:\\talk\\\nMUSPath=m\\\n"
              "[mygame]\nZVBasename=wrong\n");
    const char* args[] = {"/games/mygame", "-d"};
    SetProcessArguments(2, args);
    ASSERT_TRUE(LoadConfig());
    EXPECT_TRUE(ProjectMode());
    EXPECT_STREQ(GameSection(), "proj");
    EXPECT_STREQ(LFLPath(), "C:\\work\\rooms\\");
    EXPECT_STREQ(TLKPath(), "C:\\talk\\");
    EXPECT_STREQ(MUSPath(), "m\\");
    EXPECT_STREQ(BasePath(), "/games/mygame");
    SetProcessArguments(0, nullptr);
}

// Each text lacks a usable Project= value: an empty file, an empty value, and a [General] section
// without the key. Each one shows one Message dialog naming the settings file and then throws
// FatalError.
TEST_F(CommandLineTest, ProjectModeWithoutProjectEndsTheProgramWithAMessage) {
    for (const char* text : {"", "[General]\nProject=\n", "[General]\nOther=1\n"}) {
        WriteText(testkit::SettingsFilePath(), text);
        testkit::ClearDialogs();
        const char* args[] = {"/games/mygame", "-d"};
        SetProcessArguments(2, args);
        EXPECT_THROW(LoadConfig(), FatalError) << text;
        ASSERT_EQ(testkit::Dialogs().size(), 1u);
        EXPECT_EQ(testkit::Dialogs()[0].title, "Message");
        EXPECT_EQ(testkit::Dialogs()[0].text,
                  std::string("Can't find [General], Project= in '") + GetIniFilePath() + "'");
    }
    SetProcessArguments(0, nullptr);
}

// Outside project mode the loose-file folders read as empty even when the game section sets them.
TEST_F(CommandLineTest, LooseFoldersAreClearedOutsideProjectMode) {
    WriteText(testkit::SettingsFilePath(), "[mygame]\nLFLPath=rooms\\\nTLKPath=talk\\\n");
    const char* args[] = {"/games/mygame"};
    SetProcessArguments(1, args);
    ASSERT_TRUE(LoadConfig());
    EXPECT_STREQ(LFLPath(), "");
    EXPECT_STREQ(TLKPath(), "");
    SetProcessArguments(0, nullptr);
}

// The data-file names and the settings that replace them, the same in every build.
TEST_F(CommandLineTest, DataFileNamesOfEachBuild) {
    // Every build must produce the same names, so the whole sequence repeats for each one.
    for (BuildId id : kAllBuilds) {
        SelectBuild(id);
        std::string label = Build().name;
        ResetSettings();
        ResetDataFileNames();
        SetGameSection("mygame");
        SetProgramLocation("C:\\games\\", "mygame");

        WriteText(testkit::SettingsFilePath(), "[mygame]\n");
        // With an empty section every name is the base path plus a fixed extension, and disk files
        // carry a letter: 1 gives (a) and 3 gives (c).
        SetupDataFileNames();
        EXPECT_STREQ(BasePath(), "C:\\games\\mygame") << label;
        EXPECT_STREQ(DefaultsFileName(), "C:\\games\\mygame.INF") << label;
        for (int d = 0; d < kNumZVFiles; ++d)
            EXPECT_EQ(std::string(ZVFileName(d)), "C:\\games\\mygame.ZV" + std::to_string(d)) << label;
        EXPECT_STREQ(SpeechFileName(), "C:\\games\\mygame.ZV2") << label;
        EXPECT_STREQ(MusicFileName(), "C:\\games\\mygame.ZV4") << label;
        EXPECT_STREQ(HelpFileName(), "C:\\games\\mygame.HLP") << label;
        char name[kMaxPathLength];
        DiskFileName(name, 3);
        EXPECT_STREQ(name, "C:\\games\\mygame.(c)") << label;
        DiskFileName(name, 1);
        EXPECT_STREQ(name, "C:\\games\\mygame.(a)") << label;

        // ZVFiles sets the folder and ZVBasename the base name; the other keys replace single
        // names or set flags.
        WriteText(testkit::SettingsFilePath(),
                  "[mygame]\nZVFiles=D:\\data\nZVBasename=other\nZV2File=E:\\talk.dat\nHLPFile=help.hlp\n"
                  "Disk2File=F:\\second\nShowGlobLoads=1\n");
        SetupDataFileNames();
        EXPECT_STREQ(DataDirectory(), "D:\\data\\") << label;  // a separator is added
        EXPECT_STREQ(BasePath(), "D:\\data\\other") << label;
        EXPECT_STREQ(IndexFileName(), "D:\\data\\other.ZV0") << label;
        // ZV2File and HLPFile replace their names whole, without the data folder in front.
        EXPECT_STREQ(SpeechFileName(), "E:\\talk.dat") << label;
        EXPECT_STREQ(HelpFileName(), "help.hlp") << label;
        DiskFileName(name, 2);
        // Disk2File replaces disk 2 only; disk 3 still follows the new folder and base name.
        EXPECT_STREQ(name, "F:\\second") << label;
        DiskFileName(name, 3);
        EXPECT_STREQ(name, "D:\\data\\other.(c)") << label;
        // ShowGlobLoads reads as 1, while the unset StopOnGlobLoads stays 0.
        EXPECT_EQ(ShowGlobLoadsFlag(), 1) << label;
        EXPECT_EQ(StopOnGlobLoadsFlag(), 0) << label;

        // ZVFile wins over ZVFiles; a folder that ends in a separator keeps it.
        WriteText(testkit::SettingsFilePath(), "[mygame]\nZVFile=G:/one/\nZVFiles=H:\\two\n");
        SetupDataFileNames();
        EXPECT_STREQ(DataDirectory(), "G:/one/") << label;
    }
}

// Names for disks 1 to 15 are fixed when SetupDataFileNames runs, so a later settings change
// misses disk 4, while disk 16 reads its setting on every call; the letters follow the number, 4
// giving (d) and 16 giving (p).
TEST_F(CommandLineTest, DiskFileNamesAreRememberedForOneToFifteenOnly) {
    SetGameSection("mygame");
    SetProgramLocation("C:\\g\\", "mygame");
    WriteText(testkit::SettingsFilePath(), "[mygame]\n");
    SetupDataFileNames();
    char name[kMaxPathLength];
    DiskFileName(name, 4);
    EXPECT_STREQ(name, "C:\\g\\mygame.(d)");
    DiskFileName(name, 16);
    EXPECT_STREQ(name, "C:\\g\\mygame.(p)");
    WriteText(testkit::SettingsFilePath(), "[mygame]\nDisk4File=later4\nDisk16File=later16\n");
    DiskFileName(name, 4);
    EXPECT_STREQ(name, "C:\\g\\mygame.(d)");
    DiskFileName(name, 16);
    EXPECT_STREQ(name, "later16");
}

TEST_F(CommandLineTest, ZVExtensionTakesTheFirstCharacter) {
    // Only the first character of the text is used, so "42" gives ".ZV4".
    EXPECT_STREQ(ZVExtension("0"), ".ZV0");
    EXPECT_STREQ(ZVExtension("42"), ".ZV4");
    EXPECT_STREQ(ZVExtension(""), ".ZV ");  // the width pads an empty text
}

TEST_F(CommandLineTest, OverlongNamesAreCutNotOverflowed) {
    // A 300-character folder runs past kMaxPathLength, so both names are cut to one less than that
    // size, leaving room for the terminator.
    std::string longDir = "C:\\" + std::string(300, 'd') + "\\";
    SetGameSection("mygame");
    SetProgramLocation(longDir.c_str(), "mygame");
    WriteText(testkit::SettingsFilePath(), "[mygame]\n");
    SetupDataFileNames();
    EXPECT_EQ(std::strlen(BasePath()), static_cast<size_t>(kMaxPathLength - 1));
    char name[kMaxPathLength];
    DiskFileName(name, 1);
    EXPECT_EQ(std::strlen(name), static_cast<size_t>(kMaxPathLength - 1));
}

}  // namespace
