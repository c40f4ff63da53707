// The X server's cursor (XFixes), as the GUI tests read it.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "tests/gui/patience.h"

// Xlib last: its macros (None, Status, ...) clash with names of other headers.
// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
// clang-format on

namespace guitest {

// What is wrong with the server's cursor, or "" when check finds nothing.
using CursorCheck = std::function<std::string(const XFixesCursorImage&)>;

// Asks the server for its cursor until check finds nothing wrong, for up to
// a minute; answers the last trouble.
inline std::string WaitForCursor(Display* display, const CursorCheck& check) {
    std::string trouble = "no cursor image";
    for (auto end = std::chrono::steady_clock::now() + kPatience;
         std::chrono::steady_clock::now() < end;) {
        if (XFixesCursorImage* c = XFixesGetCursorImage(display)) {
            trouble = check(*c);
            XFree(c);
            if (trouble.empty()) return "";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return trouble;
}

}  // namespace guitest
