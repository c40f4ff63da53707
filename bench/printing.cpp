// Printing a game room's picture (640 x 480, the sample room in its palette)
// with PrintBitmap through the file printer's page, written into memory: the
// whole job, the "Printing..." dialog (headless) and the PDF page included.
// Beside it the same run's zlib compress of the picture's RGB bytes, the
// deflate the page needs anyway: the job should stay within about 1.5 times
// that. A printer that rasterised the page at its own resolution would be
// far above it. The third benchmark runs the two in turn and reports their
// ratio.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "bench/target.h"
#include "devices/printing.h"
#include "platform/printer.h"
#include "testkit/game_files.h"
#include "testkit/game_state.h"
#include "testkit/test_env.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

std::vector<uint8_t> g_page;

bool MemoryDefault(platform::PrinterChoice* choice) {
    choice->name = "memory";
    return true;
}

std::unique_ptr<platform::PrinterDevice> OpenMemory(const platform::PrinterChoice& choice) {
    return platform::OpenMemoryPrinter(&g_page, choice.orientation);
}

std::vector<platform::PrinterChoice> MemoryList() {
    return {{"memory", "", platform::kPortrait}};
}

const platform::PrinterBackend kMemory = {MemoryDefault, OpenMemory, MemoryList};

struct Picture {
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> colours;
};

Picture RoomPicture() {
    Picture p;
    p.pixels.resize(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) p.pixels[static_cast<size_t>(y * kWidth + x)] = testkit::SampleRoomColourAt(x, y);
    const testkit::Bytes palette = testkit::SampleRoomPalette();
    p.colours.assign(palette.begin(), palette.end());
    return p;
}

void Setup() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    testkit::InstallTestEnvironment();
    testkit::ResetGameState();
    platform::SetPrinterBackend(&kMemory);
}

void BM_PrintBitmapToMemory(benchmark::State& state) {
    Setup();
    const Picture p = RoomPicture();
    for (auto _ : state) {
        PrintBitmap(p.pixels.data(), p.colours.data(), kWidth, kHeight);
        benchmark::DoNotOptimize(g_page.data());
    }
    state.counters["pdf_bytes"] = static_cast<double>(g_page.size());
    if (g_page.empty()) state.SkipWithError("nothing was printed");
}
BENCHMARK(BM_PrintBitmapToMemory)->Unit(benchmark::kMillisecond);

// The picture's RGB bytes and room for their deflate.
struct Reference {
    std::vector<uint8_t> rgb;
    std::vector<uint8_t> out;

    explicit Reference(const Picture& p) {
        rgb.reserve(kWidth * kHeight * 3);
        for (uint8_t index : p.pixels)
            for (int k = 0; k < 3; ++k) rgb.push_back(p.colours[3 * index + k]);
        out.resize(compressBound(static_cast<uLong>(rgb.size())));
    }

    uLongf Compress() {
        uLongf size = static_cast<uLongf>(out.size());
        compress(out.data(), &size, rgb.data(), static_cast<uLong>(rgb.size()));
        benchmark::DoNotOptimize(out.data());
        return size;
    }
};

void BM_CompressPictureRgb(benchmark::State& state) {
    Reference reference(RoomPicture());
    uLongf size = 0;
    for (auto _ : state) size = reference.Compress();
    state.counters["deflate_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_CompressPictureRgb)->Unit(benchmark::kMillisecond);

// Both of the above in turn within each iteration, so that the ratio of the
// job to the deflate comes from the same moments of a loaded machine. The
// time reported is the job's; "ratio" is the job's total time over the
// deflate's, on the thread's CPU clock and on the wall clock.
double Seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_PrintOverCompressInterleaved(benchmark::State& state) {
    Setup();
    const Picture p = RoomPicture();
    Reference reference(p);
    double printCpu = 0, compressCpu = 0, printWall = 0, compressWall = 0;
    for (auto _ : state) {
        const double cpu0 = Seconds(CLOCK_THREAD_CPUTIME_ID), wall0 = Seconds(CLOCK_MONOTONIC);
        reference.Compress();
        const double cpu1 = Seconds(CLOCK_THREAD_CPUTIME_ID), wall1 = Seconds(CLOCK_MONOTONIC);
        PrintBitmap(p.pixels.data(), p.colours.data(), kWidth, kHeight);
        benchmark::DoNotOptimize(g_page.data());
        const double cpu2 = Seconds(CLOCK_THREAD_CPUTIME_ID), wall2 = Seconds(CLOCK_MONOTONIC);
        compressCpu += cpu1 - cpu0;
        printCpu += cpu2 - cpu1;
        compressWall += wall1 - wall0;
        printWall += wall2 - wall1;
        state.SetIterationTime(wall2 - wall1);
    }
    if (g_page.empty()) state.SkipWithError("nothing was printed");
    if (compressCpu > 0) state.counters["ratio_cpu"] = printCpu / compressCpu;
    if (compressWall > 0) benchkit::ReportTarget(state, "ratio_wall", printWall / compressWall, 1.5);
}
BENCHMARK(BM_PrintOverCompressInterleaved)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
