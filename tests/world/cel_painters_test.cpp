/*
 * Checks the actor cel painters by painting into screen 0 of a 640 by 480 graphics fixture and
 * comparing pixels with pictures the tests build themselves. Covered are the codec-1 painter
 * (PaintCelUnscaled), the scaled painter (paint_cel), the rmajmin and trle painters, and the
 * mask-bit query. Prepare resets screen 0, the mask planes, the colour table and actor 5's record,
 * and every case that loops calls it first, since each painter writes into that shared state.
 * Besides pixels, the tests check the returned result, the actor's drawn and strip extents, the
 * dirty strips, and the report or fatal text that FatalMessage captures.
 */
#include "world/cel_painters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "gfx/charset.h"
#include "gfx/mask_planes.h"
#include "gfx/palettes.h"
#include "gfx/print_slots.h"
#include "gfx/virtual_screens.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/globs.h"
#include "store/room.h"
#include "testkit/cel_encoders.h"
#include "testkit/fatal_text.h"
#include "testkit/strip_encoders.h"
#include "testkit/wiz_builder.h"
#include "tests/gfx/gfx_test_env.h"
#include "world/actors.h"
#include "world/cel_codecs.h"

namespace {

using testkit::Bytes;

// Any pixel still holding this value counts as unpainted; the text-mask test counts painted pixels
// by comparing against it.
constexpr uint8_t kBack = 7;  // what the screen holds before a cel is painted
// Every paint record names this actor, so the expected warning and fatal texts read "Actor 5".
constexpr int kActor = 5;

class CelPaintersTest : public testenv::GraphicsTest {
protected:
    // Loops call Prepare again for each case; SetUp only gives the first case the same starting
    // state.
    void SetUp() override {
        GraphicsTest::SetUp();
        Prepare();
    }

    // Screen 0 of 480 rows filled with kBack, and a room of 480 rows with
    // the text mask and depth planes 1 and 2, all clear.
    void Prepare() {
        // The room image glob type is registered before PutGlob stores room 1's image into it.
        RegisterGlobType(kGlobRoomImage, testenv::kGlobCount);
        // Set ahead of SetupVirtualScreens; the tests then expect every untouched pixel of screen
        // 0 to read kBack.
        SetGlobalVar(kVarDefaultTextColour, kBack);
        // The 640-pixel width is the row stride that Pixel, Expected and all the want buffers
        // assume.
        SetupVirtualScreens(0, 0, 640, 480);
        PutGlob(kGlobRoomImage, 1, testkit::MakeContainer("RMIM", {testkit::MakeBlock("RMIH", {2, 0})}));
        SetCurrentRoom(1);
        SetRoomSize(640, 480);
        // The plane buffer is built after the room is current and sized 640 by 480; SetMaskBit
        // therefore addresses its rows as 80 bytes, one bit per pixel.
        SetupZPlaneBuffer();
        AllocatePalettes(0);
        // A new costume drawing: nothing drawn yet.
        ActorRecord& a = MutableActorRecord(kActor);
        // Top 480 and bottom 0 form an inverted extent, so the first painted rows replace both;
        // after a paint at row 30 the tests expect drawnTop 30 and drawnBottom 31.
        a.drawnTop = 480;
        a.drawnBottom = 0;
        // Strips outside a cel are then expected to keep a top of 480.
        ResetActorStripExtents(kActor);
        // Colour table entry i holds 100 + i, so a painted pixel minus 100 gives the index the
        // painter read; index 2 paints 102.
        for (int i = 0; i < kCelColourTableSize; ++i) colours_[i] = static_cast<uint8_t>(100 + i);
    }

    static uint8_t* Screen() { return ScreenPixels(0); }
    static const ActorRecord& Actor() { return GetActorRecord(kActor); }
    // Row-major read with the 640 stride; no bounds check, so callers keep x in 0..639 and y in
    // 0..479.
    static uint8_t Pixel(int x, int y) { return Screen()[y * 640 + x]; }

