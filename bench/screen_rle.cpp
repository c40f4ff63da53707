// The screen run-length command of the older builds on a whole 640 x 480
// band of screen 0, through its entry points: the function form (both
// passes and the array), and the statement form (into the pixels and the
// background), each timed beside a memcpy of the same rectangle in the same
// iteration (counter vs_memcpy). Two pictures: the sample room (long runs)
// and noise (literals only).
#include "commands/screen_rle.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "bench/frame_copy_timer.h"
#include "bench/target.h"
#include "gfx/virtual_screens.h"
#include "script/arrays.h"
#include "script/variables.h"
#include "testkit/game_files.h"
#include "testkit/game_state.h"
#include "testkit/small_game.h"

namespace {

enum Picture { kSampleRoom, kNoise };

void SetUpScreen(Picture picture) {
    testkit::ResetGameState();
    testkit::SizeSmallGame({.variables = 256, .arrays = 8, .heapKb = 8192, .palettes = 1});
    SetupVirtualScreens(0, 0, 640, 480);
    uint8_t* background = ScreenBackground(0);
    std::mt19937 random(7);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            background[640 * y + x] = picture == kSampleRoom ? testkit::SampleRoomColourAt(x, y)
                                                             : static_cast<uint8_t>(random());
}

// The targets in frame copies: encoding at most 8 (sample room) and 12
// (noise), decoding at most 4 and 5.
void Label(benchmark::State& state, Picture picture, double sampleTarget, double noiseTarget) {
    benchkit::ReportTarget(state, "vs_memcpy", state.counters["vs_memcpy"],
                           picture == kSampleRoom ? sampleTarget : noiseTarget,
                           picture == kSampleRoom ? "sample room" : "noise");
}

void BM_Encode(benchmark::State& state) {
    const auto picture = static_cast<Picture>(state.range(0));
    SetUpScreen(picture);
    benchkit::TimeBesideFrameCopy(
        state, "vs_memcpy", [] { benchmark::DoNotOptimize(ScreenRectToRLEArray(0, 0, 639, 479)); },
        // Each array is global variable 0's, made afresh: the last one goes.
        [] { UndimArray(0); });
    Label(state, picture, 8, 12);
    testkit::ResetGameState();
}

void BM_Decode(benchmark::State& state) {
    const auto picture = static_cast<Picture>(state.range(0));
    SetUpScreen(picture);
    const int32_t array = ScreenRectToRLEArray(0, 0, 639, 479);
    benchkit::TimeBesideFrameCopy(
        state, "vs_memcpy", [&] { RLEArrayToScreenRect(array, 0, 0, 639, 479); }, [] {});
    Label(state, picture, 4, 5);
    testkit::ResetGameState();
}

}  // namespace

BENCHMARK(BM_Encode)->Arg(kSampleRoom)->Arg(kNoise)->UseManualTime();
BENCHMARK(BM_Decode)->Arg(kSampleRoom)->Arg(kNoise)->UseManualTime();
