// The warp and the turned draws through their entry points onto screen 0 (or,
// for the quarter turn of a whole screen, a bitmap it fits), each timed beside
// a memcpy of the 640 x 480 frame in the same run; the counter frame_copies
// is the draw's time in frame copies:
// - a 320 x 200 raw picture warped onto a quad turned 30 degrees (WarpImage),
// - a frame of 100 draws of a 64 x 64 run-length sprite turned 30 degrees
//   (DrawWizRotatedScaled: a buffer and a warp plan per draw),
// - a 640 x 480 run-length picture turned a quarter turn (DrawWizRotated90).
// And the frame of 100 turned sprites against the same frame drawn by pixman
// (the sprite as PIXMAN_a8r8g8b8, its transparent pixels clear, an affine
// transform turning it 30 degrees about its centre, nearest filter, OVER
// onto a 640 x 480 a8r8g8b8 image) and by SDL2's software renderer
// (SDL_RenderCopyEx of a 64 x 64 ARGB8888 texture, blended, onto a 640 x 480
// surface), the three in turn in each iteration: the counters vs_pixman and
// vs_sdl are our frame's time over theirs, the median of the iterations'
// ratios (target 0.2 each); pixman_pixels
// and sdl_pixels count the pixels of their frames that the sprites covered.
#include "gfx/warp.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/frame_copy_timer.h"
#include "bench/image_screen.h"
#include "bench/target.h"
#include "gfx/image_warp.h"
#include "gfx/palettes.h"
#include "gfx/polygons.h"
#include "gfx/virtual_screens.h"
#include "gfx/wiz_turned_draws.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "testkit/wiz_builder.h"

namespace {

constexpr uint8_t kTransparent = 5;
constexpr int kPicture = 1;  // 320 x 200 raw
constexpr int kSprite = 2;   // 64 x 64 run-length, a round figure
constexpr int kScreen = 3;   // 640 x 480 run-length

// A w x h picture of shaded colours with scattered transparent pixels; with
// round, only a disc is opaque.
std::vector<uint8_t> Picture(int w, int h, bool round) {
    std::mt19937 rng(static_cast<uint32_t>(w * h));
    std::vector<uint8_t> p(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int dx = 2 * x - w + 1, dy = 2 * y - h + 1;
            const bool outside = round && dx * dx + dy * dy > w * h;
            p[static_cast<size_t>(y) * w + x] =
                outside || rng() % 50 == 0 ? kTransparent : uint8_t(16 + (x / 3 + y / 5) % 200);
        }
    return p;
}

testkit::WizStateSpec State(int compression, int w, int h, const std::vector<uint8_t>& pixels) {
    testkit::WizStateSpec s;
    s.compression = static_cast<uint32_t>(compression);
    s.width = static_cast<uint32_t>(w);
    s.height = static_cast<uint32_t>(h);
    s.data = compression == 1 ? testkit::EncodeRleRowsForTest(pixels.data(), w, h, kTransparent)
                              : testkit::Bytes(pixels.begin(), pixels.end());
    return s;
}

void SetUpScreen() {
    benchkit::SetUpImageScreen(kTransparent);
    benchkit::InstallImage(kPicture, testkit::MakeWizImage(State(0, 320, 200, Picture(320, 200, false))));
    benchkit::InstallImage(kSprite, testkit::MakeWizImage(State(1, 64, 64, Picture(64, 64, true))));
    benchkit::InstallImage(kScreen, testkit::MakeWizImage(State(1, 640, 480, Picture(640, 480, false))));
}

// The screen's dirty strips back to clean, as the frame's copy to the window
// leaves them.
void CleanStrips() {
    SetAllStripBounds(0, 480, 0);
}

void BM_WarpTurnedPicture(benchmark::State& state) {
    SetUpScreen();
    // The picture's corners centred on the screen and turned 30 degrees.
    Point quad[4] = {{-160, -100}, {159, -100}, {159, 99}, {-160, 99}};
    RotatePoints(quad, 4, 30);
    OffsetPoints(quad, 4, 320, 240);
    benchkit::TimeBesideFrameCopy(
        state, "frame_copies",
        [&] { WarpImage(kPicture, 0, quad, 0, kTransparent, nullptr, nullptr, nullptr, nullptr); },
        CleanStrips);
    state.SetLabel("320x200 raw onto a quad turned 30 degrees");
    benchkit::TearDownImageScreen();
}
BENCHMARK(BM_WarpTurnedPicture)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_FrameOfTurnedSprites(benchmark::State& state) {
    SetUpScreen();
    benchkit::TimeBesideFrameCopy(
        state, "frame_copies",
        [] {
            for (int i = 0; i < 100; ++i)
                DrawWizRotatedScaled(kSprite, 0, (i * 61) % 600 + 20, (i * 37) % 440 + 20, 0, 30, 256,
                                     nullptr, 0, nullptr, nullptr);
        },
        CleanStrips);
    state.SetLabel("100 x 64x64 run-length turned 30 degrees");
    benchkit::TearDownImageScreen();
}
BENCHMARK(BM_FrameOfTurnedSprites)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The sprite's picture as premultiplied a8r8g8b8: each colour index as a
// grey of its own, opaque; the transparent colour clear.
std::vector<uint32_t> SpriteArgb() {
    const std::vector<uint8_t> indexes = Picture(64, 64, true);
    std::vector<uint32_t> argb(indexes.size());
    for (size_t i = 0; i < indexes.size(); ++i)
        argb[i] = indexes[i] == kTransparent ? 0u : 0xFF000000u | 0x010101u * indexes[i];
    return argb;
}

// Where the frame's 100 sprites are centred, as BM_FrameOfTurnedSprites
// draws them.
int SpriteX(int i) {
    return (i * 61) % 600 + 20;
}
int SpriteY(int i) {
    return (i * 37) % 440 + 20;
}

constexpr int kTurnedSprites = 100;
constexpr uint32_t kFrameColour = 0xFF204060u;  // what the references' frames hold before the sprites
constexpr double kTurnDegrees = 30;

// The frame drawn by pixman: each sprite composited over the box that its
// turned corners cover, the transform taking the box's pixels back to the
// sprite's.
struct PixmanFrame {
    std::vector<uint32_t> spriteBits = SpriteArgb();
    std::vector<uint32_t> frameBits = std::vector<uint32_t>(640 * 480, kFrameColour);
    pixman_image_t* sprite = nullptr;
    pixman_image_t* frame = nullptr;
    int box = 0;

