// Under a real X display: the start-up picture dialog shows the picture
// through its palette in its picture area (a screenshot is kept), and its
// box and OK, clicked by xdotool, or Escape end it.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "frontend/common/dialog_units.h"
#include "frontend/common/host_paths.h"
#include "frontend/installer/startup_picture_dialog.h"
#include "frontend/installer/startup_picture_dialog_view.h"
#include "platform/fltk_dialog.h"
#include "testkit/installer_disc.h"
#include "testkit/test_env.h"
#include "tests/gui/x11_screenshot.h"

namespace {

constexpr int kW = testkit::kStartupPictureW, kH = testkit::kStartupPictureH;

// What the timer saw and did in the dialog.
struct Watch {
    bool tick = false;
    bool escape = false;
    std::string shot;
    std::chrono::steady_clock::time_point giveUpAt;
    int differing = -1;
    int width = 0, height = 0;
    bool acted = false;
};

bool Xdotool(const std::string& arguments) {
    return std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

void CloseLeftOver(void* window) {
    static_cast<Fl_Window*>(window)->hide();
}

void WatchDialog(void* data) {
    auto& w = *static_cast<Watch*>(data);
    Fl_Window* window = Fl::first_window();
    const bool late = std::chrono::steady_clock::now() > w.giveUpAt;
    // The window's creation may still wait in FLTK's own connection: sent and
    // done first, so that the test's connection never asks after a window
    // the server does not know yet (a BadWindow ends the process).
    if (window && window->shown()) XSync(fl_display, False);
    Display* display = window && window->shown() ? guitest::OpenTestDisplay() : nullptr;
    XWindowAttributes a;
    if (!display || !XGetWindowAttributes(display, fl_xid(window), &a) || a.map_state != IsViewable) {
        if (display) XCloseDisplay(display);
        if (!late)
            Fl::repeat_timeout(0.05, WatchDialog, data);
        else if (window)
            window->hide();
        return;
    }
    // FLTK puts off drawing a window until it has handled the server's first
    // Expose for it: until then a flush draws nothing.
    window->wait_for_expose();
    Fl::flush();
    XSync(fl_display, False);
    // The picture area, where the model puts it.
    installer::StartupPictureDialog model(frontend::FltkTextMeasurer());
    model.FitPicture(kW, kH, {0, 0, 4000, 4000});
    const installer::PixelRect area = model.Control(installer::kIdPictureArea).rect;
    if (XImage* image = guitest::ReadWindow(display, fl_xid(window), w.width, w.height)) {
        guitest::WriteScreenshot(image, w.width, w.height, guitest::ArtefactPath(w.shot));
        const testkit::Bytes palette = testkit::StartupPalette();
        w.differing = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const unsigned long p = XGetPixel(image, area.x + x, area.y + y);
                const int i = testkit::StartupColourAt(x, y);
                w.differing += int((p >> 16) & 0xFF) != palette[3 * i] ||
                               int((p >> 8) & 0xFF) != palette[3 * i + 1] ||
                               int(p & 0xFF) != palette[3 * i + 2];
            }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    // Not drawn yet: looked at again.
    if (w.differing != 0 && !late) {
        Fl::repeat_timeout(0.05, WatchDialog, data);
        return;
    }
    const std::string id = std::to_string(fl_xid(window));
    auto click = [&](int control) {
        const installer::PixelRect r = model.Control(control).rect;
        return Xdotool("mousemove --window " + id + " " + std::to_string(r.x + 8) + " " +
                       std::to_string(r.y + r.h / 2) + " click 1");
    };
    w.acted = (!w.tick || click(installer::kIdDontShowAgain)) &&
              (w.escape ? Xdotool("key --window " + id + " Escape") : click(installer::kIdOk));
    // A dialog that the clicks did not end is closed, so that the test ends.
    Fl::add_timeout(double(guitest::kPatience.count()), CloseLeftOver, window);
}

class StartupPictureGuiTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(guitest::OpenWhileConnected(platform::OpenFltkDisplay))
            << "needs an X display (run through xvfb-run)";
        dir_ = testkit::MakeTempDir("startup_picture_gui");
        picture_ = frontend::WindowsText(dir_) + "\\start.pcx";
        const testkit::Bytes pcx = testkit::StartupPicturePcx();
        std::ofstream(dir_ + "/start.pcx", std::ios::binary)
            .write(reinterpret_cast<const char*>(pcx.data()), std::streamsize(pcx.size()));
    }
    std::string dir_;
    std::string picture_;
};

TEST_F(StartupPictureGuiTest, ThePictureShowsAndTheDialogEndsAsClicked) {
    struct Case {
        bool tick;
        bool escape;
        const char* shot;
        int result;
    } cases[] = {
        {true, false, "startup_picture.bmp", 1},
        {false, false, "startup_picture_ok.bmp", 1},
        {false, true, "startup_picture_escape.bmp", 2},
    };
    for (const Case& c : cases) {
        Watch w;
        w.tick = c.tick;
        w.escape = c.escape;
        w.shot = c.shot;
        w.giveUpAt = std::chrono::steady_clock::now() + guitest::kPatience;
        Fl::add_timeout(0.05, WatchDialog, &w);
        bool ticked = !c.tick;
        const int result = installer::RunStartupPictureDialog(picture_, ticked, nullptr);
        Fl::remove_timeout(WatchDialog, &w);
        Fl::remove_timeout(CloseLeftOver);
        EXPECT_TRUE(w.acted) << c.shot;
        EXPECT_EQ(w.differing, 0) << c.shot;
        EXPECT_GE(w.width, kW) << c.shot;
        EXPECT_GE(w.height, kH) << c.shot;
        EXPECT_EQ(result, c.result) << c.shot;
        EXPECT_EQ(ticked, c.tick) << c.shot;
    }
}

// With the dialogs' real font the box and OK stay inside a dialog shrunk to
// a small picture.
TEST_F(StartupPictureGuiTest, TheControlsStayInsideForASmallPicture) {
    for (auto [w, h] : {std::pair{320, 200}, {321, 90}, {1000, 700}}) {
        installer::StartupPictureDialog d(frontend::FltkTextMeasurer());
        d.FitPicture(w, h, {0, 0, 1600, 1200});
        for (int id : {installer::kIdDontShowAgain, installer::kIdOk}) {
            const installer::PixelRect r = d.Control(id).rect;
            EXPECT_GE(r.x, 0) << w << " " << id;
            EXPECT_LE(r.x + r.w, d.Width()) << w << " " << id;
            EXPECT_LE(r.y + r.h, d.Height()) << w << " " << id;
        }
    }
}

TEST_F(StartupPictureGuiTest, APictureThatDoesNotLoadShowsNothing) {
    std::ofstream(dir_ + "/broken.pcx") << "not a picture";
    for (const std::string& name : {"\\missing.pcx", "\\broken.pcx", "\\start.txt"}) {
        bool ticked = true;
        EXPECT_EQ(installer::RunStartupPictureDialog(frontend::WindowsText(dir_) + name, ticked, nullptr), -1)
            << name;
        EXPECT_EQ(Fl::first_window(), nullptr) << name;
    }
}

}  // namespace
