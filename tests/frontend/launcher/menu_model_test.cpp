/*
 * Tests the launcher menu model through two fakes that append each visible effect (pictures,
 * titles, sounds, program starts, waits, closes) to one shared log, so each test compares that
 * ordered log with what the menu should have asked for. LauncherMenuTest builds a temporary disc
 * folder whose options file is sample.inf, plus a settings file. Started() turns options text into
 * a Menu already on its Startup screen with the log emptied. Free tests cover hotspot parsing and
 * resource lookups; fixture tests cover hover, clicks, screen loading, path resolution and each
 * action verb.
 */
#include "frontend/launcher/menu_model.h"

#include <gtest/gtest.h>

#include <climits>
#include <deque>
#include <filesystem>
#include <fstream>

#include "frontend/common/host_paths.h"
#include "frontend/launcher/launcher_resources.h"
#include "frontend/launcher/menu_actions.h"
#include "testkit/test_env.h"

namespace {

namespace fs = std::filesystem;
using launcher::HotspotRecord;
using launcher::Menu;
using Log = std::vector<std::string>;

// The window and the system, writing what the menu asks of them into one
// log in order.
struct FakeView : launcher::MenuView {
    explicit FakeView(Log& log) : log(log) {}
    // Logs the path and answers with whatever the test stored in picture, so a test can make a
    // picture fail to load or fail to attach.
    PictureResult ShowPicture(const std::string& path) override {
        log.push_back("picture " + path);
        return picture;
    }
    void SetTitle(std::string_view title) override { log.push_back("title " + std::string(title)); }
    void SetCursor(int id) override { cursor = id; }
    // The wait cursor is recorded as 0, outside the cursor resources 101 and up, so a test can
    // tell it from a restored cursor.
    void SetWaitCursor() override { cursor = 0; }
    void SetEnabled(bool on) override { enabled = on; }
    void SetVisible(bool on) override { log.push_back(on ? "shown" : "hidden"); }
    void DropQueuedClicks() override { log.push_back("drop clicks"); }
    void Close() override { log.push_back("close"); }

    Log& log;
    PictureResult picture = PictureResult::kShown;
    int cursor = -1;
    bool enabled = true;
};

// Start entries join command and folder with " | ", so a start with no folder ends in a bare " |
// ".
struct FakeSystem : launcher::MenuSystem {
    explicit FakeSystem(Log& log) : log(log) {}
    void PlaySound(const std::string& file, bool loop) override {
        log.push_back((loop ? "loop " : "play ") + file);
    }
    void StopSound() override { log.push_back("stop"); }
    void ShowError(const std::string& text) override { log.push_back("error " + text); }
    // Hands out queued process ids in order, then 7 once the queue is empty. A queued -1 is a
    // failed start, which drives the menu's retry and error paths.
    int StartCommand(const std::string& command, const std::string& folder) override {
        log.push_back("start " + command + " | " + folder);
        if (startResults.empty()) return 7;
        const int pid = startResults.front();
        startResults.pop_front();
        return pid;
    }
    int ShellOpen(const std::string& target, const std::string& parameters) override {
        log.push_back("open " + target + " | " + parameters);
        return openResult;
    }
    // Returning false reports a quit that arrived during the wait; the RUN case expects a close
    // after the window is shown again.
    bool WaitForChild(int pid) override {
        log.push_back("wait " + std::to_string(pid));
        return !quitDuringWait;
    }
    void LeaveChild(int pid) override { log.push_back("leave " + std::to_string(pid)); }
    bool GameReady() override { return gameReady; }

