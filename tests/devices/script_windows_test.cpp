// Script-created windows, headless: each one is an in-memory window that
// shows state 0 of its image through the game palette; events pushed for one
// window reach its script through the deferred starts, never the main
// window; focus in a script window keeps the game running.
#include "devices/script_windows.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/time_base.h"
#include "devices/display.h"
#include "devices/input.h"
#include "devices/main_window.h"
#include "gfx/palettes.h"
#include "platform/cursor.h"
#include "platform/script_window.h"
#include "platform/window.h"
#include "script/scheduler.h"
#include "script/variables.h"
#include "shell/message_loop.h"
#include "shell/window_events.h"
#include "system/tracked_memory.h"
#include "testkit/fatal_text.h"
#include "testkit/wiz_builder.h"
#include "tests/world/builder_game_test.h"

namespace {

using platform::WindowEvent;
using platform::WindowEventKind;
using testkit::FatalMessage;

constexpr char kBase[] = "scriptwingame";
constexpr int kEventScript = 20;
constexpr int kLogged = 150;  // the event script copies its first five arguments here
// The RLE encoder is told colour 5 is transparent. ImagePixel only yields 40..47, so no pixel is
// encoded as transparent and both images stay opaque.
constexpr uint8_t kTransparent = 5;

// Image 1: 61 x 7; image 2: 20 x 10; both opaque, colours 40..47. Image 3
// has no pixels.
constexpr int kWide = 1, kTall = 2, kEmpty = 3;
// Picks a colour from the position as 40 plus (x + y·k) mod 8, with k = 1 for the wide image and 3
// otherwise, so every pixel lies in 40..47. For example, wide (5,3) gives 40 + 8 % 8 = 40, and
// tall (19,9) gives 40 + 46 % 8 = 46.
uint8_t ImagePixel(int image, int x, int y) {
    return static_cast<uint8_t>(40 + (x + y * (image == kWide ? 1 : 3)) % 8);
}

// Lays the pixels out row by row and encodes them as a single image state. With w = h = 0 the
// pixel list is empty, which is how kEmpty gets a state with no pixels.
testkit::Bytes Image(int image, int w, int h) {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels.push_back(ImagePixel(image, x, y));
    testkit::WizStateSpec s;
    s.width = static_cast<uint32_t>(w);
    s.height = static_cast<uint32_t>(h);
    s.data = testkit::EncodeRleRowsForTest(pixels.data(), w, h, kTransparent);
    return testkit::MakeWizImage(s);
}

// Packs a palette entry as 0xRRGGBB, the form ScriptWindowPixel returns. It reads the current
// palette at call time. With SetUp's palette, colour c is (c, 255 − c, c·7 & 255), so Rgb(0) is
// 0x00FF00.
int32_t Rgb(int colour) {
    const uint8_t* p = GetCurrentPalette() + 3 * colour;
    return p[0] << 16 | p[1] << 8 | p[2];
}

class ScriptWindowsTest : public BuilderGameTest {
protected:
    ScriptWindowsTest() : BuilderGameTest("script_windows") {}

