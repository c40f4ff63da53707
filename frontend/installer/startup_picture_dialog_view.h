// The start-up picture dialog on the screen: the picture painted into its
// picture area, the "don't show again" box and OK.
#pragma once

#include <FL/Fl_Window.H>

#include <string>

namespace installer {

// Shows the picture (a Windows-style path) modally, above owner when there
// is one. -1, with nothing shown, when the picture does not load; else 1
// for OK and 2 when the dialog was closed otherwise, with ticked set to the
// box's state.
int RunStartupPictureDialog(const std::string& picture, bool& ticked, Fl_Window* owner);

}  // namespace installer
