/*
 * Tests how the display picks its back end, reads the screen's capabilities, hands palettes over
 * and copies the screens, all against a platform::DisplaySystem set up by each test. Each test
 * fills in a DisplaySystem on its own stack, installs it with platform::UseDisplaySystem, calls
 * InitDisplay and ends with DeinitDisplay. ChoiceOfTheBackEnd resets the display and settings
 * between its cases. The fixture starts each test with the display reset, the section "disptest"
 * and no recorded dialogs. TearDown detaches the DisplaySystem and puts back the dialog sink kept
 * in recording_.
 */
#include "devices/display.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "core/build_profile.h"
#include "devices/main_window.h"
#include "devices/screen_copy.h"
#include "gfx/palettes.h"
#include "gfx/virtual_screens.h"
#include "platform/presenter.h"
#include "platform/window.h"
#include "shell/window_events.h"
#include "system/settings.h"
#include "testkit/fatal_text.h"
#include "testkit/test_env.h"
#include "tests/gfx/gfx_test_env.h"

namespace {

class DisplayTest : public testenv::GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        ResetDisplay();
        SetGameSection("disptest");
        testkit::ClearDialogs();
    }
    // The DisplaySystem objects the tests install live on their stacks, so the pointer is cleared
    // here before they go out of scope.
    void TearDown() override {
        platform::UseDisplaySystem(nullptr);
        platform::SetDialogSink(recording_);
        ResetDisplay();
        ResetSettings();
        GraphicsTest::TearDown();
    }

    // Reads a MyComputer key with -99 as the default, the same value ChoiceOfTheBackEnd writes
    // beforehand, so -99 shows that nothing was stored.
    static int MyComputerInt(const char* key) { return ReadProfileInt(nullptr, "MyComputer", key, -99); }
    // A null result from ReadProfileString is returned as an empty string, so callers can compare
    // with "".
    static std::string MyComputerString(const char* key) {
        const char* v = ReadProfileString(nullptr, "MyComputer", key, "");
        return v ? v : "";
    }

    // Set when the fixture is built, before SetUp: a null sink is installed and the sink that
    // SetDialogSink returns is kept. ChoiceOfTheBackEnd and TearDown install it again, so that
    // testkit::Dialogs() sees the dialogs.
    platform::DialogSink recording_ = platform::SetDialogSink(nullptr);
};

TEST_F(DisplayTest, ChoiceOfTheBackEnd) {
    // Reinstalls the kept sink, so the dialog expected in each case can be checked through
    // testkit::Dialogs().
    platform::SetDialogSink(recording_);
    struct Case {
        const char* what;
        BuildId build;
        int displayApi;  // setting
        bool winG, dibSections, drawDib;
        int startFails;  // back end that does not start; 0: none
        int bits;        // bits per pixel of the screen
        int smooth;      // SmoothHiColor
        int expected;    // -1: the start fails
        int dialog;      // dialog shown; 0: none
    };
    // With DisplayAPI -1 the rows show the order of the choice by itself. On the 99r build, WinG,
    // DIB sections and DrawDib together give 3, while the 90r build with the same capabilities
    // gives 1. A 7-bit screen gives 4 and shows dialog 119. A 4-bit screen fails the start and
    // shows dialog 103.
    const Case cases[] = {
        {"the presenter alone", BuildId::k99r, -1, false, true, false, 0, 8, 0, 3, 0},
        {"asked for stretched bits", BuildId::k99r, 2, false, true, false, 0, 8, 0, 2, 0},
        {"asked for WinG, which is absent", BuildId::k99r, 1, false, true, false, 0, 8, 0, 2, 0},
        {"DIB sections before WinG", BuildId::k99r, -1, true, true, true, 0, 8, 0, 3, 0},
        {"WinG without DIB sections", BuildId::k99r, -1, true, false, false, 0, 8, 0, 1, 0},
        {"WinG only without smoothing", BuildId::k99r, -1, true, false, false, 0, 8, 1, 2, 0},
        {"DrawDib without the others", BuildId::k99r, -1, false, false, true, 0, 8, 0, 4, 0},
        {"few colours try DrawDib first", BuildId::k99r, -1, false, true, true, 0, 7, 0, 4, 119},
        {"DrawDib asked for but failing: again", BuildId::k99r, 4, false, true, true, 4, 8, 0, 3, 0},
        {"DrawDib failing on its own: stretched", BuildId::k99r, -1, false, false, true, 4, 8, 0, 2, 0},
        {"older builds try WinG first", BuildId::k90r, -1, true, true, true, 0, 8, 0, 1, 0},
        {"older builds have no DrawDib", BuildId::k80, 4, false, false, true, 0, 8, 0, 2, 0},
        {"the chosen back end fails", BuildId::k99r, -1, false, true, false, 3, 8, 0, -1, 0},
        {"16 colours end the start", BuildId::k99r, -1, false, true, false, 0, 4, 0, -1, 103},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a reset display, because a second InitDisplay without a reset
        // just returns true (see the next test).
        ResetDisplay();
        ResetSettings();
        SetGameSection("disptest");
        testkit::ClearDialogs();
        SelectBuild(c.build);
        WriteProfileInt(nullptr, "MyComputer", "DisplayAPI", c.displayApi);
        // GDIAPI is preset to -99, so the failing cases can prove that InitDisplay stored no API.
        WriteProfileInt(nullptr, "MyComputer", "GDIAPI", -99);
        PutIniInt("SmoothHiColor", c.smooth);
        platform::DisplaySystem sys;
        sys.bitsPerPixel = c.bits;
        sys.winG = c.winG;
        sys.dibSections = c.dibSections;
        sys.drawDib = c.drawDib;
        // starts is indexed by the API number. In the "asked for but failing" row, API 4 will not
        // start, so the choice falls back to 3.
        if (c.startFails) sys.starts[c.startFails] = false;
        platform::UseDisplaySystem(&sys);
        EXPECT_EQ(InitDisplay(), c.expected > 0);
        if (c.expected > 0) {
            EXPECT_EQ(DisplayApi(), c.expected);
            EXPECT_EQ(MyComputerInt("GDIAPI"), c.expected);
        } else {
            EXPECT_EQ(MyComputerInt("GDIAPI"), -99);
        }
        const auto& shown = testkit::Dialogs();
        if (c.dialog) {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].id, c.dialog);
        } else {
            EXPECT_TRUE(shown.empty());
        }
        // Ends the display before the next case changes the system, settings and build.
        DeinitDisplay();
    }
}