    // Builds the game: room 1, an empty boot script 1, event script 20 and the three images. It
    // then sets a palette, initialises script windows and resets rows 1..3 so no test starts with
    // a window left over.
    void SetUp() override {
        BuilderGameTest::SetUp();
        testkit::GameBuilder g(kBase, folder);
        g.AddRoom(1, "start");
        testkit::ScriptAssembler boot;
        boot.EndScript();
        g.AddScript(1, boot.Finish());
        testkit::ScriptAssembler events;
        // The event script copies locals 0..4 into globals 150..154, so after a frame those
        // globals show what a deferred start carried.
        for (int i = 0; i < 5; ++i)
            events.PushVariable(testkit::Local(i)).WriteVariable(testkit::Global(kLogged + i));
        events.EndScript();
        g.AddScript(kEventScript, events.Finish());
        g.AddGlob(kGlobImages, kWide, Image(kWide, 61, 7));
        g.AddGlob(kGlobImages, kTall, Image(kTall, 20, 10));
        g.AddGlob(kGlobImages, kEmpty, Image(kEmpty, 0, 0));
        StartGame(g, kBase, 1 << 20);
        // Red equals the index here, so all 256 colours map to distinct RGB values and a wrong
        // colour lookup cannot match by accident.
        for (int c = 0; c < 256; ++c) SetPaletteColor(c, c, 255 - c, (c * 7) & 255);
        UpdatePalette();
        ASSERT_TRUE(PSWNDWIN_Init());
        for (int id = 1; id <= 3; ++id) PSWNDWIN_ResetWindow(id);
    }
    void TearDown() override {
        // Drains leftover posted events so they cannot reach the next test. Focus goes back to the
        // main window before that window is destroyed.
        DrainEvents();
        platform::SetHeadlessFocus(platform::kMainWindowId);
        platform::DestroyMainWindow();
        ResetMainWindowState();
        BuilderGameTest::TearDown();
    }

    static void DrainEvents() {
        WindowEvent e;
        while (platform::PollWindowEvent(&e)) {
        }
    }

    // Window 1 with the wide image and the event script.
    static int OpenWindow() {
        // The script is set first. Setting the image is what creates the window, and the record
        // then holds its handle.
        PSWNDWIN_SetScript(1, kEventScript);
        PSWNDWIN_SetImage(1, kWide);
        return GetScriptWindowRecord(1).window;
    }

    static WindowEvent For(int window, WindowEventKind kind, int x = 0, int y = 0) {
        WindowEvent e;
        e.kind = kind;
        e.window = window;
        e.x = x;
        e.y = y;
        return e;
    }
    // Adds the button number and click count. A count of 2 is treated as a double click, as
    // ButtonsCharactersAndTheCloseBox shows.
    static WindowEvent Button(int window, WindowEventKind kind, int button, int x, int y, int clicks = 1) {
        WindowEvent e = For(window, kind, x, y);
        e.button = button;
        e.clicks = clicks;
        return e;
    }

    // Hands one waiting event to its window; false when none waits.
    static bool DispatchOne() {
        WindowEvent e;
        if (!platform::PollWindowEvent(&e)) return false;
        // Events are routed by e.window. Handing them over one at a time lets a test check capture
        // between two events.
        DispatchWindowEvent(e);
        return true;
    }
    static void DispatchAll() {
        while (DispatchOne()) {
        }
    }

    // The first five arguments of each deferred start queued, with the
    // script number first.
    static std::vector<std::vector<int32_t>> Queued() {
        std::vector<std::vector<int32_t>> out;
        for (int i = 0; i < DeferredStartCount(); ++i) {
            const DeferredScriptStart& d = GetDeferredStart(i);
            // Only five arguments are kept, matching the five locals the event script copies.
            out.push_back({d.number, d.args[0], d.args[1], d.args[2], d.args[3], d.args[4]});
        }
        return out;
    }
};

TEST_F(ScriptWindowsTest, AWindowShowsStateZeroWithItsWidthRoundedUpToFour) {
    // Mode is 0 until a first window exists, then the DIB mode.
    EXPECT_EQ(ScriptWindowDrawingMode(), 0);
    // The position is set before the row has a window and is used when the window is created.
    PSWNDWIN_SetPosition(1, 30, 40);
    const int window = OpenWindow();
    ASSERT_NE(window, 0);
    EXPECT_TRUE(PSWNDWIN_IsScriptWindow(window));
    EXPECT_TRUE(platform::ScriptWindowShown(window));
    EXPECT_EQ(ScriptWindowDrawingMode(), kScriptWindowDibMode);
    int x, y, w, h;
    platform::ScriptWindowPosition(window, &x, &y);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
    platform::ScriptWindowClientSize(window, &w, &h);
    // 61 is rounded up to the next multiple of four, 64; the height of 7 is unchanged.
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 7);
    const ScriptWindowBitmap* b = GetScriptWindowBitmap(1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, 64);
    EXPECT_EQ(b->height, 7);

