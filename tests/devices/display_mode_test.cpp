#include "devices/display_mode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/build_profile.h"
#include "devices/main_window.h"
#include "platform/display_mode_switch.h"
#include "platform/window.h"
#include "shell/game_dialog_sink.h"
#include "shell/window_events.h"
#include "system/dialogs.h"
#include "system/settings.h"
#include "testkit/game_state.h"
#include "testkit/test_env.h"

namespace {

using Log = std::vector<std::string>;

class DisplayModeTest : public testing::Test {
protected:
    // The settings keys each test writes live in the settings file, which
    // outlasts ResetSettings: the file goes too, so that no test reads the
    // DirectX keys an earlier one wrote.
    void SetUp() override {
        testkit::ResetGameState();
        ResetMainWindowState();
        ResetDisplayModeSwitch();
        SetGameSection("ddtest");
        SetDefaultGeometry();
        OnDisplayChange(1920, 1200);
        testkit::ClearDialogs();
        platform::UseFakeDisplayModeSwitch(&fake_);
    }
    void TearDown() override {
        platform::UseFakeDisplayModeSwitch(nullptr);
        ResetDisplayModeSwitch();
        ResetMainWindowState();
        testkit::ResetGameState();
        SelectBuild(BuildId::k99r);
    }

    // Takes up the switch with the game in full screen.
    void StartActive() {
        SendWindowModeRequest(kSetFullScreen, 0);
        LoadDirectDraw();
        ASSERT_TRUE(IsDirectDrawActive());
        fake_.log.clear();
    }

