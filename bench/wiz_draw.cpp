// Image draws through the script's entry point (DrawWiz) onto screen 0, as a
// frame of a game makes them: 100 draws of a 64 x 64 half-transparent
// run-length image with flags 0 (into the background, then copied to the
// screen), a figure and a worst case of short codes, and 100 draws of the 1 x 1 state of a three-state "MULT"
// image (where the state's lookups, the clip and the marking are the cost). Each frame of draws is timed
// beside a memcpy of the 640 x 480 frame in the same run; the counter frame_copies is the draws' time in
// frame copies.
#include "gfx/wiz_draw.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/frame_copy_timer.h"
#include "bench/image_screen.h"
#include "gfx/palettes.h"
#include "gfx/virtual_screens.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "testkit/wiz_builder.h"

namespace {

constexpr int kDrawsPerFrame = 100;
constexpr uint8_t kTransparent = 5;
constexpr int kFigure = 1;
constexpr int kCheckered = 2;
constexpr int kMulti = 3;

// 64 x 64 sprites, about half of each transparent. A figure: a diamond of
// shaded colour (a colour every three pixels or so, so literal codes) with two
// holes, a few codes a row. The worst case: stretches of four transparent
// pixels between stretches of four shaded ones, sixteen codes a row.
testkit::WizStateSpec HalfTransparentSprite(bool figure) {
    std::vector<uint8_t> pixels(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool inside = std::abs(2 * x - 63) + std::abs(2 * y - 63) <= 64;
            const bool hole = (y >= 20 && y < 26) && ((x >= 22 && x < 28) || (x >= 36 && x < 42));
            const bool opaque = figure ? inside && !hole : (x / 4 + y / 4) % 2 == 0;
            pixels[y * 64 + x] =
                opaque ? uint8_t(32 + ((x + 2 * y) / 3 + (figure ? 0 : x)) % 48) : kTransparent;
        }
    testkit::WizStateSpec s;
    s.width = 64;
    s.height = 64;
    s.data = testkit::EncodeRleRowsForTest(pixels.data(), 64, 64, kTransparent);
    return s;
}

testkit::WizStateSpec Dot(uint32_t w, uint32_t h, uint8_t colour) {
    testkit::WizStateSpec s;
    s.width = w;
    s.height = h;
    const std::vector<uint8_t> pixels(w * h, colour);
    s.data = testkit::EncodeRleRowsForTest(pixels.data(), int32_t(w), int32_t(h), kTransparent);
    return s;
}

void SetUpScreen() {
    benchkit::SetUpImageScreen(kTransparent);
    benchkit::InstallImage(kFigure, testkit::MakeWizImage(HalfTransparentSprite(true)));
    benchkit::InstallImage(kCheckered, testkit::MakeWizImage(HalfTransparentSprite(false)));
    benchkit::InstallImage(kMulti,
                           testkit::MakeMultiWizImage({}, {Dot(3, 2, 7), Dot(1, 1, 9), Dot(5, 5, 11)}));
}

void BM_FrameOfImageDraws(benchmark::State& state) {
    const int image = static_cast<int>(state.range(0));
    SetUpScreen();
    const int imageState = image == kMulti ? 1 : 0;
    benchkit::TimeBesideFrameCopy(
        state, "frame_copies",
        [&] {
            for (int i = 0; i < kDrawsPerFrame; ++i)
                DrawWiz(image, imageState, (i * 61) % 600 - 8, (i * 37) % 440 - 8, 0, 0, nullptr, 0, nullptr);
        },
        // The screen's dirty strips back to clean, as the frame's copy to the
        // window leaves them.
        [] { SetAllStripBounds(0, 480, 0); });
    state.SetLabel(image == kMulti    ? "1x1 state of a MULT image"
                   : image == kFigure ? "64x64 half-transparent figure"
                                      : "64x64 half-transparent in 4-pixel stretches (worst case)");
    benchkit::TearDownImageScreen();
}
BENCHMARK(BM_FrameOfImageDraws)->DenseRange(kFigure, kMulti)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