    // Shown through the game palette; the three columns beyond the image
    // keep colour 0.
    for (int py = 0; py < 7; py += 3)
        for (int px = 0; px < 61; px += 5)
            ASSERT_EQ(platform::ScriptWindowPixel(window, px, py), Rgb(ImagePixel(kWide, px, py)))
                << px << "," << py;
    // (63,6) lies in the three padding columns, so it shows colour 0.
    EXPECT_EQ(platform::ScriptWindowPixel(window, 63, 6), Rgb(0));

    // Hidden and shown again; the title follows when it changes, cut to 259
    // characters.
    PSWNDWIN_Show(1, 0);
    // Showing with 0 hides the window without destroying it; showing with 1 brings the same window
    // back.
    EXPECT_FALSE(platform::ScriptWindowShown(window));
    PSWNDWIN_Show(1, 1);
    EXPECT_TRUE(platform::ScriptWindowShown(window));
    PSWNDWIN_SetTitle(1, "Map");
    EXPECT_STREQ(platform::ScriptWindowTitle(window), "Map");
    const std::string longTitle(300, 'T');
    PSWNDWIN_SetTitle(1, longTitle.c_str());
    // A 300-character title is stored and passed on cut to 259 characters.
    EXPECT_EQ(std::string(GetScriptWindowRecord(1).title), std::string(259, 'T'));
    EXPECT_EQ(std::string(platform::ScriptWindowTitle(window)), std::string(259, 'T'));
}

TEST_F(ScriptWindowsTest, TheSameImageTwiceDoesNothingAndImageZeroTakesTheWindowAway) {
    // The tracked-memory block count taken here lets the test check that removing a window frees
    // everything its creation took.
    const int blocks = PM_liveCount();
    // Image 0 on a row without a window: nothing to create (no image 0 is
    // looked up).
    PSWNDWIN_SetImage(2, 0);
    EXPECT_EQ(GetScriptWindowRecord(2).window, 0);

    PSWNDWIN_SetImage(2, kWide);
    const int window = GetScriptWindowRecord(2).window;
    ASSERT_NE(window, 0);
    const int withWindow = PM_liveCount();
    // The same image again keeps the same window handle and allocates nothing.
    PSWNDWIN_SetImage(2, kWide);
    EXPECT_EQ(GetScriptWindowRecord(2).window, window);
    EXPECT_EQ(PM_liveCount(), withWindow);

    // Image 0 on a row that has a window destroys it and frees its blocks.
    PSWNDWIN_SetImage(2, 0);
    EXPECT_EQ(GetScriptWindowRecord(2).window, 0);
    EXPECT_FALSE(platform::ScriptWindowExists(window));
    EXPECT_FALSE(PSWNDWIN_IsScriptWindow(window));
    EXPECT_EQ(PM_liveCount(), blocks);

    // A reset takes the window away too and keeps only the id.
    PSWNDWIN_SetImage(2, kTall);
    PSWNDWIN_SetExtra1(2, 7);
    // Flags are ORed in with 1 and cleared with 0: 0x5 with bit 0x1 then cleared leaves 0x4.
    PSWNDWIN_SetFlags(2, 0x5, 1);
    PSWNDWIN_SetFlags(2, 0x1, 0);
    EXPECT_EQ(GetScriptWindowRecord(2).flags, 0x4u);
    const int second = GetScriptWindowRecord(2).window;
    // A reset destroys the window and zeroes the image and extra1, keeping only the id.
    PSWNDWIN_ResetWindow(2);
    EXPECT_FALSE(platform::ScriptWindowExists(second));
    EXPECT_EQ(GetScriptWindowRecord(2).id, 2);
    EXPECT_EQ(GetScriptWindowRecord(2).image, 0);
    EXPECT_EQ(GetScriptWindowRecord(2).extra1, 0);
    EXPECT_EQ(PM_liveCount(), blocks);
}

