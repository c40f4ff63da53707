// Under a real X display (the test runs through xvfb-run): a game builds its
// colour cursor from an image once its room shows, and xdotool moves the
// pointer into the window. The X server's cursor there (XFixes) then has the
// image's colours, its see-through pixels and its hot spot; a key lets the
// input script hide the cursor, and after that frame the server's cursor is
// the blank one. A screenshot of the window with the cursor drawn in at the
// pointer is kept.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "script/system_vars.h"
#include "testkit/game_builder.h"
#include "testkit/game_files.h"
#include "testkit/script_assembler.h"
#include "testkit/test_env.h"
#include "testkit/wiz_builder.h"
#include "tests/gui/x11_screenshot.h"

// Xlib last: its macros (None, Status, ...) clash with the names above.
// clang-format off
#include "tests/gui/game_window.h"
#include "tests/gui/x11_cursor.h"
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>
// clang-format on

namespace {

namespace fs = std::filesystem;
using guitest::Clock;
using testkit::Global;
using testkit::ScriptAssembler;

constexpr char kGame[] = "cursorgame";
constexpr int kImage = 1;
constexpr int kSize = 32;
constexpr uint8_t kSeeThrough = 5;  // the cursor command's transparent colour
constexpr int kSpotX = 7, kSpotY = 11;
constexpr int kCursorScript = 2;
constexpr int kInputScript = 3;

// The cursor image: a see-through band on the left, squares of the room's
// three colours and a black corner.
uint8_t CursorPixel(int x, int y) {
    if (x < 6) return kSeeThrough;
    if (x >= 24 && y >= 24) return 0;
    return static_cast<uint8_t>(1 + (x / 8 + y / 8) % 3);
}

// ARGB as the server keeps a cursor: alpha 0 and no colour where the screen
// shows.
uint32_t WantedArgb(int x, int y) {
    static const testkit::Bytes palette = testkit::SampleRoomPalette();
    const uint8_t c = CursorPixel(x, y);
    if (c == kSeeThrough) return 0;
    return 0xFF000000u | uint32_t{palette[3 * c]} << 16 | uint32_t{palette[3 * c + 1]} << 8 |
           uint32_t{palette[3 * c + 2]};
}

void WriteCursorGame(const std::string& folder) {
    const testkit::VarRef log = Global(100);
    // The boot script: ten frames a second, the input switch on, the input
    // script, the cursor's script, then the room.
    ScriptAssembler boot;
    boot.PushByte(6).WriteVariable(Global(2));
    testkit::EmitOpenForWriting(boot, log, std::string(kGame) + ".log");
    boot.PushByte(kInputScript).WriteVariable(Global(kVarInputScript));
    boot.CursorCommand(146);
    boot.PushByte(kCursorScript).PushList({}).StartScript();
    boot.PushValue(1).LoadRoom().EndScript();

    // Once the room's palette is on the screen: the colour cursor, counted on.
    ScriptAssembler cursor;
    cursor.PushByte(1).SleepSeconds();
    cursor.PushByte(kImage).CursorCommand(20).CursorCommand(144);
    testkit::EmitWriteText(cursor, log, "cursor set\n");
    cursor.EndScript();

    // Any key hides the cursor; the game ends two seconds later.
    ScriptAssembler input;
    input.CursorCommand(145);
    testkit::EmitWriteText(input, log, "hidden\n");
    input.PushByte(2).SleepSeconds();
    testkit::EmitClose(input, log);
    testkit::EmitQuit(input);
    input.EndScript();

    testkit::WizStateSpec image{.compression = 0, .width = kSize, .height = kSize};
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) image.data.push_back(CursorPixel(x, y));
    image.spot = std::make_pair(kSpotX, kSpotY);

    testkit::GameBuilder builder(kGame, folder);
    testkit::AddSampleRoom(builder, 1, "start");
    builder.AddScript(1, boot.Finish());
    builder.AddScript(kCursorScript, cursor.Finish());
    builder.AddScript(kInputScript, input.Finish());
    builder.AddGlob(testkit::kImagesGlob, kImage, testkit::MakeWizImage(image));
    builder.Write();
    testkit::WriteDefaultsFile(folder, kGame, {{"MainWindowStyle", "3"}, {"MainWindowZoom", "1"}});
    testkit::WriteCompanion(folder, kGame);
    testkit::LinkProgram(folder, kGame, std::string(BRELT_PROGRAM_DIR) + "/brelt99r");
}

