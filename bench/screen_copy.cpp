// The screen copy through its real entry point, CopyBuffersToVideo, headless
// (the presenter keeps the picture in memory, no window is painted): every
// strip of screen 0 dirty, and ten small rectangles; each timed beside a
// memcpy of the 640 x 480 frame in the same run (counter vs_memcpy). And
// ConvertTo16BitSmoothed over the whole band, in pixels per nanosecond.
#include "SrcPWin/screen_copy.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "SrcPWin/display.h"
#include "core/build_profile.h"
#include "gfx/virtual_screens.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "testkit/game_state.h"

namespace {

constexpr int kPixels = 640 * 480;
using Clock = std::chrono::steady_clock;

void SetUpScreens() {
    testkit::ResetGameState();
    SelectBuild(BuildId::k99r);
    InitHeap(4 << 20, 1);
    RegisterGlobType(kGlobBuffer, GetGlobType(kGlobBuffer).fixedCount);
    AllocateScriptVariables(256, 16);
    SetupVirtualScreens(0, 0, 640, 480);
    uint8_t* pixels = ScreenPixels(0);
    for (int i = 0; i < kPixels; ++i) pixels[i] = static_cast<uint8_t>(i * 7 + i / 640);
}

enum Case { kAllStrips, kTenSmall };

void BM_CopyBuffersToVideoVersusMemcpy(benchmark::State& state) {
    const int c = static_cast<int>(state.range(0));
    SetUpScreens();
    std::vector<uint8_t> from(kPixels, 3), to(kPixels);
    uint8_t* screen = ScreenPixels(0);
    uint8_t colour = 0;
    double copySeconds = 0, memcpySeconds = 0;
    for (auto _ : state) {
        // What the frame does before its copy: it draws into the screen and
        // marks what it drew.
        ++colour;
        if (c == kAllStrips) {
            std::memset(screen, colour, kPixels);
            SetAllStripBounds(0, 0, 480);
        } else {
            // Ten 16 x 16 areas spread over the screen.
            for (int i = 0; i < 10; ++i) {
                for (int y = 40 * i; y < 40 * i + 16; ++y) std::memset(screen + y * 640 + 64 * i, colour, 16);
                MarkDirtyRect(0, 64 * i, 64 * i + 15, 40 * i, 40 * i + 15, 0);
            }
        }
        const auto t0 = Clock::now();
        ClearDirtyRects();
        CopyBuffersToVideo();
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        std::memcpy(to.data(), from.data(), kPixels);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        const double k = std::chrono::duration<double>(t1 - t0).count();
        copySeconds += k;
        memcpySeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(k);
    }
    state.SetLabel(c == kAllStrips ? "every strip dirty" : "ten 16x16 rectangles");
    state.counters["memcpy_us"] = memcpySeconds / static_cast<double>(state.iterations()) * 1e6;
    state.counters["vs_memcpy"] = memcpySeconds > 0 ? copySeconds / memcpySeconds : 0;
    testkit::ResetGameState();
}
BENCHMARK(BM_CopyBuffersToVideoVersusMemcpy)
    ->DenseRange(kAllStrips, kTenSmall)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_ConvertTo16BitSmoothed(benchmark::State& state) {
    SetUpScreens();
    SetSmoothing(true, false, 48, 24, 10);
    uint8_t colours[768];
    for (int i = 0; i < 768; ++i) colours[i] = static_cast<uint8_t>(i * 5);
    BuildSmoothingTables(colours);
    std::vector<uint16_t> back(kPixels);
    const uint8_t* source = ScreenPixels(0);
    constexpr int kWidth = 638, kHeight = 478;
    for (auto _ : state) {
        ConvertTo16BitSmoothed(back.data() + 641, source + 641, kWidth, kHeight, false);
        benchmark::DoNotOptimize(back.data());
        benchmark::ClobberMemory();
    }
    // Pixels per second scaled by 1e-9: pixels per nanosecond.
    state.counters["pixels_per_ns"] = benchmark::Counter(static_cast<double>(kWidth) * (kHeight - 1) / 1e9,
                                                         benchmark::Counter::kIsIterationInvariantRate);
    testkit::ResetGameState();
}
BENCHMARK(BM_ConvertTo16BitSmoothed)->Unit(benchmark::kMicrosecond);

}  // namespace
