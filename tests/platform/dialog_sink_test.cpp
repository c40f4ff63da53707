/*
 * Checks the headless path of dialogs and the text conversion behind edited fields. HeadlessDialog
 * presses the request's headlessPress control through onCommand and returns that command's answer
 * only when it ends the dialog; otherwise, or with no control to press, it returns defaultAnswer.
 * Latin-1 text survives a round trip through UTF-8.
 */
#include "platform/dialog_sink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/latin1_text.h"

namespace {

using platform::DialogCommand;
using platform::DialogControlKind;
using platform::DialogControlState;

TEST(DialogSinkTest, HeadlessPressesTheTemplatesDefaultButton) {
    std::vector<DialogControlState> controls(2);
    controls[0] = {.kind = DialogControlKind::kButton, .id = 1, .text = "&Play"};
    controls[1] = {.kind = DialogControlKind::kButton, .id = 2050, .text = "&Options..."};
    std::vector<int> pressed;
    platform::DialogRequest request{.id = 4040, .title = "Game Paused", .text = "paused", .defaultAnswer = 9};
    request.controls = controls;
    // Every press is recorded, and only control 1 ends the dialog, so pressing 2050 shows a press
    // that leaves it open.
    request.onCommand = [&](int control) -> DialogCommand {
        pressed.push_back(control);
        return {.end = control == 1, .answer = 77};
    };
    request.headlessPress = 1;
    EXPECT_EQ(platform::HeadlessDialog(request), 77);
    // A press that leaves it open gives the default answer.
    request.headlessPress = 2050;
    EXPECT_EQ(platform::HeadlessDialog(request), 9);
    // No button to press: the default answer, no command.
    request.headlessPress = 0;
    EXPECT_EQ(platform::HeadlessDialog(request), 9);
    // The press of 0 left no record, so no command ran for it.
    EXPECT_EQ(pressed, (std::vector<int>{1, 2050}));
    // FindDialogControl returns a pointer into the given vector, or nullptr for an id it does not
    // hold.
    EXPECT_EQ(platform::FindDialogControl(controls, 2050), &controls[1]);
    EXPECT_EQ(platform::FindDialogControl(controls, 3), nullptr);
}

TEST(DialogSinkTest, EditedTextComesBackAsLatin1) {
    const std::string latin1 = "caf\xE9 \xFF";
    EXPECT_EQ(platform::Utf8ToLatin1(platform::Latin1ToUtf8(latin1)), latin1);
    // Beyond Latin-1, overlong and broken sequences: one '?' each.
    EXPECT_EQ(platform::Utf8ToLatin1("a\xE2\x82\xAC b\xC0\x80 c\xC3"), "a? b? c?");
}

}  // namespace
