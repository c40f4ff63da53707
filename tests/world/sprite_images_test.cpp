// Sprites whose images come from the game's files into a heap that holds one
// of them at a time: every query reads the images it needs while they are in
// memory.
#include <gtest/gtest.h>

#include <vector>

#include "gfx/sprite_groups.h"
#include "gfx/sprite_tables.h"
#include "gfx/sprites.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "testkit/game_builder.h"
#include "testkit/script_assembler.h"
#include "testkit/wiz_builder.h"
#include "tests/world/builder_game_test.h"

namespace {

using testkit::GameBuilder;
using testkit::ScriptAssembler;

constexpr const char* kBase = "spriteimagesgame";
constexpr uint8_t kTransparent = 5;
constexpr uint8_t kInk = 9;
constexpr int kHeapBytes = 2 << 20;
// Each image: an 8 x 8 square opaque in its left or right half, with rows
// of transparent pixels below it and a width that lets the heap hold only
// one of them.
constexpr uint32_t kSide = 8;
constexpr uint32_t kRows = 800;

class SpriteImagesTest : public BuilderGameTest {
protected:
    SpriteImagesTest() : BuilderGameTest("spriteimages") {}
};

// Two sprites on one square whose opaque halves lie side by side do not
// overlap, though reading the second image pushes the first out of memory.
TEST_F(SpriteImagesTest, OverlapOfImagesThatDoNotFitTogether) {
    // The images' width is chosen once the free space of the started game is
    // known; a first start measures it.
    int32_t free = 0;
    for (int pass = 0; pass < 2; ++pass) {
        Reset();
        GameBuilder g(kBase, folder);
        ScriptAssembler boot;
        boot.EndScript();
        g.AddRoom(1, "hall");
        g.AddScript(1, boot.Finish());
        const uint32_t width = pass == 0 ? kSide : static_cast<uint32_t>(free) * 6 / 10 / kRows;
        auto image = [&](bool left) {
            std::vector<uint8_t> p(size_t(width) * kRows, kTransparent);
            for (uint32_t y = 0; y < kSide; ++y)
                for (uint32_t x = 0; x < kSide; ++x)
                    if ((x < kSide / 2) == left) p[y * width + x] = kInk;
            return testkit::MakeWizImage(testkit::RawWizState(p, width, kRows));
        };
        g.AddGlob(kGlobImages, 1, image(true));
        g.AddGlob(kGlobImages, 2, image(false));
        StartGame(g, kBase, kHeapBytes);
        SetGlobalVar(kVarTransparentColour, kTransparent);
        free = HeapTotalFree();
    }
    SetSpriteImage(1, 1);
    SetSpriteImage(2, 2);
    SetSpritePosition(1, 100, 100);
    SetSpritePosition(2, 100, 100);
    ASSERT_FALSE(GetRawGlobAddr(kGlobImages, 1) && GetRawGlobAddr(kGlobImages, 2));
    EXPECT_EQ(SpritesOverlapPixels(1, 0, 0, 2, 0, 0), 0);
    EXPECT_EQ(SpritesOverlapPixels(1, 0, 0, 2, -4, 0), 1);
}

}  // namespace
