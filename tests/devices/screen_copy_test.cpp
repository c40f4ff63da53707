/*
 * Checks how the screen copy turns dirty strips of a virtual screen into a list of dirty
 * rectangles, and how it copies those rectangles into an 8-bit or 16-bit back buffer. Strips are
 * marked first. StripsToRects then merges them into the list and cleans them, and UpdateBackBuffer
 * copies each listed rectangle, rewriting its coordinates for the buffer. The fixture gives each
 * test a 640 × 480 screen 0 with clean strips and an empty list. The tests cover the merging rules
 * and the 128-entry cap, top-down and bottom-up copies, the filled-screen path, 16-bit smoothing
 * and a full refresh.
 */
#include "devices/screen_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "devices/display.h"
#include "gfx/pixel_kernels.h"
#include "gfx/virtual_screens.h"
#include "platform/presenter.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "tests/gfx/gfx_test_env.h"

namespace {

class ScreenCopyTest : public testenv::GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        SetupVirtualScreens(0, 0, 640, 480);
        // Bounds of 480 then 0 leave every strip clean, whereas 0 then 480 marks them all dirty.
        SetAllStripBounds(0, 480, 0);
        ClearDirtyRects();
    }

    // Marks strip s of screen 0 dirty over rows top..bottom.
    static void MarkStrip(int s, int top, int bottom) { MarkDirtyRect(0, s * 8, s * 8 + 7, top, bottom, 0); }
};

TEST_F(ScreenCopyTest, WholeDirtyScreenGivesOneRectangleAndCleansTheStrips) {
    SetAllStripBounds(0, 0, 480);
    EXPECT_TRUE(StripsToRects(0));
    ASSERT_EQ(DirtyRectCount(), 1);
    const DirtyRect& r = DirtyRects()[0];
    EXPECT_EQ(r.screen, 0);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 639);
    EXPECT_EQ(r.bottom, 479);  // the band's height held by the clip
    // The first call cleaned the strips, so a second call finds nothing and adds nothing.
    EXPECT_FALSE(StripsToRects(0));
    EXPECT_EQ(DirtyRectCount(), 1);
}

TEST_F(ScreenCopyTest, AlternatingStripsGiveOneRectanglePerDirtyStrip) {
    // Marking every other strip keeps any two dirty strips apart, so none merge. The result is 40
    // rectangles, the i-th at columns 16i to 16i + 7.
    for (int s = 0; s < kNumStrips; s += 2) MarkStrip(s, 10, 20);
    EXPECT_TRUE(StripsToRects(0));
    ASSERT_EQ(DirtyRectCount(), 40);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(DirtyRects()[i].left, 16 * i);
        EXPECT_EQ(DirtyRects()[i].right, 16 * i + 7);
    }
}

TEST_F(ScreenCopyTest, Variable126GivesOneBoundingRectangle) {
    // With display variable 126 set, all dirty strips become one bounding rectangle. The last
    // marked strip, 78, ends at column 631, and its rows end at 20 + 78 = 98.
    SetGlobalVar(kVarDisplay126, 1);
    for (int s = 0; s < kNumStrips; s += 2) MarkStrip(s, 10 + s, 20 + s);
    EXPECT_TRUE(StripsToRects(0));
    ASSERT_EQ(DirtyRectCount(), 1);
    const DirtyRect& r = DirtyRects()[0];
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 78 * 8 + 7);
    EXPECT_EQ(r.top, 10);
    EXPECT_EQ(r.bottom, 98);
}

