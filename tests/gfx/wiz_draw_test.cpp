// Drawing image states with their flags onto screen 0, into bitmaps and new
// buffers, for the printer and into depth plane 1; the deferred draw queue and
// the image clip; the image queries and histograms; screen capture and blank
// raw images.
#include "gfx/wiz_draw.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/mask_planes.h"
#include "gfx/palettes.h"
#include "gfx/room_redraw.h"
#include "gfx/virtual_screens.h"
#include "gfx/wiz_capture.h"
#include "gfx/wiz_draw_queue.h"
#include "gfx/wiz_image.h"
#include "gfx/wiz_queries.h"
#include "script/arrays.h"
#include "script/system_vars.h"
#include "store/block_finder.h"
#include "store/room.h"
#include "system/tracked_memory.h"
#include "testkit/fatal_text.h"
#include "testkit/test_env.h"
#include "testkit/wiz_builder.h"
#include "tests/gfx/gfx_test_env.h"

namespace {

using testkit::Bytes;
using testkit::FatalMessage;
using testkit::WizStateSpec;

// Both test images use this value as a pixel, so each test can tell a transparent pixel from an
// opaque one. RleState also hands it to the encoder as the colour to leave out.
constexpr uint8_t kTransparent = 5;  // system variable 117
constexpr uint8_t kBack = 50;        // the background buffer
constexpr uint8_t kFront = 60;       // the screen buffer
// Both start images are this size, and ImagePixel, ExpectImage and ExpectUntouched take it for
// granted.
constexpr int kWidth = 4, kHeight = 2;

// Image 1: run-length, its transparent pixels given as kTransparent.
const std::vector<uint8_t> kRlePixels = {1, kTransparent, 2, 2, 3, 3, 3, kTransparent};
// Image 2: raw without "TRNS"; kTransparent pixels are left out when drawn.
const std::vector<uint8_t> kRawPixels = {kTransparent, 9, kTransparent, 6, 7, kTransparent, 8, 9};

// These are glob numbers under kGlobImages. Start puts only kRle and kRaw; each test puts the
// others itself. kSpare is image 7, which is why the fatal messages say "images 7".
enum Image {
    kRle = 1,
    kRaw = 2,
    kRemapped = 3,    // run-length with "RGBS" and a stale "RMAP"
    kFixedRemap = 4,  // run-length with an "RMAP" that is never rebuilt
    kShadow = 5,      // "XMAP" only
    kMulti = 6,       // three states, the second 1 x 1
    kSpare = 7,
};

// Builds a compression-1 state whose rows are run-length encoded with kTransparent left out.
// Callers pass pixels row by row, w x h of them.
WizStateSpec RleState(const std::vector<uint8_t>& pixels, uint32_t w, uint32_t h) {
    WizStateSpec s;
    s.compression = 1;
    s.width = w;
    s.height = h;
    s.data = testkit::EncodeRleRowsForTest(pixels.data(), int32_t(w), int32_t(h), kTransparent);
    return s;
}

// A state with a header and no "WIZD".
WizStateSpec HeaderOnly(uint32_t compression, uint32_t w, uint32_t h) {
    // With noData set, the built image has the header but no data block. The shadow tests use a 0
    // x 0 state of this kind to carry only an "XMAP".
    WizStateSpec s;
    s.compression = compression;
    s.width = w;
    s.height = h;
    s.noData = true;
    return s;
}

// The bytes are copied as given, with no check against w x h. Tests use this to build short data
// (8 bytes for 3 x 3) and odd compression types (2, 3, 7).
WizStateSpec RawState(const std::vector<uint8_t>& pixels, uint32_t w, uint32_t h, uint32_t compression = 0) {
    WizStateSpec s;
    s.compression = compression;
    s.width = w;
    s.height = h;
    s.data = Bytes(pixels.begin(), pixels.end());
    return s;
}

// Colour c as (c, 2c, 3c) except the colours named.
Bytes Palette(std::initializer_list<std::pair<int, std::array<uint8_t, 3>>> named = {}) {
    // Each channel k of colour c is c x (k + 1) modulo 240, so colour 100 is (100, 200, 60). Named
    // entries are written afterwards and override these values.
    Bytes p(768);
    for (int c = 0; c < 256; ++c)
        for (int k = 0; k < 3; ++k) p[3 * c + k] = uint8_t((c * (k + 1)) % 240);
    for (const auto& [c, rgb] : named)
        for (int k = 0; k < 3; ++k) p[3 * c + k] = rgb[k];
    return p;
}

// Every test gets a fresh k99r environment from SetUp. Tests that need another build, a clean
// screen or a room without depth planes call Start again.
class WizDrawTest : public testenv::GraphicsTest {
protected:
    // k99r is the newer build. The tests that compare builds also start k90r.
    void SetUp() override { Start(BuildId::k99r); }

    // Start rebuilds the whole environment, so loops call it once per case to begin from untouched
    // buffers and a clean dirty map. depthPlanes becomes the first byte of "RMIH", and a value of
    // 0 gives a room in which plane 1 is fatal.
    void Start(BuildId build, uint16_t depthPlanes = 1) {
        GraphicsTest::Start(build);
        RegisterGlobType(kGlobRoomImage, testenv::kGlobCount);
        RegisterGlobType(kGlobArray, 8);
        AllocateArrayTables(8);
        AllocatePalettes(4);
        // The transparent variable is set before the images are put, because RleState and the
        // draws read the same colour.
        SetGlobalVar(kVarTransparentColour, kTransparent);
        SetupVirtualScreens(0, 0, 640, 480);
        PutGlob(kGlobRoomImage, 1,
                testkit::MakeContainer("RMIM", {testkit::MakeBlock("RMIH", {uint8_t(depthPlanes), 0})}));
        SetCurrentRoom(1);
        SetRoomSize(640, 480);
        SetupZPlaneBuffer();
        // Filling the background with kBack and the screen with kFront shows which buffer a draw
        // reached. It also shows what shows through transparent pixels.
        std::memset(ScreenBackground(0), kBack, 640 * 480);
        std::memset(ScreenPixels(0), kFront, 640 * 480);
        // After Start, every strip reads back as the clean pair (480, 0) that the dirty checks
        // expect.
        SetAllStripBounds(0, 480, 0);
        PutGlob(kGlobImages, kRle, testkit::MakeWizImage(RleState(kRlePixels, kWidth, kHeight)));
        PutGlob(kGlobImages, kRaw, testkit::MakeWizImage(RawState(kRawPixels, kWidth, kHeight)));
        testkit::ClearDialogs();
    }

