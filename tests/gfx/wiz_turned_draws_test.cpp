// Images warped onto polygons and onto the corners of scaled and turned
// draws, quarter turns, and raw images copied through masks.
#include "gfx/wiz_turned_draws.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "gfx/image_warp.h"
#include "gfx/palettes.h"
#include "gfx/polygons.h"
#include "gfx/virtual_screens.h"
#include "gfx/wiz_draw.h"
#include "gfx/wiz_image.h"
#include "script/system_vars.h"
#include "system/tracked_memory.h"
#include "testkit/fatal_text.h"
#include "testkit/wiz_builder.h"
#include "tests/gfx/gfx_test_env.h"

namespace {

using testkit::Bytes;
using testkit::FatalMessage;
using testkit::WizStateSpec;

constexpr uint8_t kTransparent = 5;  // system variable 117
constexpr uint8_t kBack = 50;        // the background buffer
constexpr uint8_t kFront = 60;       // the screen buffer
constexpr uint8_t kUnder = 77;       // a target bitmap before the draw
constexpr int kW = 6, kH = 4;

enum Image {
    kRaw = 1,     // raw, no "TRNS": its kTransparent pixels are left out
    kRle = 2,     // the same pixels run-length, kTransparent as transparent runs
    kShadow = 3,  // a mixing table
    kSpare = 4,
};

// Random colours, every third pixel kTransparent.
std::vector<uint8_t> Pixels(int w, int h, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> p(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < p.size(); ++i) p[i] = i % 3 == 1 ? kTransparent : uint8_t(10 + rng() % 200);
    return p;
}
const std::vector<uint8_t> kPixels = Pixels(kW, kH, 1);

WizStateSpec State(uint32_t compression, uint32_t w, uint32_t h, Bytes data) {
    return testkit::WizState(compression, w, h, std::move(data));
}

// A bitmap of the caller's.
struct Target {
    int32_t width, height;
    std::vector<uint8_t> pixels;
    Target(int32_t w, int32_t h, uint8_t fill = kUnder) : width(w), height(h), pixels(size_t(w) * h, fill) {}
    BitmapRef Ref() { return BitmapRef{pixels.data(), width, height}; }
    uint8_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

class TurnedDrawTest : public testenv::GraphicsTest {
protected:
    void SetUp() override { Start(BuildId::k99r); }

    void Start(BuildId build) {
        GraphicsTest::Start(build);
        AllocatePalettes(4);
        ClearPolygons();
        SetGlobalVar(kVarTransparentColour, kTransparent);
        SetupVirtualScreens(0, 0, 640, 480);
        std::memset(ScreenBackground(0), kBack, 640 * 480);
        std::memset(ScreenPixels(0), kFront, 640 * 480);
        SetAllStripBounds(0, 480, 0);
        PutGlob(kGlobImages, kRaw,
                testkit::MakeWizImage(State(0, kW, kH, Bytes(kPixels.begin(), kPixels.end()))));
        PutGlob(kGlobImages, kRle,
                testkit::MakeWizImage(
                    State(1, kW, kH, testkit::EncodeRleRowsForTest(kPixels.data(), kW, kH, kTransparent))));
        PutGlob(kGlobImages, kShadow, testkit::MakeWizImage(State(0, 1, 1, {1}), testkit::TestMixingTable()));
    }
    void TearDown() override {
        ClearPolygons();
        GraphicsTest::TearDown();
    }

