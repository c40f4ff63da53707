// Under a real X display: the Vantel program on an installer disc with
// nothing installed. Its windows are found by their titles, clicked and
// keyed by xdotool, read back from the server (a screenshot of each kind is
// kept), and what it leaves on the disk is checked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
#include "frontend/installer/game_start.h"
#include "frontend/installer/install_dialog.h"
#include "frontend/installer/startup_picture_dialog.h"
#include "platform/fltk_dialog.h"
#include "platform/profile_file.h"
#include "testkit/fifo_guard.h"
#include "testkit/installer_disc.h"
#include "testkit/test_env.h"
#include "tests/gui/x11_screenshot.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint64_t kLargeSize = uint64_t{256} << 20;

// A visible top-level window and its title.
struct Shown {
    unsigned long id = 0;
    std::string title;
    int width = 0, height = 0;
};

// Windows that were there before the test's programs started (the test
// program's own), left out of VisibleWindows.
std::vector<unsigned long> g_before;

std::vector<Shown> VisibleWindows() {
    std::vector<Shown> out;
    Display* display = guitest::OpenTestDisplay();
    if (!display) return out;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(display, children[i], &a) || a.map_state != IsViewable) continue;
            if (std::find(g_before.begin(), g_before.end(), children[i]) != g_before.end()) continue;
            Shown s;
            s.id = children[i];
            s.width = a.width;
            s.height = a.height;
            char* name = nullptr;
            if (XFetchName(display, children[i], &name) && name) {
                s.title = name;
                XFree(name);
            }
            out.push_back(s);
        }
        if (children) XFree(children);
    }
    XCloseDisplay(display);
    return out;
}

