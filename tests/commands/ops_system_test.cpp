/*
 * Exercises the system opcodes a script can run: restart and quit, starting another program, the
 * window title, the input dialog, the date and time, heap figures, and the game and file settings.
 * Each test assembles byte code with ScriptAssembler and runs it through the OpsSystemTest
 * fixture. It then checks what the code left behind: the restart request, the recorded dialogs,
 * global variables, the value stack, the title or the settings file on disk. SetUp clears the
 * restart request, dialogs and settings, selects the game's settings section and deletes the
 * settings file, so every test starts with no stored settings. TearDown undoes the same state
 * before the base fixture's own teardown.
 */
#include "commands/ops_system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "commands/math_helpers.h"
#include "devices/main_window.h"
#include "devices/system_helpers.h"
#include "engine/engine.h"
#include "platform/clock.h"
#include "platform/profile_file.h"
#include "platform/window.h"
#include "platform/windows_dir.h"
#include "script/restart_request.h"
#include "store/glob_heap.h"
#include "system/settings.h"
#include "testkit/test_env.h"
#include "tests/script/script_machine_env.h"

namespace {

using testkit::DialogStep;
using testkit::FatalMessage;
using testkit::Global;
using testkit::ScriptAssembler;

// Section name that SetUp passes to SetGameSection; the game-setting writes land under it, which
// the tests check by reading the file with this section.
constexpr char kGame[] = "opsgame";

class OpsSystemTest : public testenv::ScriptMachineTest {
protected:
    void SetUp() override {
        ScriptMachineTest::SetUp();
        testenv::InstallScriptControlStandIns();
        InitOpcodeTable();
        ClearRestartRequest();
        testkit::ClearDialogs();
        ResetSettings();
        SetGameSection(kGame);
        // Deleting the file means no test reads a value left by an earlier one, and
        // SettingsOperandsAndSubopcodes can show that a write created nothing.
        std::filesystem::remove(testkit::SettingsFilePath());
    }
    void TearDown() override {
        ClearRestartRequest();
        ResetMainWindowState();
        ResetSettings();
        testkit::ClearDialogScripts();
        ScriptMachineTest::TearDown();
    }

