// What each disc program's main does first: it records the program's path,
// opens FLTK's display and shows its dialogs and message boxes through FLTK,
// and takes SIGTERM, SIGINT and SIGHUP as quit requests. The disc programs have no
// headless mode (the interpreter's is for games): without a display the
// program writes one line to standard error and ends with status 1.
#pragma once

#include <string>
#include <string_view>

namespace frontend {

// False, after the line on standard error, when there is no display; main
// then returns kNoDisplayStatus.
bool StartFrontEnd(int argc, char** argv);

inline constexpr int kNoDisplayStatus = 1;

// A text of an options file (Latin-1) as FLTK takes it (UTF-8): titles,
// labels and messages.
std::string FltkText(std::string_view optionsText);

}  // namespace frontend
