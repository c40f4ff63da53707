/*
 * Tests for the virtual screen layer. They cover how the 640-wide screen is split into four bands
 * with their glob buffers, and which band owns a row. They also cover how dirty rectangles become
 * per-strip row ranges and actor masks, and how background boxes are copied back into the pixel
 * buffer. Each test calls the routines and then reads state back through GetVirtualScreen,
 * GetGlobHeapSize, GetStripActorMask and the raw buffers. Fatal errors are captured as text by
 * FatalMessage, which gives "<no fatal error>" when the call returns normally.
 */
#include "gfx/virtual_screens.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "gfx/short_moves.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/globs.h"
#include "testkit/fatal_text.h"
#include "tests/gfx/gfx_test_env.h"

namespace {

using testkit::FatalMessage;

// One byte per pixel, so the full 640x480 band is 307200 bytes.
constexpr int kWholeBand = 640 * 480;

class VirtualScreensTest : public testenv::ScreenLayoutTest {
protected:
    // Glob buffer 5 is the main band's background copy; the layout test expects it to be sized
    // exactly like buffer 1.
    static uint8_t* Background() { return GetGlobAddr(kGlobBuffer, 5); }
};

TEST_F(VirtualScreensTest, LayoutGivesEachBandItsRowsAndBuffers) {
    struct Band {
        uint32_t top, height;
        bool background, extraRows;
    };
    // Expected starting layout, indexed by screen number: screen 0 owns all 480 rows with
    // background and extra rows, screens 1 and 2 are empty at the top and bottom edges, and screen
    // 3 is 13 rows starting at row 80.
    const Band whole[] = {
        {0, 480, true, true}, {0, 0, false, false}, {480, 0, false, false}, {80, 13, false, false}};
    for (int n = 0; n < kNumVirtualScreens; ++n) {
        SCOPED_TRACE(n);
        const VirtualScreen& vs = GetVirtualScreen(n);
        EXPECT_EQ(vs.top, whole[n].top);
        EXPECT_EQ(vs.height, whole[n].height);
        EXPECT_EQ(vs.width, 640u);
        // Both sizes are width times height, e.g. 640 * 13 = 8320 bytes for screen 3.
        EXPECT_EQ(vs.size, 640 * whole[n].height);
        EXPECT_EQ(vs.bufferSize, 640 * whole[n].height);
        EXPECT_EQ(vs.hasBackground, whole[n].background);
        EXPECT_EQ(vs.extraRows, whole[n].extraRows);
        EXPECT_EQ(vs.xOffset, 0u);
    }
    // The main band's buffers carry 2560 bytes (four 640-byte rows) beyond the band; a zero-height
    // screen has no glob at all, reported as -1.
    EXPECT_EQ(GetGlobHeapSize(kGlobBuffer, 1), kWholeBand + 2560);
    EXPECT_EQ(GetGlobHeapSize(kGlobBuffer, 5), kWholeBand + 2560);
    EXPECT_EQ(GetGlobHeapSize(kGlobBuffer, 2), -1);
    EXPECT_EQ(GetGlobHeapSize(kGlobBuffer, 3), -1);
    EXPECT_EQ(GetGlobHeapSize(kGlobBuffer, 4), 640 * 13);
    EXPECT_TRUE(AllBytesAre(Pixels(), kWholeBand, 7));
    EXPECT_TRUE(AllBytesAre(Background(), kWholeBand, 7));
    ExpectAllStrips(0, 0, 480);
    ExpectAllStrips(3, 0, 0);  // screen 3 is never marked

    // A script moves the main band's top: screen 1 takes the rows above it;
    // screen 3 is kept as it was.
    GetGlobAddr(kGlobBuffer, 4)[0] = 0x55;
    // Only the low byte is used as the fill for new band buffers: 0x1FE fills screen 1 with 0xFE.
    SetGlobalVar(kVarDefaultTextColour, 0x1FE);
    // Top 100 leaves the main band 480 - 100 = 380 rows, so buffer 1 becomes 640 * 380 + 2560 =
    // 245760 bytes, and screen 1 takes rows 0..99.
    SetupVirtualScreens(0, 100, 640, 480);
    EXPECT_EQ(GetVirtualScreen(0).top, 100u);
    EXPECT_EQ(GetVirtualScreen(0).height, 380u);
    EXPECT_EQ(GetVirtualScreen(1).height, 100u);
    EXPECT_EQ(GetGlobHeapSize(kGlobBuffer, 1), 640 * 380 + 2560);
    EXPECT_EQ(GetGlobHeapSize(kGlobBuffer, 2), 640 * 100);
    EXPECT_TRUE(AllBytesAre(GetGlobAddr(kGlobBuffer, 2), 640 * 100, 0xFE));
    // Screen 3's buffer keeps its contents across a re-layout, so it is not reallocated here.
    EXPECT_EQ(GetGlobAddr(kGlobBuffer, 4)[0], 0x55);
    ExpectAllStrips(0, 0, 380);
    ExpectAllStrips(1, 0, 100);

    // A band top below the screen's bottom leaves the main band without rows.
    SetupVirtualScreens(0, 500, 640, 480);
    EXPECT_EQ(GetVirtualScreen(0).height, 0u);
    EXPECT_EQ(GetGlobHeapSize(kGlobBuffer, 1), -1);
    EXPECT_EQ(GetGlobHeapSize(kGlobBuffer, 5), -1);

    // A band top far outside the screen asks for more than a glob can hold.
    EXPECT_EQ(FatalMessage([] { SetupVirtualScreens(0, INT32_MIN, 640, 480); }),
              "Invalid size allocating buffer 1 size 2147483647");
    EXPECT_EQ(FatalMessage([] { SetupVirtualScreens(0, INT32_MAX, 640, 480); }),
              "Invalid size allocating buffer 2 size 2147483647");
}

// FindVirtScreen gives the band whose rows contain y, with the bottom row exclusive (y 100 is
// screen 0, y 400 is screen 2), or -1 for no band. It also stores that answer as the current
// screen. Screen 3 is never returned, even for y 85 inside its rows 80..92.
TEST_F(VirtualScreensTest, FindVirtScreenNeverAnswersScreen3) {
    struct Case {
        int bandTop, bandBottom, y, screen;
    };
    const Case cases[] = {
        {0, 480, 0, 0},     {0, 480, 85, 0},    {0, 480, 479, 0},    {0, 480, 480, -1},  {0, 480, -1, -1},
        {100, 400, 0, 1},   {100, 400, 85, 1},  {100, 400, 99, 1},   {100, 400, 100, 0}, {100, 400, 399, 0},
        {100, 400, 400, 2}, {100, 400, 479, 2}, {100, 400, 480, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bandTop << ".." << c.bandBottom << " y " << c.y);
        SetupVirtualScreens(0, c.bandTop, 640, c.bandBottom);
        // The current screen is set to 2 before each lookup, so the next check proves the lookup
        // overwrites it, even with -1.
        SetCurrentVirtScreen(2);
        EXPECT_EQ(FindVirtScreen(c.y), c.screen);
        EXPECT_EQ(CurrentVirtScreen(), c.screen);
    }
}

// Strips are 8 pixels wide, so x 16..31 hits strips 2 and 3. Repeated marks widen a strip's range,
// taking the smaller top and the larger bottom. The mask reaches a room strip only when the rows
// fall inside the band, yet a left edge of 640 still masks room strip 80 while dirtying no screen
// strip.
TEST_F(VirtualScreensTest, MarkDirtyRectClipsToTheBandAndOrsTheMaskOnScreen0Only) {
    struct Mark {
        int screen, left, right, top, bottom;
        uint64_t mask;
    };
    struct Case {
        const char* what;
        std::vector<Mark> marks;
        int firstStrip, lastStrip;  // dirty strips (none when first > last)
        uint32_t top, bottom;
        std::vector<int> maskedRoomStrips;
    };
    const uint64_t bit3 = StripMaskBit(3);
    const Case cases[] = {
        {"left of the screen", {{0, -20, 5, 10, 20, bit3}}, 0, 0, 10, 20, {0}},
        {"right of the screen", {{0, 640, 647, 10, 20, bit3}}, 1, 0, 0, 0, {80}},
        {"rows clipped", {{0, 0, 639, -5, 500, 0}}, 0, 79, 0, 480, {}},
        {"inside", {{0, 16, 31, 100, 200, StripMaskBit(kObjectDrawnBit)}}, 2, 3, 100, 200, {2, 3}},
        {"widened", {{0, 8, 15, 10, 20, 0}, {0, 8, 15, 5, 15, 0}}, 1, 1, 5, 20, {}},
        {"below the band", {{0, 16, 31, 481, 490, bit3}}, 1, 0, 0, 0, {}},
        {"above the band", {{0, 16, 31, -9, -1, bit3}}, 1, 0, 0, 0, {}},
        {"top at the band's height", {{0, 0, 7, 480, 480, 0}}, 0, 0, 480, 480, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Resets every strip of screen 0 to top 480 and bottom 0, the clean state where top
        // exceeds bottom.
        SetAllStripBounds(0, 480, 0);
        ClearStripActorMasks();
        for (const Mark& m : c.marks) MarkDirtyRect(m.screen, m.left, m.right, m.top, m.bottom, m.mask);
        const VirtualScreen& vs = GetVirtualScreen(0);
        for (int s = 0; s < kNumStrips; ++s) {
            const bool dirty = s >= c.firstStrip && s <= c.lastStrip;
            EXPECT_EQ(vs.dirtyTop[s], dirty ? c.top : 480u) << s;
            EXPECT_EQ(vs.dirtyBottom[s], dirty ? c.bottom : 0u) << s;
        }
        std::vector<int> masked;
        for (int s = 0; s < kNumRoomStrips; ++s)
            if (GetStripActorMask(s) != 0) masked.push_back(s);
        EXPECT_EQ(masked, c.maskedRoomStrips);
    }

    // The other bands mark their own strips and leave the masks alone.
    SetupVirtualScreens(0, 0, 640, 400);
    ClearStripActorMasks();
    // With the main band ending at 400, screen 2 has 80 rows, so its clean state is top 80 and
    // bottom 0.
    SetAllStripBounds(2, 80, 0);
    MarkDirtyRect(2, 0, 7, 3, 9, bit3);
    EXPECT_EQ(GetVirtualScreen(2).dirtyTop[0], 3u);
    EXPECT_EQ(GetVirtualScreen(2).dirtyBottom[0], 9u);
    EXPECT_EQ(GetVirtualScreen(2).dirtyTop[1], 80u);
    EXPECT_EQ(GetStripActorMask(0), 0u);
    // StripMaskBit(n) is a single bit n, here the top bit of the 64-bit mask.
    EXPECT_EQ(StripMaskBit(63), uint64_t{1} << 63);
}

// The box edges are inclusive and are clipped to columns 0..639 and rows 0..479. For example,
// -10,470,20,600 restores 0..20 by 470..479 and marks the clipped left edge's strip with rows
// 470..480, the bottom exclusive. Boxes wholly off the band, such as a left edge of 641, copy and
// mark nothing.
TEST_F(VirtualScreensTest, RestoreBackgroundCopiesTheClippedBoxAndMarksIt) {
    struct Case {
        int left, top, right, bottom;
        bool restored;
        int clippedLeft, clippedTop, clippedRight, clippedBottom;
    };
    const Case cases[] = {
        {-10, 470, 20, 600, true, 0, 470, 20, 479}, {600, -5, 700, 3, true, 600, 0, 639, 3},
        {640, 0, 700, 10, true, 639, 0, 639, 10},  // left at the band's width still counts
        {0, 0, 640, 480, true, 0, 0, 639, 479},     {641, 0, 700, 10, false, 0, 0, 0, 0},
        {0, 481, 10, 500, false, 0, 0, 0, 0},       {-20, 0, -1, 10, false, 0, 0, 0, 0},
        {0, -20, 10, -1, false, 0, 0, 0, 0},
    };
    uint8_t* background = Background();
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) background[640 * y + x] = static_cast<uint8_t>(x ^ y);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << "," << c.top << "," << c.right << "," << c.bottom);
        std::memset(Pixels(), 0xEE, kWholeBand);
        SetAllStripBounds(0, 480, 0);
        ClearStripActorMasks();
        RestoreBackgroundMasked(c.left, c.top, c.right, c.bottom, StripMaskBit(9));
        const uint8_t* pixels = Pixels();
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const bool inside = c.restored && x >= c.clippedLeft && x <= c.clippedRight &&
                                    y >= c.clippedTop && y <= c.clippedBottom;
                const uint8_t want = inside ? static_cast<uint8_t>(x ^ y) : 0xEE;
                if (pixels[640 * y + x] != want) {
                    ADD_FAILURE() << "pixel " << x << "," << y;
                    // Setting y past the end and breaking stops both loops after the first
                    // mismatch, reporting one failure per case.
                    y = 480;
                    break;
                }
            }
        const VirtualScreen& vs = GetVirtualScreen(0);
        // Only the strip of the clipped left edge is checked, e.g. 600 / 8 = strip 75.
        const int strip = c.restored ? c.clippedLeft / 8 : 0;
        EXPECT_EQ(vs.dirtyTop[strip], c.restored ? static_cast<uint32_t>(c.clippedTop) : 480u);
        EXPECT_EQ(vs.dirtyBottom[strip], c.restored ? static_cast<uint32_t>(c.clippedBottom + 1) : 0u);
        EXPECT_EQ(GetStripActorMask(strip), c.restored ? StripMaskBit(9) : 0u);
    }

    // Without a mask nothing goes into the strips' masks.
    ClearStripActorMasks();
    // Pixel (7,7) becomes 7 ^ 7 = 0 from the background, showing that the right and bottom edges
    // are inclusive here too.
    RestoreBackgroundRect(0, 0, 7, 7);
    EXPECT_EQ(GetStripActorMask(0), 0u);
    EXPECT_EQ(Pixels()[640 * 7 + 7], 0);
}

