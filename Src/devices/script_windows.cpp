#include "devices/script_windows.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/error_report.h"
#include "gfx/palettes.h"
#include "gfx/wiz_draw.h"
#include "gfx/wiz_image.h"
#include "platform/cursor.h"
#include "platform/script_window.h"
#include "script/scheduler.h"
#include "store/globs.h"
#include "system/tracked_memory.h"

namespace {

constexpr int kFirstId = 1;
constexpr int kLastId = kScriptWindowRows - 1;
constexpr char kInvalidId[] = "Invalid window id %d";
// Flags of a palette entry: a colour of its own, never collapsed onto another.
constexpr uint8_t kEntryNoCollapse = 4;
// The largest side a window can have (an X window's sizes are 16-bit); an
// image that asks for more gets no bitmap.
constexpr int64_t kMaxBitmapSide = 32767;

struct ScriptWindowsState {
    ScriptWindowRecord rows[kScriptWindowRows] = {};
    int drawingMode = 0;
};

ScriptWindowsState g_sw;

ScriptWindowRecord& Row(int id) {
    CheckRange(kInvalidId, id, kFirstId, kLastId);
    return g_sw.rows[id];
}

// The tag of a platform window, or nullptr where the window carries none or
// one without the magic.
ScriptWindowTag* ValidTag(int window) {
    auto* tag = static_cast<ScriptWindowTag*>(platform::ScriptWindowOwner(window));
    if (!tag || tag->magic != kScriptWindowMagic) return nullptr;
    return tag;
}

void FreeBitmap(ScriptWindowBitmap* bitmap) {
    if (!bitmap) return;
    PM_free(bitmap->bits);
    PM_free(bitmap);
}

// The game palette into the colours that are not fixed; true when any
// changed.
bool TakeGamePalette(ScriptWindowBitmap& b) {
    const uint8_t* game = GetCurrentPalette();
    bool changed = false;
    for (int i = 0; i < 256; ++i) {
        if (b.fixed[i]) continue;
        if (std::memcmp(b.colours[i], game + 3 * i, 3) != 0) changed = true;
        std::memcpy(b.colours[i], game + 3 * i, 3);
    }
    return changed;
}

// Shows the bitmap in the window, converted through its colours.
void Paint(int window, const ScriptWindowBitmap& b) {
    uint8_t rgb[3 * 256];
    for (int i = 0; i < 256; ++i) std::memcpy(rgb + 3 * i, b.colours[i], 3);
    platform::PaintScriptWindow(window, b.bits, b.width, b.height, b.width, rgb);
}

void DrawImageInto(const ScriptWindowRecord& row, ScriptWindowBitmap& b) {
    DrawWizImage(kGlobImages, row.image, 0, 0, 0, 0, nullptr, 0, &b.target, nullptr);
}

// Makes the bitmap for the row's image (state 0) unless one of its size
// exists; with resize the window's client area takes the new size. False
// when no bitmap could be made.
bool UpdateBitmap(int window, bool resize) {
    ScriptWindowTag* tag = ValidTag(window);
    if (!tag) return true;
    const ScriptWindowRecord& row = *tag->row;
    const int64_t w = (static_cast<int64_t>(GetWizWidth(row.image, 0)) + 3) / 4 * 4;
    const int64_t h = GetWizHeight(row.image, 0);
    if (tag->bitmap && tag->bitmap->width == w && tag->bitmap->height == h) return true;
    if (w <= 0 || h <= 0 || w > kMaxBitmapSide || h > kMaxBitmapSide) return false;
    if (g_sw.drawingMode == 0) g_sw.drawingMode = kScriptWindowDibMode;

    auto* b = static_cast<ScriptWindowBitmap*>(PM_calloc(1, sizeof(ScriptWindowBitmap), kScriptWindowModule));
    if (!b) return false;
    b->width = static_cast<int32_t>(w);
    b->height = static_cast<int32_t>(h);
    // No system colours are kept: the window's colours start as ramps of
    // grey, red, green and blue, all of them the game's to change.
    for (int i = 0; i < 64; ++i) {
        const auto v = static_cast<uint8_t>(4 * i);
        const uint8_t ramps[4][3] = {{v, v, v}, {v, 0, 0}, {0, v, 0}, {0, 0, v}};
        for (int r = 0; r < 4; ++r) {
            std::memcpy(b->colours[64 * r + i], ramps[r], 3);
            b->colours[64 * r + i][3] = kEntryNoCollapse;
        }
    }
    b->bits = static_cast<uint8_t*>(PM_calloc(static_cast<size_t>(w * h), 1, kScriptWindowModule));
    if (!b->bits) {
        PM_free(b);
        return false;
    }
    b->target = BitmapRef{b->bits, b->width, b->height};
    FreeBitmap(tag->bitmap);
    tag->bitmap = b;
    TakeGamePalette(*b);
    DrawImageInto(row, *b);
    if (resize) platform::SizeScriptWindow(window, b->width, b->height);
    return true;
}

void DestroyRowWindow(ScriptWindowRecord& row) {
    if (row.window == 0) return;
    const int window = row.window;
    row.window = 0;
    if (ScriptWindowTag* tag = ValidTag(window)) {
        FreeBitmap(tag->bitmap);
        tag->magic = 0;
        PM_free(tag);
    }
    platform::DestroyScriptWindow(window);
}

// The window of a row that has none, at the row's position, its client area
// the size of the bitmap.
void CreateRowWindow(ScriptWindowRecord& row) {
    auto* tag = static_cast<ScriptWindowTag*>(PM_calloc(1, sizeof(ScriptWindowTag), kScriptWindowModule));
    if (tag) {
        tag->magic = kScriptWindowMagic;
        tag->row = &row;
        const int width = static_cast<int>(GetWizWidth(row.image, 0));
        const int height = static_cast<int>(GetWizHeight(row.image, 0));
        const int window = platform::CreateScriptWindow(row.x, row.y, width, height, tag);
        if (window != 0) {
            if (UpdateBitmap(window, true)) {
                row.window = window;
                Paint(window, *tag->bitmap);
                return;
            }
            platform::DestroyScriptWindow(window);
        }
        FreeBitmap(tag->bitmap);
        PM_free(tag);
    }
    DRISKERROR("Unable to create window %d", row.id);
}

void SendEvent(const ScriptWindowRecord& row, int event, std::initializer_list<int32_t> values) {
    int32_t args[kScriptWindowMaxArgs] = {row.id, event};
    int count = 2;
    for (int32_t v : values) args[count++] = v;
    PSWNDWIN_CallScript(row.script, count, args);
}

int Modifiers(const platform::WindowEvent& e) {
    return (e.shift ? kScriptWindowShift : 0) | (e.ctrl ? kScriptWindowCtrl : 0);
}

void OnButtonDown(ScriptWindowRecord& row, const platform::WindowEvent& e) {
    const bool left = e.button == 1;
    if (!left && e.button != 3) return;
    // The second press of a double click: no capture.
    if (e.clicks > 0 && e.clicks % 2 == 0) {
        SendEvent(row, left ? kScriptWindowLeftDouble : kScriptWindowRightDouble, {e.x, e.y, Modifiers(e)});
        return;
    }
    platform::CaptureScriptWindowMouse(row.window, true);
    SendEvent(row, left ? kScriptWindowLeftDown : kScriptWindowRightDown, {e.x, e.y, Modifiers(e)});
}

void OnButtonUp(ScriptWindowRecord& row, const platform::WindowEvent& e) {
    const bool left = e.button == 1;
    if (!left && e.button != 3) return;
    if (platform::ScriptWindowHoldsCapture(row.window)) platform::CaptureScriptWindowMouse(row.window, false);
    SendEvent(row, left ? kScriptWindowLeftUp : kScriptWindowRightUp, {e.x, e.y, Modifiers(e)});
}

// A move reported by the window system: one to a place other than the
// stored one was made by the user.
void OnMove(ScriptWindowRecord& row, const platform::WindowEvent& e) {
    if (row.script == 0) return;
    if (e.x == row.x && e.y == row.y) return;
    row.x = e.x;
    row.y = e.y;
    SendEvent(row, kScriptWindowMoved, {e.x, e.y});
}

}  // namespace

