// Timing a piece of drawing beside a memcpy of the 640 x 480 frame in the
// same iteration, so that the figure is a ratio that holds from one machine
// to the next: the counter given gets the drawing's time in frame copies.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace benchkit {

inline constexpr int kFramePixels = 640 * 480;

// Runs draw() once per iteration as the iteration's (manual) time and a
// frame copy after it; afterwards() runs outside the timing.
template <typename Draw, typename After>
void TimeBesideFrameCopy(benchmark::State& state, const char* ratioCounter, Draw draw, After afterwards) {
    using Clock = std::chrono::steady_clock;
    std::vector<uint8_t> copy(kFramePixels, 2), source(kFramePixels, 3);
    double drawSeconds = 0, copySeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        draw();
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
        afterwards();
    }
    state.counters["memcpy_us"] = copySeconds / static_cast<double>(state.iterations()) * 1e6;
    state.counters[ratioCounter] = copySeconds > 0 ? drawSeconds / copySeconds : 0;
}

}  // namespace benchkit
