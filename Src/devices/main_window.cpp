#include "devices/main_window.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devices/dialogs.h"
#include "devices/display.h"
#include "devices/display_mode.h"
#include "shell/window_events.h"
#include "system/settings.h"

namespace {

constexpr int kTitleSize = 260;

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

MainWindowState g_mw;

void SetContentFromZoom() {
    // Zooms come from the settings, which may hold any number: held within
    // 1 .. kMaxZoom the content size stays far from overflowing.
    g_mw.zoomX = std::clamp(g_mw.zoomX, 1, kMaxZoom);
    g_mw.zoomY = std::clamp(g_mw.zoomY, 1, kMaxZoom);
    g_mw.contentWidth = kGameWidth * g_mw.zoomX;
    g_mw.contentHeight = kGameHeight * g_mw.zoomY;
}

int LargestZoom() {
    return std::max(1, std::min(g_mw.screenWidth / kGameWidth, g_mw.screenHeight / kGameHeight));
}

void EnterWindowed() {
    g_mw.windowMode = kWindowModeWindowed;
    g_mw.clientWidth = g_mw.contentWidth;
    g_mw.clientHeight = g_mw.contentHeight;
    platform::SetMainWindowFramed(true);
    int left, top, right, bottom;
    platform::FrameExtents(&left, &top, &right, &bottom);
    int windowWidth = g_mw.contentWidth + left + right;
    int windowHeight = g_mw.contentHeight + top + bottom;
    int x = (g_mw.screenWidth - windowWidth) / 2;
    int y = (g_mw.screenHeight - windowHeight) / 2;
    platform::PlaceMainWindow(x + left, y + top, g_mw.contentWidth, g_mw.contentHeight);
    RepaintWindow();
    DD_LeaveFullScreen();
}

void EnterFullScreen() {
    g_mw.windowMode = kWindowModeFullScreen;
    g_mw.clientWidth = g_mw.screenWidth;
    g_mw.clientHeight = g_mw.screenHeight;
    platform::SetMainWindowFramed(false);
    platform::PlaceMainWindow(0, 0, g_mw.screenWidth, g_mw.screenHeight);
    RepaintWindow();
    if ((g_mw.contentWidth > g_mw.screenWidth || g_mw.contentHeight > g_mw.screenHeight) &&
        (g_mw.zoomX > 1 || g_mw.zoomY > 1))
        SendWindowModeRequest(kZoomOne, 1);
    DD_EnterFullScreen();
}

}  // namespace

void ToggleWindowMode() {
    SendWindowModeRequest(g_mw.windowMode == kWindowModeFullScreen ? kSetWindowed : kSetFullScreen, 1);
}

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
            if (g_mw.screenWidth >= kGameWidth * (g_mw.zoomX + 1) &&
                g_mw.screenHeight >= kGameHeight * (g_mw.zoomY + 1)) {
                ++g_mw.zoomX;
                ++g_mw.zoomY;
            } else {
                g_mw.zoomX = g_mw.zoomY = 1;
            }
            SetContentFromZoom();
            SendWindowModeRequest(g_mw.windowMode, 1);
            break;
        case kQueryLargestZoom:
            return IsDirectDrawActive() ? 1 : LargestZoom();
        case kZoomOne:
            g_mw.zoomX = g_mw.zoomY = 1;
            SetContentFromZoom();
            SendWindowModeRequest(g_mw.windowMode, 1);
            break;
        case kLargestZoom:
            if (IsDirectDrawActive()) {
                SendWindowModeRequest(kSetFullScreen, 1);
                break;
            }
            g_mw.zoomX = g_mw.zoomY = LargestZoom();
            SetContentFromZoom();
            SendWindowModeRequest(g_mw.windowMode, 1);
            break;
        default:
            EnterFullScreen();
            break;
    }
    if (writeSettings) {
        PutIniInt("MainWindowZoom", g_mw.zoomX);
        PutIniInt("MainWindowStyle", g_mw.windowMode);
    }
    return 0;
}

