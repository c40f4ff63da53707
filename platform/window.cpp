#include "platform/window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/sdl_window.h"
#include "platform/single_instance.h"
#include "platform/stop_signals.h"

namespace platform {
namespace {

constexpr int kHeadlessDesktopWidth = 1024;
constexpr int kHeadlessDesktopHeight = 768;
// Longest sleep while waiting for an event, so that a raise request of a
// second copy is seen.
constexpr int64_t kWaitSliceNs = 100 * kNanosecondsPerMs;
// The last stretch before a deadline is spun on the clock rather than slept:
// a sleep wakes about a tenth of a millisecond late, at times more.
constexpr int64_t kSpinNs = 200000;

struct Timer {
    int id;
    uint32_t period;
    uint32_t due;
};

struct WindowSystem {
    bool open = false;
    bool headless = true;
    bool sdlVideo = false;
    SDL_Window* window = nullptr;
    bool exists = false;  // the window, real or headless
    std::string title;
    int x = 0, y = 0, width = 0, height = 0;  // client area (headless)
    bool framed = false;
    std::deque<WindowEvent> pending;
    std::vector<Timer> timers;
    bool surfaceUsed = false;  // the window is painted through its window surface
    int headlessFocus = kMainWindowId;
    unsigned long headlessForeignFocus = 0;
    // The window of ours that lost the focus while none of ours has taken it
    // yet in the events read so far; kNoWindow when none.
    int focusLeaving = kNoWindow;
    int captureOwner = kNoWindow;
};

WindowSystem g_ws;

bool IsHeadlessDriver(const char* driver) {
    return driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
}

bool HeadlessDriverRequested() {
    return IsHeadlessDriver(std::getenv("SDL_VIDEODRIVER"));
}

// Which of our windows an SDL window id names: kMainWindowId, a script
// window's id, or kNoWindow.
int OurWindow(uint32_t sdlWindowId) {
    if (g_ws.window && sdlWindowId == SDL_GetWindowID(g_ws.window)) return kMainWindowId;
    const int script = ScriptWindowOfSdl(sdlWindowId);
    return script != 0 ? script : kNoWindow;
}

// The window that input is for: ours, else the main window.
int InputWindow(uint32_t sdlWindowId) {
    const int window = OurWindow(sdlWindowId);
    return window == kNoWindow ? kMainWindowId : window;
}

// Appends an event; a script window's mouse move takes the place of that
// window's last waiting event when it is a move too.
void Queue(const WindowEvent& e) {
    if (e.kind == WindowEventKind::kMouseMove && e.window > kMainWindowId) {
        for (auto it = g_ws.pending.rbegin(); it != g_ws.pending.rend(); ++it) {
            if (it->window != e.window) continue;
            if (it->kind == WindowEventKind::kMouseMove) {
                *it = e;
                return;
            }
            break;
        }
    }
    g_ws.pending.push_back(e);
}

void QueueKind(WindowEventKind kind, int active = 0, int focusTo = kNoWindow) {
    WindowEvent e;
    e.kind = kind;
    e.active = active;
    e.focusTo = focusTo;
    Queue(e);
}

// SDL tells a focus change between two of our windows as a loss and then a
// gain. The loss waits for the events read with it: a gain by another
// window of ours among them keeps the application active, and the main
// window hears where the focus went; without one the focus has left the
// application.
void EndFocusChange() {
    const int leaving = g_ws.focusLeaving;
    if (leaving == kNoWindow) return;
    g_ws.focusLeaving = kNoWindow;
    if (leaving == kMainWindowId) QueueKind(WindowEventKind::kKillFocus);
    QueueKind(WindowEventKind::kActivateApp, 0);
}

void FocusLost(int window) {
    EndFocusChange();
    g_ws.focusLeaving = window;
}

void FocusGained(int window) {
    const int leaving = g_ws.focusLeaving;
    g_ws.focusLeaving = kNoWindow;
    if (leaving == kNoWindow) {
        // From another program: the application becomes active.
        QueueKind(WindowEventKind::kActivateApp, 1);
        return;
    }
    if (leaving == window) return;
    if (leaving == kMainWindowId) QueueKind(WindowEventKind::kKillFocus, 0, window);
    if (window == kMainWindowId) QueueKind(WindowEventKind::kSetFocus);
}

// The client area's screen position of one of our windows.
bool ClientOrigin(int window, int* x, int* y) {
    if (window == kMainWindowId) {
        if (!g_ws.window) return false;
        SDL_GetWindowPosition(g_ws.window, x, y);
        return true;
    }
    return ScriptWindowClientOrigin(window, x, y);
}

// While a window of ours holds the mouse capture, the mouse's events are its
// own: SDL reports them for the window with the keyboard focus (which its
// capture serves), or for none once the pointer has left every window.
// Their points are made relative to the capturing window.
void RouteToCapture(WindowEvent& e, uint32_t sdlWindowId) {
    const int owner = g_ws.captureOwner;
    if (owner == kNoWindow) return;
    const int reported = OurWindow(sdlWindowId);
    if (reported == owner) return;
    int ox, oy;
    if (!ClientOrigin(owner, &ox, &oy)) return;
    int rx, ry;
    if (reported != kNoWindow && ClientOrigin(reported, &rx, &ry)) {
        e.x += rx - ox;
        e.y += ry - oy;
    } else {
        SDL_GetGlobalMouseState(&e.x, &e.y);
        e.x -= ox;
        e.y -= oy;
    }
    e.window = owner;
}

// The Shift and Ctrl keys held now, for the mouse's events.
void SetModifierKeys(WindowEvent& e) {
    const SDL_Keymod mod = SDL_GetModState();
    e.shift = (mod & KMOD_SHIFT) != 0;
    e.ctrl = (mod & KMOD_CTRL) != 0;
}

// Our codes of the keys that are looked at; every other key is 0, so that a
// letter is never taken for one of them (SDL's code of 't' is F5's number).
int KeyCode(SDL_Keycode sym) {
    if (sym >= SDLK_F1 && sym <= SDLK_F12) return kKeyF1 + (sym - SDLK_F1);
    switch (sym) {
        case SDLK_LEFT:
            return kKeyArrowLeft;
        case SDLK_RIGHT:
            return kKeyArrowRight;
        case SDLK_UP:
            return kKeyArrowUp;
        case SDLK_DOWN:
            return kKeyArrowDown;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
            return kKeyShift;
        case SDLK_LCTRL:
        case SDLK_RCTRL:
            return kKeyControl;
        default:
            return 0;
    }
}

// The characters that keys type without text: Escape, Enter, Backspace and
// Tab give their control codes, Ctrl with a letter gives 1..26.
int ControlCharacter(const SDL_Keysym& key) {
    switch (key.sym) {
        case SDLK_ESCAPE:
            return 27;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return 13;
        case SDLK_BACKSPACE:
            return 8;
        case SDLK_TAB:
            return 9;
        default:
            break;
    }
    if ((key.mod & KMOD_CTRL) == 0 || (key.mod & KMOD_ALT) != 0) return 0;
    if (key.sym < SDLK_a || key.sym > SDLK_z) return 0;
    return static_cast<int>(key.sym - SDLK_a) + 1;
}

void QueueControlCharacter(const SDL_Keysym& key, int window) {
    const int code = ControlCharacter(key);
    if (code == 0) return;
    WindowEvent e;
    e.kind = WindowEventKind::kChar;
    e.window = window;
    e.character = code;
    Queue(e);
}

// Appends one event per character of UTF-8 text that has a Latin-1 code.
void QueueCharacters(const char* text, int window) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        int code = -1;
        int length = 1;
        if (*p < 0x80) {
            code = *p;
        } else if ((*p & 0xE0) == 0xC0 && (p[1] & 0xC0) == 0x80) {
            code = ((*p & 0x1F) << 6) | (p[1] & 0x3F);
            length = 2;
        } else if ((*p & 0xF0) == 0xE0) {
            length = 3;
        } else if ((*p & 0xF8) == 0xF0) {
            length = 4;
        }
        for (int i = 1; i < length; ++i)
            if (p[i] == 0) return;  // cut short: nothing more to read
        if (code >= 0 && code < 256) {
            WindowEvent e;
            e.kind = WindowEventKind::kChar;
            e.window = window;
            e.character = code;
            Queue(e);
        }
        p += length;
    }
}

