// Under a real X display: the start menu of a disc written at run time, its
// pictures, title, place, cursors and sounds, and the programs its hotspots
// start (screenshots kept as artefacts).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "frontend/common/host_paths.h"
#include "frontend/common/settings_access.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "testkit/fifo_guard.h"
#include "testkit/launcher_disc.h"
#include "testkit/test_env.h"
#include "tests/gui/x11_cursor.h"
#include "tests/gui/x11_screenshot.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Lines = std::vector<std::string>;

// Polls until done answers true, for up to the tests' patience.
bool Eventually(const std::function<bool()>& done) {
    for (auto end = Clock::now() + guitest::kPatience; Clock::now() < end;) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

std::string TitleOf(Display* display, Window window) {
    char* name = nullptr;
    std::string title = XFetchName(display, window, &name) && name ? name : "";
    if (name) XFree(name);
    return title;
}

// The mapped top-level windows.
std::vector<Window> ViewableWindows(Display* display) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::vector<Window> found;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable)
                found.push_back(children[i]);
        }
        if (children) XFree(children);
    }
    return found;
}

bool Viewable(Display* display, Window window) {
    XWindowAttributes a;
    return XGetWindowAttributes(display, window, &a) && a.map_state == IsViewable;
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Geometry&) const = default;
};
void PrintTo(const Geometry& g, std::ostream* os) {
    *os << g.width << "x" << g.height << "+" << g.x << "+" << g.y;
}

Geometry GeometryOf(Display* display, Window window) {
    Geometry g;
    XWindowAttributes a;
    Window child = 0;
    if (XGetWindowAttributes(display, window, &a)) {
        g.width = a.width;
        g.height = a.height;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &g.x, &g.y, &child);
    }
    return g;
}

struct CursorLook {
    int width = 0, height = 0, xhot = 0, yhot = 0;
    unsigned long serial = 0;
    std::vector<unsigned long> pixels;
    bool SameLook(const CursorLook& o) const {
        return width == o.width && height == o.height && xhot == o.xhot && yhot == o.yhot && pixels == o.pixels;
    }
};

CursorLook LookOf(const XFixesCursorImage& c) {
    return {c.width, c.height, c.xhot, c.yhot, c.cursor_serial,
            std::vector<unsigned long>(c.pixels, c.pixels + size_t{c.width} * c.height)};
}

bool Xdotool(const std::string& arguments) {
    return std::system(("xdotool " + arguments).c_str()) == 0;
}

// The screen of the tests' X server (scripts/with_xvfb).
constexpr int kScreenWidth = 1600, kScreenHeight = 1200;

// A disc in <root>/disc, the settings folder <root>/windows, drive C: in
// <root>/drives/c; the menu starts from the disc folder (as a disc's
// autorun does) with its sound going to <root>/audio.raw.
class LauncherGuiTest : public testing::Test {
protected:
    void SetUp() override {
        display = guitest::OpenTestDisplay();
        ASSERT_NE(display, nullptr);
        // The menu's windows come and go while the test looks at them: a
        // window gone by the time of the request is no error here.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        root = testkit::MakeTempDir("launcher_gui");
        disc = root + "/disc";
        fs::create_directories(root + "/windows");
        fs::create_directories(root + "/drives/c");
        record = root + "/record";
        hold = root + "/hold";
        const std::pair<const char*, std::string> environment[] = {
            {"BRELT_WINDIR", root + "/windows"},
            {"BRELT_DRIVES", root + "/drives"},
            {"BRELT_CHILD_RECORD", record},
            {"BRELT_CHILD_HOLD", hold},
            {"SDL_AUDIODRIVER", "disk"},
            {"SDL_DISKAUDIOFILE", root + "/audio.raw"},
            {"SDL_DISKAUDIODELAY", "1"}};
        for (const auto& [name, value] : environment) {
            const char* was = std::getenv(name);
            savedEnvironment.emplace_back(name, was ? std::optional<std::string>(was) : std::nullopt);
            setenv(name, value.c_str(), 1);
        }
    }
    void TearDown() override {
        // A menu that a failed test left open is asked to quit.
        for (int pid : started) {
            int status = 0;
            if (pid > 0 && !platform::ChildEnded(pid, &status)) {
                ::kill(pid, SIGTERM);
                ExitOf(pid);
            }
        }
        for (const auto& [name, value] : savedEnvironment)
            value ? setenv(name, value->c_str(), 1) : unsetenv(name);
        if (display) XCloseDisplay(display);
    }