    // The screen buffers are 640 bytes wide, so (x, y) is byte y x 640 + x.
    static uint8_t Front(int x, int y) { return ScreenPixels(0)[y * 640 + x]; }
    static uint8_t Back(int x, int y) { return ScreenBackground(0)[y * 640 + x]; }

    // Pixel (x, y) of a 4 x 2 image mirrored by the flags.
    static uint8_t ImagePixel(const std::vector<uint8_t>& pixels, int x, int y, int32_t flags) {
        // Mirroring flips the read position: x = 0 mirrored reads column 3, and y = 0 mirrored
        // reads row 1.
        if (flags & kWizFlagMirrorX) x = kWidth - 1 - x;
        if (flags & kWizFlagMirrorY) y = kHeight - 1 - y;
        return pixels[y * kWidth + x];
    }
    // Whether the 4 x 2 rectangle at (x0, y0) of a buffer shows the image
    // with what was under it where it is transparent.
    static void ExpectImage(const uint8_t* buffer, int pitch, int x0, int y0,
                            const std::vector<uint8_t>& pixels, int32_t flags, uint8_t under) {
        // pitch lets the same check run on small bitmaps as well as on the 640-wide screen. Only
        // transparent positions expect `under`.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t p = ImagePixel(pixels, x, y, flags);
                EXPECT_EQ(buffer[(y0 + y) * pitch + x0 + x], p == kTransparent ? under : p) << x << "," << y;
            }
    }
    // The 640 pitch is fixed here, so this check is only for screen buffers.
    static void ExpectUntouched(const uint8_t* buffer, int x0, int y0, uint8_t fill) {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                EXPECT_EQ(buffer[(y0 + y) * 640 + x0 + x], fill) << x << "," << y;
    }
    // Strips are 8 pixels wide (strip 1 is x 8..15). Each pair is the top dirty row and one past
    // the bottom dirty row.
    static std::pair<uint32_t, uint32_t> DirtyRows(int strip) {
        return {GetVirtualScreen(0).dirtyTop[strip], GetVirtualScreen(0).dirtyBottom[strip]};
    }
};

// Where each flag sends the draw, what shows under transparent pixels, and
// what is marked dirty: the drawn rows of strip 1 (x 8..15) as top and one
// past the bottom, or clean (480, 0).
TEST_F(WizDrawTest, EachFlagSendsTheDrawWhereItSays) {
    // frontUnder is read only when onFront is set.
    struct Case {
        int32_t flags;
        bool onBack, onFront;
        uint8_t frontUnder;  // what the screen shows under transparent pixels
    };
    // Mark-only writes the background and still marks it, but skips the copy to the screen.
    // Foreground writes the screen directly, so kFront shows under transparent pixels. Adding
    // mark-only to foreground changes nothing.
    const Case cases[] = {
        {0, true, true, kBack},  // background, then copied to the screen
        {kWizFlagMarkOnly, true, false, 0},
        {kWizFlagForeground, false, true, kFront},
        {kWizFlagMarkOnly | kWizFlagForeground, false, true, kFront},
        {kWizFlagMirrorX, true, true, kBack},
        {kWizFlagMirrorY | kWizFlagForeground, false, true, kFront},
        {kWizFlagMirrorX | kWizFlagMirrorY, true, true, kBack},
    };
    // Both compressions run through every flag case, so run-length and raw draws must agree pixel
    // for pixel.
    for (int image : {int(kRle), int(kRaw)}) {
        const std::vector<uint8_t>& pixels = image == kRle ? kRlePixels : kRawPixels;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "image " << image << " flags " << c.flags);
            // A fresh start per case keeps one case's pixels and dirty rows from reaching the
            // next.
            Start(BuildId::k99r);
            EXPECT_NE(DrawWiz(image, 0, 10, 20, c.flags, 0, nullptr, 0, nullptr), nullptr);
            if (c.onBack)
                ExpectImage(ScreenBackground(0), 640, 10, 20, pixels, c.flags, kBack);
            else
                ExpectUntouched(ScreenBackground(0), 10, 20, kBack);
            if (c.onFront)
                ExpectImage(ScreenPixels(0), 640, 10, 20, pixels, c.flags, c.frontUnder);
            else
                ExpectUntouched(ScreenPixels(0), 10, 20, kFront);
            // The image at x 10..13, y 20..21 lies wholly in strip 1, so rows 20..22 are marked
            // there. Strip 2 (x 16..23) stays clean, and this holds even for mark-only draws.
            EXPECT_EQ(DirtyRows(1), std::make_pair(20u, 22u));
            EXPECT_EQ(DirtyRows(2), std::make_pair(480u, 0u));
        }
    }
}

// The screen's area is cut to the screen before it is copied or marked.
TEST_F(WizDrawTest, ImagesPartlyOffTheScreenAreCutAndMarkedOnIt) {
    // At x = -2 only image columns 2 and 3 land on screen columns 0 and 1, and both hold 2. Only
    // rows 478 and 479 exist, so strip 0 is marked 478..480.
    DrawWiz(kRle, 0, -2, 478, 0, 0, nullptr, 0, nullptr);
    EXPECT_EQ(Front(0, 478), 2);
    EXPECT_EQ(Front(1, 478), 2);
    EXPECT_EQ(DirtyRows(0), std::make_pair(478u, 480u));
    // Two draws fall wholly off the screen, one off the right and one far above strip 1, and
    // neither leaves a mark.
    DrawWiz(kRle, 0, 700, 10, 0, 0, nullptr, 0, nullptr);
    DrawWiz(kRle, 0, 10, -100000, kWizFlagForeground, 0, nullptr, 0, nullptr);
    EXPECT_EQ(DirtyRows(1), std::make_pair(480u, 0u));
}

TEST_F(WizDrawTest, ATargetBitmapTakesTheDrawAndNothingIsMarked) {
    // The 8 x 4 bitmap filled with 77 shows what the image covers.
    std::vector<uint8_t> bitmap(8 * 4, 77);
    const BitmapRef target{bitmap.data(), 8, 4};
    // With a target, the draw answers the target's pixel pointer, not a screen buffer.
    EXPECT_EQ(DrawWiz(kRle, 0, 3, 1, 0, 0, nullptr, 0, &target), bitmap.data());
    ExpectImage(bitmap.data(), 8, 3, 1, kRlePixels, 0, 77);
    // The image spans columns 3..6 and rows 1..2, so column 7 of row 3 lies outside it.
    EXPECT_EQ(bitmap[3 * 8 + 7], 77);  // column 7 row 3: outside
    EXPECT_EQ(DirtyRows(0), std::make_pair(480u, 0u));
    ExpectUntouched(ScreenBackground(0), 3, 1, kBack);
}

