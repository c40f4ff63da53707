#include "devices/input.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/build_profile.h"
#include "devices/cursors.h"
#include "devices/main_window.h"
#include "gfx/pcx.h"
#include "gfx/virtual_screens.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "script/scheduler.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/save_request.h"
#include "system/file_handles.h"
#include "system/input_dialog.h"
#include "system/settings.h"
#include "world/talk_text.h"

namespace {

// The bits of GetArrowKeyState.
constexpr int kHeldLeft = 1;
constexpr int kHeldRight = 2;
constexpr int kHeldUp = 4;
constexpr int kHeldDown = 8;
constexpr int kHeldShift = 16;
constexpr int kHeldControl = 32;

constexpr int kKeyQuickSave = '!';
constexpr int kKeyQuickLoad = '1';
constexpr int kKeyScreenShot = '=';
constexpr int kKeyScreenShotAs = '\\';
// Pairs of quick-save keys make a request.
constexpr int kQuickSavePair = 2;
// Quick saves go through the save request with a name, which makes the slot
// number unused; 1 as the script command with a name gives.
constexpr int kQuickSaveSlot = 1;

constexpr char kScreenShotCaption[] = "ScreenShot";
constexpr char kScreenShotPrompt[] = "Choose screen shot filename (include .PCX)";

// The single-step wait sleeps this long between looks at the window's events.
constexpr int64_t kSingleStepSleepNs = platform::kNanosecondsPerMs;

struct HotKeySettings {
    bool read = false;
    int quickStep = 0;
    int quickScreenShot = 0;
    int quickSave = 0;
    char screenShotFormat[kMaxPathLength] = {};
};

// The device's own state; what the scripts read of the input is in the
// input record.
struct InputState {
    int mouseX = 0, mouseY = 0;
    // Where the last press of a button was, until the frame takes the click.
    int clickX = 0, clickY = 0;
    int currentKey = 0;
    int roomMouseX = 0, roomMouseY = 0;
    int heldKeys = 0;
    int quickSavePairs = 0;
    int screenShotCounter = 1;
    HotKeySettings settings;
};

InputState g_input;

// Installed by the shell; outlives the input resets.
PauseKeyHandler g_pauseKeyHandler = nullptr;
DebugKeyHandler g_debugKeyHandler = nullptr;

// A conversion of a format: what follows '%' up to and with the conversion
// character. Flags, a width and a precision are allowed, written as digits.
const char* SkipConversionSpec(const char* p) {
    while (*p && std::strchr("-+ #0", *p)) ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') ++p;
    }
    return p;
}

// The screenshot name format comes from the settings and is handed to
// snprintf with one int: it must hold exactly one integer conversion and no
// other ("%%" is a plain percent sign).
bool IsScreenShotFormatSafe(const char* format) {
    int conversions = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') continue;
        if (p[1] == '%') {
            ++p;
            continue;
        }
        p = SkipConversionSpec(p + 1);
        if (!*p || !std::strchr("diuxXo", *p)) return false;
        ++conversions;
    }
    return conversions == 1;
}

const HotKeySettings& Settings() {
    HotKeySettings& s = g_input.settings;
    if (s.read) return s;
    s.read = true;
    s.quickStep = GetIniInt("QuickStep", 0);
    s.quickScreenShot = GetIniInt("QuickScreenShot", 0);
    s.quickSave = GetIniInt("QuickSave", 0);
    const char* format = GetIniString("QuickScreenShotFmt", kDefaultScreenShotFormat);
    if (!IsScreenShotFormatSafe(format) || std::strlen(format) >= sizeof s.screenShotFormat)
        format = kDefaultScreenShotFormat;
    std::snprintf(s.screenShotFormat, sizeof s.screenShotFormat, "%s", format);
    return s;
}

int HeldBitOfKey(int key) {
    switch (key) {
        case platform::kKeyArrowLeft:
            return kHeldLeft;
        case platform::kKeyArrowRight:
            return kHeldRight;
        case platform::kKeyArrowUp:
            return kHeldUp;
        case platform::kKeyArrowDown:
            return kHeldDown;
        case platform::kKeyShift:
            return kHeldShift;
        case platform::kKeyControl:
            return kHeldControl;
        default:
            return 0;
    }
}

void UpdateRoomMousePosition() {
    const VirtualScreen& screen = GetVirtualScreen(0);
    g_input.roomMouseX = g_input.mouseX + static_cast<int>(screen.xOffset);
    const int y = g_input.mouseY - static_cast<int>(screen.top);
    g_input.roomMouseY = (y < 0 || y >= static_cast<int>(screen.height)) ? -1 : y;
}

// Halts the game until a key is typed: the back-quote key advances one frame
// and keeps single-stepping (it is pushed back for the next frame), any other
// key ends it and is used up.
void WaitForSingleStep() {
    while (!KeyBufferHasKeys()) {
        // The window's events are the main window's.
        PumpWaitingMessages();
        if (!platform::MainWindowExists()) return;
        if (!KeyBufferHasKeys()) platform::SleepNanoseconds(kSingleStepSleepNs);
    }
    if (KeyBufferPop() == kSingleStepKey) KeyBufferPush(kSingleStepKey);
}

// The next screenshot name from the format and the counter.
void NextScreenShotName(char* name, size_t size) {
    std::snprintf(name, size, Settings().screenShotFormat, g_input.screenShotCounter);
    ++g_input.screenShotCounter;
}

void ScreenShotKeys(int key) {
    if (key != kKeyScreenShot && key != kKeyScreenShotAs) return;
    char name[kMaxPathLength];
    NextScreenShotName(name, sizeof name);
    if (key == kKeyScreenShotAs && InputDialog(kScreenShotCaption, kScreenShotPrompt, name, sizeof name) != 1)
        return;
    SaveScreenPCX(name);
}

