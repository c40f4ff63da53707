// The warp's texel copy alone, each form of it, on the spans of the turned
// draws the warp benchmark times whole: a frame of 100 draws of a 64 x 64
// sprite, and one 320 x 200 picture, turned 30 degrees at full size onto a
// 640 x 480 frame, skipping a transparent colour. The plans are built once;
// the copies of their spans are what is timed, beside a memcpy of the frame
// (frame_copies).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench/frame_copy_timer.h"
#include "gfx/polygons.h"
#include "gfx/warp.h"

namespace {

constexpr uint8_t kTransparent = 5;

void CopyTurned(benchmark::State& state, int32_t w, int32_t h, int draws) {
    const auto kernel = static_cast<WarpCopyKernel>(state.range(0));
    if (!IsWarpCopyKernelAvailable(kernel)) {
        state.SkipWithError("not on this processor");
        return;
    }
    std::mt19937 rng(static_cast<uint32_t>(w * h));
    std::vector<uint8_t> source(static_cast<size_t>(w) * h);
    for (uint8_t& p : source) p = rng() % 20 == 0 ? kTransparent : static_cast<uint8_t>(16 + rng() % 200);
    std::vector<uint8_t> frame(640 * 480, 0);
    const BitmapRef src{source.data(), w, h}, dst{frame.data(), 640, 480};
    const Point corners[4] = {{0, 0}, {w - 1, 0}, {w - 1, h - 1}, {0, h - 1}};
    // One draw centred on the frame, or many spread over it as the sprite
    // frame spreads them.
    std::vector<WarpPlan*> plans;
    for (int i = 0; i < draws; ++i) {
        Point quad[4] = {{-w / 2, -h / 2},
                         {w - 1 - w / 2, -h / 2},
                         {w - 1 - w / 2, h - 1 - h / 2},
                         {-w / 2, h - 1 - h / 2}};
        RotatePoints(quad, 4, 30);
        if (draws == 1)
            OffsetPoints(quad, 4, 320, 240);
        else
            OffsetPoints(quad, 4, (i * 61) % 600 + 20, (i * 37) % 440 + 20);
        plans.push_back(BuildWarpSpans(dst, src, quad, corners, 4, nullptr));
    }
    benchkit::TimeBesideFrameCopy(
        state, "frame_copies",
        [&] {
            for (const WarpPlan* plan : plans)
                CopyWarpSpansWithKernel(kernel, frame.data(), src, plan->spans, plan->spanCount,
                                        kTransparent);
        },
        [] {});
    for (WarpPlan* plan : plans) FreeWarpPlan(plan);
}

void BM_CopyOfAFrameOfTurnedSprites(benchmark::State& state) {
    CopyTurned(state, 64, 64, 100);
}
void BM_CopyOfATurnedPicture(benchmark::State& state) {
    CopyTurned(state, 320, 200, 1);
}

void Kernels(benchmark::internal::Benchmark* b) {
    for (const WarpCopyKernel k :
         {WarpCopyKernel::kPlain, WarpCopyKernel::kEightWide, WarpCopyKernel::kGathered,
          WarpCopyKernel::kGathered512, WarpCopyKernel::kPaired, WarpCopyKernel::kPaired512})
        b->Arg(static_cast<int>(k));
}
BENCHMARK(BM_CopyOfAFrameOfTurnedSprites)->Apply(Kernels)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyOfATurnedPicture)->Apply(Kernels)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
