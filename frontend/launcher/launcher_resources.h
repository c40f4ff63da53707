// The start menu's own resources: its four message strings and its cursors
// 101 to 118.
#pragma once

#include <string_view>

class Fl_Window;

namespace launcher {

// Strings 1 to 4; empty for any other number.
std::string_view LauncherString(int id);

// The first and last cursor resource.
inline constexpr int kFirstCursor = 101;
inline constexpr int kLastCursor = 118;

// The cursor resource a hotspot's cursor number asks for: 101 + cursor when
// that lies in 101..118, else 101 (the arrow).
int HotspotCursorResource(int cursor);

// Shows cursor resource id (101..118; any other shows 101) over window.
// 101 is the arrow and 102 the pointing hand; the rest are the toolkit's
// other named cursors, each different.
void ShowLauncherCursor(Fl_Window& window, int id);
// The wait cursor, shown while a screen loads or an action runs.
void ShowWaitCursor(Fl_Window& window);

}  // namespace launcher