void QuickSaveKeys(int key) {
    if (key != kKeyQuickSave && key != kKeyQuickLoad) {
        g_input.quickSavePairs = 0;
        return;
    }
    if (++g_input.quickSavePairs < kQuickSavePair) return;
    RequestSaveLoad(key == kKeyQuickSave ? kSaveRequest : kLoadRequest, kQuickSaveSlot, kQuickSaveFile);
    g_input.quickSavePairs = 0;
}

// The left button byte, or the right one's for button 3 (the middle button
// counts as the left one).
uint8_t ButtonByte(int button) {
    return button == 3 ? RightButtonByte() : LeftButtonByte();
}
void SetButtonByte(int button, uint8_t byte) {
    if (button == 3) {
        SetRightButtonByte(byte);
    } else {
        SetLeftButtonByte(byte);
    }
}

}  // namespace

PauseKeyHandler SetPauseKeyHandler(PauseKeyHandler handler) {
    const PauseKeyHandler previous = g_pauseKeyHandler;
    g_pauseKeyHandler = handler;
    return previous;
}

DebugKeyHandler SetDebugKeyHandler(DebugKeyHandler handler) {
    const DebugKeyHandler previous = g_debugKeyHandler;
    g_debugKeyHandler = handler;
    return previous;
}

int ReadInput() {
    SetInputCode(0);
    g_input.currentKey = ScriptKeyCode();
    const uint8_t left = LeftButtonByte();
    const uint8_t right = RightButtonByte();
    SetGlobalVar(kVarLeftButton, left & kButtonHeld);
    SetGlobalVar(kVarRightButton, right & kButtonHeld);

    const bool leftClicked = (left & kButtonClicked) != 0;
    const bool rightClicked = (right & kButtonClicked) != 0;
    if (leftClicked && rightClicked && GetGlobalVar(kVarMouseOverride) != 0) {
        g_input.currentKey = GetGlobalVar(kVarOverrideKey);
        SetLeftButtonByte(left & ~kButtonClicked);
        SetRightButtonByte(right & ~kButtonClicked);
        return g_input.currentKey;
    }
    if (rightClicked) {
        SetInputClick(kInputRightClick, g_input.clickX, g_input.clickY);
        SetRightButtonByte(right & ~kButtonClicked);
    }
    if (leftClicked) {
        SetInputClick(kInputLeftClick, g_input.clickX, g_input.clickY);
        SetLeftButtonByte(left & ~kButtonClicked);
    }
    return g_input.currentKey;
}

void ProcessHotKeys() {
    ReadInput();
    UpdateRoomMousePosition();
    const int key = g_input.currentKey;
    if (key == 0) return;
    const HotKeySettings& settings = Settings();

    if (settings.quickStep && key == kSingleStepKey) WaitForSingleStep();
    if (settings.quickScreenShot && Build().hasScreenCapture) ScreenShotKeys(key);

    if (key == GetGlobalVar(kVarPauseKey)) {
        if (g_pauseKeyHandler) g_pauseKeyHandler();
        // The click that closed the pause is no click for the game.
        SetLeftButtonByte(0);
        SetRightButtonByte(0);
        return;
    }
    if (key == GetGlobalVar(kVarOverrideKey)) TakeOverride();
    if (key == GetGlobalVar(kVarStopMessageKey)) {
        StopTalking();
        return;
    }
    if (settings.quickSave) QuickSaveKeys(key);
    if (GetGlobalVar(kVarDebugSwitch) != 0 && g_debugKeyHandler && g_debugKeyHandler(key)) return;
    // A key in the same frame as a click replaces the click.
    SetInputCode(key);
}

int CurrentKey() {
    return g_input.currentKey;
}

int GetMouseX() {
    return g_input.mouseX;
}
int GetMouseY() {
    return g_input.mouseY;
}
int GetRoomMouseX() {
    return g_input.roomMouseX;
}
int GetRoomMouseY() {
    return g_input.roomMouseY;
}

int GetArrowKeyState() {
    return g_input.heldKeys;
}

void SetMousePosition(int x, int y) {
    g_input.mouseX = x;
    g_input.mouseY = y;
}

void InputOnKey(int key, bool down) {
    const int bit = HeldBitOfKey(key);
    if (down) {
        g_input.heldKeys |= bit;
    } else {
        g_input.heldKeys &= ~bit;
    }
}

void InputOnMouseMove(int clientX, int clientY) {
    MapClientToGame(&clientX, &clientY);
    SetMousePosition(clientX, clientY);
}

void InputOnButton(int button, bool down, int clicks, int clientX, int clientY) {
    if (!down) {
        platform::CaptureMouse(false);
        SetButtonByte(button, ButtonByte(button) & ~kButtonHeld);
        return;
    }
    // Every second press of a series is a double click, which is no click
    // for the game.
    if (clicks > 1 && clicks % 2 == 0) return;
    platform::CaptureMouse(true);
    SetButtonByte(button, kButtonHeld | kButtonClicked);
    MapClientToGame(&clientX, &clientY);
    g_input.clickX = clientX;
    g_input.clickY = clientY;
}

void InputOnFocusLost() {
    g_input.heldKeys = 0;
}

void TrackMouseOutsideClient() {
    if (!platform::MainWindowExists() || platform::Headless()) return;
    int x, y, width, height;
    platform::MouseInClient(&x, &y);
    platform::ClientSize(&width, &height);
    if (x >= 0 && y >= 0 && x < width && y < height) return;
    InputOnMouseMove(x, y);
}

void SetCursorVisible(int shown) {
    PC_SetCursorVisible(shown);
}

void ResetInput() {
    DeinitJoysticks();
    g_input = InputState{};
    ResetInputRecord();
}
