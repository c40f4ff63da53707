// Under a real X display: the program "register" on a test disc, run as the
// user runs it with two arguments ("one" and "two words"). The licence
// dialog and the start-up dialog are read back from the server (screenshots
// kept) and answered with the mouse and the keyboard; the game it starts is
// child_recorder, which records its working folder and arguments, or the
// sample game on the real interpreter.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <FL/Fl.H>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "frontend/common/dialog_units.h"
#include "frontend/common/host_paths.h"
#include "frontend/common/path_rules.h"
#include "frontend/common/settings_access.h"
#include "frontend/register/license_dialog.h"
#include "frontend/register/startup_dialog.h"
#include "platform/fltk_dialog.h"
#include "platform/process.h"
#include "testkit/fifo_guard.h"
#include "testkit/register_disc.h"
#include "testkit/test_env.h"
#include "tests/gui/x11_screenshot.h"

namespace {

namespace fs = std::filesystem;
using frontend::startup::Box;
using Clock = std::chrono::steady_clock;

const char* kUrl = "https://example.org/register?game=regtest&who=$USER";

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A viewable top-level window of the toolkit's dialogs with the title; 0
// when none comes in time.
unsigned long FindDialog(const std::string& title, const std::function<bool()>& gaveUp) {
    Display* display = guitest::OpenTestDisplay();
    if (!display) return 0;
    unsigned long found = 0;
    for (auto end = Clock::now() + guitest::kPatience; !found && Clock::now() < end && !gaveUp();) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && !found; ++i) {
                XWindowAttributes a;
                if (!XGetWindowAttributes(display, children[i], &a) || a.map_state != IsViewable) continue;
                XClassHint hint{};
                if (!XGetClassHint(display, children[i], &hint)) continue;
                const bool fltk = hint.res_class && std::string(hint.res_class) == "FLTK";
                XFree(hint.res_name);
                XFree(hint.res_class);
                char* name = nullptr;
                std::string got = XFetchName(display, children[i], &name) && name ? name : "";
                if (name) XFree(name);
                if (fltk && got == title) found = children[i];
            }
            if (children) XFree(children);
        }
        if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Drawn once it shows more than its background.
    for (auto end = Clock::now() + guitest::kPatience; found && Clock::now() < end;) {
        if (guitest::SaveWindowScreenshot(found, "register_probe.bmp") >= 3) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    XCloseDisplay(display);
    return found;
}

struct WindowShape {
    int x = 0, y = 0, w = 0, h = 0;
};
WindowShape ShapeOf(unsigned long window) {
    WindowShape s;
    Display* display = guitest::OpenTestDisplay();
    if (!display) return s;
    XWindowAttributes a;
    Window child = 0;
    if (XGetWindowAttributes(display, window, &a)) {
        s.w = a.width;
        s.h = a.height;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &s.x, &s.y, &child);
    }
    XCloseDisplay(display);
    return s;
}

// A click in the middle of the box of the window.
bool Click(unsigned long window, const Box& box) {
    const WindowShape s = ShapeOf(window);
    const std::string command = "xdotool mousemove --sync " + std::to_string(s.x + box.x + box.w / 2) + " " +
                                std::to_string(s.y + box.y + box.h / 2) + " click 1";
    return std::system(command.c_str()) == 0;
}

void Key(unsigned long window, const char* key) {
    const std::string command = "xdotool key --window " + std::to_string(window) + " " + key + " 2>/dev/null";
    (void)std::system(command.c_str());
}