// Turns one SDL event into ours; some become two (queued), some none.
void Translate(const SDL_Event& sdl) {
    WindowEvent e;
    switch (sdl.type) {
        case SDL_QUIT:
            e.kind = WindowEventKind::kClose;
            break;
        case SDL_WINDOWEVENT:
            e.window = OurWindow(sdl.window.windowID);
            if (e.window == kNoWindow) {
                // SDL's one cursor serves all its windows: windows of SDL's
                // that are not ours show the arrow.
                if (sdl.window.event == SDL_WINDOWEVENT_ENTER) SetCursor(ArrowCursor());
                return;
            }
            switch (sdl.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    e.kind = WindowEventKind::kClose;
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    FocusGained(e.window);
                    return;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    FocusLost(e.window);
                    return;
                case SDL_WINDOWEVENT_MOVED:
                    e.kind = WindowEventKind::kMove;
                    e.x = sdl.window.data1;
                    e.y = sdl.window.data2;
                    if (e.window != kMainWindowId) ScriptWindowReportedMove(e.window, e.x, e.y, &e.x, &e.y);
                    break;
                case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                    if (e.window != kMainWindowId) return;
                    e.kind = WindowEventKind::kDisplayChange;
                    DesktopSize(&e.x, &e.y);
                    break;
                case SDL_WINDOWEVENT_ENTER:
                    e.kind = WindowEventKind::kSetCursor;
                    break;
                case SDL_WINDOWEVENT_MAXIMIZED:
                    if (e.window != kMainWindowId) return;
                    e.kind = WindowEventKind::kMaximised;
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESTORED:
                    e.kind = WindowEventKind::kPaint;
                    break;
                default:
                    return;
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            e.kind = sdl.type == SDL_KEYDOWN ? WindowEventKind::kKeyDown : WindowEventKind::kKeyUp;
            e.window = InputWindow(sdl.key.windowID);
            e.key = KeyCode(sdl.key.keysym.sym);
            e.shift = (sdl.key.keysym.mod & KMOD_SHIFT) != 0;
            e.ctrl = (sdl.key.keysym.mod & KMOD_CTRL) != 0;
            Queue(e);
            if (sdl.type == SDL_KEYDOWN) QueueControlCharacter(sdl.key.keysym, e.window);
            return;
        case SDL_TEXTINPUT:
            QueueCharacters(sdl.text.text, InputWindow(sdl.text.windowID));
            return;
        case SDL_MOUSEMOTION:
            e.kind = WindowEventKind::kMouseMove;
            e.window = InputWindow(sdl.motion.windowID);
            e.x = sdl.motion.x;
            e.y = sdl.motion.y;
            RouteToCapture(e, sdl.motion.windowID);
            SetModifierKeys(e);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (sdl.button.button > SDL_BUTTON_RIGHT) return;
            e.kind =
                sdl.type == SDL_MOUSEBUTTONDOWN ? WindowEventKind::kButtonDown : WindowEventKind::kButtonUp;
            e.window = InputWindow(sdl.button.windowID);
            e.button = sdl.button.button;  // 1 left, 2 middle, 3 right, as ours
            e.x = sdl.button.x;
            e.y = sdl.button.y;
            e.clicks = sdl.button.clicks;
            RouteToCapture(e, sdl.button.windowID);
            SetModifierKeys(e);
            break;
        default:
            return;
    }
    Queue(e);
}

bool TakeDueTimer(WindowEvent* event) {
    uint32_t now = ClockMs();
    for (Timer& t : g_ws.timers) {
        if (static_cast<int32_t>(now - t.due) >= 0) {
            t.due = now + t.period;
            *event = WindowEvent{};
            event->kind = WindowEventKind::kTimer;
            event->timer = t.id;
            return true;
        }
    }
    return false;
}

// Nanoseconds until the next timer is due, at most limit.
int64_t TimeToNextTimer(int64_t limit) {
    for (const Timer& t : g_ws.timers) limit = std::min(limit, NanosecondsUntil(t.due));
    return limit;
}

// Sleeps for at most ns, waking as soon as the window system has an event,
// which is then queued. SDL waits in whole milliseconds: the rest of a
// millisecond is slept plainly, the window's events waiting that long at most.
void SleepOnEvents(int64_t ns) {
    if (ns <= 0) return;
    if (g_ws.sdlVideo && ns >= kNanosecondsPerMs) {
        SDL_Event sdl;
        if (SDL_WaitEventTimeout(&sdl, static_cast<int>(ns / kNanosecondsPerMs))) Translate(sdl);
        return;
    }
    SleepNanoseconds(ns);
}

bool TakePending(WindowEvent* event) {
    if (g_ws.pending.empty()) return false;
    *event = g_ws.pending.front();
    g_ws.pending.pop_front();
    return true;
}

}  // namespace