    // Shadows the base class's Run: it starts the code as script 1 and returns nothing. Tests that
    // need the stack either call GetStackDepth afterwards or use Values, which names the base Run
    // explicitly.
    static void Run(ScriptAssembler a) { StartAsScript1(std::move(a)); }
    // Runs the code and answers what it left on the value stack.
    static std::vector<int32_t> Values(ScriptAssembler a) { return ScriptMachineTest::Run(std::move(a)); }
    // The text of the string array whose handle is given.
    static std::string ArrayText(int32_t handle) {
        char text[1100];
        ArrayToCString(handle, text, sizeof text - 1);
        return text;
    }
    static std::string Setting(const std::string& file, const std::string& section, const std::string& key) {
        // Starts as "<missing>", so a comparison with "" tells a key written with an empty value
        // apart from a read that left the string as it was.
        std::string value = "<missing>";
        platform::ProfileRead(file, section, key, &value);
        return value;
    }
};

TEST_F(OpsSystemTest, RestartCommandsSetTheRequestAndTheTextIsPopped) {
    ScriptAssembler plain;
    // Sub-opcode 158 takes no operand and sets the request on its own.
    plain.SystemCommand(158);
    Run(plain);
    EXPECT_TRUE(RestartRequested());

    // Cleared so the second expectation reflects 252 alone and not the request left by 158.
    ClearRestartRequest();
    ScriptAssembler withText;
    withText.PushStringArgument("ignored").SystemCommand(252);
    Run(withText);
    EXPECT_TRUE(RestartRequested());
    // 252 pops a text it does not use; a depth of 0 shows the text was taken off the stack.
    EXPECT_EQ(GetStackDepth(), 0);
}

TEST_F(OpsSystemTest, QuitEndsThroughTheOrderlyExit) {
    // The tests' program-end handler takes the end of the process.
    ScriptAssembler quit;
    // Sub-opcode 244 ends the game at once: FatalMessage catches the handler's "ExitGame" message,
    // and no dialog is recorded.
    quit.SystemCommand(244);
    EXPECT_EQ(FatalMessage([&] { Run(quit); }), "ExitGame");
    EXPECT_TRUE(testkit::Dialogs().empty());

    // 160 asks first; the recording sink answers with the default, Yes.
    ScriptAssembler ask;
    ask.SystemCommand(160);
    EXPECT_EQ(FatalMessage([&] { Run(ask); }), "ExitGame");
    ASSERT_EQ(testkit::Dialogs().size(), 1u);
    // Dialog 123 is the confirmation shown before the exit.
    EXPECT_EQ(testkit::Dialogs()[0].id, 123);
}

// Waits for a file to appear, for up to thirty seconds (a busy machine can be
// slow to start a program), and returns its text.
std::string WaitForFile(const std::string& path) {
    // The deadline uses the steady clock, so a change to the wall clock cannot stretch or cut the
    // wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(path) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // After a timeout the file is opened anyway; a missing file reads as empty text, so the
    // caller's comparison fails with a readable difference instead of the test hanging.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(OpsSystemTest, RunProgramStartsItWithItsArgumentsAndNoShell) {
    const std::string dir = testkit::MakeTempDir("run_program");
    const std::string out = dir + "/args.txt";
    const std::string marker = dir + "/shell_ran";
    // A shell would run the command after ';' and expand the '$'.
    const std::string line =
        std::string("\"") + BRELT_ARG_WRITER + "\" " + out + " \"a;touch " + marker + "\" $HOME b\\\"c";
    ScriptAssembler a;
    // Sub-opcode 251 pops the command line and starts the program: double quotes group words, a
    // backslash before a quote gives a literal quote, and the ';' and '$' are passed on as they
    // are.
    a.PushStringArgument(line).SystemCommand(251);
    Run(a);
    EXPECT_EQ(GetStackDepth(), 0);
    // The output is polled for, as the program may still be running when Run returns. Each
    // argument after the output path is written on its own line: the ';' text whole, $HOME
    // unexpanded, then b"c.
    EXPECT_EQ(WaitForFile(out), "a;touch " + marker + "\n$HOME\nb\"c\n");
    // An absent marker shows the text after ';' never ran as a command.
    EXPECT_FALSE(std::filesystem::exists(marker));

    // A program that is not there: nothing happens.
    ScriptAssembler missing;
    // A command line whose program cannot be found is dropped quietly, and no dialog is recorded.
    missing.PushStringArgument("brelt-no-such-program x").SystemCommand(251);
    Run(missing);
    EXPECT_TRUE(testkit::Dialogs().empty());
}

TEST_F(OpsSystemTest, UnlistedSubopcodesDoNothing) {
    ScriptAssembler a;
    // Op(174, n) emits opcode 174 with sub-opcodes 0, 159 and 255, which have no case; none
    // requests a restart or shows a dialog.
    a.Op(174, 0).Op(174, 159).Op(174, 255);
    Run(a);
    EXPECT_FALSE(RestartRequested());
    EXPECT_TRUE(testkit::Dialogs().empty());
}

TEST_F(OpsSystemTest, WindowTitleIsSetBy243AndTheTextIsAlwaysPopped) {
    ScriptAssembler a;
    // Sub-opcode 243 pops the text and makes it the title, both in the copy read by WindowTitle
    // and in the platform window.
    a.PushStringArgument("The Lighthouse").SetWindowTitle(243);
    Run(a);
    EXPECT_STREQ(WindowTitle(), "The Lighthouse");
    // What a headless window holds as its title.
    EXPECT_STREQ(platform::MainWindowTitle(), "The Lighthouse");

    ScriptAssembler other;
    // Opcode 250 with sub-opcode 7 also pops its text but leaves the title as it was, and the
    // value stack ends empty.
    other.PushStringArgument("not a title").Op(250, 7);
    Run(other);
    EXPECT_STREQ(WindowTitle(), "The Lighthouse");
    EXPECT_EQ(StringStackTop(), 1);
    EXPECT_EQ(GetStackDepth(), 0);

    // 1024 characters fit; one more is refused, whatever the sub-opcode.
    ScriptAssembler longest;
    longest.PushStringArgument(std::string(1024, 't')).SetWindowTitle(243);
    Run(longest);
    EXPECT_EQ(std::string(WindowTitle()).size(), 259u);  // the title buffer cuts it
    // RunFatalAndRecover answers the fatal message and lets the test go on, so both sub-opcodes
    // are tried in one test.
    for (int subop : {243, 7}) {
        EXPECT_EQ(RunFatalAndRecover([&](ScriptAssembler& c) {
                      c.PushStringArgument(std::string(1025, 't')).Op(250, subop);
                  }),
                  "String too long to pop");
    }
}

TEST_F(OpsSystemTest, InputDialogTextBecomesAStringArrayInVariableZero) {
    // The scripted dialog types "north tower" into control 1000 and then presses control 1, which
    // accepts it.
    testkit::ScriptNextDialog({{DialogStep::kType, 1000, "north tower"}, {DialogStep::kPress, 1}});
    ScriptAssembler a;
    a.PushStringArgument("Where to?").InputDialog();
    std::vector<int32_t> stack = Values(a);
    ASSERT_EQ(stack.size(), 1u);
    // The handle pushed is the same one stored in the global kVarScratchArray.
    EXPECT_EQ(stack[0], GetGlobalVar(kVarScratchArray));
    EXPECT_EQ(ArrayText(stack[0]), "north tower");
    ASSERT_EQ(testkit::Dialogs().size(), 1u);
    // Dialog 4020, titled "Input Dialog", is the one the opcode opens.
    EXPECT_EQ(testkit::Dialogs()[0].id, 4020);
    EXPECT_EQ(testkit::Dialogs()[0].title, "Input Dialog");

    // Cancel gives an empty text; a prompt over 255 characters is refused.
    testkit::ScriptNextDialog({{DialogStep::kType, 1000, "typed"}, {DialogStep::kPress, 2}});
    ScriptAssembler cancelled;
    // Pressing control 2 cancels, so the typed text is dropped. A 255-character prompt is the
    // longest accepted; one more character is fatal when popped.
    cancelled.PushStringArgument(std::string(255, 'p')).InputDialog();
    stack = Values(cancelled);
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_EQ(ArrayText(stack[0]), "");
    EXPECT_EQ(RunFatalAndRecover(
                  [](ScriptAssembler& c) { c.PushStringArgument(std::string(256, 'p')).InputDialog(); }),
              "String too long to pop");
}

// Noon of 5 March 2001 (UTC), the same day in every time zone of the tests.
std::time_t FifthOfMarch2001() {
    return 983793600;
}

TEST_F(OpsSystemTest, DateAndTimeGoToTheirVariables) {
    // The wall clock is swapped for the fixed moment, and the earlier source is restored right
    // after the run, so later code reads the real time again.
    const platform::WallClockSource previous = platform::SetWallClockSource(FifthOfMarch2001);
    ScriptAssembler a;
    a.GetDateTime();
    Run(a);
    platform::SetWallClockSource(previous);
    std::tm local{};
    const std::time_t moment = FifthOfMarch2001();
    // Hour and minute depend on the test machine's time zone, so they are compared with
    // localtime_r of the same moment rather than fixed numbers.
    localtime_r(&moment, &local);
    EXPECT_EQ(GetGlobalVar(kVarDay), 5);
    // The variables follow struct tm: the month counts from 0, so March is 2, and the year counts
    // from 1900, so 2001 is 101.
    EXPECT_EQ(GetGlobalVar(kVarMonth), 2);
    EXPECT_EQ(GetGlobalVar(kVarYear), 101);
    EXPECT_EQ(GetGlobalVar(kVarHour), local.tm_hour);
    EXPECT_EQ(GetGlobalVar(kVarMinute), local.tm_min);
    // The opcode takes no operands and leaves nothing on the stack.
    EXPECT_EQ(GetStackDepth(), 0);
}

TEST_F(OpsSystemTest, HeapInfoAnswersTheHeapsFreeSpace) {
    ScriptAssembler a;
    // Sub-opcodes 11 and 12 push the heap's total and largest free space, in that order. Opcode 81
    // with sub-opcode 13 adds nothing, so the stack holds just those two values.
    a.HeapInfo(11).HeapInfo(12).Op(81, 13);
    const std::vector<int32_t> stack = Values(a);
    // Nothing allocates between the opcodes and the end of the script.
    EXPECT_EQ(stack, std::vector<int32_t>({HeapTotalFree(), HeapLargestFree()}));
    // A positive total shows the comparison is not between two zeros.
    EXPECT_GT(HeapTotalFree(), 0);
}

TEST_F(OpsSystemTest, GameSettingsAreWrittenAndReadBack) {
    ScriptAssembler a;
    // WriteIni(6) writes a number and WriteIni(7) a text into the game section. ReadIniInt(6)
    // pushes a number, while ReadIniInt(7) pushes the handle of a new string array holding the
    // text.
    a.PushStringArgument("Score").PushWord(1234).WriteIni(6);
    a.PushStringArgument("Hero").PushStringArgument("Alba Reyes").WriteIni(7);
    a.PushStringArgument("Empty").PushStringArgument("").WriteIni(7);
    a.PushStringArgument("Score").ReadIniInt(6);
    a.PushStringArgument("Hero").ReadIniInt(7);
    // A missing numeric key reads as 0.
    a.PushStringArgument("Missing").ReadIniInt(6);
    const std::vector<int32_t> stack = Values(a);
    ASSERT_EQ(stack.size(), 3u);
    EXPECT_EQ(stack[0], 1234);
    EXPECT_EQ(ArrayText(stack[1]), "Alba Reyes");
    EXPECT_EQ(stack[2], 0);
    const std::string file = testkit::SettingsFilePath();
    // The file is read directly: the number is stored as its decimal text.
    EXPECT_EQ(Setting(file, kGame, "Score"), "1234");
    // An empty text writes the key with nothing after the equals sign.
    EXPECT_EQ(Setting(file, kGame, "Empty"), "");

    // Writing an empty text over a value keeps the key.
    ScriptAssembler over;
    over.PushStringArgument("Hero").PushStringArgument("").WriteIni(7);
    over.PushStringArgument("Hero").ReadIniInt(7);
    const std::vector<int32_t> after = Values(over);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(ArrayText(after[0]), "");
    EXPECT_EQ(Setting(file, kGame, "Hero"), "");
    EXPECT_EQ(GetGlobalVar(kVarFailureFlag), 1);  // the text read is empty
}

// Every settings opcode leaves its outcome in variable 119: 1 when the text
// it looked up is empty or its write failed, 0 otherwise.
TEST_F(OpsSystemTest, SettingsOpcodesTellTheirOutcomeInTheFailureFlag) {
    const std::string dir = testkit::MakeTempDir("ops_ini_flag");
    // Backslashes are used as a script would write them; the opcodes turn them into host paths.
    const std::string file = dir + "\\flags.ini";
    // The path runs through "plain", created next as an ordinary file, so no settings file can be
    // made there and the write fails.
    const std::string blocked = dir + "\\plain\\x.ini";
    std::ofstream(dir + "/plain") << "a file, no folder";
    ScriptAssembler setUp;
    setUp.PushStringArgument("Score").PushWord(12).WriteIni(6);
    setUp.PushStringArgument("Blank").PushStringArgument("").WriteIni(7);
    // The game section now holds Score=12 and Blank with an empty value, for the read cases below.
    Run(setUp);

    // Pushes the file, section "S" and key in the order the file opcodes expect.
    auto place = [](ScriptAssembler& a, const std::string& f, const char* key) {
        a.PushStringArgument(f).PushStringArgument("S").PushStringArgument(key);
    };
    struct Case {
        const char* name;
        std::function<void(ScriptAssembler&)> code;
        int32_t flag;
    };
    // A missing key reads as 0 for numbers without raising the flag, but a missing text raises it.
    // An empty stored value raises it for both kinds. A write with an empty key name fails, as
    // does the file write into the blocked path.
    const Case cases[] = {
        {"game int", [](ScriptAssembler& a) { a.PushStringArgument("Score").ReadIniInt(6); }, 0},
        {"game int, missing", [](ScriptAssembler& a) { a.PushStringArgument("Missing").ReadIniInt(6); }, 0},
        {"game int, empty", [](ScriptAssembler& a) { a.PushStringArgument("Blank").ReadIniInt(6); }, 1},
        {"game text", [](ScriptAssembler& a) { a.PushStringArgument("Score").ReadIniInt(7); }, 0},
        {"game text, missing", [](ScriptAssembler& a) { a.PushStringArgument("Missing").ReadIniInt(7); }, 1},
        {"game write", [](ScriptAssembler& a) { a.PushStringArgument("Other").PushByte(3).WriteIni(6); }, 0},
        {"game write, no key", [](ScriptAssembler& a) { a.PushStringArgument("").PushByte(3).WriteIni(6); },
         1},
        {"file write",
         [&](ScriptAssembler& a) {
             place(a, file, "K");
             a.PushStringArgument("v").WriteIniFile(7);
         },
         0},
        {"file write, blocked",
         [&](ScriptAssembler& a) {
             place(a, blocked, "K");
             a.PushByte(1).WriteIniFile(6);
         },
         1},
        {"file text",
         [&](ScriptAssembler& a) {
             place(a, file, "K");
             a.ReadIni(7);
         },
         0},
        {"file text, missing",
         [&](ScriptAssembler& a) {
             place(a, file, "None");
             a.ReadIni(7);
         },
         1},
        {"file int, missing",
         [&](ScriptAssembler& a) {
             place(a, file, "None");
             a.ReadIni(6);
         },
         0},
    };
    for (const Case& c : cases) {
        // 7 is neither outcome, so a case that leaves the flag untouched fails instead of passing
        // on the previous case's value.
        SetGlobalVar(kVarFailureFlag, 7);
        ScriptAssembler a;
        c.code(a);
        // Values runs the code; the pushed results are dropped and only the flag is checked.
        Values(a);
        EXPECT_EQ(GetGlobalVar(kVarFailureFlag), c.flag) << c.name;
    }
}

TEST_F(OpsSystemTest, SettingsFilesAreNamedAsWindowsPaths) {
    const std::string dir = testkit::MakeTempDir("ops_ini");
    std::filesystem::create_directories(dir + "/Saves");
    const std::string hostFile = dir + "/Saves/Slots.INI";
    // The script names the file with backslashes and in other letter case.
    const std::string windowsName = dir + "\\SAVES\\Slots.INI";
    auto place = [](ScriptAssembler& a, const std::string& file, const char* section, const char* key) {
        a.PushStringArgument(file).PushStringArgument(section).PushStringArgument(key);
    };
    // Each text read is a new array in variable 0, so each is read apart.
    auto readText = [&](const std::string& file, const char* section, const char* key) {
        ScriptAssembler a;
        place(a, file, section, key);
        a.ReadIni(7);
        const std::vector<int32_t> stack = Values(a);
        // A read that pushes nothing, or more than one value, shows up as "<no array>" instead of
        // indexing past the stack.
        return stack.size() == 1 ? ArrayText(stack[0]) : "<no array>";
    };

    ScriptAssembler writes;
    place(writes, windowsName, "Slot1", "Room");
    writes.PushByte(7).WriteIniFile(6);
    place(writes, windowsName, "Slot1", "Name");
    writes.PushStringArgument("Harbour").WriteIniFile(7);
    // Path, section and key are given in another letter case and with forward slashes. The number
    // written through the Windows name is still found, so matching ignores case in all three.
    place(writes, dir + "/saves/slots.ini", "SLOT1", "room");
    writes.ReadIni(6);
    EXPECT_EQ(Values(writes), std::vector<int32_t>({7}));
    // Read straight from the host path, the key keeps the case in which it was written.
    EXPECT_EQ(Setting(hostFile, "Slot1", "Room"), "7");
    EXPECT_EQ(readText(windowsName, "slot1", "NAME"), "Harbour");
    // A missing key reads back as an empty array.
    EXPECT_EQ(readText(windowsName, "slot1", "Missing"), "");

    // A bare file name lies in the Windows directory.
    ScriptAssembler bare;
    place(bare, "brelt_extra.ini", "S", "K");
    bare.PushStringArgument("bare").WriteIniFile(7);
    Run(bare);
    EXPECT_EQ(Setting(platform::WindowsDirectory() + "/brelt_extra.ini", "S", "K"), "bare");
    // The upper-case bare name finds the same file.
    EXPECT_EQ(readText("BRELT_EXTRA.INI", "S", "K"), "bare");

    // An empty text keeps the key with an empty value.
    ScriptAssembler empty;
    place(empty, windowsName, "Slot1", "Name");
    empty.PushStringArgument("").WriteIniFile(7);
    Run(empty);
    EXPECT_EQ(Setting(hostFile, "Slot1", "Name"), "");

    // A write that cannot be made is told in variable 119, and the script
    // goes on.
    std::ofstream(dir + "/plain") << "a file, no folder";
    ScriptAssembler failing;
    place(failing, dir + "\\plain\\x.ini", "S", "K");
    // The 55 pushed after the failed write reaching the stack shows the script went on.
    failing.PushByte(1).WriteIniFile(6).PushByte(55);
    EXPECT_EQ(Values(failing), std::vector<int32_t>({55}));
    EXPECT_EQ(GetGlobalVar(kVarFailureFlag), 1);
}

TEST_F(OpsSystemTest, SettingsOperandsAndSubopcodes) {
    // Unknown read sub-opcodes are fatal after their texts are popped;
    // unknown write sub-opcodes pop nothing and do nothing.
    EXPECT_EQ(RunFatalAndRecover([](ScriptAssembler& c) { c.PushStringArgument("k").Byte(243).Byte(5); }),
              "read-ini option not implemented");
    EXPECT_EQ(RunFatalAndRecover([](ScriptAssembler& c) {
                  c.PushStringArgument("f").PushStringArgument("s").PushStringArgument("k").Byte(77).Byte(8);
              }),
              "read-ini option not implemented");
    std::filesystem::remove(testkit::SettingsFilePath());  // the fatal reports wrote to it
    ScriptAssembler writes;
    // Opcodes 244 and 78 with sub-opcodes 5 and 9 leave the 42 untouched, showing they pop
    // nothing.
    writes.PushByte(42).Op(244, 5).Op(78, 9);
    EXPECT_EQ(Values(writes), std::vector<int32_t>({42}));
    // The settings file's absence shows neither wrote anything.
    EXPECT_FALSE(std::filesystem::exists(testkit::SettingsFilePath()));

    // The texts' caps: key 128, file 256, section and key of 78 256, text 1024.
    struct Case {
        // Each case pairs code with the expected message; "<no fatal error>" is what
        // RunFatalAndRecover answers when the code finishes.
        testenv::ScriptCode code;
        const char* fatal;
    } cases[] = {
        {[](ScriptAssembler& c) { c.PushStringArgument(std::string(128, 'k')).ReadIniInt(6); },
         "<no fatal error>"},
        {[](ScriptAssembler& c) { c.PushStringArgument(std::string(129, 'k')).ReadIniInt(6); },
         "String too long to pop"},
        {[](ScriptAssembler& c) {
             c.PushStringArgument(std::string(257, 'f'))
                 .PushStringArgument("s")
                 .PushStringArgument("k")
                 .ReadIni(6);
         },
         "String too long to pop"},
        {[](ScriptAssembler& c) {
             // A 129-character section is refused by the file read, while the file write accepts
             // 256 characters for both section and key.
             c.PushStringArgument("f")
                 .PushStringArgument(std::string(129, 's'))
                 .PushStringArgument("k")
                 .ReadIni(6);
         },
         "String too long to pop"},
        {[](ScriptAssembler& c) {
             c.PushStringArgument("x.ini")
                 .PushStringArgument(std::string(256, 's'))
                 .PushStringArgument(std::string(256, 'k'))
                 .PushByte(1)
                 .WriteIniFile(6);
         },
         "<no fatal error>"},
        {[](ScriptAssembler& c) {
             c.PushStringArgument("x.ini")
                 .PushStringArgument("s")
                 .PushStringArgument("k")
                 .PushStringArgument(std::string(1025, 'v'))
                 .WriteIniFile(7);
         },
         "String too long to pop"},
        {[](ScriptAssembler& c) {
             c.PushStringArgument("k").PushStringArgument(std::string(1024, 'v')).WriteIni(7);
         },
         "<no fatal error>"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(RunFatalAndRecover(cases[i].code), cases[i].fatal) << "case " << i;
        // A case that finishes leaves its pushed results; emptying the stack keeps them out of the
        // next case.
        EmptyValueStack();
    }
}

}  // namespace