// Pixels of the box darker than mid-grey: text drawn there.
int DarkPixels(unsigned long window, const Box& box) {
    Display* display = guitest::OpenTestDisplay();
    if (!display) return -1;
    int width = 0, height = 0, dark = 0;
    if (XImage* image = guitest::ReadWindow(display, window, width, height)) {
        for (int y = std::max(0, box.y); y < std::min(height, box.y + box.h); ++y)
            for (int x = std::max(0, box.x); x < std::min(width, box.x + box.w); ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                dark += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 100;
            }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return dark;
}

class RegisterGuiTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(guitest::OpenWhileConnected(platform::OpenFltkDisplay));
        root = testkit::MakeTempDir("register_gui");
        work = root + "/work";
        fs::create_directories(work);
        record = root + "/child.txt";
        opened = root + "/opened.txt";
        // A fake xdg-open on PATH: it records its arguments.
        fs::create_directories(root + "/bin");
        const std::string fake = root + "/bin/xdg-open";
        std::ofstream(fake) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << opened << "'; done\n";
        fs::permissions(fake, fs::perms::owner_all);
        savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (root + "/bin:" + savedPath).c_str(), 1);
        setenv("BRELT_CHILD_RECORD", record.c_str(), 1);
        fs::remove(testkit::SettingsFilePath());
    }
    void TearDown() override {
        setenv("PATH", savedPath.c_str(), 1);
        unsetenv("BRELT_CHILD_RECORD");
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status = 0;
            for (auto end = Clock::now() + guitest::kPatience;
                 !platform::ChildEnded(pid, &status) && Clock::now() < end;)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    void Start(const testkit::RegisterDisc& disc) {
        ended = false;
        pid = platform::SpawnProgram({disc.program, "one", "two words"}, work);
        ASSERT_GT(pid, 0);
    }
    bool Ended() {
        if (!ended && platform::ChildEnded(pid, &status)) {
            ended = true;
            pid = -1;
        }
        return ended;
    }
    // Waits for register to end; its exit status.
    int Finish() {
        for (auto end = Clock::now() + guitest::kPatience; !Ended() && Clock::now() < end;)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return ended ? status : -1;
    }

    static std::string Setting(const std::string& section, const std::string& key) {
        return frontend::GetProfileText(frontend::WindowsText(testkit::SettingsFilePath()), section, key, "?", 50);
    }

    std::string root, work, record, opened, savedPath;
    int pid = -1, status = 0;
    bool ended = false;
};