bool OpenWindowSystem() {
    if (g_ws.open) return true;
    g_ws.open = true;
    g_ws.headless = true;
    // The window is drawn through its surface. Left to itself, SDL decides on
    // Linux whether to back that surface with a texture by creating a hidden
    // OpenGL window and context and reading the driver's vendor, which takes
    // a second or more (and more on a software renderer) before the first
    // picture shows, and answers no for every driver but two. The surface is
    // the window system's own unless SDL_FRAMEBUFFER_ACCELERATION says
    // otherwise (the environment outranks this default).
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    // Where no display can be opened, SDL falls back by itself to a driver
    // without a screen ("offscreen"), whose windows never get the focus: no
    // frame would ever run. That is no display either. SDL's X11 driver also
    // fails to come up on every other start of the video subsystem in one
    // process (a window system opened again after it was closed), so a fall
    // back is tried once more before the window system runs headless.
    for (int attempt = 0; attempt < 2 && !HeadlessDriverRequested(); ++attempt) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) break;
        if (!IsHeadlessDriver(SDL_GetCurrentVideoDriver())) {
            g_ws.sdlVideo = true;
            g_ws.headless = false;
            break;
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    return true;
}

void CloseWindowSystem() {
    DestroyAllScriptWindows();
    DestroyMainWindow();
    // SDL frees its cursors with its video.
    ResetCursors();
    if (g_ws.sdlVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    g_ws = WindowSystem{};
}

bool Headless() {
    return g_ws.headless;
}

void DesktopSize(int* width, int* height) {
    *width = kHeadlessDesktopWidth;
    *height = kHeadlessDesktopHeight;
    if (g_ws.headless) return;
    SDL_DisplayMode mode;
    int display = g_ws.window ? SDL_GetWindowDisplayIndex(g_ws.window) : 0;
    if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) == 0) {
        *width = mode.w;
        *height = mode.h;
    }
}

