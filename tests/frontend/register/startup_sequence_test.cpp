/*
 * Checks how the registration program finds its values and starts the game. The program path gives
 * the folder, the base name and the options file "<base>.inf". The options choose the settings
 * section and the FileExec command. The command is split into a program and its arguments without
 * a shell, and the program's own arguments are appended. RunStartupSequence drives injected steps
 * in order: licence, startup dialog, spawn, then beep or wait.
 */
#include "frontend/register/startup_sequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/program_identity.h"
#include "tests/frontend/register/register_fixture.h"

namespace {

using frontend::startup::GameArguments;
using frontend::startup::RegisterProgram;
using Args = std::vector<std::string>;
namespace fs = std::filesystem;

class StartupSequenceTest : public registertest::RegisterFixture {};

TEST_F(StartupSequenceTest, ProgramValuesComeFromThePathAndTheOptions) {
    const std::string saved = platform::ProgramPath();
    // The program path is swapped only for InitProgramValues and restored at once, so later tests
    // see the real path.
    platform::SetProgramPath((disc + "/Game.bin").c_str());
    RegisterProgram p = frontend::startup::InitProgramValues();
    platform::SetProgramPath(saved.c_str());
    // The folder is in Windows form with a trailing backslash, and the base name drops the
    // extension.
    EXPECT_EQ(p.folder, frontend::WindowsText(disc) + "\\");
    EXPECT_EQ(p.baseName, "Game");
    EXPECT_EQ(p.optionsFile, frontend::WindowsText(disc) + "\\Game.inf");
    std::string settings;
    frontend::GetZvgamesIniPath(settings);
    EXPECT_EQ(p.settingsFile, settings);

    struct Case {
        registertest::Options options;
        const char* section;
    } cases[] = {
        {{}, "game"},
        {{{"ZvgamesSection", "Shared Name"}}, "Shared Name"},
        {{{"ZvgamesSection", std::string(300, 's')}}, nullptr},
    };
    for (const Case& c : cases) {
        const RegisterProgram q = Program(c.options);
        // The section defaults to the base name, and a 300-character name is cut to 259
        // characters.
        EXPECT_EQ(q.section, c.section ? std::string(c.section) : std::string(259, 's'));
        // WriteSetting writes into the settings file under q.section.
        q.WriteSetting("ShowStartupAgain", "0");
        EXPECT_EQ(Setting(q.section, "ShowStartupAgain"), "0");
    }
}

TEST_F(StartupSequenceTest, TheCommandIsTheGameProgramWithBothSetsOfArguments) {
    const std::string res = disc + "/res";
    fs::create_directories(res);
    // GameResourcePath lives in the base name's section, whatever the
    // settings section is called.
    PutSetting("other", "GameResourcePath", "\\nowhere");
    const Args own = {"one", "two words"};
    struct Case {
        const char* fileExec;
        bool withResPath;
        Args expected;  // "@" stands for the disc folder
    } cases[] = {
        {"", false, {"@/game.a32", "one", "two words"}},
        {".exe", false, {"@/game.exe", "one", "two words"}},
        {".exe -x", false, {"@/game.exe", "-x", "one", "two words"}},
        {"%RESPATH%bin\\x", true, {"@/res/bin/x", "one", "two words"}},
        {"%ResPath%bin/x", true, {"@/res/bin/x", "one", "two words"}},
        // One leading backslash: below the resource folder's root.
        {"%respath%\\bin2", true, {"/bin2", "one", "two words"}},
        {"%respath%bin\\x", false, {"bin/x", "one", "two words"}},
        {"sub\\x", false, {"@/sub/x", "one", "two words"}},
        {"sub/x -w \"a b\" c\\..\\d", false, {"@/sub/x", "-w", "a b", "c\\..\\d", "one", "two words"}},
        // No shell: quotes, ";" and "$" stay in the one program's name.
        {"\"my prog;$HOME\" 'q'", false, {"@/my prog;$HOME", "'q'", "one", "two words"}},
        // A value beginning with "." is an extension, whatever follows.
        {"..\\up", false, {"@/game../up", "one", "two words"}},
        {"   ", false, {"@/game.a32", "one", "two words"}},
        {"\"\" x", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileExec);
        ClearSettings();
        // ClearSettings deletes the whole file, so [other] must be written again for each case.
        PutSetting("other", "GameResourcePath", "\\nowhere");
        if (c.withResPath) PutSetting("game", "GameResourcePath", frontend::WindowsText(res));
        const RegisterProgram p = Program({{"ZvgamesSection", "other"}, {"FileExec", c.fileExec}});
        Args expected = c.expected;
        for (std::string& a : expected)
            if (a.starts_with('@')) a = disc + a.substr(1);
        // Expected rules: an empty or blank FileExec, or one starting with ".", names
        // "<base><ext>" in the folder, with ".a32" when empty. %RESPATH% in any case is replaced
        // by the resource path; with no resource path, the result is not joined to the folder.
        // Backslashes become slashes only in the program, double quotes group words, and an empty
        // program gives no command at all.
        Args got = GameArguments(p, own);
        EXPECT_EQ(got, expected);
    }
}

TEST_F(StartupSequenceTest, AFolderWithBlanksStaysOnePath) {
    const std::string folder = disc + "/my disc";
    fs::create_directories(folder);
    const RegisterProgram p = frontend::startup::ProgramValuesFor(frontend::WindowsText(folder) + "\\", "game");
    // Blanks in the folder stay inside the one program argument.
    EXPECT_EQ(GameArguments(p, {"a"}), (Args{folder + "/game.a32", "a"}));
}

TEST_F(StartupSequenceTest, TheSequenceStopsAtARejectionAndBeepsWhenNothingStarts) {
    struct Case {
        bool mayGoOn;
        int pid;  // what the spawner answers
        int result;
        const char* steps;
    } cases[] = {
        {false, 42, 0, "L"},
        {true, -1, 0, "LSXB"},
        {true, 42, 1, "LSXW42"},
    };
    for (const Case& c : cases) {
        const RegisterProgram p = Program({{"FileExec", "x.bin"}});
        std::string steps;
        Args spawned;
        frontend::startup::SequenceSteps s;
        s.licence = [&] {
            steps += "L";
            return c.mayGoOn;
        };
        s.startup = [&] { steps += "S"; };
        s.spawn = [&](const Args& args) {
            steps += "X";
            spawned = args;
            return c.pid;
        };
        s.beep = [&] { steps += "B"; };
        s.wait = [&](int pid) { steps += "W" + std::to_string(pid); };
        // A rejected licence stops everything and gives 0. A spawn answer of -1 leads to a beep
        // and 0. Any other pid is waited for, and the result is 1.
        EXPECT_EQ(frontend::startup::RunStartupSequence(p, {"one"}, s), c.result);
        EXPECT_EQ(steps, c.steps);
        if (c.mayGoOn) EXPECT_EQ(spawned, (Args{disc + "/x.bin", "one"}));
    }
}

}  // namespace
