/*
 * Tests glyph printing from charset globs into screen 0. PrintGlyph takes the current charset and
 * cursor from TextState and draws packed glyphs through the text colour map, and 0- or 8-bit
 * run-length glyphs as stored or through the remap table. It sets the text mask under opaque
 * pixels, writes the background too on request, and then moves the cursor and the text box.
 * Further tests cover damaged charsets, clipping at the screen, band and integer range, the
 * charset colour tables and their save and load, per-build range messages, ClearTextRect, the
 * text-overlap query and the print slots. The fixture sets up a room, a mask plane and known
 * colour map and remap values before each test.
 */
#include "gfx/charset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/build_profile.h"
#include "gfx/mask_planes.h"
#include "gfx/print_slots.h"
#include "gfx/virtual_screens.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/globs.h"
#include "store/room.h"
#include "testkit/charset_builder.h"
#include "testkit/fatal_text.h"
#include "testkit/strip_encoders.h"
#include "tests/gfx/gfx_test_env.h"

namespace {

using testkit::Bytes;
using testkit::CharsetSpec;
using testkit::GlyphSpec;

constexpr uint8_t kBack = 7;         // what the screen holds before printing
constexpr uint8_t kTextColour = 40;  // text colour map entry 1 at every glyph
// Number of charset glob slots registered; the range messages show the usable numbers as 1..11.
constexpr int kCharsets = 12;

// A w x h glyph with colour value v in the pixels where pattern has '#', row
// after row.
GlyphSpec Glyph(int code, uint8_t w, uint8_t h, int8_t xOffset, int8_t yOffset, const std::string& pattern,
                uint8_t v = 1) {
    // Each pattern character becomes one pixel: v for '#' and 0, the transparent value, for
    // anything else.
    GlyphSpec g{.code = code, .width = w, .height = h, .xOffset = xOffset, .yOffset = yOffset};
    for (char c : pattern) g.pixels.push_back(c == '#' ? v : 0);
    return g;
}

class CharsetTest : public testenv::GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        RegisterGlobType(kGlobCharset, kCharsets);
        RegisterGlobType(kGlobRoomImage, testenv::kGlobCount);
        SetGlobalVar(kVarDefaultTextColour, kBack);
        SetupVirtualScreens(0, 0, 640, 480);
        // Room 1 gets a room image with a header block so that a current room exists;
        // ClearTextRect then restores from the background rather than filling.
        PutGlob(kGlobRoomImage, 1, testkit::MakeContainer("RMIM", {testkit::MakeBlock("RMIH", {0, 0})}));
        SetCurrentRoom(1);
        SetRoomSize(640, 480);
        // The mask plane that printed glyphs mark and that ClearTextRect clears.
        SetupZPlaneBuffer();
        TextState& t = MutableTextState();
        t.colour = kTextColour;
        t.rightLimit = 639;
        // Distinct values show which table a drawn pixel came through: map entry i is 100 + i, and
        // the remap of v is 200 + v modulo 256.
        for (int i = 0; i < 16; ++i) t.colourMap[i] = 100 + i;
        for (int i = 0; i < 256; ++i) t.remap[i] = static_cast<uint8_t>(200 + i);
    }

    static void Install(int n, const CharsetSpec& spec) {
        PutGlob(kGlobCharset, n, testkit::MakeCharset(spec));
    }
    static void Use(int n, const CharsetSpec& spec) {
        Install(n, spec);
        // Installs the charset and makes it the one that PrintGlyph uses.
        MutableTextState().charset = static_cast<uint8_t>(n);
    }
    static void Cursor(int x, int y) {
        MutableTextState().cursorX = x;
        MutableTextState().cursorY = y;
    }
    static uint8_t Pixel(int x, int y) { return ScreenPixels(0)[y * 640 + x]; }
    static uint8_t BackPixel(int x, int y) { return ScreenBackground(0)[y * 640 + x]; }
    static bool Mask(int x, int y) { return IsMaskBitSet(GetMaskPlane(0), x, y); }
    // Pixels of row y from x that differ from the background fill, as '#'/'.'.
    static std::string Row(int x, int y, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += Pixel(x + i, y) == kBack ? '.' : '#';
        return s;
    }
    // Mask bits of row y from x, as '#' or '.'.
    static std::string MaskRow(int x, int y, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += Mask(x + i, y) ? '#' : '.';
        return s;
    }
};

