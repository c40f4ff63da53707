/*
 * Exercises the sprite module through its public calls. Each test starts from the fixture's fresh
 * tables, calls setters, getters and group or reset operations, then inspects the raw SpriteRecord
 * and SpriteGroup entries and their flag words. This pins down which changes set which bits and
 * when a redraw is requested. Image lists are checked as a stack of numbered slots handed out from
 * 64 downward. The saved-game tests write the sprite, group and image-list regions with the save
 * functions, read them back through the readers into a SpriteSaveStaging object that
 * CommitSpriteStaging installs, and check byte offsets, round trips and the range errors the
 * readers report.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "gfx/sprite_groups.h"
#include "gfx/sprite_save.h"
#include "gfx/sprite_tables.h"
#include "gfx/virtual_screens.h"
#include "gfx_test_env.h"
#include "script/arrays.h"
#include "script/scheduler.h"
#include "testkit/fatal_text.h"
#include "testkit/wiz_builder.h"

namespace {

using testkit::FatalMessage;

// Sprite numbers 1 to kSprites - 1 are valid, so 199 is the highest. SpriteGroupCountFor(200)
// gives kGroups, whose valid group numbers are 1 to 63. kArrays array slots are registered so that
// GetSpritesInGroup can allocate its result.
constexpr int kSprites = 200;
constexpr int kGroups = 64;
constexpr int kArrays = 8;
// Image 1 has five states of 20 x 10, image 2 one of 7 x 3.
constexpr int kFiveStates = 1;
constexpr int kOneState = 2;

// Builds an uncompressed state of w by h whose w * h data bytes all hold 7; the tests read back
// only its size and the number of states, never the pixels.
testkit::WizStateSpec RawState(uint32_t w, uint32_t h) {
    testkit::WizStateSpec s;
    s.compression = 0;
    s.width = w;
    s.height = h;
    s.data.assign(w * h, 7);
    return s;
}

// Fixture that brings the graphics test environment up for a build and sets up the sprite tables
// before every test; the static helpers act on the shared tables through SpriteAt.
class SpriteTest : public testenv::GraphicsTest {
protected:
    void SetUp() override { StartSprites(BuildId::k99r); }

    // The environment starts before anything is registered, the array glob type and its tables
    // exist for GetSpritesInGroup to allocate from, and both test images are stored as globs
    // before any sprite refers to them. ResetAllSprites(0) then leaves every sprite, group and
    // image list empty without touching the screen buffers. Calling this again, as the k90r test
    // does, rebuilds everything for another build.
    void StartSprites(BuildId build) {
        Start(build);
        RegisterGlobType(kGlobArray, kArrays);
        AllocateArrayTables(kArrays);
        ResetScriptStacks();
        PutGlob(kGlobImages, kFiveStates, testkit::MakeMultiWizImage({}, std::vector(5, RawState(20, 10))));
        PutGlob(kGlobImages, kOneState, testkit::MakeWizImage(RawState(7, 3)));
        InitSpriteTables(kSprites, SpriteGroupCountFor(kSprites), kImageLists);
        ResetAllSprites(0);
    }

    // A sprite showing image with its redraw request already served.
    static void ShowImage(int n, int image) {
        SetSpriteImage(n, image);
        // SetSpriteImage leaves kSpriteShown | kSpriteRedraw; dropping the redraw bit lets a later
        // flag check see only what the next operation adds.
        SpriteAt(n).flags &= ~kSpriteRedraw;
    }
    // Gives sprite n an image list of count copies of kOneState, taken from the top of the free
    // stack, so the first one handed out is 64; a count above 32 is fatal.
    static void GiveList(int n, int count) {
        std::vector<int32_t> images(count, kOneState);
        SetSpriteImages(n, count, images.data());
    }
};

// The count is a quarter of the sprites with a floor of 64: 400 / 4 = 100 and 260 / 4 = 65, while
// 256 / 4 = 64 and 0 land on the floor, as 200 / 4 = 50 does for the fixture.
TEST_F(SpriteTest, GroupCountIsAQuarterOfTheSpritesAndAtLeast64) {
    const struct { int sprites, groups; } cases[] = {{200, 64}, {400, 100}, {0, 64}, {256, 64}, {260, 65}};
    for (const auto& c : cases) EXPECT_EQ(SpriteGroupCountFor(c.sprites), c.groups) << c.sprites;
    EXPECT_EQ(SpriteCount(), kSprites);
    EXPECT_EQ(SpriteGroupCount(), kGroups);
}

// Sprite numbers must lie in 1 to 199 and group numbers in 1 to 63; 0 is out of range for both
// lookups, and the fatal text reports the number with those bounds.
TEST_F(SpriteTest, NumbersOutsideTheTablesAreFatalWithTheirBounds) {
    EXPECT_EQ(FatalMessage([] { SetSpritePosition(0, 1, 1); }), "Invalid sprite 0 (min 1, max 199)");
    EXPECT_EQ(FatalMessage([] { GetSpriteImage(kSprites); }), "Invalid sprite 200 (min 1, max 199)");
    EXPECT_EQ(FatalMessage([] { GetSpriteInfoStub(-1, 0); }), "Invalid sprite -1 (min 1, max 199)");
    EXPECT_EQ(FatalMessage([] { SetSpriteGroup(5, kGroups); }), "Invalid sprite group 64 (min 1, max 63)");
    EXPECT_EQ(FatalMessage([] { GetSpriteGroupPriority(0); }), "Invalid sprite group 0 (min 1, max 63)");
    EXPECT_EQ(FatalMessage([] { SetSpritesInGroupGroup(1, kGroups); }),
              "Invalid sprite group 64 (min 1, max 63)");
    EXPECT_EQ(FatalMessage([] { GetSpritesInGroup(0); }), "Invalid sprite group 0 (min 1, max 63)");
    // A group of 0 on a sprite is no group.
    SetSpriteGroup(5, 0);
    EXPECT_EQ(GetSpriteGroup(5), 0);
    // With no group the display position is the sprite's own x, here still 0.
    EXPECT_EQ(GetSpriteDisplayX(5), 0);
}

// Each operation on a sprite whose flag word is `before`, with or without an
// image, and the flag word it leaves.
TEST_F(SpriteTest, PropertyOperationsRequestRedrawsByTheirRules) {
    // shown is the word ShowImage leaves, kSpriteShown without the redraw bit. The two update mode
    // cases show that the update mode bits are kSpriteUpdateOnChange and kSpriteOwnEraseRect, and
    // that without them a shown sprite holds kSpriteActive | kSpriteAnimate.
    const uint32_t shown = kSpriteShown;
    // Each case has an optional prepare step that writes a field directly, so the operation meets
    // an unchanged value. The table gives the rules. Palette, position and group changes request a
    // redraw even with no image. Flip, scale, state and shadow request one only when the sprite
    // has an image, and shadow does so even for an unchanged value. Priority, velocity, user
    // value, hit-test image and anim speed never do. Repeating a current palette, source image,
    // position, scale, flip or state requests nothing.
    const struct Case {
        const char* what;
        bool image;
        std::function<void(int)> prepare;
        std::function<void(int)> op;
        // The exact flag word expected. SetSpriteScale sets kSpriteScaled even at 256 on a sprite
        // without an image, and SetSpriteAngle sets kSpriteRotated even for an angle of 0, though
        // neither then requests a redraw.
        uint32_t flags;
    } cases[] = {
        {"flip x without image", false, nullptr, [](int n) { SetSpriteFlipX(n, 1); }, kSpriteFlipX},
        {"flip x with image", true, nullptr, [](int n) { SetSpriteFlipX(n, 1); },
         shown | kSpriteFlipX | kSpriteRedraw},
        {"flip x unchanged", true, [](int n) { SpriteAt(n).flags |= kSpriteFlipX; },
         [](int n) { SetSpriteFlipX(n, 1); }, shown | kSpriteFlipX},
        {"flip y off", true, [](int n) { SpriteAt(n).flags |= kSpriteFlipY; },
         [](int n) { SetSpriteFlipY(n, 0); }, shown | kSpriteRedraw},
        {"background", true, nullptr, [](int n) { SetSpriteDrawToBackground(n, 1); },
         shown | kSpriteToBackground | kSpriteRedraw},
        {"remap", true, nullptr, [](int n) { SetSpriteRemap(n, 1); }, shown | kSpriteRemap | kSpriteRedraw},
        {"same palette", true, [](int n) { SpriteAt(n).palette = 3; }, [](int n) { SetSpritePalette(n, 3); },
         shown},
        {"new palette", false, nullptr, [](int n) { SetSpritePalette(n, 3); }, kSpriteRedraw},
        {"same source image", true, [](int n) { SpriteAt(n).sourceImage = 2; },
         [](int n) { SetSpriteSourceImage(n, 2); }, shown},
        {"new source image", true, nullptr, [](int n) { SetSpriteSourceImage(n, 2); }, shown | kSpriteRedraw},
        {"hit-test image", true, nullptr, [](int n) { SetSpriteHitTestImage(n, 2); }, shown},
        {"shadow with image", true, [](int n) { SpriteAt(n).shadowImage = 2; },
         [](int n) { SetSpriteShadowImage(n, 2); }, shown | kSpriteRedraw},
        {"shadow without image", false, nullptr, [](int n) { SetSpriteShadowImage(n, 2); }, 0},
        {"priority", true, nullptr, [](int n) { SetSpritePriority(n, -4); }, shown},
        {"same position", true, nullptr, [](int n) { SetSpritePosition(n, 0, 0); }, shown},
        {"new position", false, nullptr, [](int n) { SetSpritePosition(n, 0, 1); }, kSpriteRedraw},
        {"move by nothing", true, nullptr, [](int n) { MoveSprite(n, 0, 0); }, shown},
        {"move", true, nullptr, [](int n) { MoveSprite(n, -1, 0); }, shown | kSpriteRedraw},
        {"group", false, nullptr, [](int n) { SetSpriteGroup(n, 0); }, kSpriteRedraw},
        {"velocity", true, nullptr, [](int n) { SetSpriteVelocity(n, 3, 4); }, shown},
        {"user value", true, nullptr, [](int n) { SetSpriteUserValue(n, 9, 4); }, shown},
        {"inactive", true, nullptr, [](int n) { SetSpriteActive(n, 0); }, shown & ~kSpriteActive},
        {"animate off", true, nullptr, [](int n) { SetSpriteAnimate(n, 0); }, shown & ~kSpriteAnimate},
        {"update mode off", true, nullptr, [](int n) { SetSpriteUpdateMode(n, 0); },
         kSpriteActive | kSpriteAnimate},
        {"update mode on", false, nullptr, [](int n) { SetSpriteUpdateMode(n, 1); },
         kSpriteUpdateOnChange | kSpriteOwnEraseRect},
        {"no erase", true, nullptr, [](int n) { SetSpriteErase(n, 0); }, shown | kSpriteNoErase},
        {"scale 256 on a never scaled sprite", false, nullptr, [](int n) { SetSpriteScale(n, 256); },
         kSpriteScaled},
        {"scale with image", true, nullptr, [](int n) { SetSpriteScale(n, 128); },
         shown | kSpriteScaled | kSpriteRedraw},
        {"same scale", true, [](int n) { SpriteAt(n).scale = 128; }, [](int n) { SetSpriteScale(n, 128); },
         shown | kSpriteScaled},
        {"angle with image", true, nullptr, [](int n) { SetSpriteAngle(n, 90); },
         shown | kSpriteRotated | kSpriteRedraw},
        {"angle 0 unchanged", true, nullptr, [](int n) { SetSpriteAngle(n, 0); }, shown | kSpriteRotated},
        {"anim speed", true, nullptr, [](int n) { SetSpriteAnimSpeed(n, 3); }, shown},
        {"state without image", false, nullptr, [](int n) { SetSpriteState(n, 2); }, 0},
        {"new state", true, nullptr, [](int n) { SetSpriteState(n, 2); }, shown | kSpriteRedraw},
        {"same state", true, nullptr, [](int n) { SetSpriteState(n, 0); }, shown},
    };
    // Every case starts from ResetAllSprites(0) on sprite 7, so no flag or field carries over from
    // the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetAllSprites(0);
        const int n = 7;
        if (c.image) ShowImage(n, kFiveStates);
        if (c.prepare) c.prepare(n);
        c.op(n);
        EXPECT_EQ(SpriteAt(n).flags, c.flags);
    }
}

TEST_F(SpriteTest, GettersAnswerTheirValuesAndFlagsAsTheyAreDefined) {
    ShowImage(3, kFiveStates);
    SetSpritePosition(3, 10, -20);
    SetSpriteFlipX(3, 1);
    SetSpriteUserValue(3, 1, 77);
    SetSpriteAnimSpeed(3, 4);
    SetSpriteScale(3, 300);
    SetSpriteState(3, 3);
    // Animate answers its raw flag bit, 2097152, while active, update mode, erase and the flips
    // answer 0 or 1.
    EXPECT_EQ(GetSpriteAnimate(3), 2097152);
    EXPECT_EQ(GetSpriteActive(3), 1);
    EXPECT_EQ(GetSpriteUpdateMode(3), 1);
    EXPECT_EQ(GetSpriteErase(3), 1);
    EXPECT_EQ(GetSpriteFlipX(3), 1);
    EXPECT_EQ(GetSpriteFlipY(3), 0);
    // The index argument does not pick the value: 77 was stored with index 1 and reads back with
    // index 5.
    EXPECT_EQ(GetSpriteUserValue(3, 5), 77);
    EXPECT_EQ(GetSpritePosition(3).x, 10);
    EXPECT_EQ(GetSpritePosition(3).y, -20);
    EXPECT_EQ(GetSpriteAnimSpeed(3), 4);
    // Setting the anim speed also loads animCounter with the same value.
    EXPECT_EQ(SpriteAt(3).animCounter, 4);
    EXPECT_EQ(GetSpriteScale(3), 300);
    // Count and size come from the image's states; sprite 4, with no image, reports width 0.
    EXPECT_EQ(GetSpriteStateCount(3), 5);
    EXPECT_EQ(GetSpriteWidth(3), 20);
    EXPECT_EQ(GetSpriteHeight(3), 10);
    EXPECT_EQ(GetSpriteWidth(4), 0);
    EXPECT_EQ(GetSpriteInfoStub(3, 9), 0);
    SetSpriteAnimate(3, 0);
    SetSpriteErase(3, 0);
    EXPECT_EQ(GetSpriteAnimate(3), 0);
    EXPECT_EQ(GetSpriteErase(3), 0);

    // The display position adds the group's offset, not its scale.
    SetSpriteGroup(3, 2);
    SetSpriteGroupOffset(2, 100, 5);
    SetSpriteGroupXScaleNum(2, 3);
    // x is 10 + 100 and y is -20 + 5; the x numerator of 3 set on the group has no effect on
    // either.
    EXPECT_EQ(GetSpriteDisplayX(3), 110);
    EXPECT_EQ(GetSpriteDisplayY(3), -15);
}

TEST_F(SpriteTest, StateIsClampedToTheImageAndIgnoredWithoutOne) {
    ShowImage(1, kFiveStates);
    // A request above the last state gives stateCount - 1 = 4, and a negative one gives 0.
    // In-range values are kept, 4 included.
    const struct { int32_t requested, state; } cases[] = {{9, 4}, {-3, 0}, {2, 2}, {4, 4}};
    for (const auto& c : cases) {
        SetSpriteState(1, c.requested);
        EXPECT_EQ(GetSpriteState(1), c.state) << c.requested;
    }
    // Sprite 2 has no image, so the request is ignored and the state stays 0.
    SetSpriteState(2, 3);
    EXPECT_EQ(GetSpriteState(2), 0);
    // A loaded sprite whose state count is 0 stays at state 0.
    SpriteAt(1).stateCount = 0;
    SetSpriteState(1, 3);
    EXPECT_EQ(GetSpriteState(1), 0);
}

// ResetSprite zeroes every field checked below and returns the image list to the free stack. The
// flag word becomes kSpriteOwnEraseRect | kSpriteRedraw and drawnRect survives, so the rectangle
// last drawn is kept along with an erase and redraw request.
TEST_F(SpriteTest, ResetSpriteLeavesItInactiveWithItsEraseAndRectangleKept) {
    GiveList(6, 3);
    SpriteRecord& s = SpriteAt(6);
    s.drawnRect = {10, 20, 30, 40};
    s.drawnImage = kOneState;
    SetSpritePosition(6, 5, 5);
    SetSpriteGroup(6, 3);
    SetSpriteFlipY(6, 1);
    SetSpriteAngle(6, 45);
    SetSpriteScale(6, 128);
    SetSpriteVelocity(6, 1, 2);
    SetSpritePalette(6, 2);
    SetSpriteHitTestImage(6, 2);
    s.classBits = 5;
    // The list taken by GiveList is out of the free stack here, so the count after the reset shows
    // it was returned.
    ASSERT_EQ(FreeImageListCount(), kImageLists - 1);

    ResetSprite(6);
    EXPECT_EQ(GetSpriteActive(6), 0);
    EXPECT_EQ(s.flags, kSpriteOwnEraseRect | kSpriteRedraw);
    EXPECT_EQ(s.drawnRect.right, 30);
    EXPECT_EQ(FreeImageListCount(), kImageLists);
    const int64_t fields[] = {s.image,       s.imageList, s.drawnImage, s.angle,       s.scale,
                              s.group,       s.palette,   s.x,          s.velocityX,   s.hitTestImage,
                              s.sourceImage, s.animDelay, s.stateCount, s.shadowImage, s.classBits};
    for (int64_t f : fields) EXPECT_EQ(f, 0);
}

TEST_F(SpriteTest, ImageZeroOnANoEraseSpriteLeavesItsFlagWordZero) {
    ShowImage(4, kOneState);
    SetSpriteErase(4, 0);
    SetSpriteImage(4, 0);
    // A no-erase sprite given image 0 keeps no bit at all, not even kSpriteNoErase.
    EXPECT_EQ(SpriteAt(4).flags, 0u);
    // An erasing sprite keeps its own erase rectangle with an erase pending.
    ShowImage(5, kOneState);
    SetSpriteScale(5, 128);
    SetSpriteImage(5, 0);
    // The word equals kSpriteGone exactly, whatever other bits SetSpriteScale added before.
    EXPECT_EQ(SpriteAt(5).flags, kSpriteGone);
}

TEST_F(SpriteTest, NewImageShowsTheSpriteAndRedrawsOnlyOnAChange) {
    // A first image sets kSpriteShown | kSpriteRedraw and takes its state count, 5, from the
    // image.
    SetSpriteImage(8, kFiveStates);
    EXPECT_EQ(SpriteAt(8).flags, kSpriteShown | kSpriteRedraw);
    EXPECT_EQ(GetSpriteStateCount(8), 5);
    SpriteAt(8).flags &= ~kSpriteRedraw;
    SetSpriteState(8, 3);
    SpriteAt(8).flags &= ~kSpriteRedraw;
    // The same image again starts over at state 0 without a redraw request.
    SetSpriteImage(8, kFiveStates);
    EXPECT_EQ(GetSpriteState(8), 0);
    EXPECT_EQ(SpriteAt(8).flags, kSpriteShown);
}

TEST_F(SpriteTest, ImageListsAreHandedOutFromTheTopOfTheFreeStack) {
    const int32_t images[] = {kOneState, kFiveStates, kOneState};
    SetSpriteImages(1, 3, images);
    // Lists are numbered 1 to 64 and handed out from the top, so the first is 64 and the next 63.
    // The sprite shows the first entry, entry 1 holds the second image, and entry kImageListImages
    // holds the count.
    EXPECT_EQ(SpriteAt(1).imageList, 64);
    EXPECT_EQ(GetSpriteImage(1), kOneState);
    EXPECT_EQ(ImageListEntry(64, 1), kFiveStates);
    EXPECT_EQ(ImageListEntry(64, kImageListImages), 3);
    GiveList(2, 2);
    EXPECT_EQ(SpriteAt(2).imageList, 63);

    // A freed list is handed out next.
    SetSpriteImage(1, kOneState);
    EXPECT_EQ(SpriteAt(1).imageList, 0);
    GiveList(3, 32);
    EXPECT_EQ(SpriteAt(3).imageList, 64);

    // A count of 0 or below shows no image and frees the list.
    SetSpriteImages(3, 0, nullptr);
    EXPECT_EQ(GetSpriteImage(3), 0);
    EXPECT_EQ(SpriteAt(3).imageList, 0);
    SetSpriteImages(2, -5, nullptr);
    EXPECT_EQ(SpriteAt(2).imageList, 0);
    // Both lists are back, so all kImageLists are free again.
    EXPECT_EQ(FreeImageListCount(), kImageLists);

    // 33 images exceed the 32 a list holds.
    EXPECT_EQ(FatalMessage([] { GiveList(4, 33); }), "Too many images in image list (33)!");
    ResetAllSprites(0);
    // Sprites 1 to 64 take every list, 64 down to 1, so a 65th request finds none.
    for (int n = 1; n <= kImageLists; ++n) GiveList(n, 2);
    EXPECT_EQ(FatalMessage([] { GiveList(65, 2); }), "Out of image lists");

    // List numbers are checked against 1 to 64 on lookup. A sprite holding list 65 fails the same
    // way when a new image frees its list.
    EXPECT_EQ(FatalMessage([] { ImageListEntry(65, 0); }), "Image list 65 out of range (min 1, max 64)");
    SpriteAt(70).imageList = 65;
    EXPECT_EQ(FatalMessage([] { SetSpriteImage(70, 0); }), "Image list 65 out of range (min 1, max 64)");
}

// Each axis scale is numerator / denominator as a float, and scaling is 1 while either is not 1. x
// 3/2 gives 1.5. x 3/3 is 1.0, but y 2/1 keeps scaling on. y 2/2 turns it off. Numerators and
// denominators read back as set.
TEST_F(SpriteTest, GroupRatiosSetTheScalesAndScalingOnlyWhileEitherIsNotOneToOne) {
    SpriteGroup& g = SpriteGroupAt(5);
    EXPECT_EQ(g.scaleX, 1.0f);
    EXPECT_EQ(g.xDen, 1);
    SetSpriteGroupXScaleNum(5, 3);
    SetSpriteGroupXScaleDen(5, 2);
    EXPECT_EQ(g.scaleX, 1.5f);
    EXPECT_EQ(g.scaling, 1);
    SetSpriteGroupYScaleNum(5, 2);
    SetSpriteGroupXScaleDen(5, 3);
    EXPECT_EQ(g.scaleX, 1.0f);
    EXPECT_EQ(g.scaleY, 2.0f);
    EXPECT_EQ(g.scaling, 1);
    SetSpriteGroupYScaleDen(5, 2);
    EXPECT_EQ(g.scaling, 0);
    EXPECT_EQ(GetSpriteGroupYScaleNum(5), 2);
    EXPECT_EQ(GetSpriteGroupYScaleDen(5), 2);
    EXPECT_EQ(GetSpriteGroupXScaleNum(5), 3);
    EXPECT_EQ(GetSpriteGroupXScaleDen(5), 3);

    // A zero divisor is refused before anything changes, even the group check.
    EXPECT_EQ(FatalMessage([] { SetSpriteGroupXScaleDen(5, 0); }), "Divisor must not be 0");
    // Group 0 is out of range, yet the divisor message comes first; group 5 keeps xDen 3 and scale
    // 1.0 after the refused call.
    EXPECT_EQ(FatalMessage([] { SetSpriteGroupYScaleDen(0, 0); }), "Divisor must not be 0");
    EXPECT_EQ(g.xDen, 3);
    EXPECT_EQ(g.scaleX, 1.0f);

    SetSpriteGroupYScaleNum(5, 7);
    // ResetSpriteGroup puts the y ratio back to 1/1, the scale to 1.0 and scaling off.
    ResetSpriteGroup(5);
    EXPECT_EQ(g.scaling, 0);
    EXPECT_EQ(g.scaleY, 1.0f);
    EXPECT_EQ(g.yNum, 1);
    EXPECT_EQ(g.yDen, 1);
}

// Group settings redraw the group's members in the active list only, and
// only on a change.
TEST_F(SpriteTest, GroupSettingsRedrawTheListedMembersOnAChange) {
    // Sprite 3 is a listed member of group 2, 4 an unlisted member and 5 a listed sprite of group
    // 6; only sprite 3 may ever be redrawn.
    for (int n : {3, 4, 5}) ShowImage(n, kOneState);
    SetSpriteGroup(3, 2);
    SetSpriteGroup(4, 2);  // a member that is not listed
    SetSpriteGroup(5, 6);  // listed, of another group
    for (int n : {3, 4, 5}) SpriteAt(n).flags &= ~kSpriteRedraw;
    AppendActiveSprite(3);
    AppendActiveSprite(5);

    const struct Case {
        const char* what;
        std::function<void()> op;
        bool redraws;
    } cases[] = {
        {"priority", [] { SetSpriteGroupPriority(2, 5); }, true},
        {"same priority", [] { SetSpriteGroupPriority(2, 5); }, false},
        {"offset", [] { SetSpriteGroupOffset(2, 0, 4); }, true},
        {"same offset", [] { SetSpriteGroupOffset(2, 0, 4); }, false},
        {"move by nothing", [] { MoveSpriteGroupOffset(2, 0, 0); }, false},
        {"move", [] { MoveSpriteGroupOffset(2, 1, 0); }, true},
        {"image", [] { SetSpriteGroupImage(2, 9); }, true},
        {"same image", [] { SetSpriteGroupImage(2, 9); }, false},
        {"clip", [] { SetSpriteGroupClipRect(2, 1, 2, 3, 4); }, true},
        {"clip off", [] { ClearSpriteGroupClipRect(2); }, true},
        {"x numerator", [] { SetSpriteGroupXScaleNum(2, 2); }, true},
        {"same x numerator", [] { SetSpriteGroupXScaleNum(2, 2); }, false},
        {"reset", [] { ResetSpriteGroup(2); }, true},
        {"other group", [] { SetSpriteGroupPriority(3, 1); }, false},
    };
    // Cases run in order on the same group with no reset between them, so each same-value case
    // repeats the value of the case before. Only sprite 3's redraw bit is cleared after each case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.op();
        EXPECT_EQ(SpriteAt(3).flags & kSpriteRedraw, c.redraws ? kSpriteRedraw : 0u);
        EXPECT_EQ(SpriteAt(4).flags & kSpriteRedraw, 0u);
        EXPECT_EQ(SpriteAt(5).flags & kSpriteRedraw, 0u);
        SpriteAt(3).flags &= ~kSpriteRedraw;
    }
    // After the reset the clip flag, offset and image are cleared, but the clip rectangle's values
    // remain, its bottom still 4.
    const SpriteGroup& g = SpriteGroupAt(2);
    EXPECT_EQ(g.flags & kSpriteGroupClipOn, 0u);
    EXPECT_EQ(g.clip.bottom, 4);
    EXPECT_EQ(GetSpriteGroupOffset(2).x, 0);
    EXPECT_EQ(GetSpriteGroupImage(2), 0);
    // The group info stub answers 0.
    EXPECT_EQ(GetSpriteGroupInfoStub(2, 4), 0);

    // Marking ORs the bits into the listed members of the group only: sprite 3 gets 0x100, and
    // unlisted sprite 4 does not.
    MarkSpriteGroupSprites(2, 0x100);
    EXPECT_EQ(SpriteAt(3).flags & 0x100, 0x100u);
    EXPECT_EQ(SpriteAt(4).flags & 0x100, 0u);
}

// Unlike the group settings above, the move and SetSpritesInGroup calls reach every member, listed
// or not. Sprite 12, in group 3, must stay untouched.
TEST_F(SpriteTest, MemberOperationsReachEveryMemberOfTheGroup) {
    ShowImage(4, kOneState);
    for (int n : {4, 9, 12}) SetSpriteGroup(n, n == 12 ? 3 : 2);
    for (int n : {4, 9, 12}) SpriteAt(n).flags &= ~kSpriteRedraw;

    // Moving by (5, -1) moves sprites 4 and 9. Sprite 9 has no image, but it still gets a redraw,
    // as any position change does.
    MoveSpritesInGroup(2, 5, -1);
    EXPECT_EQ(GetSpritePosition(9).x, 5);
    EXPECT_EQ(GetSpritePosition(4).y, -1);
    EXPECT_EQ(GetSpritePosition(12).x, 0);
    EXPECT_EQ(SpriteAt(9).flags & kSpriteRedraw, kSpriteRedraw);
    SpriteAt(9).flags &= ~kSpriteRedraw;
    SpriteAt(4).flags &= ~kSpriteRedraw;

    SetSpritesInGroupPriority(2, 8);
    SetSpritesInGroupAnimSpeed(2, 6);
    SetSpritesInGroupAnimate(2, 1);
    SetSpritesInGroupUpdateMode(2, 0);
    SetSpritesInGroupShadowImage(2, 2);
    EXPECT_EQ(GetSpritePriority(9), 8);
    EXPECT_EQ(SpriteAt(4).animCounter, 6);
    EXPECT_EQ(GetSpriteAnimate(9), 2097152);
    // Update mode 0 clears kSpriteUpdateOnChange and kSpriteOwnEraseRect on each member.
    EXPECT_EQ(SpriteAt(4).flags & (kSpriteUpdateOnChange | kSpriteOwnEraseRect), 0u);
    EXPECT_EQ(GetSpriteShadowImage(9), 2);
    // Only the member with an image is redrawn for its shadow.
    EXPECT_EQ(SpriteAt(4).flags & kSpriteRedraw, kSpriteRedraw);
    EXPECT_EQ(SpriteAt(9).flags & kSpriteRedraw, 0u);
    EXPECT_EQ(GetSpritePriority(12), 0);

    // Moving the members to group 3 joins them with sprite 12, so resetting group 3's members
    // reaches all three and clears sprite 4's image too.
    SetSpritesInGroupGroup(2, 3);
    EXPECT_EQ(GetSpriteGroup(4), 3);
    EXPECT_EQ(GetSpriteGroup(9), 3);
    ResetSpritesInGroup(3);
    for (int n : {4, 9, 12}) EXPECT_EQ(GetSpriteGroup(n), 0);
    EXPECT_EQ(GetSpriteImage(4), 0);
}

TEST_F(SpriteTest, MembersOfAGroupComeAsAnArrayFromTheHighestDown) {
    SetSpriteGroup(4, 7);
    SetSpriteGroup(9, 7);
    // The result is an array handle also stored in global 0. Element 0 holds 2, the member count,
    // followed by the members from the highest number down, 9 then 4, so the high bound is 2.
    const int32_t handle = GetSpritesInGroup(7);
    ASSERT_TRUE(IsArrayHandle(handle));
    EXPECT_EQ(GetGlobalVar(0), handle);
    int32_t high = 0;
    GetArrayBounds(handle, nullptr, nullptr, nullptr, &high);
    EXPECT_EQ(high, 2);
    EXPECT_EQ(std::vector<int32_t>({ReadArray(0, 0, 0), ReadArray(0, 0, 1), ReadArray(0, 0, 2)}),
              std::vector<int32_t>({2, 9, 4}));

    // An empty group makes no array.
    const int free = CountFreeArrays();
    // No array is allocated for an empty group, so the free count is unchanged and the answer is
    // 0.
    EXPECT_EQ(GetSpritesInGroup(8), 0);
    EXPECT_EQ(CountFreeArrays(), free);
}

TEST_F(SpriteTest, ResetAllSpritesEmptiesEverything) {
    GiveList(2, 4);
    SetSpriteGroup(2, 3);
    SetSpriteGroupXScaleNum(3, 4);
    AppendActiveSprite(2);
    // Besides the sprites, the reset empties the active list and returns every image list. It also
    // puts each group's ratios back to 1/1 with scaling off; groups 1, 3 and 63 cover both ends
    // and the changed group.
    ResetAllSprites(0);
    EXPECT_EQ(ActiveSpriteCount(), 0);
    EXPECT_EQ(FreeImageListCount(), kImageLists);
    EXPECT_EQ(SpriteAt(2).flags, 0u);
    EXPECT_EQ(GetSpriteImage(2), 0);
    for (int g : {1, 3, kGroups - 1}) {
        const SpriteGroup& group = SpriteGroupAt(g);
        EXPECT_EQ(group.scaleX, 1.0f);
        EXPECT_EQ(group.xNum, 1);
        EXPECT_EQ(group.yDen, 1);
        EXPECT_EQ(group.scaling, 0);
    }
}

TEST_F(SpriteTest, ResetWithRedrawRestoresTheWholeScreenFromTheBackground) {
    // Buffer glob 1 is filled with 0xEE and buffer glob 5 with 0x11 over a 640 x 480 band.
    // ResetAllSprites(0) leaves buffer 1 alone, while ResetAllSprites(1) copies buffer 5 over it,
    // checked at both ends of the first row, the middle and the last byte.
    SetupVirtualScreens(0, 0, 640, 480);
    constexpr int kBand = 640 * 480;
    std::memset(GetGlobAddr(kGlobBuffer, 1), 0xEE, kBand);
    std::memset(GetGlobAddr(kGlobBuffer, 5), 0x11, kBand);
    ResetAllSprites(0);
    EXPECT_EQ(GetGlobAddr(kGlobBuffer, 1)[0], 0xEE);
    ResetAllSprites(1);
    const uint8_t* pixels = GetGlobAddr(kGlobBuffer, 1);
    for (int at : {0, 639, 640 * 240 + 320, kBand - 1}) EXPECT_EQ(pixels[at], 0x11) << at;
}

TEST_F(SpriteTest, BuildsWithoutSourceImagesOrGroupScalesKeepThoseNeutral) {
    // In the k90r build, palette, source image and hit-test image are ignored, so the flag word
    // shows no redraw request. The group ratio setters leave the numerator at 1, the y scale at
    // 1.0 and scaling off.
    StartSprites(BuildId::k90r);
    ShowImage(3, kOneState);
    SetSpritePalette(3, 2);
    SetSpriteSourceImage(3, 2);
    SetSpriteHitTestImage(3, 2);
    SetSpriteGroupXScaleNum(4, 3);
    SetSpriteGroupYScaleDen(4, 2);
    EXPECT_EQ(GetSpritePalette(3), 0);
    EXPECT_EQ(GetSpriteSourceImage(3), 0);
    EXPECT_EQ(GetSpriteHitTestImage(3), 0);
    EXPECT_EQ(SpriteAt(3).flags, kSpriteShown);
    EXPECT_EQ(GetSpriteGroupXScaleNum(4), 1);
    EXPECT_EQ(SpriteGroupAt(4).scaling, 0);
    EXPECT_EQ(SpriteGroupAt(4).scaleY, 1.0f);
}

// ---- Saved games ----

std::vector<uint8_t> Saved(int32_t bytes, void (*save)(uint8_t*)) {
    // Runs a save function over a zeroed buffer of the region's size and returns the bytes it
    // wrote.
    std::vector<uint8_t> region(bytes);
    save(region.data());
    return region;
}

TEST_F(SpriteTest, SavedRecordsHoldTheirFieldsAtTheirOffsets) {
    // Sprite and group regions hold one record more than the count, record 0 included. The
    // image-list region holds exactly kImageLists lists of kImageListEntries 16-bit entries.
    EXPECT_EQ(SpriteTableRegionBytes(), (kSprites + 1) * kSavedSpriteBytes);
    EXPECT_EQ(SpriteGroupRegionBytes(), (kGroups + 1) * kSavedGroupBytes);
    EXPECT_EQ(ImageListRegionBytes(), kImageLists * kImageListEntries * 2);

    // Every field of sprite 5 a value of its own: field k holds k + 1.
    SpriteRecord& s = SpriteAt(5);
    s.drawnRect = {1, 2, 3, 4};
    s.velocityX = 5;
    s.velocityY = 6;
    s.drawnX = 7;
    s.drawnY = 8;
    s.flags = 9;
    s.x = 10;
    s.y = 11;
    s.userValue = 12;
    s.drawnState = 13;
    s.drawnImage = 14;
    s.imageList = 15;
    s.priority = -16;
    s.sortKey = 17;
    // These eleven 16-bit fields are saved in this order, here holding 18 to 28.
    int16_t* shorts[] = {&s.shadowImage, &s.image,       &s.state,   &s.stateCount, &s.angle,     &s.scale,
                         &s.group,       &s.animCounter, &s.palette, &s.drawnAngle, &s.drawnScale};
    for (int i = 0; i < 11; ++i) *shorts[i] = static_cast<int16_t>(18 + i);
    s.drawFlags = 29;
    s.listPosition = 30;
    s.animDelay = 31;
    s.sourceImage = 32;
    s.hitTestImage = 33;
    s.classBits = 0x80000022;

    const std::vector<uint8_t> table = Saved(SpriteTableRegionBytes(), SaveSpriteTable);
    // Records are written whole at n * kSavedSpriteBytes, so sprite 5 starts at 5 *
    // kSavedSpriteBytes.
    const uint8_t* r = table.data() + 5 * kSavedSpriteBytes;
    const int offsets32[] = {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44};
    // Twelve little-endian 32-bit words run from 0 to 44. Then come drawnState, drawnImage and
    // imageList as 16-bit values at 48, 50 and 52, and priority as a signed 32-bit word at the
    // unaligned offset 54. After them are sortKey at 58, the eleven shorts from 62 to 82,
    // drawFlags at 84, four shorts from 88 to 94, and classBits at 96 with its top bit kept.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(ReadLE32(r + offsets32[i]), uint32_t(i + 1)) << offsets32[i];
    EXPECT_EQ(ReadLE16(r + 48), 13);
    EXPECT_EQ(ReadLE16(r + 50), 14);
    EXPECT_EQ(ReadLE16(r + 52), 15);
    EXPECT_EQ(static_cast<int32_t>(ReadLE32(r + 54)), -16);
    EXPECT_EQ(ReadLE32(r + 58), 17u);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(ReadLE16(r + 62 + 2 * i), 18 + i) << 62 + 2 * i;
    EXPECT_EQ(ReadLE32(r + 84), 29u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ReadLE16(r + 88 + 2 * i), 30 + i);
    EXPECT_EQ(ReadLE32(r + 96), 0x80000022u);

    SetSpriteGroupClipRect(2, 1, 2, 3, 4);
    SetSpriteGroupPriority(2, 5);
    SetSpriteGroupOffset(2, 7, 8);
    SetSpriteGroupImage(2, 9);
    SetSpriteGroupXScaleNum(2, 3);
    SetSpriteGroupXScaleDen(2, 2);
    SetSpriteGroupYScaleDen(2, 4);
    const std::vector<uint8_t> groups = Saved(SpriteGroupRegionBytes(), SaveSpriteGroups);
    // Group 2 starts at 2 * kSavedGroupBytes. Its first ten words are the clip rectangle 1 to 4,
    // priority 5, offset 7 and 8 and image 9, with 1 at offsets 20 and 36.
    const uint8_t* g = groups.data() + 2 * kSavedGroupBytes;
    const uint32_t words[] = {1, 2, 3, 4, 5, 1, 7, 8, 9, 1};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(ReadLE32(g + 4 * i), words[i]) << 4 * i;
    // Bytes 40 to 47 hold the x then y scale floats, which the ratios set above make 1.5 and 0.25.
    EXPECT_EQ(std::vector<uint8_t>(g + 40, g + 48),
              (std::vector<uint8_t>{0, 0, 0xC0, 0x3F, 0, 0, 0x80, 0x3E}));
    // Then xNum 3, xDen 2, yNum 1 and yDen 4 follow as 32-bit words from offset 48.
    const uint32_t ratios[] = {3, 2, 1, 4};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ReadLE32(g + 48 + 4 * i), ratios[i]);

    const int32_t images[] = {2, -2};
    SetSpriteImages(9, 2, images);
    const std::vector<uint8_t> lists = Saved(ImageListRegionBytes(), SaveImageLists);
    // Sprite 9's list is 64, stored at index 63. Entries are signed 16-bit, so -2 is 0xFFFE, and
    // byte 64, entry 32, holds the count 2.
    const uint8_t* list64 = lists.data() + 63 * kImageListEntries * 2;
    EXPECT_EQ(ReadLE16(list64), 2);
    EXPECT_EQ(ReadLE16(list64 + 2), 0xFFFE);
    EXPECT_EQ(ReadLE16(list64 + 64), 2);
}

TEST_F(SpriteTest, LoadedTablesComeBackWholeAndNewListsAvoidTheLoadedOnes) {
    GiveList(7, 3);                // list 64
    GiveList(8, 2);                // list 63
    SetSpriteImage(7, kOneState);  // list 64 free again
    GiveList(10, 4);               // list 64
    SetSpriteGroup(10, 5);
    SetSpriteGroupXScaleNum(5, 3);
    SetSpritePosition(10, 33, 44);
    const std::vector<uint8_t> table = Saved(SpriteTableRegionBytes(), SaveSpriteTable);
    const std::vector<uint8_t> groups = Saved(SpriteGroupRegionBytes(), SaveSpriteGroups);
    const std::vector<uint8_t> lists = Saved(ImageListRegionBytes(), SaveImageLists);

    // The reset and the new list on sprite 1 make the live tables differ from the save, so any
    // part kept through the load would fail the checks below.
    ResetAllSprites(0);
    GiveList(1, 2);  // takes list 64 before the load
    AppendActiveSprite(1);

    SpriteSaveStaging staging;
    std::string problem;
    // Each reader checks its region and adds it to the same staging object, reporting failure
    // through problem; CommitSpriteStaging then installs all three.
    ASSERT_TRUE(ReadSpriteTable(table.data(), staging, problem)) << problem;
    ASSERT_TRUE(ReadSpriteGroups(groups.data(), staging, problem)) << problem;
    ASSERT_TRUE(ReadImageLists(lists.data(), staging, problem)) << problem;
    CommitSpriteStaging(staging);

    // Saving again gives identical bytes, the active list is empty, and sprite 1's list from
    // before the load is gone. Sprite 10's display x is its own 33 despite group 5's numerator.
    EXPECT_EQ(Saved(SpriteTableRegionBytes(), SaveSpriteTable), table);
    EXPECT_EQ(Saved(SpriteGroupRegionBytes(), SaveSpriteGroups), groups);
    EXPECT_EQ(Saved(ImageListRegionBytes(), SaveImageLists), lists);
    EXPECT_EQ(ActiveSpriteCount(), 0);
    EXPECT_EQ(GetSpriteImage(1), 0);
    EXPECT_EQ(GetSpriteDisplayX(10), 33);

    // Lists 64 and 63 belong to loaded sprites: the free ones go out from 62
    // down, then there are none.
    EXPECT_EQ(FreeImageListCount(), kImageLists - 2);
    // Sprites 20 to 81 take lists 62 down to 1.
    for (int n = 20; n < 20 + kImageLists - 2; ++n) {
        GiveList(n, 2);
        EXPECT_EQ(SpriteAt(n).imageList, 62 - (n - 20));
    }
    EXPECT_EQ(FatalMessage([] { GiveList(100, 2); }), "Out of image lists");
    // Freeing a loaded sprite's list hands it out again.
    SetSpriteImage(10, 0);
    GiveList(101, 2);
    EXPECT_EQ(SpriteAt(101).imageList, 64);
}

// The decode in runs of bytes gives the records that the decode field by
// field gives: random saved bytes and bytes of all zeros, all ones and the
// sign bits alone, over records holding other bytes before, for no record,
// one and many.
TEST(SpriteDecodeTest, RunsDecodeAsFieldsDo) {
    // The seed is fixed, so the random bytes repeat from run to run. The saved buffer has one byte
    // past the last record, and each output keeps one record more than count.
    std::mt19937 random(76);
    for (const int count : {0, 1, 3, 257}) {
        for (const int pattern : {-1, 0x00, 0xFF, 0x80}) {
            SCOPED_TRACE(std::to_string(count) + " records, pattern " + std::to_string(pattern));
            std::vector<uint8_t> saved(static_cast<size_t>(count) * kSavedSpriteBytes + 1);
            for (uint8_t& b : saved) b = static_cast<uint8_t>(pattern < 0 ? random() : pattern);
            std::vector<SpriteRecord> byFields(static_cast<size_t>(count) + 1), byRuns(byFields.size());
            // The two outputs start with different fill bytes, so any byte of the first count
            // records, padding included, that the two decoders do not write alike fails the
            // comparison.
            std::memset(byFields.data(), 0xA5, byFields.size() * sizeof(SpriteRecord));
            std::memset(byRuns.data(), 0x5A, byRuns.size() * sizeof(SpriteRecord));
            DecodeSavedSpritesByFields(saved.data(), byFields.data(), count);
            DecodeSavedSprites(saved.data(), byRuns.data(), count);
            EXPECT_EQ(std::memcmp(byFields.data(), byRuns.data(),
                                  static_cast<size_t>(count) * sizeof(SpriteRecord)),
                      0);
            // The record after the last stays as it was.
            EXPECT_EQ(reinterpret_cast<const uint8_t*>(&byRuns.back())[0], 0x5A);
        }
    }
}

// A save with one field out of its range is refused by its reader, naming
// the field.
TEST_F(SpriteTest, ReadersRefuseFieldsOutsideTheirRanges) {
    GiveList(3, 2);  // list 64
    const std::vector<uint8_t> table = Saved(SpriteTableRegionBytes(), SaveSpriteTable);
    const std::vector<uint8_t> groups = Saved(SpriteGroupRegionBytes(), SaveSpriteGroups);
    const std::vector<uint8_t> lists = Saved(ImageListRegionBytes(), SaveImageLists);
    // Record n starts at n * 100 in the sprite table, where the image list sits at byte 52 and the
    // group at 74, and at n * 64 in the group table. Image lists are 33 entries with the count
    // last, so list 3's count is at (2 * 33 + 32) * 2.
    constexpr int kListOffset = 52, kGroupOffset = 74;

    using Reader = bool (*)(const uint8_t*, SpriteSaveStaging&, std::string&);
    // Lists above 64, negative lists, a list another sprite already holds, groups of 64 or below
    // 0, list counts above 32 or below 0, and zero denominators are each refused. The message
    // names the record and the value.
    const struct Case {
        Reader read;
        const std::vector<uint8_t>* region;
        size_t at;
        int width;
        int32_t value;
        const char* problem;
    } cases[] = {
        {ReadSpriteTable, &table, 5 * 100 + kListOffset, 2, 65, "sprite 5 image list 65"},
        {ReadSpriteTable, &table, 199 * 100 + kListOffset, 2, -1, "sprite 199 image list -1"},
        {ReadSpriteTable, &table, 9 * 100 + kListOffset, 2, 64,
         "sprite 9 image list 64 held by sprite 3 too"},
        {ReadSpriteTable, &table, 6 * 100 + kGroupOffset, 2, kGroups, "sprite 6 group 64"},
        {ReadSpriteTable, &table, 1 * 100 + kGroupOffset, 2, -3, "sprite 1 group -3"},
        {ReadImageLists, &lists, (2 * 33 + 32) * 2, 2, 33, "image list 3 count 33"},
        {ReadImageLists, &lists, 32 * 2, 2, -1, "image list 1 count -1"},
        {ReadSpriteGroups, &groups, 4 * 64 + 52, 4, 0, "sprite group 4 x denominator 0"},
        {ReadSpriteGroups, &groups, 63 * 64 + 60, 4, 0, "sprite group 63 y denominator 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        std::vector<uint8_t> bad = *c.region;
        // A width of 2 writes the value as a 16-bit word, so -1 becomes 0xFFFF; a width of 4
        // writes a 32-bit word.
        if (c.width == 2)
            WriteLE16(bad.data() + c.at, static_cast<uint16_t>(c.value));
        else
            WriteLE32(bad.data() + c.at, static_cast<uint32_t>(c.value));
        // A fresh staging object per case, which the same case reuses to read the unchanged region
        // after the refusal.
        SpriteSaveStaging staging;
        std::string problem;
        EXPECT_FALSE(c.read(bad.data(), staging, problem));
        EXPECT_EQ(problem, c.problem);
        // The unchanged region passes.
        EXPECT_TRUE(c.read(c.region->data(), staging, problem));
    }
    // Sprite records 0 and 200 and group records 0 and 64 are never used.
    std::vector<uint8_t> spare = table;
    // Record 0 gets list 99 and record 200 group 999, values the ranges would refuse, yet the read
    // succeeds.
    WriteLE16(spare.data() + kListOffset, 99);
    WriteLE16(spare.data() + kSprites * 100 + kGroupOffset, 999);
    SpriteSaveStaging staging;
    std::string problem;
    EXPECT_TRUE(ReadSpriteTable(spare.data(), staging, problem)) << problem;
}

}  // namespace
