// The display-mode switch: the main window taken into an exclusive full-screen
// mode of a given size (the display itself switches to it) and given back to
// the desktop's mode. Over SDL: a window display mode and SDL's exclusive
// full screen. Nothing is drawn through it; the presenter paints the window
// as always.
//
// Headless there is no display to switch: the switch is absent unless a test
// puts a fake in its place, which records the steps asked of it.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Whether the display can be switched at all (a display is open and the main
// window exists); the fake's answer while one is in place.
bool DisplayModeSwitchAvailable();
// Takes the main window into exclusive full screen at width x height; false
// when the display refuses (the window is then left as it was).
bool EnterExclusiveDisplayMode(int width, int height);
// Gives the display its desktop mode back and the window its normal place.
bool LeaveExclusiveDisplayMode();

// Tests: while set, the switch is this fake. Each step is logged as
// "enter 640x480" or "leave"; ok is every step's answer.
struct FakeDisplayModeSwitch {
    bool available = true;
    bool ok = true;
    std::vector<std::string> log;
};
void UseFakeDisplayModeSwitch(FakeDisplayModeSwitch* fake);

}  // namespace platform
