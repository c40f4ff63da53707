// The pause, options, input and system information dialogs, driven through
// the tests' scripted dialog sink.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "devices/display.h"
#include "devices/main_window.h"
#include "devices/system_helpers.h"
#include "engine/engine.h"
#include "platform/window.h"
#include "script/arrays.h"
#include "script/restart_request.h"
#include "shell/pause_dialog.h"
#include "shell/system_info.h"
#include "system/data_file_names.h"
#include "system/dialog_resources.h"
#include "system/dialogs.h"
#include "system/settings.h"
#include "testkit/test_env.h"
#include "tests/script/script_machine_env.h"

namespace {

using platform::DialogControlState;
using testkit::Dialogs;
using testkit::DialogStep;
using testkit::Global;
using testkit::Local;
using testkit::ScriptAssembler;
using testkit::ScriptNextDialog;

constexpr int kEventScript = 5;
constexpr int kOptionsScript = 6;
// Each event gives log * 100 + a * 10 + b mod 1000. For example, Play gives 0 → 10 (opened) →
// 1020, and a restart gives 23.
constexpr int kEventLog = 150;   // two digits per event: 10 opened, 20 + button
// A change of option n to tick t gives log * 100 + n * 10 + t. For example, option 1 ticked and
// then option 2 unticked gives 11 and then 1120.
constexpr int kOptionLog = 151;  // two digits per change: option, tick

DialogStep Press(int control) {
    return {DialogStep::kPress, control};
}
DialogStep Tick(int control) {
    return {DialogStep::kTick, control};
}
DialogStep Untick(int control) {
    return {DialogStep::kUntick, control};
}

// Looks up a control by id in the recorded dialog and throws when it is absent, so the test fails
// and names the id.
const DialogControlState& ControlOf(const testkit::ShownDialog& d, int id) {
    for (const DialogControlState& c : d.controls)
        if (c.id == id) return c;
    throw std::runtime_error("no control " + std::to_string(id));
}

class GameDialogsTest : public testenv::ScriptMachineTest {
protected:
    void SetUp() override {
        ScriptMachineTest::SetUp();
        testenv::InstallScriptControlStandIns();
        SetGameSection("gdtest");
        ResetMainWindowState();
        ClearRestartRequest();
        testkit::ClearDialogs();
        testkit::ClearDialogScripts();
        DrainWindowEvents();
        dir_ = testkit::MakeTempDir("game_dialogs");
        // The program location must be set before SetupDataFileNames, which takes the data file
        // names from it; the report later shows the base name "game".
        SetProgramLocation((dir_ + "/").c_str(), "game");
        SetupDataFileNames();

        // The event script logs (a, b) as the digits a, b mod 1000.
        ScriptAssembler events;
        // The script keeps the old log times 100 on the stack, adds Local(0) * 10 and then
        // Local(1) mod 1000, and writes the sum back to the log.
        events.PushVariable(Global(kEventLog)).PushByte(100).Mul();
        events.PushVariable(Local(0)).PushByte(10).Mul().Add();
        events.PushVariable(Local(1)).PushWord(1000).Mod().Add().WriteVariable(Global(kEventLog)).EndScript();
        PutScript(kEventScript, events);
        // Registers script 5 as the system event script, so the dialogs' events reach the log.
        SetGlobalVar(kVarSystemEventScript, kEventScript);

        // The options script: asked (1, n), it leaves 1 for option 2 and 0
        // for option 4 and nothing for the others; told (0, n, ticked), it
        // logs n and the tick.
        ScriptAssembler options;
        // A zero Local(0) is a report of a change; any other value is a question about option
        // Local(1).
        options.PushVariable(Local(0)).JumpIfFalse("changed");
        // Asked about option 2, the script returns 1, which shows up as Music ticked in the
        // options test.
        options.PushVariable(Local(1)).PushByte(2).Equal().JumpIfFalse("not2").PushByte(1).EndScript();
        options.Label("not2")
            .PushVariable(Local(1))
            .PushByte(4)
            .Equal()
            .JumpIfFalse("not4")
            .PushByte(0)
            .EndScript();
        // For other options the script ends without pushing a value, and those options show up
        // unticked.
        options.Label("not4").EndScript();
        options.Label("changed").PushVariable(Global(kOptionLog)).PushByte(100).Mul();
        options.PushVariable(Local(1)).PushByte(10).Mul().Add().PushVariable(Local(2)).Add();
        options.WriteVariable(Global(kOptionLog)).EndScript();
        PutScript(kOptionsScript, options);
    }
    void TearDown() override {
        testkit::ClearDialogScripts();
        DrainWindowEvents();
        ClearRestartRequest();
        ResetMainWindowState();
        ResetDataFileNames();
        ResetSettings();
        ScriptMachineTest::TearDown();
    }