TEST_F(CharsetTest, PackedGlyphsDrawThroughTheColourMapAndMaskOnlyOpaquePixels) {
    for (const auto& [bits, alsoBackground] :
         {std::pair{1, false}, {2, false}, {4, false}, {1, true}, {4, true}}) {
        SCOPED_TRACE(testing::Message() << bits << " bits" << (alsoBackground ? ", background too" : ""));
        // Screens and mask are reset each round so that results do not carry over.
        SetupVirtualScreens(0, 0, 640, 480);
        ClearTextMask();
        CharsetSpec spec{.bits = static_cast<uint8_t>(bits)};
        // Row 0: colour 1 (the text colour), transparent, the highest value.
        GlyphSpec g{.code = 'a', .width = 3, .height = 2, .pixels = {1, 0, 1, 0, 1, 0}};
        // The third pixel takes the highest value of the depth, 1, 3 or 15. At 1 bit that is the
        // text colour itself; otherwise it is map entry 100 + value.
        g.pixels[2] = static_cast<uint8_t>((1 << bits) - 1);
        spec.glyphs = {g};
        Use(1, spec);
        Cursor(13, 4);
        // Makes this glyph start a new text box, so the box is exactly the glyph's, 13..16 by
        // 4..6, with right and bottom one past its last column and row.
        MutableTextState().boxReset = true;
        PrintGlyph('a', alsoBackground);
        EXPECT_EQ(Pixel(13, 4), kTextColour);
        EXPECT_EQ(Pixel(14, 4), kBack);
        EXPECT_EQ(Pixel(15, 4), bits == 1 ? kTextColour : 100 + (1 << bits) - 1);
        EXPECT_EQ(Pixel(14, 5), kTextColour);
        // Mask bits are set only for the opaque pixels: x 13 and 15 on row 4 and x 14 on row 5.
        // The transparent pixel and the columns on either side stay clear.
        EXPECT_EQ(MaskRow(12, 4, 5), ".#.#.");
        EXPECT_EQ(MaskRow(12, 5, 5), "..#..");
        // The background takes the same pixels, or is left untouched.
        for (int x = 12; x < 17; ++x)
            for (int y = 4; y < 6; ++y) EXPECT_EQ(BackPixel(x, y), alsoBackground ? Pixel(x, y) : kBack);
        const TextState& t = GetTextState();
        // The cursor moves by the width, 13 + 3, and stays on its row.
        EXPECT_EQ(t.cursorX, 16);
        EXPECT_EQ(t.cursorY, 4);
        EXPECT_EQ((std::vector<int>{t.boxLeft, t.boxTop, t.boxRight, t.boxBottom}),
                  (std::vector<int>{13, 4, 16, 6}));
        EXPECT_TRUE(t.shown);
        // Printing puts the text colour into map entry 1, which is why colour 1 came out as 40
        // rather than 101.
        EXPECT_EQ(GetTextState().colourMap[1], kTextColour);
    }
}

