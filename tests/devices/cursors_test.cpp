// The game's cursor, headless: what the cursor built from pixels shows (the
// records of the platform layer hold SDL's planes and the colour pixels), how
// other sizes fit the 32 x 32 cursor, and which cursor is set for the
// pointer in the client area, on the frame and outside the window.
#include "devices/cursors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devices/display.h"
#include "devices/main_window.h"
#include "platform/cursor.h"
#include "platform/window.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "shell/window_events.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "system/tracked_memory.h"
#include "testkit/game_state.h"
#include "testkit/small_game.h"
#include "testkit/wiz_builder.h"

namespace {

using platform::CursorImage;
using platform::CursorKind;
using platform::PointerPlace;

constexpr int kSeeThrough = 5;
constexpr int kSize = platform::kCursorWidth;

bool Bit(const uint8_t* plane, int x, int y) {
    return (plane[y * platform::kCursorRowBytes + x / 8] >> (7 - x % 8)) & 1;
}

class CursorsTest : public testing::Test {
protected:
    void SetUp() override {
        testkit::ResetGameState();
        ASSERT_TRUE(PM_init());
        testkit::SizeSmallGame({.variables = 200, .images = 10, .heapKb = 1024});
        SetGlobalVar(kVarTransparentColour, kSeeThrough);
        ASSERT_TRUE(platform::OpenWindowSystem());
        ASSERT_TRUE(platform::CreateMainWindow("cursors"));
        ASSERT_TRUE(PC_InitCursorSubSystem());
        platform::SetHeadlessPointerPlace(PointerPlace::kClient);
    }
    void TearDown() override {
        testkit::ResetGameState();
        platform::CloseWindowSystem();
    }

    // Image n: one state of width x height with the pixels and a spot, raw
    // or as run-length rows (the transparent colour left out).
    static void PutImage(int n, int width, int height, const std::vector<uint8_t>& pixels,
                         std::pair<int32_t, int32_t> spot = {0, 0}, uint32_t compression = 0) {
        testkit::WizStateSpec state{.compression = compression,
                                    .width = static_cast<uint32_t>(width),
                                    .height = static_cast<uint32_t>(height)};
        state.data = compression == 0
                         ? pixels
                         : testkit::EncodeRleRowsForTest(pixels.data(), width, height, kSeeThrough);
        state.spot = spot;
        const testkit::Bytes image = testkit::MakeWizImage(state);
        uint8_t* p = AllocateGlob(kGlobImages, n, static_cast<int32_t>(image.size()));
        std::memcpy(p, image.data(), image.size());
    }