    void Disc(testkit::LauncherDisc layout) {
        layout.menuProgram = BRELT_LAUNCHER;
        layout.setupProgram = BRELT_CHILD_RECORDER;
        testkit::WriteLauncherDisc(disc, layout);
    }
    int StartMenu() {
        const int pid = platform::SpawnProgram({disc + "/sample.exe"}, disc);
        started.push_back(pid);
        return pid;
    }
    // The exit status of the menu, -2 when it does not end.
    static int ExitOf(int pid) {
        int status = -2;
        Eventually([&] { return platform::ChildEnded(pid, &status); });
        return status;
    }
    Window WaitForWindow(const std::string& title) {
        Window found = 0;
        Eventually([&] {
            for (Window w : ViewableWindows(display))
                if (TitleOf(display, w) == title) found = w;
            return found != 0;
        });
        return found;
    }
    // Pixels of the window that are not the menu picture variant of its size.
    int DifferingFromPicture(Window window, int variant, int width, int height) {
        int w = 0, h = 0, differing = -1;
        if (XImage* image = guitest::ReadWindow(display, window, w, h)) {
            differing = w == width && h == height ? guitest::DifferingPixels(image, w, h, 1, testkit::MenuPalette(variant),
                                                                           [&](int x, int y) {
                                                                               return testkit::MenuColourAt(x, y, variant);
                                                                           })
                                                  : -1;
            XDestroyImage(image);
        }
        return differing;
    }
    // The picture as drawn, once it is all there.
    bool ShowsPicture(Window window, int variant, int width, int height) {
        return Eventually([&] { return DifferingFromPicture(window, variant, width, height) == 0; });
    }
    // Moves the pointer to (x, y) of the window and waits for a cursor that
    // passes check.
    CursorLook HoverFor(Window window, int x, int y, const std::function<std::string(const CursorLook&)>& check) {
        const Geometry g = GeometryOf(display, window);
        EXPECT_TRUE(Xdotool("mousemove " + std::to_string(g.x + x) + " " + std::to_string(g.y + y)));
        CursorLook look;
        const std::string trouble = guitest::WaitForCursor(display, [&](const XFixesCursorImage& c) {
            look = LookOf(c);
            return check(look);
        });
        EXPECT_EQ(trouble, "") << "at " << x << "," << y;
        return look;
    }
    void Click(Window window, int x, int y) {
        const Geometry g = GeometryOf(display, window);
        EXPECT_TRUE(Xdotool("mousemove " + std::to_string(g.x + x) + " " + std::to_string(g.y + y) + " click 1"));
    }
    Lines Recorded() const {
        std::ifstream in(record);
        Lines lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // The program's key in the settings file.
    std::string Setting(const std::string& key) const {
        return frontend::GetProfileText(frontend::WindowsText(root + "/windows/zvgames.ini"), "sample", key, "", 1023);
    }
    bool AudioHeard() const {
        std::ifstream in(root + "/audio.raw", std::ios::binary);
        for (char c; in.get(c);)
            if (c != 0) return true;
        return false;
    }

    Display* display = nullptr;
    std::string root, disc, record, hold;
    std::vector<int> started;
    std::vector<std::pair<const char*, std::optional<std::string>>> savedEnvironment;
};

// Each suite runs as a process of its own, side by side with the others.
class LauncherScreensGuiTest : public LauncherGuiTest {};
class LauncherInstallGuiTest : public LauncherGuiTest {};
class LauncherStartGuiTest : public LauncherGuiTest {};

// Hotspots 1-18 along the top, 16 pixels each, show cursors 101-118;
// hotspot 19 asks for cursor 18 and 20 for -1, both the arrow's.
std::string CursorHotspots() {
    std::string text;
    for (int i = 0; i < 18; ++i)
        text += "Hotspot" + std::to_string(i + 1) + "=" + std::to_string(16 * i) + ", 0, " +
                std::to_string(16 * i + 16) + ", 20, " + std::to_string(i) + "\n";
    return text + "Hotspot19=0, 40, 40, 60, 18\nHotspot20=40, 40, 80, 60, -1\n";
}

TEST_F(LauncherScreensGuiTest, MenuShowsItsScreensCursorsAndSoundsAndWaitsForWhatItRuns) {
    Disc({.options = "[Startup]\nBitmap=art/menu.pcx\nCaption=Sample Disc\n" + CursorHotspots() +
                     "Sound2=sounds\\hover.wav\n"
                     "Hotspot21=0, 100, 100, 140, 0\nAction21=GOTO Second\n"
                     "[Second]\nBitmap=ART\\SECOND.WIZ\nCaption=Second\nBkgSound=off\n"
                     "Hotspot1=0, 0, 100, 60, 1\nAction1=RUN tools\\recorder.exe one \"two three\"\n"
                     "Hotspot2=100, 0, 200, 60, 0\nAction2=QUIT\n",
          .files = {{"art/menu.pcx", testkit::MenuPcx(320, 200, 0)},
                    {"art/second.wiz", testkit::MenuWiz(200, 120, 1)},
                    {"sounds/hover.wav", testkit::MenuWave(11025)}}});
    fs::create_directories(disc + "/tools");
    fs::create_symlink(BRELT_CHILD_RECORDER, disc + "/tools/recorder.exe");
    const int pid = StartMenu();
    ASSERT_GT(pid, 0);

    // The Startup screen: its picture through its palette, its caption,
    // centred on the screen (no window manager adds a frame here).
    const Window window = WaitForWindow("Sample Disc");
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(ShowsPicture(window, 0, 320, 200));
    guitest::SaveWindowScreenshot(window, "launcher_startup.bmp");
    EXPECT_EQ(GeometryOf(display, window),
              (Geometry{(kScreenWidth - 320) / 2, (kScreenHeight - 200) / 2, 320, 200}));
    EXPECT_EQ(Setting("AutoplayDir"), frontend::WindowsText(disc));

    // Each of the 18 cursors differs from all the others.
    std::vector<CursorLook> looks;
    const CursorLook empty = HoverFor(window, 300, 190, [](const CursorLook&) { return ""; });
    for (int i = 0; i < 18; ++i) {
        const CursorLook previous = looks.empty() ? empty : looks.back();
        looks.push_back(HoverFor(window, 16 * i + 8, 10, [&](const CursorLook& look) {
            return i == 0 || !look.SameLook(previous) ? "" : "cursor unchanged";
        }));
    }
    for (size_t a = 0; a < looks.size(); ++a)
        for (size_t b = a + 1; b < looks.size(); ++b)
            EXPECT_FALSE(looks[a].SameLook(looks[b])) << "cursors " << 101 + a << " and " << 101 + b;
    // Cursor 101 is the one shown over no hotspot; 18 and -1 show it too.
    const CursorLook arrow = HoverFor(window, 300, 190, [&](const CursorLook& look) {
        return look.SameLook(looks[17]) ? "cursor unchanged" : "";
    });
    EXPECT_TRUE(arrow.SameLook(looks[0]));
    for (int x : {20, 60}) {
        HoverFor(window, 24, 10, [&](const CursorLook& look) { return look.SameLook(looks[1]) ? "" : "no hand"; });
        const CursorLook shown = HoverFor(window, x, 50, [&](const CursorLook& look) {
            return look.SameLook(looks[1]) ? "cursor unchanged" : "";
        });
        EXPECT_TRUE(shown.SameLook(arrow)) << x;
    }
    // Hotspot 2's sound was played on entering it.
    EXPECT_TRUE(Eventually([&] { return AudioHeard(); }));

    // GOTO: the second screen at its own size, centred again.
    Click(window, 50, 120);
    EXPECT_TRUE(Eventually([&] { return TitleOf(display, window) == "Second"; }));
    EXPECT_TRUE(ShowsPicture(window, 1, 200, 120));
    EXPECT_EQ(GeometryOf(display, window),
              (Geometry{(kScreenWidth - 200) / 2, (kScreenHeight - 120) / 2, 200, 120}));
    guitest::SaveWindowScreenshot(window, "launcher_second.bmp");

    // RUN: the menu goes away while the program runs and comes back after
    // (FLTK makes a new X window for it).
    std::ofstream(hold) << "";
    Click(window, 50, 30);
    EXPECT_TRUE(Eventually([&] { return !Viewable(display, window); }));
    EXPECT_TRUE(Eventually([&] { return Recorded().size() == 3; }));
    EXPECT_TRUE(ViewableWindows(display).empty());
    fs::remove(hold);
    const Window again = WaitForWindow("Second");
    ASSERT_NE(again, 0u);
    EXPECT_EQ(Recorded(), (Lines{disc + "/tools", "one", "two three"}));

    // QUIT ends the program.
    EXPECT_TRUE(ShowsPicture(again, 1, 200, 120));
    Click(again, 150, 30);
    EXPECT_EQ(ExitOf(pid), 0);
}

TEST_F(LauncherInstallGuiTest, CheckInstallStartsTheGameOrItsSetup) {
    const std::string installed = root + "/drives/c/ZVGames/sample";
    for (bool gameInstalled : {false, true}) {
        SCOPED_TRACE(gameInstalled ? "installed" : "not installed");
        fs::remove(record);
        fs::remove_all(installed);
        Disc({.options = "[Startup]\nBitmap=menu.pcx\n"
                         "Hotspot1=0, 0, 64, 64, 0\nAction1=CHECKINSTALL %respath%sample.a32\n"
                         "[Required]\nPC-GroupCount=1\nPC-Group1FileCount=1\n"
                         "PC-Group1File1Name=sample.a32\nPC-Group1File1Key=SampleProgram\n",
              .interpreter = BRELT_INTERPRETER,
              .files = {{"menu.pcx", testkit::MenuPcx(64, 64, 2)}}});
        // The installed copy: adopted from the default install folder.
        if (gameInstalled) testkit::WriteInstalledGame(installed, "sample", BRELT_INTERPRETER);
        const int pid = StartMenu();
        const Window window = WaitForWindow("Vorlitane Entertainment");
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(ShowsPicture(window, 2, 64, 64));
        Click(window, 30, 30);
        EXPECT_EQ(ExitOf(pid), 0);
        if (!gameInstalled) {
            EXPECT_TRUE(Eventually([&] { return Recorded() == Lines{disc + "/setup"}; }));
            continue;
        }
        // The game runs in its folder and writes its log there.
        const std::string log = installed + "/sample.log";
        EXPECT_TRUE(Eventually([&] {
            std::ifstream in(log);
            std::string first;
            return std::getline(in, first) && first == "The sample game runs: the boot script has started.";
        }));
        EXPECT_EQ(Setting("GameResourcePath"), "C:\\ZVGames\\sample\\");
        // While it runs, the menu does not start.
        const size_t windows = ViewableWindows(display).size();
        EXPECT_EQ(ExitOf(StartMenu()), 0);
        EXPECT_EQ(ViewableWindows(display).size(), windows);
        // The game quits by itself after a few seconds.
        EXPECT_TRUE(Eventually([] { return !platform::InstanceExists(platform::kInterpreterInstanceName); }));
    }
}

TEST_F(LauncherStartGuiTest, MenuDoesNotStartBesideAnotherCopyOrDuringADiscSwitch) {
    Disc({.options = "[Startup]\nBitmap=menu.pcx\nCaption=First\n",
          .files = {{"menu.pcx", testkit::MenuPcx(64, 64, 0)}}});
    const int first = StartMenu();
    const Window window = WaitForWindow("First");
    ASSERT_NE(window, 0u);
    const size_t windows = ViewableWindows(display).size();
    EXPECT_EQ(ExitOf(StartMenu()), 0);
    EXPECT_EQ(ViewableWindows(display).size(), windows);
    // A quit request ends the first one.
    ::kill(first, SIGTERM);
    EXPECT_EQ(ExitOf(first), 0);

    std::ofstream(root + "/windows/zvgames.ini") << "[Switcher]\nSwitchActiveDisk=1\n";
    EXPECT_EQ(ExitOf(StartMenu()), 0);
    EXPECT_TRUE(ViewableWindows(display).empty());
    // It got as far as recording where the disc is.
    EXPECT_EQ(Setting("AutoplayDir"), frontend::WindowsText(disc));
}

TEST_F(LauncherStartGuiTest, PictureThatDoesNotLoadIsReportedAndEndsTheMenu) {
    Disc({.options = "[Startup]\nBitmap=missing.pcx\n"});
    const int pid = StartMenu();
    Window box = 0;
    ASSERT_TRUE(Eventually([&] {
        const std::vector<Window> shown = ViewableWindows(display);
        box = shown.empty() ? 0 : shown.front();
        return box != 0 && guitest::SaveWindowScreenshot(box, "launcher_load_error.bmp") >= 3;
    }));
    EXPECT_EQ(TitleOf(display, box), "");
    // The box closes on the key's press, before a release could reach it.
    EXPECT_TRUE(Xdotool("keydown --window " + std::to_string(box) + " Return"));
    EXPECT_EQ(ExitOf(pid), 0);
}

// A FIFO as the options file or as the menu's picture: nothing waits for a
// writer (the guard would have to free it). The picture is reported as one
// that does not load; a quit request then ends the program, message box and
// all. Without its options the menu has nothing to show and ends.
TEST_F(LauncherStartGuiTest, AFifoOnTheDiscNeverHoldsTheMenu) {
    for (const char* name : {"sample.inf", "menu.pcx"}) {
        SCOPED_TRACE(name);
        Disc({.options = "[Startup]\nBitmap=menu.pcx\nCaption=First\n"});
        ASSERT_TRUE(testkit::MakeFifo(disc + "/" + name));
        testkit::FifoGuard guard(disc + "/" + name, std::chrono::seconds(20));
        const int pid = StartMenu();
        if (std::string(name) == "menu.pcx") {
            Window box = 0;
            ASSERT_TRUE(Eventually([&] {
                const std::vector<Window> shown = ViewableWindows(display);
                box = shown.empty() ? 0 : shown.front();
                return box != 0;
            }));
            ::kill(pid, SIGTERM);
        }
        EXPECT_EQ(ExitOf(pid), 0);
        EXPECT_FALSE(guard.Freed());
        fs::remove_all(disc);
    }
}

}  // namespace
