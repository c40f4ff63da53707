/*
 * Keeps the main window's layout: the desktop size, the client area, and the zoomed game picture
 * (the content) centred in it. Window-mode requests change the zoom or the mode. They then reframe
 * and place the window, drive the display-mode switch and the video-mode change, reapply the
 * palette, and store zoom and style in the settings. MapClientToGame turns mouse points into game
 * pixels from the same client and content sizes, so those must describe the current layout. The
 * title, focus and activity flags, the kill-switch timer and the shell's message pump are also
 * kept here.
 */
#include "devices/main_window.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "devices/display.h"
#include "devices/display_mode.h"
#include "system/dialogs.h"
#include "system/settings.h"

namespace {

// Titles longer than this, less one, are cut by snprintf.
constexpr int kTitleSize = 260;

// Content is the game picture at the zoom. Client is the inside of the window: the content's size
// in windowed mode, the screen's size in full screen.
struct MainWindowState {
    int windowMode = kWindowModeFullScreen;
    int screenWidth = kGameWidth, screenHeight = kGameHeight;
    int clientWidth = kGameWidth, clientHeight = kGameHeight;
    int contentWidth = kGameWidth, contentHeight = kGameHeight;
    int zoomX = 1, zoomY = 1;
    platform::WindowRect windowRect;
    bool appActive = false;
    bool hasFocus = true;
    int alwaysRun = 0;
    int killSwitchTimer = 0;
    char title[kTitleSize] = {};
    bool exiting = false;
};

MainWindowState g_mainWindow;
// Installed once by the shell; the window's state resets leave it.
MessagePump g_messagePump = nullptr;

// Example: zoom 2 makes the content twice kGameWidth by twice kGameHeight.
void SetContentFromZoom() {
    // Zooms come from the settings, which may hold any number: held within
    // 1 .. kMaxZoom the content size stays far from overflowing.
    g_mainWindow.zoomX = std::clamp(g_mainWindow.zoomX, 1, kMaxZoom);
    g_mainWindow.zoomY = std::clamp(g_mainWindow.zoomY, 1, kMaxZoom);
    g_mainWindow.contentWidth = kGameWidth * g_mainWindow.zoomX;
    g_mainWindow.contentHeight = kGameHeight * g_mainWindow.zoomY;
}

// The largest whole zoom at which the content fits the screen both ways, never below 1. A screen
// 2.5 game widths wide and 3 game heights high gives 2.
int LargestZoom() {
    return std::max(1, std::min(g_mainWindow.screenWidth / kGameWidth, g_mainWindow.screenHeight / kGameHeight));
}

// The framed window is centred on the screen. Placement is given for the client's origin, which is
// why the frame's left and top are added back. The window is laid out before the display returns
// to the desktop's mode.
void EnterWindowed() {
    g_mainWindow.windowMode = kWindowModeWindowed;
    g_mainWindow.clientWidth = g_mainWindow.contentWidth;
    g_mainWindow.clientHeight = g_mainWindow.contentHeight;
    platform::SetMainWindowFramed(true);
    int left, top, right, bottom;
    platform::FrameExtents(&left, &top, &right, &bottom);
    int windowWidth = g_mainWindow.contentWidth + left + right;
    int windowHeight = g_mainWindow.contentHeight + top + bottom;
    int x = (g_mainWindow.screenWidth - windowWidth) / 2;
    int y = (g_mainWindow.screenHeight - windowHeight) / 2;
    platform::PlaceMainWindow(x + left, y + top, g_mainWindow.contentWidth, g_mainWindow.contentHeight);
    RepaintWindow();
    DD_LeaveFullScreen();
    RestoreVideoModeForWindow();
    // The mode, the zoom or the screen changed: the colours are set again.
    ReapplyDisplayPalette();
}

// When the zoomed content is larger than the screen, the request for zoom 1 re-enters full screen
// through the request path. At zoom 1 that inner pass cannot recurse again; the outer pass then
// continues with the display steps.
void EnterFullScreen() {
    g_mainWindow.windowMode = kWindowModeFullScreen;
    g_mainWindow.clientWidth = g_mainWindow.screenWidth;
    g_mainWindow.clientHeight = g_mainWindow.screenHeight;
    platform::SetMainWindowFramed(false);
    platform::PlaceMainWindow(0, 0, g_mainWindow.screenWidth, g_mainWindow.screenHeight);
    RepaintWindow();
    if ((g_mainWindow.contentWidth > g_mainWindow.screenWidth || g_mainWindow.contentHeight > g_mainWindow.screenHeight) &&
        (g_mainWindow.zoomX > 1 || g_mainWindow.zoomY > 1))
        SendWindowModeRequest(kZoomOne, 1);
    DD_EnterFullScreen();
    ChangeVideoModeForFullScreen();
    ReapplyDisplayPalette();
}

}  // namespace

