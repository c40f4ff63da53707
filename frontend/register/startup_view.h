// The start-up dialog drawn with FLTK (startup_dialog.h lays it out): the
// picture in a bitmap window, the check box, the registration button and OK.
#pragma once

#include <string_view>

#include "frontend/register/startup_dialog.h"

namespace frontend::startup {

// Shows the dialog until OK, Escape or the close box ends it; with the box
// ticked then, ShowStartupAgain becomes "0". The registration button opens
// its address through open.
void ShowStartupDialog(const RegisterProgram& program, const Opener& open);

// Opens an address or document as the system's shell does (shell_open.h):
// whether the opening succeeded.
bool OpenRegistrationAddress(std::string_view target);

}  // namespace frontend::startup