void SetScreenSize(int width, int height) {
    g_mw.screenWidth = width;
    g_mw.screenHeight = height;
}

void ExitGame(int ask) {
    if (ask != 0 && !ConfirmQuit()) return;
    ExitGameWithStatus(0);
}

void ExitGameWithStatus(int status) {
    if (!g_mw.exiting) {
        g_mw.exiting = true;
        CloseMainWindow(1);
    }
    EndProcess(status);
}

void ProgramFatalHandler(const std::string&) {
    ExitGameWithStatus(kFatalExitStatus);
}

void SetWindowTitle(const char* text) {
    if (!text) text = "";
    if (std::strcmp(text, g_mw.title) == 0) return;
    std::snprintf(g_mw.title, sizeof g_mw.title, "%s", text);
    platform::SetMainWindowTitle(g_mw.title);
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
    return g_mw.title;
}

void MapClientToGame(int* x, int* y) {
    int gx = (*x - (g_mw.clientWidth - g_mw.contentWidth) / 2) * kGameWidth / g_mw.contentWidth;
    int gy = (*y - (g_mw.clientHeight - g_mw.contentHeight) / 2) * kGameHeight / g_mw.contentHeight;
    *x = std::clamp(gx, 0, kGameWidth - 1);
    *y = std::clamp(gy, 0, kGameHeight - 1);
}

void PumpMessages() {
    platform::WindowEvent e;
    while (platform::PollWindowEvent(&e)) {
        if (e.kind == platform::WindowEventKind::kQuit) {
            CloseMainWindow(0);
            return;
        }
        DispatchWindowEvent(e);
    }
}

void SetDefaultGeometry() {
    g_mw.contentWidth = g_mw.clientWidth = kGameWidth;
    g_mw.contentHeight = g_mw.clientHeight = kGameHeight;
    g_mw.zoomX = g_mw.zoomY = 1;
    platform::DesktopSize(&g_mw.screenWidth, &g_mw.screenHeight);
    g_mw.clientWidth = g_mw.screenWidth;
    g_mw.clientHeight = g_mw.screenHeight;
}

void SetZoom(int zoomX, int zoomY) {
    g_mw.zoomX = zoomX;
    g_mw.zoomY = zoomY;
    SetContentFromZoom();
}

void SetAlwaysRun(int value) {
    g_mw.alwaysRun = value;
}
int AlwaysRun() {
    return g_mw.alwaysRun;
}
void RefreshWindowRect() {
    g_mw.windowRect = platform::MainWindowRectangle();
}
bool IsAppActive() {
    return g_mw.appActive;
}
bool HasGameFocus() {
    return g_mw.hasFocus;
}
int WindowMode() {
    return g_mw.windowMode;
}
int ZoomX() {
    return g_mw.zoomX;
}
int ZoomY() {
    return g_mw.zoomY;
}
int ContentWidth() {
    return g_mw.contentWidth;
}
int ContentHeight() {
    return g_mw.contentHeight;
}
int ClientWidth() {
    return g_mw.clientWidth;
}
int ClientHeight() {
    return g_mw.clientHeight;
}
int ScreenWidthPixels() {
    return g_mw.screenWidth;
}
int ScreenHeightPixels() {
    return g_mw.screenHeight;
}

void StartKillSwitchTimer() {
    platform::StartWindowTimer(kKillSwitchTimer, kKillSwitchPeriodMs);
    g_mw.killSwitchTimer = kKillSwitchTimer;
}

void SetAppActive(bool active) {
    g_mw.appActive = active;
}
void SetGameFocus(bool focus) {
    g_mw.hasFocus = focus;
}
void StopKillSwitchTimer() {
    if (g_mw.killSwitchTimer) platform::StopWindowTimer(g_mw.killSwitchTimer);
    g_mw.killSwitchTimer = 0;
}
bool IsExiting() {
    return g_mw.exiting;
}

void ResetMainWindowState() {
    g_mw = MainWindowState{};
}
