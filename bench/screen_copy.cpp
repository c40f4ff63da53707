// The screen copy through its real entry point, CopyBuffersToVideo: every
// strip of screen 0 dirty, and ten small rectangles; each timed beside a
// memcpy of the 640 x 480 frame in the same run (counter vs_memcpy), the
// small ones also as a share of an all-strips copy.
// Headless, the presenter only keeps the picture in memory. Windowed, it
// paints into the surface of a real window at zoom 1 and 2, as a game with a
// window does: the colour lookup, the pixel replication, the update of the
// changed areas, which hands them to the display server. The windowed cases
// need a display: run them under xvfb-run (or on a desktop). Without one
// they say "SKIPPED" on standard error and in their row.
// The zoom ratio: copies of every strip at zoom 1 and at zoom 2 in turn in
// each iteration, the window resized to each zoom's picture; the counter
// zoom1_vs_zoom2 is the first's time over the second's, the median of the
// iterations' ratios (target 0.5: zoom 1 moves a quarter of the pixels).
// And ConvertTo16BitSmoothed over the whole band, in pixels
// per nanosecond.
#include "devices/screen_copy.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/target.h"
#include "core/build_profile.h"
#include "devices/display.h"
#include "devices/main_window.h"
#include "gfx/virtual_screens.h"
#include "platform/window.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "testkit/game_state.h"
#include "testkit/small_game.h"