TEST_F(DisplayTest, ScreenCapsDecideSmoothingAndTheWarnings) {
    // The screen here: no palette device, 256 colours.
    PutIniInt("SmoothHiColor", 1);
    // The default screen of the graphics test has 256 colours and no palette device. With
    // SmoothHiColor 1 that means smoothing, and the slowdown note is stored under VideoColorMsg.
    ASSERT_TRUE(InitDisplay());
    EXPECT_EQ(GetDisplayColorCount(), 256);
    EXPECT_TRUE(SmoothingOn());
    EXPECT_TRUE(IsNonPaletteDisplay());
    EXPECT_EQ(MyComputerString("VideoColorMsg"),
              "Video card not in 256-color mode -- you may notice video slowdowns.");
    EXPECT_TRUE(InitDisplay());  // once only
    DeinitDisplay();

    // A palette device never smooths and gives no note.
    ResetDisplay();
    // The note is blanked first, so the empty value checked below proves that a palette device
    // writes none.
    WriteProfileString(nullptr, "MyComputer", "VideoColorMsg", "");
    platform::DisplaySystem sys;
    sys.paletteSize = 256;
    sys.reservedColours = 20;
    sys.colourCount = 256;
    platform::UseDisplaySystem(&sys);
    ASSERT_TRUE(InitDisplay());
    EXPECT_FALSE(SmoothingOn());
    EXPECT_FALSE(IsNonPaletteDisplay());
    EXPECT_EQ(MyComputerString("VideoColorMsg"), "");
    DeinitDisplay();

    // Dialog 119 with its box ticked is not shown again.
    ResetDisplay();
    sys = platform::DisplaySystem{};
    // Two planes on the default bits count as 65536 colours, the case that raises dialog 119. The
    // sink below answers 1 to it, so DontWarnAboutVideoMode is stored.
    sys.planes = 2;  // 65536 colours
    platform::UseDisplaySystem(&sys);
    platform::SetDialogSink([](const platform::DialogRequest&) { return 1; });
    ASSERT_TRUE(InitDisplay());
    EXPECT_EQ(GetIniInt("DontWarnAboutVideoMode", 0), 1);
    DeinitDisplay();
    // Deep screens stay within the count's range.
    sys.planes = 4;
    sys.bitsPerPixel = 32;
    platform::UseDisplaySystem(&sys);
    EXPECT_EQ(GetDisplayColorCount(), 1 << 24);
}

TEST_F(DisplayTest, SmoothedCopyShowsAUniformPatchInItsOwnColour) {
    PutIniInt("SmoothHiColor", 1);
    PutIniInt("SmoothDarkColors", 1);
    ASSERT_TRUE(InitDisplay());
    SetupVirtualScreens(0, 0, 640, 480);
    uint8_t colours[768] = {};
    const uint8_t rgb[3] = {0xC8, 0x78, 0x28};
    // Only entry 5 gets a colour: red C8, green 78, blue 28.
    std::memcpy(colours + 3 * 5, rgb, 3);
    SetDisplayPalette(colours, 0, 255, 1);
    // Fills the whole visible 640 x 480 area, from the screen's x offset on, with index 5, so
    // smoothing has only one colour to blend.
    std::memset(ScreenPixels(0) + GetVirtualScreen(0).xOffset, 5, 640 * 480);
    // Rows 0 to 479 mark the whole screen for the copy; 480 to 0, used in the next test, is an
    // empty range.
    SetAllStripBounds(0, 0, 479);
    ClearDirtyRects();
    CopyBuffersToVideo();
    const uint16_t* shown = platform::PresentedPicture16();
    ASSERT_NE(shown, nullptr);
    // Each channel keeps its top five bits in 5-5-5 form: 25 << 10 | 15 << 5 | 5 = 26085.
    const uint16_t patch = (0xC8 >> 3) << 10 | (0x78 >> 3) << 5 | (0x28 >> 3);
    // The samples are one pixel in from the top left corner, the centre, and column 638 of row
    // 477, all away from the picture's edges.
    for (int at : {641, 240 * 640 + 320, 478 * 640 - 2}) EXPECT_EQ(shown[at], patch) << at;
    DeinitDisplay();
}