// Flag 32 gives the caller a new buffer of the image's size, filled with
// variable 117's colour first, whatever the clips say; the screen is left
// alone.
TEST_F(WizDrawTest, NewBuffersStartAsTheTransparentColour) {
    // Both the image clip and the given rect miss (0, 0), yet the new buffer still gets the whole
    // image.
    SetWizClipRect(100, 100, 200, 200);
    const Rect missing{300, 300, 310, 310};
    for (int image : {int(kRle), int(kRaw)}) {
        // The buffer comes from the tracked heap, holds exactly w x h bytes and belongs to the
        // caller.
        uint8_t* buffer = DrawWiz(image, 0, 0, 0, kWizFlagNewBuffer, 0, &missing, 0, nullptr);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(PM_size(buffer), kWidth * kHeight);
        const std::vector<uint8_t>& pixels = image == kRle ? kRlePixels : kRawPixels;
        // The buffer was filled with kTransparent before the draw, so the run-length image's
        // left-out pixels read back as kTransparent. The buffer then equals kRlePixels exactly,
        // and the raw image is copied byte for byte.
        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 8), pixels);
        PM_free(buffer);
    }
    // The fill now follows the variable. Mirrored, row 0 {1, T, 2, 2} becomes {2, 2, T, 1} and row
    // 1 {3, 3, 3, T} becomes {T, 3, 3, 3}, with T read as 200.
    SetGlobalVar(kVarTransparentColour, 200);
    uint8_t* buffer = DrawWiz(kRle, 0, 0, 0, kWizFlagNewBuffer | kWizFlagMirrorX, 0, nullptr, 0, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 8), (std::vector<uint8_t>{2, 2, 200, 1, 200, 3, 3, 3}));
    PM_free(buffer);
    ExpectUntouched(ScreenBackground(0), 0, 0, kBack);
    EXPECT_EQ(DirtyRows(0), std::make_pair(480u, 0u));
}

// Flag 4 draws into a cleared buffer that waits for the printer with the
// palette current at the draw; the draw answers 0, and the taker frees it.
TEST_F(WizDrawTest, PrintDrawsKeepTheirPictureForThePrinter) {
    // The expected colours are read back from the current palette after setting it, rather than
    // taken from the bytes passed in.
    const Bytes palette = Palette();
    SetPaletteColors(palette.data(), 256);
    const Bytes drawnWith(GetCurrentPalette(), GetCurrentPalette() + 768);
    // The live count before the draw shows that the picture's buffer is the only allocation that
    // outlives the draw.
    const int live = PM_liveCount();
    EXPECT_EQ(DrawWiz(kRle, 0, 0, 0, kWizFlagPrint, 0, nullptr, 0, nullptr), nullptr);
    // A palette set after the draw does not change the picture's.
    const Bytes later = Palette({{1, {9, 9, 9}}});
    SetPaletteColors(later.data(), 256);
    std::vector<WizPrintPicture> pictures = TakeWizPrintPictures();
    ASSERT_EQ(pictures.size(), 1u);
    const WizPrintPicture& p = pictures[0];
    EXPECT_EQ(p.width, kWidth);
    EXPECT_EQ(p.height, kHeight);
    // The print buffer is cleared to 0 first, so transparent pixels read 0 here, not kTransparent.
    EXPECT_EQ(Bytes(p.pixels, p.pixels + kWidth * kHeight), (Bytes{1, 0, 2, 2, 3, 3, 3, 0}));
    EXPECT_EQ(Bytes(p.colours.begin(), p.colours.end()), drawnWith);
    PM_free(p.pixels);
    EXPECT_EQ(PM_liveCount(), live);
    // Taking the pictures empties the list, so a second take finds nothing.
    EXPECT_TRUE(TakeWizPrintPictures().empty());
    ExpectUntouched(ScreenBackground(0), 0, 0, kBack);
}

// A buffer the image cannot have (a side of 0 or less, more bytes than the
// heap) is the warning and 0; the older network build names its print buffer.
TEST_F(WizDrawTest, BuffersThatCannotBeHadWarnAndAnswerZero) {
    // Three sizes are tried: a side of 0, a height of 0x80000000, and 60000 x 60000, which is 3.6
    // billion bytes. Each build must refuse all three through its own warning text.
    for (BuildId build : {BuildId::k99r, BuildId::k90r}) {
        for (auto [w, h] : {std::pair<uint32_t, uint32_t>{0, 3}, {5, 0x80000000u}, {60000, 60000}}) {
            SCOPED_TRACE(testing::Message() << w << " x " << h);
            Start(build);
            WizStateSpec s = HeaderOnly(1, w, h);
            // Unlike HeaderOnly's default, a data block is present, though empty. That steers the
            // draw past the missing-block error and into the buffer request.
            s.noData = false;
            PutGlob(kGlobImages, kSpare, testkit::MakeWizImage(s));
            const int live = PM_liveCount();
            // Each of the two draws adds one dialog, so exactly two are expected, and only the
            // first one's text is checked.
            for (int32_t flags : {kWizFlagPrint, kWizFlagNewBuffer})
                EXPECT_EQ(DrawWiz(kSpare, 0, 0, 0, flags, 0, nullptr, 0, nullptr), nullptr);
            // Neither refused request leaves an allocation behind.
            EXPECT_EQ(PM_liveCount(), live);
            ASSERT_EQ(testkit::Dialogs().size(), 2u);
            EXPECT_THAT(
                testkit::Dialogs()[0].text,
                testing::HasSubstr(build == BuildId::k99r ? "Not enough for image operation (print / other)"
                                                          : "Not enough memory to print"));
            EXPECT_TRUE(TakeWizPrintPictures().empty());
        }
    }
}

