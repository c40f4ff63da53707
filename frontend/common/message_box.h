// The disc programs' message boxes, shown through platform::ShowDialog (the
// FLTK sink once front_end_main has set it up).
#pragma once

#include <string_view>

namespace frontend {

// The answers, as the system's message boxes give them.
inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;

// An error: the error icon, no title, an OK button.
void ShowErrorBox(std::string_view text);

// A question with Yes and No: the question icon and the title given. Yes is
// the default button (Enter); Escape, the close box and N answer No. True
// for Yes.
bool AskYesNo(std::string_view title, std::string_view question);

}  // namespace frontend