    // Sets the bit of pixel (x, y) in plane n.
    static void SetMaskBit(int plane, int x, int y) {
        // The plane's bytes start at its offset inside the shared z-plane buffer glob.
        uint8_t* p = GetGlobAddr(kGlobBuffer, kZPlaneBuffer) + ZPlaneOffset(plane);
        // The byte is the row's start plus FirstVisibleStrip plus x / 8, and the bit is taken from
        // the top: x = 41 sets byte 5, bit 0x40; with FirstVisibleStrip 3, x = 37 lands in byte 3
        // + 4 = 7.
        p[y * 80 + FirstVisibleStrip() + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }

    // A paint record for a codec-1 cel of w x h at (x, y).
    CelPaint Paint(const Bytes& data, int w, int h, int x, int y, int count = 16) {
        // The bytes are copied into the fixture so data and dataEnd outlive this call; each later
        // Paint reassigns data_, so only the newest record's data pointers are valid.
        data_ = data;
        CelPaint p;
        p.actor = kActor;
        // Costume 3 and cel 9 are the numbers the fatal texts report, as in "Actor 5 costume 3 cel
        // 9 runs past AKCD".
        p.costume = 3;
        p.limb = 2;
        p.cel = 9;
        p.data = data_.data();
        p.dataEnd = data_.data() + data_.size();
        p.header.width = w;
        p.header.height = h;
        p.x = x;
        p.y = y;
        // The count picks how the painter splits each code byte into run and index;
        // RunWidthFollowsTheEntryCount varies it.
        p.colours = colours_;
        p.colourCount = count;
        return p;
    }

    // Owns the cel bytes that the last CelPaint built by Paint points into.
    Bytes data_;
    uint8_t colours_[kCelColourTableSize];
};

// The plain picture of an unscaled codec-1 cel: column c (data order) at
// left + c, or at right - c when flipped; index 0 leaves the screen; pixels
// outside clip or under a set bit of the mask planes given are left.
struct Expected {
    // A full copy of screen 0 that Fill paints over; it starts from the real screen, so untouched
    // pixels match.
    std::vector<uint8_t> screen;
    // Walks the indexes column by column (index c * h + r) and applies the same skips as the
    // codec-1 painter: index 0, pixels outside the inclusive clip, and pixels whose bit is set in
    // any plane given.
    void Fill(const std::vector<uint8_t>& indexes, int w, int h, int left, int top, bool flipped,
              const Rect& clip, const uint8_t* colours, const uint8_t* shade,
              const std::vector<MaskPlane>& masks) {
        for (int c = 0; c < w; ++c)
            for (int r = 0; r < h; ++r) {
                // Flipped, data column 0 lands at the right edge: left 10, width 3 puts column 0
                // at x 12 and column 2 at x 10.
                const int x = flipped ? left + w - 1 - c : left + c, y = top + r;
                const uint8_t index = indexes[size_t(c) * h + r];
                if (!index || x < clip.left || x > clip.right || y < clip.top || y > clip.bottom) continue;
                bool hidden = false;
                for (const MaskPlane& m : masks) hidden = hidden || IsMaskBitSet(m, x, y);
                if (hidden) continue;
                uint8_t& d = screen[size_t(y) * 640 + x];
                // With a shade table the new pixel is shade[colour * 256 + old]; index 3 over
                // kBack reads shade[103 * 256 + 7].
                d = shade ? shade[colours[index] * 256 + d] : colours[index];
            }
    }
};

TEST(ScaleStepTable, HoldsTheListedStepsAndKeepsHalfAtScale128) {
    const uint8_t* t = ScaleStepTable();
    const std::pair<int, int> steps[] = {{0, 255}, {1, 253},   {2, 125},  {125, 191}, {126, 63}, {127, 127},
                                         {128, 0}, {129, 128}, {130, 64}, {131, 192}, {255, 254}};
    // Spot checks of listed entries; index 128 holds 0, which is below any scale, so that step is
    // kept at every scale.
    for (auto [i, v] : steps) EXPECT_EQ(t[i], v) << i;
    int kept = 0;
    // A step counts as kept when its value is below the scale; at scale 128 exactly half of the
    // 256 entries qualify.
    for (int i = 0; i < 256; ++i) kept += t[i] < 128;
    EXPECT_EQ(kept, 128);
    // Counts wrap at 256: from 128, 1000 steps pass index 0 four times.
    EXPECT_EQ(CountKeptSteps(128, 1, 1000, 255), 996);
    // Stepping down from 126 visits 126, 125 and 124 with values 63, 191 and 31; two of them are
    // below 128.
    EXPECT_EQ(CountKeptSteps(126, -1, 3, 128), 2);  // 63, 191, 31
    // Zero steps keep nothing, whatever the start.
    EXPECT_EQ(CountKeptSteps(128, 1, 0, 128), 0);
}

TEST_F(CelPaintersTest, RunWidthFollowsTheEntryCount) {
    // The same two code bytes read with 4-, 3- and 2-bit runs.
    const struct {
        int count;
        uint8_t pixels[4];
    } cases[] = {{20, {102, 102, 102, 101}}, {32, {104, 104, 104, 102}}, {64, {108, 108, 108, 104}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        CelPaint p = Paint({0x23, 0x11}, 1, 4, 10, 20, c.count);
        // A cel lying wholly on screen returns 2, as in every whole-cel case below.
        EXPECT_EQ(PaintCelUnscaled(p, nullptr), 2);
        for (int r = 0; r < 4; ++r) EXPECT_EQ(Pixel(10, 20 + r), c.pixels[r]);
    }
}

TEST_F(CelPaintersTest, RunsGoOnAcrossColumnEndsAndTheEscapeReadsTheLength) {
    // Index 1 for five pixels (two columns and the top of the third), then
    // index 2 for one pixel through the escape byte.
    const Bytes data{0x15, 0x20, 0x01};
    const uint8_t want[3][2] = {{101, 101}, {101, 101}, {101, 102}};
    for (bool flipped : {false, true}) {
        for (bool masked : {false, true}) {
            SCOPED_TRACE(std::to_string(flipped) + std::to_string(masked));
            // Resets the screen and planes so the mask bit from a masked pass does not hide a
            // pixel in the next pass.
            Prepare();
            // Flipped: data column 0 lies at the right edge, x = 40 - 0.
            const int x = flipped ? 42 : 40;
            CelPaint p = Paint(data, 3, 2, x, 30);
            p.flipped = flipped;
            if (masked) {
                // A single bit at (41, 31) in plane 1; zPlane 1 makes the painter honour that
                // plane.
                SetMaskBit(1, 41, 31);
                p.zPlane = 1;
            }
            EXPECT_EQ(PaintCelUnscaled(p, nullptr), 2);
            for (int c = 0; c < 3; ++c)
                for (int r = 0; r < 2; ++r) {
                    const int at = flipped ? 42 - c : 40 + c;
                    // Only the masked passes leave (41, 31) at kBack; whether the cel is flipped
                    // decides which data column falls there.
                    const uint8_t expect = masked && at == 41 && r == 1 ? kBack : want[c][r];
                    EXPECT_EQ(Pixel(at, 30 + r), expect) << c << "," << r;
                }
        }
    }
    // These pin the test encoder that later cases rely on: a run that fits goes into one code
    // byte, and a run too long for it goes through the escape followed by its length (20 threes
    // give 0x30, 20).
    EXPECT_EQ(testkit::EncodeAkosPaletteRle({1, 1, 1, 1, 1, 2}, 16), (Bytes{0x15, 0x21}));
    EXPECT_EQ(testkit::EncodeAkosPaletteRle(std::vector<uint8_t>(20, 3), 16), (Bytes{0x30, 20}));
    EXPECT_EQ(testkit::EncodeAkosPaletteRle(std::vector<uint8_t>(9, 3), 32), (Bytes{0x18, 9}));
}

TEST_F(CelPaintersTest, UnscaledMatchesThePlainPicture) {
    constexpr int w = 13, h = 9;
    struct Case {
        const char* name;
        int x, y;
        bool flipped;
        Rect clip;
        int zPlane;
        bool depthBits;
        bool shade;
        int count;
        int result;
        const char* warning;
    };
    // Left equal to right makes this clip empty, so the expected picture falls back to the whole
    // screen.
    const Rect none{-1, -1, -1, -1};
    const Case cases[] = {
        {"whole", 100, 50, false, none, 0, false, false, 16, 2, nullptr},
        {"whole flipped", 100, 50, true, none, 0, false, false, 16, 2, nullptr},
        {"half off the left edge", -10, 50, false, none, 0, false, false, 16, 1, nullptr},
        {"flipped off the right edge", 645, 50, true, none, 0, false, false, 16, 1, nullptr},
        {"off the bottom", 100, 475, false, none, 0, false, false, 16, 1, nullptr},
        {"off the top", 100, -3, true, none, 0, false, false, 16, 1, nullptr},
        {"inside the actor's clip", 100, 50, false, {106, 52, 109, 55}, 0, false, false, 16, 1, nullptr},
        {"clip reaching outside the screen",
         -10,
         -4,
         false,
         {-50, -50, 700, 400},
         0,
         false,
         false,
         16,
         1,
         nullptr},
        {"clip bottom not above the screen",
         100,
         50,
         false,
         {10, 10, 20, 480},
         0,
         false,
         false,
         16,
         2,
         "Actor 5 invalid clipping rect (10 , 10,20 ,480)"},
        {"depth plane in use", 100, 50, false, none, 1, true, false, 16, 2, nullptr},
        {"depth plane flipped and cut", 7, 50, true, none, 1, true, false, 16, 1, nullptr},
        {"bits only in another plane", 100, 50, false, none, 1, false, false, 16, 2, nullptr},
        {"shade table", 100, 50, false, none, 0, false, true, 16, 2, nullptr},
        {"shade table, cut and masked", -5, 50, true, none, 1, true, true, 16, 1, nullptr},
        {"shade table behind a depth plane", 100, 50, false, none, 1, true, true, 16, 2, nullptr},
        {"32 entries", 100, 50, false, none, 0, false, false, 32, 2, nullptr},
        {"32 entries flipped behind a depth plane", 100, 50, true, none, 1, true, false, 32, 2, nullptr},
        {"64 entries behind a depth plane", 100, 50, false, none, 1, true, false, 64, 2, nullptr},
        {"64 entries flipped", 100, 50, true, none, 0, false, false, 64, 2, nullptr},
        {"nothing visible", 700, 50, false, none, 0, false, false, 16, 1, nullptr},
    };
    std::vector<uint8_t> shade(65536);
    // Each entry depends on both the cel colour and the colour under it, so a mix-up of the two
    // lookup halves changes the result.
    for (size_t i = 0; i < shade.size(); ++i) shade[i] = static_cast<uint8_t>((i >> 8) ^ (i & 0xFF) ^ 0x5A);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prepare();
        SetAllStripBounds(0, 480, 0);
        // Indexes in runs, a fifth of them transparent.
        std::vector<uint8_t> indexes(w * h);
        // A fixed seed makes every run produce the same indexes; about a fifth come out 0 and
        // others repeat the previous one, forming runs.
        uint32_t seed = 12345;
        for (size_t i = 0; i < indexes.size(); ++i) {
            seed = seed * 1103515245 + 12345;
            indexes[i] = i > 0 && (seed >> 20) % 3 == 0 ? indexes[i - 1]
                                                        : ((seed >> 24) % 5 == 0 ? 0 : (seed >> 8) % c.count);
        }
        // Bits in planes 1 and 2 over the cel; the actor stands behind plane
        // 1 (with depthBits) or 2.
        const int plane = c.depthBits ? 1 : 2;
        // The x wraps modulo 640, so cases that start off-screen or flipped still get bits over
        // the part of the cel left on screen.
        for (int k = 0; k < 40; ++k) SetMaskBit(plane, (c.x + 640 - 20 + k * 7) % 640, 45 + k % 12);
        // Columns hidden over all rows of the cel, and some partly.
        for (int col = 6; col < 11; ++col)
            for (int y = 40; y < 70; ++y) SetMaskBit(plane, (c.x + col + 640) % 640, y);
        std::vector<MaskPlane> masks;
        // The expected picture is masked only when the painter is given a plane and the bits lie
        // in plane 1; "bits only in another plane" puts them in plane 2 and expects them ignored.
        if (c.zPlane && c.depthBits) masks.push_back(GetMaskPlane(plane));

        CelPaint p = Paint(testkit::EncodeAkosPaletteRle(indexes, c.count), w, h, c.x, c.y, c.count);
        // The checks after painting expect ax and ay to grow by the last two header fields: 1 + 2
        // = 3 and 2 - 5 = -3.
        p.header = {w, h, 3, -2, 2, 5};
        p.ax = 1;
        p.ay = 2;
        p.flipped = c.flipped;
        p.clip = c.clip;
        p.zPlane = c.zPlane ? 1 : 0;
        // Placement: left = x + rx + ax, top = y + ry + ay; flipped, the
        // right edge = x - (rx + ax).
        const int left = c.flipped ? c.x - 4 - w + 1 : c.x + 4;
        const int top = c.y;
        Rect clip{0, 0, 639, 479};
        // The actor's clip counts only when it is non-empty and its bottom lies above row 480, and
        // it is then cut to the screen; "clip bottom not above the screen" falls back to the whole
        // screen and expects a report.
        if (c.clip.left < c.clip.right && c.clip.top < c.clip.bottom && c.clip.bottom < 480) {
            clip = c.clip;
            ClipRect(clip, Rect{0, 0, 639, 479});
        }
        Expected e{std::vector<uint8_t>(Screen(), Screen() + 640 * 480)};
        e.Fill(indexes, w, h, left, top, c.flipped, clip, colours_, c.shade ? shade.data() : nullptr, masks);

        // Result 1 marks the cases cut by an edge or a clip, and 2 the whole ones, including the
        // one with the rejected clip.
        EXPECT_EQ(PaintCelUnscaled(p, c.shade ? shade.data() : nullptr), c.result);
        EXPECT_EQ(0, std::memcmp(Screen(), e.screen.data(), e.screen.size()));
        EXPECT_EQ(p.ax, 3);
        EXPECT_EQ(p.ay, -3);
        if (c.warning) {
            EXPECT_STREQ(LastReportText(), c.warning);
        }
        if (c.result == 2) {
            // Dirty, drawn and the strip extents over the cel's rows; the
            // actor's bit in its strips.
            EXPECT_EQ(Actor().drawnTop, top);
            EXPECT_EQ(Actor().drawnBottom, top + h);
            // The strip extents are indexed from the cel's left and right columns; left 104, width
            // 13 covers strips 13 and 14, while strip 16 must keep its top of 480.
            EXPECT_EQ(Actor().stripTops[left / 8], top);
            EXPECT_EQ(Actor().stripBottoms[(left + w - 1) / 8], top + h);
            EXPECT_EQ(Actor().stripTops[(left + w) / 8 + 1], 480);
            const VirtualScreen& vs = GetVirtualScreen(0);
            // The dirty marks of screen 0 follow the same strips and rows as the actor's extents.
            EXPECT_EQ(vs.dirtyTop[left / 8], uint32_t(top));
            EXPECT_EQ(vs.dirtyBottom[(left + w - 1) / 8], uint32_t(top + h));
            EXPECT_EQ(vs.dirtyTop[(left + w) / 8 + 1], 480u);
            // The actor's strip mask is indexed from FirstVisibleStrip, unlike the actor's strip
            // extents.
            EXPECT_TRUE(GetStripActorMask(FirstVisibleStrip() + left / 8) & StripMaskBit(kActor));
        }
    }
}

TEST_F(CelPaintersTest, OlderBuildsPaintWithoutTheShadeTable) {
    std::vector<uint8_t> shade(65536, 3);
    for (BuildId b : kAllBuilds) {
        SCOPED_TRACE(ProfileFor(b).name);
        SelectBuild(b);
        Prepare();
        // Only builds 99r and 90r draw through the shade table; in the others the pixel takes the
        // plain colour 102, whatever the table holds.
        const bool shades = b == BuildId::k99r || b == BuildId::k90r;
        CelPaint p = Paint({0x21}, 1, 1, 10, 10);
        // Prepare runs after SelectBuild, so each build starts from its own fresh screen.
        PaintCelUnscaled(p, shade.data());
        EXPECT_EQ(Pixel(10, 10), shades ? 3 : 102);
        CelPaint s = Paint({0x21}, 1, 1, 20, 10);
        // A scale other than 255 takes the scaled path, checked here for the same build rule.
        s.scaleX = 128;
        paint_cel(s, shade.data());
        EXPECT_EQ(Pixel(20, 10), shades ? 3 : 102);
    }
}

TEST_F(CelPaintersTest, ScaledKeepsTheStepsThatTheTableKeeps) {
    struct Case {
        const char* name;
        std::vector<uint8_t> indexes;  // column after column
        int w, h;
        int scaleX, scaleY;
        int x, y, relX, relY;
        bool flipped;
        bool shade;
        Rect clip;
        int result;
        std::vector<std::tuple<int, int, int>> pixels;  // x, y, colour; the rest stays kBack
    };
    const Rect none{-1, -1, -1, -1};
    const Case cases[] = {
        // Offset 0 starts at index 128, kept at any scale: only the first row
        // and column are kept at scale 1. Column 1 is not kept and lands
        // where column 2 (not kept either) then paints over it.
        {"offset 0 at scale 1",
         {1, 2, 3, 4, 5, 6, 0, 7, 8},
         3,
         3,
         1,
         1,
         100,
         50,
         0,
         0,
         false,
         false,
         none,
         2,
         {{100, 50, 101}, {101, 50, 104}}},
        {"the next column paints over",
         {1, 2, 3, 4, 5, 6, 9, 7, 8},
         3,
         3,
         1,
         1,
         100,
         50,
         0,
         0,
         false,
         false,
         none,
         2,
         {{100, 50, 101}, {101, 50, 109}}},
        // Scale 128: indexes 128 and 130 kept, 129 and 131 not.
        {"scale 128",
         std::vector<uint8_t>(16, 1),
         4,
         4,
         128,
         128,
         100,
         50,
         0,
         0,
         false,
         false,
         none,
         2,
         {{100, 50, 101}, {101, 50, 101}, {102, 50, 101}, {100, 51, 101}, {101, 51, 101}, {102, 51, 101}}},
        // ry = -3: steps at 125, 126, 127 (191, 63, 127) move the top up by
        // two; rows 1, 2, 3 (63, 127, 0) are kept.
        {"offset moves the top",
         {1, 2, 3, 4},
         1,
         4,
         128,
         128,
         100,
         50,
         0,
         -3,
         false,
         false,
         none,
         2,
         {{100, 48, 102}, {100, 49, 103}, {100, 50, 104}}},
        // Flipped, rx = 2: the right edge moves left by the steps at 130 and
        // 129; columns run leftwards.
        {"flipped",
         {1, 2, 3},
         3,
         1,
         255,
         255,
         100,
         50,
         2,
         0,
         true,
         false,
         none,
         2,
         {{98, 50, 101}, {97, 50, 102}, {96, 50, 103}}},
        // Two columns start left of the screen: the first is dropped, the
        // second painted at column 0.
        {"left edge",
         {1, 2, 3, 4},
         4,
         1,
         255,
         255,
         -2,
         50,
         0,
         0,
         false,
         false,
         none,
         1,
         {{0, 50, 102}, {1, 50, 103}, {2, 50, 104}}},
        {"one column left of the edge",
         {1, 2, 3},
         3,
         1,
         255,
         255,
         -1,
         50,
         0,
         0,
         false,
         false,
         none,
         2,
         {{0, 50, 101}, {1, 50, 102}, {2, 50, 103}}},
        {"flipped past the right edge",
         {1, 2, 3, 4},
         4,
         1,
         255,
         255,
         641,
         50,
         0,
         0,
         true,
         false,
         none,
         1,
         {{639, 50, 102}, {638, 50, 103}, {637, 50, 104}}},
        {"right edge",
         {1, 2, 3, 4},
         4,
         1,
         255,
         255,
         638,
         50,
         0,
         0,
         false,
         false,
         none,
         1,
         {{638, 50, 101}, {639, 50, 102}}},
        // Only the clip bottom applies, and its row is not painted.
        {"clip bottom",
         {1, 2, 3, 4},
         1,
         4,
         255,
         255,
         100,
         49,
         0,
         0,
         false,
         false,
         {200, 0, 300, 51},
         2,
         {{100, 49, 101}, {100, 50, 102}}},
        {"above the screen", {1, 2}, 1, 2, 255, 255, 100, -2, 0, 0, false, false, none, 0, {}},
        {"right of the screen", {1, 2}, 1, 2, 255, 255, 640, 10, 0, 0, false, false, none, 0, {}},
        // With a shade table the columns that are not kept are not painted.
        {"shade",
         {1, 2, 3, 4, 5, 6, 9, 7, 8},
         3,
         3,
         1,
         1,
         100,
         50,
         0,
         0,
         false,
         true,
         none,
         2,
         {{100, 50, 101 ^ 7}}},
    };
    std::vector<uint8_t> shade(65536);
    // A plain XOR table lets the expected value be worked out: colour 101 over kBack gives 101 ^
    // 7.
    for (size_t i = 0; i < shade.size(); ++i) shade[i] = static_cast<uint8_t>((i >> 8) ^ (i & 0xFF));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prepare();
        // All scaled cases use 16 colour entries.
        CelPaint p = Paint(testkit::EncodeAkosPaletteRle(c.indexes, 16), c.w, c.h, c.x, c.y);
        p.header.relX = c.relX;
        p.header.relY = c.relY;
        p.scaleX = c.scaleX;
        p.scaleY = c.scaleY;
        p.flipped = c.flipped;
        p.clip = c.clip;
        EXPECT_EQ(paint_cel(p, c.shade ? shade.data() : nullptr), c.result);
        // Every pixel except the listed ones must still be kBack.
        std::vector<uint8_t> want(640 * 480, kBack);
        for (auto [x, y, colour] : c.pixels) want[y * 640 + x] = static_cast<uint8_t>(colour);
        for (int i = 0; i < 640 * 480; ++i)
            if (Screen()[i] != want[i]) {
                // Reports only the first differing pixel and stops, rather than one failure for
                // each pixel of the screen.
                ADD_FAILURE() << "pixel " << i % 640 << "," << i / 640 << " is " << int(Screen()[i])
                              << " not " << int(want[i]);
                break;
            }
    }
}

TEST_F(CelPaintersTest, ScaledAtFullSizeMatchesTheUnscaledPainter) {
    constexpr int w = 11, h = 7;
    std::vector<uint8_t> indexes(w * h);
    for (size_t i = 0; i < indexes.size(); ++i) indexes[i] = static_cast<uint8_t>((i * 7 / 3) % 16);
    const Bytes data = testkit::EncodeAkosPaletteRle(indexes, 16);
    for (bool flipped : {false, true}) {
        for (bool masked : {false, true}) {
            SCOPED_TRACE(std::to_string(flipped) + std::to_string(masked));
            Prepare();
            // The same bits are set again after the second Prepare, so both painters see identical
            // planes.
            for (int k = 0; k < 30; ++k) SetMaskBit(1, 300 + k % 9, 100 + k % 6);
            CelPaint a = Paint(data, w, h, 300, 100);
            a.header.relX = 2;
            a.header.relY = -1;
            a.flipped = flipped;
            a.zPlane = masked ? 1 : 0;
            // Copied before painting, because the painter updates fields of the record it is
            // given, such as ax and ay.
            CelPaint b = a;
            EXPECT_EQ(PaintCelUnscaled(a, nullptr), 2);
            const std::vector<uint8_t> unscaled(Screen(), Screen() + 640 * 480);
            // A copy of the actor record, taken before Prepare resets it for the scaled run.
            const ActorRecord drawn = Actor();
            Prepare();
            for (int k = 0; k < 30; ++k) SetMaskBit(1, 300 + k % 9, 100 + k % 6);
            // Scale 255 is full size: the scaled painter must then match the unscaled one in
            // pixels, drawn rows and strip bottoms.
            b.scaleX = 255;
            b.scaleY = 255;
            EXPECT_EQ(paint_cel(b, nullptr), 2);
            EXPECT_EQ(0, std::memcmp(Screen(), unscaled.data(), unscaled.size()));
            EXPECT_EQ(Actor().drawnTop, drawn.drawnTop);
            EXPECT_EQ(Actor().drawnBottom, drawn.drawnBottom);
            EXPECT_TRUE(
                std::equal(drawn.stripBottoms, drawn.stripBottoms + kNumActorStrips, Actor().stripBottoms));
        }
    }
}

TEST_F(CelPaintersTest, ScaledRefusesCelsOutsideItsSizes) {
    // Widths or heights of 0 and of 256 are refused; scaleX 100 sends paint_cel down the scaled
    // path that performs the check.
    for (auto [w, h] : {std::pair{0, 4}, {256, 4}, {4, 0}, {4, 256}}) {
        CelPaint p = Paint({0x11}, w, h, 10, 10);
        p.scaleX = 100;
        EXPECT_EQ(testkit::FatalMessage([&] { paint_cel(p, nullptr); }),
                  "Scaled actor 5 Layer 'C' Cel 9 invalid wid " + std::to_string(w) + " or hei " +
                      std::to_string(h));
    }
}

TEST_F(CelPaintersTest, CelsThatRunPastTheirDataAreFatal) {
    // A 2 x 3 cel whose codes cover 4 pixels.
    const Bytes data{0x14};
    const char* want = "Actor 5 costume 3 cel 9 runs past AKCD";
    struct Case {
        const char* name;
        int x;
        int scale;
        int zPlane;
        bool rmajmin;
        bool trle = false;
    } cases[] = {{"trle", 10, 255, 0, false, true}, {"whole", 10, 255, 0, false},
                 {"cut", -1, 255, 0, false},        {"masked", 10, 255, 1, false},
                 {"scaled", 10, 200, 0, false},     {"escape at the end", 10, 255, 0, false},
                 {"rmajmin", 10, 255, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prepare();
        SetMaskBit(1, 10, 10);
        // "escape at the end" ends its data on an escape byte with no length after it; the rmajmin
        // case gets its own bytes.
        const Bytes bytes = std::string(c.name) == "escape at the end" ? Bytes{0x14, 0x10}
                            : c.rmajmin                                ? Bytes{8, 3, 0x00}
                                                                       : data;
        // A 2 by 3 cel needs 6 pixels, while the single code byte covers 4 according to the
        // comment above.
        CelPaint p = Paint(bytes, 2, 3, c.x, 10);
        p.scaleX = c.scale;
        p.zPlane = c.zPlane;
        if (c.trle) {
            // Two rows of three, the second's count word past the data.
            const Bytes rows{1, 0, 7, 5, 0, 7};
            // The trle case builds its own record; p is not used on that path.
            CelPaint t = Paint(rows, 3, 2, 10, 10);
            EXPECT_EQ(testkit::FatalMessage([&] { PaintTrleCel(t, 0, nullptr); }), want);
        } else if (c.rmajmin) {
            // Width 30 and height 1 ask for more pixels than the three rmajmin bytes hold.
            p.header = {30, 1, 0, 0, 0, 0};
            EXPECT_EQ(testkit::FatalMessage([&] { PaintRmajminCel(p, 0); }), want);
        } else if (c.scale != 255) {
            EXPECT_EQ(testkit::FatalMessage([&] { paint_cel(p, nullptr); }), want);
        } else {
            EXPECT_EQ(testkit::FatalMessage([&] { PaintCelUnscaled(p, nullptr); }), want);
        }
    }
}

TEST(RmajminReader, ReadsEachCodeAndTheRepeatCounts) {
    testkit::BitWriter bits;
    bits.Put(1, 2);  // new colour, 4 bits: 3
    bits.Put(3, 4);
    bits.Put(3, 2);  // repeat 0: none, the next code follows at once
    bits.Put(4, 3);
    bits.Put(0, 8);
    bits.Put(3, 2);  // step d = 3: -1
    bits.Put(3, 3);
    bits.Put(3, 2);  // repeat 1
    bits.Put(4, 3);
    bits.Put(1, 8);
    bits.Bit(0);     // same colour
    bits.Put(3, 2);  // repeat 3
    bits.Put(4, 3);
    bits.Put(3, 8);
    bits.Put(3, 2);  // step d = 7: +3
    bits.Put(7, 3);
    // The two bytes before the bit stream; the first pixel read back is the second of them, 9.
    Bytes data{4, 9};
    const Bytes stream = bits.Finish();
    data.insert(data.end(), stream.begin(), stream.end());
    RmajminReader r;
    ASSERT_TRUE(r.Start(data.data(), data.data() + data.size()));
    std::vector<int> got;
    bool ok = true;
    // Traced from the codes: 9, new colour 3, repeat 0 adds nothing, step -1 gives 2, repeat 1
    // adds a 2, same colour gives 2, repeat 3 adds three more, and step +3 gives 5, nine pixels in
    // all.
    for (int i = 0; i < 9 && ok; ++i) got.push_back(r.Pixel(ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(got, (std::vector<int>{9, 3, 2, 2, 2, 2, 2, 2, 5}));
    // The codes fill exactly 7 bytes: the stream ends here.
    (void)r.Pixel(ok);
    // The tenth read finds no bits left and clears ok.
    EXPECT_FALSE(ok);
}

TEST_F(CelPaintersTest, RmajminLeavesTheTransparentColourAndMatchesThePlainPicture) {
    // 5, same, +2: the first two pixels have the transparent colour.
    CelPaint hand = Paint({8, 5, 0x36}, 3, 1, 10, 20);
    hand.header.width = 3;
    // The second argument is the transparent colour; pixels read as 5 leave the screen as it was.
    EXPECT_EQ(PaintRmajminCel(hand, 5), 2);
    EXPECT_EQ(Pixel(10, 20), kBack);
    EXPECT_EQ(Pixel(11, 20), kBack);
    EXPECT_EQ(Pixel(12, 20), 7);

    constexpr int w = 17, h = 6;
    std::vector<uint8_t> pixels(w * h);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i % 7 < 3 ? 40 : 30 + (i * 5) % 60);
    const Bytes data = testkit::EncodeRmajmin(pixels, 8);
    struct Case {
        int x, y;
        bool flipped;
        int zPlane;
        int result;
    } cases[] = {{200, 100, false, 0, 2},
                 {200, 100, true, 1, 2},
                 {-5, 477, false, 1, 2},
                 {645, 20, true, 0, 2},
                 {-30, 20, false, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + (c.flipped ? " flipped" : ""));
        Prepare();
        for (int k = 0; k < 20; ++k) SetMaskBit(1, (c.x + 640 - 6 + k * 3) % 640, (c.y + k) % 480);
        const MaskPlane mask = GetMaskPlane(1);
        std::vector<uint8_t> want(Screen(), Screen() + 640 * 480);
        for (int r = 0; r < h; ++r)
            for (int col = 0; col < w; ++col) {
                // Rmajmin pixels are row-major (r * w + col) and written as they are, not through
                // the colour table used by codec 1.
                const int x = c.flipped ? c.x - col : c.x + col, y = c.y + r;
                const uint8_t v = pixels[r * w + col];
                // Pixels outside the screen are dropped one by one; the cel at x = -30 with width
                // 17 stays wholly off-screen, and that case expects result 0.
                if (x < 0 || x > 639 || y < 0 || y > 479 || v == 40) continue;
                if (c.zPlane && IsMaskBitSet(mask, x, y)) continue;
                want[y * 640 + x] = v;
            }
        CelPaint p = Paint(data, w, h, c.x, c.y);
        p.flipped = c.flipped;
        p.zPlane = c.zPlane;
        EXPECT_EQ(PaintRmajminCel(p, 40), c.result);
        EXPECT_EQ(0, std::memcmp(Screen(), want.data(), want.size()));
    }
}

TEST_F(CelPaintersTest, DirtyMarksEndAtTheRightEdgeForCodec1AndOnePastItForTheOthers) {
    // A cel over columns 8..15 (strip 1): codec 1 marks strip 1 only, codecs
    // 16 and 32 strip 2 as well.
    const Bytes rows = [] {
        std::vector<uint8_t> px(8, 9);
        return testkit::EncodeRleRowsForTest(px.data(), 8, 1, 0);
    }();
    for (int codec : {1, 16, 32}) {
        SCOPED_TRACE(codec);
        Prepare();
        SetAllStripBounds(0, 480, 0);
        // The same 8-pixel row of colour 9 in each codec's encoding; only codec 1 goes through the
        // colour table.
        CelPaint p = Paint(codec == 1 ? Bytes{0x88} : codec == 16 ? Bytes{8, 9, 0} : rows, 8, 1, 8, 30);
        // The preset top of 100 must give way to the lower painted row 30.
        MutableActorRecord(kActor).drawnTop = 100;
        const int result = codec == 1    ? PaintCelUnscaled(p, nullptr)
                           : codec == 16 ? PaintRmajminCel(p, 0)
                                         : PaintTrleCel(p, 0, nullptr);
        EXPECT_EQ(result, 2);
        const VirtualScreen& vs = GetVirtualScreen(0);
        EXPECT_EQ(vs.dirtyTop[1], 30u);
        EXPECT_EQ(vs.dirtyBottom[1], 31u);
        // Codec 1 leaves strip 2 at 480, while codecs 16 and 32 mark it from row 30.
        EXPECT_EQ(vs.dirtyTop[2], codec == 1 ? 480u : 30u);
        EXPECT_EQ(Actor().drawnTop, 30);
        EXPECT_EQ(Actor().drawnBottom, 31);
        // The extents end at the right edge; codec 1 passes one past the
        // bottom row, the others the bottom row.
        EXPECT_EQ(Actor().stripTops[1], 30);
        EXPECT_EQ(Actor().stripBottoms[1], codec == 1 ? 31 : 30);
        EXPECT_EQ(Actor().stripTops[2], 480);
    }
}

TEST_F(CelPaintersTest, TheActorsPartComesFromItsRecord) {
    SetActorClipRect(kActor, 10, 20, 300, 400);
    ActorRecord& a = MutableActorRecord(kActor);
    a.costume = 4;
    a.scaleX = 90;
    a.scaleY = 120;
    a.zPlane = 2;
    a.drawIntoBackground = 1;
    CelPaint p;
    // Copies the actor's costume, scales, plane, clip and background flag from its record into the
    // paint record.
    SetCelPaintActor(p, kActor);
    EXPECT_EQ(p.actor, kActor);
    EXPECT_EQ(p.costume, 4);
    EXPECT_EQ(p.scaleX, 90);
    EXPECT_EQ(p.scaleY, 120);
    EXPECT_EQ(p.zPlane, 2);
    EXPECT_EQ(p.clip.left, 10);
    EXPECT_EQ(p.clip.bottom, 400);
    EXPECT_TRUE(p.intoBackground);
    // Only the start of the fatal text is compared: rfind from position 0 returns 0 when the text
    // begins with the prefix.
    EXPECT_EQ(testkit::FatalMessage([&] { SetCelPaintActor(p, 62); }).rfind("Actor 62 out of range", 0), 0u);

    // Drawn into the background buffer, the screen buffer left.
    CelPaint b = Paint({0x21}, 1, 1, 10, 10);
    b.intoBackground = true;
    EXPECT_EQ(PaintCelUnscaled(b, nullptr), 2);
    // With intoBackground the pixel lands in screen 0's background buffer while the visible screen
    // keeps kBack.
    EXPECT_EQ(ScreenBackground(0)[10 * 640 + 10], 102);
    EXPECT_EQ(Pixel(10, 10), kBack);
}

TEST_F(CelPaintersTest, TrleDrawsThroughTheColourMapOrTheShadeTableNeverFlipped) {
    constexpr int w = 9, h = 5;
    std::vector<uint8_t> image(w * h);
    // Every fourth value is 0, which the trle painter leaves transparent.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i % 4 == 0 ? 0 : 20 + i);
    const Bytes rows = testkit::EncodeRleRowsForTest(image.data(), w, h, 0);
    std::vector<uint8_t> shade(65536);
    for (size_t i = 0; i < shade.size(); ++i) shade[i] = static_cast<uint8_t>((i >> 8) + 2 * (i & 0xFF));
    struct Case {
        int x, y;
        bool shade;
        Rect clip;
        int result;
    } cases[] = {{100, 40, false, {-1, -1, -1, -1}, 2},
                 {-4, 477, true, {-1, -1, -1, -1}, 2},
                 {100, 40, false, {103, 0, 600, 42}, 2},
                 {-10, 40, false, {-1, -1, -1, -1}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        Prepare();
        uint8_t* map = GetCurrentPaletteMap();
        // The trle painter maps values through the current palette map; XOR with 0x55 makes each
        // mapped colour differ from its source.
        for (int i = 0; i < 256; ++i) map[i] = static_cast<uint8_t>(i ^ 0x55);
        Rect clip{0, 0, 639, 479};
        // A clip is used only when its left is below its right; otherwise the whole screen is the
        // clip.
        if (c.clip.left < c.clip.right) clip = c.clip;
        std::vector<uint8_t> want(Screen(), Screen() + 640 * 480);
        for (int r = 0; r < h; ++r)
            for (int col = 0; col < w; ++col) {
                // Columns run left to right from x + relX, although the record is flipped: the
                // trle painter ignores the flip.
                const int x = c.x + 1 + col, y = c.y + r;
                const uint8_t v = image[r * w + col];
                if (!v || x < clip.left || x > clip.right || y < clip.top || y > clip.bottom) continue;
                uint8_t& d = want[y * 640 + x];
                d = c.shade ? shade[v * 256 + d] : map[v];
            }
        CelPaint p = Paint(rows, w, h, c.x, c.y);
        p.header.relX = 1;
        // Set on purpose to show the flag has no effect on this painter.
        p.flipped = true;
        p.clip = c.clip;
        EXPECT_EQ(PaintTrleCel(p, 0, c.shade ? shade.data() : nullptr), c.result);
        EXPECT_EQ(0, std::memcmp(Screen(), want.data(), want.size()));
    }
}

TEST_F(CelPaintersTest, AnyMaskBitsLooksAtTheBytesOfTheRectangleFromTheFirstVisibleStrip) {
    SetFirstVisibleStrip(3);
    // With strip 3 first visible, x = 37 falls in byte 4 (x 32..39) of row 12.
    SetMaskBit(2, 37, 12);  // byte 4 of row 12 (from strip 3)
    const struct {
        Rect r;
        int plane;
        int want;
    } cases[] = {
        {{37, 12, 37, 12}, 2, 1},  {{32, 12, 39, 12}, 2, 1},  {{39, 0, 60, 479}, 2, 1},
        {{40, 0, 639, 479}, 2, 0}, {{0, 13, 639, 479}, 2, 0}, {{0, 0, 31, 479}, 2, 0},
        {{37, 12, 37, 12}, 1, 0},  {{37, 12, 37, 12}, 3, 0},  {{-100, -5, 5000, 1 << 30}, 2, 1},
        {{40, 12, 30, 12}, 2, 0},
    };
    // The check works a byte of eight pixels at a time: 32..39 and 39..60 both reach the set byte,
    // 40 and beyond does not, an inverted rectangle finds nothing, and a rectangle far past the
    // screen is held to it.
    for (const auto& c : cases)
        EXPECT_EQ(AnyMaskBitsInRect(c.r.left, c.r.top, c.r.right, c.r.bottom, c.plane), c.want)
            << c.r.left << "," << c.r.top << "," << c.r.right << "," << c.r.bottom << " plane " << c.plane;
}

}  // namespace

namespace {

// The text mask hides actor pixels only while text is shown and the actor
// meets the talk text area; it joins the depth plane when both are in use.
TEST_F(CelPaintersTest, TextMaskHidesActorPixelsUnderShownTalkText) {
    constexpr int w = 11, h = 7;
    std::vector<uint8_t> indexes(w * h);
    for (size_t i = 0; i < indexes.size(); ++i) indexes[i] = static_cast<uint8_t>(1 + i % 15);
    const Bytes data = testkit::EncodeAkosPaletteRle(indexes, 16);
    const struct {
        const char* name;
        bool shown;
        Rect talk;  // left, top, right, bottom
        bool scaled;
        bool hidden;
    } cases[] = {
        {"no text shown", false, {0, 0, 639, 479}, false, false},
        {"talk text elsewhere", true, {400, 0, 639, 479}, false, false},
        {"talk text over the actor", true, {0, 0, 639, 479}, false, true},
        {"talk text touching the actor's corner", true, {0, 0, 290, 96}, false, true},
        {"scaled, talk text over the actor", true, {0, 0, 639, 479}, true, true},
        {"scaled, no text shown", false, {0, 0, 639, 479}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Prepare();
        // Text bits in a chequer over the whole area the cel can cover.
        for (int y = 80; y < 120; ++y)
            for (int x = 280; x < 330; ++x)
                if ((x + y) % 2) SetMaskBit(0, x, y);
        MutableTextState().shown = c.shown;
        PrintSlot& talk = MutablePrintSlot(0);
        // The talk area bounds are inclusive: the rectangle ending at (290, 96) touches only the
        // cel's corner pixel and still hides it.
        talk.talkLeft = c.talk.left;
        talk.talkTop = c.talk.top;
        talk.talkRight = c.talk.right;
        talk.talkBottom = c.talk.bottom;
        CelPaint p = Paint(data, w, h, 290, 96);
        if (c.scaled) {
            p.scaleX = 255;
            p.scaleY = 255;
            EXPECT_EQ(paint_cel(p, nullptr), 2);
        } else {
            EXPECT_EQ(PaintCelUnscaled(p, nullptr), 2);
        }
        int paintedUnderText = 0, painted = 0;
        // Pixels that differ from kBack count as painted; those on set chequer squares count as
        // painted under text.
        for (int y = 80; y < 120; ++y)
            for (int x = 280; x < 330; ++x) {
                if (Pixel(x, y) == kBack) continue;
                ++painted;
                if ((x + y) % 2) ++paintedUnderText;
            }
        // Some pixels must paint in every case, so a hidden case shows masking, not a blank cel.
        EXPECT_GT(painted, 0);
        if (c.hidden)
            EXPECT_EQ(paintedUnderText, 0);
        else
            EXPECT_GT(paintedUnderText, 0);
    }
}

TEST_F(CelPaintersTest, ScaledShadowBehindTextAndADepthPlaneIsFatal) {
    std::vector<uint8_t> shade(65536, 3);
    std::vector<uint8_t> indexes(4 * 4, 1);
    // One text bit and one depth bit, with text shown over the whole screen, put both masks in
    // play.
    SetMaskBit(0, 101, 51);
    SetMaskBit(1, 102, 52);
    MutableTextState().shown = true;
    PrintSlot& talk = MutablePrintSlot(0);
    talk.talkLeft = 0;
    talk.talkTop = 0;
    talk.talkRight = 639;
    talk.talkBottom = 479;
    CelPaint p = Paint(testkit::EncodeAkosPaletteRle(indexes, 16), 4, 4, 100, 50);
    p.scaleX = 200;
    p.scaleY = 200;
    p.zPlane = 1;
    // The scaled painter with a shade table, shown text and a depth plane together ends in this
    // fatal.
    EXPECT_EQ(testkit::FatalMessage([&] { paint_cel(p, shade.data()); }),
              "Actor 5 can't shadow because paint_scale_tzcel()");
    // Either mask alone shades.
    p.zPlane = 0;
    // With zPlane 0 only the text mask applies, and the same cel paints and returns 2.
    EXPECT_EQ(paint_cel(p, shade.data()), 2);
}

}  // namespace
