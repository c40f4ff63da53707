// Under a real X display (the test runs through xvfb-run): the "Printing..."
// window of a job that goes on until it is cancelled. It opens while the job
// works, a click of its Cancel (by xdotool, a program of its own) reaches it
// through the job's own message pumping, and the job answers false; a
// screenshot of the window is kept in the build folder.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "devices/printing.h"
#include "platform/dialog_sink.h"
#include "platform/fltk_dialog.h"
#include "platform/process.h"
#include "testkit/fake_printer.h"
#include "testkit/game_state.h"
#include "tests/gui/x11_screenshot.h"

namespace {

constexpr int kDialog = 4070;

struct Watch {
    std::chrono::steady_clock::time_point end;
    bool clicked = false;
    bool shotTaken = false;
    std::string title;
    int colours = 0;
};
Watch g_watch;

// Each time the job asks whether to go on: once the window is on the screen,
// and drawn, it is photographed and its Cancel button (centred at the bottom, 12 pixels
// of margin under a 26-pixel row) clicked, by a program not waited for.
void WhileTheJobWorks(int asked) {
    if (std::chrono::steady_clock::now() > g_watch.end) {
        // Never cancelled: the job is let end.
        testkit::FakePrinter().abortProcCalls = asked;
        return;
    }
    if (g_watch.clicked) return;
    const unsigned long window = platform::ModelessDialogX11Id(kDialog);
    if (!window) return;
    Display* display = guitest::OpenTestDisplay();
    if (!display) return;
    XWindowAttributes a;
    const bool viewable = XGetWindowAttributes(display, window, &a) && a.map_state == IsViewable;
    char* name = nullptr;
    if (viewable && XFetchName(display, window, &name) && name) {
        g_watch.title = name;
        XFree(name);
    }
    XCloseDisplay(display);
    if (!viewable) return;
    // Drawn once its text and button show (the job's pumping draws it).
    g_watch.colours = guitest::SaveWindowScreenshot(window, "dialog_printing.bmp");
    if (g_watch.colours < 3) return;
    g_watch.shotTaken = true;
    g_watch.clicked = platform::StartProgram({"xdotool", "mousemove", "--sync", "--window", std::to_string(window),
                                              std::to_string(a.width / 2), std::to_string(a.height - 25),
                                              "click", "1"}) > 0;
}

TEST(PrintDialogGuiTest, CancelInThePrintingWindowStopsTheJob) {
    ASSERT_TRUE(guitest::OpenWhileConnected(platform::OpenFltkDisplay))
        << "needs an X display (run through xvfb-run)";
    testkit::ResetGameState();
    const platform::ModelessSink* previous = platform::SetModelessSink(platform::FltkModelessSink());
    testkit::FakePrinter().abortProcCalls = -1;
    testkit::FakePrinter().beforeAbortProc = WhileTheJobWorks;
    g_watch = Watch{};
    g_watch.end = std::chrono::steady_clock::now() + guitest::kPatience;

    std::vector<uint8_t> pixels(64 * 48, 7), colours(768, 90);
    EXPECT_FALSE(PrintDIB(0, pixels.data(), colours.data(), 64, 48, 8, 1, 0, 0));
    EXPECT_TRUE(g_watch.shotTaken);
    EXPECT_GE(g_watch.colours, 3);
    EXPECT_EQ(g_watch.title, "Vorlitane Entertainment");
    const std::vector<std::string>& steps = testkit::FakePrinterRecord().steps;
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps[steps.size() - 2], "cancel");  // no EndDoc: the job was cancelled
    EXPECT_EQ(platform::ModelessDialogX11Id(kDialog), 0u);
    platform::SetModelessSink(previous);
    testkit::ResetGameState();
}

}  // namespace
