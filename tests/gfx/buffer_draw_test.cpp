// Boxes, pixels and lines on the virtual screens in logical-screen
// coordinates: the band that takes them, what is cut away, the special
// colours, the pixel read and the line's every-n-th plotting.
#include "gfx/buffer_draw.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gfx/virtual_screens.h"
#include "script/system_vars.h"
#include "testkit/fatal_text.h"
#include "testkit/wiz_builder.h"
#include "tests/gfx/gfx_test_env.h"

namespace {

using testkit::FatalMessage;

// Screen 1 holds rows 0..99, screen 0 rows 100..479.
constexpr int kBandTop = 100;
// Screen 0's buffers hold 480 - 100 = 380 rows, so logical row y sits at buffer row y - 100 there;
// row 201, for example, is buffer row 101.
constexpr int kBandRows = 380;

using Points = std::set<std::pair<int, int>>;

// Each test starts with screen 1 over rows 0..99 and screen 0 below it, screen 0's background in a
// known colour and every strip clean. Tests with several cases call SetUp again so that each case
// sees fresh buffers.
class BufferDrawTest : public testenv::GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        // Undrawn screen pixels read back as this colour, as the image-line test's expected 33
        // shows, so they differ from the background's 50.
        SetGlobalVar(kVarDefaultTextColour, 33);
        SetupVirtualScreens(0, kBandTop, 640, 480);
        // Screen 0's background is 50 everywhere, so any copy from background to screen shows up
        // as 50.
        std::memset(Background(), 50, 640 * kBandRows);
        // A strip top at the band's height with a bottom of 0 is the clean state that the
        // dirty-strip checks expect for strips a box does not touch.
        SetAllStripBounds(0, kBandRows, 0);
        SetAllStripBounds(1, kBandTop, 0);
    }

    // Pixel (x, y) of the logical screen in the screen buffer that holds it.
    static uint8_t ScreenAt(int x, int y) {
        // Rows above kBandTop come from screen 1 at their own row, the rest from screen 0 shifted
        // up by kBandTop: (3, 201) reads screen 0 at 101 * 640 + 3.
        return y < kBandTop ? ScreenPixels(1)[y * 640 + x] : ScreenPixels(0)[(y - kBandTop) * 640 + x];
    }
    // Only meaningful for y >= kBandTop, since screen 1 has no background.
    static uint8_t BackgroundAt(int x, int y) { return Background()[(y - kBandTop) * 640 + x]; }
    static uint8_t* Background() { return ScreenBackground(0); }

    // The logical-screen points whose screen pixel has the colour.
    static Points PointsOf(uint8_t colour) {
        Points found;
        // Scans all 640 x 480 logical pixels, so a test asserts both what was drawn and that
        // nothing else took the colour.
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                if (ScreenAt(x, y) == colour) found.insert({x, y});
        return found;
    }
    // Inclusive on all four sides.
    static Points Box(int left, int top, int right, int bottom) {
        Points p;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) p.insert({x, y});
        return p;
    }
};