    static uint8_t Back(int x, int y) { return ScreenBackground(0)[y * 640 + x]; }
    static uint8_t Front(int x, int y) { return ScreenPixels(0)[y * 640 + x]; }
    static std::pair<uint32_t, uint32_t> DirtyRows(int strip) {
        return {GetVirtualScreen(0).dirtyTop[strip], GetVirtualScreen(0).dirtyBottom[strip]};
    }
    // Pixel (u, v) of the image after the flips of flags.
    static uint8_t Flipped(int u, int v, int32_t flags) {
        if (flags & kWizFlagMirrorX) u = kW - 1 - u;
        if (flags & kWizFlagMirrorY) v = kH - 1 - v;
        return kPixels[size_t(v) * kW + u];
    }
};

// Flag 0x40 warps onto polygon number x (y is not used): onto a polygon of
// the image's own size it is the plain draw, with reversed corners it is
// mirrored; run-length and raw states look alike; the background is drawn
// and copied to the screen.
TEST_F(TurnedDrawTest, DrawFlag40WarpsOntoPolygonX) {
    AddPolygon(3, 0, 10, 20, 15, 20, 15, 23, 10, 23);
    AddPolygon(4, 1, 115, 20, 110, 20, 110, 23, 115, 23);  // reversed in x
    for (int image : {int(kRaw), int(kRle)}) {
        SCOPED_TRACE(image);
        Start(BuildId::k99r);
        AddPolygon(3, 0, 10, 20, 15, 20, 15, 23, 10, 23);
        AddPolygon(4, 1, 115, 20, 110, 20, 110, 23, 115, 23);
        EXPECT_EQ(DrawWiz(image, 0, 3, 12345, kWizFlagWarp, 0, nullptr, 0, nullptr), nullptr);
        DrawWiz(image, 0, 4, 0, kWizFlagWarp, 0, nullptr, 0, nullptr);
        for (int v = 0; v < kH; ++v)
            for (int u = 0; u < kW; ++u) {
                const uint8_t p = Flipped(u, v, 0), q = Flipped(u, v, kWizFlagMirrorX);
                ASSERT_EQ(Back(10 + u, 20 + v), p == kTransparent ? kBack : p) << u << "," << v;
                ASSERT_EQ(Front(10 + u, 20 + v), Back(10 + u, 20 + v));
                ASSERT_EQ(Back(110 + u, 20 + v), q == kTransparent ? kBack : q) << u << "," << v;
            }
        EXPECT_EQ(Back(16, 20), kBack);
        EXPECT_EQ(Back(10, 24), kBack);
        EXPECT_EQ(DirtyRows(1), std::make_pair(20u, 24u));
    }
    EXPECT_EQ(FatalMessage([] { DrawWiz(kRaw, 0, 5, 0, kWizFlagWarp, 0, nullptr, 0, nullptr); }),
              "Polygon 5 not defined");
    EXPECT_EQ(FatalMessage([] { DrawWiz(kRaw, 0, 0, 0, kWizFlagWarp, 0, nullptr, 0, nullptr); }),
              "Polygon 0 not defined");
}

// With a shadow image every pixel of the warp is table[texel x 256 + pixel],
// the transparent colour included; flag 16 draws on the screen and only
// marks it.
TEST_F(TurnedDrawTest, AShadowImageMixesEveryTexel) {
    AddPolygon(3, 0, 10, 20, 15, 20, 15, 23, 10, 23);
    const Bytes table = testkit::TestMixingTable();
    WarpImageToPolygon(kRaw, 0, 3, kWizFlagForeground, kTransparent, nullptr, nullptr, kShadow);
    for (int v = 0; v < kH; ++v)
        for (int u = 0; u < kW; ++u) {
            ASSERT_EQ(Front(10 + u, 20 + v), table[Flipped(u, v, 0) * 256 + kFront]) << u << "," << v;
            ASSERT_EQ(Back(10 + u, 20 + v), kBack);
        }
    EXPECT_EQ(DirtyRows(1), std::make_pair(20u, 24u));
}

TEST_F(TurnedDrawTest, WarpFailuresOfTheImage) {
    const Point points[4] = {{0, 0}, {5, 0}, {5, 3}, {0, 3}};
    // A source of 2048 is refused before any buffer is made for it.
    PutGlob(kGlobImages, kSpare, testkit::MakeWizImage(State(1, 2048, 1, testkit::RleRow({0xFF}))));
    const int live = PM_liveCount();
    EXPECT_EQ(FatalMessage([&] { WarpImage(kSpare, 0, points, 0, -1, nullptr, nullptr, nullptr, nullptr); }),
              "Source bitmap (2048,1) too big limit (2048,2048)");
    EXPECT_EQ(PM_liveCount(), live);
    // Raw data shorter than width x height is no data.
    PutGlob(kGlobImages, kSpare, testkit::MakeWizImage(State(0, 4, 4, Bytes(15, 1))));
    EXPECT_EQ(FatalMessage([&] { WarpImage(kSpare, 0, points, 0, -1, nullptr, nullptr, nullptr, nullptr); }),
              std::string(GlobTypeName(kGlobImages)) + " 4 missing data");
    // A clip that leaves nothing: drawn, nothing changed.
    Target t(20, 10);
    BitmapRef ref = t.Ref();
    const Rect away{12, 0, 19, 9};
    EXPECT_EQ(WarpImage(kRaw, 0, points, 0, kTransparent, &away, &ref, nullptr, nullptr), 1);
    EXPECT_EQ(t.pixels, Target(20, 10).pixels);
    // No plan: the warning and 0.
    std::vector<void*> held;
    while (void* p = PM_malloc(1, "filler")) held.push_back(p);
    EXPECT_EQ(WarpImage(kRaw, 0, points, 0, kTransparent, nullptr, &ref, nullptr, nullptr), 0);
    EXPECT_STREQ(LastReportText(), "Unable to warp bitmap\n");
    for (void* p : held) PM_free(p);
    // Screen 0 without its background buffer.
    InitVirtualScreen(0, 0, 0, true, true);
    EXPECT_EQ(FatalMessage([&] { WarpImage(kRaw, 0, points, 0, -1, nullptr, nullptr, nullptr, nullptr); }),
              "Missing drawing buffer?");
}

// A quarter turn: pixel (u, v) of the flipped image lands at (x + height - 1
// - v, y + u). The run-length state leaves its transparent runs out; the raw
// one leaves out variable 117's colour, or nothing when that is -1.
TEST_F(TurnedDrawTest, QuarterTurnsOfRunLengthAndRawStates) {
    for (int32_t transparent : {int32_t(kTransparent), -1})
        for (int32_t flags : {0, kWizFlagMirrorX, kWizFlagMirrorY, kWizFlagMirrorX | kWizFlagMirrorY})
            for (int image : {int(kRle), int(kRaw)}) {
                SCOPED_TRACE(testing::Message()
                             << "image " << image << " flags " << flags << " key " << transparent);
                SetGlobalVar(kVarTransparentColour, transparent);
                Target t(12, 10);
                BitmapRef ref = t.Ref();
                DrawWizRotated90(image, 0, 3, 2, 0, 90, 256, nullptr, flags, &ref, nullptr);
                for (int v = 0; v < kH; ++v)
                    for (int u = 0; u < kW; ++u) {
                        const uint8_t p = Flipped(u, v, flags);
                        const bool skipped = p == kTransparent && (image == kRle || transparent != -1);
                        ASSERT_EQ(t.At(3 + kH - 1 - v, 2 + u), skipped ? kUnder : p) << u << "," << v;
                    }
                int drawn = 0;
                for (uint8_t p : t.pixels) drawn += p != kUnder;
                EXPECT_LE(drawn, kW * kH);
            }
}

TEST_F(TurnedDrawTest, QuarterTurnsOnTheScreenAndClippedAway) {
    // The turned rectangle (20, 30, 23, 35) restored to the screen.
    DrawWizRotated90(kRle, 0, 20, 30, 0, 90, 256, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(Back(23, 30), Flipped(0, 0, 0));
    EXPECT_EQ(Front(23, 30), Flipped(0, 0, 0));
    EXPECT_EQ(DirtyRows(2), std::make_pair(30u, 36u));
    // Flag 16: on the screen, the rectangle marked.
    DrawWizRotated90(kRaw, 0, 40, 30, 0, 90, 256, nullptr, kWizFlagForeground, nullptr, nullptr);
    EXPECT_EQ(Front(43, 30), Flipped(0, 0, 0));
    EXPECT_EQ(Back(43, 30), kBack);
    EXPECT_EQ(DirtyRows(5), std::make_pair(30u, 36u));
    // A clip that misses the rectangle: nothing drawn, nothing marked.
    const Rect away{24, 30, 100, 100};
    DrawWizRotated90(kRaw, 0, 200, 30, 0, 90, 256, &away, 0, nullptr, nullptr);
    EXPECT_EQ(Back(203, 30), kBack);
    EXPECT_EQ(DirtyRows(25), std::make_pair(480u, 0u));
}

// At scale 256 the right angles are the exact draws at the top-left of the
// turned corners' box; the angle is taken modulo 360; 45 degrees and any
// scale other than 256 warp onto the corners. The older network build warps
// all of them.
TEST_F(TurnedDrawTest, TheAngleTableAtScale256) {
    enum Via { kPlain, kQuarter, kWarp };
    struct Case {
        int32_t angle, scale;
        Via via;
        bool flipped;
    };
    const Case cases[] = {{0, 256, kPlain, false},      {90, 256, kQuarter, false}, {180, 256, kPlain, true},
                          {270, 256, kQuarter, true},   {-90, 256, kQuarter, true}, {360, 256, kPlain, false},
                          {-270, 256, kQuarter, false}, {45, 256, kWarp, false},    {0, 512, kWarp, false},
                          {90, 384, kWarp, false}};
    constexpr int32_t kX = 20, kY = 15;
    for (BuildId build : {BuildId::k99r, BuildId::k90r})
        for (int image : {int(kRaw), int(kRle)})
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << ProfileFor(build).name << " image " << image << " angle "
                                                << c.angle << " scale " << c.scale);
                Start(build);
                // The corners centred on (kX, kY), scaled and turned.
                Point pts[4] = {{-kW / 2, -kH / 2},
                                {kW - kW / 2 - 1, -kH / 2},
                                {kW - kW / 2 - 1, kH - kH / 2 - 1},
                                {-kW / 2, kH - kH / 2 - 1}};
                for (Point& p : pts) p = Point{p.x * c.scale / 256, p.y * c.scale / 256};
                if (c.angle != 0) RotatePoints(pts, 4, c.angle);
                OffsetPoints(pts, 4, kX, kY);
                Rect box;
                GetPolygonBounds(pts, 4, box);
                const int32_t flags = c.flipped ? kWizFlagMirrorX | kWizFlagMirrorY : 0;

                Target got(40, 30), want(40, 30);
                BitmapRef gotRef = got.Ref(), wantRef = want.Ref();
                DrawWizRotatedScaled(image, 0, kX, kY, 0, c.angle, c.scale, nullptr, 0, &gotRef, nullptr);
                const Via via = build == BuildId::k90r ? kWarp : c.via;
                if (via == kPlain)
                    DrawWizImage(kGlobImages, image, 0, box.left, box.top, 0, nullptr, flags, &wantRef,
                                 nullptr);
                else if (via == kQuarter)
                    DrawWizRotated90(image, 0, box.left, box.top, 0, c.angle, c.scale, nullptr, flags,
                                     &wantRef, nullptr);
                else
                    WarpImage(image, 0, pts, 0, kTransparent, nullptr, &wantRef, nullptr, nullptr);
                EXPECT_EQ(got.pixels, want.pixels);
                EXPECT_NE(got.pixels, Target(40, 30).pixels);
            }
    // Unturned at scale 256 the top-left lies half the image up and left.
    Target t(40, 30);
    BitmapRef ref = t.Ref();
    DrawWizRotatedScaled(kRaw, 0, 20, 15, 0, 0, 256, nullptr, 0, &ref, nullptr);
    EXPECT_EQ(t.At(20 - kW / 2, 15 - kH / 2), kPixels[0]);
}

// A plain draw with flag 32 makes a buffer that the turned draw has no use
// for: it is not kept.
TEST_F(TurnedDrawTest, NewBufferFlagLeavesNothingBehind) {
    const int live = PM_liveCount();
    for (int32_t angle : {0, 180, 90, 30})
        DrawWizRotatedScaled(kRaw, 0, 20, 15, 0, angle, 256, nullptr, kWizFlagNewBuffer, nullptr, nullptr);
    EXPECT_EQ(PM_liveCount(), live);
}

class MaskedDrawTest : public TurnedDrawTest {
protected:
    static constexpr int kTW = 8, kTH = 6, kMW = 4, kMH = 3;
    enum { kMaskRle = 5, kMaskRows = 6, kSource = 7 };

