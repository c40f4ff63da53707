// Image draws through the script's entry point (DrawWiz) onto screen 0, as a
// frame of a game makes them: 100 draws of a 64 x 64 half-transparent
// run-length image with flags 0 (into the background, then copied to the
// screen), and 100 draws of the 1 x 1 state of a three-state "MULT" image
// (where the state's lookups, the clip and the marking are the cost). Each
// frame of draws is timed beside a memcpy of the 640 x 480 frame in the same
// run; the counter frame_copies is the draws' time in frame copies.
#include "gfx/wiz_draw.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "gfx/palettes.h"
#include "gfx/virtual_screens.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "testkit/wiz_builder.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFramePixels = 640 * 480;
constexpr int kDrawsPerFrame = 100;
constexpr uint8_t kTransparent = 5;
constexpr int kSprite = 1;
constexpr int kMulti = 2;

void Install(int number, const testkit::Bytes& bytes) {
    uint8_t* p = AllocateGlob(kGlobImages, number, static_cast<int32_t>(bytes.size()));
    std::memcpy(p, bytes.data(), bytes.size());
}

// 64 x 64: stretches of four transparent pixels between stretches of four
// shaded ones, shifted every four rows.
testkit::WizStateSpec HalfTransparentSprite() {
    std::vector<uint8_t> pixels(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            pixels[y * 64 + x] = ((x / 4 + y / 4) % 2) ? kTransparent : uint8_t(32 + (x + y) % 48);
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
    InitHeap(8 << 20, 1);
    RegisterGlobType(kGlobImages, 4);
    RegisterGlobType(kGlobBuffer, GetGlobType(kGlobBuffer).fixedCount);
    AllocateScriptVariables(200, 0);
    AllocatePalettes(1);
    SetGlobalVar(kVarTransparentColour, kTransparent);
    SetupVirtualScreens(0, 0, 640, 480);
    Install(kSprite, testkit::MakeWizImage(HalfTransparentSprite()));
    Install(kMulti, testkit::MakeMultiWizImage({}, {Dot(3, 2, 7), Dot(1, 1, 9), Dot(5, 5, 11)}));
}

void TearDownScreen() {
    ResetVirtualScreens();
    ResetPalettes();
    ResetScriptVariables();
    ResetGlobStore();
    DeinitHeap();
}

void BM_FrameOfImageDraws(benchmark::State& state) {
    const bool dots = state.range(0) != 0;
    SetUpScreen();
    const int image = dots ? kMulti : kSprite;
    const int imageState = dots ? 1 : 0;
    std::vector<uint8_t> copy(kFramePixels, 2), source(kFramePixels, 3);
    double drawSeconds = 0, copySeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kDrawsPerFrame; ++i)
            DrawWiz(image, imageState, (i * 61) % 600 - 8, (i * 37) % 440 - 8, 0, 0, nullptr, 0, nullptr);
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        std::memcpy(copy.data(), source.data(), kFramePixels);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        const double d = std::chrono::duration<double>(t1 - t0).count();
        drawSeconds += d;
        copySeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(d);
        // The screen's dirty strips back to clean, as the frame's copy to the
        // window leaves them.
        SetAllStripBounds(0, 480, 0);
    }
    state.SetLabel(dots ? "1x1 state of a MULT image" : "64x64 half-transparent run-length");
    state.counters["memcpy_us"] = copySeconds / static_cast<double>(state.iterations()) * 1e6;
    state.counters["frame_copies"] = copySeconds > 0 ? drawSeconds / copySeconds : 0;
    TearDownScreen();
}
BENCHMARK(BM_FrameOfImageDraws)->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
