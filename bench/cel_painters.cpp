// Thirty actors of one 64 x 128 codec-1 cel each painted onto screen 0
// through the painters' own entry points: unscaled, at scale 128 and behind a
// depth plane that hides the lower half of every cel and stripes of its upper
// half. Each pass is timed beside a
// memcpy of the 640 x 480 frame in the same run (counter vs_memcpy) and gives
// the nanoseconds per painted pixel; tracked_blocks counts the tracked memory
// blocks that a pass left behind (the painters allocate nothing).
#include "world/cel_painters.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "gfx/virtual_screens.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "store/room.h"
#include "system/tracked_memory.h"
#include "testkit/block_writer.h"
#include "testkit/cel_encoders.h"
#include "testkit/game_state.h"
#include "testkit/small_game.h"

namespace {

constexpr int kFrameBytes = 640 * 480;
constexpr int kActors = 30;
constexpr int kCelWidth = 64;
constexpr int kCelHeight = 128;
constexpr int kColours = 16;
constexpr uint8_t kUntouched = 255;  // a colour that no cel paints

using Clock = std::chrono::steady_clock;

// A figure: an upright ellipse of colour runs 3 to 12 pixels long down each
// column, transparent around it.
std::vector<uint8_t> FigureIndexes() {
    std::mt19937 rng(3);
    std::vector<uint8_t> idx(kCelWidth * kCelHeight, 0);
    for (int c = 0; c < kCelWidth; ++c) {
        const double dx = (c - kCelWidth / 2 + 0.5) / (kCelWidth / 2);
        int r = 0;
        while (r < kCelHeight) {
            const int n = 3 + static_cast<int>(rng() % 10);
            const uint8_t colour = static_cast<uint8_t>(1 + rng() % (kColours - 1));
            for (int k = 0; k < n && r < kCelHeight; ++k, ++r) {
                const double dy = (r - kCelHeight / 2 + 0.5) / (kCelHeight / 2);
                if (dx * dx + dy * dy < 1.0) idx[c * kCelHeight + r] = colour;
            }
        }
    }
    return idx;
}

void SetUpScreen() {
    testkit::ResetGameState();
    testkit::SizeSmallGame({.variables = 256, .roomLocalVariables = 16, .rooms = 2, .heapKb = 8192});
    SetupVirtualScreens(0, 0, 640, 480);
    const testkit::Bytes image = testkit::MakeContainer("RMIM", {testkit::MakeBlock("RMIH", {1, 0})});
    std::memcpy(AllocateGlob(kGlobRoomImage, 1, static_cast<int32_t>(image.size())), image.data(),
                image.size());
    SetCurrentRoom(1);
    SetRoomSize(640, 480);
    SetupZPlaneBuffer();
    // Plane 1: something in front of the lower half of every cel (the cels
    // of a row of actors cover rows 12..139, 162..289 and 312..439), and
    // stripes of 4 pixels through the upper half.
    uint8_t* plane = GetGlobAddr(kGlobBuffer, kZPlaneBuffer) + ZPlaneOffset(1);
    for (int y = 0; y < 480; ++y) {
        const int inCel = (y + 150 - 12) % 150;
        const uint8_t bits = inCel >= 64 && inCel < 128 ? 0xFF : (y / 4) % 2 ? 0x0F : 0x00;
        std::memset(plane + y * 80, bits, 80);
    }
}

enum Pass { kUnscaled, kScaled, kMasked };

int PaintAll(int pass, const std::vector<uint8_t>& data, const uint8_t* colours) {
    int result = 0;
    for (int a = 0; a < kActors; ++a) {
        CelPaint p;
        p.actor = 1 + a;
        p.costume = 1;
        p.data = data.data();
        p.dataEnd = data.data() + data.size();
        p.header = {kCelWidth, kCelHeight, -kCelWidth / 2, -kCelHeight, 0, 0};
        p.x = 40 + (a % 10) * 62;
        p.y = 140 + (a / 10) * 150;
        p.colours = colours;
        p.colourCount = kColours;
        p.flipped = a % 2;
        if (pass == kScaled) {
            p.scaleX = 128;
            p.scaleY = 128;
            result |= paint_cel(p, nullptr);
        } else {
            p.zPlane = pass == kMasked ? 1 : 0;
            result |= PaintCelUnscaled(p, nullptr);
        }
    }
    return result;
}

void BM_CelPaintersVersusMemcpy(benchmark::State& state) {
    const int pass = static_cast<int>(state.range(0));
    SetUpScreen();
    const std::vector<uint8_t> data = testkit::EncodeAkosPaletteRle(FigureIndexes(), kColours);
    uint8_t colours[kCelColourTableSize];
    for (int i = 0; i < kCelColourTableSize; ++i) colours[i] = static_cast<uint8_t>(16 + i);
    // The pixels one pass paints: those that change on a screen of a colour
    // that no cel has.
    uint8_t* screen = ScreenPixels(0);
    std::memset(screen, kUntouched, kFrameBytes);
    PaintAll(pass, data, colours);
    int64_t painted = 0;
    for (int i = 0; i < kFrameBytes; ++i) painted += screen[i] != kUntouched;

    std::vector<uint8_t> frame(kFrameBytes, 1), copy(kFrameBytes);
    const int trackedBefore = PM_liveCount();
    double paintSeconds = 0, copySeconds = 0;
    int result = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        result |= PaintAll(pass, data, colours);
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        std::memcpy(copy.data(), frame.data(), kFrameBytes);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        const double k = std::chrono::duration<double>(t1 - t0).count();
        paintSeconds += k;
        copySeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(k);
    }
    const double iterations = static_cast<double>(state.iterations());
    static const char* const names[] = {"30 cels unscaled", "30 cels at scale 128",
                                        "30 cels behind a depth plane"};
    state.SetLabel(names[pass]);
    state.counters["vs_memcpy"] = copySeconds > 0 ? paintSeconds / copySeconds : 0;
    state.counters["ns_per_pixel"] =
        painted ? paintSeconds / iterations * 1e9 / static_cast<double>(painted) : 0;
    state.counters["painted_pixels"] = static_cast<double>(painted);
    state.counters["tracked_blocks"] = PM_liveCount() - trackedBefore;
    state.counters["result"] = result;
}
BENCHMARK(BM_CelPaintersVersusMemcpy)
    ->DenseRange(kUnscaled, kMasked)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