    void Start(BuildId build) {
        TurnedDrawTest::Start(build);
        PutGlob(kGlobImages, kMaskRle,
                testkit::MakeWizImage(
                    State(1, kMW, kMH, testkit::EncodeRleRowsForTest(kMask.data(), kMW, kMH, 0))));
        PutGlob(kGlobImages, kMaskRows,
                testkit::MakeWizImage(
                    State(7, kMW, kMH, testkit::EncodeMaskCopyRowsForTest(kMask.data(), kMW, kMH))));
        Bytes source(kTW * kTH);
        for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(100 + i);
        PutGlob(kGlobImages, kSource, testkit::MakeWizImage(State(0, kTW, kTH, source)));
    }
    void SetUp() override { Start(BuildId::k99r); }
    // Non-zero: the source shows through.
    const std::vector<uint8_t> kMask = {1, 0, 1, 1, 0, 0, 9, 0, 3, 3, 0, 4};
};

TEST_F(MaskedDrawTest, SourcePixelsShowWhereTheMaskIsOpaque) {
    for (BuildId build : {BuildId::k99r, BuildId::k90r})
        for (int mask : {int(kMaskRle), int(kMaskRows)})
            for (int32_t flags : {0, kWizFlagMirrorX, kWizFlagMirrorY}) {
                SCOPED_TRACE(testing::Message()
                             << ProfileFor(build).name << " mask " << mask << " flags " << flags);
                Start(build);
                Target t(kTW, kTH);
                BitmapRef ref = t.Ref();
                DrawWizMasked(mask, 0, 2, 1, kSource, 0, flags, 0, nullptr, &ref);
                for (int y = 0; y < kTH; ++y)
                    for (int x = 0; x < kTW; ++x) {
                        int u = x - 2, v = y - 1;
                        bool copied = false;
                        if (build == BuildId::k99r && u >= 0 && u < kMW && v >= 0 && v < kMH) {
                            if (flags & kWizFlagMirrorX) u = kMW - 1 - u;
                            if (flags & kWizFlagMirrorY) v = kMH - 1 - v;
                            copied = kMask[v * kMW + u] != 0;
                        }
                        ASSERT_EQ(t.At(x, y), copied ? 100 + y * kTW + x : kUnder) << x << "," << y;
                    }
            }
}

TEST_F(MaskedDrawTest, OnTheScreenTheMaskRectangleIsShown) {
    Bytes source(640 * 480);
    for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i % 199);
    PutGlob(kGlobImages, kSpare, testkit::MakeWizImage(State(0, 640, 480, source)));
    DrawWizMasked(kMaskRle, 0, 16, 8, kSpare, 0, 0, 0, nullptr, nullptr);
    EXPECT_EQ(Back(16, 8), source[8 * 640 + 16]);
    EXPECT_EQ(Front(16, 8), source[8 * 640 + 16]);
    EXPECT_EQ(Front(17, 8), kBack);  // restored, not drawn
    EXPECT_EQ(DirtyRows(2), std::make_pair(8u, 11u));
    DrawWizMasked(kMaskRle, 0, 40, 8, kSpare, 0, kWizFlagMarkOnly, 0, nullptr, nullptr);
    EXPECT_EQ(Back(40, 8), source[8 * 640 + 40]);
    EXPECT_EQ(Front(40, 8), kFront);
    EXPECT_EQ(DirtyRows(5), std::make_pair(8u, 11u));
    // A clip that misses the mask: nothing.
    const Rect away{0, 100, 639, 479};
    DrawWizMasked(kMaskRle, 0, 80, 8, kSpare, 0, 0, 0, &away, nullptr);
    EXPECT_EQ(Back(80, 8), kBack);
    EXPECT_EQ(DirtyRows(10), std::make_pair(480u, 0u));
}