TEST_F(CharsetTest, CursorRulesOfTheEdgeCases) {
    CharsetSpec spec{.bits = 1};
    spec.glyphs = {Glyph('a', 2, 1, -1, 0, "##"), Glyph('b', 4, 1, 1, 3, "####")};
    Use(1, spec);
    // Glyph 'a' is 2 wide with x offset -1, and 'b' is 4 wide with offsets (1, 3). With the
    // first-glyph flag, the first 'a' draws at 4..5 and leaves the cursor at 6; the second applies
    // -1, draws at 5..6 and ends at 7. In the limit case, 'b' starts at 6 + 1 = 7 and ends at 11,
    // past limit 8, so it is skipped while the cursor still reaches 11. A drawn 'b' lands on row
    // 13, so row 10 shows nothing of it.
    const struct {
        const char* name;
        std::string text;
        bool first;
        int startX, limit;
        int cursorX;
        std::string row;  // row 10 from x 0
    } cases[] = {
        {"the first glyph ignores its x offset, the next applies it", "aa", true, 4, 639, 7, "....###..."},
        {"without the flag the first applies it too", "aa", false, 4, 639, 6, "...###...."},
        {"a missing glyph neither draws nor advances", "a?a", true, 4, 639, 7, "....###..."},
        {"a glyph past the right limit is skipped but advances", "ab", true, 4, 8, 11, "....##...."},
        {"a glyph ending on limit + 1 is drawn", "b", false, 0, 4, 5, "...."},
        {"a glyph left of the screen is skipped but advances", "a", false, 0, 639, 1, ".........."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetupVirtualScreens(0, 0, 640, 480);
        Cursor(c.startX, 10);
        MutableTextState().rightLimit = c.limit;
        MutableTextState().firstGlyph = c.first;
        // '?' has no glyph in this charset.
        for (char ch : c.text) PrintGlyph(ch, false);
        EXPECT_EQ(GetTextState().cursorX, c.cursorX);
        EXPECT_EQ(GetTextState().cursorY, 10);  // the y offset is undone after each glyph
        EXPECT_EQ(Row(0, 10, static_cast<int>(c.row.size())), c.row);
    }
}

TEST_F(CharsetTest, GlyphsAreDrawnThreeRowsDownByTheirYOffset) {
    CharsetSpec spec{.bits = 1};
    spec.glyphs = {Glyph('b', 4, 1, 0, 3, "####")};
    Use(1, spec);
    Cursor(0, 10);
    PrintGlyph('b', false);
    EXPECT_EQ(Row(0, 13, 5), "####.");
    EXPECT_EQ(Row(0, 10, 5), ".....");
}

TEST_F(CharsetTest, RunLengthGlyphsDrawAsStoredOrThroughTheRemapTable) {
    for (int bits : {0, 8}) {
        SCOPED_TRACE(bits);
        SetupVirtualScreens(0, 0, 640, 480);
        ClearTextMask();
        // At 0 bits the stored value 9 is drawn as is; at 8 bits it goes through the remap table,
        // giving 200 + 9 = 209.
        CharsetSpec spec{.bits = static_cast<uint8_t>(bits)};
        spec.glyphs = {Glyph('a', 4, 2, 0, 0, "#..##..#", 9)};
        Use(1, spec);
        Cursor(16, 20);
        PrintGlyph('a', false);
        const uint8_t drawn = bits == 8 ? 209 : 9;
        EXPECT_EQ(Pixel(16, 20), drawn);
        EXPECT_EQ(Pixel(17, 20), kBack);
        EXPECT_EQ(Pixel(19, 21), drawn);
        // Only the opaque pixels of "#..##..#" are masked: columns 16 and 19 on both rows.
        EXPECT_EQ(MaskRow(16, 20, 4), "#..#");
        EXPECT_EQ(MaskRow(16, 21, 4), "#..#");
        EXPECT_EQ(GetTextState().cursorX, 20);
    }
}

TEST_F(CharsetTest, RunLengthGlyphsWithBackgroundGoToTheBackgroundAndAreRestored) {
    CharsetSpec spec{.bits = 0};
    spec.glyphs = {Glyph('a', 2, 1, 0, 0, "##", 9)};
    Use(1, spec);
    Cursor(30, 2);
    // With the background flag, the run-length glyph reaches both buffers and the mask.
    PrintGlyph('a', true);
    EXPECT_EQ(BackPixel(30, 2), 9);
    EXPECT_EQ(Pixel(31, 2), 9);
    EXPECT_TRUE(Mask(31, 2));
}

TEST_F(CharsetTest, NoMaskFlagLeavesTheMaskAlone) {
    for (int bits : {1, 0}) {
        SCOPED_TRACE(bits);
        ClearTextMask();
        CharsetSpec spec{.bits = static_cast<uint8_t>(bits)};
        spec.glyphs = {Glyph('a', 2, 1, 0, 0, "##")};
        Use(1, spec);
        Cursor(0, 0);
        // Cleared again right after the print, so later rounds print with the mask on.
        MutableTextState().noMask = true;
        PrintGlyph('a', false);
        MutableTextState().noMask = false;
        EXPECT_NE(Pixel(0, 0), kBack);
        EXPECT_FALSE(Mask(0, 0));
    }
}

TEST_F(CharsetTest, HideAllTextHidesPackedGlyphsOnly) {
    // Set once for the whole test, for both depths.
    SetGlobalVar(kVarHideAllText, 1);
    for (int bits : {1, 8}) {
        SCOPED_TRACE(bits);
        SetupVirtualScreens(0, 0, 640, 480);
        CharsetSpec spec{.bits = static_cast<uint8_t>(bits)};
        spec.glyphs = {Glyph('a', 3, 1, 0, 0, "###")};
        Use(1, spec);
        Cursor(5, 5);
        MutableTextState().boxReset = true;
        PrintGlyph('a', false);
        // Packed 1-bit glyphs vanish while the 8-bit run-length glyph still draws. Either way, the
        // cursor, the box and the shown flag move on.
        EXPECT_EQ(Row(5, 5, 3), bits == 1 ? "..." : "###");
        EXPECT_EQ(GetTextState().cursorX, 8);
        EXPECT_EQ(GetTextState().boxRight, 8);
        EXPECT_TRUE(GetTextState().shown);
        // Nor into the background, nor the text mask.
        Cursor(20, 5);
        PrintGlyph('a', true);
        EXPECT_EQ(BackPixel(20, 5) != kBack, bits != 1);
        EXPECT_EQ(Mask(20, 5), bits != 1);
    }
}

// Damaged charsets: what does not fit the glob is no glyph; depths that the
// decoder cannot shift draw nothing but still move the cursor.
TEST_F(CharsetTest, BadCharsetsDrawNothingOutsideTheGlob) {
    // Drops the last cut bytes of the glob.
    const auto truncated = [](Bytes b, size_t cut) {
        b.resize(b.size() - cut);
        return b;
    };
    CharsetSpec good{.bits = 1};
    // A fully opaque 8 x 2 glyph, so any drawn pixel would show in row 0.
    good.glyphs = {Glyph('a', 8, 2, 0, 0, "################")};
    CharsetSpec farOffset = good;
    farOffset.glyphs[0].offset = 100000;
    CharsetSpec negative = good;
    negative.glyphs[0].offset = -4;
    CharsetSpec deep = good;
    deep.bits = 9;
    // Every damaged case leaves the cursor at 0, as if no glyph existed. Only the nine-bit depth
    // still advances, by the glyph's width of 8.
    const struct {
        const char* name;
        Bytes data;
        int cursorX;  // after printing 'a' at 0
    } cases[] = {
        {"offset past the glob", testkit::MakeCharset(farOffset), 0},
        {"negative offset", testkit::MakeCharset(negative), 0},
        {"pixels cut short", truncated(testkit::MakeCharset(good), 1), 0},
        {"header cut short", truncated(testkit::MakeCharset(good), 3), 0},
        {"glob shorter than the offset table", truncated(testkit::MakeCharset(good), 1000), 0},
        {"nine bits a pixel", testkit::MakeCharset(deep), 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetupVirtualScreens(0, 0, 640, 480);
        PutGlob(kGlobCharset, 2, c.data);
        MutableTextState().charset = 2;
        Cursor(0, 0);
        PrintGlyph('a', false);
        EXPECT_EQ(GetTextState().cursorX, c.cursorX);
        EXPECT_EQ(Row(0, 0, 8), "........");
    }
}

TEST_F(CharsetTest, ThreeBitGlyphsShowOnlyTheirFirstBytesPixels) {
    CharsetSpec spec{.bits = 3};
    // 3 bits: two pixels fit the first byte, the rest never get a byte.
    spec.glyphs = {Glyph('a', 4, 1, 0, 0, "####")};
    spec.glyphs[0].data = Bytes{0x24, 0xFF};  // 001 001 00, then a byte never read
    Use(1, spec);
    Cursor(0, 0);
    PrintGlyph('a', false);
    EXPECT_EQ(Row(0, 0, 5), "##...");
}

TEST_F(CharsetTest, PackedGlyphsAreCutToTheScreenAndTheBand) {
    CharsetSpec spec{.bits = 1};
    spec.glyphs = {Glyph('a', 16, 3, 0, 0, std::string(48, '#'))};
    Use(1, spec);
    // The right limit lets the glyph run past column 639.
    MutableTextState().rightLimit = 10000;
    // A 16 x 3 glyph at (632, 477) covers columns 632..647 and rows 477..479. Only columns
    // 632..639 fit the screen, while all three rows fit.
    Cursor(632, 477);
    PrintGlyph('a', false);
    EXPECT_EQ(Row(632, 477, 8), "########");
    EXPECT_EQ(Row(632, 479, 8), "########");
    EXPECT_TRUE(Mask(639, 479));
    // Nothing spilled into the next row's start or past the band.
    EXPECT_EQ(Row(0, 478, 8), "........");
    EXPECT_FALSE(Mask(0, 478));
    // The cursor still moves by the full width, 632 + 16.
    EXPECT_EQ(GetTextState().cursorX, 648);
}

TEST_F(CharsetTest, PackedGlyphsAboveTheBandStartAtItsTop) {
    CharsetSpec spec{.bits = 1};
    spec.glyphs = {Glyph('a', 1, 2, 0, 0, "#.")};
    Use(1, spec);
    // Both rows of the glyph lie above row 0. The drawing starts at the band's top with the
    // glyph's first row, so '#' shows at row 0 and the '.' row at row 1.
    Cursor(3, -5);
    PrintGlyph('a', false);
    EXPECT_EQ(Row(3, 0, 1), "#");
    EXPECT_EQ(Row(3, 1, 1), ".");
}

// Scripts may put the cursor and the right limit anywhere: the cursor's sums
// with a glyph's offsets and size wrap as 32-bit words, and a glyph that
// lands off the screen draws nothing.
TEST_F(CharsetTest, CursorSumsAtTheEndsOfTheIntegerRangeWrap) {
    constexpr int32_t kMax = INT32_MAX, kMin = INT32_MIN;
    const auto wrap = [](int64_t v) { return static_cast<int32_t>(v); };
    // 'p' at kMax - 2 without the first flag moves by the offset 5 and the width 4, wrapping to
    // kMin + 6. With the flag, at kMax - 3 and a limit of kMax, the end kMax + 1 is limit + 1, so
    // the box takes the glyph (right kMax - 3, bottom 10 + 3 + 2 = 15) while nothing lands on the
    // screen.
    const struct {
        const char* name;
        char glyph;  // 'p': offsets (5, 3); 'n': offsets (-5, -3); both 4 x 2
        bool first;
        int32_t x, y, limit;
        int bandTop;
        int32_t cursorX, cursorY, boxRight, boxBottom;
    } cases[] = {
        {"the x offset carries the cursor past the top", 'p', false, kMax - 2, 10, 639, 0,
         wrap(int64_t{kMax} - 2 + 5 + 4), 10, 0, 0},
        {"a skipped glyph's advance passes the top", 'p', true, kMax - 1, 10, 639, 0,
         wrap(int64_t{kMax} - 1 + 4), 10, 0, 0},
        {"a glyph ending on a right limit at the top", 'p', true, kMax - 3, 10, kMax, 0,
         wrap(int64_t{kMax} + 1), 10, kMax - 3, 15},
        {"the y offset carries the cursor past the top and back", 'p', true, 700, kMax - 1, 639, 0, 704,
         kMax - 1, 0, 0},
        {"negative offsets carry the cursor past the bottom", 'n', false, kMin + 2, kMin + 1, 639, 0,
         wrap(int64_t{kMin} + 2 - 5 + 4), kMin + 1, 0, 0},
        {"the glyph's bottom passes the top", 'p', true, 10, kMax - 4, 639, 0, 14, kMax - 4, 14, kMax - 1},
        {"a band below the screen's top, the cursor at the bottom of the range", 'p', true, 10, kMin + 1, 639,
         100, 14, kMin + 1, 14, kMin + 6},
    };
    // Packed and run-length drawing, each with and without the background, must keep the same
    // cursor and box rules.
    for (int bits : {1, 0}) {
        CharsetSpec spec{.bits = static_cast<uint8_t>(bits)};
        spec.glyphs = {Glyph('p', 4, 2, 5, 3, "########"), Glyph('n', 4, 2, -5, -3, "########")};
        Use(1, spec);
        for (const auto& c : cases)
            for (bool alsoBackground : {false, true}) {
                SCOPED_TRACE(testing::Message() << c.name << ", " << bits << " bits"
                                                << (alsoBackground ? ", background too" : ""));
                // The band top varies per case; 100 puts the band below the screen's top.
                SetupVirtualScreens(0, c.bandTop, 640, 480);
                ClearTextMask();
                Cursor(c.x, c.y);
                TextState& t = MutableTextState();
                t.rightLimit = c.limit;
                t.firstGlyph = c.first;
                t.boxReset = true;
                PrintGlyph(c.glyph, alsoBackground);
                EXPECT_EQ(t.cursorX, c.cursorX);
                EXPECT_EQ(t.cursorY, c.cursorY);
                EXPECT_EQ(t.boxRight, c.boxRight);
                EXPECT_EQ(t.boxBottom, c.boxBottom);
                // Every byte of the band in both the screen and the background must still hold
                // kBack, and mask row 0 must be empty: no case draws anything.
                const size_t bytes = size_t{640} * GetVirtualScreen(0).height;
                for (const uint8_t* buffer : {ScreenPixels(0), ScreenBackground(0)})
                    EXPECT_EQ(std::count(buffer, buffer + bytes, kBack), static_cast<std::ptrdiff_t>(bytes));
                EXPECT_EQ(MaskRow(0, 0, 640), std::string(640, '.'));
            }
    }
    // Leaves screen 0 with the fixture's full-height band again.
    SetupVirtualScreens(0, 0, 640, 480);
}

TEST_F(CharsetTest, LoadSetAndNukeCharsets) {
    CharsetSpec spec;
    // Colours 50..64 go to entries 1..15.
    for (int i = 0; i < 15; ++i) spec.colours[i] = static_cast<uint8_t>(50 + i);
    spec.glyphs = {Glyph('a', 1, 1, 0, 0, "#")};
    Install(3, spec);
    // Fills every table entry first, so an entry that the load does not touch keeps kBack.
    FillCharsetColorArray(kBack);
    LoadCharset(3);
    const int32_t* row = CharsetColorArray(3);
    EXPECT_EQ(row[0], kBack);  // entry 0 is not loaded
    EXPECT_EQ(row[1], 50);
    EXPECT_EQ(row[15], 64);
    // The rows of other charsets are left alone.
    EXPECT_EQ(CharsetColorArray(2)[1], kBack);

    // Makes charset 3 the default of print slots 0 and 1 only, copies its colours into the text
    // colour map and records it in the current-charset variable.
    SetCharset(3);
    EXPECT_EQ(GetPrintSlot(0).defaultCharset, 3);
    EXPECT_EQ(GetPrintSlot(1).defaultCharset, 3);
    EXPECT_EQ(GetPrintSlot(2).defaultCharset, 0);
    EXPECT_EQ(GetTextState().colourMap[15], 64);
    EXPECT_EQ(GetGlobalVar(kVarCurrentCharset), 3);
    EXPECT_EQ(GetGlyphWidth('a'), 1);

    // Nuking releases the glob, so no address remains.
    NukeCharset(3);
    EXPECT_EQ(GetRawGlobAddr(kGlobCharset, 3), nullptr);
}

TEST_F(CharsetTest, RangeMessages) {
    // k99r checks against the registered range 1..11. k80 and k80e report against a fixed colour
    // table of 11 rows, range 1..10, for load and set alike; the double space is part of the
    // message.
    const struct {
        BuildId build;
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {BuildId::k99r, [] { LoadCharset(kCharsets); }, "Loading illegal charset 12 (min 1, max 11)"},
        {BuildId::k99r, [] { NukeCharset(0); }, "Nuking illegal charset 0 (min 1, max 11)"},
        {BuildId::k99r,
         [] {
             MutableTextState().charset = 0;
             PrintGlyph('a', false);
         },
         "Printing with bad charset 0 (min 1, max 11)"},
        {BuildId::k80, [] { LoadCharset(11); }, "CharsetColorArray fixed size  11 (min 1, max 10)"},
        {BuildId::k80e, [] { SetCharset(11); }, "CharsetColorArray fixed size  11 (min 1, max 10)"},
        {BuildId::k80e, [] { SetCharset(0); }, "CharsetColorArray fixed size  0 (min 1, max 10)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // SelectBuild changes the range rules for the rest of the test.
        SelectBuild(c.build);
        EXPECT_EQ(testkit::FatalMessage(c.call), c.message);
    }
}

TEST_F(CharsetTest, TheColourTableIsFixedInTheOlderBuilds) {
    EXPECT_EQ(CharsetColorRows(), kCharsets);
    // Each row takes 64 bytes, so the region follows the row count: 12 rows by default, 11 fixed
    // rows under k80.
    EXPECT_EQ(CharsetColorArrayRegionBytes(), kCharsets * 64);
    SelectBuild(BuildId::k80);
    EXPECT_EQ(CharsetColorRows(), 11);
    EXPECT_EQ(CharsetColorArrayRegionBytes(), 11 * 64);
}

TEST_F(CharsetTest, ClearTextRect) {
    const auto fillScreen = [](uint8_t v) {
        for (int y = 0; y < 480; ++y) std::memset(ScreenPixels(0) + y * 640, v, 640);
    };
    // The erase colour is used only where there is no background to restore from.
    MutableTextState().eraseColour = 3;
    MutableTextState().shown = true;
    // Screen 0 with its background and a room: the background comes back and
    // the mask bytes under the box are cleared.
    fillScreen(1);
    uint8_t* mask = const_cast<uint8_t*>(GetMaskPlane(0).base);
    // Mask rows are 80 bytes (640 / 8); rows 10..12 are fully set so that the cleared bytes stand
    // out.
    std::memset(mask + 10 * 80, 0xFF, 80 * 3);
    ClearTextRect(16, 10, 31, 12);
    // The box spans columns 16..31 and rows 10..11: the right column is included, column 32 is
    // not.
    EXPECT_EQ(Pixel(16, 10), kBack);
    EXPECT_EQ(Pixel(31, 11), kBack);
    EXPECT_EQ(Pixel(32, 10), 1);
    EXPECT_EQ(Pixel(16, 12), 1);  // the bottom row is not part of the box
    // (16 / 8) + 2 bytes from byte 2 of rows 10 and 11.
    EXPECT_EQ(mask[10 * 80 + 1], 0xFF);
    for (int b = 2; b < 6; ++b) EXPECT_EQ(mask[10 * 80 + b], 0) << b;
    EXPECT_EQ(mask[10 * 80 + 6], 0xFF);
    EXPECT_EQ(mask[12 * 80 + 2], 0xFF);

    // Degenerate boxes do nothing.
    fillScreen(1);
    // Boxes with no width, no height or reversed corners, and one starting past column 639.
    for (const auto& [x1, y1, x2, y2] : std::vector<std::array<int, 4>>{
             {5, 5, 5, 20}, {5, 5, 20, 5}, {20, 5, 10, 9}, {0, 9, 5, 3}, {700, 0, 800, 5}})
        ClearTextRect(x1, y1, x2, y2);
    EXPECT_EQ(Pixel(5, 5), 1);
    EXPECT_EQ(Pixel(12, 6), 1);

    // Without a room the erase colour fills the box.
    SetCurrentRoom(0);
    // The erase colour is cut at the left edge, leaving columns 0..3 of row 0.
    ClearTextRect(-4, 0, 3, 1);
    EXPECT_EQ(Pixel(0, 0), 3);
    EXPECT_EQ(Pixel(3, 0), 3);
    EXPECT_EQ(Pixel(4, 0), 1);
    EXPECT_EQ(Pixel(0, 1), 1);
}

TEST_F(CharsetTest, ClearTextRectFillsScreensWithoutBackground) {
    SetupVirtualScreens(0, 100, 640, 480);  // screen 1 = rows 0..99, no background
    MutableTextState().eraseColour = 3;
    // Even with a room, rows on screen 1 are filled with the erase colour; row 2, the box's
    // bottom, is left as it was.
    ClearTextRect(0, 0, 3, 2);
    EXPECT_EQ(ScreenPixels(1)[0], 3);
    EXPECT_EQ(ScreenPixels(1)[640 + 3], 3);
    EXPECT_EQ(ScreenPixels(1)[2 * 640], kBack);
}

TEST_F(CharsetTest, ClearTextMaskAndRectOverlapsText) {
    uint8_t* mask = const_cast<uint8_t*>(GetMaskPlane(0).base);
    // Sets every mask byte of the 640 x 480 plane, so ClearTextMask has everything to clear.
    std::memset(mask, 0xFF, 80 * 480);
    ClearTextMask();
    EXPECT_EQ(AnyMaskBitsInRect(0, 0, 639, 479, 0), 0);

    // Slot 0's talk rectangle is the text area that the overlap query checks.
    PrintSlot& talk = MutablePrintSlot(0);
    talk.talkLeft = 100;
    talk.talkTop = 50;
    talk.talkRight = 200;
    talk.talkBottom = 60;
    EXPECT_EQ(RectOverlapsText(0, 0, 639, 479), 0);  // no text shown
    MutableTextState().shown = true;
    // Touching only at the corner (200, 60) counts as overlap.
    EXPECT_EQ(RectOverlapsText(200, 60, 300, 70), 1);  // bounds inclusive
    EXPECT_EQ(RectOverlapsText(0, 0, 99, 479), 0);
    // Row 61, one below the talk bottom, no longer overlaps.
    EXPECT_EQ(RectOverlapsText(0, 61, 639, 70), 0);
}

TEST_F(CharsetTest, SavedColourTablesComeBack) {
    FillCharsetColorArray(9);
    CharsetColorArray(4)[2] = -7;
    MutableTextState().colourMap[3] = 77;
    // Buffers sized to the regions that the save and load calls use.
    std::vector<uint8_t> map(kTextColourMapRegionBytes), table(CharsetColorArrayRegionBytes());
    SaveTextColourMap(map.data());
    SaveCharsetColorArray(table.data());
    // Entries are 4 bytes apart, so entry 3 starts at byte 12.
    EXPECT_EQ(map[3 * 4], 77);
    // Resetting between save and load shows that the values come from the saved copies: the -7 and
    // the filled 9 both return.
    ResetCharsets();
    LoadTextColourMap(map.data());
    LoadCharsetColorArray(table.data());
    EXPECT_EQ(GetTextState().colourMap[3], 77);
    EXPECT_EQ(CharsetColorArray(4)[2], -7);
    EXPECT_EQ(CharsetColorArray(1)[0], 9);
}

TEST(PrintSlotsTest, DefaultsResetAndSavedImage) {
    ResetPrintSlots();
    PrintSlot& s = MutablePrintSlot(3);
    s.defaultAboveActor = 1;
    s.lastX = 44;
    // Sets the default fields of every slot, with 255 as the default colour. The remaining
    // defaults come out as (2, 5), not centred, right limit 639 and charset 0.
    SetPrintSlotDefaults(255);
    for (int n = 0; n < kNumPrintSlots; ++n) {
        const PrintSlot& p = GetPrintSlot(n);
        EXPECT_EQ((std::vector<int>{p.defaultX, p.defaultY, p.defaultCentred, p.defaultRightLimit,
                                    p.defaultColour, p.defaultCharset}),
                  (std::vector<int>{2, 5, 0, 639, 255, 0}));
    }
    EXPECT_EQ(s.defaultAboveActor, 1);  // fields outside the defaults keep their values
    EXPECT_EQ(s.lastX, 44);

    // Copies the defaults into the slot's current fields; aboveActor comes out 1, the value set in
    // defaultAboveActor above.
    ResetPrintSlot(3);
    EXPECT_EQ((std::vector<int>{s.x, s.y, s.centred, s.aboveActor, s.noTalkAnimation, s.rightLimit, s.colour,
                                s.charset}),
              (std::vector<int>{2, 5, 0, 1, 0, 639, 255, 0}));

    s.talkLeft = -1;
    std::vector<uint8_t> image(kPrintSlotsRegionBytes);
    SavePrintSlots(image.data());
    // Slot 3 starts at 3 x 88 bytes; lastX is field 11, talkLeft field 22.
    EXPECT_EQ(image[3 * 88 + 10 * 4], 44);
    // The fourth byte of the four-byte field holding -1 is 0xFF.
    EXPECT_EQ(image[3 * 88 + 21 * 4 + 3], 0xFF);
    ResetPrintSlots();
    LoadPrintSlots(image.data());
    EXPECT_EQ(GetPrintSlot(3).lastX, 44);
    EXPECT_EQ(GetPrintSlot(3).talkLeft, -1);
    // The load brings back the whole image, the defaults included.
    EXPECT_EQ(GetPrintSlot(5).defaultRightLimit, 639);
    // Slot numbers run 0..5, so 6 stops with a fatal message.
    EXPECT_EQ(testkit::FatalMessage([] { MutablePrintSlot(6); }), "Print slot 6 (min 0, max 5)");
    // Leaves the slots reset for the tests that follow.
    ResetPrintSlots();
}

}  // namespace
