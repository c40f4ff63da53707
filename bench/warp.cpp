// The warp and the turned draws through their entry points onto screen 0 (or,
// for the quarter turn of a whole screen, a bitmap it fits), each timed beside
// a memcpy of the 640 x 480 frame in the same run; the counter frame_copies
// is the draw's time in frame copies:
// - a 320 x 200 raw picture warped onto a quad turned 30 degrees (WarpImage),
// - a frame of 100 draws of a 64 x 64 run-length sprite turned 30 degrees
//   (DrawWizRotatedScaled: a buffer and a warp plan per draw),
// - a 640 x 480 run-length picture turned a quarter turn (DrawWizRotated90).
#include "gfx/warp.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench/frame_copy_timer.h"
#include "bench/image_screen.h"
#include "gfx/image_warp.h"
#include "gfx/palettes.h"
#include "gfx/polygons.h"
#include "gfx/virtual_screens.h"
#include "gfx/wiz_turned_draws.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "testkit/wiz_builder.h"

namespace {

constexpr uint8_t kTransparent = 5;
constexpr int kPicture = 1;  // 320 x 200 raw
constexpr int kSprite = 2;   // 64 x 64 run-length, a round figure
constexpr int kScreen = 3;   // 640 x 480 run-length

// A w x h picture of shaded colours with scattered transparent pixels; with
// round, only a disc is opaque.
std::vector<uint8_t> Picture(int w, int h, bool round) {
    std::mt19937 rng(static_cast<uint32_t>(w * h));
    std::vector<uint8_t> p(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int dx = 2 * x - w + 1, dy = 2 * y - h + 1;
            const bool outside = round && dx * dx + dy * dy > w * h;
            p[static_cast<size_t>(y) * w + x] =
                outside || rng() % 50 == 0 ? kTransparent : uint8_t(16 + (x / 3 + y / 5) % 200);
        }
    return p;
}

testkit::WizStateSpec State(int compression, int w, int h, const std::vector<uint8_t>& pixels) {
    testkit::WizStateSpec s;
    s.compression = static_cast<uint32_t>(compression);
    s.width = static_cast<uint32_t>(w);
    s.height = static_cast<uint32_t>(h);
    s.data = compression == 1 ? testkit::EncodeRleRowsForTest(pixels.data(), w, h, kTransparent)
                              : testkit::Bytes(pixels.begin(), pixels.end());
    return s;
}

void SetUpScreen() {
    benchkit::SetUpImageScreen(kTransparent);
    benchkit::InstallImage(kPicture, testkit::MakeWizImage(State(0, 320, 200, Picture(320, 200, false))));
    benchkit::InstallImage(kSprite, testkit::MakeWizImage(State(1, 64, 64, Picture(64, 64, true))));
    benchkit::InstallImage(kScreen, testkit::MakeWizImage(State(1, 640, 480, Picture(640, 480, false))));
}

// The screen's dirty strips back to clean, as the frame's copy to the window
// leaves them.
void CleanStrips() {
    SetAllStripBounds(0, 480, 0);
}

void BM_WarpTurnedPicture(benchmark::State& state) {
    SetUpScreen();
    // The picture's corners centred on the screen and turned 30 degrees.
    Point quad[4] = {{-160, -100}, {159, -100}, {159, 99}, {-160, 99}};
    RotatePoints(quad, 4, 30);
    OffsetPoints(quad, 4, 320, 240);
    benchkit::TimeBesideFrameCopy(
        state, "frame_copies",
        [&] { WarpImage(kPicture, 0, quad, 0, kTransparent, nullptr, nullptr, nullptr, nullptr); },
        CleanStrips);
    state.SetLabel("320x200 raw onto a quad turned 30 degrees");
    benchkit::TearDownImageScreen();
}
BENCHMARK(BM_WarpTurnedPicture)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_FrameOfTurnedSprites(benchmark::State& state) {
    SetUpScreen();
    benchkit::TimeBesideFrameCopy(
        state, "frame_copies",
        [] {
            for (int i = 0; i < 100; ++i)
                DrawWizRotatedScaled(kSprite, 0, (i * 61) % 600 + 20, (i * 37) % 440 + 20, 0, 30, 256,
                                     nullptr, 0, nullptr, nullptr);
        },
        CleanStrips);
    state.SetLabel("100 x 64x64 run-length turned 30 degrees");
    benchkit::TearDownImageScreen();
}
BENCHMARK(BM_FrameOfTurnedSprites)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_QuarterTurnOfAScreen(benchmark::State& state) {
    SetUpScreen();
    std::vector<uint8_t> turned(480 * 640, 0);
    const BitmapRef target{turned.data(), 480, 640};
    benchkit::TimeBesideFrameCopy(
        state, "frame_copies",
        [&] { DrawWizRotated90(kScreen, 0, 0, 0, 0, 90, 256, nullptr, 0, &target, nullptr); }, [] {});
    state.SetLabel("640x480 run-length turned onto a 480x640 bitmap");
    benchkit::TearDownImageScreen();
}
BENCHMARK(BM_QuarterTurnOfAScreen)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