// Flags 0x80 and 0x100 set and clear depth plane 1's bits under the opaque
// pixels of a run-length image; a room without that plane is fatal.
TEST_F(WizDrawTest, DepthFlagsSetAndClearPlaneOne) {
    // The lambda returns one character per pixel, row by row: '#' where plane 1's bit is set.
    auto planeBits = [](int x0, int y0) {
        std::string s;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) s += IsMaskBitSet(GetMaskPlane(1), x0 + x, y0 + y) ? '#' : '.';
        return s;
    };
    DrawWiz(kRle, 0, 13, 7, kWizFlagSetDepth, 0, nullptr, 0, nullptr);
    // The pattern follows kRlePixels {1, T, 2, 2, 3, 3, 3, T}: bits are set only under opaque
    // pixels.
    EXPECT_EQ(planeBits(13, 7), "#.#####.");
    ExpectUntouched(ScreenBackground(0), 13, 7, kBack);
    // Only plane 1 is written; plane 0 and the background stay as they were.
    EXPECT_FALSE(IsMaskBitSet(GetMaskPlane(0), 13, 7));
    // Plane 1 is 80 bytes per row (640 bits) over 480 rows. It is filled with ones so the clear
    // draw has set bits to remove.
    uint8_t* plane = GetGlobAddr(kGlobBuffer, kZPlaneBuffer) + ZPlaneOffset(1);
    std::memset(plane, 0xFF, 80 * 480);
    DrawWiz(kRle, 0, 13, 7, kWizFlagClearDepth, 0, nullptr, 0, nullptr);
    // After the clear only the two transparent positions keep their bits, which is the inverse of
    // the set pattern.
    EXPECT_EQ(planeBits(13, 7), ".#.....#");

    // With depthPlanes 0 the room has no plane 1, and the fatal message gives the allowed range as
    // 0 to 0.
    Start(BuildId::k99r, 0);
    EXPECT_EQ(FatalMessage([] { DrawWiz(kRle, 0, 0, 0, kWizFlagSetDepth, 0, nullptr, 0, nullptr); }),
              "No zplane 1 (limit 0 to 0)");
}

// Flag 2 draws through the state's "RMAP": a map stamped for another palette
// is rebuilt from the state's "RGBS" for the current one and stamped with it;
// a map stamped 0x76543210 is used as it stands.
TEST_F(WizDrawTest, RemapTablesAreRebuiltWhenStaleButNotWhenFixed) {
    // The current palette has (200, 0, 0) at 40 and (0, 200, 0) at 41. The state's own palette has
    // the same two colours at 10 and 11.
    const Bytes current = Palette({{40, {200, 0, 0}}, {41, {0, 200, 0}}});
    SetPaletteColors(current.data(), 256);
    WizStateSpec s = RleState({10, 11}, 2, 1);
    s.palette = Palette({{10, {200, 0, 0}}, {11, {0, 200, 0}}});
    // A stamp of 0 differs from the current palette's stamp, so this map counts as stale.
    s.remapStamp = 0;
    PutGlob(kGlobImages, kRemapped, testkit::MakeWizImage(s));
    // The spec is reused, so the fixed image keeps the same pixels and palette. Its map sends i to
    // i + 100, so 10 goes to 110 and 11 to 111.
    s.remapStamp = kWizFixedRemapStamp;
    s.remap = Bytes(256);
    for (int i = 0; i < 256; ++i) s.remap[i] = uint8_t(i + 100);
    PutGlob(kGlobImages, kFixedRemap, testkit::MakeWizImage(s));

    // The rebuild matches colours, so pixel 10 draws as 40 and pixel 11 as 41.
    DrawWiz(kRemapped, 0, 0, 0, kWizFlagRemap, 0, nullptr, 0, nullptr);
    EXPECT_EQ(Back(0, 0), 40);
    EXPECT_EQ(Back(1, 0), 41);
    // The stamp sits at byte 8 of the "RMAP" block, and the rebuild writes the current palette's
    // stamp there.
    EXPECT_EQ(ReadLE32(GetWizRemap(kGlobImages, kRemapped, 0) + 8), GetPaletteStamp());
    DrawWiz(kFixedRemap, 0, 0, 1, kWizFlagRemap, 0, nullptr, 0, nullptr);
    EXPECT_EQ(Back(0, 1), 110);
    EXPECT_EQ(Back(1, 1), 111);
    // The fixed stamp survives the draw, which shows the map was used without being rebuilt.
    EXPECT_EQ(ReadLE32(GetWizRemap(kGlobImages, kFixedRemap, 0) + 8), kWizFixedRemapStamp);
    // Without flag 2 the image's own colours are drawn.
    DrawWiz(kFixedRemap, 0, 0, 2, 0, 0, nullptr, 0, nullptr);
    EXPECT_EQ(Back(0, 2), 10);
}

TEST_F(WizDrawTest, PaletteFlagLoadsTheStatesColours) {
    WizStateSpec s = RleState({10}, 1, 1);
    s.palette = Palette({{10, {1, 2, 3}}});
    PutGlob(kGlobImages, kSpare, testkit::MakeWizImage(s));
    const uint32_t stamp = GetPaletteStamp();
    // After this draw the current palette's bytes match the state's "RGBS" colours, and the stamp
    // rises. A rising stamp is what makes stamped remaps count as stale.
    DrawWiz(kSpare, 0, 0, 0, kWizFlagLoadPalette, 0, nullptr, 0, nullptr);
    EXPECT_EQ(Bytes(GetCurrentPalette(), GetCurrentPalette() + 768), s.palette);
    EXPECT_GT(GetPaletteStamp(), stamp);
}

// A shadow image lends its "XMAP" (pixel p over d becomes table[p x 256 +
// d]); a script palette's map remaps the colours.
TEST_F(WizDrawTest, ShadowMixingTablesAndScriptPalettesChangeTheColours) {
    // The mixing table entry is (p + d) modulo 256, so each drawn pixel equals the image pixel
    // plus the pixel under it.
    Bytes xmap(65536);
    for (size_t i = 0; i < xmap.size(); ++i) xmap[i] = uint8_t((i >> 8) + (i & 0xFF));
    // The shadow image is 0 x 0 with no data and only a mixing table; its number goes in the
    // shadow argument.
    PutGlob(kGlobImages, kShadow, testkit::MakeWizImage(HeaderOnly(1, 0, 0), xmap));
    std::vector<uint8_t> bitmap(16, 100);
    const BitmapRef target{bitmap.data(), 4, 4};
    // Over 100, pixels 1, 2 and 3 become 101, 102 and 103, while transparent pixels leave 100
    // alone.
    DrawWiz(kRle, 0, 0, 0, 0, kShadow, nullptr, 0, &target);
    EXPECT_EQ(std::vector<uint8_t>(bitmap.begin(), bitmap.begin() + 8),
              (std::vector<uint8_t>{101, 100, 102, 102, 103, 103, 103, 100}));

    const Bytes rgb = Palette();
    // Script palette 2 is loaded from the same RGB values, then its slot 3 is changed. Through
    // palette 2's map, colours 1 and 2 draw unchanged and 3 draws as 33.
    SetPaletteSlotsFromRGB(2, rgb.data());
    SetPaletteSlotFromCurrent(2, 3, 33);
    std::fill(bitmap.begin(), bitmap.end(), 100);
    DrawWiz(kRle, 0, 0, 0, 0, 0, nullptr, 2, &target);
    EXPECT_EQ(std::vector<uint8_t>(bitmap.begin(), bitmap.begin() + 8),
              (std::vector<uint8_t>{1, 100, 2, 2, 33, 33, 33, 100}));
}