// Adjacent strips 3 and 4 merge when the second strip's rows lie close to the first's. Reaching
// out by 5 rows at each end still merges, while 15 splits. Lying inside by up to 7 rows merges,
// while 8 splits. One end 2 rows inside and the other 10 rows out splits.
TEST_F(ScreenCopyTest, MergingFollowsTheSlackRules) {
    struct Case {
        const char* what;
        int t0, b0, t1, b1;
        int rects;
    } cases[] = {
        {"same rows grow", 10, 50, 10, 50, 1},
        {"spanning within the slack grows", 10, 50, 5, 55, 1},
        {"spanning beyond the slack splits", 20, 50, 5, 55, 2},
        {"inside by less than 8 grows", 10, 50, 17, 43, 1},
        {"inside by 8 splits", 10, 50, 18, 50, 2},
        {"one side out splits", 10, 50, 12, 60, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearDirtyRects();
        // Each case starts from clean strips and an empty list.
        SetAllStripBounds(0, 480, 0);
        MarkStrip(3, c.t0, c.b0);
        MarkStrip(4, c.t1, c.b1);
        StripsToRects(0);
        EXPECT_EQ(DirtyRectCount(), c.rects);
    }
}

TEST_F(ScreenCopyTest, EntriesBeyond128AreDropped) {
    // Entries added past kMaxDirtyRects are dropped, so the last one kept, at index 127, comes
    // from i = 127. Four rounds of 40 strip rectangles stop at the same cap.
    for (int i = 0; i < 130; ++i) AddDirtyRect(0, i, 0, i, 0, false);
    EXPECT_EQ(DirtyRectCount(), kMaxDirtyRects);
    EXPECT_EQ(DirtyRects()[127].left, 127);
    ClearDirtyRects();
    for (int i = 0; i < 4; ++i) {
        for (int s = 0; s < kNumStrips; s += 2) MarkStrip(s, 0, 5);
        StripsToRects(0);
    }
    EXPECT_EQ(DirtyRectCount(), kMaxDirtyRects);
}

TEST_F(ScreenCopyTest, PlainCopyPutsTheRectangleUprightInEitherBuffer) {
    uint8_t* pixels = ScreenPixels(0) + GetVirtualScreen(0).xOffset;
    // Pixel (x, y) holds x + 3y. In a bottom-up buffer, screen row y goes to row 479 − y, and the
    // listed rectangle is rewritten to buffer rows: 479 − 109 = 370 to 479 − 100 = 379.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) pixels[y * 640 + x] = static_cast<uint8_t>(x + 3 * y);
    for (bool bottomUp : {false, true}) {
        SCOPED_TRACE(bottomUp);
        std::vector<uint8_t> back(640 * 480, 0);
        ClearDirtyRects();
        AddDirtyRect(0, 16, 100, 31, 109, true);
        UpdateBackBuffer(BackBuffer{back.data(), nullptr, bottomUp});
        const DirtyRect& r = DirtyRects()[0];
        for (int y = 100; y <= 109; ++y)
            for (int x = 16; x <= 31; ++x) {
                const int row = bottomUp ? 479 - y : y;
                ASSERT_EQ(back[row * 640 + x], pixels[y * 640 + x]) << x << "," << y;
            }
        // The rows just outside the copy stay zero: row 99 above it in the top-down buffer, and
        // row 380, just past it in the bottom-up one.
        EXPECT_EQ(back[99 * 640 + 16] + back[380 * 640 + 16], 0);
        EXPECT_EQ(r.top, bottomUp ? 370 : 100);
        EXPECT_EQ(r.bottom, bottomUp ? 379 : 109);
    }
}

// The copy takes narrow rows of whole strips in inlined pieces and the rest
// row by row: both give what the plain rectangle blit gives, in either
// buffer, at every width.
TEST_F(ScreenCopyTest, PlainCopyMatchesTheRectangleBlitAtEveryWidth) {
    uint8_t* pixels = ScreenPixels(0) + GetVirtualScreen(0).xOffset;
    for (int i = 0; i < 640 * 480; ++i) pixels[i] = static_cast<uint8_t>(i * 13 + i / 640);
    // Some rectangles reach past the screen's edges, so the clipped result is compared as well.
    const struct {
        int left, top, right, bottom;
    } cases[] = {
        {0, 0, 7, 0},     {8, 5, 23, 20},   {600, 470, 639, 479}, {16, 1, 63, 2},
        {64, 9, 119, 9},  {0, 0, 63, 479},  {72, 30, 143, 40},    {3, 7, 12, 9},
        {630, 0, 700, 3}, {0, 0, 639, 479}, {-5, -5, 4, 4},       {100, 100, 100, 100},
    };
    for (bool bottomUp : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.left << "," << c.top << " " << bottomUp);
            std::vector<uint8_t> back(640 * 480, 0xEE), expected(640 * 480, 0xEE);
            ClearDirtyRects();
            AddDirtyRect(0, c.left, c.top, c.right, c.bottom, true);
            // The entry is copied before the update because UpdateBackBuffer rewrites it. The
            // reference blit reads from the original rectangle and writes at the updated corner,
            // with the source's top and bottom swapped for a bottom-up buffer.
            const DirtyRect before = DirtyRects()[0];
            UpdateBackBuffer(BackBuffer{back.data(), nullptr, bottomUp});
            Rect src{before.left, before.top, before.right, before.bottom};
            const DirtyRect& after = DirtyRects()[0];
            if (bottomUp) std::swap(src.top, src.bottom);
            BlitRawRect(BitmapRef{expected.data(), 640, 480}, Point{after.left, after.top},
                        BitmapRef{pixels, 640, 480}, src);
            ASSERT_EQ(back, expected);
        }
    }
}