TEST_F(RegisterGuiTest, LicenceStartupPictureRegistrationAndTheGameWithTheUsersArguments) {
    testkit::RegisterDiscSpec spec;
    spec.game = "regtest";
    spec.registerProgram = BRELT_REGISTER;
    spec.options = {{"LicensePrologue", "Please read the licence below before you play the game."},
                    {"LicenseEpilogue", "By choosing to accept you agree to every term above."},
                    {"LicenseAcceptText", "I &accept"},
                    {"LicenseRejectText", "I &decline"},
                    {"LicenseTitle", "Licence of the test game"},
                    {"RegButtonText", "&Register"},
                    {"RegButtonURL", kUrl},
                    {"OkButtonTextBefore", "OK"},
                    {"OkButtonTextAfter", "Start the game now"},
                    {"FileExec", "bin\\recorder"}};
    const testkit::RegisterDisc disc = testkit::WriteRegisterDisc(root + "/disc", spec);
    fs::create_directories(root + "/disc/bin");
    fs::create_symlink(BRELT_CHILD_RECORDER, root + "/disc/bin/recorder");

    // The layouts the dialogs must have, worked out here in the same font.
    const frontend::startup::RegisterProgram program =
        frontend::startup::ProgramValuesFor(frontend::WindowsText(disc.folder) + "\\", "regtest");
    const frontend::TextMeasurer& m = frontend::FltkTextMeasurer();
    int sx = 0, sy = 0, sw = 0, sh = 0;
    Fl::screen_xywh(sx, sy, sw, sh);
    frontend::startup::LicenseLayout licence = frontend::startup::LicenseTemplate(m, sw, sh);
    frontend::startup::FillLicenseText(licence, program, frontend::WindowsText(disc.licenceFile), m, sw, sh);
    ASSERT_TRUE(licence.filled);

    // First run: the licence shows; Enter (the reject button) ends it.
    Start(disc);
    unsigned long window = FindDialog("Licence of the test game", [&] { return Ended(); });
    ASSERT_NE(window, 0u) << "no licence dialog";
    EXPECT_GE(guitest::SaveWindowScreenshot(window, "register_licence.bmp"), 3);
    const WindowShape shape = ShapeOf(window);
    EXPECT_EQ(shape.w, licence.dialog.w);
    EXPECT_EQ(shape.h, licence.dialog.h);
    EXPECT_EQ(shape.x, sx + licence.dialog.x);
    for (const Box& box : {licence.prologue, licence.text, licence.epilogue, licence.accept, licence.reject})
        EXPECT_GT(DarkPixels(window, box), 20) << box.x << "," << box.y;
    ASSERT_FALSE(Ended()) << "register ended early, status " << status;
    // The press ends the dialog and the program: the window may be gone
    // before the key's release reaches it, which xdotool reports.
    Key(window, "Return");
    EXPECT_EQ(Finish(), 0);
    EXPECT_FALSE(fs::exists(record));
    EXPECT_FALSE(fs::exists(testkit::SettingsFilePath()) && Setting("regtest", "ShowLicenseAgain") != "?");

    // Second run: accepted, then the start-up dialog with the picture.
    Start(disc);
    window = FindDialog("Licence of the test game", [&] { return Ended(); });
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(Click(window, licence.accept));
    unsigned long startup = FindDialog("", [&] { return Ended(); });
    ASSERT_NE(startup, 0u) << "no start-up dialog";
    EXPECT_EQ(Setting("regtest", "ShowLicenseAgain"), "0");
    frontend::startup::StartupDialog model(program, m, frontend::TextSize{disc.width, disc.height}, sw, sh);
    Box pictureBox = model.Layout().picture;
    {
        Display* display = guitest::OpenTestDisplay();
        ASSERT_NE(display, nullptr);
        int width = 0, height = 0;
        XImage* image = guitest::ReadWindow(display, startup, width, height);
        ASSERT_NE(image, nullptr);
        guitest::WriteScreenshot(image, width, height, guitest::ArtefactPath("register_startup.bmp"));
        EXPECT_EQ(width, model.Layout().dialog.w);
        EXPECT_EQ(height, model.Layout().dialog.h);
        XImage* area = XSubImage(image, pictureBox.x, pictureBox.y, static_cast<unsigned>(disc.width),
                                 static_cast<unsigned>(disc.height));
        EXPECT_EQ(guitest::DifferingPixels(area, disc.width, disc.height, 1, disc.palette,
                                           [&](int x, int y) { return disc.pixels[size_t(y) * disc.width + x]; }),
                  0);
        XDestroyImage(area);
        XDestroyImage(image);
        XCloseDisplay(display);
    }

    // The registration button opens the address through xdg-open; the box
    // is ticked and OK takes its second caption, which widens the dialog.
    ASSERT_TRUE(Click(startup, model.Layout().reg));
    model.OnCheckBox(true);
    for (auto end = Clock::now() + guitest::kPatience; ShapeOf(startup).w != model.Layout().dialog.w &&
                                                       Clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ReadLines(opened), std::vector<std::string>{kUrl});
    EXPECT_EQ(ShapeOf(startup).w, model.Layout().dialog.w);
    EXPECT_GT(model.Layout().dialog.w, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_GE(guitest::SaveWindowScreenshot(startup, "register_startup_registered.bmp"), 3);
    EXPECT_GT(DarkPixels(startup, model.Layout().ok), 20);

    // OK starts the game with the user's two arguments, in register's own
    // working folder; register ends after it.
    ASSERT_TRUE(Click(startup, model.Layout().ok));
    EXPECT_EQ(Finish(), 0);
    EXPECT_EQ(ReadLines(record), (std::vector<std::string>{work, "one", "two words"}));
    EXPECT_EQ(Setting("regtest", "ShowStartupAgain"), "0");

    // Third run: nothing shows; the game starts at once.
    fs::remove(record);
    Start(disc);
    EXPECT_EQ(Finish(), 0);
    EXPECT_EQ(ReadLines(record), (std::vector<std::string>{work, "one", "two words"}));
}

// SIGTERM (as a session's end sends it) ends a dialog and the program, with
// status 0, nothing started and nothing written, at the licence and at the
// start-up picture alike.
TEST_F(RegisterGuiTest, AQuitRequestInADialogEndsTheProgramWithoutStartingTheGame) {
    testkit::RegisterDiscSpec spec;
    spec.game = "quittest";
    spec.registerProgram = BRELT_REGISTER;
    spec.options = {{"LicenseTitle", "Licence to quit"}, {"FileExec", "bin\\recorder"}};
    const testkit::RegisterDisc disc = testkit::WriteRegisterDisc(root + "/disc", spec);
    fs::create_directories(root + "/disc/bin");
    fs::create_symlink(BRELT_CHILD_RECORDER, root + "/disc/bin/recorder");

    Start(disc);
    ASSERT_NE(FindDialog("Licence to quit", [&] { return Ended(); }), 0u) << "no licence dialog";
    kill(pid, SIGTERM);
    EXPECT_EQ(Finish(), 0);
    EXPECT_FALSE(fs::exists(record));
    EXPECT_EQ(Setting("quittest", "ShowLicenseAgain"), "?");

    // Accepted earlier: the start-up picture shows; the request ends it too.
    frontend::PutProfileText(frontend::WindowsText(testkit::SettingsFilePath()), "quittest", "ShowLicenseAgain", "0");
    Start(disc);
    ASSERT_NE(FindDialog("", [&] { return Ended(); }), 0u) << "no start-up dialog";
    kill(pid, SIGTERM);
    EXPECT_EQ(Finish(), 0);
    EXPECT_FALSE(fs::exists(record));
}

// A FIFO as the licence or the start-up picture: nothing waits for a writer
// (the guard would have to free it). The licence counts as missing and the
// start-up dialog comes next; without its picture the licence dialog still
// comes first. A FIFO as the options file counts as missing: the start-up
// dialog shows with none of its texts. A quit request ends the dialog and
// the program.
TEST_F(RegisterGuiTest, AFifoOnTheDiscNeverHoldsTheProgram) {
    testkit::RegisterDiscSpec spec;
    spec.game = "fifotest";
    spec.registerProgram = BRELT_REGISTER;
    spec.options = {{"LicenseTitle", "Licence"}, {"FileExec", "bin\\recorder"}};
    struct Case {
        const char* what;
        const char* dialog;  // the title of the dialog that shows; nullptr: none
    };
    for (const Case& c : {Case{"licence", ""}, Case{"picture", "Licence"}, Case{"options", ""}}) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root + "/disc");
        const testkit::RegisterDisc disc = testkit::WriteRegisterDisc(root + "/disc", spec);
        fs::create_directories(root + "/disc/bin");
        fs::create_symlink(BRELT_CHILD_RECORDER, root + "/disc/bin/recorder");
        const std::string& file = std::string(c.what) == "licence"   ? disc.licenceFile
                                  : std::string(c.what) == "picture" ? disc.pictureFile
                                                                     : disc.optionsFile;
        ASSERT_TRUE(testkit::MakeFifo(file));
        testkit::FifoGuard guard(file, std::chrono::seconds(20));
        Start(disc);
        if (c.dialog) {
            ASSERT_NE(FindDialog(c.dialog, [&] { return Ended(); }), 0u) << "no dialog";
            kill(pid, SIGTERM);
        }
        EXPECT_EQ(Finish(), 0);
        EXPECT_FALSE(guard.Freed());
        EXPECT_FALSE(fs::exists(record));
    }
}

TEST_F(RegisterGuiTest, WithoutFileExecTheInterpreterRunsTheSampleGame) {
    testkit::RegisterDiscSpec spec;
    spec.registerProgram = BRELT_REGISTER;
    spec.interpreter = BRELT_INTERPRETER;
    spec.licence.clear();
    spec.picture = false;
    const testkit::RegisterDisc disc = testkit::WriteRegisterDisc(root + "/disc", spec);
    frontend::PutProfileText(frontend::WindowsText(testkit::SettingsFilePath()), "sample", "ShowStartupAgain", "0");
    Start(disc);
    EXPECT_EQ(Finish(), 0);
    const std::vector<std::string> log = ReadLines(work + "/sample.log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "The sample game runs: the boot script has started.");
}

}  // namespace