TEST_F(ScriptWindowsTest, IdsOutsideOneToThirtyOneAreFatal) {
    // 0, 32 and −1 lie just outside 1..31. Each of the four calls must fail with the same message.
    for (int id : {0, 32, -1}) {
        const std::string want = "Invalid window id " + std::to_string(id) + " (min 1, max 31)";
        // FatalMessage runs the lambda and returns the fatal text it raised.
        EXPECT_EQ(FatalMessage([&] { PSWNDWIN_SetImage(id, kWide); }), want);
        EXPECT_EQ(FatalMessage([&] { PSWNDWIN_SetPosition(id, 1, 2); }), want);
        EXPECT_EQ(FatalMessage([&] { PSWNDWIN_ResetWindow(id); }), want);
        EXPECT_EQ(FatalMessage([&] { PSWNDWIN_SetTitle(id, "x"); }), want);
    }
}

TEST_F(ScriptWindowsTest, AnImageWithoutPixelsGetsNoWindow) {
    const int blocks = PM_liveCount();
    // An image with no pixels fails window creation with a fatal message naming the row, and
    // leaves no window and no blocks.
    EXPECT_EQ(FatalMessage([] { PSWNDWIN_SetImage(3, kEmpty); }), "Unable to create window 3");
    EXPECT_EQ(GetScriptWindowRecord(3).window, 0);
    EXPECT_EQ(PM_liveCount(), blocks);
}

TEST_F(ScriptWindowsTest, EventsAreQueuedStartsOfTheirScriptPaddedToTwentyFourArguments) {
    // 24 is the largest count accepted; the 25th slot exists for the over-limit call.
    int32_t args[25];
    for (int i = 0; i < 25; ++i) args[i] = 100 + i;
    // Queues a start that is recursive and neither freeze-resistant nor cycled, carrying all 24
    // arguments (args[23] = 123).
    PSWNDWIN_CallScript(kEventScript, 24, args);
    ASSERT_EQ(DeferredStartCount(), 1);
    const DeferredScriptStart& d = GetDeferredStart(0);
    EXPECT_EQ(d.number, kEventScript);
    EXPECT_EQ(d.freezeResistant, 0);
    EXPECT_EQ(d.recursive, 1);
    EXPECT_EQ(d.cycle, 0);
    EXPECT_EQ(d.args[23], 123);

    // With a count of 2 only args 0..1 are copied; the rest of the 24 are zero.
    PSWNDWIN_CallScript(kEventScript, 2, args);
    EXPECT_EQ(GetDeferredStart(1).args[1], 101);
    EXPECT_EQ(GetDeferredStart(1).args[2], 0);
    // Script 0 returns before the count is checked, so 25 arguments raise nothing here.
    PSWNDWIN_CallScript(0, 25, args);  // no script: nothing, not even the count check
    EXPECT_EQ(DeferredStartCount(), 2);
    EXPECT_EQ(FatalMessage([&] { PSWNDWIN_CallScript(kEventScript, 25, args); }),
              "Too many params passed to PSWNDWIN_CallScript()");
}