// A filled screen's rectangles show what copying them shows once every
// pixel of the screen holds the colour, in either buffer, at the same
// places; another screen's rectangles are still copied from its pixels.
TEST_F(ScreenCopyTest, FilledScreenShowsWhatItsPixelsShowHoldingTheColour) {
    constexpr uint8_t kColour = 0x5A;
    // The screens are set up again so that a second screen, 2, exists. It gets a pattern of its
    // own, 40 rows of 640.
    SetupVirtualScreens(0, 40, 640, 440);
    const VirtualScreen& main = GetVirtualScreen(0);
    uint8_t* pixels = ScreenPixels(0) + main.xOffset;
    const int mainBytes = static_cast<int>(main.bufferSize);
    for (int i = 0; i < mainBytes; ++i) pixels[i] = static_cast<uint8_t>(i * 7 + i / 640);
    const std::vector<uint8_t> pattern(pixels, pixels + mainBytes);
    uint8_t* lower = ScreenPixels(2);
    for (int i = 0; i < 640 * 40; ++i) lower[i] = static_cast<uint8_t>(i * 5 + 1);
    const struct {
        int screen, left, top, right, bottom;
    } rects[] = {
        {0, 0, 0, 7, 0},     {0, 8, 5, 23, 20}, {0, 600, 390, 639, 399}, {0, 3, 7, 12, 9},
        {0, 0, 0, 639, 399}, {0, -5, -5, 4, 4}, {2, 16, 2, 47, 30},      {0, 64, 9, 119, 9},
        {0, 0, 200, 639, 200}, {0, 0, 398, 639, 399},
    };
    // Lists every rectangle, copies with the given filled screen (−1 for none), and returns the
    // buffer along with the rectangles as UpdateBackBuffer left them.
    auto show = [&](bool bottomUp, int filledScreen, std::vector<DirtyRect>& listed) {
        std::vector<uint8_t> back(640 * 480, 0xEE);
        ClearDirtyRects();
        for (const auto& r : rects) AddDirtyRect(r.screen, r.left, r.top, r.right, r.bottom, true);
        UpdateBackBuffer(BackBuffer{back.data(), nullptr, bottomUp}, filledScreen, kColour);
        listed.assign(DirtyRects(), DirtyRects() + DirtyRectCount());
        return back;
    };
    auto same = [](const std::vector<DirtyRect>& a, const std::vector<DirtyRect>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const DirtyRect& x, const DirtyRect& y) {
            return x.screen == y.screen && x.left == y.left && x.top == y.top && x.right == y.right &&
                   x.bottom == y.bottom;
        });
    };
    for (bool bottomUp : {false, true}) {
        SCOPED_TRACE(bottomUp);
        std::memcpy(pixels, pattern.data(), pattern.size());
        std::vector<DirtyRect> filledRects, copiedRects;
        const std::vector<uint8_t> filled = show(bottomUp, 0, filledRects);
        // The screen's own pixels are not read, nor written.
        ASSERT_TRUE(std::equal(pattern.begin(), pattern.end(), pixels));
        // Only now does screen 0 really hold the colour, so the ordinary copy has something to
        // compare against.
        std::memset(pixels, kColour, pattern.size());
        const std::vector<uint8_t> copied = show(bottomUp, -1, copiedRects);
        EXPECT_EQ(filled, copied);
        EXPECT_TRUE(same(filledRects, copiedRects));
    }
}