TEST_F(BufferDrawTest, BoxesFillTheBandOfTheirFirstRowCutToTheBand) {
    struct Case {
        const char* name;
        int x1, y1, x2, y2;
        Points drawn;
    };
    // The band is picked by y1 and the box is cut to that band. (5,120)-(6,20) starts on screen 0
    // and keeps rows 100..120, while (0,98)-(1,300) starts on screen 1 and keeps only rows 98..99.
    // A y1 of 480 lies in no band and draws nothing.
    const Case cases[] = {
        {"corners in any order", 30, 220, 10, 200, Box(10, 200, 30, 220)},
        {"cut at both sides", -40, 150, 700, 151, Box(0, 150, 639, 151)},
        {"cut at the band's bottom", 0, 470, 3, 900, Box(0, 470, 3, 479)},
        {"a lower first corner cut at the band's top", 5, 120, 6, 20, Box(5, 100, 6, 120)},
        {"the first row on screen 1", 0, 98, 1, 300, Box(0, 98, 1, 99)},
        {"left of the screen", -20, 150, -1, 160, {}},
        {"right of the screen", 640, 150, 700, 160, {}},
        {"first row below every band", 0, 480, 10, 10, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the buffers so that one case's box is not counted in the next.
        SetUp();
        DrawBufferBox(c.x1, c.y1, c.x2, c.y2, 9);
        EXPECT_EQ(PointsOf(9), c.drawn);
    }
    // The box's strips are dirty over its rows, and nothing else.
    SetUp();
    DrawBufferBox(8, 200, 23, 210, 9);
    const VirtualScreen& vs = GetVirtualScreen(0);
    // Columns 8..23 are expected in strips 1 and 2, which means 8-column strips. Rows 200..210 are
    // buffer rows 100..110, so the dirty range is a top of 100 and an exclusive bottom of 111.
    for (int s = 0; s < kNumStrips; ++s) {
        const bool inBox = s == 1 || s == 2;
        EXPECT_EQ(vs.dirtyTop[s], inBox ? 100u : static_cast<uint32_t>(kBandRows)) << s;
        EXPECT_EQ(vs.dirtyBottom[s], inBox ? 111u : 0u) << s;
    }
}

TEST_F(BufferDrawTest, SpecialColoursCopyBetweenTheBuffersOnScreenZeroOnly) {
    // 256 is not special: its low byte fills, on any screen.
    DrawBufferBox(0, 10, 1, 10, 256);
    // Row 10 is on screen 1 and row 200 on screen 0, so both screens are checked.
    DrawBufferBox(0, 200, 1, 200, 256);
    EXPECT_EQ(ScreenAt(1, 10), 0);
    EXPECT_EQ(ScreenAt(1, 200), 0);

    // Unlike 256, the values 300 and -1 are refused on screen 1 with a fatal message.
    EXPECT_THAT(FatalMessage([] { DrawBufferBox(0, 10, 1, 10, 300); }),
                testing::HasSubstr("Special colors only to main window"));
    EXPECT_THAT(FatalMessage([] { DrawBufferBox(0, 10, 1, 10, -1); }),
                testing::HasSubstr("Special colors only to main window"));

    // 0x8000 with a colour writes that colour into both the screen and the background, and only
    // inside the box: column 4 keeps the background's 50.
    DrawBufferBox(0, 200, 3, 201, 0x8000 | 12);
    EXPECT_EQ(ScreenAt(3, 201), 12);
    EXPECT_EQ(BackgroundAt(3, 201), 12);
    EXPECT_EQ(BackgroundAt(4, 201), 50);

    // Row 300 is first drawn in 7 on the screen alone, leaving the background at 50. The copy and
    // restore colours then bring 50 back to the screen at columns 2..5, and the save colour
    // carries 7 into the background at columns 6..7, as the two expected rows show.
    DrawBufferBox(0, 300, 9, 300, 7);
    DrawBufferBox(2, 300, 3, 300, kColourCopyBox);
    DrawBufferBox(4, 300, 5, 300, kColourRestoreRows);
    DrawBufferBox(6, 300, 7, 300, kColourSaveRows);
    const uint8_t screen[] = {7, 7, 50, 50, 50, 50, 7, 7, 7, 7};
    const uint8_t background[] = {50, 50, 50, 50, 50, 50, 7, 7, 50, 50};
    for (int x = 0; x < 10; ++x) {
        EXPECT_EQ(ScreenAt(x, 300), screen[x]) << x;
        EXPECT_EQ(BackgroundAt(x, 300), background[x]) << x;
    }
}

TEST_F(BufferDrawTest, PixelsAreWrittenAndReadOnlyInsideTheBands) {
    PutBufferPixel(5, 200, 0x8000 | 3);
    PutBufferPixel(6, 200, 4);
    PutBufferPixel(7, 40, 0x8000 | 5);  // screen 1 has no background to take it
    // The first argument picks the buffer, 0 for the screen and 1 for the background. The 0x8000
    // write reached both, the plain write only the screen.
    EXPECT_EQ(GetBufferPixel(0, 5, 200), 3);
    EXPECT_EQ(GetBufferPixel(1, 5, 200), 3);
    EXPECT_EQ(GetBufferPixel(0, 6, 200), 4);
    EXPECT_EQ(GetBufferPixel(1, 6, 200), 50);
    EXPECT_EQ(GetBufferPixel(0, 7, 40), 5);
    // Only the writes at x 5 and 6 on row 200 touch screen 0's strip 0, making it dirty over
    // buffer row 100 alone, with 101 as the exclusive bottom.
    EXPECT_EQ(GetVirtualScreen(0).dirtyTop[0], 100u);
    EXPECT_EQ(GetVirtualScreen(0).dirtyBottom[0], 101u);

    PutBufferPixel(8, 200, kColourSaveRows);     // screen 8 -> background
    PutBufferPixel(5, 200, kColourRestoreRows);  // background -> screen, already equal
    PutBufferPixel(6, 200, kColourRestoreRows);
    // The save colour copied the screen's value at x 8 into the background, and the restore colour
    // brought the background's 50 back over the 4 at x 6.
    EXPECT_EQ(GetBufferPixel(1, 8, 200), GetBufferPixel(0, 8, 200));
    EXPECT_EQ(GetBufferPixel(0, 6, 200), 50);

    struct Case {
        int which, x, y;
    };
    // Reads off the logical screen return -1, and so does a background read on screen 1, which has
    // no background.
    for (const Case c :
         {Case{0, 640, 200}, Case{0, -1, 200}, Case{0, 0, -1}, Case{0, 0, 480}, Case{1, 0, 40}}) {
        SCOPED_TRACE(testing::Message() << c.which << " " << c.x << "," << c.y);
        EXPECT_EQ(GetBufferPixel(c.which, c.x, c.y), -1);
    }
    // Writes off the logical screen must leave every pixel as it was.
    const Points before = PointsOf(77);
    for (const auto& [x, y] : {std::pair{640, 200}, {-1, 200}, {0, -1}, {0, 480}}) PutBufferPixel(x, y, 77);
    EXPECT_EQ(PointsOf(77), before);
}

// The line walk written out iteration by iteration, as the plain form that
// the drawing's shortcut past invisible iterations must match.
Points PlainLine(int x1, int y1, int x2, int y2, int step) {
    Points p;
    auto plot = [&](int64_t x, int64_t y) {
        if (x >= 0 && x < 640 && y >= 0 && y < 480) p.insert({static_cast<int>(x), static_cast<int>(y)});
    };
    // A step of 0 counts as 1, and a negative step counts by its size, as the first cases of the
    // line test expect.
    const int64_t n = step == 0 ? 1 : std::llabs(step);
    int64_t x = x1, y = y1;
    plot(x, y);
    // 64-bit sums keep ends such as INT32_MIN and INT32_MAX from overflowing.
    const int64_t dx = std::llabs(int64_t{x2} - x1), dy = std::llabs(int64_t{y2} - y1);
    const int64_t length = std::max(dx, dy);
    int64_t ex = 0, ey = 0, counter = 0;
    // Each iteration adds dx and dy to error sums and moves an axis when its sum passes length.
    // The move counter is checked before it is raised, so the first move is plotted and then every
    // n-th, and the last iteration is plotted regardless. From (0,300) to (3,300) with step 2: k =
    // 0 does not move, k = 1 moves to 1 and plots, k = 2 moves to 2 with the counter at 1 and
    // skips, and k = 3 is the end, giving x 0, 1 and 3.
    for (int64_t k = 0; k <= length; ++k) {
        bool moved = false;
        ex += dx;
        ey += dy;
        if (ex > length) {
            ex -= length;
            x += x2 > x1 ? 1 : -1;
            moved = true;
        }
        if (ey > length) {
            ey -= length;
            y += y2 > y1 ? 1 : -1;
            moved = true;
        }
        bool draw = k == length;
        if (moved) draw = draw || counter++ % n == 0;
        if (draw) plot(x, y);
    }
    return p;
}

TEST_F(BufferDrawTest, LinesPlotEveryNthMoveAndTheirEnd) {
    struct Case {
        int step;
        std::vector<int> xs;
    };
    for (const Case& c :
         {Case{1, {0, 1, 2, 3}}, Case{2, {0, 1, 3}}, Case{0, {0, 1, 2, 3}}, Case{-2, {0, 1, 3}}}) {
        SCOPED_TRACE(c.step);
        SetUp();
        DrawBufferLine(0, 300, 3, 300, c.step, kLineModePixels, 9);
        Points expected;
        for (int x : c.xs) expected.insert({x, 300});
        EXPECT_EQ(PointsOf(9), expected);
    }

    struct Line {
        int x1, y1, x2, y2, step;
    };
    // These lines cover both directions, clipping on every side, a single point, shallow and steep
    // slopes, and a step of 7 across the full diagonal.
    const Line lines[] = {
        {0, 100, 4, 102, 1},     {4, 102, 0, 100, 1}, {10, 200, 13, 260, 3},   {600, 90, 700, 130, 1},
        {-30, 470, 20, 500, 2},  {50, 50, 50, 50, 1}, {9, 300, 30, 300, 5},    {100, 479, 120, 400, 4},
        {635, 120, 660, 110, 1}, {-5, -5, 30, 60, 2}, {300, 200, 260, 240, 1}, {0, 0, 639, 479, 7},
    };
    for (const Line& l : lines) {
        SCOPED_TRACE(testing::Message()
                     << l.x1 << "," << l.y1 << " to " << l.x2 << "," << l.y2 << " step " << l.step);
        SetUp();
        DrawBufferLine(l.x1, l.y1, l.x2, l.y2, l.step, kLineModePixels, 9);
        EXPECT_EQ(PointsOf(9), PlainLine(l.x1, l.y1, l.x2, l.y2, l.step));
    }

    // Ends far apart: only the visible part is walked, and it is all drawn.
    SetUp();
    DrawBufferLine(INT32_MIN, 150, INT32_MAX, 150, 1, kLineModePixels, 9);
    DrawBufferLine(320, INT32_MAX, 320, INT32_MIN, 1, kLineModePixels, 9);
    const Points drawn = PointsOf(9);
    // The horizontal line covers all 640 columns of row 150 and the vertical one all 480 rows of
    // column 320. They share (320, 150), hence the one subtracted.
    EXPECT_EQ(drawn.size(), 640u + 480u - 1u);
    EXPECT_TRUE(drawn.count({0, 150}) && drawn.count({639, 150}) && drawn.count({320, 0}) &&
                drawn.count({320, 479}));
}

// The image mode draws image 1 (3 x 2, opaque) at the start and at every
// fifth move: at x = -1 it still shows its two right columns, so points left
// of the screen are visited as far out as the image is wide.
TEST_F(BufferDrawTest, ImageLinesDrawTheImageAtTheirPointsEvenLeftOfTheScreen) {
    // A 3 x 2 image whose six pixels are all colour 7, stored as image glob 1; in image mode the
    // last argument of DrawBufferLine names it.
    testkit::WizStateSpec image;
    image.width = 3;
    image.height = 2;
    image.data = testkit::EncodeRleRowsForTest(std::vector<uint8_t>(6, 7).data(), 3, 2, 0);
    PutGlob(kGlobImages, 1, testkit::MakeWizImage(image));
    DrawBufferLine(-42, 10, 20, 10, 5, kLineModeImage, 1);
    std::set<int> covered;
    // The image points are the start -42, moves at -41, -36, ..., -1, 4, 9, 14, 19, and the end
    // 20. Points up to -6 cover only negative columns, so only -1 onward shows in columns 0..39.
    for (int x : {-42, -1, 4, 9, 14, 19, 20})
        for (int dx = 0; dx < 3; ++dx) covered.insert(x + dx);
    // Rows 9 and 12 border the image's two rows. Screen 0's buffers are read directly, and image
    // pixels land in both the screen and the background.
    for (int row = 9; row <= 12; ++row)
        for (int x = 0; x < 40; ++x) {
            const bool drawn = (row == 10 || row == 11) && covered.count(x);
            EXPECT_EQ(ScreenPixels(0)[row * 640 + x], drawn ? 7 : 33) << x << "," << row;
            EXPECT_EQ(Background()[row * 640 + x], drawn ? 7 : 50) << x << "," << row;
        }
}

TEST_F(BufferDrawTest, ScreenBitmapIsTheMainBandAndMakesItCurrent) {
    // Starting on screen 1 shows that the call itself switches to screen 0.
    SetCurrentVirtScreen(1);
    BitmapRef ref{};
    GetScreenBitmap(ref, false);
    EXPECT_EQ(CurrentVirtScreen(), 0);
    EXPECT_EQ(ref.pixels, ScreenPixels(0));
    EXPECT_EQ(ref.width, 640);
    EXPECT_EQ(ref.height, kBandRows);
    // true asks for the background buffer instead of the screen.
    GetScreenBitmap(ref, true);
    EXPECT_EQ(ref.pixels, ScreenBackground(0));
}

}  // namespace