bool CreateMainWindow(const char* title) {
    if (g_ws.exists) return true;
    g_ws.title = title ? title : "";
    g_ws.x = g_ws.y = g_ws.width = g_ws.height = 0;
    g_ws.framed = false;
    if (!g_ws.headless) {
        // SDL windows cannot be empty: one pixel stands for "no size".
        g_ws.window =
            SDL_CreateWindow(g_ws.title.c_str(), 0, 0, 1, 1, SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
        if (!g_ws.window) return false;
    }
    g_ws.exists = true;
    ClaimInstance();
    return true;
}

bool MainWindowExists() {
    return g_ws.exists;
}

void DestroyMainWindow() {
    if (!g_ws.exists) return;
    ReleaseInstance();
    if (g_ws.captureOwner == kMainWindowId) g_ws.captureOwner = kNoWindow;
    if (g_ws.window) SDL_DestroyWindow(g_ws.window);
    g_ws.window = nullptr;
    g_ws.exists = false;
    g_ws.timers.clear();
    g_ws.surfaceUsed = false;
}

void SetMainWindowTitle(const char* title) {
    g_ws.title = title ? title : "";
    if (g_ws.window) SDL_SetWindowTitle(g_ws.window, g_ws.title.c_str());
}

const char* MainWindowTitle() {
    return g_ws.title.c_str();
}

void ShowMainWindow() {
    if (!g_ws.window) return;
    SDL_ShowWindow(g_ws.window);
    SDL_RaiseWindow(g_ws.window);
}

void RaiseMainWindow() {
    if (!g_ws.window) return;
    SDL_RestoreWindow(g_ws.window);
    SDL_RaiseWindow(g_ws.window);
}

void SetMainWindowFramed(bool framed) {
    g_ws.framed = framed;
    if (g_ws.window) SDL_SetWindowBordered(g_ws.window, framed ? SDL_TRUE : SDL_FALSE);
}

void FrameExtents(int* left, int* top, int* right, int* bottom) {
    *left = *top = *right = *bottom = 0;
    if (g_ws.window && g_ws.framed && SDL_GetWindowBordersSize(g_ws.window, top, left, bottom, right) != 0)
        *left = *top = *right = *bottom = 0;
}

void PlaceMainWindow(int x, int y, int width, int height) {
    g_ws.x = x;
    g_ws.y = y;
    g_ws.width = width;
    g_ws.height = height;
    if (!g_ws.window) return;
    // Only what changes is asked of the server: on X11 each request waits up
    // to a tenth of a second for the server's answer, and a request for the
    // place or size the window already has gets none.
    const int w = width > 0 ? width : 1, h = height > 0 ? height : 1;
    int nowW = 0, nowH = 0, nowX = 0, nowY = 0;
    SDL_GetWindowSize(g_ws.window, &nowW, &nowH);
    SDL_GetWindowPosition(g_ws.window, &nowX, &nowY);
    if (nowW != w || nowH != h) SDL_SetWindowSize(g_ws.window, w, h);
    if (nowX != x || nowY != y) SDL_SetWindowPosition(g_ws.window, x, y);
    // Take in the server's answers now: the window surface fetched before they
    // are in puts the window back where it was.
    SDL_PumpEvents();
}

WindowRect MainWindowRectangle() {
    WindowRect r;
    int x = g_ws.x, y = g_ws.y, w = g_ws.width, h = g_ws.height;
    if (g_ws.window) {
        SDL_GetWindowPosition(g_ws.window, &x, &y);
        SDL_GetWindowSize(g_ws.window, &w, &h);
    }
    int left, top, right, bottom;
    FrameExtents(&left, &top, &right, &bottom);
    r.left = x - left;
    r.top = y - top;
    r.right = x + w + right;
    r.bottom = y + h + bottom;
    return r;
}

void ClientSize(int* width, int* height) {
    *width = g_ws.width;
    *height = g_ws.height;
    if (g_ws.window) SDL_GetWindowSize(g_ws.window, width, height);
}

bool MainWindowMinimised() {
    return g_ws.window && (SDL_GetWindowFlags(g_ws.window) & SDL_WINDOW_MINIMIZED) != 0;
}

bool MainWindowHasFocus() {
    if (g_ws.headless) return g_ws.exists && g_ws.headlessFocus == kMainWindowId;
    return g_ws.window && (SDL_GetWindowFlags(g_ws.window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

int FocusWindow() {
    if (g_ws.headless) return g_ws.exists ? g_ws.headlessFocus : kNoWindow;
    SDL_Window* focus = SDL_GetKeyboardFocus();
    return focus ? OurWindow(SDL_GetWindowID(focus)) : kNoWindow;
}

void SetHeadlessFocus(int window) {
    g_ws.headlessFocus = window;
}

unsigned long ForeignFocusX11Id() {
    if (g_ws.headless) return g_ws.exists && g_ws.headlessFocus == kNoWindow ? g_ws.headlessForeignFocus : 0;
    if (!g_ws.window || FocusWindow() != kNoWindow) return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(g_ws.window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(info.info.x11.display, &focus, &revert);
    // None and PointerRoot name no window.
    return focus > PointerRoot ? static_cast<unsigned long>(focus) : 0;
#else
    return 0;
#endif
}

void SetHeadlessForeignFocus(unsigned long x11Id) {
    g_ws.headlessForeignFocus = x11Id;
}

unsigned long MainWindowX11Id() {
    if (!g_ws.window) return 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(g_ws.window, &info)) return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) return static_cast<unsigned long>(info.info.x11.window);
#endif
    return 0;
}

SDL_Surface* MainWindowSurface() {
    if (!g_ws.window) return nullptr;
    SDL_Surface* surface = SDL_GetWindowSurface(g_ws.window);
    if (surface) g_ws.surfaceUsed = true;
    return surface;
}

SDL_Window* MainSdlWindow() {
    return g_ws.window;
}

void MouseInClient(int* x, int* y) {
    *x = *y = 0;
    if (!g_ws.window) return;
    int gx, gy, wx, wy;
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(g_ws.window, &wx, &wy);
    *x = gx - wx;
    *y = gy - wy;
}

void CaptureMouse(bool on) {
    SetMouseCaptureOwner(kMainWindowId, on);
}

int MouseCaptureOwner() {
    return g_ws.captureOwner;
}

void SetMouseCaptureOwner(int window, bool on) {
    if (!on && g_ws.captureOwner != window) return;
    g_ws.captureOwner = on ? window : kNoWindow;
    // SDL captures for the window that has the keyboard focus; the events
    // are given back to the window that holds the capture as they are read.
    if (g_ws.sdlVideo) SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
}

bool PollWindowEvent(WindowEvent* event) {
    if (TakePending(event)) return true;
    if (g_ws.exists && TakeRaiseRequest()) RaiseMainWindow();
    // Everything that has come is read at once, so that a focus change
    // between our windows is seen whole and moves are merged.
    if (g_ws.sdlVideo) {
        SDL_Event sdl;
        while (SDL_PollEvent(&sdl)) Translate(sdl);
    }
    EndFocusChange();
    if (TakePending(event)) return true;
    return TakeDueTimer(event);
}

bool WaitWindowEvent(WindowEvent* event) {
    if (!g_ws.open) return false;
    for (;;) {
        if (PollWindowEvent(event)) return true;
        if (!g_ws.sdlVideo && g_ws.timers.empty() && !g_ws.exists) return false;  // nothing can ever come
        if (StopSignalled()) return false;
        SleepOnEvents(TimeToNextTimer(kWaitSliceNs));
    }
}

bool WaitWindowEventUntil(WindowEvent* event, uint32_t deadline) {
    for (;;) {
        if (PollWindowEvent(event)) return true;
        int64_t left = NanosecondsUntil(deadline);
        if (left <= 0) return false;
        if (left <= kSpinNs) {
            while (NanosecondsUntil(deadline) > 0) {
            }
            return false;
        }
        SleepOnEvents(TimeToNextTimer(std::min(left - kSpinNs, kWaitSliceNs)));
    }
}

void PostQuitEvent() {
    WindowEvent e;
    e.kind = WindowEventKind::kQuit;
    g_ws.pending.push_back(e);
}

void PostCloseEvent() {
    WindowEvent e;
    e.kind = WindowEventKind::kClose;
    g_ws.pending.push_back(e);
}

void PostWindowEvent(const WindowEvent& event) {
    Queue(event);
}

void StartWindowTimer(int id, uint32_t periodMs) {
    StopWindowTimer(id);
    g_ws.timers.push_back({id, periodMs, ClockMs() + periodMs});
}

void StopWindowTimer(int id) {
    for (size_t i = 0; i < g_ws.timers.size(); ++i) {
        if (g_ws.timers[i].id == id) {
            g_ws.timers.erase(g_ws.timers.begin() + static_cast<long>(i));
            return;
        }
    }
}

int ShowMessageBox(const char* title, const char* text, const MessageButton* buttons, int count) {
    int fallback = 0;
    std::vector<SDL_MessageBoxButtonData> data;
    for (int i = 0; i < count; ++i) {
        Uint32 flags = buttons[i].isDefault ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0;
        data.push_back({flags, buttons[i].result, buttons[i].label});
        if (buttons[i].isDefault) fallback = buttons[i].result;
    }
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    box.window = g_ws.window;
    box.title = title;
    box.message = text;
    box.numbuttons = static_cast<int>(data.size());
    box.buttons = data.data();
    int pressed = fallback;
    bool shown = SDL_ShowMessageBox(&box, &pressed) == 0;
    EndModalDialog();
    if (!shown || pressed < 0) return fallback;
    return pressed;
}

void PumpMainWindowWhileModal() {
    if (!g_ws.sdlVideo) return;
    SDL_Event sdl;
    while (SDL_PollEvent(&sdl)) {
        if (sdl.type != SDL_WINDOWEVENT) continue;
        const int window = OurWindow(sdl.window.windowID);
        if (window == kNoWindow) continue;
        switch (sdl.window.event) {
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_RESTORED:
                // The window surfaces still hold the last pictures.
                if (window != kMainWindowId)
                    ShowScriptWindowSurfaceAgain(window);
                else if (g_ws.surfaceUsed)
                    SDL_UpdateWindowSurface(g_ws.window);
                break;
            case SDL_WINDOWEVENT_ENTER:
                // The dialog has the focus: the game's cursor waits for it.
                SetCursor(ArrowCursor());
                break;
            default:
                break;
        }
    }
}

void EndModalDialog() {
    if (!g_ws.window) return;
    // The dialog took the focus for its own time only.
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_WINDOWEVENT);
    WindowEvent paint;
    paint.kind = WindowEventKind::kPaint;
    g_ws.pending.push_back(paint);
}

namespace {
int g_beeps = 0;
}  // namespace

int BeepCount() {
    return g_beeps;
}

void Beep() {
    ++g_beeps;
    if (isatty(STDERR_FILENO)) {
        std::fputc('\a', stderr);
        std::fflush(stderr);
    }
}

}  // namespace platform