// Width must lie in 1..640 and height in 1..480; anything else is fatal with the pair in the
// message.
TEST_F(VirtualScreensTest, CopyBufferBoxRefusesDimensionsOutsideTheScreen) {
    struct Case {
        int w, h;
        const char* message;
    };
    const Case cases[] = {
        {0, 1, "Invalid dimension (0,1) passed to CopyBufferBox()"},
        {641, 1, "Invalid dimension (641,1) passed to CopyBufferBox()"},
        {1, 0, "Invalid dimension (1,0) passed to CopyBufferBox()"},
        {1, 481, "Invalid dimension (1,481) passed to CopyBufferBox()"},
        {640, 480, "<no fatal error>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FatalMessage([&] { CopyBufferBox(Pixels(), Background(), c.w, c.h); }), c.message);
    // A restore whose left edge lies right of its right edge reaches the check.
    EXPECT_EQ(FatalMessage([] { RestoreBackgroundRect(100, 0, 50, 10); }),
              "Invalid dimension (-49,11) passed to CopyBufferBox()");
}

// Every width of box, at odd places, copies exactly its box: what a copy
// row by row gives.
TEST_F(VirtualScreensTest, CopyBufferBoxCopiesExactlyTheBoxAtEveryWidth) {
    // Six rows at pitch 640; the box covers rows 1..3, leaving rows 0, 4 and 5 as untouched
    // guards.
    std::vector<uint8_t> from(640 * 6), to(640 * 6), want(640 * 6);
    for (size_t i = 0; i < from.size(); ++i) from[i] = static_cast<uint8_t>(i * 7 + 1);
    for (int w = 1; w <= 640; ++w) {
        // x never exceeds 640 - w, so the box stays in the row: w 100 gives 1300 % 541 = 218, and
        // w 640 gives x 0.
        const int x = (w * 13) % (641 - w);
        std::fill(to.begin(), to.end(), 0xEE);
        want = to;
        for (int row = 1; row < 4; ++row)
            for (int k = 0; k < w; ++k) want[row * 640 + x + k] = from[row * 640 + x + k];
        // There is no pitch argument; the expected result shows rows advancing by 640 bytes.
        CopyBufferBox(to.data() + 640 + x, from.data() + 640 + x, w, 3);
        ASSERT_EQ(to, want) << "width " << w;
    }
}

// The box copy with 64-byte line moves against the row copy: widths 1..200
// and the whole pitch, source and destination at unrelated places in their
// lines, with guard bytes around the box that neither may touch.
TEST(BoxCopies, TheMaskedFormWritesWhatTheRowCopyWrites) {
    if (!HasMaskedMoves()) GTEST_SKIP() << "no AVX-512 byte moves on this processor";
    constexpr int kPitch = 640, kRows = 5;
    // Room for one guard row before and after the box rows, plus 128 bytes to absorb the slack
    // offsets and the box's right edge.
    std::vector<uint8_t> from(kPitch * (kRows + 2) + 128);
    for (size_t i = 0; i < from.size(); ++i) from[i] = static_cast<uint8_t>(i * 11 + 3);
    std::vector<int> widths;
    for (int w = 1; w <= 200; ++w) widths.push_back(w);
    widths.push_back(kPitch - 1);
    widths.push_back(kPitch);
    for (const int w : widths) {
        for (int shift = 0; shift < 4; ++shift) {
            // A place in the row for the box, and a different offset within
            // its 64-byte line for source and destination.
            const int x = w == kPitch ? 0 : (w * 7 + shift * 29) % (kPitch - w + 1);
            // Both slacks lie in 0..63, so source and destination start at different offsets
            // within their 64-byte lines, e.g. width 1 shift 0 gives source 1 and destination 5.
            const int srcSlack = (shift * 23 + w) % 64, dstSlack = (shift * 37 + 5) % 64;
            // Both destinations start as identical 0xEE guards, so comparing the whole vectors
            // also proves neither form wrote outside the box.
            std::vector<uint8_t> plain(kPitch * (kRows + 2) + 128, 0xEE), masked = plain;
            const uint8_t* src = from.data() + srcSlack + kPitch + x;
            CopyBoxShort(plain.data() + dstSlack + kPitch + x, src, w, kRows, kPitch);
            CopyBoxMasked(masked.data() + dstSlack + kPitch + x, src, w, kRows, kPitch);
            ASSERT_EQ(masked, plain) << "width " << w << " shift " << shift;
        }
    }
}

// Each row reads one mask byte at stride kTextMaskPitch, with bit 7 - k for pixel k. A set bit
// keeps the destination pixel, and a clear bit copies the background pixel. So 0x81 keeps pixels 0
// and 7, and 0x40 keeps only pixel 1.
TEST_F(VirtualScreensTest, CopyStripUnderTextMaskKeepsThePixelsUnderText) {
    constexpr int kRows = 4;
    const uint8_t maskBytes[kRows] = {0x00, 0x81, 0xFF, 0x40};
    // The remaining mask bytes are 0xFF, so any wrongly read byte could only keep pixels, never
    // copy them.
    std::vector<uint8_t> mask(kRows * kTextMaskPitch, 0xFF);
    for (int r = 0; r < kRows; ++r) mask[r * kTextMaskPitch] = maskBytes[r];
    for (int r = 0; r < kRows; ++r)
        for (int k = 0; k < 9; ++k) {
            // Column 8 is filled too, so a ninth copied pixel would show up in the column check
            // below.
            Background()[640 * r + k] = static_cast<uint8_t>(10 * r + k);
            Pixels()[640 * r + k] = 0xEE;
        }
    CopyStripUnderTextMask(Pixels(), Background(), mask.data(), kRows);
    const char* expected[kRows] = {"cccccccc", "-cccccc-", "--------", "c-cccccc"};
    for (int r = 0; r < kRows; ++r) {
        std::string row;
        for (int k = 0; k < 8; ++k) {
            const uint8_t p = Pixels()[640 * r + k];
            row += p == 0xEE ? '-' : (p == 10 * r + k ? 'c' : '?');
        }
        EXPECT_EQ(row, expected[r]) << "row " << r;
        EXPECT_EQ(Pixels()[640 * r + 8], 0xEE);  // the column is 8 pixels wide
    }
}

}  // namespace
