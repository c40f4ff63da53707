/*
 * Checks the licence step of the registration program. The options file names a licence text. The
 * step is expected to show it only when that file exists as a regular file and the settings file
 * does not hold ShowLicenseAgain=0. Accepting writes that key, and rejecting stops the program.
 * The text's bytes are turned into display text. Filling the layout grows the template boxes to
 * fit the prologue and epilogue, and every text is cut at the file's size. Each case rewrites
 * game.inf through the fixture's Program and, where settings matter, clears the settings file
 * first.
 */
#include "frontend/register/license_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "testkit/fifo_guard.h"
#include "tests/frontend/register/register_fixture.h"

namespace {

using frontend::startup::LicenseAnswer;
using frontend::startup::LicenseLayout;

// The screen size only centres the dialog: the 424 x 410 template lands at x (1600 - 424) / 2 =
// 588 and y (1200 - 410) / 2 = 395.
constexpr int kScreenW = 1600, kScreenH = 1200;
// Six pixels a character, 16 a line: a dialog unit is 1.5 pixels across and
// 2 down.
const frontend::FixedWidthMeasurer kMeasurer(6, 16);

class LicenseDialogTest : public registertest::RegisterFixture {};

TEST_F(LicenseDialogTest, TheDialogShowsOnlyForAnExistingFileNotYetAccepted) {
    WriteFile("docs/licence.txt", "terms");
    // A folder that carries a text file's name, so a matching name alone cannot make it count as a
    // licence.
    std::filesystem::create_directories(disc + "/docs/folder.txt");
    ASSERT_TRUE(testkit::MakeFifo(disc + "/docs/fifo.txt"));
    struct Case {
        registertest::Options options;
        const char* showAgain;  // nullptr: not set
        bool shows;
    } cases[] = {
        {{{"LicenseTextFile", "docs\\licence.txt"}}, nullptr, true},
        {{{"LicenseTextFile", "DOCS/Licence.TXT"}}, "1", true},
        {{{"LicenseTextFile", "docs\\licence.txt"}}, "0", false},
        {{{"LicenseTextFile", "docs\\missing.txt"}}, nullptr, false},
        // Neither a folder nor a FIFO is a licence text: as missing.
        {{{"LicenseTextFile", "docs\\folder.txt"}}, nullptr, false},
        {{{"LicenseTextFile", "docs\\fifo.txt"}}, nullptr, false},
        {{}, nullptr, false},
    };
    for (const Case& c : cases) {
        // The settings file is removed for each case, so a ShowLicenseAgain put by an earlier case
        // cannot decide a later one.
        ClearSettings();
        if (c.showAgain) PutSetting("game", "ShowLicenseAgain", c.showAgain);
        const auto p = Program(c.options);
        // The lookup ignores case and slash direction, so "DOCS/Licence.TXT" finds
        // docs/licence.txt. With no ZvgamesSection, the key is read from section "game", the base
        // name, and only "0" hides the dialog.
        const std::optional<std::string> file = frontend::startup::LicenseFileToShow(p);
        EXPECT_EQ(file.has_value(), c.shows) << c.options.size() << (c.showAgain ? c.showAgain : "-");
        // Whatever spelling the option used, the answer maps to the file as it lies on disc.
        if (file) EXPECT_EQ(frontend::HostPathOf(*file), disc + "/docs/licence.txt");
    }
}

TEST_F(LicenseDialogTest, AcceptingWritesToTheSettingsSectionAndRejectingWritesNothing) {
    WriteFile("licence.txt", "terms");
    struct Case {
        registertest::Options options;
        std::optional<LicenseAnswer> answer;  // none: the dialog must not show
        bool mayGoOn;
        const char* written;  // ShowLicenseAgain in [shared] afterwards
    } cases[] = {
        {{{"LicenseTextFile", "licence.txt"}, {"ZvgamesSection", "shared"}}, LicenseAnswer::kAccept, true, "0"},
        {{{"LicenseTextFile", "licence.txt"}, {"ZvgamesSection", "shared"}}, LicenseAnswer::kReject, false, "?"},
        {{{"LicenseTextFile", "gone.txt"}, {"ZvgamesSection", "shared"}}, std::nullopt, true, "?"},
    };
    for (const Case& c : cases) {
        ClearSettings();
        const auto p = Program(c.options);
        bool shown = false;
        // The lambda stands in for the dialog and is called only when a file is due. Its kReject
        // fallback for the no-dialog case is never reached.
        const bool mayGoOn = frontend::startup::RunLicenseStep(p, [&](const std::string& file) {
            shown = true;
            EXPECT_EQ(frontend::HostPathOf(file), disc + "/licence.txt");
            return c.answer.value_or(LicenseAnswer::kReject);
        });
        // A missing file lets the program go on without asking. Only kAccept writes "0", and only
        // into the section named by ZvgamesSection; [game] stays untouched in every case.
        EXPECT_EQ(shown, c.answer.has_value());
        EXPECT_EQ(mayGoOn, c.mayGoOn);
        EXPECT_EQ(Setting("shared", "ShowLicenseAgain"), c.written);
        EXPECT_EQ(Setting("game", "ShowLicenseAgain"), "?");
    }
    // Accepted once, it does not show again.
    PutSetting("shared", "ShowLicenseAgain", "0");
    // With "0" in [shared], the lookup returns no file.
    EXPECT_FALSE(frontend::startup::LicenseFileToShow(
        Program({{"LicenseTextFile", "licence.txt"}, {"ZvgamesSection", "shared"}})));
}

TEST_F(LicenseDialogTest, TheLicenceTextShowsItsBytesAsText) {
    struct Case {
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"one\r\ntwo\r\n", "one\ntwo\n"},
        {std::string("cut\0here", 8), "cut"},
        {"lone\rcr\n\r\n", "lone\rcr\n\n"},
        {"\xe9t\xe9 \xff\x80", "\xc3\xa9t\xc3\xa9 \xc3\xbf\xc2\x80"},
        {"", ""},
    };
    // Expected rules: CR LF pairs become LF, the text ends at the first NUL byte, a lone CR stays,
    // and an empty file gives empty text.
    for (const Case& c : cases) EXPECT_EQ(frontend::startup::LicenseDisplayText(c.bytes), c.shown);
}