    PixmanFrame() {
        sprite = pixman_image_create_bits(PIXMAN_a8r8g8b8, 64, 64, spriteBits.data(), 64 * 4);
        frame = pixman_image_create_bits(PIXMAN_a8r8g8b8, 640, 480, frameBits.data(), 640 * 4);
        const double a = kTurnDegrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
        box = static_cast<int>(std::ceil(64 * (c + s)));
        const double half = box / 2.0;
        // Source = R(-a) (destination - box centre) + sprite centre.
        pixman_transform t;
        const double m[3][3] = {{c, s, 32 - c * half - s * half}, {-s, c, 32 + s * half - c * half}, {0, 0, 1}};
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) t.matrix[r][k] = pixman_double_to_fixed(m[r][k]);
        pixman_image_set_transform(sprite, &t);
        pixman_image_set_filter(sprite, PIXMAN_FILTER_NEAREST, nullptr, 0);
    }
    ~PixmanFrame() {
        pixman_image_unref(sprite);
        pixman_image_unref(frame);
    }
    void Draw() {
        for (int i = 0; i < kTurnedSprites; ++i)
            pixman_image_composite32(PIXMAN_OP_OVER, sprite, nullptr, frame, 0, 0, 0, 0, SpriteX(i) - box / 2,
                                     SpriteY(i) - box / 2, box, box);
        benchmark::DoNotOptimize(frameBits.data());
    }
};

// The frame drawn by SDL2's software renderer into a surface of its own.
struct SdlFrame {
    std::vector<uint32_t> spriteBits = SpriteArgb();
    SDL_Surface* frame = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* sprite = nullptr;