    Log& log;
    std::deque<int> startResults;  // then 7
    int openResult = 9;
    bool quitDuringWait = false;
    bool gameReady = false;
};

// A disc at <root>/disc (the program sample.exe with its options file), the
// settings file at <root>/zvgames.ini.
class LauncherMenuTest : public testing::Test {
protected:
    // Each test gets a fresh root. The settings file exists but stays empty until a test writes
    // it, and disc holds the Windows form of the folder that every expected log entry uses.
    void SetUp() override {
        root = testkit::MakeTempDir("launcher_menu");
        fs::create_directories(root + "/disc");
        disc = frontend::WindowsText(root + "/disc");
        Settings("");
        paths = launcher::MakeLauncherPaths(disc + "\\sample.exe", frontend::WindowsText(root + "/zvgames.ini"));
    }
    // Each call replaces the whole file. The temporary stream closes at the end of the statement,
    // before the menu reads it.
    void Options(const std::string& text) const { std::ofstream(root + "/disc/sample.inf") << text; }
    void Settings(const std::string& text) const { std::ofstream(root + "/zvgames.ini") << text; }
    // A menu on its Startup screen, with the log emptied.
    Menu& Started(const std::string& options) {
        Options(options);
        menu = std::make_unique<Menu>(paths, view, system);
        EXPECT_TRUE(menu->LoadScreen("Startup"));
        log.clear();
        return *menu;
    }

