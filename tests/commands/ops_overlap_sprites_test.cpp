// The sprite types 6 to 10 of the overlap opcode in assembled scripts.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "commands/ops_math.h"
#include "gfx/sprite_groups.h"
#include "gfx/sprite_tables.h"
#include "testkit/wiz_builder.h"
#include "tests/script/script_machine_env.h"

namespace {

using testkit::ScriptAssembler;

// Size of the sprite tables set up for these tests.
constexpr int kSprites = 16;
constexpr uint8_t kTransparent = 5;
constexpr int kLeftRaw = 1;   // 8 x 8 raw, opaque in columns 0..3
constexpr int kRightRle = 2;  // 8 x 8 run-length, opaque in columns 4..7

// Builds an 8 by 8 image, row by row: the half selected by left (columns 0..3, or 4..7 when left
// is false) gets colour 9 and the other half gets kTransparent.
std::vector<uint8_t> Halves(bool left) {
    std::vector<uint8_t> p(64);
    for (int i = 0; i < 64; ++i) p[size_t(i)] = ((i % 8) < 4) == left ? 9 : kTransparent;
    return p;
}

class OverlapSpritesTest : public testenv::ScriptMachineTest {
protected:
    void SetUp() override {
        ScriptMachineTest::SetUp();
        // SetUp first registers the image glob type, then stores images 1 and 2, and only then
        // builds the sprite tables and places the sprites.
        RegisterGlobType(kGlobImages, 4);
        SetGlobalVar(kVarTransparentColour, kTransparent);
        Put(kLeftRaw, testkit::MakeWizImage(testkit::RawWizState(Halves(true), 8, 8)));
        Put(kRightRle, testkit::MakeWizImage(testkit::RleWizState(Halves(false), 8, 8, kTransparent)));

        InitSpriteTables(kSprites, SpriteGroupCountFor(kSprites), kImageLists);
        ResetAllSprites(0);
        // 1 and 2 share the square at (100, 100); 3 lies at (50, 100) but
        // its group moves it onto that square; 4 has no image.
        for (int n : {1, 2, 3}) SetSpriteImage(n, n == 1 ? kLeftRaw : kRightRle);
        SetSpritePosition(1, 100, 100);
        SetSpritePosition(2, 100, 100);
        SetSpritePosition(3, 50, 100);
        // Sprite 3 sits at x 50, and group 2's offset of 50 moves it to x 100, onto sprites 1 and
        // 2, but only for the types that apply group offsets.
        SetSpriteGroup(3, 2);
        SetSpriteGroupOffset(2, 50, 0);
    }
    void TearDown() override {
        ResetSpriteTables();
        ScriptMachineTest::TearDown();
    }
    // Allocates glob n with the bytes' size and copies the image bytes into it.
    static void Put(int n, const testkit::Bytes& bytes) {
        std::memcpy(AllocateGlob(kGlobImages, n, int32_t(bytes.size())), bytes.data(), bytes.size());
    }
};

// Each list starts with a sprite number and may add dx,dy. A list of two values applies no offset.
// Types 6 and 8 compare two sprites' bounds, 8 with group offsets; 7 and 9 compare a sprite with a
// rect, 9 with group offsets; 10 compares opaque pixels. Sprite 1's bounds run from 100 to 107, so
// a rect from 107 touches it and one from 108 does not. In type 10, the opaque columns of sprites
// 1 and 2 meet only after shifting sprite 2 by -4.
TEST_F(OverlapSpritesTest, SpriteTypesAnswerFromTheSpritesBoundsAndPixels) {
    const struct {
        const char* name;
        int32_t type;
        std::vector<int32_t> a, b;
        int32_t expected;
    } cases[] = {
        {"sprites on one square", 6, {1}, {2}, 1},
        {"a moved past b", 6, {1, 8, 0}, {2}, 0},
        {"b moved back onto a", 6, {1, 8, 0}, {2, 1, 5}, 1},
        {"two values are no offset", 6, {1, 8}, {2}, 1},
        {"without the group offset", 6, {1}, {3}, 0},
        {"with the group offset", 8, {1}, {3}, 1},
        {"a without image", 6, {4}, {1}, 0},
        {"a without image, group bounds", 8, {4}, {1}, 0},
        {"rect on the corner", 7, {1}, {107, 107, 200, 200}, 1},
        {"rect past the corner", 7, {1}, {108, 108, 200, 200}, 0},
        {"moved onto the rect", 7, {1, 1, 1}, {108, 108, 200, 200}, 1},
        {"group sprite without its offset", 7, {3}, {100, 100, 100, 100}, 0},
        {"group sprite with its offset", 9, {3}, {100, 100, 100, 100}, 1},
        {"transparent halves only", 10, {1}, {2}, 0},
        {"opaque halves shifted together", 10, {1}, {2, -4, 0}, 1},
        {"group sprite's pixels", 10, {3, -4, 0}, {1}, 1},
        {"group sprite's transparent half", 10, {3}, {1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptAssembler a;
        a.PushValue(c.type).PushList(c.a).PushList(c.b).Overlap();
        EXPECT_EQ(Run(a), std::vector<int32_t>{c.expected});
    }
}

}  // namespace
