// A full redraw of a room picture: 80 strips x 480 rows through the strip
// engine (decode into the background buffer, one box copy to the screen) for
// each codec family, and the whole-room step-coded bitmap, each set against
// a memcpy of the 640 x 480 frame timed in the same run (counter vs_memcpy)
// and with the compressed bytes read per nanosecond (counter bytes_per_ns);
// each for two pictures (second argument, see Picture).
#include "gfx/room_strips.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "gfx/room_redraw.h"
#include "gfx/virtual_screens.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "store/room.h"
#include "testkit/block_writer.h"
#include "testkit/game_state.h"
#include "testkit/small_game.h"
#include "testkit/strip_encoders.h"

namespace {

using testkit::Bytes;

constexpr int kRows = 480;
constexpr int kStrips = 80;
constexpr int kFrameBytes = 640 * kRows;
// "IM00" follows the glob header and "RMIH".
constexpr int kIm00Offset = 18;

// Two pictures. Bands: broad bands of slowly changing colour with a spike of
// detail every 11th pixel; so regular that the decoders' branches learn it.
// Painted: ramps of shades across regions with hard edges between them,
// dithered (a quarter of the pixels one shade up, at random) and with
// scattered detail pixels of any colour, as painted room art has; its codes
// mix zero runs, small steps and literals without a pattern.
enum Picture { kBands, kPainted };

uint32_t Hash(int x, int y) {
    uint32_t h = static_cast<uint32_t>(x) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0xC2B2AE3Du;
    return h ^ (h >> 13);
}

uint8_t Pixel(Picture picture, int x, int y) {
    if (picture == kBands)
        return static_cast<uint8_t>(16 + (y / 6) + ((x / 24) & 3) + ((x * 7 + y * 13) % 11 == 0 ? 5 : 0));
    const uint32_t h = Hash(x, y);
    if ((h >> 8) % 23 == 0) return static_cast<uint8_t>(h >> 16);
    const int region = (x / 96 + y / 80) % 5;
    const int shade = (y % 80) / 10 + (x % 96) / 24;
    return static_cast<uint8_t>(32 * region + 8 + shade + ((h & 3) == 0 ? 1 : 0));
}

std::vector<uint8_t> StripPixels(Picture picture, int s) {
    std::vector<uint8_t> p;
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < 8; ++x) p.push_back(Pixel(picture, s * 8 + x, y));
    return p;
}

Bytes EncodeStrip(Picture picture, int method, int s) {
    const std::vector<uint8_t> p = StripPixels(picture, s);
    if (method == 1 || method == 149)
        return testkit::Strip(static_cast<uint8_t>(method), Bytes(p.begin(), p.end()));
    if (method == 9) return testkit::Strip(9, testkit::EncodeByteRle(p));
    if (method == 18)
        return testkit::Strip(18, testkit::EncodeDelta(testkit::StripPixelsInColumns(p, kRows), 8));
    if (method == 28) return testkit::Strip(28, testkit::EncodeDelta(p, 8));
    if (method == 68) return testkit::Strip(68, testkit::EncodeRunCodec(p, 8));
    return testkit::Strip(static_cast<uint8_t>(method), testkit::EncodeStepCodec(p, 8));
}

// The room image glob of a picture (method 0: the whole-room bitmap).
Bytes RoomImage(Picture picture, int method, size_t* compressed) {
    std::vector<Bytes> children;
    if (method == 0) {
        std::vector<uint8_t> p;
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < 640; ++x) p.push_back(Pixel(picture, x, y));
        Bytes bmap{138};
        testkit::Append(bmap, testkit::EncodeStepCodec(p, 8));
        *compressed = bmap.size();
        children.push_back(testkit::MakeBlock("BMAP", bmap));
    } else {
        std::vector<Bytes> strips;
        *compressed = 0;
        for (int s = 0; s < kStrips; ++s) {
            strips.push_back(EncodeStrip(picture, method, s));
            *compressed += strips.back().size();
        }
        children.push_back(testkit::MakeSmap(strips));
    }
    return testkit::MakeContainer(
        "RMIM", {testkit::MakeBlock("RMIH", {0, 0}), testkit::MakeContainer("IM00", children)});
}

void SetUpRoom(const Bytes& image) {
    testkit::ResetGameState();
    testkit::SizeSmallGame({.variables = 256, .roomLocalVariables = 16, .rooms = 2, .heapKb = 8192});
    SetupVirtualScreens(0, 0, 640, kRows);
    uint8_t* p = AllocateGlob(kGlobRoomImage, 1, static_cast<int32_t>(image.size()));
    std::memcpy(p, image.data(), image.size());
    SetCurrentRoom(1);
    SetRoomSize(640, kRows);
    SetRoomImageOffset(kIm00Offset);
    SetupZPlaneBuffer();
}

// Nanoseconds of one memcpy of the frame, the best of several rounds.
double MemcpyFrameNs() {
    std::vector<uint8_t> a(kFrameBytes, 1), b(kFrameBytes);
    double best = 1e18;
    for (int round = 0; round < 5; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        constexpr int kCopies = 200;
        for (int i = 0; i < kCopies; ++i) {
            std::memcpy(b.data(), a.data(), kFrameBytes);
            benchmark::DoNotOptimize(b.data());
            benchmark::ClobberMemory();
        }
        const double ns =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        best = std::min(best, ns / kCopies);
    }
    return best;
}

void BM_FullRedraw(benchmark::State& state) {
    const int method = static_cast<int>(state.range(0));
    const Picture picture = static_cast<Picture>(state.range(1));
    size_t compressed = 0;
    SetUpRoom(RoomImage(picture, method, &compressed));
    const double copyNs = MemcpyFrameNs();
    int64_t frames = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (method == 0) {
            SetFullRedraw();
            DrawRoomBitmap();
        } else {
            DrawRoomStripsFrom(0, kStrips);
        }
        benchmark::ClobberMemory();
        ++frames;
    }
    const double ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / frames;
    state.counters["vs_memcpy"] = ns / copyNs;
    state.counters["bytes_per_ns"] = static_cast<double>(compressed) / ns;
    state.counters["compressed"] = static_cast<double>(compressed);
    state.SetLabel((method == 0 ? "whole-room step bitmap 138" : "strip method " + std::to_string(method)) +
                   (picture == kBands ? ", bands" : ", painted"));
    testkit::ResetGameState();
}

}  // namespace

BENCHMARK(BM_FullRedraw)->ArgsProduct({{1, 149, 9, 18, 28, 68, 138, 0}, {kBands, kPainted}});
