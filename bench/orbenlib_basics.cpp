// The image library's hot paths, each timed beside a reference in the same
// run (the counter "references": the path's time in references):
// - RAWBITM_Blit of a 640 x 480 picture into a 640-wide bitmap, beside a
//   memcpy of the picture's 307,200 bytes to another buffer: one block copy,
//   so about 1;
// - RAWBITM_CopyRectMirrored of the same, mirrored left-right, beside that
//   memcpy: a 32-byte shuffle per 32 pixels;
// - TOOLFILE_ReadByte over a cached 1 MB file, beside a byte-at-a-time loop
//   over the same bytes in memory; every byte goes through DoNotOptimize in
//   both loops, so that neither is vectorised.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Libs/Orbenlib/raw_bitmap.h"
#include "Libs/Orbenlib/toolfile.h"
#include "bench/frame_copy_timer.h"
#include "bench/target.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

RawBitmap* Picture() {
    RawBitmap* b = RAWBITM_New(kWidth, kHeight);
    for (int i = 0; i < b->size; ++i) b->pixels[i] = uint8_t(i * 13 + i / kWidth);
    return b;
}

// The reference: a memcpy of the picture's own 307,200 bytes into a buffer
// of the same size.
template <typename Draw>
void TimeBesidePictureCopy(benchmark::State& state, const RawBitmap* src, Draw draw) {
    std::vector<uint8_t> copy(size_t(src->size), 1);
    benchkit::TimeBeside(
        state, "references", "memcpy_us", draw,
        [&] {
            std::memcpy(copy.data(), src->pixels, size_t(src->size));
            benchmark::DoNotOptimize(copy.data());
        },
        [] {});
}

void BM_Blit(benchmark::State& state) {
    RawBitmap* src = Picture();
    RawBitmap* dst = RAWBITM_New(kWidth, kHeight);
    TimeBesidePictureCopy(state, src, [&] { RAWBITM_Blit(dst, 0, 0, src); });
    // One block copy: at least 0.9 times memcpy's speed.
    const double references = state.counters["references"];
    benchkit::ReportTargetAtLeast(state, "speed_vs_memcpy", references > 0 ? 1 / references : 0, 0.9);
    RAWBITM_Free(src);
    RAWBITM_Free(dst);
}
BENCHMARK(BM_Blit)->UseManualTime();

void BM_CopyRectMirrored(benchmark::State& state) {
    RawBitmap* src = Picture();
    RawBitmap* dst = RAWBITM_New(kWidth, kHeight);
    const TOOLRECT dstRect = {0, 0, kWidth - 1, kHeight - 1};
    const TOOLRECT srcRect = {kWidth - 1, 0, 0, kHeight - 1};
    TimeBesidePictureCopy(state, src, [&] { RAWBITM_CopyRectMirrored(dst, &dstRect, src, &srcRect); });
    benchkit::ReportTarget(state, "references", state.counters["references"], 3);
    RAWBITM_Free(src);
    RAWBITM_Free(dst);
}
BENCHMARK(BM_CopyRectMirrored)->UseManualTime();

void BM_ReadByte(benchmark::State& state) {
    constexpr int kSize = 1 << 20;
    std::vector<uint8_t> bytes(kSize);
    for (int i = 0; i < kSize; ++i) bytes[i] = uint8_t(i * 7 + (i >> 9));
    const std::string path =
        (std::filesystem::temp_directory_path() / ("orbenlib_bench_" + std::to_string(getpid()) + ".bin")).string();
    FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    TOOLFILE* file = TOOLFILE_Open(path.c_str(), "rb");
    if (!file) {
        state.SkipWithError("the file did not open");
        return;
    }
    benchkit::TimeBeside(
        state, "references", "byte_loop_us",
        [&] {
            TOOLFILE_Seek(file, 0, 0);
            for (int i = 0; i < kSize; ++i) {
                uint8_t b = TOOLFILE_ReadByte(file);
                benchmark::DoNotOptimize(b);
            }
        },
        [&] {
            // Read through a volatile pointer so that each byte is loaded:
            // gcc otherwise hands DoNotOptimize the byte's own place in the
            // buffer as its memory operand, and the loop reads nothing.
            const volatile uint8_t* p = bytes.data();
            for (int i = 0; i < kSize; ++i) {
                uint8_t b = p[i];
                benchmark::DoNotOptimize(b);
            }
        },
        [] {});
    benchkit::ReportTarget(state, "references", state.counters["references"], 2);
    TOOLFILE_Close(file);
    std::remove(path.c_str());
}
BENCHMARK(BM_ReadByte)->UseManualTime();

}  // namespace