    std::string root, disc;
    launcher::LauncherPaths paths;
    Log log;
    FakeView view{log};
    FakeSystem system{log};
    std::unique_ptr<Menu> menu;
};

HotspotRecord Spot(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t cursor) {
    return {.left = left, .top = top, .right = right, .bottom = bottom, .cursor = cursor};
}

// Each of the five values may be preceded by whitespace and a sign, and text after the fifth is
// ignored. Out-of-range values are clamped, so 99999999999 reads as INT32_MAX. A space before a
// comma, a missing fifth value, a non-digit or a lone sign rejects the whole value.
TEST(HotspotValueTest, ReadAsFiveNumbers) {
    struct Case {
        const char* value;
        std::optional<HotspotRecord> hotspot;
    } cases[] = {
        {"10, 20, 30, 40, 1", Spot(10, 20, 30, 40, 1)},
        {"10,20,30,40,1", Spot(10, 20, 30, 40, 1)},
        {"  -5,\t+6,   7, 8, -1 and more", Spot(-5, 6, 7, 8, -1)},
        {"99999999999, -99999999999, 0, 0, 0", Spot(INT32_MAX, INT32_MIN, 0, 0, 0)},
        {"10, 20, 30, 40", std::nullopt},
        {"10 , 20, 30, 40, 1", std::nullopt},
        {"10, 20, x, 40, 1", std::nullopt},
        {"10, 20, 30, 40, -", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(launcher::ParseHotspot(c.value), c.hotspot) << c.value;
}

TEST(LauncherResourcesTest, StringsAndCursorNumbers) {
    EXPECT_EQ(launcher::LauncherString(1), "Unable to start program ");
    EXPECT_EQ(launcher::LauncherString(2), "Using working directory ");
    EXPECT_EQ(launcher::LauncherString(3), "Unable to load ");
    EXPECT_EQ(launcher::LauncherString(4), "Make sure that this file is a valid .pcx");
    EXPECT_EQ(launcher::LauncherString(5), "");
    // Cursor numbers 0 to 17 map to resources 101 to 118 (17 gives 118). Anything else, including
    // 18, negatives and both int extremes, falls back to 101.
    const std::pair<int, int> cursors[] = {{0, 101}, {1, 102}, {17, 118}, {18, 101},
                                           {-1, 101}, {INT_MAX, 101}, {INT_MIN, 101}};
    for (auto [cursor, id] : cursors) EXPECT_EQ(launcher::HotspotCursorResource(cursor), id) << cursor;
}

// Hotspots come out in number order and keep their cursor as written (2), not as a resource. Entry
// 4 has four numbers and entry 5 is empty, so both are skipped. Entry 35 is not read, though 33
// is. Slashes in sounds become backslashes, with no disc folder joined on.
TEST_F(LauncherMenuTest, HotspotNumbersMayHaveGapsUpTo32) {
    std::string options = "[Startup]\nBitmap=menu.pcx\n";
    for (int n : {1, 3, 32, 33, 35})
        options += "Hotspot" + std::to_string(n) + "=" + std::to_string(n) + ", 0, 100, 10, 2\nAction" +
                   std::to_string(n) + "=GOTO s" + std::to_string(n) + "\nSound" + std::to_string(n) +
                   "=snd/" + std::to_string(n) + ".wav\n";
    options += "Hotspot4=1, 2, 3, 4\nAction4=QUIT\nHotspot5=\n";
    Menu& m = Started(options);
    std::vector<std::string> seen;
    for (const HotspotRecord& h : m.Hotspots())
        seen.push_back(std::to_string(h.left) + " " + h.action + " " + h.sound + " " + std::to_string(h.cursor));
    EXPECT_EQ(seen, (std::vector<std::string>{"1 GOTO s1 snd\\1.wav 2", "3 GOTO s3 snd\\3.wav 2",
                                              "32 GOTO s32 snd\\32.wav 2", "33 GOTO s33 snd\\33.wav 2"}));
}

// Hotspots are tried in number order, so the full-screen hotspot 4 wins only outside 1 to 3. Left
// and top edges count, right and bottom do not. A sound plays only when the hotspot differs from
// the last one hovered. Empty space does not reset that memory, but a hotspot without a sound does
// (25,5 then 15,9 replays two.wav).
TEST_F(LauncherMenuTest, HoverPlaysOnEnteringAnotherHotspotAndSetsItsCursor) {
    Menu& m = Started(
        "[Startup]\nBitmap=menu.pcx\n"
        "Hotspot1=0, 0, 10, 10, 1\nSound1=one.wav\n"
        "Hotspot2=10, 0, 20, 10, 18\nSound2=two.wav\n"
        "Hotspot3=20, 0, 30, 10, 17\n"
        "Hotspot4=0, 0, 100, 100, 3\nSound4=covered.wav\n");
    struct Move {
        int x, y;
        Log plays;
        int cursor;
    } moves[] = {
        {0, 0, {"play one.wav"}, 102},  // left and top belong to the hotspot
        {9, 9, {}, 102},
        {50, 50, {"play covered.wav"}, 104},
        {0, 0, {"play one.wav"}, 102},
        {200, 5, {}, 101},  // empty space: hotspot 1 stays the last one hovered
        {5, 5, {}, 102},
        {10, 5, {"play two.wav"}, 101},  // right and bottom do not
        {25, 5, {}, 118},                // no sound of its own
        {25, 5, {}, 118},
        {15, 9, {"play two.wav"}, 101},
    };
    for (const Move& move : moves) {
        log.clear();
        m.MouseMove(move.x, move.y);
        EXPECT_EQ(log, move.plays) << move.x << "," << move.y;
        EXPECT_EQ(view.cursor, move.cursor) << move.x << "," << move.y;
    }
}

// A release runs the action only over the hotspot of the last press. A press on another hotspot
// replaces that press, while a press over empty space leaves it standing.
TEST_F(LauncherMenuTest, ActionRunsOnlyWhenReleasedOverThePressedHotspot) {
    const std::string options =
        "[Startup]\nBitmap=menu.pcx\n"
        "Hotspot1=0, 0, 10, 10, 0\nAction1=CHAIN one.exe\n"
        "Hotspot2=10, 0, 20, 10, 0\nAction2=CHAIN two.exe\n";
    struct Case {
        std::vector<std::pair<char, int>> steps;  // 'd'own or 'u'p at x (y 5)
        std::string started;                      // what ran, "" for nothing
    } cases[] = {
        {{{'d', 5}, {'u', 5}}, "one.exe"},
        {{{'d', 5}, {'u', 15}}, ""},
        {{{'d', 15}, {'u', 5}}, ""},
        {{{'d', 5}, {'u', 50}}, ""},
        {{{'d', 50}, {'u', 5}}, ""},
        {{{'u', 5}}, ""},
        {{{'d', 5}, {'d', 15}, {'u', 15}}, "two.exe"},
        // A press over nothing leaves the press on hotspot 1 standing.
        {{{'d', 5}, {'u', 50}, {'d', 50}, {'u', 5}}, "one.exe"},
    };
    for (const Case& c : cases) {
        Menu& m = Started(options);
        for (auto [kind, x] : c.steps) kind == 'd' ? m.ButtonDown(x, 5) : m.ButtonUp(x, 5);
        const Log expected =
            c.started.empty() ? Log{} : Log{"stop", "start " + disc + "\\" + c.started + " | " + disc, "leave 7", "close"};
        EXPECT_EQ(log, expected) << testing::PrintToString(c.steps);
    }
}

// Screen names match in any case. A relative Bitmap is joined to the disc folder, an absolute one
// is kept, and a missing Caption yields a default title. BkgSound with + loops, off in any case
// stops, anything else plays once, and no BkgSound leaves sound alone. A missing section or Bitmap
// logs nothing and returns false.
TEST_F(LauncherMenuTest, ScreensLoadTheirPictureTitleAndSound) {
    struct Case {
        std::string section;
        bool shown;
        Log log;
    } cases[] = {
        {"[Startup]\nBitmap=art/menu.pcx\nBkgSound=+loop.wav\nCaption=Sample Disc\n", true,
         {"picture " + disc + "\\art\\menu.pcx", "title Sample Disc", "loop loop.wav", "drop clicks"}},
        {"[Startup]\nBitmap=menu.pcx\nBkgSound=oFF\n", true,
         {"picture " + disc + "\\menu.pcx", "title Vorlitane Entertainment", "stop", "drop clicks"}},
        {"[Startup]\nBitmap=menu.pcx\nBkgSound=snd/once.wav\n", true,
         {"picture " + disc + "\\menu.pcx", "title Vorlitane Entertainment", "play snd\\once.wav", "drop clicks"}},
        {"[Startup]\nBitmap=C:\\art\\menu.pcx\n", true,
         {"picture C:\\art\\menu.pcx", "title Vorlitane Entertainment", "drop clicks"}},
        {"[Startup]\nBitmap=\nCaption=x\n", false, {}},
        {"[Startup]\nCaption=x\n", false, {}},
        {"[Other]\nBitmap=menu.pcx\n", false, {}},
    };
    for (const Case& c : cases) {
        Options(c.section);
        log.clear();
        Menu m(paths, view, system);
        EXPECT_EQ(m.LoadScreen("startup"), c.shown) << c.section;
        EXPECT_EQ(log, c.log) << c.section;
        // A screen that cannot be shown leaves the window disabled.
        EXPECT_EQ(view.enabled, c.shown) << c.section;
    }
}

// Every failure returns false and leaves no hotspots, although Hotspot1 is defined. kNotLoaded
// reports resource strings 3 and 4, while kNotAttached reports nothing. A 300-character name
// cannot be joined to the folder, so no picture is requested and the message carries the bare
// name.
TEST_F(LauncherMenuTest, PictureThatDoesNotLoadIsReported) {
    const std::string longName(300, 'x');
    struct Case {
        std::string bitmap;
        launcher::MenuView::PictureResult result;
        Log log;
    } cases[] = {
        {"bad.pcx", launcher::MenuView::PictureResult::kNotLoaded,
         {"picture " + disc + "\\bad.pcx",
          "error Unable to load " + disc + "\\bad.pcx\nMake sure that this file is a valid .pcx"}},
        {"bad.pcx", launcher::MenuView::PictureResult::kNotAttached, {"picture " + disc + "\\bad.pcx"}},
        // Too long to join: nothing is loaded, the message names it as written.
        {longName, launcher::MenuView::PictureResult::kShown,
         {"error Unable to load " + longName + "\nMake sure that this file is a valid .pcx"}},
    };
    for (const Case& c : cases) {
        Options("[Startup]\nBitmap=" + c.bitmap + "\nHotspot1=0, 0, 5, 5, 0\n");
        view.picture = c.result;
        log.clear();
        Menu m(paths, view, system);
        EXPECT_FALSE(m.LoadScreen("Startup"));
        EXPECT_EQ(log, c.log);
        EXPECT_TRUE(m.Hotspots().empty());
    }
}

// %respath% matches in any case and becomes GameResourcePath from [sample], with .. folded away,
// or nothing when that value is unset. %PATH% is dropped, leaving the bare name. A relative name
// is joined to the disc folder, inside the quotes when quoted. A leading backslash or a drive
// keeps the text as written.
TEST_F(LauncherMenuTest, ResolveMenuPathExpandsItsPrefixes) {
    // Joined results may hold at most 260 characters. The substr(1) case gives disc, a backslash
    // and 259 - disc.size() characters, exactly 260; the full tooLong gives 261 and is refused.
    const std::string tooLong(260 - disc.size(), 'x');
    struct Case {
        std::string settings;
        std::string text;
        std::optional<std::string> resolved;
    } cases[] = {
        {"GameResourcePath=C:\\ZVGames\\sample\\", "%respath%sample.a32 -x", "C:\\ZVGames\\sample\\sample.a32 -x"},
        {"GameResourcePath=C:\\ZVGames\\sample\\", "%ResPath%..\\other\\b.exe", "C:\\ZVGames\\other\\b.exe"},
        {"", "%respath%sample.a32", "sample.a32"},
        {"GameResourcePath=C:\\g\\", "%PATH%notepad.exe readme.txt", "notepad.exe readme.txt"},
        {"", "setup\\setup.exe", disc + "\\setup\\setup.exe"},
        {"", "\"my game.exe\" a", "\"" + disc + "\\my game.exe\" a"},
        {"", "\\root.exe", "\\root.exe"},  // below the root of the program's folder
        {"", "D:\\elsewhere.exe", "D:\\elsewhere.exe"},
        {"", tooLong.substr(1), disc + "\\" + tooLong.substr(1)},
        {"", tooLong, std::nullopt},
    };
    for (const Case& c : cases) {
        Settings("[sample]\n" + c.settings + "\n");
        EXPECT_EQ(launcher::ResolveMenuPath(paths, c.text), c.resolved) << c.text;
    }
}

// Each verb first stops the sound. Verbs match in any case; unknown verbs and an empty action do
// nothing more. GOTO to an unknown screen closes and leaves the window disabled. CHAIN starts in
// the program's folder and retries without a folder, reporting both strings if that also fails; it
// closes either way. RUN and a successful BROWSE or SHELL hide the window around the wait. BROWSE
// splits target from parameters at the first space without resolving them. CHECKINSTALL starts
// setup\setup.exe until GameReady, and the resolved game after that.
TEST_F(LauncherMenuTest, EachVerbDoesItsPart) {
    const std::string tooLong(300, 'y');
    struct Case {
        std::string action;
        std::function<void(FakeSystem&)> setUp;
        Log log;
    } cases[] = {
        {"QUIT", nullptr, {"stop", "close"}},
        {"quit now", nullptr, {"stop", "close"}},
        {"", nullptr, {"stop"}},
        {"RANDOM 1 2", nullptr, {"stop"}},
        {"JUMP x", nullptr, {"stop"}},
        {"GOTO   Second", nullptr,
         {"stop", "picture " + disc + "\\second.pcx", "title Vorlitane Entertainment", "drop clicks"}},
        {"goto Missing", nullptr, {"stop", "close"}},
        {"CHAIN bin\\game.exe -x", nullptr,
         {"stop", "start " + disc + "\\bin\\game.exe -x | " + disc + "\\bin", "leave 7", "close"}},
        {"CHAIN bin\\game.exe", [](FakeSystem& s) { s.startResults = {-1, -1}; },
         {"stop", "start " + disc + "\\bin\\game.exe | " + disc + "\\bin", "start " + disc + "\\bin\\game.exe | ",
          "error Unable to start program " + disc + "\\bin\\game.exe\nUsing working directory " + disc + "\\bin",
          "close"}},
        {"CHAIN " + tooLong + " -x", nullptr,
         {"stop", "error Unable to start program " + tooLong + " -x\nUsing working directory ", "close"}},
        {"RUN %path%tool.exe", nullptr, {"stop", "start tool.exe | ", "hidden", "wait 7", "shown"}},
        {"RUN tool.exe", [](FakeSystem& s) { s.quitDuringWait = true; },
         {"stop", "start " + disc + "\\tool.exe | " + disc, "hidden", "wait 7", "shown", "close"}},
        {"BROWSE http://example.org/a b", nullptr,
         {"stop", "open http://example.org/a | b", "hidden", "wait 9", "shown"}},
        {"BROWSE \"read me.txt\"", [](FakeSystem& s) { s.openResult = -1; }, {"stop", "open \"read me.txt\" | "}},
        {"SHELL docs\\readme.txt", nullptr,
         {"stop", "open " + disc + "\\docs\\readme.txt | ", "hidden", "wait 9", "shown"}},
        {"SHELL " + tooLong, nullptr, {"stop"}},
        {"CHECKINSTALL %respath%sample.a32", nullptr,
         {"stop", "start " + disc + "\\setup\\setup.exe | " + disc + "\\setup", "leave 7", "close"}},
        {"CHECKINSTALL %respath%sample.a32", [](FakeSystem& s) { s.gameReady = true; },
         {"stop", "start C:\\G\\sample.a32 | C:\\G", "leave 7", "close"}},
        {"checkinstall x", [](FakeSystem& s) { s.startResults = {-1, -1}; },
         {"stop", "start " + disc + "\\setup\\setup.exe | " + disc + "\\setup",
          "start " + disc + "\\setup\\setup.exe | ",
          "error Unable to start program " + disc + "\\setup\\setup.exe\nUsing working directory " + disc +
              "\\setup",
          "close"}},
    };
    Settings("[sample]\nGameResourcePath=C:\\G\\\n");
    for (const Case& c : cases) {
        Menu& m = Started("[Startup]\nBitmap=menu.pcx\n[Second]\nBitmap=second.pcx\n");
        // Each case gets a new Menu but reuses the fixture's FakeSystem, so leftover queued
        // results and flags are reset before the case's own setUp.
        system.startResults.clear();
        system.openResult = 9;
        system.quitDuringWait = false;
        system.gameReady = false;
        if (c.setUp) c.setUp(system);
        launcher::RunAction(m, c.action);
        EXPECT_EQ(log, c.log) << c.action;
        // The window takes input again, with the cursor it had.
        EXPECT_EQ(view.enabled, c.action != "goto Missing") << c.action;
        EXPECT_EQ(view.cursor, 101) << c.action;
    }
}

TEST_F(LauncherMenuTest, StartProgramRetriesWithoutAFolder) {
    Menu& m = Started("[Startup]\nBitmap=menu.pcx\n");
    struct Case {
        std::string command;
        std::deque<int> results;
        bool wait;
        Log log;
    } cases[] = {
        {"\"C:\\Program Files\\x.exe\" -a", {-1, 5}, false,
         {"start \"C:\\Program Files\\x.exe\" -a | C:\\Program Files", "start \"C:\\Program Files\\x.exe\" -a | ",
          "leave 5"}},
        {"plain.exe", {5}, true, {"start plain.exe | ", "hidden", "wait 5", "shown"}},
        {"C:\\x.exe a b", {-1, -1}, false,
         {"start C:\\x.exe a b | C:\\", "start C:\\x.exe a b | ",
          "error Unable to start program C:\\x.exe a b\nUsing working directory C:\\"}},
    };
    for (const Case& c : cases) {
        log.clear();
        system.startResults = c.results;
        EXPECT_EQ(launcher::StartProgram(m, c.command, c.wait), c.log.back().starts_with("error") ? false : true);
        EXPECT_EQ(log, c.log) << c.command;
    }
}

// While disabled, moving, pressing and releasing produce nothing, not even the hover sound. Once
// the menu is enabled again, the same sequence plays the sound, and QUIT then stops it and closes.
TEST_F(LauncherMenuTest, DisabledMenuIgnoresTheMouse) {
    Menu& m = Started("[Startup]\nBitmap=menu.pcx\nHotspot1=0, 0, 10, 10, 1\nSound1=a.wav\nAction1=QUIT\n");
    m.SetEnabled(false);
    m.MouseMove(5, 5);
    m.ButtonDown(5, 5);
    m.ButtonUp(5, 5);
    EXPECT_EQ(log, Log{});
    m.SetEnabled(true);
    m.MouseMove(5, 5);
    m.ButtonDown(5, 5);
    m.ButtonUp(5, 5);
    EXPECT_EQ(log, (Log{"play a.wav", "stop", "close"}));
}

}  // namespace