    static const CursorImage& Shown() {
        const CursorImage* image = platform::GetCursorImage(platform::CurrentCursor());
        EXPECT_NE(image, nullptr);
        static const CursorImage kNone;
        return image ? *image : kNone;
    }
    // Palette colour c is (c, 255 - c, c / 2), so that every pixel's colour
    // tells where it came from.
    static void SetRampPalette() {
        uint8_t colours[768];
        for (int c = 0; c < 256; ++c) {
            colours[3 * c] = static_cast<uint8_t>(c);
            colours[3 * c + 1] = static_cast<uint8_t>(255 - c);
            colours[3 * c + 2] = static_cast<uint8_t>(c / 2);
        }
        SetDisplayPalette(colours, 0, 255, 1);
    }
    static uint32_t RampArgb(int c) {
        return 0xFF000000u | uint32_t(c) << 16 | uint32_t(255 - c) << 8 | uint32_t(c / 2);
    }
};

TEST_F(CursorsTest, MonochromeCursorIsBlackSeeThroughAndWhite) {
    // Colour 0, the transparent colour and any other colour, at the start of
    // row 3.
    std::vector<uint8_t> pixels(kSize * kSize, kSeeThrough);
    pixels[3 * kSize + 0] = 0;
    pixels[3 * kSize + 1] = 17;
    PC_SetCursorFromPixels(pixels.data(), kSize, kSize, 0, 0, kSeeThrough, 0);
    ASSERT_NE(GameCursor(), 0);
    EXPECT_EQ(platform::CurrentCursor(), GameCursor());
    const CursorImage& c = Shown();
    EXPECT_EQ(c.kind, CursorKind::kMonochrome);

    // SDL's data and mask: 1, 1 black; 0, 1 white; 0, 0 see-through.
    struct Case {
        int x;
        const char* shows;
        bool data, mask;
    };
    const Case cases[] = {{0, "black", 1, 1}, {1, "white", 0, 1}, {2, "see-through", 0, 0}};
    for (const Case& k : cases) {
        EXPECT_EQ(Bit(c.data, k.x, 3), k.data) << k.shows;
        EXPECT_EQ(Bit(c.mask, k.x, 3), k.mask) << k.shows;
    }
}

TEST_F(CursorsTest, ColourCursorKeepsThePaletteItWasBuiltWith) {
    SetRampPalette();
    std::vector<uint8_t> pixels(kSize * kSize);
    for (int i = 0; i < kSize * kSize; ++i) pixels[i] = static_cast<uint8_t>(i % 7);  // 5 every seventh
    PC_SetCursorFromPixels(pixels.data(), kSize, kSize, 4, 9, kSeeThrough, 1);
    const CursorImage& c = Shown();
    ASSERT_EQ(c.kind, CursorKind::kColour);
    EXPECT_EQ(c.hotX, 4);
    EXPECT_EQ(c.hotY, 9);

    // Alpha 0 (and nothing else) where the screen shows.
    SetDisplayPalette(std::vector<uint8_t>(768, 0x44).data(), 0, 255, 1);
    for (int i = 0; i < kSize * kSize; ++i)
        ASSERT_EQ(c.argb[i], pixels[i] == kSeeThrough ? 0u : RampArgb(pixels[i])) << i;

    // Where the system refuses colour cursors, the monochrome one stands in.
    platform::RefuseColourCursors(true);
    PC_SetCursorFromPixels(pixels.data(), kSize, kSize, 4, 9, kSeeThrough, 1);
    EXPECT_EQ(Shown().kind, CursorKind::kMonochrome);
    EXPECT_EQ(Bit(Shown().mask, 5, 0), 0);
    EXPECT_EQ(Bit(Shown().data, 0, 0), 1);
}

TEST_F(CursorsTest, ImagesOfOtherSizesFitTheCursor) {
    SetRampPalette();
    // The image is drawn into a buffer of its own size: a read past it is an
    // address error.
    struct Case {
        int size;
        uint32_t compression;
    };
    for (const Case& k : {Case{16, 0}, Case{40, 0}, Case{16, 1}, Case{40, 1}}) {
        SCOPED_TRACE(std::to_string(k.size) + " compression " + std::to_string(k.compression));
        // Every eleventh diagonal is see-through.
        auto colourAt = [&](int x, int y) {
            return (x + y) % 11 == 0 ? uint8_t{kSeeThrough}
                                     : static_cast<uint8_t>(10 + (x * 3 + y * 5) % 200);
        };
        std::vector<uint8_t> pixels;
        for (int y = 0; y < k.size; ++y)
            for (int x = 0; x < k.size; ++x) pixels.push_back(colourAt(x, y));
        PutImage(1, k.size, k.size, pixels, {0, 0}, k.compression);
        PC_SetImageCursor(1, kSeeThrough, 1);
        const CursorImage& c = Shown();
        ASSERT_EQ(c.kind, CursorKind::kColour);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const bool inside = x < k.size && y < k.size && colourAt(x, y) != kSeeThrough;
                ASSERT_EQ(c.argb[y * kSize + x], inside ? RampArgb(colourAt(x, y)) : 0u) << x << "," << y;
            }
    }
}

TEST_F(CursorsTest, ImageHotSpotIsHeldToTheCursor) {
    struct Case {
        int x, y;
        int heldX, heldY;  // as recorded
        int sdlX, sdlY;    // as SDL takes it
    };
    const Case cases[] = {{40, -3, 32, 0, 31, 0}, {7, 11, 7, 11, 7, 11}, {32, 32, 32, 32, 31, 31}};
    const std::vector<uint8_t> pixels(kSize * kSize, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        PutImage(2, kSize, kSize, pixels, {c.x, c.y});
        PC_SetImageCursor(2, kSeeThrough, 0);
        EXPECT_EQ(CursorHotSpotX(), c.heldX);
        EXPECT_EQ(CursorHotSpotY(), c.heldY);
        EXPECT_EQ(Shown().hotX, c.sdlX);
        EXPECT_EQ(Shown().hotY, c.sdlY);
    }
}