    // Discards queued window events, so a close posted by one case is not seen by the next.
    static void DrainWindowEvents() {
        platform::WindowEvent e;
        while (platform::PollWindowEvent(&e)) {
        }
    }
    // Polls until a close event and returns true on the first one; the events polled before it are
    // discarded.
    static bool CloseWasPosted() {
        platform::WindowEvent e;
        while (platform::PollWindowEvent(&e))
            if (e.kind == platform::WindowEventKind::kClose) return true;
        return false;
    }

    // The game's defaults file "game.INF".
    void WriteDefaults(const std::string& text) { std::ofstream(dir_ + "/game.INF") << text; }

    std::string dir_;
};

TEST_F(GameDialogsTest, PauseButtonsTellTheEventScriptInOrder) {
    struct Case {
        const char* name;
        std::vector<DialogStep> pause;
        std::vector<DialogStep> question;  // the restart question's answer
        int answer;
        int log;
        bool closePosted;
        bool restart;
    };
    // Press(77) names no button of the dialog, so it is skipped and Play closes it. "Restart, no"
    // logs only the open event (10) and requests nothing.
    const Case cases[] = {
        {"Play", {Press(1)}, {}, 1, 1020, false, false},
        {"the default is Play", {}, {}, 1, 1020, false, false},
        {"Cancel (the close box)", {Press(2)}, {}, 2, 1021, false, false},
        {"Quit", {Press(2020)}, {}, 2020, 1022, true, false},
        {"Restart, yes", {Press(2021)}, {Press(1)}, 2021, 1023, false, true},
        {"Restart, no", {Press(2021)}, {Press(0)}, 2021, 10, false, false},
        {"buttons it does not have", {Press(77), Press(1)}, {}, 1, 1020, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetGlobalVar(kEventLog, 0);
        ClearRestartRequest();
        testkit::ClearDialogs();
        ScriptNextDialog(c.pause);
        // The second script is for the restart question. When no question is shown it stays
        // queued, which is why it is cleared at the end of each case.
        ScriptNextDialog(c.question);
        // The pressed button's id is returned; with an empty script the dialog ends on its
        // default, Play (1).
        EXPECT_EQ(ShowPauseDialog(), c.answer);
        EXPECT_EQ(GetGlobalVar(kEventLog), c.log);
        EXPECT_EQ(CloseWasPosted(), c.closePosted);
        EXPECT_EQ(RestartRequested(), c.restart);
        ASSERT_FALSE(Dialogs().empty());
        EXPECT_EQ(Dialogs()[0].id, 4040);
        // The bracketed title and message appear when the defaults file has no pause texts; the
        // next test writes some.
        EXPECT_EQ(Dialogs()[0].title, "[Vorlitane Entertainment]");
        EXPECT_EQ(ControlOf(Dialogs()[0], 2030).text, "[Press play to continue.]");
        if (!c.question.empty()) {
            ASSERT_EQ(Dialogs().size(), 2u);
            EXPECT_EQ(Dialogs()[1].id, 4084);  // the restart question
        }
        testkit::ClearDialogScripts();
    }
}

TEST_F(GameDialogsTest, PauseTextsComeFromTheDefaultsFile) {
    WriteDefaults("[GameOptions]\nPauseCaption=Paused!\nPauseMsg=Take a break\n");
    ScriptNextDialog({Press(2020)});
    EXPECT_EQ(ShowPauseDialog(), 2020);
    EXPECT_EQ(Dialogs()[0].title, "Paused!");
    EXPECT_EQ(Dialogs()[0].text, "Take a break");
}

TEST_F(GameDialogsTest, RestartRequestAsksWhenToldTo) {
    ScriptNextDialog({Press(0)});
    // Answered no with no request standing: no request is made and the event script is not called.
    RequestRestart(1, 0);
    EXPECT_FALSE(RestartRequested());
    EXPECT_EQ(GetGlobalVar(kEventLog), 0);

    // With no script the question takes its default, yes, so the request is made and logged as 23.
    RequestRestart(1, 0);  // the default answer is yes
    EXPECT_TRUE(RestartRequested());
    EXPECT_EQ(GetGlobalVar(kEventLog), 23);
    ASSERT_EQ(Dialogs().size(), 2u);

    // A "no" leaves a request that stands, and it is told again.
    ScriptNextDialog({Press(0)});
    RequestRestart(1, 0);
    EXPECT_TRUE(RestartRequested());
    // The request that stands is logged again: 23 * 100 + 23.
    EXPECT_EQ(GetGlobalVar(kEventLog), 2323);

    // Without asking, or with the question switched off, no dialog.
    ClearRestartRequest();
    testkit::ClearDialogs();
    // Passing 0 as the first argument asks nothing; the request is made without a dialog.
    RequestRestart(0, 7);
    EXPECT_TRUE(RestartRequested());
    ClearRestartRequest();
    // DisableRestartMessage also skips the question, so no dialog is recorded after ClearDialogs.
    PutIniInt("DisableRestartMessage", 1);
    RequestRestart(1, 0);
    EXPECT_TRUE(RestartRequested());
    EXPECT_TRUE(Dialogs().empty());
}

TEST_F(GameDialogsTest, OptionsDialogShowsWhatTheDefaultsFileOffers) {
    WriteDefaults(
        "[GameOptions]\nOption1=Subtitles\nOption2=Music\nOption3=!Secret\nOption4=Voices\n"
        "[SoundCardOption0]\nText=Fast\n[SoundCardOption1]\nText=Safe\n");
    SetGlobalVar(kVarOptionsScript, kOptionsScript);
    // Options from the pause dialog: owned by it, and Play after it.
    ScriptNextDialog({Press(2050), Press(1)});
    EXPECT_EQ(ShowPauseDialog(), 1);
    ASSERT_EQ(Dialogs().size(), 2u);
    const testkit::ShownDialog& d = Dialogs()[1];
    EXPECT_EQ(d.id, 4080);
    EXPECT_EQ(d.ownerId, 4040);
    EXPECT_EQ(d.answer, 2);  // Cancel, the headless default
    EXPECT_EQ(d.title, "[Vorlitane Entertainment Options]");
    EXPECT_EQ(ControlOf(d, 1170).text, "[Sound Card Options]");
    EXPECT_EQ(ControlOf(d, 1180).text, "[Please choose an option that sounds best to you.]");

    struct Expected {
        int id;
        const char* text;
        bool hidden;
        bool checked;
    };
    // An option whose text begins with '!' keeps its text but is hidden and disabled. Slots with
    // no OptionN or no SoundCardOptionN are hidden with empty text. The first sound card option is
    // ticked.
    const Expected expected[] = {
        {1110, "Subtitles", false, false},      {1111, "Music", false, true}, {1112, "!Secret", true, false},
        {1113, "Voices", false, false},         {1114, "", true, false},      {1160, "Fast", false, true},
        {1161, "Safe", false, false},           {1162, "", true, false},      {1165, "", true, false},
        {1050, "&Print Setup...", true, false},  // no PrintSetup key: "0"
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.id);
        const DialogControlState& c = ControlOf(d, e.id);
        EXPECT_EQ(c.text, e.text);
        EXPECT_EQ(c.hidden, e.hidden);
        // For every listed control, disabled follows hidden.
        EXPECT_EQ(c.disabled, e.hidden);
        EXPECT_EQ(c.checked, e.checked);
    }
    // Full screen at zoom 1 on a 640 x 480 screen: no larger zoom to offer.
    EXPECT_FALSE(ControlOf(d, 1100).checked);
    EXPECT_TRUE(ControlOf(d, 1090).disabled);
    // Every call to the options script, including those that return a value, leaves the script
    // stack empty.
    EXPECT_EQ(GetStackDepth(), 0);

    // A PrintSetup value not beginning with '0' offers the button.
    WriteDefaults("[GameOptions]\nPrintSetup=1\n");
    testkit::ClearDialogs();
    // With no script the dialog takes its headless default, so it only records its controls.
    ShowOptionsDialog(0);
    EXPECT_FALSE(ControlOf(Dialogs()[0], 1050).hidden);
    // Pressing 1050 opens Print Setup and leaves the options dialog open; Cancel (2) closes it.
    ScriptNextDialog({Press(1050), Press(2)});  // Print Setup leaves it open
    EXPECT_EQ(ShowOptionsDialog(0), 2);
}

// The options dialog's Print Setup offers the game's help file (HLPFile):
// its Help opens that file (through the Windows-path mapping) in the
// desktop's viewer, here the argument writer on a PATH of the test's own.
TEST_F(GameDialogsTest, PrintSetupFromTheOptionsOffersTheGamesHelpFile) {
    std::ofstream(dir_ + "/Game Help.HLP") << "help";
    const std::string viewers = testkit::MakeTempDir("options_help_viewers");
    std::filesystem::create_symlink(BRELT_ARG_WRITER, viewers + "/xdg-open");
    const std::string args = dir_ + "/args.txt";
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", viewers.c_str(), 1);
    setenv("BRELT_ARG_FILE", args.c_str(), 1);
    // The name is given as a Windows path, with a backslash and lower case, while the file on disk
    // is "Game Help.HLP".
    PutIniString("HLPFile", (dir_ + "\\game help.hlp").c_str());
    SetupDataFileNames();
    // The first script is for the options dialog and the second for the Print Setup dialog 1538,
    // whose button 1038 opens the help file.
    ScriptNextDialog({Press(1050), Press(2)});
    ScriptNextDialog({Press(1038), Press(2)});
    EXPECT_EQ(ShowOptionsDialog(0), 2);
    std::vector<std::string> lines;
    // The viewer runs as its own process and writes its arguments later, so the file is polled for
    // up to 30 seconds.
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         lines.empty() && std::chrono::steady_clock::now() < end;) {
        std::ifstream in(args);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        if (lines.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // PATH and the argument file variable are restored before the ASSERT below, which could
    // otherwise leave them changed.
    setenv("PATH", path.c_str(), 1);
    unsetenv("BRELT_ARG_FILE");
    ASSERT_EQ(Dialogs().size(), 2u);
    EXPECT_EQ(Dialogs()[1].id, 1538);
    EXPECT_EQ(Dialogs()[1].ownerId, 4080);
    EXPECT_FALSE(ControlOf(Dialogs()[1], 1038).hidden);
    EXPECT_EQ(lines, (std::vector<std::string>{dir_ + "/Game Help.HLP"}));
}

TEST_F(GameDialogsTest, OptionsOkAppliesOnlyWhatChangedAndCancelNothing) {
    WriteDefaults(
        "[GameOptions]\nOption1=A\nOption2=B\nOption3=C\n[SoundCardOption0]\nText=X\n"
        "[SoundCardOption1]\nText=Y\n");
    SetGlobalVar(kVarOptionsScript, kOptionsScript);
    // 1920 x 1440 is three times 640 x 480, so zoom 3 is the largest on offer.
    SetScreenSize(1920, 1440);  // zoom up to 3

    // Every change is followed by Cancel, so the mode, the zoom and the option log stay as they
    // were.
    ScriptNextDialog({Tick(1100), Tick(1090), Tick(1110), Untick(1111), Tick(1161), Press(2)});
    EXPECT_EQ(ShowOptionsDialog(0), 2);
    EXPECT_EQ(WindowMode(), kWindowModeFullScreen);
    EXPECT_EQ(ZoomX(), 1);
    EXPECT_EQ(GetGlobalVar(kOptionLog), 0);

    ScriptNextDialog(
        {Tick(1100), Tick(1090), Tick(1110), Untick(1111), Tick(1112), Untick(1112), Tick(1161), Press(1)});
    EXPECT_EQ(ShowOptionsDialog(0), 1);
    EXPECT_EQ(WindowMode(), kWindowModeWindowed);
    EXPECT_EQ(ZoomX(), 3);
    // OK also stores the new mode and zoom under MainWindowStyle and MainWindowZoom.
    EXPECT_EQ(GetIniInt("MainWindowStyle", 0), kWindowModeWindowed);
    EXPECT_EQ(GetIniInt("MainWindowZoom", 0), 3);
    // Option 1 ticked, option 2 unticked; option 3 back as it was.
    EXPECT_EQ(GetGlobalVar(kOptionLog), 1120);

    // And back: windowed at the largest zoom shows both ticked.
    testkit::ClearDialogs();
    // The dialog opens with both boxes ticked, as the state now stands; unticking both and
    // pressing OK returns to full screen at zoom 1.
    ScriptNextDialog({Untick(1100), Untick(1090), Press(1)});
    ShowOptionsDialog(0);
    EXPECT_TRUE(ControlOf(Dialogs()[0], 1100).checked);
    EXPECT_TRUE(ControlOf(Dialogs()[0], 1090).checked);
    EXPECT_EQ(WindowMode(), kWindowModeFullScreen);
    EXPECT_EQ(ZoomX(), 1);
}

TEST_F(GameDialogsTest, SystemInfoFromTheOptionsDialogCopiesWithoutClosing) {
    // Button 1011 of the options dialog opens System Info; OK (1) then closes the options dialog.
    ScriptNextDialog({Press(1011), Press(1)});
    // Both presses of 1008 leave System Info open; 1007 closes it.
    ScriptNextDialog({Press(1008), Press(1008), Press(1007)});
    EXPECT_EQ(ShowOptionsDialog(0), 1);
    ASSERT_EQ(Dialogs().size(), 2u);
    const testkit::ShownDialog& info = Dialogs()[1];
    EXPECT_EQ(info.id, 124);
    EXPECT_EQ(info.ownerId, 4080);
    EXPECT_EQ(info.title, "System Info");
    EXPECT_EQ(ControlOf(info, 1009).kind, platform::DialogControlKind::kReport);
    EXPECT_EQ(ControlOf(info, 1009).text.rfind("Program: ", 0), 0u);
    // The dialog's text is the same report that control 1009 shows.
    EXPECT_EQ(info.text, ControlOf(info, 1009).text);
    // Headless: OK closes it.
    testkit::ClearDialogs();
    ShowSystemInfo(0);
    EXPECT_EQ(Dialogs().size(), 1u);
}

TEST_F(GameDialogsTest, SystemReportListsWhatIsKnownAndMinusOneForTheRest) {
    WriteProfileString(nullptr, "MyComputer", "TestedDMASamplesCount", "64");
    WriteProfileString(nullptr, "MyComputer", "DriveDBufferingTestResult", "300");
    WriteProfileString(nullptr, "MyComputer", "DriveZBufferingTestResult", "7");
    WriteProfileString(nullptr, "MyComputer", "Pcount", "5");
    // The sound card option and the keys above are stored values, so they appear in the report.
    // Keys that were never written show -1, and the Drive C line is left out.
    PutIniInt("LastSoundCardOption", 2);
    char report[kSystemInfoSize];
    BuildSystemInfo(report, sizeof report);
    const std::string text = report;
    for (const char* line :
         {"Data file basename: game\r\n", "Sound mode: 3\r\n", "Sound card: <unknown>\r\n",
          "Sample count: 64\r\n", "Buffer guess: -1\r\n", "Video speed: -1\r\n",
          "Drive D buffering speed: 300\r\nDrive Z buffering speed: 7\r\nPhysical memory: ", "Pcount: 5\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_EQ(text.find("Drive C"), std::string::npos);
    EXPECT_EQ(text.find("Sound failure"), std::string::npos);
    EXPECT_EQ(text.find("User info"), std::string::npos);
    EXPECT_NE(text.find("Windows version: "), std::string::npos);
    EXPECT_NE(text.find("Video mode: " + std::to_string(GetDisplayColorCount()) + "\r\n"), std::string::npos);

    // The user's text of variable 90, cut to its 4096-character piece.
    StringToArray(kVarUserInfo, std::string(5000, 'u').c_str());
    BuildSystemInfo(report, sizeof report);
    const std::string withUser = report;
    const size_t at = withUser.find("User info: '");
    ASSERT_NE(at, std::string::npos);
    // From "User info: '" to the end are exactly kAppendFormatSize - 1 characters, so the user's
    // text is cut at one piece.
    EXPECT_EQ(withUser.size() - at, kAppendFormatSize - 1);
    // Frees the array, so the user text does not reach later reports.
    UndimArray(kVarUserInfo);
}

TEST_F(GameDialogsTest, AppendFormatCutsAtTheBufferWithItsZero) {
    // The buffer is filled with 'x' behind its leading zero, so an append that dropped its
    // terminator would show.
    std::vector<char> report(kSystemInfoSize, 'x');
    report[0] = '\0';
    // Two pieces of 4095 and one more: the report stops at 8095 characters.
    const std::string piece(5000, 'p');
    for (int i = 0; i < 3; ++i) AppendFormat(report.data(), report.size(), "%s", piece.c_str());
    // The third piece only adds what still fits, and the text ends one short of the buffer with
    // its zero.
    EXPECT_EQ(std::string(report.data()).size(), kSystemInfoSize - 1);

    char small[8] = "ab";
    // "ab" plus "12345-zz" is cut to the 7 characters that fit before the zero.
    AppendFormat(small, sizeof small, "%d-%s", 12345, "zz");
    EXPECT_STREQ(small, "ab12345");
    // A full buffer is left as it is.
    AppendFormat(small, sizeof small, "more");
    EXPECT_STREQ(small, "ab12345");

    // The whole report into a small buffer is cut the same way.
    char whole[kSystemInfoSize], tiny[20];
    BuildSystemInfo(whole, sizeof whole);
    BuildSystemInfo(tiny, sizeof tiny);
    // The 20-byte report is the first 19 characters of the whole one.
    EXPECT_EQ(std::string(tiny), std::string(whole).substr(0, sizeof tiny - 1));
}

TEST_F(GameDialogsTest, CompanionsWithoutTheTemplatesOrTheirControls) {
    // A companion file of the player's may lack a dialog or some controls.
    ASSERT_TRUE(
        LoadResourceCompanionText("dialog 4040 \"Paused\"\n  button 1 \"&Play\" default\nend\n"
                                  "dialog 4080 \"Options\"\n  button 2 \"&Cancel\" default\nend\n"));
    // The pause template has only Play, so Play is the default and it is logged as 1020.
    EXPECT_EQ(ShowPauseDialog(), 1);
    EXPECT_EQ(GetGlobalVar(kEventLog), 1020);
    EXPECT_EQ(ShowOptionsDialog(0), 2);
    ASSERT_EQ(Dialogs().size(), 2u);
    // Controls missing from the template, such as the message 2030, are not added.
    EXPECT_EQ(Dialogs()[0].controls.size(), 1u);  // nothing was added to it
    ShowSystemInfo(0);                            // no dialog 124: nothing shown
    EXPECT_EQ(Dialogs().size(), 2u);
    // With no templates at all, both dialogs return -1 without showing anything.
    LoadResourceCompanionText("");
    EXPECT_EQ(ShowPauseDialog(), -1);
    EXPECT_EQ(ShowOptionsDialog(0), -1);
    // Puts the normal companion text back for the tests that follow.
    LoadResourceCompanionText(CompanionResourceText());
}

TEST(DateTimeTest, MonthCountsFromZeroAndYearFrom1900) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    // With TZ fixed to UTC, the time stamp converts to the same fields wherever the test runs.
    setenv("TZ", "UTC0", 1);
    tzset();
    int second, minute, hour, day, month, year;
    DateTimeAt(983754061, &second, &minute, &hour, &day, &month, &year);  // 5 March 2001, 01:01:01
    EXPECT_EQ((std::vector<int>{second, minute, hour, day, month, year}),
              (std::vector<int>{1, 1, 1, 5, 2, 101}));
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    GetDateTime(&second, &minute, &hour, &day, &month, &year);
    EXPECT_GE(year, 126);
}

}  // namespace
