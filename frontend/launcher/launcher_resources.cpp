/*
 * Maps the menu's numeric resource ids onto fixed tables: message strings by a 1-based number, and
 * cursor ids 101..118 onto FLTK cursors by their offset from kFirstCursor. Ids out of range fall
 * back to empty text or the arrow.
 */
#include "frontend/launcher/launcher_resources.h"

#include <FL/Enumerations.H>
#include <FL/Fl_Window.H>

namespace launcher {
namespace {

constexpr std::string_view kStrings[] = {
    "Unable to start program ",
    "Using working directory ",
    "Unable to load ",
    "Make sure that this file is a valid .pcx",
};

// Cursors 101..118 in order.
constexpr Fl_Cursor kCursors[kLastCursor - kFirstCursor + 1] = {
    FL_CURSOR_ARROW, FL_CURSOR_HAND, FL_CURSOR_CROSS, FL_CURSOR_WAIT, FL_CURSOR_INSERT, FL_CURSOR_HELP,
    FL_CURSOR_MOVE,  FL_CURSOR_NS,   FL_CURSOR_WE,    FL_CURSOR_NWSE, FL_CURSOR_NESW,  FL_CURSOR_N,
    FL_CURSOR_NE,    FL_CURSOR_E,    FL_CURSOR_SE,    FL_CURSOR_S,    FL_CURSOR_SW,    FL_CURSOR_W,
};

}  // namespace

std::string_view LauncherString(int id) {
    // 1-based: id 1 is kStrings[0], and 0, negatives and 5 upward give an empty view.
    if (id < 1 || id > static_cast<int>(std::size(kStrings))) return {};
    return kStrings[id - 1];
}

int HotspotCursorResource(int cursor) {
    // Computed wide: a cursor near INT_MAX must not wrap into the range.
    const long long id = static_cast<long long>(kFirstCursor) + cursor;
    // Example: cursor 1 gives 102, the hand, and cursor 17 gives 118; cursor 18 or -1 would give
    // 119 or 100, so both fall back to 101.
    return id >= kFirstCursor && id <= kLastCursor ? static_cast<int>(id) : kFirstCursor;
}

void ShowLauncherCursor(Fl_Window& window, int id) {
    if (id < kFirstCursor || id > kLastCursor) id = kFirstCursor;
    window.cursor(kCursors[id - kFirstCursor]);
}

void ShowWaitCursor(Fl_Window& window) {
    window.cursor(FL_CURSOR_WAIT);
}

}  // namespace launcher
