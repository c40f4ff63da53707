// Run-length images of a whole screen (640 x 480), one literal-heavy (a
// dithered picture), one transparent-heavy (scattered sprite-like shapes over
// transparency) and one of short codes only (the cost per code), built by
// the capture encoder and drawn through DrawWizRle: plain, mirrored and with a
// remap table. Each draw is timed beside a memcpy of the same 640 x 480 bytes
// in the same run (counter vs_memcpy); the clipped draw of the bottom 10 rows
// beside the full draw (counter clipped_vs_full); the encoder in bytes/ns.
#include "gfx/wiz_image.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "bench/frame_copy_timer.h"
#include "gfx/rle_encoder.h"
#include "gfx/rle_rows.h"
#include "store/block_finder.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "testkit/small_game.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kPixels = kWidth * kHeight;
constexpr uint8_t kTransparent = 5;

using Clock = std::chrono::steady_clock;

// A dithered picture: neighbours differ (literal stretches up to the
// encoder's 64-pixel chunks), now and then a short stretch of one colour or a
// transparent pixel.
std::vector<uint8_t> LiteralHeavyPicture() {
    std::mt19937 rng(1);
    std::vector<uint8_t> p(kPixels);
    for (int i = 0; i < kPixels;) {
        const uint32_t r = rng();
        const int n = r % 40 == 0 ? 3 + static_cast<int>((r >> 8) % 4) : 1;
        const uint8_t c = (r >> 12) % 200 == 0 ? kTransparent : uint8_t(16 + (r >> 16) % 200);
        for (int k = 0; k < n && i < kPixels; ++k) p[i++] = c;
    }
    return p;
}

// No long stretch of anything: runs of one to four pixels of random colours,
// a code every few pixels (the decoders' cost per code).
std::vector<uint8_t> ShortCodesPicture() {
    std::mt19937 rng(3);
    std::vector<uint8_t> p(kPixels);
    for (int i = 0; i < kPixels;) {
        const uint32_t r = rng();
        const int n = 1 + static_cast<int>(r % 4);
        const uint8_t c = (r >> 8) % 5 == 0 ? kTransparent : uint8_t(16 + (r >> 16) % 200);
        for (int k = 0; k < n && i < kPixels; ++k) p[i++] = c;
    }
    return p;
}

// Sixty sprite-like shapes over transparency: blocks of flat colour with a
// few dithered pixels.
std::vector<uint8_t> TransparentHeavyPicture() {
    std::mt19937 rng(2);
    std::vector<uint8_t> p(kPixels, kTransparent);
    for (int shape = 0; shape < 60; ++shape) {
        const int x0 = static_cast<int>(rng() % (kWidth - 60)), y0 = static_cast<int>(rng() % (kHeight - 60));
        const int w = 10 + static_cast<int>(rng() % 50), h = 10 + static_cast<int>(rng() % 50);
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                p[y * kWidth + x] =
                    rng() % 16 ? uint8_t(30 + ((x - x0) / 8 + (y - y0) / 8) % 8) : uint8_t(rng());
    }
    return p;
}

// The picture as a compression-1 image made by the capture encoder: its rows.
std::vector<uint8_t> Capture(const std::vector<uint8_t>& picture) {
    testkit::SizeSmallGame({.images = 4, .heapKb = 8192});
    BuildWizImage(picture.data(), kWidth, kHeight, nullptr, nullptr, kWizRle, kGlobImages, 1, kTransparent);
    const uint8_t* wizd = GetWizData(kGlobImages, 1, 0);
    const RleCodes codes = GetWizRleCodes(wizd);
    std::vector<uint8_t> rows(codes.begin, codes.end);
    ResetGlobStore();
    DeinitHeap();
    return rows;
}

std::vector<uint8_t> Picture(int kind) {
    return kind == 0 ? LiteralHeavyPicture() : kind == 1 ? TransparentHeavyPicture() : ShortCodesPicture();
}

const std::vector<uint8_t>& Rows(int kind) {
    static const std::vector<uint8_t> rows[3] = {Capture(Picture(0)), Capture(Picture(1)),
                                                 Capture(Picture(2))};
    return rows[kind];
}

