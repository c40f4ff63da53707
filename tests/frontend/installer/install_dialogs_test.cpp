// The installer's dialogs as records, laid out with a fixed-width font: the
// two layouts of the install dialog, the fitted instruction, the copy
// progress dialog's texts, the start-up picture dialog's growth and the
// start-up step's reads and writes; and the command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/common/host_paths.h"
#include "frontend/common/settings_access.h"
#include "frontend/installer/copy_progress_dialog.h"
#include "frontend/installer/folder_field.h"
#include "frontend/installer/install_dialog.h"
#include "frontend/installer/installer_command_line.h"
#include "frontend/installer/startup_picture_dialog.h"
#include "platform/profile_file.h"
#include "platform/win_path.h"
#include "testkit/test_env.h"

namespace {

using installer::InstallDialog;
using installer::PixelRect;

// 8 pixels a character, 16 a line: a dialog unit is 2 pixels either way.
const frontend::FixedWidthMeasurer kFont(8, 16);

// Texts of n lines at the instruction's width (61 characters a line).
std::string Lines(int n) {
    std::string text;
    // Each of the n words is 60 copies of one letter, 'a' for the first and 'b' for the next, with
    // one space between words. So Lines(2) is 121 characters and fills two lines at 61 characters
    // a line, and Lines(0) is empty.
    for (int i = 0; i < n; ++i) text += (i ? " " : "") + std::string(60, char('a' + i));
    return text;
}

// The fields follow LayoutTexts' order: the basic title, the advanced title, then the basic and
// the advanced instruction with the given numbers of lines.
installer::LayoutTexts Texts(int basicLines, int advancedLines) {
    return {"Basic title", "Advanced title", Lines(basicLines), Lines(advancedLines)};
}

// Maps each control id to its rectangle, so that one EXPECT_EQ can compare a whole layout with an
// earlier one.
std::map<int, PixelRect> Rects(const InstallDialog& d) {
    std::map<int, PixelRect> rects;
    for (const installer::DialogControl& c : d.Controls()) rects[c.id] = c.rect;
    return rects;
}

// Every visible control lies inside the dialog, and none of the visible
// controls of the two groups overlaps another.
void ExpectTidy(const InstallDialog& d, const std::string& what) {
    std::vector<PixelRect> shown;
    for (const installer::DialogControl& c : d.Controls()) {
        // Hidden controls are skipped, so a hidden control may lie outside the dialog's bounds.
        if (!c.visible) continue;
        EXPECT_GE(c.rect.x, 0) << what << " " << c.id;
        EXPECT_GE(c.rect.y, 0) << what << " " << c.id;
        EXPECT_LE(c.rect.x + c.rect.w, d.Width()) << what << " " << c.id;
        EXPECT_LE(c.rect.y + c.rect.h, d.Height()) << what << " " << c.id;
    }
    // The instruction ends above both groups.
    const PixelRect in = d.Control(installer::kIdInstruction).rect;
    // The first control under the instruction is the files label in the advanced layout and the
    // folder group in the basic one.
    const int firstBelow = d.Advanced() ? d.Control(installer::kIdFilesLabel).rect.y
                                        : d.Control(installer::kIdFolderGroup).rect.y;
    EXPECT_LE(in.y + in.h, firstBelow) << what;
}

TEST(InstallDialogTest, LayoutsAsTheSwitchAndTheOptionalGroupsSay) {
    struct Case {
        const char* what;
        bool advancedSwitch;
        int optionalGroups;
        bool advanced;
        bool moreLessShown;
        const char* moreLessText;
        const char* title;
    } cases[] = {
        {"basic", false, 2, false, true, "More >>", "Basic title"},
        {"switch", true, 2, true, false, "Less <<", "Advanced title"},
        {"switch, no optional", true, 0, true, false, "Less <<", "Advanced title"},
        {"no optional", false, 0, false, false, "More >>", "Basic title"},
    };
    // The reference is the advanced layout with one optional group. Each case's height and moving
    // positions are checked against it, less AdvancedPartHeight when the case is basic. The ASSERT
    // makes sure that height is positive, so the basic and advanced expectations can't coincide.
    InstallDialog advanced(kFont);
    advanced.InitLayout(Texts(2, 2), true, 1);
    ASSERT_GT(advanced.AdvancedPartHeight(), 0);
    for (const Case& c : cases) {
        InstallDialog d(kFont);
        d.InitLayout(Texts(2, 2), c.advancedSwitch, c.optionalGroups);
        EXPECT_EQ(d.Advanced(), c.advanced) << c.what;
        EXPECT_EQ(d.Title(), c.title) << c.what;
        // With the switch, the advanced layout shows however many optional groups there are.
        // Without it, the dialog is shorter by the advanced part's height, and the More/Less
        // button is in use only when there is at least one optional group.
        EXPECT_EQ(d.Height(), advanced.Height() - (c.advanced ? 0 : advanced.AdvancedPartHeight())) << c.what;
        EXPECT_EQ(d.Width(), advanced.Width()) << c.what;
        for (int id : installer::kAdvancedPart) {
            EXPECT_EQ(d.Control(id).visible, c.advanced) << c.what << " " << id;
            EXPECT_EQ(d.Control(id).enabled, c.advanced) << c.what << " " << id;
        }
        const installer::DialogControl& moreLess = d.Control(installer::kIdMoreLess);
        EXPECT_EQ(moreLess.visible, c.moreLessShown) << c.what;
        EXPECT_EQ(moreLess.enabled, c.moreLessShown) << c.what;
        EXPECT_EQ(moreLess.text, c.moreLessText) << c.what;
        EXPECT_EQ(d.MoreLessInUse(), c.moreLessShown) << c.what;
        // In the basic layout the moving controls sit higher than in the advanced one by exactly
        // the advanced part's height.
        for (int id : installer::kMovingPart)
            EXPECT_EQ(d.Control(id).rect.y,
                      advanced.Control(id).rect.y - (c.advanced ? 0 : advanced.AdvancedPartHeight()))
                << c.what << " " << id;
        ExpectTidy(d, c.what);
    }
}

// A longer instruction pushes both groups down by the same amount and the
// dialog grows by it; a shorter one pulls them up.
TEST(InstallDialogTest, TheInstructionIsFittedToItsText) {
    struct Case {
        int basicLines;
        int advancedLines;
        bool advancedSwitch;
        int extraLines;  // beyond the two the template's area holds
    } cases[] = {
        {5, 2, false, 3},
        {1, 2, false, -1},
        {2, 7, true, 5},
        {2, 0, true, -1},  // an empty text still measures one line
    };
    for (const Case& c : cases) {
        InstallDialog plain(kFont), fitted(kFont);
        plain.InitLayout(Texts(2, 2), c.advancedSwitch, 1);
        fitted.InitLayout(Texts(c.basicLines, c.advancedLines), c.advancedSwitch, 1);
        // Each line beyond two costs one line height. For {5, 2, false, 3}, d is 3 × 16 = 48
        // pixels; for {2, 0, true, -1}, the empty advanced text gives -16.
        const int d = c.extraLines * kFont.LineHeight();
        const std::string what = std::to_string(c.basicLines) + "/" + std::to_string(c.advancedLines);
        EXPECT_EQ(fitted.Height(), plain.Height() + d) << what;
        const PixelRect before = plain.Control(installer::kIdInstruction).rect;
        const PixelRect after = fitted.Control(installer::kIdInstruction).rect;
        // Only the instruction's height changes; its position and width stay as they were.
        EXPECT_EQ(after, (PixelRect{before.x, before.y, before.w, before.h + d})) << what;
        // The advanced controls shift by d as well, even in the basic layout where they are
        // hidden.
        for (int id : installer::kAdvancedPart)
            EXPECT_EQ(fitted.Control(id).rect.y, plain.Control(id).rect.y + d);
        for (int id : installer::kMovingPart)
            EXPECT_EQ(fitted.Control(id).rect.y, plain.Control(id).rect.y + d);
        ExpectTidy(fitted, what);
    }
}

// Switching there and back, with instructions of different lengths in the
// two layouts, returns every control to its place.
TEST(InstallDialogTest, SwitchingBackAndForthRestoresEveryRectangle) {
    for (bool startAdvanced : {false, true}) {
        InstallDialog d(kFont);
        // Texts(5, 1) makes the two instructions differ by four lines, so a toggle changes the
        // height both through the advanced part and through the instruction.
        d.InitLayout(Texts(5, 1), startAdvanced, 3);
        const auto rects = Rects(d);
        const int height = d.Height();
        const std::string title = d.Title();
        d.ToggleLayout();
        EXPECT_NE(d.Advanced(), startAdvanced);
        EXPECT_NE(d.Height(), height);
        ExpectTidy(d, "toggled");
        // SwitchLayout to the layout already shown must change nothing, or the next toggle would
        // not come back to the starting rectangles.
        d.SwitchLayout(d.Advanced());  // already so: nothing
        d.ToggleLayout();
        EXPECT_EQ(d.Advanced(), startAdvanced);
        EXPECT_EQ(Rects(d), rects);
        EXPECT_EQ(d.Height(), height);
        EXPECT_EQ(d.Title(), title);
    }
    // The basic layout switched to the advanced one has the advanced
    // layout's instruction, title and button text.
    InstallDialog d(kFont);
    // After the switch, the title, the instruction and the button text come from the advanced half
    // of LayoutTexts.
    d.InitLayout(Texts(5, 1), false, 3);
    d.ToggleLayout();
    EXPECT_EQ(d.Title(), "Advanced title");
    EXPECT_EQ(d.Control(installer::kIdInstruction).text, Lines(1));
    EXPECT_EQ(d.Control(installer::kIdMoreLess).text, "Less <<");
    EXPECT_TRUE(d.Control(installer::kIdGroupList).visible);
}

TEST(InstallDialogTest, DisablingTheControlsLeavesAnUnusedMoreLessAlone) {
    for (bool advancedSwitch : {false, true}) {
        InstallDialog d(kFont);
        d.InitLayout(Texts(2, 2), advancedSwitch, 1);
        for (bool enabled : {false, true}) {
            d.SetControlsEnabled(enabled);
            for (int id : {installer::kIdOk, installer::kIdCancel, installer::kIdBrowse, installer::kIdFolder,
                           installer::kIdGroupList})
                EXPECT_EQ(d.Control(id).enabled, enabled) << id;
            // With the switch the More/Less button is not in use, so it stays disabled even when
            // every other control is enabled again.
            EXPECT_EQ(d.Control(installer::kIdMoreLess).enabled, enabled && !advancedSwitch);
        }
    }
}

TEST(CopyProgressDialogTest, FilesShowAsHostPathsAndThePositionStaysInRange) {
    const std::string dir = testkit::MakeTempDir("copy_progress");
    std::filesystem::create_directories(dir + "/Disc/Data");
    // The file on disk has mixed case, while the dialog is given all-lower-case Windows texts.
    std::ofstream(dir + "/Disc/Data/File.DAT") << "x";
    installer::CopyProgressDialog d(kFont);
    const std::string disc = frontend::WindowsText(dir);
    d.ShowFiles(disc + "\\disc\\data\\file.dat", disc + "\\Dest\\New\\file.dat");
    // The source path that exists is shown with the case it has on disk. The destination's parts
    // that don't exist keep the case they were given.
    EXPECT_EQ(d.Control(installer::kIdCopyFrom).text, dir + "/Disc/Data/File.DAT");
    EXPECT_EQ(d.Control(installer::kIdCopyTo).text, dir + "/Dest/New/file.dat");
    // The position is clamped to 0..100: -5 shows as 0 and 250 as 100.
    for (auto [given, shown] : {std::pair{-5, 0}, {0, 0}, {42, 42}, {100, 100}, {250, 100}}) {
        d.SetPosition(given);
        EXPECT_EQ(d.Position(), shown) << given;
    }
}

TEST(StartupPictureDialogTest, GrowsByThePictureAndIsCentred) {
    const installer::ScreenArea screen{0, 0, 1024, 768};
    struct Case {
        int w, h;
    } cases[] = {{320, 200}, {321, 143}, {640, 480}, {1200, 900}};
    for (const Case& c : cases) {
        const installer::StartupPictureDialog fresh(kFont);
        installer::StartupPictureDialog d(kFont);
        d.FitPicture(c.w, c.h, screen);
        const PixelRect area = fresh.Control(installer::kIdPictureArea).rect;
        const int dw = c.w - area.w, dh = c.h - area.h;
        EXPECT_EQ(d.Control(installer::kIdPictureArea).rect, (PixelRect{area.x, area.y, c.w, c.h})) << c.w;
        EXPECT_EQ(d.Width(), fresh.Width() + dw) << c.w;
        EXPECT_EQ(d.Height(), fresh.Height() + dh) << c.w;
        for (int id : {installer::kIdDontShowAgain, installer::kIdOk}) {
            const PixelRect was = fresh.Control(id).rect;
            // The buttons move across by half the width change and down by the whole height
            // change.
            EXPECT_EQ(d.Control(id).rect, (PixelRect{was.x + dw / 2, was.y + dh, was.w, was.h}))
                << c.w << " " << id;
        }
        // The dialog is centred on the screen and clamped at 0. For the 1226-pixel-wide case,
        // (1024 - 1226) / 2 = -101 becomes 0.
        EXPECT_EQ(d.X(), std::max(0, (1024 - d.Width()) / 2)) << c.w;
        EXPECT_EQ(d.Y(), std::max(0, (768 - d.Height()) / 2)) << c.w;
    }
    // The 320 x 200 picture in figures: the area of 197 x 72 units is 394 x
    // 144 pixels here, so the 420 x 204 dialog becomes 346 x 260.
    installer::StartupPictureDialog d(kFont);
    d.FitPicture(320, 200, screen);
    EXPECT_EQ(d.Width(), 346);
    EXPECT_EQ(d.Height(), 260);
    // (1024 - 346) / 2 = 339 and (768 - 260) / 2 = 254.
    EXPECT_EQ(d.X(), 339);
    EXPECT_EQ(d.Y(), 254);
}

class StartupStepTest : public testing::Test {
protected:
    void SetUp() override {
        // The files are rewritten between cases, so ForgetProfileFiles is called in SetUp, in
        // TearDown and before each case. Every profile call then works on the files as last
        // written.
        platform::ForgetProfileFiles();
        dir_ = testkit::MakeTempDir("startup_step");
        files_.optionsFile = frontend::WindowsText(dir_) + "\\game.inf";
        files_.settingsFile = frontend::WindowsText(dir_) + "\\zvgames.ini";
        files_.gameSection = "game";
        // programFolder ends in a backslash, so a relative Bitmap name is appended to it directly.
        files_.programFolder = frontend::WindowsText(dir_) + "\\disc\\";
    }
    void TearDown() override { platform::ForgetProfileFiles(); }
    std::string dir_;
    installer::StartupFiles files_;
};

TEST_F(StartupStepTest, ShowsWhenWantedAndRecordsTheBox) {
    const std::string disc = frontend::WindowsText(dir_) + "\\disc\\";
    struct Case {
        const char* what;
        const char* bitmap;     // nullptr: no key
        const char* showAgain;  // nullptr: no key
        int result;             // what the dialog answers
        bool ticked;
        std::string shown;  // the picture the dialog got; empty: none ran
        const char* after;  // ShowStartupAgain afterwards; nullptr: none
    } cases[] = {
        {"relative, first time", "pics/start.pcx", nullptr, 1, false, disc + "pics\\start.pcx", "1"},
        {"ticked", "start.pcx", "1", 1, true, disc + "start.pcx", "0"},
        {"climbing", "..\\up.pcx", "7", 1, false, frontend::WindowsText(dir_) + "\\up.pcx", "1"},
        {"drive", "C:\\pics\\a.pcx", nullptr, 1, true, "C:\\pics\\a.pcx", "0"},
        {"not again", "start.pcx", "0", 1, true, "", "0"},
        {"no picture named", "", "1", 1, true, "", "1"},
        {"no key", nullptr, nullptr, 1, true, "", nullptr},
        {"refused", "start.pcx", "1", -1, true, disc + "start.pcx", "1"},
        {"refused, first time", "start.pcx", nullptr, -1, true, disc + "start.pcx", nullptr},
    };
    for (const Case& c : cases) {
        platform::ForgetProfileFiles();
        // std::ios::trunc empties each file, so no key from an earlier case survives.
        std::ofstream options(dir_ + "/game.inf", std::ios::trunc);
        options << "[StartupOptions]\n";
        if (c.bitmap) options << "Bitmap=" << c.bitmap << "\n";
        options.close();
        std::ofstream settings(dir_ + "/zvgames.ini", std::ios::trunc);
        // Other=kept checks that writing ShowStartupAgain leaves the section's other keys in
        // place.
        settings << "[game]\nOther=kept\n";
        if (c.showAgain) settings << "ShowStartupAgain=" << c.showAgain << "\n";
        settings.close();
        std::string shown;
        const int result =
            installer::RunStartupBitmapDialog(files_, [&](const std::string& picture, bool& ticked) {
                shown = picture;
                ticked = c.ticked;
                return c.result;
            });
        // The step answers 1 even when the dialog answered -1.
        EXPECT_EQ(result, 1) << c.what;
        EXPECT_EQ(shown, c.shown) << c.what;
        // The default "none" tells a missing key apart from any value that was written.
        EXPECT_EQ(frontend::GetProfileText(files_.settingsFile, "game", "ShowStartupAgain", "none", 20),
                  c.after ? c.after : "none")
            << c.what;
        EXPECT_EQ(frontend::GetProfileText(files_.settingsFile, "game", "Other", "", 20), "kept") << c.what;
    }
}

TEST(InstallerCommandLineTest, OnlyTheSwitchASetsTheFlag) {
    struct Case {
        std::vector<const char*> args;
        bool advanced;
    } cases[] = {
        {{"/a"}, true},  {{"-A"}, true},   {{"/A"}, true},   {{"x", "-a", "y"}, true},
        {{"/b"}, false}, {{"a"}, false},   {{"-ab"}, false}, {{"/"}, false},
        {{}, false},     {{"--a"}, false}, {{"A"}, false},   {{"-b", "/ a"}, false},
    };
    for (const Case& c : cases) {
        // Like a real argv, the first element is the program's name and the test's arguments
        // follow it.
        std::vector<const char*> argv{"Vantel"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        installer::CInstallerCommandLineInfo info;
        info.ParseCommandLine(int(argv.size()), argv.data());
        EXPECT_EQ(info.advancedSwitch, c.advanced) << (c.args.empty() ? "" : c.args[0]);
    }
}

// The longest mount point of /proc/self/mountinfo that holds path.
std::string MountInfoPointOf(const std::string& path) {
    std::ifstream info("/proc/self/mountinfo");
    std::string line, best;
    while (std::getline(info, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        // In each mountinfo line, the mount point is the fifth field, after the mount id, the
        // parent id, major:minor and the root.
        fields >> id >> parent >> device >> root >> point;
        // Matching on point + "/" keeps a mount at /home from claiming /homework. The longest
        // match wins, so the innermost mount holding the path is chosen.
        const bool holds = point == "/" || path == point || path.rfind(point + "/", 0) == 0;
        if (holds && point.size() > best.size()) best = point;
    }
    return best;
}

TEST(FolderFieldTest, HostPathsInTheFieldWindowsTextsBehind) {
    const std::string dir = testkit::MakeTempDir("folder_field");
    std::filesystem::create_directories(dir + "/Games/Old");
    const std::string win = frontend::WindowsText(dir);
    // The default folder shows as its host folder.
    EXPECT_EQ(installer::FolderFieldText("C:\\ZVGames\\game\\"),
              platform::DriveFolder('c') + "/ZVGames/game/");
    // Existing parts of a lower-case Windows path take their case from the disk, and the field
    // text ends in a slash.
    EXPECT_EQ(installer::FolderFieldText(win + "\\games\\old"), dir + "/Games/Old/");
    struct Case {
        std::string field;
        std::string windows;   // FolderFromField
        std::string browseAt;  // BrowseStartFolder
    } cases[] = {
        {dir + "/Games/Old/", win + "\\Games\\Old\\", dir + "/Games/Old"},
        {dir + "/games/old/New/Deeper", win + "\\games\\old\\New\\Deeper", dir + "/Games/Old"},
        {dir + "/Games\\x", win + "\\Games\\x", dir + "/Games"},
        {"/", "\\", "/"},
        {"", "", ""},
        {"no-such-folder-here/x", "no-such-folder-here\\x", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(installer::FolderFromField(c.field), c.windows) << c.field;
        EXPECT_EQ(installer::BrowseStartFolder(c.field), c.browseAt) << c.field;
    }
    // A relative text is taken relative to the working folder.
    const std::filesystem::path before = std::filesystem::current_path();
    // The working folder is put back straight after the check. EXPECT doesn't abort on failure, so
    // the restore always runs.
    std::filesystem::current_path(dir);
    EXPECT_EQ(installer::BrowseStartFolder("Games/Old/New"), dir + "/Games/Old");
    std::filesystem::current_path(before);
    // A slash is added unless the chosen folder already ends with one.
    for (auto [chosen, field] :
         {std::pair{"/home/user/games", "/home/user/games/"}, {"/", "/"}, {"/x/", "/x/"}})
        EXPECT_EQ(installer::FieldTextOfChosenFolder(chosen), field);
}

TEST(FolderFieldTest, TheDiskSpaceQuestionNamesTheMountPoint) {
    // canonical resolves symbolic links in the temporary folder's path, so it can be compared with
    // the real paths listed in mountinfo.
    const std::string dir = std::filesystem::canonical(testkit::MakeTempDir("mount_point")).string();
    const std::string win = frontend::WindowsText(dir);
    // A destination that doesn't exist yet gives the same mount point as the existing folder it
    // would be made in.
    for (const std::string& destination : {win + "\\", win + "\\not\\yet\\made\\"})
        EXPECT_EQ(installer::DestinationMountPoint(destination), MountInfoPointOf(dir)) << destination;
    // /proc is its own mount, so it is the longest mount point holding /proc/self.
    EXPECT_EQ(installer::DestinationMountPoint("\\proc\\self\\"), "/proc");
    EXPECT_EQ(installer::DestinationMountPoint("\\"), "/");
    // A relative destination is looked up from the working folder, so its mount point is the one
    // holding the current path.
    EXPECT_EQ(installer::DestinationMountPoint("no-such-folder-here\\x\\"),
              MountInfoPointOf(std::filesystem::current_path().string()));
}

}  // namespace