std::string ImageCursorTrouble(const XFixesCursorImage& c) {
    if (c.width != kSize || c.height != kSize)
        return "size " + std::to_string(c.width) + "x" + std::to_string(c.height);
    if (c.xhot != kSpotX || c.yhot != kSpotY)
        return "hot spot " + std::to_string(c.xhot) + "," + std::to_string(c.yhot);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            // Xlib hands the 32-bit pixels over as longs, sign-extended.
            if (static_cast<uint32_t>(c.pixels[y * kSize + x]) != WantedArgb(x, y))
                return "pixel " + std::to_string(x) + "," + std::to_string(y);
    return "";
}

std::string BlankCursorTrouble(const XFixesCursorImage& c) {
    if (c.width != kSize || c.height != kSize)
        return "size " + std::to_string(c.width) + "x" + std::to_string(c.height);
    for (int i = 0; i < kSize * kSize; ++i)
        if ((static_cast<uint32_t>(c.pixels[i]) >> 24) != 0) return "pixel " + std::to_string(i) + " shows";
    return "";
}

// The window's picture with the server's cursor drawn in at the pointer (a
// screen grab leaves the cursor out), kept as an artefact.
void SaveScreenshotWithCursor(Display* display, Window window, const std::string& name) {
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    Window root, child;
    int rootX, rootY, x, y;
    unsigned mask;
    XQueryPointer(display, window, &root, &child, &rootX, &rootY, &x, &y, &mask);
    if (XFixesCursorImage* c = XFixesGetCursorImage(display)) {
        for (int cy = 0; cy < c->height; ++cy)
            for (int cx = 0; cx < c->width; ++cx) {
                // Xlib hands the 32-bit pixels over as longs, sign-extended.
                const auto p = static_cast<uint32_t>(c->pixels[cy * c->width + cx]);
                const int px = x - c->xhot + cx, py = y - c->yhot + cy;
                if ((p >> 24) == 0xFF && px >= 0 && py >= 0 && px < attributes.width &&
                    py < attributes.height)
                    XPutPixel(image, px, py, p & 0xFFFFFF);
            }
        XFree(c);
    }
    guitest::WriteScreenshot(image, attributes.width, attributes.height, guitest::ArtefactPath(name));
    XDestroyImage(image);
}

bool RunXdotool(const std::string& arguments) {
    return std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(CursorGuiTest, ImageCursorShowsInTheWindowAndHidesToTheBlankOne) {
    ASSERT_TRUE(RunXdotool("mousemove 0 0")) << "needs xdotool and an X display (run through xvfb-run)";
    const std::string folder = testkit::MakeTempDir("cursor_gui");
    const std::string windir = folder + "/windows";
    fs::create_directories(windir);
    WriteCursorGame(folder);

    Display* display = guitest::OpenTestDisplay();
    ASSERT_NE(display, nullptr);
    int eventBase, errorBase;
    ASSERT_TRUE(XFixesQueryExtension(display, &eventBase, &errorBase));
    XSetErrorHandler(guitest::IgnoreXError);
    const pid_t pid = guitest::StartGame(folder, kGame, windir);
    ASSERT_GT(pid, 0);

    const std::string log = folder + "/" + kGame + ".log";
    const Window window = guitest::WaitForLogWithFocus(display, pid, log, "cursor set");
    EXPECT_NE(window, 0u) << "the game's window did not show";
    EXPECT_NE(guitest::ReadText(log).find("cursor set"), std::string::npos);
    if (window != 0) {
        EXPECT_TRUE(RunXdotool("mousemove --window " + std::to_string(window) + " 200 150"));
        EXPECT_EQ(guitest::WaitForCursor(display, ImageCursorTrouble), "");
        SaveScreenshotWithCursor(display, window, "cursor_in_window.bmp");

        guitest::TypeKey(display, window, XK_h);
        EXPECT_EQ(guitest::WaitForCursor(display, BlankCursorTrouble), "");
        EXPECT_NE(guitest::ReadText(log).find("hidden"), std::string::npos);
    }
    EXPECT_EQ(guitest::WaitForEnd(pid), 0) << guitest::ReadText(folder + "/stderr.txt");
    XCloseDisplay(display);
}

}  // namespace
