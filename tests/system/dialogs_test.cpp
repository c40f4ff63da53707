/*
 * Checks the dialog layer. Templates are parsed from a small text format and held both in a
 * companion resource and in the program itself. They are shown through a replaceable platform sink
 * that the test kit records. ShowErrorDialog looks up a numbered template, substitutes the given
 * text for %s, and turns the button pressed and the check box into a number; ConfirmQuit,
 * ConfirmRestart and ShowExitNotice build on it. The fixture clears DisableQuitMessage and
 * afterwards restores the default build and the shipped companion text, so a test companion does
 * not reach later tests.
 */
#include "system/dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/build_profile.h"
#include "system/dialog_resources.h"
#include "system/settings.h"
#include "testkit/test_env.h"

namespace {

class DialogsTest : public testing::Test {
protected:
    void SetUp() override {
        SetGameSection("dlgtest");
        PutIniInt("DisableQuitMessage", 0);
        testkit::ClearDialogs();
    }
    void TearDown() override {
        SelectBuild(BuildId::k99r);
        LoadResourceCompanionText(CompanionResourceText());
        ResetSettings();
    }
};

// Both shipped texts must parse, and every dialog number the program shows must have a template.
TEST_F(DialogsTest, ShippedTemplatesHoldEveryNumberedDialog) {
    std::vector<DialogTemplate> companion, own;
    std::string error;
    ASSERT_TRUE(ParseDialogResources(CompanionResourceText(), &companion, &error)) << error;
    ASSERT_TRUE(ParseDialogResources(ProgramResourceText(), &own, &error)) << error;
    const int companionIds[] = {103, 104,  105,  106,  107,  108,  109,  110,  111, 112,
                                113, 114,  115,  116,  117,  118,  119,  120,  122, 123,
                                124, 4040, 4060, 4070, 4080, 4081, 4082, 4083, 4084,
                                // network play's wizard and its error boxes
                                102, 121, 4085, 4086, 4087, 4088, 4089, 4090, 4091, 4092, 4093};
    for (int id : companionIds) EXPECT_NE(CompanionDialog(id), nullptr) << id;
    // Every listed number was found and the counts agree, so the companion holds exactly these
    // dialogs.
    EXPECT_EQ(companion.size(), std::size(companionIds));
    for (int id : {122, 4020, 4085}) EXPECT_NE(ProgramDialog(id), nullptr) << id;
    // 4085 is the play-test notice among the program's own templates and a
    // network error box in the companion: two look-ups apart.
    ASSERT_NE(CompanionDialog(4085), nullptr);
    EXPECT_NE(CompanionDialog(4085), ProgramDialog(4085));
    EXPECT_NE(CompanionDialog(4085)->caption, ProgramDialog(4085)->caption);
    // Dialog 4060 is the one template here checked to be modeless.
    EXPECT_TRUE(CompanionDialog(4060)->modeless);
    EXPECT_EQ(CompanionDialog(119)->Control(1002)->text, "&Please don't show me this message again.");
}

TEST_F(DialogsTest, MalformedTextIsRefusedWhole) {
    struct Case {
        const char* name;
        const char* text;
    };
    // The refused texts include an unclosed quote, a missing or lone end, a control outside a
    // dialog, a repeated or nested dialog, an unknown word, a number of 0, a number too large or
    // with a letter after it, an unknown escape and extra words after "default".
    const Case cases[] = {
        {"text not closed", "dialog 5 \"A\"\n text 1001 \"abc\nend\n"},
        {"no end", "dialog 5 \"A\"\n button 1 \"OK\"\n"},
        {"control outside", "button 1 \"OK\"\n"},
        {"end alone", "end\n"},
        {"dialog twice", "dialog 5 \"A\"\nend\ndialog 5 \"B\"\nend\n"},
        {"nested", "dialog 5 \"A\"\ndialog 6 \"B\"\nend\nend\n"},
        {"unknown word", "dialog 5 \"A\"\n picture 3 \"x\"\nend\n"},
        {"number too large", "dialog 99999999 \"A\"\nend\n"},
        {"number not a number", "dialog 5x \"A\"\nend\n"},
        {"dialog number 0", "dialog 0 \"A\"\nend\n"},
        {"text missing", "dialog 5\nend\n"},
        {"bad escape", "dialog 5 \"a\\q\"\nend\n"},
        {"trailing words", "dialog 5 \"A\"\n button 1 \"OK\" default extra\nend\n"},
        {"icon without number", "dialog 5 \"A\"\n icon 1000\nend\n"},
    };
    // A refused text leaves the output empty and sets an error, so a partly valid text never
    // yields some of its templates.
    for (const Case& c : cases) {
        std::vector<DialogTemplate> out;
        std::string error;
        EXPECT_FALSE(ParseDialogResources(c.text, &out, &error)) << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    // One character over kMaxDialogText is enough for a refusal.
    std::string tooLong = "dialog 5 \"" + std::string(kMaxDialogText + 1, 'x') + "\"\nend\n";
    std::vector<DialogTemplate> out;
    std::string error;
    EXPECT_FALSE(ParseDialogResources(tooLong, &out, &error));
    // A refused companion is not loaded.
    EXPECT_FALSE(LoadResourceCompanionText("dialog 5 \"A\"\n"));
    EXPECT_FALSE(IsResourceCompanionLoaded());
}

TEST_F(DialogsTest, GenericDialogFillsItsFormat) {
    // Lines starting with # are skipped, CRLF endings are accepted, and inside quotes \" and \n
    // are escapes.
    ASSERT_TRUE(
        LoadResourceCompanionText("# comment\r\n"
                                  "dialog 200 \"Caption \\\"q\\\"\"\n"
                                  "  text 1001 \"Got %s, 100%% of %d\\nnext line\"\n"
                                  "  button 1 \"OK\" default\n"
                                  "end\n"
                                  "dialog 201 \"Question\"\n"
                                  "  text 1001 \"%s\"\n"
                                  "  button 1004 \"&Yes\" default\n"
                                  "  button 1005 \"&No\"\n"
                                  "end\n"));
    EXPECT_EQ(ShowErrorDialog(200, "a %s b"), 0);  // OK without a ticked box
    EXPECT_EQ(ShowErrorDialog(201, nullptr), 1);   // the default answer is Yes
    EXPECT_EQ(ShowErrorDialog(112, "gone"), -1);   // not in this companion
    ASSERT_EQ(testkit::Dialogs().size(), 2u);
    EXPECT_EQ(testkit::Dialogs()[0].title, "Caption \"q\"");
    // Only %s is replaced and %% becomes %; %d stays as written, and the substituted "a %s b" is
    // not scanned again.
    EXPECT_EQ(testkit::Dialogs()[0].text, "Got a %s b, 100% of %d\nnext line");
    // A null text fills %s with nothing.
    EXPECT_EQ(testkit::Dialogs()[1].text, "");

    // The text stops at 1023 characters.
    LoadResourceCompanionText(CompanionResourceText());
    testkit::ClearDialogs();
    ShowErrorDialog(112, std::string(2000, 'y').c_str());
    EXPECT_EQ(testkit::Dialogs()[0].text.size(), 1023u);
}

// With no companion loaded, the default build shows nothing and answers -1, while build k80 uses a
// template inside the program titled "Internal Error".
TEST_F(DialogsTest, OlderBuildsKeepTheTemplatesInTheProgram) {
    FreeResourceCompanion();
    EXPECT_EQ(ShowErrorDialog(112, "x"), -1);
    SelectBuild(BuildId::k80);
    ShowErrorDialog(112, "x");
    ASSERT_EQ(testkit::Dialogs().size(), 1u);
    EXPECT_EQ(testkit::Dialogs()[0].title, "Internal Error");
    EXPECT_EQ(testkit::Dialogs()[0].text, "Error: x");
}

TEST_F(DialogsTest, QuitAndRestartQuestions) {
    // Quit asks with dialog 123 and restart with 4084, each showing its question in brackets.
    EXPECT_TRUE(ConfirmQuit());  // the recording sink answers Yes, the default
    EXPECT_TRUE(ConfirmRestart());
    ASSERT_EQ(testkit::Dialogs().size(), 2u);
    EXPECT_EQ(testkit::Dialogs()[0].id, 123);
    EXPECT_EQ(testkit::Dialogs()[0].text, "[Do you want to quit this game?]");
    EXPECT_EQ(testkit::Dialogs()[1].id, 4084);
    EXPECT_EQ(testkit::Dialogs()[1].text, "[Do you want to restart this game?]");

    // SetDialogSink returns the sink it replaces, which is kept here to put the recording sink
    // back.
    platform::DialogSink recording =
        platform::SetDialogSink([](const platform::DialogRequest&) { return 0; });
    EXPECT_FALSE(ConfirmQuit());
    // With DisableQuitMessage set, no question is shown and quitting is always confirmed.
    PutIniInt("DisableQuitMessage", 1);
    EXPECT_TRUE(ConfirmQuit());  // no question at all
    platform::SetDialogSink(recording);
}

TEST_F(DialogsTest, PlayTestNoticeComesFromTheProgramAndClosesItself) {
    ShowExitNotice();
    ASSERT_EQ(testkit::Dialogs().size(), 1u);
    EXPECT_EQ(testkit::Dialogs()[0].title, "Die Die Dot Die");
    // The play-test notice closes itself after 5000 ms and has no check box.
    EXPECT_EQ(testkit::Dialogs()[0].closeAfterMs, 5000);
    EXPECT_EQ(testkit::Dialogs()[0].checkBoxText, "");
}

TEST_F(DialogsTest, CheckBoxComesFromTheTemplate) {
    const char* kDontShowAgain = "&Please don't show me this message again.";
    struct Case {
        int id;
        const char* checkBoxText;
    };
    const Case cases[] = {{114, kDontShowAgain}, {115, kDontShowAgain}, {119, kDontShowAgain},
                          {113, ""},             {123, ""},             {4084, ""}};
    // Templates 114, 115 and 119 carry the "don't show again" box, while 113, 123 and 4084 have
    // none.
    for (const Case& c : cases) {
        testkit::ClearDialogs();
        ShowErrorDialog(c.id, "x");
        ASSERT_EQ(testkit::Dialogs().size(), 1u) << c.id;
        EXPECT_EQ(testkit::Dialogs()[0].checkBoxText, c.checkBoxText) << c.id;
        EXPECT_EQ(testkit::Dialogs()[0].closeAfterMs, 0) << c.id;  // only the play-test notice closes itself
    }
}

// A sink that acts as a person would: ticks the check box or not, then
// presses the button with the given label, or closes the window (no label).
struct PersonAction {
    bool tick;
    const char* press;  // nullptr: the close box
};
// Read by PersonDialog; each case sets it before showing its dialog.
PersonAction g_person;

// Takes the close button when no label is given, otherwise the last button whose label matches. It
// returns that button's checked result only when the dialog has a check box and the person ticks
// it.
int PersonDialog(const platform::DialogRequest& r) {
    const platform::DialogButton* chosen = nullptr;
    if (!g_person.press) {
        if (r.closeButton) chosen = &*r.closeButton;
    } else {
        for (const platform::DialogButton& b : r.buttons)
            if (b.label == g_person.press) chosen = &b;
    }
    if (!chosen) return -100;  // no such button: fails the comparison below
    bool ticked = g_person.tick && !r.checkBoxText.empty();
    return ticked ? chosen->checkedResult : chosen->result;
}

TEST_F(DialogsTest, AnswerFollowsButtonAndCheckBox) {
    struct Case {
        int id;
        PersonAction action;
        int answer;
    };
    const Case cases[] = {
        {119, {true, "OK"}, 1},       // OK with the box ticked
        {119, {false, "OK"}, 0},      // OK alone
        {119, {true, nullptr}, 1},    // closing is Cancel, which counts the box too
        {119, {false, nullptr}, 0},
        {114, {true, "OK"}, 1},
        {113, {true, "OK"}, 0},       // no check box to tick
        {123, {false, "&Yes"}, 1},
        {123, {false, "&No"}, 0},
        {123, {false, nullptr}, 0},   // closing the quit question is no
        {4084, {false, "&Yes"}, 1},
        {4084, {false, "&No"}, 0},
    };
    // Every case goes through PersonDialog, and the recording sink is put back afterwards.
    platform::DialogSink recording = platform::SetDialogSink(PersonDialog);
    for (const Case& c : cases) {
        g_person = c.action;
        EXPECT_EQ(ShowErrorDialog(c.id, "x"), c.answer)
            << c.id << " tick " << c.action.tick << " press " << (c.action.press ? c.action.press : "close");
    }
    platform::SetDialogSink(recording);
}

// The dialog is centred across its owner's rectangle. With no owner, an owner reaching off the
// screen, or an owner smaller than the dialog, it is centred on the screen instead. For example,
// an owner 641 wide starting at x 100 gives x = 100 + (641 - 200) / 2 = 320.
TEST(CenterDialogTest, CentresAcrossItsOwnerAndFallsBackOnTheScreen) {
    struct Case {
        const char* name;
        int ownerLeft, ownerTop, ownerRight, ownerBottom;
        int x, y;
    };
    // A 200 x 100 dialog on a 1024 x 768 screen.
    const Case cases[] = {
        {"owner inside", 100, 100, 741, 581, 100 + 220, 100 + 95},
        {"no owner: the screen", 0, 0, 0, 0, 412, 167},
        {"owner off to the left", -900, 10, -100, 410, 412, 167},
        {"owner below the screen", 0, 700, 640, 1180, 412, 167},
        {"odd sizes truncate", 0, 0, 201, 103, 0, 0},
        {"owner smaller than the dialog", 10, 10, 110, 60, 412, 167},
    };
    for (const Case& c : cases) {
        // Fields in order: the dialog's width and height, the owner's left, top, right and bottom,
        // then the screen's width and height.
        platform::DialogGeometry g{200, 100, c.ownerLeft, c.ownerTop, c.ownerRight, c.ownerBottom, 1024, 768};
        platform::DialogPlace p = CenterDialog(g);
        EXPECT_EQ(p.x, c.x) << c.name;
        EXPECT_EQ(p.y, c.y) << c.name;
    }
}

}  // namespace