bool PSWNDWIN_Init() {
    for (ScriptWindowRecord& row : g_sw.rows) row = ScriptWindowRecord{};
    return true;
}

void PSWNDWIN_DestroyAll() {
    for (int id = kFirstId; id <= kLastId; ++id) DestroyRowWindow(g_sw.rows[id]);
}

void PSWNDWIN_ResetWindow(int id) {
    ScriptWindowRecord& row = Row(id);
    DestroyRowWindow(row);
    row = ScriptWindowRecord{};
    row.id = id;
}

void PSWNDWIN_SetImage(int id, int32_t image) {
    ScriptWindowRecord& row = Row(id);
    if (row.image == image) return;
    row.image = image;
    if (row.window == 0 && image != 0)
        CreateRowWindow(row);
    else if (row.window != 0 && image == 0)
        DestroyRowWindow(row);
}

void PSWNDWIN_SetScript(int id, int32_t script) {
    Row(id).script = script;
}

void PSWNDWIN_SetExtra1(int id, int32_t value) {
    Row(id).extra1 = value;
}

void PSWNDWIN_SetExtra2(int id, int32_t value) {
    Row(id).extra2 = value;
}

void PSWNDWIN_SetTitle(int id, const char* text) {
    ScriptWindowRecord& row = Row(id);
    char cut[kScriptWindowTitleSize];
    std::snprintf(cut, sizeof cut, "%s", text ? text : "");
    if (std::strcmp(cut, row.title) == 0) return;
    std::memcpy(row.title, cut, sizeof cut);
    if (row.window != 0) platform::SetScriptWindowTitle(row.window, row.title);
}