TEST_F(ScriptWindowsTest, ADragSendsDownMovesAndUpWithTheCaptureHeldBetween) {
    const int window = OpenWindow();
    // Shift alone gives a fifth argument of 16 and shift with ctrl gives 48, so ctrl adds 32. The
    // up event has no modifiers and gives 0.
    WindowEvent down = Button(window, WindowEventKind::kButtonDown, 1, 3, 4);
    down.shift = true;
    down.ctrl = true;
    platform::PostWindowEvent(down);
    for (int i = 1; i <= 3; ++i) {
        WindowEvent move = For(window, WindowEventKind::kMouseMove, 3 + i, 4 + 2 * i);
        move.shift = true;
        platform::PostWindowEvent(move);
    }
    platform::PostWindowEvent(Button(window, WindowEventKind::kButtonUp, 1, 9, 9));

    // The down takes capture and the first move keeps it; the up, dispatched by DispatchAll,
    // releases it.
    ASSERT_TRUE(DispatchOne());
    EXPECT_TRUE(platform::ScriptWindowHoldsCapture(window));
    ASSERT_TRUE(DispatchOne());
    EXPECT_TRUE(platform::ScriptWindowHoldsCapture(window));
    // Though the first move was dispatched alone, the queue gets a single 100 event at the last
    // move's place (3+3, 4+2·3) = (6, 10), between the down (101) and the up (102).
    DispatchAll();
    EXPECT_FALSE(platform::ScriptWindowHoldsCapture(window));
    // The three moves waited together: one 100, at the last place.
    EXPECT_EQ(Queued(), (std::vector<std::vector<int32_t>>{{kEventScript, 1, 101, 3, 4, 48},
                                                           {kEventScript, 1, 100, 6, 10, 16},
                                                           {kEventScript, 1, 102, 9, 9, 0}}));
}

TEST_F(ScriptWindowsTest, ButtonsCharactersAndTheCloseBox) {
    const int window = OpenWindow();
    testkit::ClearDialogs();
    // A right (3) single click gives 104 on down and 105 on up.
    platform::PostWindowEvent(Button(window, WindowEventKind::kButtonDown, 3, 1, 2));
    platform::PostWindowEvent(Button(window, WindowEventKind::kButtonUp, 3, 1, 2));
    // A left button with clicks = 2 gives 103 instead of 101; its up is a plain 102.
    platform::PostWindowEvent(Button(window, WindowEventKind::kButtonDown, 1, 5, 6, 2));
    platform::PostWindowEvent(Button(window, WindowEventKind::kButtonUp, 1, 5, 6));
    // A right double click gives 106.
    platform::PostWindowEvent(Button(window, WindowEventKind::kButtonDown, 3, 7, 8, 2));
    platform::PostWindowEvent(Button(window, WindowEventKind::kButtonDown, 2, 7, 8));  // middle: nothing
    WindowEvent ch = For(window, WindowEventKind::kChar);
    // Only the low eight bits arrive: 0x1E9 is sent as 0xE9 in the x slot.
    ch.character = 0x1E9;
    platform::PostWindowEvent(ch);
    // Close queues no event, shows no dialog and leaves the window in place.
    platform::PostWindowEvent(For(window, WindowEventKind::kClose));
    ASSERT_TRUE(DispatchOne());
    // The single right click takes capture.
    EXPECT_TRUE(platform::ScriptWindowHoldsCapture(window));
    ASSERT_TRUE(DispatchOne());
    // The right up has released capture, and this left double click does not take it back.
    ASSERT_TRUE(DispatchOne());
    EXPECT_FALSE(platform::ScriptWindowHoldsCapture(window));  // a double click captures nothing
    DispatchAll();
    EXPECT_EQ(Queued(), (std::vector<std::vector<int32_t>>{{kEventScript, 1, 104, 1, 2, 0},
                                                           {kEventScript, 1, 105, 1, 2, 0},
                                                           {kEventScript, 1, 103, 5, 6, 0},
                                                           {kEventScript, 1, 102, 5, 6, 0},
                                                           {kEventScript, 1, 106, 7, 8, 0},
                                                           {kEventScript, 1, 107, 0xE9, 0, 0}}));
    // The pointer coming into the window gets the arrow, in turn with the
    // other events.
    const uint8_t planes[platform::kCursorPlaneBytes] = {};
    // Sets a blank monochrome cursor first, so the switch to the arrow is visible.
    platform::SetCursor(platform::CreateMonochromeCursor(planes, planes, 0, 0));
    platform::PostWindowEvent(For(window, WindowEventKind::kSetCursor));
    DispatchAll();
    EXPECT_EQ(platform::CurrentCursor(), platform::ArrowCursor());
    // The close box asked nothing and closed nothing.
    EXPECT_TRUE(testkit::Dialogs().empty());
    EXPECT_TRUE(platform::ScriptWindowExists(window));

    // Without a script no event is sent.
    PSWNDWIN_SetScript(1, 0);
    platform::PostWindowEvent(Button(window, WindowEventKind::kButtonDown, 1, 1, 1));
    DispatchAll();
    EXPECT_EQ(DeferredStartCount(), 6);
}