TEST_F(CursorsTest, AnImageThatDoesNotDrawKeepsTheCursor) {
    PutImage(3, kSize, kSize, std::vector<uint8_t>(kSize * kSize, 1));
    PC_SetImageCursor(3, kSeeThrough, 0);
    const platform::CursorId before = GameCursor();
    ASSERT_NE(before, 0);

    // No tracked buffer is left for the drawing.
    std::vector<void*> taken;
    while (void* p = PM_malloc(1, "filler")) taken.push_back(p);
    PC_SetImageCursor(3, kSeeThrough, 1);
    for (void* p : taken) PM_free(p);
    EXPECT_EQ(GameCursor(), before);
    EXPECT_EQ(platform::CurrentCursor(), before);
    EXPECT_EQ(Shown().kind, CursorKind::kMonochrome);
}

TEST_F(CursorsTest, CursorForEachPlaceOfThePointer) {
    std::vector<uint8_t> pixels(kSize * kSize, 1);
    PC_SetCursorFromPixels(pixels.data(), kSize, kSize, 0, 0, kSeeThrough, 0);
    const platform::CursorId game = GameCursor();
    const platform::CursorId blank = BlankCursor();
    const platform::CursorId arrow = platform::ArrowCursor();
    // Stands for whatever was set before: a call that sets nothing leaves it.
    const uint8_t planes[platform::kCursorPlaneBytes] = {};
    const platform::CursorId before = platform::CreateMonochromeCursor(planes, planes, 0, 0);

    struct Case {
        PointerPlace place;
        int shown;
        platform::CursorId visible;  // what PC_SetCursorVisible sets
        platform::CursorId update;   // what PC_UpdateCursor sets
    };
    const Case cases[] = {
        {PointerPlace::kClient, 1, game, game},     {PointerPlace::kClient, 0, blank, blank},
        {PointerPlace::kFrame, 1, arrow, arrow},    {PointerPlace::kFrame, 0, arrow, arrow},
        {PointerPlace::kOutside, 1, before, arrow}, {PointerPlace::kOutside, 0, before, arrow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.place)) + " shown " + std::to_string(c.shown));
        platform::SetHeadlessPointerPlace(c.place);
        platform::SetCursor(before);
        PC_SetCursorVisible(c.shown);
        EXPECT_EQ(CursorShown(), c.shown != 0);
        EXPECT_EQ(platform::CurrentCursor(), c.visible);
        platform::SetCursor(before);
        PC_UpdateCursor();
        EXPECT_EQ(platform::CurrentCursor(), c.update);
    }
}

TEST_F(CursorsTest, HiddenOverTheFrameTheArrowThenBlankInTheClientArea) {
    std::vector<uint8_t> pixels(kSize * kSize, 1);
    PC_SetCursorFromPixels(pixels.data(), kSize, kSize, 0, 0, kSeeThrough, 0);
    platform::SetHeadlessPointerPlace(PointerPlace::kFrame);
    PC_SetCursorVisible(0);
    EXPECT_EQ(platform::CurrentCursor(), platform::ArrowCursor());

    // The pointer comes into the client area; the main window has the focus.
    platform::SetHeadlessPointerPlace(PointerPlace::kClient);
    platform::WindowEvent enter;
    enter.kind = platform::WindowEventKind::kSetCursor;
    MainWndProc(enter);
    EXPECT_EQ(platform::CurrentCursor(), BlankCursor());
    const CursorImage& blank = Shown();
    for (int i = 0; i < platform::kCursorPlaneBytes; ++i) {
        ASSERT_EQ(blank.mask[i], 0) << i;
        ASSERT_EQ(blank.data[i], 0) << i;
    }
}

TEST_F(CursorsTest, BeforeAnyImageTheClientAreaShowsTheArrow) {
    platform::SetHeadlessPointerPlace(PointerPlace::kClient);
    PC_SetCursorVisible(1);
    EXPECT_EQ(platform::CurrentCursor(), platform::ArrowCursor());
    EXPECT_EQ(Shown().kind, CursorKind::kArrow);
}

}  // namespace
