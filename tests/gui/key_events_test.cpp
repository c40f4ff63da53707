// Under a real X display (the test runs through xvfb-run): the keys the X
// server delivers to the main window become our window events: text as
// characters, the keys without text as control codes, Ctrl with a letter as
// 1..26, and only the looked-at keys with a key code of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/window.h"
#include "tests/gui/x11_screenshot.h"

// Xlib last: its macros (None, Status, ...) clash with the names above.
// clang-format off
#include <X11/Xlib.h>
#include <X11/keysym.h>
// clang-format on

namespace {

using K = platform::WindowEventKind;

struct Seen {
    K kind;
    int value;  // the key or the character
    bool operator==(const Seen&) const = default;
};

// The key events that come in, until count of them have come and then no more
// for a while, or for at most a minute (a busy machine may be slow to
// deliver them).
std::vector<Seen> TakeKeyEvents(size_t count) {
    using Clock = std::chrono::steady_clock;
    std::vector<Seen> seen;
    const auto quiet = std::chrono::milliseconds(300);
    const auto end = Clock::now() + guitest::kPatience;
    auto quietUntil = count == 0 ? Clock::now() + quiet : end;
    platform::WindowEvent e;
    while (Clock::now() < std::min(end, quietUntil)) {
        while (platform::PollWindowEvent(&e)) {
            if (e.kind == K::kChar) seen.push_back({e.kind, e.character});
            if (e.kind == K::kKeyDown || e.kind == K::kKeyUp) seen.push_back({e.kind, e.key});
            // Events past the count would follow close behind the last one.
            if (seen.size() >= count) quietUntil = Clock::now() + quiet;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return seen;
}

class KeyEventsGuiTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(guitest::OpenWhileConnected(platform::OpenWindowSystem));
        ASSERT_FALSE(platform::Headless()) << "needs an X display (run through xvfb-run)";
        ASSERT_TRUE(platform::CreateMainWindow("key events"));
        platform::PlaceMainWindow(0, 0, 640, 480);
        platform::ShowMainWindow();
        display_ = guitest::OpenTestDisplay();
        ASSERT_NE(display_, nullptr);
        window_ = platform::MainWindowX11Id();
        ASSERT_NE(window_, 0u);
        // Only a viewable window takes the focus.
        ASSERT_TRUE(guitest::WaitUntilViewable(display_, window_, [] {
            platform::WindowEvent e;
            while (platform::PollWindowEvent(&e)) {
            }
        }));
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        XFlush(display_);
        // Whatever the window system sends as the window shows.
        TakeKeyEvents(0);
    }
    void TearDown() override {
        if (display_) XCloseDisplay(display_);
        platform::CloseWindowSystem();
    }

    void Send(KeySym symbol, bool press, unsigned state) {
        XKeyEvent key{};
        key.display = display_;
        key.window = window_;
        key.root = DefaultRootWindow(display_);
        key.time = ++time_;
        key.same_screen = True;
        key.state = state;
        key.keycode = XKeysymToKeycode(display_, symbol);
        key.type = press ? KeyPress : KeyRelease;
        XSendEvent(display_, window_, True, press ? KeyPressMask : KeyReleaseMask,
                   reinterpret_cast<XEvent*>(&key));
        XFlush(display_);
    }
    // Time stamps far apart: no press is taken for a key repeat.
    void Tap(KeySym symbol, unsigned state = 0) {
        Send(symbol, true, state);
        time_ += 100;
        Send(symbol, false, state);
        time_ += 100;
    }

    Display* display_ = nullptr;
    Window window_ = 0;
    Time time_ = 1000;
};

TEST_F(KeyEventsGuiTest, KeysBecomeCharactersAndLookedAtKeyCodes) {
    Tap(XK_equal);
    Tap(XK_Escape);
    Send(XK_Control_L, true, 0);
    Tap(XK_g, ControlMask);
    Send(XK_Control_L, false, ControlMask);
    Tap(XK_Left);
    Tap(XK_t);  // SDL's code of 't' is the number of F5: no key code of its own

    const std::vector<Seen> want = {
        {K::kKeyDown, 0},
        {K::kChar, '='},
        {K::kKeyUp, 0},
        {K::kKeyDown, 0},
        {K::kChar, 27},
        {K::kKeyUp, 0},
        {K::kKeyDown, platform::kKeyControl},
        {K::kKeyDown, 0},
        {K::kChar, 7},
        {K::kKeyUp, 0},
        {K::kKeyUp, platform::kKeyControl},
        {K::kKeyDown, platform::kKeyArrowLeft},
        {K::kKeyUp, platform::kKeyArrowLeft},
        {K::kKeyDown, 0},
        {K::kChar, 't'},
        {K::kKeyUp, 0},
    };
    EXPECT_EQ(TakeKeyEvents(want.size()), want);
}

}  // namespace