// The older network build draws run-length images through a mixing table
// with the older table draw; it must give what the newer draw gives, cut by
// the same clips.
TEST_F(WizDrawTest, TheOlderTableDrawMatchesTheNewerOne) {
    Bytes xmap(65536);
    // The weights 3 and 7 make the table asymmetric, so a draw that swapped the image pixel and
    // the pixel under it would give different bytes.
    for (size_t i = 0; i < xmap.size(); ++i) xmap[i] = uint8_t((i >> 8) * 3 + (i & 0xFF) * 7);
    std::vector<uint8_t> pixels(13 * 9);
    // Every fifth pixel is transparent, so rows hold runs that start and end at varied columns.
    // The opaque values are 20 + i.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = i % 5 == 0 ? kTransparent : uint8_t(20 + i);
    const Rect clip{2, 1, 11, 7};
    struct Placement {
        int32_t x, y;
        const Rect* clip;
    };
    // The placements cover draws inside the target, cut on each edge, cut by a clip, and wholly
    // off the right (x 20) and off the left (x -13 with width 13).
    const Placement placements[] = {{0, 0, nullptr}, {-4, -3, nullptr}, {5, 4, nullptr},  {-2, 2, &clip},
                                    {3, -1, &clip},  {20, 0, nullptr},  {-13, 0, nullptr}};
    for (const Placement& at : placements) {
        std::vector<uint8_t> results[2];
        for (int older = 0; older < 2; ++older) {
            // The loop starts k99r first and k90r second, so results[1] holds the older build's
            // draw.
            Start(older ? BuildId::k90r : BuildId::k99r);
            PutGlob(kGlobImages, kShadow, testkit::MakeWizImage(HeaderOnly(1, 0, 0), xmap));
            PutGlob(kGlobImages, kSpare, testkit::MakeWizImage(RleState(pixels, 13, 9)));
            std::vector<uint8_t>& bitmap = results[older];
            bitmap.assign(15 * 10, 0);
            // The target starts as i x 11, so each position has a different pixel under it for the
            // table to mix.
            for (size_t i = 0; i < bitmap.size(); ++i) bitmap[i] = uint8_t(i * 11);
            const BitmapRef target{bitmap.data(), 15, 10};
            DrawWiz(kSpare, 0, at.x, at.y, 0, kShadow, at.clip, 0, &target);
        }
        EXPECT_EQ(results[0], results[1]) << at.x << "," << at.y;
    }
}

// The clip: a given one, else the image clip while it is enabled; a clip
// that leaves nothing answers 0 and draws nothing.
TEST_F(WizDrawTest, TheImageClipCutsDrawsUntilCleared) {
    // The image clip starts at x 12, so columns 10 and 11 keep kFront, and column 12 shows image
    // column 2, which holds 2.
    SetWizClipRect(12, 0, 639, 479);
    DrawWiz(kRle, 0, 10, 0, kWizFlagForeground, 0, nullptr, 0, nullptr);
    EXPECT_EQ(Front(10, 0), kFront);
    EXPECT_EQ(Front(12, 0), 2);
    // A given rect replaces the image clip. Column 10 is drawn although the rect ends at 10, so
    // its right edge counts as inside, and column 12 falls outside.
    const Rect given{0, 0, 10, 10};
    DrawWiz(kRle, 0, 10, 4, kWizFlagForeground, 0, &given, 0, nullptr);
    EXPECT_EQ(Front(10, 4), 1);
    EXPECT_EQ(Front(12, 4), kFront);
    // The rect lies wholly right of the screen, so nothing is left to draw and the answer is null.
    const Rect away{700, 0, 800, 10};
    EXPECT_EQ(DrawWiz(kRle, 0, 10, 8, kWizFlagForeground, 0, &away, 0, nullptr), nullptr);
    ClearWizClipRect();
    DrawWiz(kRle, 0, 10, 12, kWizFlagForeground, 0, nullptr, 0, nullptr);
    EXPECT_EQ(Front(10, 12), 1);
}

