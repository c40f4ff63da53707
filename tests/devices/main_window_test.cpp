#include "devices/main_window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/program_end.h"
#include "devices/video.h"
#include "platform/window.h"
#include "shell/game_dialog_sink.h"
#include "shell/message_loop.h"
#include "shell/startup.h"
#include "shell/window_events.h"
#include "system/settings.h"
#include "testkit/fake_video.h"
#include "testkit/test_env.h"

namespace {

// The window system is not opened: the window is the headless one.
class MainWindowTest : public testing::Test {
protected:
    void SetUp() override {
        ResetMainWindowState();
        ResetStartupState();
        SetGameSection("wintest");
        SetDefaultGeometry();
        testkit::ClearDialogs();
    }
    void TearDown() override {
        platform::DestroyMainWindow();
        platform::WindowEvent e;
        while (platform::PollWindowEvent(&e)) {
        }
        ResetMainWindowState();
        ResetStartupState();
        ResetSettings();
    }

    static void Screen(int width, int height, int zoom, int mode) {
        SetZoom(zoom, zoom);
        SendWindowModeRequest(mode, 0);
        OnDisplayChange(width, height);
        SetZoom(zoom, zoom);
    }
};

TEST_F(MainWindowTest, NextZoomGrowsWhileTheScreenHoldsIt) {
    struct Case {
        int width, height, zoom, expected;
    };
    const Case cases[] = {
        {1280, 1024, 2, 1},  // 1920 x 1440 does not fit
        {1920, 1440, 2, 3},
        {1280, 960, 1, 2},
        {1279, 960, 1, 1},
    };
    for (const Case& c : cases) {
        Screen(c.width, c.height, c.zoom, kSetWindowed);
        SendWindowModeRequest(kNextZoom, 0);
        EXPECT_EQ(ZoomX(), c.expected) << c.width << "x" << c.height << " from " << c.zoom;
        EXPECT_EQ(ZoomY(), c.expected);
        EXPECT_EQ(ContentWidth(), 640 * c.expected);
        EXPECT_EQ(ClientHeight(), 480 * c.expected);  // windowed: the client is the content
    }
}

TEST_F(MainWindowTest, LargestZoomQueryAndRequest) {
    struct Case {
        int width, height, largest;
    };
    const Case cases[] = {{1024, 768, 1}, {1600, 1200, 2}, {600, 400, 1}, {1920, 1080, 2}, {2560, 1440, 3}};
    for (const Case& c : cases) {
        Screen(c.width, c.height, 1, kSetWindowed);
        EXPECT_EQ(SendWindowModeRequest(kQueryLargestZoom, 0), c.largest) << c.width << "x" << c.height;
        SendWindowModeRequest(kLargestZoom, 0);
        EXPECT_EQ(ZoomX(), c.largest);
        SendWindowModeRequest(kZoomOne, 0);
        EXPECT_EQ(ZoomX(), 1);
    }
}

TEST_F(MainWindowTest, FullScreenFallsBackToZoomOneWhenTheContentIsTooLarge) {
    Screen(1280, 1024, 1, kSetWindowed);
    SetZoom(2, 2);  // 1280 x 960 fits
    SendWindowModeRequest(kSetFullScreen, 0);
    EXPECT_EQ(WindowMode(), kWindowModeFullScreen);
    EXPECT_EQ(ZoomX(), 2);
    EXPECT_EQ(ClientWidth(), 1280);
    SetZoom(3, 3);
    SendWindowModeRequest(kSetFullScreen, 0);
    EXPECT_EQ(ZoomX(), 1);
    EXPECT_EQ(ContentWidth(), 640);
    // Any request outside 3..7 means full screen.
    SendWindowModeRequest(kSetWindowed, 0);
    SendWindowModeRequest(9, 0);
    EXPECT_EQ(WindowMode(), kWindowModeFullScreen);
}

TEST_F(MainWindowTest, ZoomIsHeldWithinItsRange) {
    const struct {
        int zoomX, zoomY, expectedX, expectedY;
    } cases[] = {
        {2147483647, 2147483647, kMaxZoom, kMaxZoom},
        {3355444, 4473925, kMaxZoom, kMaxZoom},  // the first values whose content size overflows
        {0, -2147483647 - 1, 1, 1},
        {2, 5, 2, 5},
    };
    for (const auto& c : cases) {
        SetZoom(c.zoomX, c.zoomY);
        EXPECT_EQ(ZoomX(), c.expectedX) << c.zoomX;
        EXPECT_EQ(ZoomY(), c.expectedY) << c.zoomY;
        EXPECT_EQ(ContentWidth(), 640 * c.expectedX);
        EXPECT_EQ(ContentHeight(), 480 * c.expectedY);
        SendWindowModeRequest(kSetWindowed, 0);
        EXPECT_EQ(ClientWidth(), 640 * c.expectedX);
    }
    // A screen wider than the largest zoom keeps the zoom within it too.
    Screen(640 * 40, 480 * 40, kMaxZoom, kSetWindowed);
    SendWindowModeRequest(kNextZoom, 0);
    EXPECT_EQ(ZoomX(), kMaxZoom);
    EXPECT_EQ(SendWindowModeRequest(kLargestZoom, 0), 0);
    EXPECT_EQ(ZoomY(), kMaxZoom);
}

TEST_F(MainWindowTest, RequestsWriteTheSettingsOnlyWhenAsked) {
    Screen(1920, 1440, 1, kSetWindowed);
    PutIniInt("MainWindowZoom", 7);
    SendWindowModeRequest(kSetWindowed, 0);
    EXPECT_EQ(GetIniInt("MainWindowZoom", 0), 7);
    SendWindowModeRequest(kNextZoom, 0);  // sends the mode with writing itself
    EXPECT_EQ(GetIniInt("MainWindowZoom", 0), 2);
    EXPECT_EQ(GetIniInt("MainWindowStyle", 0), kWindowModeWindowed);
    SendWindowModeRequest(kSetFullScreen, 1);
    EXPECT_EQ(GetIniInt("MainWindowStyle", 0), kWindowModeFullScreen);
}

TEST_F(MainWindowTest, MapClientToGameCentresThePicture) {
    struct Case {
        int width, height, zoom, mode, x, y, gameX, gameY;
    };
    const Case cases[] = {
        {800, 600, 1, kSetFullScreen, 80, 60, 0, 0},       {800, 600, 1, kSetFullScreen, 720, 540, 639, 479},
        {800, 600, 1, kSetFullScreen, 0, 0, 0, 0},          // left of the picture: clamped
        {800, 600, 1, kSetFullScreen, 799, 599, 639, 479},  // right of it: clamped
        {1920, 1440, 2, kSetWindowed, 100, 101, 50, 50},   {1920, 1440, 2, kSetWindowed, 1279, 959, 639, 479},
    };
    for (const Case& c : cases) {
        Screen(c.width, c.height, c.zoom, c.mode);
        int x = c.x, y = c.y;
        MapClientToGame(&x, &y);
        EXPECT_EQ(x, c.gameX) << c.x << "," << c.y << " on " << c.width << "x" << c.height;
        EXPECT_EQ(y, c.gameY);
    }
}

TEST_F(MainWindowTest, TitleChangesOnlyWhenItDiffersAndIsCut) {
    SetWindowTitle("Vorlitane Entertainment");
    EXPECT_STREQ(WindowTitle(), "Vorlitane Entertainment");
    WindowTitlePrintf("m=%04d:a=%04d", 17, 5);
    EXPECT_STREQ(WindowTitle(), "m=0017:a=0005");
    WindowTitlePrintf("%s", std::string(400, 'x').c_str());
    EXPECT_EQ(std::string(WindowTitle()).size(), 259u);
}

TEST_F(MainWindowTest, CloseAnsweredNoLeavesTheWindow) {
    testkit::ScopedFakeVideo video;
    video.library.AddClip("clip.smk", testkit::MakeFakeClip(8, 8, 5));
    ASSERT_TRUE(LoadSmackerLibrary());
    ASSERT_EQ(OpenVideo("clip.smk", kVideoToScreen, 0), 0);
    PutIniInt("DisableQuitMessage", 0);
    ASSERT_TRUE(platform::CreateMainWindow(kMainWindowTitle));
    platform::DialogSink recording =
        platform::SetDialogSink([](const platform::DialogRequest&) { return 0; });
    CloseMainWindow(0);
    platform::SetDialogSink(recording);
    EXPECT_TRUE(platform::MainWindowExists());
    EXPECT_TRUE(IsVideoPlaying());

    // With the question switched off the window closes at once, the clip
    // with it, and the quit event follows.
    PutIniInt("DisableQuitMessage", 1);
    CloseMainWindow(0);
    EXPECT_FALSE(platform::MainWindowExists());
    EXPECT_FALSE(IsVideoPlaying());
    EXPECT_TRUE(testkit::Dialogs().empty());
    platform::WindowEvent e;
    ASSERT_TRUE(platform::PollWindowEvent(&e));
    EXPECT_EQ(e.kind, platform::WindowEventKind::kQuit);
}

using MainWindowDeathTest = MainWindowTest;

// Told at the end of the process whether the main window was still there.
void TellWhetherTheWindowIsOpenAtExit() {
    std::atexit(
        [] { std::fputs(platform::MainWindowExists() ? "window open\n" : "window closed\n", stderr); });
}

// The programs' end: the quit question answered no returns; otherwise the
// main window is closed before the process ends with status 0. After a fatal
// report the fatal dialog shows its text first, and the status is the fatal one.
TEST_F(MainWindowDeathTest, TheProgramsEndClosesTheWindowThenEndsTheProcess) {
    PutIniInt("DisableQuitMessage", 0);
    ASSERT_TRUE(platform::CreateMainWindow(kMainWindowTitle));
    platform::DialogSink recording =
        platform::SetDialogSink([](const platform::DialogRequest&) { return 0; });
    ExitGame(1);  // answered no: returns
    platform::SetDialogSink(recording);
    EXPECT_TRUE(platform::MainWindowExists());
    EXPECT_EXIT(
        {
            SetProgramEndHandler(ProgramEnd);
            TellWhetherTheWindowIsOpenAtExit();
            ExitGame(0);
        },
        testing::ExitedWithCode(0), "window closed");
    EXPECT_EXIT(
        {
            SetProgramEndHandler(ProgramEnd);
            // The headless sink writes the dialog's title and text to standard error.
            InstallGameDialogSink(platform::HeadlessDialog);
            TellWhetherTheWindowIsOpenAtExit();
            DRISKERROR("boom");
        },
        testing::ExitedWithCode(kFatalExitStatus),
        "Internal Error: Error: \\[0,-1\\] boom(.|\n)*window closed");
}

TEST_F(MainWindowTest, ClosingInsideAFrameEndsTheProcess) {
    PutIniInt("DisableQuitMessage", 1);
    ASSERT_TRUE(platform::CreateMainWindow(kMainWindowTitle));
    {
        // The platform is shut down by the close, so the frame on the stack
        // must never resume: the process ends there.
        FrameScope frame;
        EXPECT_THROW(CloseMainWindow(0), FatalError);
    }
    EXPECT_FALSE(platform::MainWindowExists());
    EXPECT_FALSE(IsFrameRunning());
}

TEST_F(MainWindowTest, ActivationAndFocusPauseAndResume) {
    platform::WindowEvent e;
    e.kind = platform::WindowEventKind::kActivateApp;
    e.active = 1;
    MainWndProc(e);
    EXPECT_TRUE(IsAppActive());
    e.kind = platform::WindowEventKind::kKillFocus;
    MainWndProc(e);
    EXPECT_FALSE(HasGameFocus());
    e.kind = platform::WindowEventKind::kActivateApp;
    e.active = 0;
    MainWndProc(e);
    EXPECT_FALSE(IsAppActive());
    e.active = 1;
    MainWndProc(e);  // activation gives the focus back
    EXPECT_TRUE(IsAppActive());
    EXPECT_TRUE(HasGameFocus());

    // With AllwaysRunGame the application stays active.
    SetAlwaysRun(1);
    e.active = 0;
    MainWndProc(e);
    EXPECT_TRUE(IsAppActive());
}

TEST(FrameDeadline, JiffiesToMilliseconds) {
    struct Case {
        unsigned start;
        int jiffies;
        unsigned deadline;
    };
    const Case cases[] = {
        {1000, 0, 1000},                           // no minimum: the deadline is the frame start
        {1000, 2, 1033},                           // 2000 / 60 truncated
        {1000, 6, 1100},    {0xFFFFFFF0u, 6, 84},  // the clock wraps
        {1000, 600, 11000}, {1000, -6, 900},
    };
    for (const Case& c : cases) EXPECT_EQ(FrameDeadline(c.start, c.jiffies), c.deadline) << c.jiffies;
}

TEST(CompanionPath, ExtensionReplaced) {
    EXPECT_EQ(CompanionPath("/games/sample"), "/games/sample.d32");
    EXPECT_EQ(CompanionPath("/games/v1.2/brelt99r"), "/games/v1.2/brelt99r.d32");
    EXPECT_EQ(CompanionPath("/games/mygame.exe"), "/games/mygame.d32");
}

}  // namespace