// Number of codes in the rows (a code and its colour or literal bytes).
double CountCodes(const std::vector<uint8_t>& rows) {
    double codes = 0;
    for (size_t at = 0; at + 2 <= rows.size();) {
        const size_t end = at + 2 + (rows[at] | (rows[at + 1] << 8));
        for (size_t p = at + 2; p < end; ++codes) {
            const uint8_t v = rows[p];
            p += (v & 1) ? 1 : (v & 2) ? 2 : 1 + (v >> 2) + 1;
        }
        at = end;
    }
    return codes;
}

const char* KindName(int kind) {
    return kind == 0 ? "literal_heavy" : kind == 1 ? "transparent_heavy" : "short_codes";
}

// mode 0 plain, 1 mirrored, 2 remap table.
void BM_DrawWizRleVersusMemcpy(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const int mode = static_cast<int>(state.range(1));
    const std::vector<uint8_t>& rows = Rows(kind);
    const RleCodes codes{rows.data(), rows.data() + rows.size()};
    std::vector<uint8_t> screen(kPixels, 1);
    uint8_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = uint8_t(255 - i);
    const int32_t flags = mode == 1 ? kWizFlagMirrorX : mode == 2 ? kWizFlagRemap : 0;
    benchkit::TimeBesideFrameCopy(
        state, "vs_memcpy",
        [&] {
            DrawWizRle(screen.data(), codes, kWidth, kHeight, 0, 0, kWidth, kHeight, nullptr, flags,
                       mode == 2 ? table : nullptr, nullptr);
        },
        [] {});
    state.SetLabel(std::string(KindName(kind)) + (mode == 0 ? " plain" : mode == 1 ? " mirrored" : " remap"));
    state.SetBytesProcessed(state.iterations() * int64_t{kPixels});
    state.counters["code_bytes"] = static_cast<double>(rows.size());
    state.counters["codes"] = CountCodes(rows);
}
BENCHMARK(BM_DrawWizRleVersusMemcpy)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The bottom 10 rows only: the rows above are passed by their count words.
void BM_DrawWizRleClippedToBottomRows(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const std::vector<uint8_t>& rows = Rows(kind);
    const RleCodes codes{rows.data(), rows.data() + rows.size()};
    std::vector<uint8_t> screen(kPixels, 1);
    const Rect bottom{0, kHeight - 10, kWidth - 1, kHeight - 1};
    double clippedSeconds = 0, fullSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        DrawWizRle(screen.data(), codes, kWidth, kHeight, 0, 0, kWidth, kHeight, &bottom, 0, nullptr,
                   nullptr);
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        DrawWizRle(screen.data(), codes, kWidth, kHeight, 0, 0, kWidth, kHeight, nullptr, 0, nullptr,
                   nullptr);
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        const double c = std::chrono::duration<double>(t1 - t0).count();
        clippedSeconds += c;
        fullSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(c);
    }
    state.SetLabel(KindName(kind));
    state.counters["clipped_vs_full"] = fullSeconds > 0 ? clippedSeconds / fullSeconds : 0;
}
BENCHMARK(BM_DrawWizRleClippedToBottomRows)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The capture of a whole screen: both encoder passes and the glob.
void BM_BuildWizImage(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const std::vector<uint8_t> picture = Picture(kind);
    testkit::SizeSmallGame({.images = 4, .heapKb = 8192});
    for (auto _ : state) {
        uint8_t* glob = BuildWizImage(picture.data(), kWidth, kHeight, nullptr, nullptr, kWizRle, kGlobImages,
                                      1, kTransparent);
        benchmark::DoNotOptimize(glob);
    }
    state.SetLabel(KindName(kind));
    state.SetBytesProcessed(state.iterations() * int64_t{kPixels});
    state.counters["bytes_per_ns"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kPixels * 1e-9, benchmark::Counter::kIsRate);
    ResetGlobStore();
    DeinitHeap();
}
BENCHMARK(BM_BuildWizImage)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
