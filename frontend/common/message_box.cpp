/*
 * Shows the two kinds of message box through platform::ShowDialog, each with an id of 0 and the
 * answer constants of message_box.h.
 */
#include "frontend/common/message_box.h"

#include "platform/dialog_sink.h"

namespace frontend {

void ShowErrorBox(std::string_view text) {
    // No buttons are passed, so the OK answer kAnswerOk is the only one the box is given.
    platform::ShowDialog({.id = 0,
                          .title = {},
                          .text = text,
                          .defaultAnswer = kAnswerOk,
                          .icon = platform::DialogIcon::kError});
}

bool AskYesNo(std::string_view title, std::string_view question) {
    // The buttons' marks make Y and N press them.
    static constexpr platform::DialogButton kButtons[] = {{"&Yes", kAnswerYes}, {"&No", kAnswerNo}};
    // Only kAnswerYes counts as true. Closing the box answers with kButtons[1], which is No.
    return platform::ShowDialog({.id = 0,
                                 .title = title,
                                 .text = question,
                                 .defaultAnswer = kAnswerYes,
                                 .buttons = kButtons,
                                 .closeButton = kButtons[1],
                                 .icon = platform::DialogIcon::kQuestion}) == kAnswerYes;
}

}  // namespace frontend