void PSWNDWIN_Show(int id, int shown) {
    ScriptWindowRecord& row = Row(id);
    if (row.window != 0) platform::ShowScriptWindow(row.window, shown != 0);
}

void PSWNDWIN_SetFlags(int id, uint32_t bits, int set) {
    ScriptWindowRecord& row = Row(id);
    if (set)
        row.flags |= bits;
    else
        row.flags &= ~bits;
}

void PSWNDWIN_SetPosition(int id, int32_t x, int32_t y) {
    ScriptWindowRecord& row = Row(id);
    if (x == row.x && y == row.y) return;
    row.x = x;
    row.y = y;
    if (row.window != 0) platform::MoveScriptWindow(row.window, x, y);
}

void PSWNDWIN_MoveBy(int id, int32_t dx, int32_t dy) {
    const ScriptWindowRecord& row = Row(id);
    // Wrapping as the machine's 32-bit sums do.
    PSWNDWIN_SetPosition(id, static_cast<int32_t>(static_cast<uint32_t>(row.x) + static_cast<uint32_t>(dx)),
                         static_cast<int32_t>(static_cast<uint32_t>(row.y) + static_cast<uint32_t>(dy)));
}

void ScriptWindowsUpdate() {
    for (int id = kFirstId; id <= kLastId; ++id) {
        const ScriptWindowRecord& row = g_sw.rows[id];
        if (row.window == 0) continue;
        UpdateBitmap(row.window, true);
        ScriptWindowTag* tag = ValidTag(row.window);
        if (!tag || !tag->bitmap) continue;
        DrawImageInto(row, *tag->bitmap);
        Paint(row.window, *tag->bitmap);
    }
}

bool PSWNDWIN_IsScriptWindow(int window) {
    if (window <= 0) return false;
    for (int id = kFirstId; id <= kLastId; ++id)
        if (g_sw.rows[id].window == window) return true;
    return false;
}

void PSWNDWIN_RealizePalettes() {
    for (int id = kFirstId; id <= kLastId; ++id) {
        const ScriptWindowRecord& row = g_sw.rows[id];
        if (row.window == 0) continue;
        ScriptWindowTag* tag = ValidTag(row.window);
        if (!tag || !tag->bitmap) continue;
        // Without a palette device a changed colour shows only when the
        // picture is converted again.
        if (TakeGamePalette(*tag->bitmap)) Paint(row.window, *tag->bitmap);
    }
}

void PSWNDWIN_CallScript(int32_t script, int count, const int32_t* args) {
    if (script == 0) return;
    if (count > kScriptWindowMaxArgs) DRISKERROR("Too many params passed to PSWNDWIN_CallScript()");
    int32_t padded[kNumScriptArgs] = {};
    for (int i = 0; i < count; ++i) padded[i] = args[i];
    QueueScriptStart(script, 0, 1, 0, padded);
}

void ScriptWndProc(const platform::WindowEvent& e) {
    ScriptWindowTag* tag = ValidTag(e.window);
    if (!tag) return;
    ScriptWindowRecord& row = *tag->row;
    using K = platform::WindowEventKind;
    switch (e.kind) {
        case K::kMove:
            OnMove(row, e);
            break;
        case K::kChar:
            SendEvent(row, kScriptWindowChar, {e.character & 255});
            break;
        case K::kMouseMove:
            SendEvent(row, kScriptWindowMouseMove, {e.x, e.y, Modifiers(e)});
            break;
        case K::kButtonDown:
            OnButtonDown(row, e);
            break;
        case K::kButtonUp:
            OnButtonUp(row, e);
            break;
        case K::kPaint:
            if (tag->bitmap) Paint(e.window, *tag->bitmap);
            break;
        case K::kSetCursor:
            // The windows' own cursor is the arrow.
            platform::SetCursor(platform::ArrowCursor());
            break;
        default:
            // The close box, keys and timers: nothing. The user cannot close
            // a script window.
            break;
    }
}

const ScriptWindowRecord& GetScriptWindowRecord(int id) {
    return Row(id);
}

const ScriptWindowBitmap* GetScriptWindowBitmap(int id) {
    const ScriptWindowRecord& row = Row(id);
    if (row.window == 0) return nullptr;
    const ScriptWindowTag* tag = ValidTag(row.window);
    return tag ? tag->bitmap : nullptr;
}

int ScriptWindowDrawingMode() {
    return g_sw.drawingMode;
}

void ResetScriptWindows() {
    PSWNDWIN_DestroyAll();
    g_sw = ScriptWindowsState{};
}
