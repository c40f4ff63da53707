// The frame's repaint of the script-created windows (ScriptWindowsUpdate),
// headless: 31 windows of 128 x 128, each showing an image of its own with
// runs and literal stretches, drawn into its bitmap and converted through
// the palette into its window's 32-bit surface. Each update is timed beside
// a plain palette conversion of the same pixels (31 x 128 x 128 bytes through
// a 256-entry table into 32-bit pixels) in the same iteration; the counter
// plain_conversions is the update's time in plain conversions.
#include "devices/script_windows.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/frame_copy_timer.h"
#include "gfx/palettes.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "system/tracked_memory.h"
#include "testkit/game_state.h"
#include "testkit/small_game.h"
#include "testkit/wiz_builder.h"

namespace {

constexpr int kWindows = 31;
constexpr int kSide = 128;
constexpr int kPixels = kSide * kSide;
constexpr uint8_t kTransparent = 5;

// A picture as games give their tool windows: bands of flat colour (runs)
// and shaded stretches (literals), every pixel drawn.
testkit::Bytes Picture(int seed) {
    std::vector<uint8_t> pixels(kPixels);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const bool flat = ((y + seed) / 16) % 2 == 0;
            pixels[y * kSide + x] =
                flat ? uint8_t(16 + (x / 32 + seed) % 8) : uint8_t(64 + (x * 3 + y + seed) % 96);
        }
    testkit::WizStateSpec s;
    s.width = kSide;
    s.height = kSide;
    s.data = testkit::EncodeRleRowsForTest(pixels.data(), kSide, kSide, kTransparent);
    return testkit::MakeWizImage(s);
}

// Each run of the benchmark starts from a whole reset of the engine's state
// and leaves one: every module frees what it holds through its own reset, so
// that the next run's tables are made afresh.
void SetUp() {
    testkit::ResetGameState();
    testkit::SizeSmallGame({.variables = 200, .images = kWindows + 1, .heapKb = 8192, .palettes = 1});
    for (int c = 0; c < 256; ++c) SetPaletteColor(c, c, 255 - c, (c * 5) & 255);
    for (int n = 1; n <= kWindows; ++n) {
        const testkit::Bytes image = Picture(n);
        uint8_t* p = AllocateGlob(kGlobImages, n, static_cast<int32_t>(image.size()));
        std::memcpy(p, image.data(), image.size());
    }
    PSWNDWIN_Init();
    for (int id = 1; id <= kWindows; ++id) {
        PSWNDWIN_ResetWindow(id);
        PSWNDWIN_SetImage(id, id);
    }
}

void TearDown() {
    testkit::ResetGameState();
    DeinitHeap();
}

void BM_ScriptWindowsUpdate(benchmark::State& state) {
    SetUp();
    // The plain conversion: the windows' bitmaps through one table.
    std::vector<uint32_t> lookup(256), out(kPixels);
    for (int c = 0; c < 256; ++c) lookup[c] = 0xFF000000u | uint32_t(c) << 16 | uint32_t(255 - c) << 8;
    std::vector<const uint8_t*> bitmaps;
    for (int id = 1; id <= kWindows; ++id) bitmaps.push_back(GetScriptWindowBitmap(id)->bits);
    benchkit::TimeBeside(
        state, "plain_conversions", "plain_us", [] { ScriptWindowsUpdate(); },
        [&] {
            for (const uint8_t* bits : bitmaps) {
                for (int i = 0; i < kPixels; ++i) out[i] = lookup[bits[i]];
                benchmark::DoNotOptimize(out.data());
                benchmark::ClobberMemory();
            }
        },
        [] {});
    state.SetLabel("31 windows of 128x128");
    TearDown();
}
BENCHMARK(BM_ScriptWindowsUpdate)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