    SdlFrame() {
        frame = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!frame) return;
        SDL_FillRect(frame, nullptr, kFrameColour);
        renderer = SDL_CreateSoftwareRenderer(frame);
        SDL_Surface* picture =
            SDL_CreateRGBSurfaceWithFormatFrom(spriteBits.data(), 64, 64, 32, 64 * 4, SDL_PIXELFORMAT_ARGB8888);
        if (renderer && picture) sprite = SDL_CreateTextureFromSurface(renderer, picture);
        if (picture) SDL_FreeSurface(picture);
        if (sprite) SDL_SetTextureBlendMode(sprite, SDL_BLENDMODE_BLEND);
    }
    ~SdlFrame() {
        if (sprite) SDL_DestroyTexture(sprite);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (frame) SDL_FreeSurface(frame);
    }
    bool Ready() const { return sprite != nullptr; }
    void Draw() {
        for (int i = 0; i < kTurnedSprites; ++i) {
            const SDL_Rect to{SpriteX(i) - 32, SpriteY(i) - 32, 64, 64};
            SDL_RenderCopyEx(renderer, sprite, nullptr, &to, kTurnDegrees, nullptr, SDL_FLIP_NONE);
        }
        SDL_RenderFlush(renderer);
        benchmark::DoNotOptimize(frame->pixels);
    }
};

void BM_TurnedSpritesVersusPixmanAndSdl(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    constexpr double kTarget = 0.2;
    SetUpScreen();
    PixmanFrame pixman;
    SdlFrame sdl;
    if (!sdl.Ready()) {
        state.SkipWithError((std::string("SDL's software renderer: ") + SDL_GetError()).c_str());
        benchkit::TearDownImageScreen();
        return;
    }
    double ours = 0, theirs[2] = {0, 0};
    std::vector<double> ratios[2];
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kTurnedSprites; ++i)
            DrawWizRotatedScaled(kSprite, 0, SpriteX(i), SpriteY(i), 0, static_cast<int32_t>(kTurnDegrees), 256,
                                 nullptr, 0, nullptr, nullptr);
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        pixman.Draw();
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        sdl.Draw();
        benchmark::ClobberMemory();
        const auto t3 = Clock::now();
        const double o = std::chrono::duration<double>(t1 - t0).count();
        const double p = std::chrono::duration<double>(t2 - t1).count();
        const double q = std::chrono::duration<double>(t3 - t2).count();
        ours += o;
        theirs[0] += p;
        theirs[1] += q;
        ratios[0].push_back(o / p);
        ratios[1].push_back(o / q);
        state.SetIterationTime(o);
        CleanStrips();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_us"] = ours / n * 1e6;
    state.counters["pixman_us"] = theirs[0] / n * 1e6;
    state.counters["sdl_us"] = theirs[1] / n * 1e6;
    const double vsPixman = benchkit::Median(ratios[0]), vsSdl = benchkit::Median(ratios[1]);
    const auto covered = [](const uint32_t* pixels) {
        int n = 0;
        for (int i = 0; i < 640 * 480; ++i) n += pixels[i] != kFrameColour;
        return n;
    };
    state.counters["pixman_pixels"] = covered(pixman.frameBits.data());
    state.counters["sdl_pixels"] = covered(static_cast<const uint32_t*>(sdl.frame->pixels));
    state.counters["vs_pixman"] = vsPixman;
    state.counters["vs_sdl"] = vsSdl;
    state.counters["target"] = kTarget;
    state.SetLabel("100 x 64x64 turned 30 degrees; " + benchkit::TargetText("vs_pixman", vsPixman, kTarget) + "; " +
                   benchkit::TargetText("vs_sdl", vsSdl, kTarget));
    benchkit::TearDownImageScreen();
}
BENCHMARK(BM_TurnedSpritesVersusPixmanAndSdl)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_QuarterTurnOfAScreen(benchmark::State& state) {
    SetUpScreen();
    std::vector<uint8_t> turned(480 * 640, 0);
    const BitmapRef target{turned.data(), 480, 640};
    benchkit::TimeBesideFrameCopy(
        state, "frame_copies",
        [&] { DrawWizRotated90(kScreen, 0, 0, 0, 0, 90, 256, nullptr, 0, &target, nullptr); }, [] {});
    state.SetLabel("640x480 run-length turned onto a 480x640 bitmap");
    benchkit::TearDownImageScreen();
}
BENCHMARK(BM_QuarterTurnOfAScreen)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