TEST_F(ScriptWindowsTest, ManyMovesInOnePassGiveOneEventPerWindow) {
    const int first = OpenWindow();
    PSWNDWIN_SetScript(2, kEventScript);
    PSWNDWIN_SetImage(2, kTall);
    const int second = GetScriptWindowRecord(2).window;
    // 62 moves alternate between two windows. Each window gets one 100 event at its last place,
    // (30,1) for row 1 and (1,30) for row 2.
    for (int i = 0; i < 31; ++i) {
        platform::PostWindowEvent(For(first, WindowEventKind::kMouseMove, i, 1));
        platform::PostWindowEvent(For(second, WindowEventKind::kMouseMove, 1, i));
    }
    DispatchAll();
    EXPECT_EQ(Queued(), (std::vector<std::vector<int32_t>>{{kEventScript, 1, 100, 30, 1, 0},
                                                           {kEventScript, 2, 100, 1, 30, 0}}));
}

TEST_F(ScriptWindowsTest, SetPositionSendsNothingWhileAUserMoveSendsItsPlace) {
    const int window = OpenWindow();
    PSWNDWIN_SetPosition(1, 100, 50);
    // 100 + 5 and 50 − 10 give (105, 40).
    PSWNDWIN_MoveBy(1, 5, -10);
    int x, y;
    platform::ScriptWindowPosition(window, &x, &y);
    EXPECT_EQ(x, 105);
    EXPECT_EQ(y, 40);
    // The window system reports the move made: nothing new.
    platform::PostWindowEvent(For(window, WindowEventKind::kMove, 105, 40));
    DispatchAll();
    EXPECT_EQ(DeferredStartCount(), 0);
    // The user drags the window elsewhere.
    platform::PostWindowEvent(For(window, WindowEventKind::kMove, 300, 200));
    DispatchAll();
    EXPECT_EQ(Queued(), (std::vector<std::vector<int32_t>>{{kEventScript, 1, 109, 300, 200, 0}}));
    EXPECT_EQ(GetScriptWindowRecord(1).x, 300);
    EXPECT_EQ(GetScriptWindowRecord(1).y, 200);
    // Without a script the move is neither sent nor stored.
    PSWNDWIN_SetScript(1, 0);
    // With no script the record keeps x = 300.
    platform::PostWindowEvent(For(window, WindowEventKind::kMove, 10, 20));
    DispatchAll();
    EXPECT_EQ(GetScriptWindowRecord(1).x, 300);
}

TEST_F(ScriptWindowsTest, EachFrameFollowsTheImageAndItsSize) {
    const int window = OpenWindow();
    // The client size stays 64 until ScriptWindowsUpdate picks up the new image.
    PSWNDWIN_SetImage(1, kTall);  // shows from the next update
    int w, h;
    platform::ScriptWindowClientSize(window, &w, &h);
    EXPECT_EQ(w, 64);
    ScriptWindowsUpdate();
    platform::ScriptWindowClientSize(window, &w, &h);
    // 20 is already a multiple of four, so there is no padding.
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 10);
    EXPECT_EQ(GetScriptWindowBitmap(1)->width, 20);
    // The last pixel (19,9) is colour 46.
    EXPECT_EQ(platform::ScriptWindowPixel(window, 19, 9), Rgb(ImagePixel(kTall, 19, 9)));
}

