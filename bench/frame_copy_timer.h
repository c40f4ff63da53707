// Timing a piece of drawing beside a reference in the same iteration (a
// memcpy of the 640 x 480 frame, or another plain piece of work), so that
// the figure is a ratio that holds from one machine to the next: the counter
// given gets the drawing's time in references.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace benchkit {

inline constexpr int kFramePixels = 640 * 480;

// Runs draw() once per iteration as the iteration's (manual) time and
// reference() after it; afterwards() runs outside the timing. The counter
// referenceCounter gets the reference's mean time in microseconds,
// ratioCounter the drawing's time in references.
template <typename Draw, typename Reference, typename After>
void TimeBeside(benchmark::State& state, const char* ratioCounter, const char* referenceCounter, Draw draw,
                Reference reference, After afterwards) {
    using Clock = std::chrono::steady_clock;
    double drawSeconds = 0, referenceSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        draw();
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        reference();
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        const double d = std::chrono::duration<double>(t1 - t0).count();
        drawSeconds += d;
        referenceSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(d);
        afterwards();
    }
    state.counters[referenceCounter] = referenceSeconds / static_cast<double>(state.iterations()) * 1e6;
    state.counters[ratioCounter] = referenceSeconds > 0 ? drawSeconds / referenceSeconds : 0;
}

// TimeBeside with a frame copy as the reference.
template <typename Draw, typename After>
void TimeBesideFrameCopy(benchmark::State& state, const char* ratioCounter, Draw draw, After afterwards) {
    std::vector<uint8_t> copy(kFramePixels, 2), source(kFramePixels, 3);
    TimeBeside(
        state, ratioCounter, "memcpy_us", draw,
        [&] {
            std::memcpy(copy.data(), source.data(), kFramePixels);
            benchmark::DoNotOptimize(copy.data());
        },
        afterwards);
}

}  // namespace benchkit
