/*
 * Checks the startup dialog of the registration program. It shows a picture on top, then one row
 * holding the check box, an optional registration button and the OK button. The caption of that OK
 * button switches between a before and an after text as the box is ticked. Layout is worked out
 * from a template with a fixed-width measurer, and the dialog is recentred on the screen after
 * each change. StartupDialog keeps the ticked state. The registration button ticks it only when
 * the opener reports success, and OnDestroy writes ShowStartupAgain=0 to the settings section only
 * if the box is ticked at that time.
 */
#include "frontend/register/startup_dialog.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/frontend/register/register_fixture.h"

namespace {

using frontend::TextSize;
using frontend::startup::Box;
using frontend::startup::StartupDialog;
using frontend::startup::StartupLayout;

constexpr int kScreenW = 1600, kScreenH = 1200;
// Six pixels a character, 16 a line. Template 132 then puts the picture at
// 9,12 (the margins), the check box at 222 x 20 and the buttons at 28 high,
// so that a caption of n characters makes a button 6n + 18 wide.
const frontend::FixedWidthMeasurer kMeasurer(6, 16);

class StartupDialogTest : public registertest::RegisterFixture {};

// First case traced: "Register" (8 characters) makes a 66-wide button and "OK" a 30-wide one. The
// row is 336, wider than the 300 picture, so the dialog is 336 + 2 * 9 = 354 wide with the row at
// the margin 9. Its height is 12 + 100 + 12 + 28 + 12 = 164.
TEST_F(StartupDialogTest, TheRowIsCentredBelowThePictureWithGapsOfTheMargin) {
    struct Case {
        const char* name;
        std::optional<TextSize> picture;
        std::string reg, ok;
        int width, height;      // the dialog's client area
        int checkX, checkY;     // the check box
        int regX, okX, rowTop;  // the buttons
    } cases[] = {
        // Row: 222 + 9 + 66 + 9 + 30 = 336, 28 high; the picture below it.
        {"picture and registration button", TextSize{300, 100}, "Register", "OK", 354, 164, 9, 128, 240, 315, 124},
        // Row: 222 + 9 + 30 = 261, narrower than the picture.
        {"no registration button", TextSize{300, 100}, "", "OK", 318, 164, 28, 128, -1, 259, 124},
        {"no picture", std::nullopt, "Register", "OK", 354, 52, 9, 16, 240, 315, 12},
        {"neither", std::nullopt, "", "OK", 279, 52, 9, 16, -1, 240, 12},
        // A caption of 60 characters: the row (609) is wider than the
        // picture and widens the dialog.
        {"long caption", TextSize{200, 50}, "", std::string(60, 'c'), 627, 114, 9, 78, -1, 240, 74},
        {"wide picture", TextSize{600, 80}, "Register", "OK", 618, 144, 141, 108, 372, 447, 104},
    };
    // When the picture is wider, the row is centred under it. With no registration button the
    // dialog is 300 + 18 = 318 wide, the row starts at (318 - 261) / 2 = 28 by integer division,
    // and OK sits at 28 + 222 + 9 = 259. The 20-high box sits 4 below the row top, so 124 gives
    // 128.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartupLayout l = frontend::startup::StartupTemplate(kMeasurer, kScreenW, kScreenH);
        frontend::startup::LayoutStartupDialog(l, kMeasurer, c.picture, c.reg, c.ok, kScreenW, kScreenH);
        EXPECT_EQ(l.dialog, (Box{(kScreenW - c.width) / 2, (kScreenH - c.height) / 2, c.width, c.height}));
        EXPECT_EQ(l.pictureShown, c.picture.has_value());
        if (c.picture) EXPECT_EQ(l.picture, (Box{9, 12, c.picture->width, c.picture->height}));
        EXPECT_EQ(l.check, (Box{c.checkX, c.checkY, 222, 20}));
        // A regX of -1 marks the cases with an empty registration caption, where the button is
        // hidden.
        EXPECT_EQ(l.regShown, c.regX >= 0);
        if (c.regX >= 0) EXPECT_EQ(l.reg, (Box{c.regX, c.rowTop, 6 * static_cast<int>(c.reg.size()) + 18, 28}));
        EXPECT_EQ(l.ok, (Box{c.okX, c.rowTop, 6 * static_cast<int>(c.ok.size()) + 18, 28}));
        EXPECT_EQ(l.okText, c.ok);
    }
}

