// The sprites' frame passes on a screen fixture: bounds, the erase step, the
// sorted list, redrawn strips, the draws behind and in front of the actors,
// moving and animating; and the sprite queries: classes, the sprite under a
// point and the pixel overlap.
#include "gfx/sprite_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "gfx/mask_planes.h"
#include "gfx/palettes.h"
#include "gfx/sprite_groups.h"
#include "gfx/sprite_save.h"
#include "gfx/sprite_tables.h"
#include "gfx/sprites.h"
#include "gfx/virtual_screens.h"
#include "gfx/wiz_image.h"
#include "gfx/wiz_queries.h"
#include "script/arrays.h"
#include "script/scheduler.h"
#include "script/system_vars.h"
#include "store/room.h"
#include "testkit/fatal_text.h"
#include "testkit/sprite_passes.h"
#include "testkit/wiz_builder.h"
#include "tests/gfx/gfx_test_env.h"

namespace {

using testkit::FatalMessage;
using testkit::WizStateSpec;

constexpr int kSprites = 64;
constexpr uint8_t kTransparent = 5;  // system variable 117
constexpr uint8_t kBack = 50;        // the background buffer
constexpr uint8_t kFront = 60;       // the screen buffer
constexpr uint8_t kInk = 9;

enum Image {
    kSpotted = 1,   // 20 x 10, hot spot (5, 5), its top-left 4 x 4 transparent
    kFourA = 2,     // four 2 x 2 states
    kFourB = 3,     // four 2 x 2 states
    kSingle = 4,    // one 2 x 2 state
    kLeftRaw = 5,   // 8 x 8 raw, opaque in columns 0..3
    kRightRle = 6,  // 8 x 8 run-length, opaque in columns 4..7
    kRandomA = 7,   // filled by the random overlap test
    kRandomB = kFourB,
};

WizStateSpec RleState(const std::vector<uint8_t>& pixels, uint32_t w, uint32_t h) {
    return testkit::RleWizState(pixels, w, h, kTransparent);
}

// A w x h picture with ink where opaque(x, y) holds.
template <class F>
std::vector<uint8_t> Picture(int w, int h, F opaque, uint8_t ink = kInk) {
    std::vector<uint8_t> p(size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p[size_t(y * w + x)] = opaque(x, y) ? ink : kTransparent;
    return p;
}

class SpriteFrameTest : public testenv::GraphicsTest {
protected:
    void SetUp() override { StartSprites(BuildId::k99r); }

    void StartSprites(BuildId build) {
        Start(build);
        RegisterGlobType(kGlobRoomImage, testenv::kGlobCount);
        RegisterGlobType(kGlobArray, 8);
        AllocateArrayTables(8);
        ResetScriptStacks();
        AllocatePalettes(4);
        SetGlobalVar(kVarTransparentColour, kTransparent);
        SetupVirtualScreens(0, 0, 640, 480);
        PutGlob(kGlobRoomImage, 1, testkit::MakeContainer("RMIM", {testkit::MakeBlock("RMIH", {1, 0})}));
        SetCurrentRoom(1);
        SetRoomSize(640, 480);
        SetupZPlaneBuffer();
        std::memset(ScreenBackground(0), kBack, 640 * 480);
        std::memset(ScreenPixels(0), kFront, 640 * 480);
        CleanStrips();

        WizStateSpec spotted =
            RleState(Picture(20, 10, [](int x, int y) { return x >= 4 || y >= 4; }), 20, 10);
        spotted.spot = std::make_pair(5, 5);
        PutGlob(kGlobImages, kSpotted, testkit::MakeWizImage(spotted));
        std::vector<WizStateSpec> fourA, fourB;
        for (int s = 0; s < 4; ++s) {
            fourA.push_back(RleState(std::vector<uint8_t>(4, uint8_t(20 + s)), 2, 2));
            fourB.push_back(RleState(std::vector<uint8_t>(4, uint8_t(30 + s)), 2, 2));
        }
        PutGlob(kGlobImages, kFourA, testkit::MakeMultiWizImage({}, fourA));
        PutGlob(kGlobImages, kFourB, testkit::MakeMultiWizImage({}, fourB));
        PutGlob(kGlobImages, kSingle, testkit::MakeWizImage(RleState(std::vector<uint8_t>(4, 40), 2, 2)));
        PutGlob(kGlobImages, kLeftRaw,
                testkit::MakeWizImage(
                    testkit::RawWizState(Picture(8, 8, [](int x, int) { return x < 4; }), 8, 8)));
        PutGlob(kGlobImages, kRightRle,
                testkit::MakeWizImage(RleState(Picture(8, 8, [](int x, int) { return x >= 4; }), 8, 8)));

        InitSpriteTables(kSprites, SpriteGroupCountFor(kSprites), kImageLists);
        ResetAllSprites(0);
    }

    static void CleanStrips() { SetAllStripBounds(0, 480, 0); }

    // A sprite showing image at (x, y).
    static void Place(int n, int image, int32_t x, int32_t y) {
        SetSpriteImage(n, image);
        SetSpritePosition(n, x, y);
    }

    static uint8_t Front(int x, int y) { return ScreenPixels(0)[y * 640 + x]; }

    // The sprites' passes of one frame in their order, the copy to the
    // window (which leaves the strips clean) and the animation.
    static void RunFrame() { testkit::RunSpritePasses(true); }
    // Whether the picture of kSpotted shows with its top-left at (x, y).
    static void ExpectSpotted(int x0, int y0, uint8_t under = kFront) {
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(Front(x0 + x, y0 + y), x >= 4 || y >= 4 ? kInk : under) << x << "," << y;
    }
    static std::vector<int> Listed() {
        std::vector<int> list;
        for (int i = 0; i < ActiveSpriteCount(); ++i) list.push_back(ActiveSpriteAt(i));
        return list;
    }
    static bool SameRect(const Rect& a, const Rect& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
};

#define EXPECT_RECT(r, l, t, rr, b)               \
    EXPECT_TRUE(SameRect((r), Rect{l, t, rr, b})) \
        << (r).left << "," << (r).top << "," << (r).right << "," << (r).bottom

TEST_F(SpriteFrameTest, BoundsSitAtTheHotSpotOrAreCentredWhenScaled) {
    Place(1, kSpotted, 100, 50);
    EXPECT_EQ(SpriteDrawPosition(1, true).x, 95);
    EXPECT_EQ(SpriteDrawPosition(1, true).y, 45);
    EXPECT_RECT(CalcSpriteBounds(1, true), 95, 45, 114, 54);
    // Scaled, even at 1:1, the picture is centred on the draw position.
    SetSpriteScale(1, 256);
    EXPECT_RECT(CalcSpriteBounds(1, true), 85, 40, 104, 49);
    SetSpriteScale(1, 128);
    EXPECT_RECT(CalcSpriteBounds(1, true), 90, 43, 99, 47);
    // Without an image the rectangle is empty.
    EXPECT_RECT(CalcSpriteBounds(2, true), 1234, 1234, -1234, -1234);

    // A member at x = 10 of a group scaling x by 3 / 2 with offset (100, 7).
    Place(3, kSpotted, 10, 20);
    SetSpriteGroup(3, 4);
    SetSpriteGroupOffset(4, 100, 7);
    SetSpriteGroupXScaleNum(4, 3);
    SetSpriteGroupXScaleDen(4, 2);
    EXPECT_RECT(GetSpriteBounds(3), 110, 22, 129, 31);
    EXPECT_RECT(GetSpriteBoundsNoGroup(3), 5, 15, 24, 24);
}

TEST_F(SpriteFrameTest, GroupScalesBeyondTheIntegerRangeAreHeldAtItsEnds) {
    Place(1, kSingle, 2000000000, -2000000000);
    SetSpriteGroup(1, 2);
    SetSpriteGroupXScaleNum(2, 3);
    SetSpriteGroupYScaleNum(2, 3);
    EXPECT_EQ(SpriteDrawPosition(1, true).x, INT32_MAX);
    EXPECT_EQ(SpriteDrawPosition(1, true).y, INT32_MIN);
    // A loaded game's scale may be no number at all.
    SpriteGroupAt(2).scaleX = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(SpriteDrawPosition(1, true).x, 0);
}

TEST_F(SpriteFrameTest, DirtyStripsAreFoundUpToOneStripPastTheRightEdge) {
    const Rect r{0, 100, 15, 120};
    struct Case {
        int strip;
        uint32_t top, bottom;
        int touches;
    } cases[] = {
        {0, 110, 111, 1}, {2, 110, 111, 1},  // (15 + 7) / 8 = 2
        {3, 110, 111, 0}, {1, 121, 130, 0},  // rows below the rectangle
        {1, 90, 99, 0},   {1, 90, 100, 1},  {1, 120, 480, 1},
    };
    for (const Case& c : cases) {
        CleanStrips();
        const VirtualScreen& vs = GetVirtualScreen(0);
        const_cast<VirtualScreen&>(vs).dirtyTop[c.strip] = c.top;
        const_cast<VirtualScreen&>(vs).dirtyBottom[c.strip] = c.bottom;
        EXPECT_EQ(SpriteTouchesDirtyStrips(r), c.touches) << c.strip << " " << c.top << ".." << c.bottom;
    }
    // A clean strip (top at the height) never counts; rectangles off the
    // left edge test strip 0, empty ones nothing.
    CleanStrips();
    EXPECT_EQ(SpriteTouchesDirtyStrips({0, 0, 639, 479}), 0);
    MarkDirtyRect(0, 0, 3, 10, 11, 0);
    EXPECT_EQ(SpriteTouchesDirtyStrips({-100, 0, -50, 479}), 1);
    EXPECT_EQ(SpriteTouchesDirtyStrips({1234, 1234, -1234, -1234}), 0);
}

TEST_F(SpriteFrameTest, ListIsSortedByPriorityPlusGroupPriorityInNumberOrderOnTies) {
    for (int n : {3, 5, 7, 9, 11}) Place(n, kSingle, 0, 0);
    SetSpriteActive(11, 0);
    SetSpritePriority(3, 2);
    SetSpritePriority(5, -1);
    SetSpritePriority(9, 2);
    SetSpriteGroup(7, 1);
    SetSpriteGroupPriority(1, 1);
    SpriteAt(9).flags &= ~kSpriteUpdateOnChange;
    SpriteAt(3).flags &= ~(kSpriteUpdateOnChange | kSpriteRedraw);
    SpriteAt(3).flags |= kSpriteNoErase;
    for (int n : {5, 7}) SpriteAt(n).flags &= ~kSpriteRedraw;
    BuildActiveSpriteList();
    EXPECT_EQ(Listed(), (std::vector<int>{5, 7, 3, 9}));
    EXPECT_EQ(SpriteAt(7).sortKey, 1);
    // Sprites that are not update on change wait to be drawn (and erased,
    // unless never erased); the others wait only when changed.
    EXPECT_EQ(SpriteAt(3).flags & kSpriteRedraw, kSpriteDrawPending);
    EXPECT_EQ(SpriteAt(9).flags & kSpriteRedraw, kSpriteRedraw);
    EXPECT_EQ(SpriteAt(5).flags & kSpriteRedraw, 0u);
}

TEST_F(SpriteFrameTest, ChangedSpritesAreErasedOnTheirOwnOrInOneMergedRectangle) {
    for (int n : {1, 2, 3, 4, 5}) Place(n, kSingle, 0, 0);
    auto drawn = [](int n, Rect r, uint32_t flags) {
        SpriteRecord& s = SpriteAt(n);
        s.drawnRect = r;
        s.flags = kSpriteActive | kSpriteErasePending | flags;
    };
    drawn(1, {10, 10, 11, 11}, kSpriteOwnEraseRect);
    drawn(2, {100, 100, 101, 101}, 0);
    drawn(3, {120, 130, 121, 131}, 0);
    drawn(4, {300, 300, 310, 310}, kSpriteNoErase);
    drawn(5, {1234, 1234, -1234, -1234}, 0);
    SetSpriteImage(5, 0);
    SpriteAt(5).flags = kSpriteErasePending;
    for (int n : {1, 2, 3, 4, 5}) AppendActiveSprite(n);
    InvalidateChangedSprites();

    // Own rectangle restored alone, with the objects' strip bit.
    EXPECT_EQ(Front(10, 10), kBack);
    EXPECT_EQ(Front(12, 12), kFront);
    EXPECT_NE(GetStripActorMask(1) & StripMaskBit(kObjectDrawnBit), 0u);
    // The two others merged: the gap between them is restored too.
    EXPECT_EQ(Front(110, 115), kBack);
    EXPECT_EQ(Front(121, 131), kBack);
    EXPECT_EQ(Front(122, 131), kFront);
    // Never erased.
    EXPECT_EQ(Front(305, 305), kFront);
    // Erased sprites with an image are drawn again; erase pending is done.
    for (int n : {1, 2, 3, 4}) EXPECT_EQ(SpriteAt(n).flags & kSpriteRedraw, kSpriteDrawPending) << n;
    EXPECT_EQ(SpriteAt(5).flags, 0u);
}

// A still update-on-change sprite without a pending erase is not asked to
// draw by the erase step.
TEST_F(SpriteFrameTest, EraseStepLeavesSpritesWithoutAPendingEraseAlone) {
    Place(1, kSingle, 0, 0);
    SpriteAt(1).flags &= ~kSpriteRedraw;
    AppendActiveSprite(1);
    InvalidateChangedSprites();
    EXPECT_EQ(SpriteAt(1).flags & kSpriteRedraw, 0u);
}

TEST_F(SpriteFrameTest, VelocityMovesAndDelayThreeStepsEveryThirdFrame) {
    Place(1, kFourA, 0, 0);
    SetSpriteVelocity(1, 3, -2);
    SetSpriteAnimSpeed(1, 3);
    BuildActiveSpriteList();
    std::vector<int> states;
    for (int frame = 0; frame < 7; ++frame) {
        SpriteAt(1).flags &= ~kSpriteRedraw;
        AnimateSprites();
        states.push_back(GetSpriteState(1));
        EXPECT_EQ(SpriteAt(1).flags & kSpriteRedraw, kSpriteRedraw);  // moved every frame
    }
    EXPECT_EQ(states, (std::vector<int>{0, 0, 1, 1, 1, 2, 2}));
    EXPECT_EQ(GetSpritePosition(1).x, 21);
    EXPECT_EQ(GetSpritePosition(1).y, -14);
}

TEST_F(SpriteFrameTest, AnImageListStepsThroughEveryStateOfEachImage) {
    const int32_t images[] = {kFourA, kFourB, kSingle};
    SetSpriteImages(1, 3, images);
    BuildActiveSpriteList();
    std::vector<std::pair<int, int>> shown{{GetSpriteImage(1), GetSpriteState(1)}};
    std::vector<bool> redrawn;
    for (int frame = 0; frame < 10; ++frame) {
        SpriteAt(1).flags &= ~kSpriteRedraw;
        AnimateSprites();
        shown.emplace_back(GetSpriteImage(1), GetSpriteState(1));
        redrawn.push_back((SpriteAt(1).flags & kSpriteRedraw) == kSpriteRedraw);
    }
    const std::vector<std::pair<int, int>> expected = {{2, 0}, {2, 1}, {2, 2}, {2, 3}, {3, 0}, {3, 1},
                                                       {3, 2}, {3, 3}, {4, 0}, {2, 0}, {2, 1}};
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(redrawn, std::vector<bool>(10, true));

    // A one-state image without a list wraps from 0 to 0: nothing to redraw.
    Place(2, kSingle, 0, 0);
    BuildActiveSpriteList();
    SpriteAt(2).flags &= ~kSpriteRedraw;
    AnimateSprites();
    EXPECT_EQ(SpriteAt(2).flags & kSpriteRedraw, 0u);
}

TEST_F(SpriteFrameTest, LoadedListPositionsWrapAtOrPastTheCountAndEmptyListsStay) {
    const int32_t images[] = {kSingle, kFourA};
    SetSpriteImages(1, 2, images);
    BuildActiveSpriteList();
    // A position past the count goes back to the start.
    SpriteAt(1).listPosition = 7;
    AnimateSprites();
    EXPECT_EQ(SpriteAt(1).listPosition, 0);
    EXPECT_EQ(GetSpriteImage(1), kSingle);

    // A list count of 0, which only a loaded table holds, never moves it.
    const int list = SpriteAt(1).imageList;
    std::vector<uint8_t> sprites(static_cast<size_t>(SpriteTableRegionBytes()));
    std::vector<uint8_t> groups(static_cast<size_t>(SpriteGroupRegionBytes()));
    std::vector<uint8_t> lists(static_cast<size_t>(ImageListRegionBytes()));
    SaveSpriteTable(sprites.data());
    SaveSpriteGroups(groups.data());
    SaveImageLists(lists.data());
    const size_t countAt = size_t((list - 1) * kImageListEntries + kImageListImages) * 2;
    lists[countAt] = lists[countAt + 1] = 0;
    SpriteSaveStaging staging;
    std::string problem;
    ASSERT_TRUE(ReadSpriteTable(sprites.data(), staging, problem)) << problem;
    ASSERT_TRUE(ReadSpriteGroups(groups.data(), staging, problem)) << problem;
    ASSERT_TRUE(ReadImageLists(lists.data(), staging, problem)) << problem;
    CommitSpriteStaging(staging);
    BuildActiveSpriteList();
    AnimateSprites();
    EXPECT_EQ(SpriteAt(1).listPosition, 0);
    EXPECT_EQ(GetSpriteImage(1), kSingle);

    SpriteAt(1).imageList = 65;
    EXPECT_EQ(FatalMessage([] { AnimateSprites(); }), "Image list 65 out of range (min 1, max 64)");
}

// A state past the image's states: after a loaded game or when the image
// itself is replaced by one with fewer states. The animation still wraps
// only when the state reaches the count, so such a state steps on through
// the 16-bit range; a draw of it is the block finder's fatal report for a
// multi-state image, and shows the one state of a single-state image.
TEST_F(SpriteFrameTest, AStatePastTheImagesStatesStepsOnAndItsDrawIsTheFindersReport) {
    // Sprite 1 shows state 3 of four; its image then holds only two.
    Place(1, kFourA, 100, 50);
    SetSpriteState(1, 3);
    std::vector<WizStateSpec> two;
    for (int s = 0; s < 2; ++s) two.push_back(RleState(std::vector<uint8_t>(4, uint8_t(70 + s)), 2, 2));
    PutGlob(kGlobImages, kFourA, testkit::MakeMultiWizImage({}, two));
    EXPECT_EQ(GetSpriteStateCount(1), 4);
    const std::string finder = FatalMessage([] { RunFrame(); });
    EXPECT_NE(finder.find(",3) overindex range 0 to 1!"), std::string::npos) << finder;
    ResetAllSprites(0);

    // Loaded states past the count: state 32767 of kFourB and state 5 of the
    // single-state kSingle.
    Place(1, kFourB, 100, 50);
    Place(2, kSingle, 200, 50);
    std::vector<uint8_t> sprites(static_cast<size_t>(SpriteTableRegionBytes()));
    SaveSpriteTable(sprites.data());
    constexpr size_t kStateAt = 66;
    const auto put = [&](int n, int16_t state) {
        const auto v = static_cast<uint16_t>(state);
        sprites[size_t(n) * kSavedSpriteBytes + kStateAt] = uint8_t(v & 0xFF);
        sprites[size_t(n) * kSavedSpriteBytes + kStateAt + 1] = uint8_t(v >> 8);
    };
    put(1, std::numeric_limits<int16_t>::max());
    put(2, 5);
    SpriteSaveStaging staging;
    std::string problem;
    ASSERT_TRUE(ReadSpriteTable(sprites.data(), staging, problem)) << problem;
    CommitSpriteStaging(staging);
    BuildActiveSpriteList();
    AnimateSprites();
    EXPECT_EQ(GetSpriteState(1), std::numeric_limits<int16_t>::min());
    EXPECT_EQ(GetSpriteState(2), 6);
    const std::string negative = FatalMessage([] { RunFrame(); });
    EXPECT_NE(negative.find(",-32768) overindex range 0 to 3!"), std::string::npos) << negative;

    // The single-state image draws its state whatever the sprite's state, and
    // the state comes back to 0 after a full turn of the 16-bit range.
    SetSpriteImage(1, 0);
    CleanStrips();
    BuildActiveSpriteList();
    AnimateSprites();
    EXPECT_EQ(FatalMessage([] { RunFrame(); }), "<no fatal error>");
    EXPECT_EQ(Front(200, 50), 40);
    const int from = GetSpriteState(2);
    ASSERT_GT(from, 1);
    int steps = 0;
    bool wentBelowZero = false;
    do {
        AnimateSprites();
        wentBelowZero = wentBelowZero || GetSpriteState(2) < 0;
        ++steps;
    } while (GetSpriteState(2) != 0 && steps < 70000);
    // Up to 32767, then from -32768 up to 0.
    EXPECT_EQ(steps, (32767 - from) + 1 + 32768);
    EXPECT_TRUE(wentBelowZero);
    EXPECT_EQ(FatalMessage([] { RunFrame(); }), "<no fatal error>");
}

TEST_F(SpriteFrameTest, ClassesAreBitsCheckedOneToThirtyTwo) {
    SetSpriteClass(1, 1, 1);
    SetSpriteClass(1, 3, 1);
    EXPECT_EQ(GetSpriteClass(1, -1), 5);
    EXPECT_EQ(GetSpriteClass(1, 3), 1);
    EXPECT_EQ(GetSpriteClass(1, 2), 0);
    SetSpriteClass(1, 32, 1);
    EXPECT_EQ(GetSpriteClass(1, -1), int32_t(0x80000005u));
    SetSpriteClass(1, 1, 0);
    EXPECT_EQ(GetSpriteClass(1, -1), int32_t(0x80000004u));

    SetSpriteClass(2, 5, 1);
    const struct {
        std::vector<int32_t> conditions;
        int32_t match;
    } cases[] = {{{}, 1},     {{0x85}, 1},       {{0x05}, 0},      {{0x86}, 0},
                 {{0x06}, 1}, {{0x06, 0x85}, 1}, {{0x85, 0x86}, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(SpriteClassesMatch(2, int(c.conditions.size()), c.conditions.data()), c.match)
            << c.conditions.size();

    EXPECT_EQ(FatalMessage([] { SetSpriteClass(1, 0, 1); }),
              "class 0 out of range in statement (min 1, max 32)");
    EXPECT_EQ(FatalMessage([] { GetSpriteClass(1, 33); }),
              "class 33 out of range in statement (min 1, max 32)");
    const int32_t bad[] = {0x85, 0xA1};
    EXPECT_EQ(FatalMessage([&] { SpriteClassesMatch(2, 2, bad); }),
              "class 33 out of range in statement (min 1, max 32)");
    ClearSpriteClasses(1);
    EXPECT_EQ(GetSpriteClass(1, -1), 0);
}

// Two 8 x 8 sprites on the same square: the raw one opaque on the left half,
// the run-length one on the right half.
TEST_F(SpriteFrameTest, OverlapCountsOnlyOpaquePixelsInCommon) {
    Place(1, kLeftRaw, 100, 100);
    Place(2, kRightRle, 100, 100);
    const struct {
        const char* what;
        int32_t aDx, aDy, bDx, bDy;
        uint32_t aFlags, bFlags;
        int32_t overlap;
    } cases[] = {
        {"transparent pixels only", 0, 0, 0, 0, 0, 0, 0},
        {"b moved onto a's opaque half", 0, 0, -4, 0, 0, 0, 1},
        {"a moved onto b's opaque half", 4, 3, 0, 0, 0, 0, 1},
        {"a moved past b", 8, 0, 0, 0, 0, 0, 0},
        {"one common row", 0, 7, -4, 0, 0, 0, 1},
        {"no common row", 0, 8, -4, 0, 0, 0, 0},
        {"b mirrored", 0, 0, 0, 0, 0, kSpriteFlipX, 1},
        {"a mirrored", 0, 0, 0, 0, kSpriteFlipX, 0, 1},
        {"both mirrored", 0, 0, 0, 0, kSpriteFlipX, kSpriteFlipX, 0},
        {"mirrored in y only", 0, 0, 0, 0, kSpriteFlipY, kSpriteFlipY, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SpriteAt(1).flags = (SpriteAt(1).flags & ~kSpriteFlipX & ~kSpriteFlipY) | c.aFlags;
        SpriteAt(2).flags = (SpriteAt(2).flags & ~kSpriteFlipX & ~kSpriteFlipY) | c.bFlags;
        EXPECT_EQ(SpritesOverlapPixels(1, c.aDx, c.aDy, 2, c.bDx, c.bDy), c.overlap);
    }
    // A transparent colour that is the ink makes everything transparent.
    SetGlobalVar(kVarTransparentColour, 0x100 + kInk);
    EXPECT_EQ(SpritesOverlapPixels(1, 0, 0, 2, -4, 0), 0);
    SetGlobalVar(kVarTransparentColour, kTransparent);
    // Without an image there is nothing to overlap.
    EXPECT_EQ(SpritesOverlapPixels(1, 0, 0, 3, 0, 0), 0);
}

TEST_F(SpriteFrameTest, OverlapReportsStatesItCannotRead) {
    WizStateSpec noData = RleState({kInk}, 1, 1);
    noData.noData = true;
    WizStateSpec shortRaw = testkit::RawWizState({kInk, kInk}, 2, 2);
    WizStateSpec raw16 = testkit::RawWizState({kInk}, 1, 1);
    raw16.compression = 2;
    WizStateSpec noHeader = RleState({kInk}, 1, 1);
    noHeader.noHeader = true;
    const struct {
        WizStateSpec spec;
        const char* message;
    } cases[] = {
        {noData, "images 7 state 0 missing data"},
        {shortRaw, "images 7 state 0 missing data"},
        {raw16, "images 7 has invalid compression type 2"},
    };
    Place(1, kLeftRaw, 0, 0);
    for (const auto& c : cases) {
        PutGlob(kGlobImages, kRandomA, testkit::MakeWizImage(c.spec));
        SetSpriteImage(2, kRandomA);
        EXPECT_EQ(FatalMessage([] { SpritesOverlapPixels(1, 0, 0, 2, 0, 0); }), c.message);
    }
    // The bounds need the header first.
    PutGlob(kGlobImages, kRandomA, testkit::MakeWizImage(noHeader));
    EXPECT_EQ(FatalMessage([] { SpritesOverlapPixels(1, 0, 0, 2, 0, 0); }), "images 7 missing header");
}

// Random pictures, mirrors, groups and displacements against a pixel-by-pixel
// comparison of the two sprites' states over their common rectangle.
TEST_F(SpriteFrameTest, OverlapAgreesWithAPixelByPixelComparison) {
    std::mt19937 rng(48);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto opaqueAt = [](const SpriteRecord& s, int image, Point p, int sx, int sy) {
        const int w = GetWizWidth(image, 0), h = GetWizHeight(image, 0);
        int x = sx - p.x, y = sy - p.y;
        if (x < 0 || y < 0 || x >= w || y >= h) return false;
        if (s.flags & kSpriteFlipX) x = w - 1 - x;
        if (s.flags & kSpriteFlipY) y = h - 1 - y;
        return GetWizPixel(image, 0, x, y) != kTransparent;
    };
    int overlaps = 0;
    for (int round = 0; round < 300; ++round) {
        for (int image : {kRandomA, kRandomB}) {
            const int w = pick(1, 40), h = pick(1, 40);
            const int density = pick(0, 100);
            std::vector<uint8_t> pixels(size_t(w * h));
            for (uint8_t& p : pixels) p = pick(0, 99) < density ? uint8_t(pick(6, 12)) : kTransparent;
            testkit::WizStateSpec spec =
                pick(0, 1) ? RleState(pixels, w, h) : testkit::RawWizState(pixels, w, h);
            if (pick(0, 3) == 0) spec.spot = std::make_pair(pick(-5, 5), pick(-5, 5));
            PutGlob(kGlobImages, image, testkit::MakeWizImage(spec));
        }
        Place(1, kRandomA, pick(-10, 30), pick(-10, 30));
        Place(2, kRandomB, pick(-10, 30), pick(-10, 30));
        for (int n : {1, 2}) {
            SpriteAt(n).flags |= (pick(0, 1) ? kSpriteFlipX : 0) | (pick(0, 1) ? kSpriteFlipY : 0);
            SetSpriteGroup(n, pick(0, 1) ? 3 : 0);
        }
        SetSpriteGroupOffset(3, pick(-6, 6), pick(-6, 6));
        const int32_t aDx = pick(-8, 8), aDy = pick(-8, 8), bDx = pick(-8, 8), bDy = pick(-8, 8);

        const Point pa = SpriteDrawPosition(1, true), pb = SpriteDrawPosition(2, true);
        const Point a{pa.x + aDx, pa.y + aDy}, b{pb.x + bDx, pb.y + bDy};
        bool expected = false;
        for (int y = -30; y < 90 && !expected; ++y)
            for (int x = -30; x < 90 && !expected; ++x)
                expected =
                    opaqueAt(SpriteAt(1), kRandomA, a, x, y) && opaqueAt(SpriteAt(2), kRandomB, b, x, y);
        overlaps += expected;
        ASSERT_EQ(SpritesOverlapPixels(1, aDx, aDy, 2, bDx, bDy), expected ? 1 : 0) << "round " << round;
    }
    EXPECT_GT(overlaps, 30);
    EXPECT_LT(overlaps, 270);
}

TEST_F(SpriteFrameTest, SpriteDrawsAtItsHotSpotAndCentredWhenScaled) {
    Place(1, kSpotted, 100, 50);
    RunFrame();
    ExpectSpotted(95, 45);
    const SpriteRecord& s = SpriteAt(1);
    EXPECT_EQ(s.drawnX, 95);
    EXPECT_EQ(s.drawnY, 45);
    EXPECT_EQ(s.drawnImage, kSpotted);
    EXPECT_RECT(s.drawnRect, 95, 45, 114, 54);
    EXPECT_EQ(s.drawFlags, 16u);
    // Not listed in the erase step of its first frame, a new sprite keeps its
    // erase pending for the next one.
    EXPECT_EQ(s.flags & kSpriteRedraw, kSpriteErasePending);

    // Scaled at 1:1 it is centred on the draw position; the old picture goes.
    SetSpriteScale(1, 256);
    RunFrame();
    EXPECT_RECT(SpriteAt(1).drawnRect, 85, 40, 104, 49);
    ExpectSpotted(85, 40);
    EXPECT_EQ(Front(110, 50), kBack);

    // Mirrored and into the background: flags 8 | 0x400 | 0x800.
    SetSpriteFlipX(1, 1);
    SetSpriteFlipY(1, 1);
    SetSpriteDrawToBackground(1, 1);
    SetSpriteRemap(1, 0);
    RunFrame();
    EXPECT_EQ(SpriteAt(1).drawFlags, uint32_t(8 | 0x400 | 0x800));
}

TEST_F(SpriteFrameTest, NegativeKeysDrawBeforeTheActorsAndTheRestAfter) {
    Place(1, kSingle, 10, 10);
    Place(2, kSingle, 20, 10);
    SetSpritePriority(1, -1);
    for (int n : {1, 2}) SetSpriteGroup(n, 3);
    BuildActiveSpriteList();
    DrawSprites(1);
    EXPECT_EQ(SpriteAt(1).drawnImage, kSingle);
    EXPECT_EQ(SpriteAt(2).drawnImage, 0);
    DrawSprites(0);
    EXPECT_EQ(SpriteAt(2).drawnImage, kSingle);

    // Group priority 5 moves both after the actors.
    SetSpriteGroupPriority(3, 5);
    for (int n : {1, 2}) SpriteAt(n).drawnImage = 0;
    BuildActiveSpriteList();
    DrawSprites(1);
    EXPECT_EQ(SpriteAt(1).drawnImage, 0);
    EXPECT_EQ(SpriteAt(2).drawnImage, 0);
    DrawSprites(0);
    EXPECT_EQ(SpriteAt(1).drawnImage, kSingle);
    EXPECT_EQ(SpriteAt(2).drawnImage, kSingle);
}

// A group with a target image sends its members into that image.
TEST_F(SpriteFrameTest, GroupTargetImageTakesTheDrawInsteadOfTheScreen) {
    PutGlob(kGlobImages, kRandomA,
            testkit::MakeWizImage(testkit::RawWizState(std::vector<uint8_t>(64, 1), 8, 8)));
    Place(1, kSingle, 3, 4);
    SetSpriteGroup(1, 2);
    SetSpriteGroupImage(2, kRandomA);
    RunFrame();
    const uint8_t* target = GetWizRawPixels(kGlobImages, kRandomA, 0);
    EXPECT_EQ(target[4 * 8 + 3], 40);
    EXPECT_EQ(target[5 * 8 + 4], 40);
    EXPECT_EQ(target[4 * 8 + 2], 1);
    EXPECT_EQ(Front(3, 4), kFront);
}

TEST_F(SpriteFrameTest, GroupClipCutsTheDrawAndAMissLeavesNothingToErase) {
    Place(1, kSpotted, 100, 50);
    SetSpriteGroup(1, 2);
    SetSpriteGroupClipRect(2, 100, 0, 639, 479);
    RunFrame();
    EXPECT_RECT(SpriteAt(1).drawnRect, 100, 45, 114, 54);
    EXPECT_EQ(Front(99, 50), kFront);
    EXPECT_EQ(Front(100, 50), kInk);

    // A clip that misses: nothing drawn, an empty rectangle, and the next
    // frame's erase restores nothing.
    SetSpriteGroupClipRect(2, 300, 300, 310, 310);
    SetSpritePosition(1, 200, 50);
    RunFrame();
    EXPECT_RECT(SpriteAt(1).drawnRect, 1234, 1234, -1234, -1234);
    EXPECT_EQ(Front(200, 50), kFront);
    ScreenPixels(0)[50 * 640 + 200] = 77;
    SpriteAt(1).flags |= kSpriteErasePending;
    InvalidateChangedSprites();
    EXPECT_EQ(Front(200, 50), 77);
}

TEST_F(SpriteFrameTest, StillSpriteKeepsItsPixelsUntilAStripUnderItIsRedrawn) {
    Place(1, kSpotted, 100, 50);
    RunFrame();
    RunFrame();
    ExpectSpotted(95, 45, kBack);
    // A frame where nothing changed draws nothing (a draw would rewrite drawn
    // x).
    SpriteAt(1).drawnX = -999;
    RunFrame();
    EXPECT_EQ(SpriteAt(1).drawnX, -999);
    ExpectSpotted(95, 45, kBack);

    // Something else restores part of the background under it: the sprite
    // is drawn again in the same frame.
    InvalidateChangedSprites();
    BuildActiveSpriteList();
    RestoreBackgroundRect(100, 50, 103, 53);
    EXPECT_EQ(Front(101, 51), kBack);
    MarkSpritesOverRedrawnStrips(0);
    DrawSprites(1);
    MarkSpritesOverRedrawnStrips(1);
    DrawSprites(0);
    EXPECT_EQ(SpriteAt(1).drawnX, 95);
    EXPECT_EQ(Front(101, 51), kInk);
}

TEST_F(SpriteFrameTest, FrontPassDoesNotRedrawStillSpritesBehindTheActors) {
    Place(1, kSpotted, 100, 50);
    SetSpritePriority(1, -1);
    RunFrame();
    RunFrame();
    SpriteAt(1).drawnX = -999;
    InvalidateChangedSprites();
    BuildActiveSpriteList();
    MarkSpritesOverRedrawnStrips(0);
    DrawSprites(1);
    // An actor drawn over it marks its strips after the behind pass.
    MarkDirtyRect(0, 100, 101, 50, 52, 0);
    MarkSpritesOverRedrawnStrips(1);
    DrawSprites(0);
    EXPECT_EQ(SpriteAt(1).drawnX, -999);
}

TEST_F(SpriteFrameTest, PointSearchFindsTheTopmostOpaqueSpriteUnderThePoint) {
    WizStateSpec solid = RleState(std::vector<uint8_t>(200, kInk), 20, 10);
    solid.spot = std::make_pair(5, 5);
    PutGlob(kGlobImages, kRandomA, testkit::MakeWizImage(solid));
    struct Case {
        const char* what;
        std::function<void()> setUp;
        int32_t x, y;
        int bboxOnly;
        int found;
    };
    const Case cases[] = {
        {"opaque pixel", nullptr, 100, 50, 0, 1},
        {"transparent pixel", nullptr, 96, 46, 0, 0},
        {"transparent pixel, box", nullptr, 96, 46, 1, 1},
        {"right edge, box", nullptr, 114, 50, 1, 1},
        {"past the right edge, box", nullptr, 115, 50, 1, 0},
        {"right edge", nullptr, 114, 50, 0, 1},
        {"hit-test image", [] { SetSpriteHitTestImage(1, kRandomA); }, 96, 46, 0, 1},
        {"mirrored: the corner moves right", [] { SetSpriteFlipX(1, 1); }, 96, 46, 0, 1},
        {"mirrored: transparent on the right", [] { SetSpriteFlipX(1, 1); }, 113, 46, 0, 0},
        // Drawn at half size over (90, 43)..(99, 47): its transparent corner
        // is 2 x 2.
        {"scale 128, corner", [] { SetSpriteScale(1, 128); }, 90, 43, 0, 0},
        {"scale 128, opaque", [] { SetSpriteScale(1, 128); }, 92, 45, 0, 1},
        {"scale 128, beyond its picture", [] { SetSpriteScale(1, 128); }, 100, 50, 0, 0},
        {"scale 0", [] { SetSpriteScale(1, 0); }, 95, 45, 0, 0},
        // Turned 90 degrees over (91, 35)..(100, 54): the corner is top-right.
        {"turned 90, opaque", [] { SetSpriteAngle(1, 90); }, 92, 38, 0, 1},
        {"turned 90, transparent", [] { SetSpriteAngle(1, 90); }, 98, 37, 0, 0},
        {"forbidden class", [] { SetSpriteClass(1, 7, 1); }, 100, 50, 0, 0},
        {"not drawn yet", [] { SpriteAt(1).drawnImage = 0; }, 100, 50, 0, 0},
    };
    const int32_t notSeven[] = {0x07};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetAllSprites(0);
        Place(1, kSpotted, 100, 50);
        if (c.setUp) c.setUp();
        RunFrame();
        if (std::string(c.what) == "not drawn yet") c.setUp();
        EXPECT_EQ(FindSpriteAtPoint(c.x, c.y, 0, c.bboxOnly, 1, notSeven), c.found);
    }

    // Two sprites under the point: the higher sort key wins, whatever the
    // numbers; a group filter picks the other.
    ResetAllSprites(0);
    Place(1, kSpotted, 100, 50);
    Place(2, kSpotted, 102, 52);
    SetSpritePriority(1, 3);
    SetSpriteGroup(2, 5);
    RunFrame();
    EXPECT_EQ(FindSpriteAtPoint(104, 54, 0, 0, 0, nullptr), 1);
    EXPECT_EQ(FindSpriteAtPoint(104, 54, 5, 0, 0, nullptr), 2);
    SetSpritePriority(2, 4);
    RunFrame();
    EXPECT_EQ(FindSpriteAtPoint(104, 54, 0, 0, 0, nullptr), 2);
    ClearActiveSprites();
    EXPECT_EQ(FindSpriteAtPoint(104, 54, 0, 0, 0, nullptr), 0);
}

TEST_F(SpriteFrameTest, WithoutSpriteTablesThePassesDoNothing) {
    ResetSpriteTables();
    RunFrame();
    EXPECT_EQ(FindSpriteAtPoint(0, 0, 0, 1, 0, nullptr), 0);
    EXPECT_EQ(Front(0, 0), kFront);
}

}  // namespace