bool Xdotool(const std::string& arguments) {
    return std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

// Answers Yes (Enter) to each question whether a missing destination folder
// is to be made, the installer's questions that come one a folder. (A
// question that is closing may get Enter again: nothing takes it then.)
void AnswerCreateQuestions(const std::vector<Shown>& shown) {
    for (const Shown& s : shown)
        if (s.title == "Create Directory") Xdotool("key --window " + std::to_string(s.id) + " Return");
}

// Waits for a visible window with the title, answering the folder questions
// meanwhile; none when it does not come.
std::optional<Shown> WaitForWindow(const std::string& title,
                                   const std::function<bool()>& keepWaiting = nullptr) {
    for (auto end = Clock::now() + guitest::kPatience; Clock::now() < end;) {
        const std::vector<Shown> shown = VisibleWindows();
        AnswerCreateQuestions(shown);
        for (const Shown& s : shown)
            if (s.title == title) return s;
        if (keepWaiting && !keepWaiting()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

bool Click(const Shown& window, const installer::PixelRect& r) {
    return Xdotool("mousemove --window " + std::to_string(window.id) + " " + std::to_string(r.x + r.w / 2) +
                   " " + std::to_string(r.y + r.h / 2) + " click 1");
}

bool ClickLeft(const Shown& window, const installer::PixelRect& r) {
    return Xdotool("mousemove --window " + std::to_string(window.id) + " " + std::to_string(r.x + 8) + " " +
                   std::to_string(r.y + r.h / 2) + " click 1");
}

// A window is mapped before the program has painted it: screenshots are
// taken again until it shows some drawing (three colours or more) or the
// patience runs out. Answers the colours of the last screenshot.
int ShotWhenDrawn(unsigned long window, const std::string& name) {
    int colours = 0;
    for (auto end = Clock::now() + guitest::kPatience; Clock::now() < end;) {
        colours = guitest::SaveWindowScreenshot(window, name);
        if (colours >= 3) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return colours;
}

bool Key(const Shown& window, const std::string& key) {
    return Xdotool("key --window " + std::to_string(window.id) + " " + key);
}

// Vantel started through the disc's link, in a working folder of its own.
class VantelProcess {
public:
    VantelProcess(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                  const std::string& windowsDir) {
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(folder.c_str()) != 0) _exit(126);
            setenv("BRELT_WINDIR", windowsDir.c_str(), 1);
            unsetenv("BRELT_DRIVES");
            // The game runs without a window of its own.
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
    }
    ~VantelProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Running() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return false;
        }
        return true;
    }
    // The exit status; -2 when it does not end in time.
    int Wait() {
        for (auto end = Clock::now() + guitest::kPatience; Clock::now() < end;) {
            if (!Running()) return exit_;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -2;
    }
    void Signal(int signal) { kill(pid_, signal); }
    void Kill() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int exit_ = -1;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The unfinished new files beside a target.
std::vector<std::string> Unfinished(const std::string& folder, const std::string& name) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().filename().string().rfind("." + name + ".", 0) == 0) out.push_back(e.path().string());
    return out;
}

class VantelProgramTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(guitest::OpenWhileConnected(platform::OpenFltkDisplay))
            << "needs an X display (run through xvfb-run)";
        // The programs' windows come and go while the test looks at them: a
        // window gone between the listing and the look is no error here.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        g_before.clear();
        for (const Shown& s : VisibleWindows()) g_before.push_back(s.id);
        root_ = testkit::MakeTempDir("vantel_program");
        disc_ = root_ + "/disc";
        windows_ = root_ + "/windows";
        run_ = root_ + "/run";
        fs::create_directories(windows_);
        fs::create_directories(run_);
        layout_ = testkit::StandardInstallerDisc(BRELT_VANTEL, BRELT_INTERPRETER, kLargeSize);
        testkit::WriteInstallerDisc(disc_, layout_);
        dest_ = windows_ + "/drive_c/ZVGames/sample";
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    VantelProcess Start(const std::vector<std::string>& args = {}) {
        platform::ForgetProfileFiles();
        return VantelProcess(disc_ + "/sample.exe", args, run_, windows_);
    }
    // The install dialog as the program lays it out.
    installer::InstallDialog Layout(bool advancedSwitch) const {
        installer::InstallDialog d(frontend::FltkTextMeasurer());
        d.InitLayout({layout_.basicTitle, layout_.advancedTitle, layout_.basicInstruction,
                      layout_.advancedInstruction},
                     advancedSwitch, int(layout_.optional.size()));
        return d;
    }
    std::string Record(const std::string& key) {
        platform::ForgetProfileFiles();
        std::string value;
        if (!platform::ProfileRead(windows_ + "/zvgames.ini", "sample", key, &value)) return "<none>";
        return value;
    }
    // Every required file installed with the disc's bytes and time, and
    // recorded.
    void ExpectRequiredInstalled() {
        for (const testkit::InstallerDiscFile& f : layout_.required[0].files) {
            const std::string installed = dest_ + "/" + f.name;
            struct stat a, b;
            ASSERT_EQ(stat((disc_ + "/" + f.name).c_str(), &a), 0) << f.name;
            ASSERT_EQ(stat(installed.c_str(), &b), 0) << f.name;
            EXPECT_EQ(b.st_size, a.st_size) << f.name;
            EXPECT_EQ(b.st_mtim.tv_sec, a.st_mtim.tv_sec) << f.name;
            EXPECT_EQ(b.st_mtim.tv_nsec, a.st_mtim.tv_nsec) << f.name;
            if (f.size < kLargeSize)
                EXPECT_TRUE(ReadAll(installed) == ReadAll(disc_ + "/" + f.name)) << f.name;
            EXPECT_EQ(frontend::HostPathOf(Record(f.key)), installed) << f.name;
            EXPECT_TRUE(
                Unfinished(fs::path(installed).parent_path(), fs::path(installed).filename()).empty());
        }
    }
    // Clicks OK in the dialog and waits for the progress dialog.
    std::optional<Shown> StartInstall(const Shown& dialog, const installer::InstallDialog& layout) {
        EXPECT_TRUE(Click(dialog, layout.Control(installer::kIdOk).rect));
        return WaitForWindow("Copy Progress");
    }
    bool WaitForUnfinishedLarge() {
        for (auto end = Clock::now() + guitest::kPatience; Clock::now() < end;) {
            AnswerCreateQuestions(VisibleWindows());
            if (!Unfinished(dest_ + "/movies", "intro.big").empty()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // The start-up picture dialog: its picture checked, then the box ticked
    // (when asked) and OK clicked.
    void AnswerStartupPicture(bool tick, const char* shot) {
        installer::StartupPictureDialog model(frontend::FltkTextMeasurer());
        model.FitPicture(testkit::kStartupPictureW, testkit::kStartupPictureH, {0, 0, 1600, 1200});
        std::optional<Shown> picture;
        for (auto end = Clock::now() + guitest::kPatience; !picture && Clock::now() < end;) {
            const std::vector<Shown> shown = VisibleWindows();
            AnswerCreateQuestions(shown);
            for (const Shown& s : shown)
                if (s.title.empty() && s.width == model.Width() && s.height == model.Height()) picture = s;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::string seen;
        for (const Shown& s : VisibleWindows())
            seen += " '" + s.title + "' " + std::to_string(s.width) + "x" + std::to_string(s.height);
        ASSERT_TRUE(picture) << "no start-up picture of " << model.Width() << "x" << model.Height() << ";"
                             << seen;
        const installer::PixelRect area = model.Control(installer::kIdPictureArea).rect;
        const testkit::Bytes palette = testkit::StartupPalette();
        int differing = -1;
        for (auto end = Clock::now() + guitest::kPatience; differing != 0 && Clock::now() < end;) {
            Display* display = guitest::OpenTestDisplay();
            int w = 0, h = 0;
            if (XImage* image = guitest::ReadWindow(display, picture->id, w, h)) {
                guitest::WriteScreenshot(image, w, h, guitest::ArtefactPath(shot));
                differing = 0;
                for (int y = 0; y < testkit::kStartupPictureH; ++y)
                    for (int x = 0; x < testkit::kStartupPictureW; ++x) {
                        const unsigned long p = XGetPixel(image, area.x + x, area.y + y);
                        const int i = testkit::StartupColourAt(x, y);
                        differing += int((p >> 16) & 0xFF) != palette[3 * i] ||
                                     int((p >> 8) & 0xFF) != palette[3 * i + 1] ||
                                     int(p & 0xFF) != palette[3 * i + 2];
                    }
                XDestroyImage(image);
            }
            XCloseDisplay(display);
        }
        EXPECT_EQ(differing, 0);
        if (tick) EXPECT_TRUE(ClickLeft(*picture, model.Control(installer::kIdDontShowAgain).rect));
        EXPECT_TRUE(Click(*picture, model.Control(installer::kIdOk).rect));
    }

    std::string root_, disc_, windows_, run_, dest_;
    testkit::InstallerDisc layout_;
};

TEST_F(VantelProgramTest, InstallsShowsThePictureStartsTheGameAndThenStartsItAtOnce) {
    const installer::InstallDialog basic = Layout(false);
    installer::InstallDialog advanced = Layout(false);
    advanced.ToggleLayout();
    {
        VantelProcess vantel = Start();
        const std::optional<Shown> dialog =
            WaitForWindow(layout_.basicTitle, [&] { return vantel.Running(); });
        ASSERT_TRUE(dialog) << "no install dialog";
        EXPECT_EQ(dialog->height, basic.Height());
        EXPECT_EQ(dialog->width, basic.Width());
        EXPECT_GE(ShotWhenDrawn(dialog->id, "vantel_basic.bmp"), 3);
        // "More >>" shows the groups.
        ASSERT_TRUE(Click(*dialog, basic.Control(installer::kIdMoreLess).rect));
        const std::optional<Shown> more = WaitForWindow(layout_.advancedTitle);
        ASSERT_TRUE(more);
        EXPECT_EQ(more->id, dialog->id);
        for (auto end = Clock::now() + guitest::kPatience; Clock::now() < end;) {
            const std::optional<Shown> now = WaitForWindow(layout_.advancedTitle);
            if (now && now->height == advanced.Height()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(WaitForWindow(layout_.advancedTitle)->height, basic.Height() + basic.AdvancedPartHeight());
        EXPECT_GE(ShotWhenDrawn(dialog->id, "vantel_advanced.bmp"), 3);

        const std::optional<Shown> progress = StartInstall(*more, advanced);
        ASSERT_TRUE(progress) << "no progress dialog";
        EXPECT_GE(ShotWhenDrawn(progress->id, "vantel_copy_progress.bmp"), 3);
        AnswerStartupPicture(true, "vantel_startup_picture.bmp");
        // The game runs in the installer's working folder and writes its log
        // there; the installer ends after it.
        EXPECT_EQ(vantel.Wait(), 0);
    }
    EXPECT_NE(ReadAll(run_ + "/sample.log").find("The sample game runs"), std::string::npos);
    ExpectRequiredInstalled();
    EXPECT_EQ(Record("ShowStartupAgain"), "0");
    EXPECT_EQ(Record("NotesFile"), "<none>");  // the optional group stayed unticked

    // Again: the game starts at once, without a dialog or a picture. The
    // game is a quick stand-in from now on, which records its start.
    fs::remove(disc_ + "/sample.a32");
    fs::create_symlink(BRELT_CHILD_RECORDER, disc_ + "/sample.a32");
    const std::string record = root_ + "/starts.txt";
    setenv("BRELT_CHILD_RECORD", record.c_str(), 1);
    {
        VantelProcess vantel = Start();
        bool windowSeen = false;
        while (vantel.Running())
            for (const Shown& s : VisibleWindows())
                windowSeen = windowSeen || s.title.empty() || s.title == layout_.basicTitle;
        EXPECT_FALSE(windowSeen);
        EXPECT_EQ(vantel.Wait(), 0);
    }
    EXPECT_EQ(ReadAll(record),
              fs::canonical(run_).string() + "\n");  // started once, in the installer's folder

    // With "-a" the dialog opens in the advanced layout; Escape closes it.
    {
        VantelProcess vantel = Start({"-a"});
        const std::optional<Shown> dialog =
            WaitForWindow(layout_.advancedTitle, [&] { return vantel.Running(); });
        ASSERT_TRUE(dialog);
        const installer::InstallDialog switched = Layout(true);
        EXPECT_EQ(dialog->height, switched.Height());
        EXPECT_FALSE(switched.Control(installer::kIdMoreLess).visible);
        EXPECT_GE(ShotWhenDrawn(dialog->id, "vantel_switch_a.bmp"), 3);
        // The dialog closes on the key's press, so xdotool's release may
        // meet a window already gone and report failure: the program's end
        // is what shows the key arrived.
        Key(*dialog, "Escape");
        EXPECT_EQ(vantel.Wait(), 0);
    }
    EXPECT_EQ(ReadAll(record), fs::canonical(run_).string() + "\n");  // no start
    unsetenv("BRELT_CHILD_RECORD");
}

// SIGTERM (as a session's end sends it) ends the install dialog and the
// program: nothing installed, nothing started.
TEST_F(VantelProgramTest, AQuitRequestAtTheDialogEndsTheProgramWithoutInstalling) {
    VantelProcess vantel = Start({"-a"});
    ASSERT_TRUE(WaitForWindow(layout_.advancedTitle, [&] { return vantel.Running(); }));
    vantel.Signal(SIGTERM);
    EXPECT_EQ(vantel.Wait(), installer::kQuitExitStatus);
    EXPECT_FALSE(fs::exists(dest_));
}

TEST_F(VantelProgramTest, CancelInTheProgressDialogEndsTheInstallQuietly) {
    const installer::InstallDialog basic = Layout(false);
    VantelProcess vantel = Start();
    const std::optional<Shown> dialog = WaitForWindow(layout_.basicTitle, [&] { return vantel.Running(); });
    ASSERT_TRUE(dialog);
    const std::optional<Shown> progress = StartInstall(*dialog, basic);
    ASSERT_TRUE(progress);
    ASSERT_TRUE(WaitForUnfinishedLarge());
    // The key's release may find the window gone already, which xdotool
    // reports as a failure: what Escape did is checked below.
    Key(*progress, "Escape");
    for (auto end = Clock::now() + guitest::kPatience; Clock::now() < end;) {
        bool open = false;
        for (const Shown& s : VisibleWindows()) open = open || s.id == progress->id;
        if (!open) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // No message: the install dialog is the only window, and its Cancel
    // works again.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::vector<Shown> shown = VisibleWindows();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, dialog->id);
    EXPECT_TRUE(Unfinished(dest_ + "/movies", "intro.big").empty());
    EXPECT_FALSE(fs::exists(dest_ + "/movies/intro.big"));
    EXPECT_EQ(Record("IntroFile"), "<none>");
    EXPECT_EQ(frontend::HostPathOf(Record("SmallFile")), dest_ + "/data/small.dat");
    EXPECT_TRUE(Click(*dialog, basic.Control(installer::kIdCancel).rect));
    EXPECT_EQ(vantel.Wait(), 0);
    EXPECT_FALSE(fs::exists(run_ + "/sample.log"));
}

TEST_F(VantelProgramTest, AKillDuringTheLargeCopyLeavesTheEarlierFilesAndTheNextRunCompletes) {
    const installer::InstallDialog basic = Layout(false);
    {
        VantelProcess vantel = Start();
        const std::optional<Shown> dialog =
            WaitForWindow(layout_.basicTitle, [&] { return vantel.Running(); });
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(StartInstall(*dialog, basic));
        ASSERT_TRUE(WaitForUnfinishedLarge());
        vantel.Kill();
    }
    for (const char* name : {"data/small.dat", "data/medium.dat"})
        EXPECT_EQ(ReadAll(dest_ + "/" + name), ReadAll(disc_ + "/" + name)) << name;
    EXPECT_EQ(frontend::HostPathOf(Record("MediumFile")), dest_ + "/data/medium.dat");
    EXPECT_FALSE(fs::exists(dest_ + "/movies/intro.big"));
    EXPECT_EQ(Record("IntroFile"), "<none>");
    EXPECT_EQ(Unfinished(dest_ + "/movies", "intro.big").size(), 1u);

    // The next run shows the dialog and completes; the leftover is gone.
    // The game is a quick stand-in this time.
    fs::remove(disc_ + "/sample.a32");
    fs::create_symlink(BRELT_CHILD_RECORDER, disc_ + "/sample.a32");
    VantelProcess vantel = Start();
    const std::optional<Shown> dialog = WaitForWindow(layout_.basicTitle, [&] { return vantel.Running(); });
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(StartInstall(*dialog, basic));
    AnswerStartupPicture(false, "vantel_startup_picture_again.bmp");
    EXPECT_EQ(vantel.Wait(), 0);
    ExpectRequiredInstalled();
    EXPECT_EQ(Record("ShowStartupAgain"), "1");
}

}  // namespace

namespace {

// A FIFO as the options file or as a component file on the disc: nothing
// waits for a writer (the guard would have to free it). Without its options
// the program ends at once; the component is reported in a message box (the
// install dialog stays behind it). A quit request then ends the program,
// message box and all, and leaves no unfinished file.
TEST_F(VantelProgramTest, AFifoOnTheDiscNeverHoldsTheProgram) {
    const std::string component = layout_.required[0].files[0].name;
    for (const std::string& name : {std::string("sample.inf"), component}) {
        SCOPED_TRACE(name);
        const std::string path = disc_ + "/" + name;
        const std::string bytes = ReadAll(path);
        ASSERT_TRUE(testkit::MakeFifo(path));
        testkit::FifoGuard guard(path, std::chrono::seconds(20));
        VantelProcess vantel = Start();
        if (name == component) {
            const installer::InstallDialog basic = Layout(false);
            const std::optional<Shown> dialog =
                WaitForWindow(layout_.basicTitle, [&] { return vantel.Running(); });
            ASSERT_TRUE(dialog);
            EXPECT_TRUE(Click(*dialog, basic.Control(installer::kIdOk).rect));
            // The message box: a second window of the program, untitled.
            std::optional<Shown> box;
            for (auto end = Clock::now() + guitest::kPatience; !box && Clock::now() < end;) {
                const std::vector<Shown> shown = VisibleWindows();
                AnswerCreateQuestions(shown);
                for (const Shown& s : shown)
                    if (s.id != dialog->id && s.title.empty()) box = s;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            ASSERT_TRUE(box);
            ShotWhenDrawn(box->id, "vantel_fifo_component.bmp");
            vantel.Signal(SIGTERM);
            EXPECT_EQ(vantel.Wait(), installer::kQuitExitStatus);
            EXPECT_TRUE(Unfinished(fs::path(dest_ + "/" + component).parent_path(),
                                   fs::path(component).filename())
                            .empty());
            EXPECT_FALSE(fs::exists(dest_ + "/" + component));
        } else {
            EXPECT_NE(vantel.Wait(), -2);
        }
        EXPECT_FALSE(guard.Freed());
        fs::remove(path);
        std::ofstream(path, std::ios::binary) << bytes;
    }
}

}  // namespace
