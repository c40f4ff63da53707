// What the GUI tests that start a game program share: the program started in
// its game folder with a real display, its top-level window found through the
// X server, its log read while it runs, and its end waited for.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "tests/gui/patience.h"

// Xlib last: its macros (None, Status, ...) clash with the names above.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
// clang-format on

namespace guitest {

using Clock = std::chrono::steady_clock;

// The top-level window whose _NET_WM_PID is pid, that is shown and, when a
// title is given, has that title; or 0.
inline Window FindWindowOf(Display* display, pid_t pid, const char* title = nullptr) {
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
            char* name = nullptr;
            if (static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid &&
                (!title || (XFetchName(display, children[i], &name) && name && std::string(name) == title))) {
                XWindowAttributes attributes;
                if (XGetWindowAttributes(display, children[i], &attributes) &&
                    attributes.map_state == IsViewable)
                    found = children[i];
            }
            if (name) XFree(name);
        }
        if (data) XFree(data);
    }
    if (children) XFree(children);
    return found;
}

// A key press and release of the key with that symbol, sent to the window.
inline void TypeKey(Display* display, Window window, KeySym symbol) {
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

// A window that goes away between the look-up and its use is reported by the
// test's checks, not by Xlib ending the process.
inline int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

// The file's text; empty when it cannot be read.
inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Starts folder/<game> (a link to a program) in folder with the settings
// folder windir and the real display; its standard error goes to
// folder/stderr.txt.
inline pid_t StartGame(const std::string& folder, const std::string& game, const std::string& windir) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        if (!freopen("stderr.txt", "w", stderr)) _exit(126);
        setenv("BRELT_WINDIR", windir.c_str(), 1);
        unsetenv("SDL_VIDEODRIVER");
        const std::string path = "./" + game;
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Waits until the game's window shows and its log holds text, giving the
// window the keyboard focus all the while (frames run while it has it); the
// window is looked up again each time, for the window system may make it
// anew while the game starts. Answers the window, or 0. An instrumented
// program on a busy machine can take long to start: the wait is generous.
inline Window WaitForLogWithFocus(Display* display, pid_t pid, const std::string& log,
                                  const std::string& text) {
    Window window = 0;
    for (auto end = Clock::now() + kPatience; Clock::now() < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        window = FindWindowOf(display, pid);
        if (window != 0) {
            XSetInputFocus(display, window, RevertToParent, CurrentTime);
            XFlush(display);
        }
        if (window != 0 && ReadText(log).find(text) != std::string::npos) return window;
    }
    return window;
}

// The game's top-level window, looked up anew (the window system may make it
// anew) and given the keyboard focus, so that frames go on running; 0 when
// the game has none (any more).
inline Window FocusWindowOf(Display* display, pid_t pid) {
    const Window window = FindWindowOf(display, pid);
    if (window != 0) {
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
    }
    return window;
}

// Waits for the program to end on its own; ends it when it does not. Returns
// its exit status, or -1.
inline int WaitForEnd(pid_t pid) {
    const auto end = Clock::now() + 2 * kPatience;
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

}  // namespace guitest
