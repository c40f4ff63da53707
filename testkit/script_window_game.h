// The script-window game of the end-to-end tests: the sample room, and two
// windows that the boot script opens beside the main window with the system
// window command, each titled and showing an image of its own, their events
// going to one script. That script writes each event into "<game>.log" as a
// line of five four-digit numbers, "<id> <event> <x> <y> <modifiers>", and
// quits once the left button has been let go in window 2. The boot script
// shows the game's cursor (from a wholly opaque image), writes "opened" once
// both windows are open and quits by itself after the seconds asked.
#pragma once

#include <cstdint>
#include <string>

#include "testkit/block_writer.h"

namespace testkit {

struct ScriptWindowSpec {
    const char* title;
    int x, y;           // the frame's position
    int width, height;  // the image's size; the client area is as wide rounded up to 4
};
inline constexpr ScriptWindowSpec kScriptWindowGameWindows[2] = {
    {"Palette", 40, 60, 61, 40},
    {"Tools", 40, 400, 48, 32},
};

// The side of the game's cursor.
inline constexpr int kScriptWindowGameCursorSide = 32;
// The room's palette is the image game's (ImageGamePalette).
// The palette index that window (1 or 2) shows at client point (x, y).
uint8_t ScriptWindowGameColourAt(int window, int x, int y);
// Writes the game into folder with its companion, defaults file (a window at
// zoom 1) and a link to program.
void WriteScriptWindowGame(const std::string& folder, const std::string& game, const std::string& program,
                           int holdSeconds);

}  // namespace testkit