TEST_F(WizDrawTest, BadStatesAndFlagsAreFatal) {
    // Each case puts its state under kSpare, replacing the one before.
    auto put = [](int number, WizStateSpec s) { PutGlob(kGlobImages, number, testkit::MakeWizImage(s)); };
    struct Case {
        BuildId build;
        WizStateSpec state;
        int32_t flags;
        const char* message;
    };
    WizStateSpec noHeader = RawState(kRawPixels, 4, 2);
    noHeader.noHeader = true;
    // The stamp 9 makes the map stale, and a rebuild needs the state's "RGBS". The missing palette
    // is reported, not the map.
    WizStateSpec staleRemapNoPalette = RleState({1}, 1, 1);
    staleRemapNoPalette.remapStamp = 9;
    // Raw data tagged 2 or 3 is a mismatch on k99r but an invalid type on k90r. Data shorter than
    // w x h (8 bytes for 3 x 3) counts as a missing data block.
    const Case cases[] = {
        {BuildId::k99r, RawState(kRawPixels, 2, 2, 2), 0, "Raw data type mismatch for mode 2 vs 0"},
        {BuildId::k99r, RawState(kRawPixels, 2, 2, 3), 0, "Raw data type mismatch for mode 3 vs 0"},
        {BuildId::k90r, RawState(kRawPixels, 2, 2, 2), 0, "images 7 has invalid compression type 2"},
        {BuildId::k99r, RawState({0, 0}, 1, 1, 7), 0, "images 7 has invalid compression type 7"},
        {BuildId::k99r, noHeader, 0, "images 7 state 0 missing header"},
        {BuildId::k99r, HeaderOnly(0, 4, 2), 0, "images 7 state 0 missing data block"},
        {BuildId::k99r, HeaderOnly(1, 4, 2), 0, "images 7 state 0 missing data block"},
        {BuildId::k99r, RawState(kRawPixels, 3, 3), 0, "images 7 state 0 missing data block"},
        {BuildId::k99r, RleState({1}, 1, 1), kWizFlagLoadPalette, "images 7 state 0 missing palette block"},
        {BuildId::k99r, RleState({1}, 1, 1), kWizFlagRemap,
         "images 7 state 0 is missing a remap palette block"},
        {BuildId::k99r, staleRemapNoPalette, kWizFlagRemap, "images 7 state 0 missing palette block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Each case needs its own build, so Start runs inside the loop.
        Start(c.build);
        put(kSpare, c.state);
        EXPECT_EQ(FatalMessage([&] { DrawWiz(kSpare, 0, 0, 0, c.flags, 0, nullptr, 0, nullptr); }),
                  c.message);
    }
}

// While the room is redrawn in full, draws wait in the queue and are drawn
// in order after the background; otherwise at once. The 256th is fatal.
TEST_F(WizDrawTest, QueuedDrawsWaitForTheBackgroundAndOverflowAtTheTwoHundredFiftySixth) {
    // During a full redraw QueueWizDraw stores the draw instead of drawing it.
    SetFullRedraw();
    QueueWizDraw(kRle, 0, 10, 0, 0);
    QueueWizDraw(kRaw, 0, 11, 0, 0);
    EXPECT_EQ(QueuedWizDrawCount(), 2);
    ExpectUntouched(ScreenBackground(0), 10, 0, kBack);
    DrawQueuedWizImages();
    EXPECT_EQ(QueuedWizDrawCount(), 0);
    // The traced overlap: kRaw at x 11 is drawn after kRle at x 10. At (11, 0) both are
    // transparent, so kBack shows. At (12, 0) kRaw's 9 covers kRle's 2. At (12, 1) kRaw is
    // transparent, so kRle's 3 shows.
    EXPECT_EQ(Back(10, 0), 1);
    // The second is drawn over the first.
    EXPECT_EQ(Back(11, 0), kBack);
    EXPECT_EQ(Back(12, 0), 9);
    EXPECT_EQ(Back(11, 1), 7);
    // Queued draws are also copied to the screen.
    EXPECT_EQ(Front(11, 1), 7);
    EXPECT_EQ(Back(12, 1), 3);

    // The queue takes kMaxQueuedWizDraws entries, and the next one is fatal.
    for (int i = 0; i < kMaxQueuedWizDraws; ++i) QueueWizDraw(kRle, 0, 0, 40, 0);
    EXPECT_EQ(FatalMessage([] { QueueWizDraw(kRle, 0, 0, 40, 0); }),
              "Wiz buffer overflow max 255 draw-images");
    // The reset drops the entries without drawing them, so drawing the queue afterwards paints
    // nothing at y 40.
    ResetWizDrawQueue();
    EXPECT_EQ(QueuedWizDrawCount(), 0);
    DrawQueuedWizImages();
    ExpectUntouched(ScreenBackground(0), 0, 40, kBack);

    // Outside a full redraw the draw happens at once and the count stays 0.
    ClearFullRedraw();
    QueueWizDraw(kRle, 0, 20, 0, 0);
    EXPECT_EQ(QueuedWizDrawCount(), 0);
    EXPECT_EQ(Back(20, 0), 1);
}

// A script's draw may ask for a new buffer; nobody takes it, so neither a
// draw at once nor a queued one keeps it.
TEST_F(WizDrawTest, QueuedAndImmediateNewBufferDrawsKeepNoBuffer) {
    // Flag 32 allocates a buffer nobody takes, so both paths must free it. The live count
    // returning to its start shows that they do.
    const int live = PM_liveCount();
    QueueWizDraw(kRle, 0, 0, 0, kWizFlagNewBuffer);
    EXPECT_EQ(PM_liveCount(), live);
    SetFullRedraw();
    QueueWizDraw(kRaw, 0, 0, 0, kWizFlagNewBuffer);
    DrawQueuedWizImages();
    EXPECT_EQ(PM_liveCount(), live);
    // Flag 32 leaves the screen alone, so the queued draw paints nothing either.
    ExpectUntouched(ScreenBackground(0), 0, 0, kBack);
}

// ---- Queries ----

TEST_F(WizDrawTest, PixelReadsAndHitTests) {
    // kSpare gets compression 7 and kMulti gets raw data shorter than 3 x 3. Both queries treat
    // them as transparent everywhere.
    PutGlob(kGlobImages, kSpare, testkit::MakeWizImage(RawState({0, 0}, 1, 1, 7)));
    WizStateSpec shortRaw = RawState(kRawPixels, 3, 3);
    PutGlob(kGlobImages, kMulti, testkit::MakeWizImage(shortRaw));
    struct Case {
        int image;
        int32_t x, y, flags;
        int32_t pixel, hit;
    };
    // The pixel column is checked only in unflagged cases, since GetWizPixel takes no flags. The
    // hit column is 1 exactly where the read pixel is opaque.
    const Case cases[] = {
        {kRle, 0, 0, 0, 1, 1},
        {kRle, 1, 0, 0, kTransparent, 0},
        {kRle, 2, 1, 0, 3, 1},
        {kRle, 0, 0, kWizFlagMirrorX, 1, 1},  // x = 0 mirrored: the rightmost column (2)
        {kRle, 0, 1, kWizFlagMirrorX, 3, 0},  // row 1's rightmost pixel is transparent
        {kRle, 3, 0, kWizFlagMirrorY, 2, 0},  // row 1 at x = 3
        {kRle, 4, 0, 0, kTransparent, 0},     // outside
        {kRle, -1, 0, kWizFlagMirrorX, kTransparent, 0},
        {kRaw, 0, 0, 0, kTransparent, 0},  // the raw byte equals variable 117
        {kRaw, 1, 0, 0, 9, 1},
        {kRaw, 3, 1, 0, 9, 1},
        {kRaw, 0, 0, kWizFlagMirrorX | kWizFlagMirrorY, 9, 1},
        {kRaw, 0, 2, 0, kTransparent, 0},
        {kSpare, 0, 0, 0, kTransparent, 0},  // compression 7
        {kMulti, 0, 0, 0, kTransparent, 0},  // raw data shorter than 3 x 3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.image << " at " << c.x << "," << c.y << " flags " << c.flags);
        if (c.flags == 0) {
            EXPECT_EQ(GetWizPixel(c.image, 0, c.x, c.y), c.pixel);
        }
        EXPECT_EQ(WizHitTest(c.image, 0, c.x, c.y, c.flags), c.hit);
    }

    // With no data block, the hit test is fatal but the pixel read just answers kTransparent.
    PutGlob(kGlobImages, kSpare, testkit::MakeWizImage(HeaderOnly(1, 2, 2)));
    EXPECT_EQ(FatalMessage([] { WizHitTest(kSpare, 0, 1, 1, 0); }), "images 7 missing data block");
    EXPECT_EQ(GetWizPixel(kSpare, 0, 1, 1), kTransparent);
    WizStateSpec noHeader = RleState({1}, 1, 1);
    noHeader.noHeader = true;
    PutGlob(kGlobImages, kSpare, testkit::MakeWizImage(noHeader));
    EXPECT_EQ(FatalMessage([] { WizHitTest(kSpare, 0, 0, 0, 0); }), "images 7 missing header");
    EXPECT_EQ(FatalMessage([] { GetWizPixel(kSpare, 0, 0, 0); }), "images 7 missing header");
    EXPECT_EQ(FatalMessage([] { GetWizWidth(kSpare, 0); }), "images 7 missing header");
}

TEST_F(WizDrawTest, HeaderSpotRawBitmapAndStateQueries) {
    WizStateSpec a = RawState({1, 2, 3}, 3, 1);
    WizStateSpec b = RleState({4}, 1, 1);
    b.spot = {{-3, 8}};
    WizStateSpec c = RawState({5, 6}, 1, 2, 3);
    // MakeMultiWizImage puts three states and an all-ones mixing table, which HasWizXMap then
    // reports.
    PutGlob(kGlobImages, kMulti, testkit::MakeMultiWizImage({}, {a, b, c}, Bytes(65536, 1)));
    EXPECT_EQ(GetWizStateCount(kGlobImages, kMulti), 3);
    EXPECT_TRUE(HasWizXMap(kMulti));
    EXPECT_FALSE(HasWizXMap(kRle));
    EXPECT_EQ(GetWizCompression(kMulti, 2), 3);
    EXPECT_EQ(GetWizWidth(kMulti, 0), 3);
    EXPECT_EQ(GetWizHeight(kMulti, 2), 2);
    EXPECT_EQ(GetWizSpot(kGlobImages, kMulti, 1).x, -3);
    EXPECT_EQ(GetWizSpot(kGlobImages, kMulti, 1).y, 8);
    // A state without a spot reads back as (0, 0).
    EXPECT_EQ(GetWizSpot(kGlobImages, kMulti, 0).x, 0);
    EXPECT_EQ(GetWizSpot(kGlobImages, kMulti, 0).y, 0);
    EXPECT_EQ(GetImageInfoStub(kMulti, 4), 0);

    BitmapRef bitmap{};
    // The raw bitmap points straight at the state's pixels, so index 2 of {1, 2, 3} is 3.
    ASSERT_TRUE(GetWizRawBitmap(kMulti, 0, bitmap));
    EXPECT_EQ(bitmap.width, 3);
    EXPECT_EQ(bitmap.height, 1);
    EXPECT_EQ(bitmap.pixels[2], 3);
    // A compression-3 state also yields a raw bitmap.
    ASSERT_TRUE(GetWizRawBitmap(kMulti, 2, bitmap));
    EXPECT_EQ(bitmap.pixels[1], 6);
    // The run-length state gives no raw bitmap, and neither does a 2 x 2 raw state holding only 2
    // bytes.
    EXPECT_FALSE(GetWizRawBitmap(kMulti, 1, bitmap));
    PutGlob(kGlobImages, kSpare, testkit::MakeWizImage(RawState({1, 2}, 2, 2)));
    EXPECT_FALSE(GetWizRawBitmap(kSpare, 0, bitmap));
}

TEST_F(WizDrawTest, AccumulateHistogramCountsTheRectCutToTheBitmap) {
    std::vector<uint8_t> pixels = {1, 2, 3, 1, 1, 2};
    const BitmapRef bitmap{pixels.data(), 3, 2};
    std::array<int32_t, 256> counts{};
    // Cut to the 3 x 2 bitmap, the rect covers columns 1..2 of rows 0..1, whose pixels are 2, 3, 1
    // and 2. Its edges count as inside.
    AccumulateHistogram(counts.data(), bitmap, Rect{1, -5, 10, 1});
    EXPECT_EQ(counts[1], 1);
    EXPECT_EQ(counts[2], 2);
    EXPECT_EQ(counts[3], 1);
    // A left edge of 3 is past the last column, so nothing is added. The counts are not reset
    // between calls, so the total stays 4.
    AccumulateHistogram(counts.data(), bitmap, Rect{3, 0, 10, 1});
    EXPECT_EQ(counts[1] + counts[2] + counts[3], 4);
}

// The histogram array is made first (every allocation repacks the heap
// here), then the image read.
TEST_F(WizDrawTest, HistogramsCountOpaqueColoursOfTheRect) {
    // Compacting the heap on every allocation moves blocks, so an image pointer taken before the
    // array allocation would read stale memory.
    SetCompactOnEveryAllocation(true);
    struct Case {
        int image;
        bool whole;
        Rect rect;
        std::vector<std::pair<int, int32_t>> counts;  // colour, count; the rest 0
    };
    // Run-length images count only opaque colours. The raw image counts every byte, kTransparent
    // included, so its three 5s appear. The rect {-10, 1, 1, 7} keeps row 1's columns 0..1, which
    // hold 7 and 5.
    const Case cases[] = {
        {kRle, true, {}, {{1, 1}, {2, 2}, {3, 3}}},
        {kRle, false, {1, 0, 100, 0}, {{2, 2}}},
        {kRaw, true, {}, {{kTransparent, 3}, {9, 2}, {6, 1}, {7, 1}, {8, 1}}},
        {kRaw, false, {-10, 1, 1, 7}, {{7, 1}, {kTransparent, 1}}},
        {kRaw, false, {4, 0, 10, 1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        // Variable 0 is preset to 1234 so the test shows the histogram writes the new array's
        // handle over it.
        SetGlobalVar(0, 1234);
        const int32_t handle = GetWizHistogram(c.image, 0, c.whole ? nullptr : &c.rect);
        ASSERT_TRUE(IsArrayHandle(handle));
        EXPECT_EQ(GetGlobalVar(0), handle);
        std::array<int32_t, 256> want{};
        for (auto [colour, n] : c.counts) want[colour] = n;
        // The counts are read through the handle now held in variable 0.
        for (int i = 0; i < 256; ++i) EXPECT_EQ(ReadArray(0, 0, i), want[i]) << i;
    }
    // Compression 2 gets a warning dialog, and the array read afterwards holds only zeros.
    PutGlob(kGlobImages, kSpare, testkit::MakeWizImage(RawState({1, 2}, 2, 1, 2)));
    GetWizHistogram(kSpare, 0, nullptr);
    ASSERT_EQ(testkit::Dialogs().size(), 1u);
    EXPECT_THAT(testkit::Dialogs()[0].text, testing::HasSubstr("Unable to return histogram for type 2"));
    for (int i = 0; i < 256; ++i) EXPECT_EQ(ReadArray(0, 0, i), 0);
}

// ---- Capture and blank images ----

TEST_F(WizDrawTest, CapturesTakeTheScreenAreaCutToTheScreen) {
    const Bytes palette = Palette();
    SetPaletteColors(palette.data(), 256);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            // The pattern fills x 635..639 of rows 477..479 with 20 + index, except index 3, which
            // is kTransparent. The background gets 90 + column there.
            ScreenPixels(0)[(477 + y) * 640 + 636 + x - 1] =
                uint8_t(y * 5 + x == 3 ? kTransparent : 20 + y * 5 + x);
            ScreenBackground(0)[(477 + y) * 640 + 636 + x - 1] = uint8_t(90 + x);
        }
    // Compaction on every allocation checks that the capture does not hold screen or palette
    // pointers across its own allocations.
    SetCompactOnEveryAllocation(true);
    // The rect is cut to the screen, 635..639 by 477..479, giving 5 x 3; the right edge 639 counts
    // as inside.
    CaptureWizImage(kGlobImages, kSpare, 635, 477, 700, 490, false, true);
    EXPECT_EQ(GetWizCompression(kSpare, 0), 1);
    EXPECT_EQ(GetWizWidth(kSpare, 0), 5);
    EXPECT_EQ(GetWizHeight(kSpare, 0), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(GetWizPixel(kSpare, 0, x, y), Front(635 + x, 477 + y)) << x << "," << y;
    // The captured kTransparent pixel at (3, 0) is not a hit.
    EXPECT_EQ(WizHitTest(kSpare, 0, 3, 0, 0), 0);
    const uint8_t* rgbs = GetWizPalette(kGlobImages, kSpare, 0);
    ASSERT_NE(rgbs, nullptr);
    // The "RGBS" colours start 8 bytes into the block and match the current palette.
    EXPECT_EQ(Bytes(rgbs + 8, rgbs + 8 + 768), Bytes(GetCurrentPalette(), GetCurrentPalette() + 768));

    // With the last two arguments swapped, the single row comes from the background and is stored
    // raw, giving 90..94.
    CaptureWizImage(kGlobImages, kSpare, 635, 477, 639, 477, true, false);
    EXPECT_EQ(GetWizCompression(kSpare, 0), 0);
    BitmapRef bitmap{};
    ASSERT_TRUE(GetWizRawBitmap(kSpare, 0, bitmap));
    EXPECT_EQ(std::vector<uint8_t>(bitmap.pixels, bitmap.pixels + 5),
              (std::vector<uint8_t>{90, 91, 92, 93, 94}));

    // A rect starting right of the screen, or lying wholly above it, is fatal. The message shows
    // the rect as given, not as cut.
    EXPECT_EQ(FatalMessage([] { CaptureWizImage(kGlobImages, kSpare, 700, 10, 800, 20, false, true); }),
              "Capture rect invalid (700 ,  10,800 ,  20)");
    EXPECT_EQ(FatalMessage([] { CaptureWizImage(kGlobImages, kSpare, 10, -30, 20, -1, false, true); }),
              "Capture rect invalid (10  , -30,20  ,  -1)");
}

TEST_F(WizDrawTest, BlankRawImagesHoldTheirPartsAndRefuseImpossibleSizes) {
    const Bytes palette = Palette();
    SetPaletteColors(palette.data(), 256);
    const Point spot{-7, 12};
    // The failure variable is preset to 55, so success must be seen to write 0 and failure -1.
    SetGlobalVar(kVarFailureFlag, 55);
    ASSERT_NE(CreateRawWizImage(kSpare, 320, 200, 11, 8, &spot), nullptr);
    EXPECT_EQ(GetGlobalVar(kVarFailureFlag), 0);
    // The size sums the header, an "RGBS" of 8 + 768, a spot block of 16, an "RMAP" of 8 + 4 + 256
    // and the data block of 8 + w x h.
    EXPECT_EQ(GetGlobHeapSize(kGlobImages, kSpare), 28 + 776 + 16 + 268 + 8 + 320 * 200);
    EXPECT_EQ(GetWizCompression(kSpare, 0), 0);
    EXPECT_EQ(GetWizWidth(kSpare, 0), 320);
    EXPECT_EQ(GetWizHeight(kSpare, 0), 200);
    EXPECT_EQ(Bytes(GetWizPalette(kGlobImages, kSpare, 0) + 8, GetWizPalette(kGlobImages, kSpare, 0) + 776),
              palette);
    EXPECT_EQ(GetWizSpot(kGlobImages, kSpare, 0).x, -7);
    EXPECT_EQ(GetWizSpot(kGlobImages, kSpare, 0).y, 12);
    const uint8_t* rmap = GetWizRemap(kGlobImages, kSpare, 0);
    // The new map has stamp 0 and sends each colour to itself.
    EXPECT_EQ(ReadLE32(rmap + 8), 0u);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(rmap[12 + i], i);
    EXPECT_EQ(BlockSize(GetWizData(kGlobImages, kSpare, 0)), 8u + 320 * 200);
    BitmapRef bitmap{};
    EXPECT_TRUE(GetWizRawBitmap(kSpare, 0, bitmap));

    ASSERT_NE(CreateRawWizImage(kSpare, 3, 2, 0, 8, nullptr), nullptr);
    // With 0 in place of 11 only the header and the 6 pixel bytes remain.
    EXPECT_EQ(GetGlobHeapSize(kGlobImages, kSpare), 36 + 6);
    ASSERT_NE(CreateRawWizImage(kSpare, 3, 2, 2, 8, nullptr), nullptr);
    // Without a spot pointer the spot reads as (0, 0).
    EXPECT_EQ(GetWizSpot(kGlobImages, kSpare, 0).x, 0);

    // A zero side, a negative side, 25 million bytes and 0x10000 squared are all refused with -1,
    // and the image is not replaced.
    for (auto [w, h] : {std::pair<int32_t, int32_t>{0, 10}, {10, -1}, {5000, 5000}, {0x10000, 0x10000}}) {
        SetGlobalVar(kVarFailureFlag, 55);
        EXPECT_EQ(CreateRawWizImage(kRle, w, h, 11, 8, nullptr), nullptr) << w << " x " << h;
        EXPECT_EQ(GetGlobalVar(kVarFailureFlag), -1);
    }
    // Only a pixel size of 8 is accepted here; 16 is fatal.
    EXPECT_EQ(FatalMessage([] { CreateRawWizImage(kSpare, 3, 2, 0, 16, nullptr); }),
              "Raw image invalid pixel size 16");
}

}  // namespace