// The palette that the frame hands over is set when the display next copies
// to the window, once, even when nothing of the screens changed; a copy
// with nothing handed over leaves the display's palette alone.
TEST_F(DisplayTest, TheCopyToTheWindowSetsAHandedOverPalette) {
    AllocatePalettes(0);
    SetupVirtualScreens(0, 0, 640, 480);
    for (int i = 0; i < 256; ++i) SetPaletteColor(i, i, 0, 255 - i);
    UpdatePalette();
    // UpdatePalette alone hands nothing over; the palette waits for the next copy.
    EXPECT_EQ(DisplayPaletteHandOvers(), 0);
    SetAllStripBounds(0, 480, 0);
    ClearDirtyRects();
    CopyBuffersToVideo();
    EXPECT_EQ(DisplayPaletteHandOvers(), 1);
    EXPECT_EQ(std::memcmp(LastDisplayPalette(), GetCurrentPalette(), 768), 0);
    // A second copy with no new palette must not hand the same palette over again.
    CopyBuffersToVideo();
    EXPECT_EQ(DisplayPaletteHandOvers(), 1);
    // The fade's copy of the blank screen takes it too.
    SetPaletteColor(7, 1, 2, 3);
    UpdatePalette();
    EXPECT_TRUE(CopyBuffersToVideoFilled(0, 7));
    EXPECT_EQ(DisplayPaletteHandOvers(), 2);
    // Byte 2 of entry 7 is its blue, 3 in the SetPaletteColor call above.
    EXPECT_EQ(LastDisplayPalette()[3 * 7 + 2], 3);
    ResetPalettes();
}

// A display change may leave the window's colours behind (another screen,
// another mode): a mode switch, a zoom, a new desktop size and a move of the
// window to another screen each set the display's whole palette again.
TEST_F(DisplayTest, EachDisplayChangeSetsThePaletteAgain) {
    ASSERT_TRUE(InitDisplay());
    uint8_t colours[768];
    // i * 7 wraps within a byte, which gives a palette that differs from the all-zero one used as
    // the lost colours.
    for (int i = 0; i < 768; ++i) colours[i] = static_cast<uint8_t>(i * 7);
    SetDisplayPalette(colours, 0, 255, 1);
    const uint8_t lost[768] = {};
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"windowed", [] { SendWindowModeRequest(kSetWindowed, 0); }},
        {"full screen", [] { SendWindowModeRequest(kSetFullScreen, 0); }},
        {"next zoom", [] { SendWindowModeRequest(kNextZoom, 0); }},
        {"desktop size", [] { OnDisplayChange(1920, 1200); }},
        {"another screen",
         [] {
             platform::WindowEvent e;
             e.kind = platform::WindowEventKind::kDisplayChange;
             e.x = 1280;
             e.y = 1024;
             MainWndProc(e);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Zeroes the presenter's palette before each change, so the check can only pass if the
        // change sets the whole palette again.
        platform::SetPresenterPalette(lost, 0, 255);
        const int before = DisplayPaletteHandOvers();
        c.change();
        // GT rather than EQ, because the check only needs at least one hand-over per change.
        EXPECT_GT(DisplayPaletteHandOvers(), before);
        EXPECT_EQ(std::memcmp(platform::PresentedPalette(), colours, 768), 0);
        EXPECT_EQ(std::memcmp(LastDisplayPalette(), colours, 768), 0);
    }
    // The last case's display-change event, 1280 by 1024, replaces the 1920 width that
    // OnDisplayChange set earlier.
    EXPECT_EQ(ScreenWidthPixels(), 1280);
    DeinitDisplay();
    // The mode and zoom requests changed the main window's state, so it is reset for the tests
    // that follow.
    ResetMainWindowState();
}

TEST_F(DisplayTest, AScrolledRoomCannotBeCopied) {
    SetupVirtualScreens(0, 0, 640, 480);
    SetFirstVisibleStrip(3);
    // A first visible strip other than 0 makes the copy end with this fatal message.
    EXPECT_EQ(testkit::FatalMessage([] { CopyBuffersToVideo(); }), "Hi-res screen scroll not supported!");
    // Puts the strip back, so later copies in the same run are not fatal.
    SetFirstVisibleStrip(0);
}

}  // namespace