    platform::FakeDisplayModeSwitch fake_;
};

TEST_F(DisplayModeTest, TakenUpOnlyWhereAllowedAndAvailable) {
    struct Case {
        BuildId build;
        const char* directX;    // nullptr: not set
        const char* noDirectX;  // nullptr: not set
        bool available;
        bool active;
    };
    const Case cases[] = {
        {BuildId::k99r, nullptr, nullptr, true, true},
        {BuildId::k99r, "0", nullptr, true, false},  // DirectX 0 makes NoDirectX 1 by default
        {BuildId::k99r, "0", "0", true, true},
        {BuildId::k99r, nullptr, "1", true, false},
        {BuildId::k99r, nullptr, nullptr, false, false},  // no display to switch
        {BuildId::k90r, nullptr, nullptr, true, false},   // builds without the switch
        {BuildId::k80, nullptr, nullptr, true, false},
    };
    for (const Case& c : cases) {
        SelectBuild(c.build);
        testkit::ResetGameState();  // the keys of the case before go with the file
        SetGameSection("ddtest");
        if (c.directX) PutIniInt("DirectX", std::stoi(c.directX));
        if (c.noDirectX) PutIniInt("NoDirectX", std::stoi(c.noDirectX));
        ResetDisplayModeSwitch();
        fake_ = platform::FakeDisplayModeSwitch{};
        fake_.available = c.available;
        OnDisplayChange(1920, 1200);
        LoadDirectDraw();
        EXPECT_EQ(IsDirectDrawActive(), c.active)
            << ProfileFor(c.build).name << " " << (c.directX ? c.directX : "-") << " "
            << (c.noDirectX ? c.noDirectX : "-");
        if (c.active) {
            EXPECT_EQ(fake_.log, (Log{"enter 640x480"}));
            EXPECT_EQ(DirectDrawModeState(), 2);
            // The display is 640 x 480 now: full screen is the picture at zoom 1.
            EXPECT_EQ(ScreenWidthPixels(), 640);
            EXPECT_EQ(ClientWidth(), 640);
        } else {
            EXPECT_TRUE(fake_.log.empty());
            EXPECT_EQ(ScreenWidthPixels(), 1920);
        }
    }
}

TEST_F(DisplayModeTest, WindowModesSwitchTheDisplayAndReleaseGivesItBack) {
    StartActive();
    SendWindowModeRequest(kSetFullScreen, 0);  // already exclusive: no step
    SendWindowModeRequest(kSetWindowed, 0);
    SendWindowModeRequest(kSetWindowed, 0);
    EXPECT_EQ(DirectDrawModeState(), 1);
    SendWindowModeRequest(kSetFullScreen, 0);
    EXPECT_EQ(fake_.log, (Log{"leave", "enter 640x480"}));
    ReleaseDirectDraw();
    EXPECT_FALSE(IsDirectDrawActive());
    EXPECT_EQ(fake_.log, (Log{"leave", "enter 640x480", "leave"}));

    // A display that refuses the mode leaves the state switched all the same.
    ResetDisplayModeSwitch();
    fake_ = platform::FakeDisplayModeSwitch{};
    fake_.ok = false;
    OnDisplayChange(1920, 1200);
    LoadDirectDraw();
    EXPECT_EQ(DirectDrawModeState(), 2);
    EXPECT_EQ(ScreenWidthPixels(), 1920);
}

TEST_F(DisplayModeTest, ZoomRequestsToggleTheModeWhileActive) {
    StartActive();
    SendWindowModeRequest(kSetWindowed, 0);
    EXPECT_EQ(SendWindowModeRequest(kQueryLargestZoom, 0), 1);  // 1920 x 1200 would give 2
    SendWindowModeRequest(kNextZoom, 0);
    EXPECT_EQ(WindowMode(), kWindowModeFullScreen);
    EXPECT_EQ(ZoomX(), 1);
    SendWindowModeRequest(kNextZoom, 0);
    EXPECT_EQ(WindowMode(), kWindowModeWindowed);
    EXPECT_EQ(GetIniInt("MainWindowStyle", 0), kWindowModeWindowed);
    SendWindowModeRequest(kLargestZoom, 0);
    EXPECT_EQ(WindowMode(), kWindowModeFullScreen);
    EXPECT_EQ(ZoomX(), 1);
}

TEST_F(DisplayModeTest, DialogsRunBetweenPrepareAndRecover) {
    struct Case {
        int change, restore;
        int startMode;
        int modeDuring, modeAfter;
        Log log;
    };
    const Case cases[] = {
        // Nothing asked: the dialog shows over the full-screen mode.
        {0, 0, kSetFullScreen, kWindowModeFullScreen, kWindowModeFullScreen, {}},
        // Windowed for the dialog, and left so.
        {1, 0, kSetFullScreen, kWindowModeWindowed, kWindowModeWindowed, {"leave"}},
        {1, 1, kSetFullScreen, kWindowModeWindowed, kWindowModeFullScreen, {"leave", "enter 640x480"}},
        // Already windowed: nothing changes and nothing is restored.
        {1, 1, kSetWindowed, kWindowModeWindowed, kWindowModeWindowed, {}},
    };
    for (const Case& c : cases) {
        ResetDisplayModeSwitch();
        fake_ = platform::FakeDisplayModeSwitch{};
        PutIniInt("ChangeResolutionDuringDialogs", c.change);
        PutIniInt("RestoreResolutionAfterDialogs", c.restore);
        PutIniInt("MainWindowStyle", 0);
        StartActive();
        SendWindowModeRequest(c.startMode, 0);
        fake_.log.clear();
        static int modeDuring;
        modeDuring = 0;
        // The guard is the programs' dialog sink, around the sink that shows.
        platform::DialogSink recording = InstallGameDialogSink([](const platform::DialogRequest&) {
            modeDuring = WindowMode();
            return 0;
        });
        MessageBoxPrintf("%s", "hello");
        InstallGameDialogSink(recording);
        EXPECT_EQ(modeDuring, c.modeDuring) << c.change << c.restore << c.startMode;
        EXPECT_EQ(WindowMode(), c.modeAfter);
        EXPECT_EQ(fake_.log, c.log);
        // Leaving full screen for the dialog writes the windowed style.
        if (c.change && c.startMode == kSetFullScreen) {
            EXPECT_EQ(GetIniInt("MainWindowStyle", 0), c.modeAfter);
        }
    }

    // Without the switch nothing is saved and nothing happens.
    ResetDisplayModeSwitch();
    int saved = 7;
    PrepareForDialogBox(&saved);
    EXPECT_EQ(saved, 0);
}

// The older build's change of resolution: the display goes to 640 x 480 with
// full screen and back to the desktop's mode with windowed mode and at the
// display's shutdown. Only that build reads the setting, and the newer one's
// own switch (here kept off by NoDirectX) is another thing.
TEST_F(DisplayModeTest, ChangeVideoModeSwitchesTheDisplayWithFullScreen) {
    struct Case {
        BuildId build;
        int setting;  // -1: not set
        Log log;      // full screen, windowed, full screen, shutdown
    };
    const Case cases[] = {
        {BuildId::k90r, -1, {}},
        {BuildId::k90r, 0, {}},
        {BuildId::k90r, 1, {"enter 640x480", "leave", "enter 640x480", "leave"}},
        {BuildId::k90r, 7, {"enter 640x480", "leave", "enter 640x480", "leave"}},
        {BuildId::k99r, 1, {}},
        {BuildId::k80, 1, {}},
        {BuildId::k80e, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(ProfileFor(c.build).name) + " " + std::to_string(c.setting));
        SelectBuild(c.build);
        testkit::ResetGameState();
        SetGameSection("ddtest");
        PutIniInt("NoDirectX", 1);
        if (c.setting >= 0) PutIniInt("ChangeVideoMode", c.setting);
        ResetDisplayModeSwitch();
        fake_ = platform::FakeDisplayModeSwitch{};
        int desktopWidth, desktopHeight;
        platform::DesktopSize(&desktopWidth, &desktopHeight);
        OnDisplayChange(desktopWidth, desktopHeight);
        LoadDirectDraw();
        LoadVideoModeChange();
        EXPECT_TRUE(fake_.log.empty());  // nothing before the window is full screen
        SendWindowModeRequest(kSetFullScreen, 0);
        const bool changes = !c.log.empty();
        EXPECT_EQ(IsVideoModeChanged(), changes);
        // At 640 x 480 the full screen is the picture at zoom 1.
        EXPECT_EQ(ScreenWidthPixels(), changes ? 640 : desktopWidth);
        EXPECT_EQ(ClientWidth(), changes ? 640 : desktopWidth);
        SendWindowModeRequest(kSetWindowed, 0);
        EXPECT_FALSE(IsVideoModeChanged());
        EXPECT_EQ(ScreenWidthPixels(), desktopWidth);
        SendWindowModeRequest(kSetFullScreen, 0);
        SendWindowModeRequest(kSetFullScreen, 0);  // already at 640 x 480: no step
        ReleaseVideoModeChange();
        ReleaseVideoModeChange();  // once only
        EXPECT_FALSE(IsVideoModeChanged());
        EXPECT_EQ(fake_.log, c.log);
    }
}

// A display without the mode: the game stays in the desktop-sized full screen
// and says so once, and asks no more for the rest of the run.
TEST_F(DisplayModeTest, ARefusedVideoModeIsSaidOnceAndGivenUp) {
    SelectBuild(BuildId::k90r);
    PutIniInt("ChangeVideoMode", 1);
    fake_.ok = false;
    LoadVideoModeChange();
    testing::internal::CaptureStderr();
    SendWindowModeRequest(kSetFullScreen, 0);
    SendWindowModeRequest(kSetWindowed, 0);
    SendWindowModeRequest(kSetFullScreen, 0);
    ReleaseVideoModeChange();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fake_.log, (Log{"enter 640x480"}));
    EXPECT_EQ(ScreenWidthPixels(), 1920);
    EXPECT_EQ(ClientWidth(), 1920);
    const std::string said = "brelt90r: the display cannot change to 640 x 480; full screen keeps the desktop's resolution\n";
    EXPECT_EQ(errors, said);
}

}  // namespace
