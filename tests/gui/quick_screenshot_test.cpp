// Under a real X display (the test runs through xvfb-run): the sample game
// runs in its window with QuickScreenShot set; an '=' typed into the window
// writes "C:\SCRN0001.PCX" into the folder that stands for drive C, and the
// picture in it is the room the game shows. The file is kept as an artefact.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/profile_file.h"
#include "testkit/game_files.h"
#include "testkit/pcx_reader.h"
#include "testkit/test_env.h"

// Xlib last: its macros (None, Status, ...) clash with the names above.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>
// clang-format on

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kGame[] = "shotgame";

// The top-level window whose _NET_WM_PID is pid, or 0.
Window FindWindowOf(Display* display, pid_t pid) {
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    if (pidAtom == 0) return 0;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                               &items, &after, &data) == Success &&
            data && items == 1) {
            if (static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid) {
                XWindowAttributes attributes;
                if (XGetWindowAttributes(display, children[i], &attributes) &&
                    attributes.map_state == IsViewable)
                    found = children[i];
            }
        }
        if (data) XFree(data);
    }
    if (children) XFree(children);
    return found;
}

// A key press and release of the key with that symbol, sent to the window.
void TypeKey(Display* display, Window window, KeySym symbol) {
    XKeyEvent key{};
    key.display = display;
    key.window = window;
    key.root = DefaultRootWindow(display);
    key.subwindow = 0;
    key.time = CurrentTime;
    key.same_screen = True;
    key.keycode = XKeysymToKeycode(display, symbol);
    key.type = KeyPress;
    XSendEvent(display, window, True, KeyPressMask, reinterpret_cast<XEvent*>(&key));
    key.type = KeyRelease;
    XSendEvent(display, window, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&key));
    XFlush(display);
}

std::string ReadText(const std::string& path) {
    const std::vector<uint8_t> bytes = testkit::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// A window that goes away between the look-up and the key is reported by
// the test's checks, not by Xlib ending the process.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

pid_t StartGame(const std::string& folder, const std::string& windir) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        if (!freopen("stderr.txt", "w", stderr)) _exit(126);
        setenv("BRELT_WINDIR", windir.c_str(), 1);
        unsetenv("SDL_VIDEODRIVER");
        const std::string path = std::string("./") + kGame;
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Waits for the program to end on its own (the sample game quits after nine
// seconds); ends it when it does not. Returns its exit status, or -1.
int WaitForEnd(pid_t pid) {
    const auto end = Clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (Clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(QuickScreenShotGuiTest, TypedEqualsSignWritesTheRoomAsPCXOnDriveC) {
    const std::string folder = testkit::MakeTempDir("quick_screenshot");
    const std::string windir = folder + "/windows";
    fs::create_directories(windir);
    testkit::WriteSampleGame(folder, kGame, std::string(BRELT_PROGRAM_DIR) + "/brelt99r");
    ASSERT_TRUE(platform::ProfileWrite(windir + "/zvgames.ini", kGame, "QuickScreenShot", "1"));
    const fs::path shot = fs::path(windir) / "drive_c" / "SCRN0001.PCX";

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "needs an X display (run through xvfb-run)";
    XSetErrorHandler(IgnoreXError);
    const pid_t pid = StartGame(folder, windir);
    ASSERT_GT(pid, 0);

    // The game's log shows its second second: the boot script entered the
    // room in the first frame. Frames run while the game's window has the
    // keyboard focus; the window is looked up again before the key, for the
    // window system may have made it anew while the game started.
    const std::string log = folder + "/" + kGame + ".log";
    Window window = 0;
    for (auto end = Clock::now() + std::chrono::seconds(30); Clock::now() < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        window = FindWindowOf(display, pid);
        if (window != 0) {
            XSetInputFocus(display, window, RevertToParent, CurrentTime);
            XFlush(display);
        }
        if (window != 0 && ReadText(log).find("tick 2") != std::string::npos) break;
    }
    EXPECT_NE(window, 0u) << "the game's window did not show";
    if (window != 0) {
        TypeKey(display, window, XK_equal);
        for (auto end = Clock::now() + std::chrono::seconds(5); !fs::exists(shot) && Clock::now() < end;)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(WaitForEnd(pid), 0) << ReadText(folder + "/stderr.txt");
    XCloseDisplay(display);

    ASSERT_TRUE(fs::exists(shot)) << "no screenshot in " << shot.parent_path();
    const char* artefacts = std::getenv("BRELT_ARTEFACT_DIR");
    fs::copy_file(shot, fs::path(artefacts ? artefacts : ".") / "quick_screenshot.pcx",
                  fs::copy_options::overwrite_existing);

    const testkit::PCXPicture picture = testkit::DecodePCX(testkit::ReadFileBytes(shot.string()));
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 480);
    ASSERT_TRUE(picture.paletteMarked);
    ASSERT_EQ(picture.palette.size(), 768u);
    const testkit::Bytes palette = testkit::SampleRoomPalette();
    for (int y = 0; y < 480; y += 7) {
        for (int x = 0; x < 640; x += 5) {
            const uint8_t index = picture.pixels[static_cast<size_t>(y) * 640 + x];
            const int want = testkit::SampleRoomColourAt(x, y);
            ASSERT_EQ((std::vector<int>{picture.palette[3 * index], picture.palette[3 * index + 1],
                                        picture.palette[3 * index + 2]}),
                      (std::vector<int>{palette[3 * want], palette[3 * want + 1], palette[3 * want + 2]}))
                << x << "," << y;
        }
    }
}

}  // namespace
