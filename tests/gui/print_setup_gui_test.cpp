// Under a real X display (the test runs through xvfb-run), with a private
// print server holding "colour" (the default) and "mono": the printer set-up
// dialog opens centred over the main window (a screenshot is kept), xdotool
// moves its list's selection down to "mono" and presses Enter for OK, and the
// next picture printed lands in "mono"'s output and not in "colour"'s.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "devices/printing.h"
#include "platform/dialog_sink.h"
#include "platform/fltk_dialog.h"
#include "platform/printer.h"
#include "platform/process.h"
#include "platform/window.h"
#include "platform/windowed_dialog.h"
#include "system/settings.h"
#include "testkit/game_state.h"
#include "testkit/print_server.h"
#include "tests/gui/x11_screenshot.h"

namespace {

constexpr int kSetupDialog = 1538;
constexpr int kRetryMs = 50;

struct Watch {
    std::chrono::steady_clock::time_point end;
    bool typed = false;
    int x = 0, y = 0, width = 0, height = 0;  // the dialog on the screen
    std::vector<std::string> trouble;
};
Watch g_watch;

// Inside the dialog's loop: once it shows, drawn, its place is read and a
// screenshot kept, and xdotool (a program of its own, not waited for) gives
// it the focus and types Down and Enter. Should nothing end it, Cancel does.
void WhileTheDialogIsOpen(void*) {
    if (std::chrono::steady_clock::now() > g_watch.end) {
        g_watch.trouble.push_back("the dialog did not end");
        platform::PressInnermostDialogButton(2);
        return;
    }
    platform::RunInDialogLoopAfter(kRetryMs, WhileTheDialogIsOpen, nullptr);
    if (g_watch.typed || platform::InnermostDialogId() != kSetupDialog) return;
    const unsigned long window = platform::InnermostDialogX11Id();
    if (!window || guitest::SaveWindowScreenshot(window, "dialog_print_setup.bmp") < 3) return;
    Display* display = guitest::OpenTestDisplay();
    if (!display) return;
    XWindowAttributes a;
    Window child = 0;
    if (XGetWindowAttributes(display, window, &a)) {
        g_watch.width = a.width;
        g_watch.height = a.height;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &g_watch.x, &g_watch.y, &child);
    }
    XCloseDisplay(display);
    g_watch.typed = platform::StartProgram({"xdotool", "windowfocus", "--sync", std::to_string(window), "key",
                                            "--delay", "100", "Down", "Return"}) > 0;
    if (!g_watch.typed) g_watch.trouble.push_back("xdotool did not start");
}

TEST(PrintSetupGuiTest, TheChosenQueueGetsTheNextPicture) {
    ASSERT_TRUE(guitest::OpenWhileConnected(platform::OpenWindowSystem));
    ASSERT_FALSE(platform::Headless()) << "needs an X display (run through xvfb-run)";
    ASSERT_TRUE(guitest::OpenWhileConnected(platform::OpenFltkDisplay));
    testkit::ResetGameState();
    testkit::PrintServer server("setup_gui");
    ASSERT_TRUE(server.Started()) << server.Error();
    ASSERT_TRUE(server.AddQueue("colour", true));
    ASSERT_TRUE(server.AddQueue("mono", false));
    ASSERT_TRUE(server.SetDefault("colour"));
    server.UseInThisProcess();
    const platform::PrinterBackend* printers = platform::SetPrinterBackend(nullptr);
    const platform::DialogSink sink = platform::SetDialogSink(platform::WindowedDialog);
    SetGameSection("setupgui");

    ASSERT_TRUE(platform::CreateMainWindow("print setup"));
    platform::PlaceMainWindow(100, 80, 640, 480);
    platform::ShowMainWindow();
    Display* display = guitest::OpenTestDisplay();
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(guitest::WaitUntilViewable(display, platform::MainWindowX11Id(), [] {
        platform::WindowEvent e;
        while (platform::PollWindowEvent(&e)) {
        }
    }));
    XCloseDisplay(display);
    const platform::WindowRect owner = platform::MainWindowRectangle();

    g_watch = Watch{};
    g_watch.end = std::chrono::steady_clock::now() + guitest::kPatience;
    platform::RunInDialogLoopAfter(kRetryMs, WhileTheDialogIsOpen, nullptr);
    EXPECT_TRUE(PrintSetupDialog(0, nullptr, 0));
    EXPECT_TRUE(g_watch.trouble.empty()) << g_watch.trouble.front();
    EXPECT_EQ(PrinterChoiceInUse().name, "mono");
    // Centred across the main window, a quarter of the free height down.
    EXPECT_NEAR(g_watch.x, owner.left + (owner.right - owner.left - g_watch.width) / 2, 2);
    EXPECT_NEAR(g_watch.y, owner.top + (owner.bottom - owner.top - g_watch.height) / 4, 2);

    std::vector<uint8_t> pixels(32 * 24, 3), colours(768, 100);
    PrintBitmap(pixels.data(), colours.data(), 32, 24);
    EXPECT_EQ(server.CompletedJobTitles(1, guitest::kPatience),
              (std::vector<std::string>{"Vorlitane Entertainment"}));
    EXPECT_TRUE(std::filesystem::exists(server.OutputFile("mono")));
    EXPECT_FALSE(std::filesystem::exists(server.OutputFile("colour")));

    platform::SetDialogSink(sink);
    platform::SetPrinterBackend(printers);
    platform::DestroyMainWindow();
    platform::CloseWindowSystem();
    testkit::ResetGameState();
}

}  // namespace