// Flips between the two modes and writes the result to the settings.
void ToggleWindowMode() {
    SendWindowModeRequest(g_mainWindow.windowMode == kWindowModeFullScreen ? kSetWindowed : kSetFullScreen, 1);
}

// Any request not named here enters full screen. Zoom changes send the current window mode back as
// a request, so the layout is redone at the new zoom. The inner call writes the settings too. Only
// the largest-zoom query returns nonzero, and it writes no settings.
int SendWindowModeRequest(int request, int writeSettings) {
    switch (request) {
        case kSetWindowed:
            EnterWindowed();
            break;
        case kNextZoom:
            // With the display-mode switch, full screen is the larger picture.
            if (IsDirectDrawActive()) {
                ToggleWindowMode();
                break;
            }
            // The zoom grows by one while the next step fits the screen both ways, and otherwise
            // wraps to 1. Example: zoom 2 on a screen 3 game widths by 2.5 game heights wraps,
            // since 3 does not fit the height.
            if (g_mainWindow.screenWidth >= kGameWidth * (g_mainWindow.zoomX + 1) &&
                g_mainWindow.screenHeight >= kGameHeight * (g_mainWindow.zoomY + 1)) {
                ++g_mainWindow.zoomX;
                ++g_mainWindow.zoomY;
            } else {
                g_mainWindow.zoomX = g_mainWindow.zoomY = 1;
            }
            SetContentFromZoom();
            SendWindowModeRequest(g_mainWindow.windowMode, 1);
            break;
        case kQueryLargestZoom:
            // With the switch active the display itself is switched for full screen, so only zoom
            // 1 is reported.
            return IsDirectDrawActive() ? 1 : LargestZoom();
        case kZoomOne:
            g_mainWindow.zoomX = g_mainWindow.zoomY = 1;
            SetContentFromZoom();
            SendWindowModeRequest(g_mainWindow.windowMode, 1);
            break;
        case kLargestZoom:
            if (IsDirectDrawActive()) {
                SendWindowModeRequest(kSetFullScreen, 1);
                break;
            }
            g_mainWindow.zoomX = g_mainWindow.zoomY = LargestZoom();
            SetContentFromZoom();
            SendWindowModeRequest(g_mainWindow.windowMode, 1);
            break;
        default:
            EnterFullScreen();
            break;
    }
    if (writeSettings) {
        PutIniInt("MainWindowZoom", g_mainWindow.zoomX);
        PutIniInt("MainWindowStyle", g_mainWindow.windowMode);
    }
    return 0;
}

// Only stored; the window is laid out again at the next request.
void SetScreenSize(int width, int height) {
    g_mainWindow.screenWidth = width;
    g_mainWindow.screenHeight = height;
}

// When asked, a declined confirmation returns, and the game goes on.
void ExitGame(int ask) {
    if (ask != 0 && !ConfirmQuit()) return;
    ExitGameWithStatus(0);
}

void SetWindowTitle(const char* text) {
    if (!text) text = "";
    // Null counts as empty. An unchanged title makes no platform call.
    if (std::strcmp(text, g_mainWindow.title) == 0) return;
    std::snprintf(g_mainWindow.title, sizeof g_mainWindow.title, "%s", text);
    platform::SetMainWindowTitle(g_mainWindow.title);
}