TEST_F(ScriptWindowsTest, APaletteHandOverShowsInTheWindows) {
    const int window = OpenWindow();
    const uint8_t colour = ImagePixel(kWide, 0, 0);
    // The window keeps the old colour until both UpdatePalette and CopyBuffersToVideo have run.
    SetPaletteColor(colour, 1, 2, 3);
    EXPECT_NE(platform::ScriptWindowPixel(window, 0, 0), 0x010203);
    // The display takes the handed-over palette at its next copy to the
    // main window.
    UpdatePalette();
    EXPECT_NE(platform::ScriptWindowPixel(window, 0, 0), 0x010203);
    CopyBuffersToVideo();
    EXPECT_EQ(platform::ScriptWindowPixel(window, 0, 0), 0x010203);
}

TEST_F(ScriptWindowsTest, FocusInAScriptWindowKeepsTheGameRunning) {
    // Creates and activates the main window so the game holds focus before the script window
    // opens.
    ASSERT_TRUE(platform::CreateMainWindow(kMainWindowTitle));
    MainWndProc([] {
        WindowEvent e;
        e.kind = WindowEventKind::kActivateApp;
        e.active = 1;
        return e;
    }());
    const int window = OpenWindow();
    ASSERT_TRUE(FrameMayRun());

    // Keys held as the focus moves: their release goes to the script window,
    // so the game lets go of them now.
    for (int key : {platform::kKeyArrowLeft, platform::kKeyShift}) {
        WindowEvent down;
        down.kind = WindowEventKind::kKeyDown;
        down.key = key;
        MainWndProc(down);
    }
    ASSERT_NE(GetArrowKeyState(), 0);

    WindowEvent kill;
    kill.kind = WindowEventKind::kKillFocus;
    kill.focusTo = window;
    // Focus passing to a script window releases the held keys but keeps game focus, so the clock
    // keeps running.
    MainWndProc(kill);
    // Mirrors in the headless platform where the focus went.
    platform::SetHeadlessFocus(window);
    EXPECT_TRUE(HasGameFocus());
    EXPECT_FALSE(IsClockPaused());
    EXPECT_TRUE(FrameMayRun());
    EXPECT_EQ(GetArrowKeyState(), 0);

    // Focus elsewhere: the game pauses and runs no frame.
    kill.focusTo = platform::kNoWindow;
    // Focus passing to no window pauses the clock and stops frames.
    MainWndProc(kill);
    platform::SetHeadlessFocus(platform::kNoWindow);
    EXPECT_FALSE(HasGameFocus());
    EXPECT_TRUE(IsClockPaused());
    EXPECT_FALSE(FrameMayRun());
}

TEST_F(ScriptWindowsTest, AFrameRunsTheEventScriptAndShutdownDestroysTheWindows) {
    const int window = OpenWindow();
    // The down at (11,3) is only queued. EngineTick runs the deferred start, and the script copies
    // 1, 101, 11 and 3 into globals 150..153.
    platform::PostWindowEvent(Button(window, WindowEventKind::kButtonDown, 1, 11, 3));
    DispatchAll();
    EXPECT_EQ(GetGlobalVar(kLogged + 1), 0);  // queued, not run
    EngineTick();
    EXPECT_EQ(GetGlobalVar(kLogged), 1);
    EXPECT_EQ(GetGlobalVar(kLogged + 1), 101);
    EXPECT_EQ(GetGlobalVar(kLogged + 2), 11);
    EXPECT_EQ(GetGlobalVar(kLogged + 3), 3);

    // Destroys every window and clears each record's handle.
    PSWNDWIN_DestroyAll();
    EXPECT_FALSE(platform::ScriptWindowExists(window));
    EXPECT_EQ(GetScriptWindowRecord(1).window, 0);
}

}  // namespace