TEST_F(MaskedDrawTest, BadSourcesAndMasksAreFatal) {
    Target t(kTW, kTH);
    BitmapRef ref = t.Ref();
    struct Case {
        int mask, source;
        WizStateSpec spare;
        const char* message;
    };
    WizStateSpec noData = State(0, kTW, kTH, {});
    noData.noData = true;
    const Case cases[] = {
        {kMaskRle, kSpare, State(1, kTW, kTH, testkit::RleRow({})), "Source image 4 must be uncompressed."},
        {kMaskRle, kSpare, noData, "Image 4 missing data block"},
        {kMaskRle, kSpare, State(0, kTW, kTH, Bytes(kTW * kTH - 1)), "Image 4 missing data block"},
        {kMaskRle, kSpare, State(2, kTW, kTH, Bytes(kTW * kTH)), "Image 4 missing data block"},
        {kMaskRle, kSpare, State(0, 7, kTH, Bytes(7 * kTH)),
         "Source image 4 and dest image size mismatch (7,6) need (8,6)"},
        {kSpare, kSource, State(0, 2, 2, Bytes(4)), "Mask image 4 must be a maskable compression type."},
        {kSpare, kSource,
         [] {
             WizStateSpec s = State(7, 2, 2, {});
             s.noData = true;
             return s;
         }(),
         "Image 4 missing data block"},
    };
    for (const Case& c : cases) {
        PutGlob(kGlobImages, kSpare, testkit::MakeWizImage(c.spare));
        EXPECT_EQ(FatalMessage([&] { DrawWizMasked(c.mask, 0, 0, 0, c.source, 0, 0, 0, nullptr, &ref); }),
                  c.message);
    }
    // 16 bits per pixel of the destination's size pass the checks; the copy
    // takes 8-bit sources only.
    PutGlob(kGlobImages, kSpare, testkit::MakeWizImage(State(2, kTW, kTH, Bytes(kTW * kTH * 2, 1))));
    DrawWizMasked(kMaskRle, 0, 0, 0, kSpare, 0, 0, 0, nullptr, &ref);
    EXPECT_EQ(t.pixels, Target(kTW, kTH).pixels);
}

}  // namespace