void WindowTitlePrintf(const char* format, ...) {
    char text[kTitleSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    SetWindowTitle(text);
}

const char* WindowTitle() {
    return g_mainWindow.title;
}

// The centring margin is removed, then the content's pixels are scaled to game pixels. A point at
// the client's centre maps to kGameWidth / 2 at any zoom. Points in the margins clamp to the
// nearest edge pixel.
void MapClientToGame(int* x, int* y) {
    int gx = (*x - (g_mainWindow.clientWidth - g_mainWindow.contentWidth) / 2) * kGameWidth / g_mainWindow.contentWidth;
    int gy = (*y - (g_mainWindow.clientHeight - g_mainWindow.contentHeight) / 2) * kGameHeight / g_mainWindow.contentHeight;
    *x = std::clamp(gx, 0, kGameWidth - 1);
    *y = std::clamp(gy, 0, kGameHeight - 1);
}

// Returns the pump it replaces.
MessagePump SetMessagePump(MessagePump pump) {
    MessagePump old = g_messagePump;
    g_messagePump = pump;
    return old;
}

// Without an installed pump, nothing is pumped.
void PumpWaitingMessages() {
    if (g_messagePump) g_messagePump();
}

// Leaves the full-screen layout at zoom 1: the client takes the desktop's size and the content the
// game's.
void SetDefaultGeometry() {
    g_mainWindow.contentWidth = g_mainWindow.clientWidth = kGameWidth;
    g_mainWindow.contentHeight = g_mainWindow.clientHeight = kGameHeight;
    g_mainWindow.zoomX = g_mainWindow.zoomY = 1;
    platform::DesktopSize(&g_mainWindow.screenWidth, &g_mainWindow.screenHeight);
    g_mainWindow.clientWidth = g_mainWindow.screenWidth;
    g_mainWindow.clientHeight = g_mainWindow.screenHeight;
}

// Values from the settings are clamped into 1 .. kMaxZoom. The window is not laid out again.
void SetZoom(int zoomX, int zoomY) {
    g_mainWindow.zoomX = zoomX;
    g_mainWindow.zoomY = zoomY;
    SetContentFromZoom();
}

void SetAlwaysRun(int value) {
    g_mainWindow.alwaysRun = value;
}
int AlwaysRun() {
    return g_mainWindow.alwaysRun;
}
void RefreshWindowRect() {
    g_mainWindow.windowRect = platform::MainWindowRectangle();
}
bool IsAppActive() {
    return g_mainWindow.appActive;
}
bool HasGameFocus() {
    return g_mainWindow.hasFocus;
}
int WindowMode() {
    return g_mainWindow.windowMode;
}
int ZoomX() {
    return g_mainWindow.zoomX;
}
int ZoomY() {
    return g_mainWindow.zoomY;
}
int ContentWidth() {
    return g_mainWindow.contentWidth;
}
int ContentHeight() {
    return g_mainWindow.contentHeight;
}
int ClientWidth() {
    return g_mainWindow.clientWidth;
}
int ClientHeight() {
    return g_mainWindow.clientHeight;
}
int ScreenWidthPixels() {
    return g_mainWindow.screenWidth;
}
int ScreenHeightPixels() {
    return g_mainWindow.screenHeight;
}

// The id is recorded so that stopping only touches a started timer. Stopping twice is harmless,
// since the id returns to 0.
void StartKillSwitchTimer() {
    platform::StartWindowTimer(kKillSwitchTimer, kKillSwitchPeriodMs);
    g_mainWindow.killSwitchTimer = kKillSwitchTimer;
}

void SetAppActive(bool active) {
    g_mainWindow.appActive = active;
}
void SetGameFocus(bool focus) {
    g_mainWindow.hasFocus = focus;
}
void StopKillSwitchTimer() {
    if (g_mainWindow.killSwitchTimer) platform::StopWindowTimer(g_mainWindow.killSwitchTimer);
    g_mainWindow.killSwitchTimer = 0;
}
bool IsExiting() {
    return g_mainWindow.exiting;
}
void SetExiting(bool exiting) {
    g_mainWindow.exiting = exiting;
}

// The message pump stays installed.
void ResetMainWindowState() {
    g_mainWindow = MainWindowState{};
}
