// The raw and query kernels on a whole 640 x 480 frame, each timed beside a
// memcpy of the same 640 x 480 bytes in the same run (counter vs_memcpy):
// DrawRawImage of a picture a quarter transparent (in runs of 8 to 40
// pixels), plain and mirrored, through a remap table and through a mixing
// table; the quarter turn of a 480 x 640 source onto the frame; and
// RleGetPixel on the last row of a 640 x 480 run-length image, repeated as
// the hit tests and pixel reads at the mouse repeat it (the row index checks
// the count words of the 479 rows above), and on an image the index has not
// seen (it walks them, without a target). Targets, in frame copies: the
// mirrored draw 4, the remap table 4, the mixing table 8, the pixel read
// 0.1.
// The mixing table is timed on two pictures: one of runs of one colour, the
// form of the shadows and translucent shapes drawn through such tables (the
// target applies to it), and the dithered one, each pixel a new colour, its
// worst case.
#include "gfx/pixel_kernels.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/target.h"
#include "gfx/rle_row_index.h"
#include "gfx/rle_rows.h"
#include "testkit/wiz_builder.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kPixels = kWidth * kHeight;
constexpr uint8_t kTransparent = 5;

using Clock = std::chrono::steady_clock;

enum Case { kPlain, kMirrored, kRemap, kTable, kTurn, kLastRowPixel, kTableRuns, kLastRowPixelFirstRead };

// A case's target in frame copies; 0 for none.
double CaseTarget(int c) {
    switch (c) {
        case kMirrored:
        case kRemap:
            return 4;
        case kTableRuns:
            return 8;
        case kLastRowPixel:
            return 0.1;
        default:
            return 0;
    }
}

// Dithered colours, a quarter of the pixels transparent in runs.
std::vector<uint8_t> QuarterTransparentPicture() {
    std::mt19937 rng(7);
    std::vector<uint8_t> p(kPixels);
    for (int i = 0; i < kPixels;) {
        const int n = 8 + static_cast<int>(rng() % 33);
        const bool clear = rng() % 4 == 0;
        for (int k = 0; k < n && i < kPixels; ++k) p[i++] = clear ? kTransparent : uint8_t(16 + rng() % 200);
    }
    return p;
}

// The same runs, each of one colour.
std::vector<uint8_t> RunsOfOneColourPicture() {
    std::mt19937 rng(7);
    std::vector<uint8_t> p(kPixels);
    for (int i = 0; i < kPixels;) {
        const int n = 8 + static_cast<int>(rng() % 33);
        const uint8_t colour = rng() % 4 == 0 ? kTransparent : uint8_t(16 + rng() % 200);
        for (int k = 0; k < n && i < kPixels; ++k) p[i++] = colour;
    }
    return p;
}

const char* CaseName(int c) {
    static const char* const names[] = {"DrawRawImage transparent",
                                        "DrawRawImage transparent mirrored",
                                        "DrawRawImage remap",
                                        "DrawRawImage table, dithered",
                                        "DrawRawRotatedOpaque 480x640",
                                        "RleGetPixel last row",
                                        "DrawRawImage table, runs of one colour",
                                        "RleGetPixel last row, image not read before"};
    return names[c];
}

void BM_PixelKernelVersusMemcpy(benchmark::State& state) {
    const int c = static_cast<int>(state.range(0));
    const std::vector<uint8_t> picture =
        c == kTableRuns ? RunsOfOneColourPicture() : QuarterTransparentPicture();
    const std::vector<uint8_t> rows =
        c == kLastRowPixel || c == kLastRowPixelFirstRead
            ? testkit::EncodeRleRowsForTest(picture.data(), kWidth, kHeight, kTransparent)
            : std::vector<uint8_t>{};
    const RleCodes codes{rows.data(), rows.data() + rows.size()};
    std::vector<uint8_t> screen(kPixels, 1), copy(kPixels, 2), remap(256), mix(65536);
    for (int i = 0; i < 256; ++i) remap[i] = uint8_t(255 - i);
    for (size_t i = 0; i < mix.size(); ++i) mix[i] = uint8_t((i >> 8) + i);
    const BitmapRef to{screen.data(), kWidth, kHeight};
    const BitmapRef turned{const_cast<uint8_t*>(picture.data()), kHeight, kWidth};  // 480 x 640
    int32_t sink = 0;
    double kernelSeconds = 0, copySeconds = 0;
    for (auto _ : state) {
        if (c == kLastRowPixelFirstRead) ResetRleRowIndex();
        const auto t0 = Clock::now();
        switch (c) {
            case kPlain:
            case kMirrored:
                DrawRawImage(screen.data(), picture.data(), kWidth, kHeight, 0, 0, kWidth, kHeight, nullptr,
                             c == kMirrored ? kWizFlagMirrorX : 0, nullptr, kTransparent);
                break;
            case kRemap:
                DrawRawImage(screen.data(), picture.data(), kWidth, kHeight, 0, 0, kWidth, kHeight, nullptr,
                             kWizFlagRemap, remap.data(), -1);
                break;
            case kTable:
            case kTableRuns:
                DrawRawImage(screen.data(), picture.data(), kWidth, kHeight, 0, 0, kWidth, kHeight, nullptr,
                             0, mix.data(), -1);
                break;
            case kTurn:
                DrawRawRotatedOpaque(to, 0, 0, turned, nullptr, nullptr, false, false);
                break;
            case kLastRowPixel:
            case kLastRowPixelFirstRead:
                sink += RleGetPixel(codes, kWidth - 1, kHeight - 1, kWidth, kHeight, -1);
                break;
        }
        benchmark::DoNotOptimize(sink);
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        std::memcpy(copy.data(), picture.data(), kPixels);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        const double k = std::chrono::duration<double>(t1 - t0).count();
        kernelSeconds += k;
        copySeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(k);
    }
    state.counters["memcpy_us"] = copySeconds / static_cast<double>(state.iterations()) * 1e6;
    const double ratio = copySeconds > 0 ? kernelSeconds / copySeconds : 0;
    const double target = CaseTarget(c);
    if (target > 0) {
        benchkit::ReportTarget(state, "vs_memcpy", ratio, target, CaseName(c));
    } else {
        state.SetLabel(CaseName(c));
        state.counters["vs_memcpy"] = ratio;
    }
}
BENCHMARK(BM_PixelKernelVersusMemcpy)
    ->DenseRange(kPlain, kLastRowPixelFirstRead)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
