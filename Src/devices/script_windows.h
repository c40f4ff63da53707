// Windows that scripts create: up to 31 small top-level windows beside the
// main window, each showing state 0 of one image at its natural size, with a
// caption, a position and a script that receives the window's mouse,
// keyboard and move events. They repaint every frame, follow the game
// palette and count as the game's own windows for the focus rules of the
// message loop. The system-window opcode drives them by window id.
//
// Events reach scripts only through the deferred script-start queue: a
// script never runs inside the window's event handler.
#pragma once

#include <cstdint>

#include "gfx/pixel_buffers.h"
#include "platform/window.h"

inline constexpr int kScriptWindowRows = 32;  // ids 1..31; row 0 is not used
inline constexpr int kScriptWindowTitleSize = 260;
inline constexpr uint32_t kScriptWindowMagic = 0x08221968;
inline constexpr int kScriptWindowMaxArgs = 24;
// The label of this module's tracked blocks.
inline constexpr char kScriptWindowModule[] = "Src\\SrcPWin\\PSWNDWIN";
// The drawing mode once the first window is built: DIB sections.
inline constexpr int kScriptWindowDibMode = 200;

// The events, the first two arguments of every one being the window id and
// the event number.
inline constexpr int kScriptWindowMouseMove = 100;  // x, y, modifiers
inline constexpr int kScriptWindowLeftDown = 101;   // x, y, modifiers
inline constexpr int kScriptWindowLeftUp = 102;
inline constexpr int kScriptWindowLeftDouble = 103;
inline constexpr int kScriptWindowRightDown = 104;
inline constexpr int kScriptWindowRightUp = 105;
inline constexpr int kScriptWindowRightDouble = 106;
inline constexpr int kScriptWindowChar = 107;   // character code & 255
inline constexpr int kScriptWindowMoved = 109;  // the frame's new screen position
// Modifiers of the mouse events.
inline constexpr int kScriptWindowShift = 16;
inline constexpr int kScriptWindowCtrl = 32;

struct ScriptWindowRecord {
    int32_t script;  // receives the events; 0 = none
    int32_t id;      // the row's own id, set when the row is reset
    int window;      // the platform window, 0 = none
    int32_t image;   // image glob shown; 0 = none
    char title[kScriptWindowTitleSize];
    uint32_t flags;          // stored only
    int32_t x, y;            // frame position last set or reported by a move
    int32_t extra1, extra2;  // stored only
};

// The picture a window shows: its colours and the 8-bit target the image is
// drawn into, width rounded up to a multiple of 4.
struct ScriptWindowBitmap {
    uint8_t colours[256][4];  // red, green, blue, flags
    uint8_t fixed[256];       // 1: a colour the game palette never overwrites
    BitmapRef target;
    uint8_t* bits;
    int32_t width, height;
};

// What each window carries as its owner's pointer.
struct ScriptWindowTag {
    uint32_t magic;
    ScriptWindowRecord* row;
    ScriptWindowBitmap* bitmap;
};

// Platform start: clears all rows; answers true.
bool PSWNDWIN_Init();
// Platform shutdown: destroys every window.
void PSWNDWIN_DestroyAll();

// Every operation taking an id checks it against 1..31 ("Invalid window id
// %d", fatal).
void PSWNDWIN_ResetWindow(int id);
// Nothing when the image is unchanged. Otherwise stores it; a row without a
// window gets one for a non-zero image ("Unable to create window %d" when
// none can be made), a row with one loses it for image 0. A changed image of
// an existing window shows from the next update.
void PSWNDWIN_SetImage(int id, int32_t image);
void PSWNDWIN_SetScript(int id, int32_t script);
void PSWNDWIN_SetExtra1(int id, int32_t value);
void PSWNDWIN_SetExtra2(int id, int32_t value);
// Stores the text (cut to 259 characters) and sets the caption, when it
// differs from the stored title.
void PSWNDWIN_SetTitle(int id, const char* text);
void PSWNDWIN_Show(int id, int shown);
void PSWNDWIN_SetFlags(int id, uint32_t bits, int set);
// Store the new position first, then move the window there (when it
// differs), so that the window system's report of the move is no user move.
void PSWNDWIN_SetPosition(int id, int32_t x, int32_t y);
void PSWNDWIN_MoveBy(int id, int32_t dx, int32_t dy);

// Once per frame: each window's bitmap follows its image's size (the window
// is resized with it), state 0 is drawn into it again and shown.
void ScriptWindowsUpdate();
// Whether a row holds that platform window.
bool PSWNDWIN_IsScriptWindow(int window);
// After focus and palette changes: every window takes the game palette and
// shows its picture again where colours changed.
void PSWNDWIN_RealizePalettes();
// Queues a start of script with the count arguments (zero-padded to 24) for
// the next frame; nothing for script 0. More than 24 is fatal.
void PSWNDWIN_CallScript(int32_t script, int count, const int32_t* args);

// The event handler of the script windows: the message loop hands it every
// event for a window other than the main window.
void ScriptWndProc(const platform::WindowEvent& event);

// ---- Tests ----
const ScriptWindowRecord& GetScriptWindowRecord(int id);
const ScriptWindowBitmap* GetScriptWindowBitmap(int id);
// 0 until the first window is built, then kScriptWindowDibMode.
int ScriptWindowDrawingMode();
// Destroys the windows and forgets everything (module reset).
void ResetScriptWindows();
