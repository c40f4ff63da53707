// The sprites' passes of a frame and the pixel overlap, through their real
// entry points on screen 0, each timed beside a memcpy of the 640 x 480
// frame in the same run (the counter frame_copies):
// - 100 moving 32 x 32 run-length sprites that are not update on change:
//   their old rectangles merged into one restore, then 100 draws;
// - 1,000 still update-on-change sprites over clean strips: nothing is drawn
//   (the counter image_draws counts the draws made in the timed frames);
// - SpritesOverlapPixels of two fully overlapping 128 x 128 run-length sprites
//   with no opaque pixel in common: a disc inside a ring (a few codes a row,
//   as game pictures have them), and as a worst case two checkerboards of 4 x
//   4 cells that fill each other's holes (32 codes a row).
#include "gfx/sprites.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "bench/frame_copy_timer.h"
#include "bench/image_screen.h"
#include "gfx/sprite_frame.h"
#include "gfx/sprite_groups.h"
#include "gfx/sprite_tables.h"
#include "gfx/virtual_screens.h"
#include "store/globs.h"
#include "testkit/sprite_passes.h"
#include "testkit/wiz_builder.h"

namespace {

constexpr uint8_t kTransparent = 5;
constexpr int kSprites = 1024;
constexpr int kFigure = 1;  // 32 x 32
// The two 128 x 128 pictures of the overlap test: a disc of radius 40 and a
// ring from radius 48 to 63, or alternate 4 x 4 cells and the other cells.
constexpr int kInner = 2;
constexpr int kOuter = 3;

// A w x h run-length state, opaque (shaded) where opaque(x, y) holds.
template <class F>
testkit::WizStateSpec Rle(int w, int h, F opaque) {
    std::vector<uint8_t> pixels(size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels[size_t(y * w + x)] = opaque(x, y) ? uint8_t(32 + (x + 2 * y) / 3 % 48) : kTransparent;
    return testkit::RleWizState(pixels, uint32_t(w), uint32_t(h), kTransparent);
}

// Twice the distance from the centre of a 128 x 128 picture, squared.
int Radius2(int x, int y) {
    return (2 * x - 127) * (2 * x - 127) + (2 * y - 127) * (2 * y - 127);
}

void InstallOverlapPictures(bool checkered) {
    benchkit::InstallImage(kInner, testkit::MakeWizImage(Rle(128, 128, [&](int x, int y) {
                               return checkered ? (x / 4 + y / 4) % 2 == 0 : Radius2(x, y) <= 80 * 80;
                           })));
    benchkit::InstallImage(kOuter, testkit::MakeWizImage(Rle(128, 128, [&](int x, int y) {
                               return checkered ? (x / 4 + y / 4) % 2 == 1
                                                : Radius2(x, y) >= 96 * 96 && Radius2(x, y) <= 126 * 126;
                           })));
}

void SetUp() {
    benchkit::SetUpImageScreen(kTransparent);
    // A ball: a disc of shaded colour.
    benchkit::InstallImage(kFigure, testkit::MakeWizImage(Rle(32, 32, [](int x, int y) {
                               return (2 * x - 31) * (2 * x - 31) + (2 * y - 31) * (2 * y - 31) <= 32 * 32;
                           })));
    InitSpriteTables(kSprites, SpriteGroupCountFor(kSprites), kImageLists);
    ResetAllSprites(0);
}

void TearDown() {
    ResetSpriteTables();
    benchkit::TearDownImageScreen();
}

void SpritePasses() {
    testkit::RunSpritePasses(false);
}

// The copy to the window leaves every strip clean.
void CopiedToWindow() {
    SetAllStripBounds(0, 480, 0);
}

void BM_FrameOfMovingSprites(benchmark::State& state) {
    SetUp();
    constexpr int kMoving = 100;
    for (int n = 1; n <= kMoving; ++n) {
        SetSpriteImage(n, kFigure);
        SetSpriteUpdateMode(n, 0);
        SetSpritePosition(n, (n * 61) % 600, (n * 37) % 440);
        SetSpriteVelocity(n, n % 5 - 2, n % 3 - 1);
    }
    SpritePasses();
    CopiedToWindow();
    int frames = 0;
    benchkit::TimeBesideFrameCopy(state, "frame_copies", SpritePasses, [&] {
        CopiedToWindow();
        // Back and forth, so that the sprites stay on the screen.
        if (++frames % 64 == 0)
            for (int n = 1; n <= kMoving; ++n) {
                const Point v = GetSpriteVelocity(n);
                SetSpriteVelocity(n, -v.x, -v.y);
            }
    });
    TearDown();
}
BENCHMARK(BM_FrameOfMovingSprites)->UseManualTime();

void BM_FrameOfStillSprites(benchmark::State& state) {
    SetUp();
    constexpr int kStill = 1000;
    for (int n = 1; n <= kStill; ++n) {
        SetSpriteImage(n, kFigure);
        SetSpritePosition(n, (n * 61) % 600, (n * 37) % 440);
    }
    // Drawn, then erased and drawn once more as a new sprite is: still after.
    for (int i = 0; i < 2; ++i) {
        SpritePasses();
        CopiedToWindow();
    }
    // A draw writes the sprite's drawn position: marked, the draws are counted.
    auto mark = [] {
        for (int n = 1; n <= kStill; ++n) SpriteAt(n).drawnX = INT_MIN;
    };
    int64_t draws = 0;
    mark();
    benchkit::TimeBesideFrameCopy(state, "frame_copies", SpritePasses, [&] {
        for (int n = 1; n <= kStill; ++n) draws += SpriteAt(n).drawnX != INT_MIN;
        mark();
        CopiedToWindow();
    });
    state.counters["image_draws"] = static_cast<double>(draws);
    TearDown();
}
BENCHMARK(BM_FrameOfStillSprites)->UseManualTime();

void BM_OverlapWithoutCommonPixel(benchmark::State& state) {
    SetUp();
    InstallOverlapPictures(state.range(0) == 1);
    SetSpriteImage(1, kInner);
    SetSpriteImage(2, kOuter);
    for (int n : {1, 2}) SetSpritePosition(n, 200, 100);
    int32_t overlaps = 0;
    benchkit::TimeBesideFrameCopy(
        state, "frame_copies", [&] { overlaps += SpritesOverlapPixels(1, 0, 0, 2, 0, 0); }, [] {});
    if (overlaps != 0) state.SkipWithError("the sprites must not overlap");
    TearDown();
}
BENCHMARK(BM_OverlapWithoutCommonPixel)->Arg(0)->Arg(1)->UseManualTime();

}  // namespace
