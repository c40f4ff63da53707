/*
 * Tests that the debug number and string prompts and the general input dialog each show a scripted
 * dialog and answer with what its steps leave in the entry field. Before each call a test queues
 * steps with ScriptNextDialog, then checks the answer and the recorded dialogs. The fixture clears
 * recorded dialogs and queued scripts before each test, and scripts again after it, so no leftover
 * steps answer a later dialog.
 */
#include "system/input_dialog.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/dialog_sink.h"
#include "testkit/test_env.h"

namespace {

using platform::DialogControlState;
using testkit::Dialogs;
using testkit::DialogStep;
using testkit::ScriptNextDialog;

// Press and Type build the script steps that act on a control id.
DialogStep Press(int control) {
    return {DialogStep::kPress, control};
}
DialogStep Type(int control, std::string text) {
    return {DialogStep::kType, control, std::move(text)};
}

// Throwing instead of returning a fallback makes a missing control fail the test and name its id.
const DialogControlState& ControlOf(const testkit::ShownDialog& d, int id) {
    for (const DialogControlState& c : d.controls)
        if (c.id == id) return c;
    throw std::runtime_error("no control " + std::to_string(id));
}

class InputDialogTest : public testing::Test {
protected:
    void SetUp() override {
        testkit::ClearDialogs();
        testkit::ClearDialogScripts();
    }
    void TearDown() override { testkit::ClearDialogScripts(); }
};

TEST_F(InputDialogTest, DebugInputNumberAnswersTheEntryOr4660) {
    struct Case {
        std::vector<DialogStep> steps;
        int answer;
    };
    const Case cases[] = {
        {{Type(1000, "12"), Press(1)}, 12},
        {{Type(1000, "-7"), Press(1)}, -7},
        {{Press(1)}, kDebugInputCancelled},                    // OK on an empty entry
        {{Type(1000, "12"), Press(2)}, kDebugInputCancelled},  // Cancel
        {{}, kDebugInputCancelled},                            // headless: Cancel
    };
    for (const Case& c : cases) {
        // Clearing per case keeps Dialogs() to this case's one dialog.
        testkit::ClearDialogs();
        ScriptNextDialog(c.steps);
        EXPECT_EQ(DebugInputNumber("Variable %d = %d.  Change to?", 3, 4), c.answer);
        ASSERT_EQ(Dialogs().size(), 1u);
        EXPECT_EQ(Dialogs()[0].id, 4020);
        EXPECT_EQ(Dialogs()[0].title, "Debugging Input Number");
        EXPECT_EQ(ControlOf(Dialogs()[0], 1001).text, "Variable 3 = 4.  Change to?");
        EXPECT_EQ(ControlOf(Dialogs()[0], 1000).text, "");
    }
    ScriptNextDialog({Type(1000, "room"), Press(1)});
    EXPECT_EQ(DebugInputString("Goto %s?", "room"), "room");
    EXPECT_EQ(Dialogs().back().title, "Debugging Input String");
    // No steps are queued, so the dialog is cancelled and the answer is empty.
    EXPECT_EQ(DebugInputString("Goto?"), "");
}

TEST_F(InputDialogTest, InputDialogCutsEveryTextToItsBuffer) {
    const std::string longCaption(400, 'c'), longPrompt(400, 'p');
    char text[300] = "start";
    ScriptNextDialog({Type(1000, std::string(200, 't')), Press(1)});
    EXPECT_EQ(InputDialog(longCaption.c_str(), longPrompt.c_str(), text, sizeof text), 1);
    // A 300-byte buffer still gets only 126 of the 200 typed characters, so the entry's own limit
    // cuts first.
    EXPECT_EQ(std::string(text), std::string(126, 't'));
    const testkit::ShownDialog& d = Dialogs()[0];
    EXPECT_EQ(d.title, std::string(259, 'c'));
    EXPECT_EQ(ControlOf(d, 1001).text, std::string(255, 'p'));
    EXPECT_EQ(ControlOf(d, 1000).text, "start");
    // A quarter of the free height down the screen, whatever its owner.
    EXPECT_EQ(d.place.x, (1024 - 300) / 2);
    // (768 - 200) / 4 gives 142.
    EXPECT_EQ(d.place.y, (768 - 200) / 4);

    // The caller's buffer bounds the copy as well; Cancel leaves it.
    char small[5] = "abc";
    ScriptNextDialog({Type(1000, "123456"), Press(1)});
    EXPECT_EQ(InputDialog("c", "p", small, sizeof small), 1);
    // With 5 bytes, "123456" keeps four characters plus the terminator.
    EXPECT_STREQ(small, "1234");
    ScriptNextDialog({Type(1000, "zz"), Press(2)});
    EXPECT_EQ(InputDialog("c", "p", small, sizeof small), 0);
    EXPECT_STREQ(small, "1234");
}

}  // namespace