namespace {

constexpr int kPixels = 640 * 480;
using Clock = std::chrono::steady_clock;

void SetUpScreens() {
    testkit::ResetGameState();
    SelectBuild(BuildId::k99r);
    testkit::SizeSmallGame({.variables = 256, .roomLocalVariables = 16, .heapKb = 4096});
    SetupVirtualScreens(0, 0, 640, 480);
    uint8_t* pixels = ScreenPixels(0);
    for (int i = 0; i < kPixels; ++i) pixels[i] = static_cast<uint8_t>(i * 7 + i / 640);
}

enum Case { kAllStrips, kTenSmall };

// A fixed count: the small copies take microseconds, and an iteration count
// chosen from their time would repeat the all-strips reference copy for
// minutes.
constexpr int kIterations = 3000;

// What a frame does before its copy: it draws into the screen and marks what
// it drew.
void DrawFrame(Case c, uint8_t colour) {
    uint8_t* screen = ScreenPixels(0);
    if (c == kAllStrips) {
        std::memset(screen, colour, kPixels);
        SetAllStripBounds(0, 0, 480);
        return;
    }
    // Ten 16 x 16 areas spread over the screen.
    for (int i = 0; i < 10; ++i) {
        for (int y = 40 * i; y < 40 * i + 16; ++y) std::memset(screen + y * 640 + 64 * i, colour, 16);
        MarkDirtyRect(0, 64 * i, 64 * i + 15, 40 * i, 40 * i + 15, 0);
    }
}

double TimedCopy() {
    const auto t0 = Clock::now();
    ClearDirtyRects();
    CopyBuffersToVideo();
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Times the copy of one frame's changes against a memcpy of the frame, one
// after the other in each iteration. The ten small rectangles are also set
// against a copy with every strip dirty, timed in the same iteration before
// them (counter pct_of_all_strips).
void TimeCopyVersusMemcpy(benchmark::State& state, Case c) {
    std::vector<uint8_t> from(kPixels, 3), to(kPixels);
    uint8_t colour = 0;
    double copySeconds = 0, allStripsSeconds = 0, memcpySeconds = 0;
    for (auto _ : state) {
        if (c == kTenSmall) {
            DrawFrame(kAllStrips, ++colour);
            allStripsSeconds += TimedCopy();
        }
        DrawFrame(c, ++colour);
        const double k = TimedCopy();
        const auto t1 = Clock::now();
        std::memcpy(to.data(), from.data(), kPixels);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        memcpySeconds += std::chrono::duration<double>(Clock::now() - t1).count();
        copySeconds += k;
        state.SetIterationTime(k);
    }
    state.SetLabel(c == kAllStrips ? "every strip dirty" : "ten 16x16 rectangles");
    state.counters["memcpy_us"] = memcpySeconds / static_cast<double>(state.iterations()) * 1e6;
    state.counters["vs_memcpy"] = memcpySeconds > 0 ? copySeconds / memcpySeconds : 0;
    if (c == kTenSmall)
        state.counters["pct_of_all_strips"] = allStripsSeconds > 0 ? 100 * copySeconds / allStripsSeconds : 0;
}

void BM_CopyBuffersToVideoVersusMemcpy(benchmark::State& state) {
    SetUpScreens();
    TimeCopyVersusMemcpy(state, static_cast<Case>(state.range(0)));
    testkit::ResetGameState();
}
BENCHMARK(BM_CopyBuffersToVideoVersusMemcpy)
    ->DenseRange(kAllStrips, kTenSmall)
    ->UseManualTime()
    ->Iterations(kIterations)
    ->Unit(benchmark::kMicrosecond);

// Opens a window of the given client size on the display of the
// environment; false, and the benchmark skipped loudly, when none can be
// opened (no DISPLAY, or SDL_VIDEODRIVER set to a display-less driver).
bool OpenWindow(benchmark::State& state, const char* name, int width, int height) {
    platform::OpenWindowSystem();
    if (platform::Headless() || !platform::CreateMainWindow("screen copy")) {
        std::fprintf(stderr, "SKIPPED %s: no display could be opened; run it under xvfb-run\n", name);
        state.SkipWithError("SKIPPED: no display could be opened; run it under xvfb-run");
        platform::CloseWindowSystem();
        return false;
    }
    platform::PlaceMainWindow(0, 0, width, height);
    return true;
}

void SetWindowPalette() {
    uint8_t colours[768];
    for (int i = 0; i < 768; ++i) colours[i] = static_cast<uint8_t>(i * 5);
    SetDisplayPalette(colours, 0, 255, 1);
}

void CloseWindow() {
    testkit::ResetGameState();
    ResetMainWindowState();
    platform::CloseWindowSystem();
}

// Arguments: the case, the zoom. The client area is the zoomed picture, as
// the main window's is at that zoom.
void BM_CopyBuffersToVideoWindowedVersusMemcpy(benchmark::State& state) {
    const int zoom = static_cast<int>(state.range(1));
    if (!OpenWindow(state, "windowed copy", 640 * zoom, 480 * zoom)) return;
    SetUpScreens();
    SetZoom(zoom, zoom);
    SetWindowPalette();
    TimeCopyVersusMemcpy(state, static_cast<Case>(state.range(0)));
    CloseWindow();
}
BENCHMARK(BM_CopyBuffersToVideoWindowedVersusMemcpy)
    ->ArgsProduct({{kAllStrips, kTenSmall}, {1, 2}})
    ->ArgNames({"case", "zoom"})
    ->UseManualTime()
    ->Iterations(kIterations)
    ->Unit(benchmark::kMicrosecond);

// Every strip at zoom 1 and at zoom 2 in turn, the window sized to the
// zoom's picture each time as the main window is: each turn resizes the
// window, makes one copy untimed (the window's new surface is made there)
// and times the next ones.
void BM_WindowedZoomOneVersusZoomTwo(benchmark::State& state) {
    constexpr double kTarget = 0.5;
    constexpr int kCopiesPerTurn = 10;
    if (!OpenWindow(state, "zoom 1 versus zoom 2", 640, 480)) return;
    SetUpScreens();
    SetWindowPalette();
    uint8_t colour = 0;
    double seconds[2] = {0, 0};
    std::vector<double> ratios;
    for (auto _ : state) {
        double both = 0, turn[2] = {0, 0};
        for (int zoom = 1; zoom <= 2; ++zoom) {
            platform::PlaceMainWindow(0, 0, 640 * zoom, 480 * zoom);
            SetZoom(zoom, zoom);
            DrawFrame(kAllStrips, ++colour);
            TimedCopy();
            for (int k = 0; k < kCopiesPerTurn; ++k) {
                DrawFrame(kAllStrips, ++colour);
                const double t = TimedCopy();
                turn[zoom - 1] += t;
                both += t;
            }
            seconds[zoom - 1] += turn[zoom - 1];
        }
        ratios.push_back(turn[0] / turn[1]);
        state.SetIterationTime(both);
    }
    const double copies = static_cast<double>(state.iterations()) * kCopiesPerTurn;
    state.counters["zoom1_us"] = seconds[0] / copies * 1e6;
    state.counters["zoom2_us"] = seconds[1] / copies * 1e6;
    benchkit::ReportTarget(state, "zoom1_vs_zoom2", benchkit::Median(ratios), kTarget,
                           "every strip dirty");
    CloseWindow();
}
BENCHMARK(BM_WindowedZoomOneVersusZoomTwo)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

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