TEST_F(LicenseDialogTest, TheDialogGrowsWithItsTextsAndEveryTextIsCutAtTheFileSize) {
    const LicenseLayout tmpl = frontend::startup::LicenseTemplate(kMeasurer, kScreenW, kScreenH);
    // Template 129 in pixels.
    EXPECT_EQ(tmpl.dialog, (frontend::startup::Box{(kScreenW - 424) / 2, (kScreenH - 410) / 2, 424, 410}));
    EXPECT_EQ(tmpl.text, (frontend::startup::Box{10, 40, 403, 286}));
    EXPECT_EQ(tmpl.reject, (frontend::startup::Box{339, 368, 75, 28}));
    // 403 pixels hold 67 characters a line.
    const std::string word66a(66, 'a'), word66b(66, 'b');
    // At 6 pixels a character, 403 pixels hold 67, so 66 letters and a blank fill one line.
    // threeLines wraps to three lines (d = 2) and twoLines to two lines (e = 1).
    const std::string threeLines = word66a + " " + word66b + " tail";
    const std::string twoLines = word66a + " tail";
    const std::string longText(200, 'L');
    struct Case {
        const char* name;
        std::string licence;
        std::string prologue, epilogue;
        int d, e;  // growth of prologue and epilogue, in lines
        size_t cut;
    } cases[] = {
        {"one line each", std::string(500, 'x'), "short", "short", 0, 0, 500},
        {"a long prologue", std::string(500, 'x'), threeLines, "short", 2, 0, 500},
        {"both long", std::string(500, 'x'), threeLines, twoLines, 2, 1, 500},
        // Ten bytes of licence: every text is cut to ten characters.
        {"a ten-byte file", "0123456789", threeLines, twoLines, 0, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("licence.txt", c.licence);
        const auto p = Program({{"LicenseTextFile", "licence.txt"},
                                {"LicensePrologue", c.prologue},
                                {"LicenseEpilogue", c.epilogue},
                                {"LicenseAcceptText", longText},
                                {"LicenseRejectText", longText},
                                {"LicenseTitle", longText}});
        LicenseLayout l = tmpl;
        // In the ten-byte case, threeLines is cut to ten letters, which fit on one line, so
        // neither box grows.
        frontend::startup::FillLicenseText(l, p, frontend::WindowsText(disc + "/licence.txt"), kMeasurer, kScreenW,
                                           kScreenH);
        ASSERT_TRUE(l.filled);
        EXPECT_EQ(l.prologueText, c.prologue.substr(0, c.cut));
        EXPECT_EQ(l.epilogueText, c.epilogue.substr(0, c.cut));
        // The 200-character accept, reject and title texts are cut but never grow a box; only the
        // prologue and the epilogue do.
        EXPECT_EQ(l.acceptText, longText.substr(0, c.cut));
        EXPECT_EQ(l.rejectText, longText.substr(0, c.cut));
        EXPECT_EQ(l.title, longText.substr(0, c.cut));
        // The licence text itself is kept whole, not cut.
        EXPECT_EQ(l.licenseText, c.licence);
        // Growth is 16 pixels a line. For "both long", d = 32 and e = 16, so the dialog is 410 +
        // 48 = 458 high and recentred at y (1200 - 458) / 2 = 371.
        const int d = 16 * c.d, e = 16 * c.e;
        EXPECT_EQ(l.prologue, (frontend::startup::Box{tmpl.prologue.x, tmpl.prologue.y, 403, 16 + d}));
        EXPECT_EQ(l.text, (frontend::startup::Box{tmpl.text.x, tmpl.text.y + d, tmpl.text.w, tmpl.text.h}));
        EXPECT_EQ(l.epilogue, (frontend::startup::Box{tmpl.epilogue.x, tmpl.epilogue.y + d, 403, 16 + e}));
        EXPECT_EQ(l.accept.y, tmpl.accept.y + d + e);
        EXPECT_EQ(l.reject.y, tmpl.reject.y + d + e);
        EXPECT_EQ(l.accept.x, tmpl.accept.x);
        EXPECT_EQ(l.dialog.h, tmpl.dialog.h + d + e);
        EXPECT_EQ(l.dialog.y, (kScreenH - l.dialog.h) / 2);
        EXPECT_EQ(l.dialog.x, tmpl.dialog.x);
    }
}

TEST_F(LicenseDialogTest, AFileThatCannotBeReadLeavesTheTemplate) {
    std::filesystem::create_directories(disc + "/folder.txt");
    ASSERT_TRUE(testkit::MakeFifo(disc + "/fifo.txt"));
    for (const char* name : {"folder.txt", "fifo.txt"}) {
        testkit::FifoGuard guard(disc + "/fifo.txt");
        // LicenseTitle is set so that an empty title afterwards shows that no option text is taken
        // when the file cannot be read.
        const auto p = Program({{"LicenseTextFile", name}, {"LicenseTitle", "Title"}});
        const LicenseLayout tmpl = frontend::startup::LicenseTemplate(kMeasurer, kScreenW, kScreenH);
        LicenseLayout l = tmpl;
        frontend::startup::FillLicenseText(l, p, frontend::WindowsText(disc + "/" + name), kMeasurer, kScreenW,
                                           kScreenH);
        EXPECT_FALSE(guard.Freed()) << name;
        EXPECT_FALSE(l.filled) << name;
        EXPECT_EQ(l.title, "") << name;
        // An unreadable file leaves every box as in the template.
        EXPECT_EQ(l.dialog, tmpl.dialog) << name;
        EXPECT_EQ(l.accept, tmpl.accept) << name;
    }
}

}  // namespace