TEST_F(StartupDialogTest, TheRegistrationButtonTicksTheBoxOnlyWhenTheOpeningSucceeds) {
    struct Case {
        const char* name;
        const char* url;
        bool opens;
        bool called, ticked;
        const char* written;
    } cases[] = {
        {"opened", "https://example.org/reg?a=1&b=$x", true, true, true, "0"},
        {"failed", "https://example.org/reg", false, true, false, "?"},
        {"no address", "", true, false, false, "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearSettings();
        const auto p = Program({{"RegButtonText", "Register now"},
                                {"RegButtonURL", c.url},
                                {"OkButtonTextBefore", "OK"},
                                {"OkButtonTextAfter", "Start the game"},
                                {"ZvgamesSection", "shared"}});
        StartupDialog dialog(p, kMeasurer, TextSize{300, 100}, kScreenW, kScreenH);
        const StartupLayout before = dialog.Layout();
        EXPECT_EQ(before.okText, "OK");
        std::vector<std::string> opened;
        // The opener receives RegButtonURL unchanged, "&" and "$" included. An empty URL means it
        // is never called, and the box is ticked only when it returns true.
        dialog.OnRegButton([&](std::string_view target) {
            opened.emplace_back(target);
            return c.opens;
        });
        EXPECT_EQ(opened, c.called ? std::vector<std::string>{c.url} : std::vector<std::string>{});
        EXPECT_EQ(dialog.Ticked(), c.ticked);
        if (c.ticked) {
            EXPECT_EQ(dialog.Layout().okText, "Start the game");
            // "Start the game" has 14 characters, so the button is 6 * 14 + 18 = 102 wide, and the
            // longer row widens the dialog.
            EXPECT_EQ(dialog.Layout().ok.w, 6 * 14 + 18);
            EXPECT_GT(dialog.Layout().dialog.w, before.dialog.w);
        } else {
            EXPECT_EQ(dialog.Layout().okText, "OK");
            EXPECT_EQ(dialog.Layout().dialog, before.dialog);
        }
        // ShowStartupAgain is checked only after OnDestroy, since closing is what writes it.
        dialog.OnDestroy();
        EXPECT_EQ(Setting("shared", "ShowStartupAgain"), c.written);
    }
}

TEST_F(StartupDialogTest, TheCheckBoxSwitchesTheOkCaptionAndDecidesWhatClosingWrites) {
    struct Case {
        std::vector<bool> clicks;
        const char* ok;
        const char* written;
    } cases[] = {
        {{}, "Before", "?"},
        {{true}, "After", "0"},
        {{true, false}, "Before", "?"},
    };
    for (const Case& c : cases) {
        ClearSettings();
        const auto p = Program({{"OkButtonTextBefore", "Before"}, {"OkButtonTextAfter", "After"}});
        StartupDialog dialog(p, kMeasurer, std::nullopt, kScreenW, kScreenH);
        // Each call sets the box to the given state, so unticking brings back the Before caption
        // and closing then writes nothing. Without ZvgamesSection, writes go to [game].
        for (bool ticked : c.clicks) dialog.OnCheckBox(ticked);
        EXPECT_EQ(dialog.Layout().okText, c.ok);
        // No RegButtonText option is given, so no registration button shows.
        EXPECT_FALSE(dialog.Layout().regShown);
        dialog.OnDestroy();
        EXPECT_EQ(Setting("game", "ShowStartupAgain"), c.written);
    }
}

TEST_F(StartupDialogTest, TheStepAndItsPictureFollowTheSettingsAndOptions) {
    struct Case {
        const char* showAgain;
        bool shows;
    } cases[] = {{nullptr, true}, {"1", true}, {"0", false}, {"2", true}};
    for (const Case& c : cases) {
        ClearSettings();
        if (c.showAgain) PutSetting("game", "ShowStartupAgain", c.showAgain);
        // Only "0" hides the dialog; "2" shows it like "1" or an unset key.
        EXPECT_EQ(frontend::startup::StartupDialogShows(Program({})), c.shows);
    }
    EXPECT_EQ(frontend::startup::StartupPicturePath(Program({})), "");
    // No Bitmap option gives an empty path. Otherwise the path is joined to the folder and its
    // slashes become backslashes.
    EXPECT_EQ(frontend::startup::StartupPicturePath(Program({{"Bitmap", "pics/start.pcx"}})),
              frontend::WindowsText(disc) + "\\pics\\start.pcx");
    // Texts are cut at their lengths.
    const auto p = Program({{"RegButtonText", std::string(200, 'r')}, {"OkButtonTextBefore", std::string(200, 'o')}});
    StartupDialog dialog(p, kMeasurer, std::nullopt, kScreenW, kScreenH);
    // Captions of 200 characters are kept to their first 127.
    EXPECT_EQ(dialog.Layout().regText, std::string(127, 'r'));
    EXPECT_EQ(dialog.Layout().okText, std::string(127, 'o'));
}

}  // namespace