// Screen 0 is all entry 5, apart from a dark pixel (entry 9) and a white one (entry 7) side by
// side. The uniform patch comes out as entry 5 in 15-bit 5-5-5. The dark pixel is drawn plain in
// its own colour, and the pixel next to the white one is blended. The rectangle grows by one pixel
// on each side, to 9..100, yet its last row is left as it was.
TEST_F(ScreenCopyTest, SmoothingKeepsUniformPatchesAndDrawsDarkColoursPlain) {
    SetSmoothing(true, false, 48, 24, 10);
    uint8_t colours[768] = {};
    const uint8_t bright[3] = {200, 120, 40};
    std::memcpy(colours + 3 * 5, bright, 3);
    colours[3 * 9] = 16;  // dark: luma below 48
    std::memcpy(colours + 3 * 7, "\xff\xff\xff", 3);
    BuildSmoothingTables(colours);
    uint8_t* pixels = ScreenPixels(0) + GetVirtualScreen(0).xOffset;
    std::memset(pixels, 5, 640 * 480);
    pixels[50 * 640 + 60] = 9;
    pixels[50 * 640 + 61] = 7;
    std::vector<uint16_t> back(640 * 480, 0xFFFF);
    AddDirtyRect(0, 10, 10, 99, 99, true);
    UpdateBackBuffer(BackBuffer{nullptr, back.data(), false});
    const uint16_t patch = (200 >> 3) << 10 | (120 >> 3) << 5 | (40 >> 3);
    EXPECT_EQ(back[20 * 640 + 20], patch);
    EXPECT_EQ(back[9 * 640 + 9], patch);  // grown by one pixel
    EXPECT_EQ(back[50 * 640 + 60], (16 >> 3) << 10);
    EXPECT_NE(back[50 * 640 + 62], patch);    // next to white: blended
    EXPECT_EQ(back[100 * 640 + 50], 0xFFFF);  // last grown row keeps the buffer
    const DirtyRect& r = DirtyRects()[0];
    EXPECT_EQ(r.left, 9);
    EXPECT_EQ(r.top, 9);
    EXPECT_EQ(r.right, 100);
    EXPECT_EQ(r.bottom, 100);
}

// ConvertTo16BitSmoothed writes rows − 1 rows. Three rows give 4 × 2 black pixels in a white
// buffer, and one row gives none.
TEST_F(ScreenCopyTest, SmoothedRowsAreHeightMinusOne) {
    SetSmoothing(true, true, 48, 24, 10);
    uint8_t colours[768] = {};
    BuildSmoothingTables(colours);
    std::memset(ScreenPixels(0), 0, 640 * 480);
    for (int rows : {3, 1}) {
        std::vector<uint16_t> back(640 * 480, 0xFFFF);
        ConvertTo16BitSmoothed(back.data() + 640 * 10 + 10, ScreenPixels(0) + 640 * 10 + 10, 4, rows, false);
        int converted = 0;
        for (uint16_t v : back) converted += v == 0;
        EXPECT_EQ(converted, 4 * (rows - 1)) << rows;
    }
}

// Weights of 20 and 10 do not match, so the default weights are used. A flat 240 grey then keeps
// full brightness: 240 >> 3 = 30 in each channel.
TEST_F(ScreenCopyTest, MismatchedWeightsFallBackToTheDefaults) {
    SetSmoothing(true, true, 48, 20, 10);
    uint8_t colours[768] = {};
    std::memset(colours, 240, sizeof colours);
    BuildSmoothingTables(colours);
    std::memset(ScreenPixels(0), 1, 640 * 480);
    std::vector<uint16_t> back(640 * 3, 0);
    ConvertTo16BitSmoothed(back.data() + 640 + 10, ScreenPixels(0) + 640 + 10, 1, 2, false);
    EXPECT_EQ(back[640 + 10], (30 << 10) | (30 << 5) | 30);  // full brightness kept
}

}  // namespace

namespace {

// RefreshScreen presents screen 0's background, not its pixels. After that, only dirty strip 2
// (columns 16 to 23, rows 2 to 4) is copied. The rectangle list was emptied, so what gets copied
// comes from the strip marks.
TEST_F(ScreenCopyTest, RefreshScreenShowsTheBackgroundAndCopiesOnlyWhatChangedAfterwards) {
    std::memset(ScreenBackground(0), 5, 640 * 480);
    std::memset(ScreenPixels(0), 6, 640 * 480);
    RefreshScreen();
    const uint8_t* shown = platform::PresentedPicture();
    EXPECT_EQ(std::count(shown, shown + 640 * 480, 5), 640 * 480);

    // A later copy takes only the dirty strips.
    std::memset(ScreenPixels(0), 8, 640 * 480);
    MarkDirtyRect(0, 16, 23, 2, 4, 0);
    ClearDirtyRects();
    CopyBuffersToVideo();
    EXPECT_EQ(shown[640 * 3 + 16], 8);
    EXPECT_EQ(shown[640 * 3 + 24], 5);
    EXPECT_EQ(shown[640 * 5 + 16], 5);
}

}  // namespace
