// UpdateVideo of a 640 x 480 clip into screen 0, timed beside a memcpy of
// the frame in the same run (counter vs_memcpy): the copy into the screen,
// the search for what changed and the marking of the dirty strips. The
// frames come from a source that has them ready, two pictures in turn, so
// that no decoding is in the time: one where nothing changes, one where a
// 160 x 120 block moves, one where every pixel changes. The libav decode of
// a generated clip (PNG frames) is timed on its own line.
#include "devices/video.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/frame_copy_timer.h"
#include "gfx/palettes.h"
#include "gfx/virtual_screens.h"
#include "platform/video_clip.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "testkit/clip_writer.h"
#include "testkit/game_state.h"
#include "testkit/small_game.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kPixels = benchkit::kFramePixels;

// Picture k (0 or 1) of a change pattern: 0 both alike, 1 a 160 x 120 block
// in a different place, 2 every pixel different.
std::vector<uint8_t> Picture(int pattern, int k) {
    std::vector<uint8_t> p(kPixels);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) p[y * kWidth + x] = static_cast<uint8_t>((x / 4 + y / 4) & 0x7F);
    if (pattern == 1) {
        const int x0 = k ? 300 : 280, y0 = k ? 200 : 190;
        for (int y = y0; y < y0 + 120; ++y) std::memset(p.data() + y * kWidth + x0, 0xC0, 160);
    } else if (pattern == 2 && k) {
        for (uint8_t& v : p) v ^= 0x80;
    }
    return p;
}

// Hands out the two pictures in turn, without end. The buffer it is given
// back holds the picture of two frames before, which is the one due again:
// after the first two frames nothing is copied.
class ReadySource final : public platform::ClipSource {
public:
    explicit ReadySource(int pattern) : pictures_{Picture(pattern, 0), Picture(pattern, 1)} {
        for (int c = 0; c < 256; ++c)
            palette_[3 * c] = palette_[3 * c + 1] = palette_[3 * c + 2] = uint8_t(c);
    }
    int32_t Width() const override { return kWidth; }
    int32_t Height() const override { return kHeight; }
    int32_t FrameCount() const override { return INT32_MAX; }
    bool ReadFrame(std::vector<uint8_t>& pixels, uint8_t* palette) override {
        if (next_ < 2) pixels = pictures_[next_];
        ++next_;
        std::memcpy(palette, palette_, sizeof palette_);
        return true;
    }

private:
    std::vector<uint8_t> pictures_[2];
    uint8_t palette_[platform::kClipPaletteBytes];
    int64_t next_ = 0;
};

class ReadyLibrary final : public platform::VideoLibrary {
public:
    int pattern = 0;
    bool Available() override { return true; }
    std::unique_ptr<platform::ClipSource> Open(const std::string&) override {
        return std::make_unique<ReadySource>(pattern);
    }
};

void SetUpScreens() {
    testkit::ResetGameState();
    testkit::SizeSmallGame({.variables = 256, .roomLocalVariables = 16, .images = 4, .heapKb = 4096});
    SetupVirtualScreens(0, 0, kWidth, kHeight);
}

const char* PatternName(int pattern) {
    return pattern == 0 ? "no change" : pattern == 1 ? "160x120 block moves" : "every pixel changes";
}

void BM_UpdateVideoVersusMemcpy(benchmark::State& state) {
    const int pattern = static_cast<int>(state.range(0));
    SetUpScreens();
    ReadyLibrary library;
    library.pattern = pattern;
    platform::SetVideoLibrary(&library);
    LoadSmackerLibrary();
    OpenVideo("ready", kVideoToScreen, 0);
    // The first two frames fill the source's buffers.
    UpdateVideo();
    UpdateVideo();
    benchkit::TimeBesideFrameCopy(
        state, "vs_memcpy", [] { UpdateVideo(); },
        // The screen's dirty strips back to clean, as the frame's copy to the
        // window leaves them.
        [] { SetAllStripBounds(0, kHeight, 0); });
    state.SetLabel(PatternName(pattern));
    ResetVideo();
    platform::SetVideoLibrary(nullptr);
    testkit::ResetGameState();
}
BENCHMARK(BM_UpdateVideoVersusMemcpy)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The libav decode of a 640 x 480 clip of PNG frames (a block moving over a
// pattern), frame by frame through UpdateVideo, per frame.
void BM_LibavDecodeAndUpdate(benchmark::State& state) {
    constexpr int kFrames = 20;
    const std::string path = "/tmp/brelt_bench_clip_" + std::to_string(getpid()) + ".nut";
    testkit::ClipWriterSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    std::vector<uint8_t> palette(platform::kClipPaletteBytes);
    for (int c = 0; c < 256; ++c) palette[3 * c] = palette[3 * c + 1] = palette[3 * c + 2] = uint8_t(c);
    for (int k = 0; k < kFrames; ++k) spec.frames.push_back({Picture(1, k & 1), palette});
    if (!testkit::WriteClip(path, spec)) {
        state.SkipWithError("the clip could not be written");
        return;
    }
    SetUpScreens();
    LoadSmackerLibrary();
    int64_t frames = 0;
    for (auto _ : state) {
        OpenVideo(path.c_str(), kVideoToScreen, 0);
        while (IsVideoPlaying()) {
            UpdateVideo();
            ++frames;
        }
    }
    state.SetLabel("PNG frames in NUT, per clip of 20");
    state.counters["seconds_per_frame"] = benchmark::Counter(
        static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    ResetVideo();
    testkit::ResetGameState();
    std::remove(path.c_str());
}
BENCHMARK(BM_LibavDecodeAndUpdate)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
