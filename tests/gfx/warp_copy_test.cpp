// The paired copies (two texels a gather, from the source's rows in pairs,
// with AVX2 and with AVX-512) against the plain one on the same spans: the spans of scaled, turned and
// mirrored quads, steps above and below a texel, clipped and not, every kind
// of transparent colour, in both fixed-point builds.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "core/build_profile.h"
#include "gfx/warp.h"
#include "testkit/game_state.h"

namespace {

// The paired copies this processor has.
std::vector<WarpCopyKernel> PairedKernels() {
    std::vector<WarpCopyKernel> kernels;
    for (const WarpCopyKernel k : {WarpCopyKernel::kPaired, WarpCopyKernel::kPaired512})
        if (IsWarpCopyKernelAvailable(k)) kernels.push_back(k);
    return kernels;
}

// The corners of a w x h box scaled by sx, sy, turned by degrees and centred
// on (cx, cy), in the order of the source's corners.
std::vector<Point> Box(int32_t w, int32_t h, double sx, double sy, double degrees, double cx, double cy) {
    const double r = degrees * 3.14159265358979 / 180.0, c = std::cos(r), s = std::sin(r);
    const double xs[4] = {-w / 2.0, w / 2.0, w / 2.0, -w / 2.0},
                 ys[4] = {-h / 2.0, -h / 2.0, h / 2.0, h / 2.0};
    std::vector<Point> q;
    for (int i = 0; i < 4; ++i)
        q.push_back(Point{static_cast<int32_t>(std::lround(cx + sx * xs[i] * c - sy * ys[i] * s)),
                          static_cast<int32_t>(std::lround(cy + sy * ys[i] * c + sx * xs[i] * s))});
    return q;
}

class WarpCopyTest : public testing::TestWithParam<BuildId> {
protected:
    void SetUp() override {
        testkit::ResetGameState();
        SelectBuild(GetParam());
    }
    void TearDown() override {
        testkit::ResetGameState();
        SelectBuild(BuildId::k99r);
    }

    // Copies the plan of src onto a dw x dh bitmap of random colours (under)
    // through the plain copy, the paired one and the one the entry point
    // picks, for each transparent colour, and expects the same pixels.
    static void ExpectLikePlain(const BitmapRef& src, const std::vector<Point>& quad, int32_t dw, int32_t dh,
                                const Rect* clip, uint32_t seed) {
        std::mt19937 rng(seed);
        std::vector<uint8_t> under(static_cast<size_t>(dw) * dh);
        for (uint8_t& p : under) p = static_cast<uint8_t>(rng());
        const Point corners[4] = {
            {0, 0}, {src.width - 1, 0}, {src.width - 1, src.height - 1}, {0, src.height - 1}};
        WarpPlan* plan = BuildWarpSpans(BitmapRef{under.data(), dw, dh}, src, quad.data(), corners, 4, clip);
        ASSERT_NE(plan, nullptr);
        for (const int32_t key : {-1, 0, 255, 256, static_cast<int32_t>(src.pixels[0])}) {
            std::vector<uint8_t> plain = under, picked = under;
            CopyWarpSpansWithKernel(WarpCopyKernel::kPlain, plain.data(), src, plan->spans, plan->spanCount,
                                    key);
            for (const WarpCopyKernel kernel : PairedKernels()) {
                std::vector<uint8_t> paired = under;
                CopyWarpSpansWithKernel(kernel, paired.data(), src, plan->spans, plan->spanCount, key);
                ASSERT_EQ(paired, plain) << "key " << key << " kernel " << static_cast<int>(kernel);
            }
            CopyWarpSpansTransparent(picked.data(), src, plan->spans, plan->spanCount, key);
            ASSERT_EQ(picked, plain) << "key " << key;
        }
        FreeWarpPlan(plan);
    }
};

TEST_P(WarpCopyTest, ThePairedCopiesWriteWhatThePlainCopyWrites) {
    if (PairedKernels().empty()) GTEST_SKIP() << "no AVX2 here";
    std::mt19937 rng(17);
    const auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * (rng() % 10001) / 10000.0; };
    // Widths around the row copy's 64-byte blocks, a source beyond the
    // scratch memory's limit (copied without the pairs), and random ones.
    struct Size {
        int32_t w, h;
    };
    std::vector<Size> sizes{{1, 1},   {1, 40}, {40, 1},  {2, 2},   {63, 9},
                            {64, 64}, {65, 7}, {128, 3}, {129, 30}};
    sizes.push_back({1500, 400});
    for (int i = 0; i < 30; ++i)
        sizes.push_back({1 + static_cast<int32_t>(rng() % 150), 1 + static_cast<int32_t>(rng() % 90)});
    for (const Size sz : sizes) {
        std::vector<uint8_t> pixels(static_cast<size_t>(sz.w) * sz.h);
        for (uint8_t& p : pixels) p = rng() % 4 ? static_cast<uint8_t>(rng()) : 0;
        const BitmapRef src{pixels.data(), sz.w, sz.h};
        const int32_t dw = 400, dh = 300;
        // Scales of a texel a pixel exactly (the steps' limit), around it and
        // well to either side, each way; right angles, mirrors and any angle.
        const double scales[] = {1.0, 1.0, -1.0, 0.98, 1.02, 1.5, 3.0, 0.7, 0.3, uniform(0.5, 4.0)};
        for (int round = 0; round < 12; ++round) {
            const double sx = scales[rng() % std::size(scales)];
            const double sy = round % 3 ? sx : scales[rng() % std::size(scales)];
            const double degrees = round % 4 == 0 ? 90.0 * (rng() % 4) : uniform(-360.0, 360.0);
            const std::vector<Point> quad =
                round % 5 == 4
                    ? std::vector<Point>{{0, 0}, {sz.w - 1, 0}, {sz.w - 1, sz.h - 1}, {0, sz.h - 1}}
                    : Box(sz.w, sz.h, sx, sy, degrees, uniform(0, dw), uniform(0, dh));
            const Rect clip{static_cast<int32_t>(rng() % dw) - 50, static_cast<int32_t>(rng() % dh) - 50,
                            static_cast<int32_t>(rng() % dw) + 50, static_cast<int32_t>(rng() % dh) + 50};
            SCOPED_TRACE(testing::Message() << sz.w << " x " << sz.h << " scale " << sx << "," << sy
                                            << " turned " << degrees << " round " << round);
            ExpectLikePlain(src, quad, dw, dh, round % 2 ? &clip : nullptr, rng());
        }
    }
}

// Spans made directly, every texel inside the source: steps of exactly a
// texel either way, none, just under a texel, anything in between, and beyond
// a texel (those take the gathered copy); lengths around the 32-pixel blocks;
// spans starting and ending at the source's edges.
TEST_P(WarpCopyTest, SpansOfStepsUpToATexelAndBeyond) {
    if (PairedKernels().empty()) GTEST_SKIP() << "no AVX2 here";
    std::mt19937 rng(23);
    const int64_t one = int64_t{1} << WarpFractionBits();
    const auto step = [&] {
        switch (rng() % 6) {
            case 0:
                return rng() % 2 ? one : -one;
            case 1:
                return int64_t{0};
            case 2:
                return rng() % 2 ? one - 1 : 1 - one;
            case 3:
                return static_cast<int64_t>(rng() % (5 * one)) - 5 * one / 2;  // some beyond a texel
            default:
                return static_cast<int64_t>(rng() % (2 * one + 1)) - one;
        }
    };
    // The most steps from start that stay inside [0, size x one).
    const auto fits = [&](int64_t start, int64_t s, int32_t size) {
        if (s > 0) return (size * one - 1 - start) / s + 1;
        if (s < 0) return start / -s + 1;
        return int64_t{1000};
    };
    constexpr int32_t kDstWidth = 120, kRows = 8;
    for (int round = 0; round < 2000; ++round) {
        const int32_t w = 1 + static_cast<int32_t>(rng() % 70), h = 1 + static_cast<int32_t>(rng() % 40);
        std::vector<uint8_t> pixels(static_cast<size_t>(w) * h);
        for (uint8_t& p : pixels) p = static_cast<uint8_t>(rng());
        const BitmapRef src{pixels.data(), w, h};
        std::vector<WarpSpan> spans;
        for (int32_t row = 0; row < kRows; ++row) {
            const int64_t xStep = step(), yStep = step();
            // Starts at the edges as often as inside.
            const auto start = [&](int32_t size) {
                switch (rng() % 3) {
                    case 0:
                        return static_cast<int64_t>(rng() % one);
                    case 1:
                        return (size - 1) * one + static_cast<int64_t>(rng() % one);
                    default:
                        return static_cast<int64_t>(rng() % (size * one));
                }
            };
            const int64_t x = start(w), y = start(h);
            const int64_t wanted = rng() % 2 ? 1 + rng() % 100 : 31 + rng() % 4;
            const int64_t n = std::min({wanted, fits(x, xStep, w), fits(y, yStep, h), int64_t{kDstWidth}});
            spans.push_back(WarpSpan{static_cast<ptrdiff_t>(row) * kDstWidth, static_cast<int32_t>(xStep),
                                     static_cast<int32_t>(yStep), static_cast<int32_t>(x),
                                     static_cast<int32_t>(y), static_cast<int32_t>(n)});
        }
        std::vector<uint8_t> under(kDstWidth * kRows);
        for (uint8_t& p : under) p = static_cast<uint8_t>(rng());
        for (const int32_t key : {-1, static_cast<int32_t>(pixels[0])}) {
            std::vector<uint8_t> plain = under;
            CopyWarpSpansWithKernel(WarpCopyKernel::kPlain, plain.data(), src, spans.data(), kRows, key);
            for (const WarpCopyKernel kernel : PairedKernels()) {
                std::vector<uint8_t> paired = under;
                CopyWarpSpansWithKernel(kernel, paired.data(), src, spans.data(), kRows, key);
                ASSERT_EQ(paired, plain)
                    << "round " << round << " key " << key << " kernel " << static_cast<int>(kernel);
            }
        }
    }
}

// Sources right before and right after an unreadable page, drawn at sizes
// whose spans take the paired copy, the row copy reading every row and
// column, the spans reaching the first and last texels.
TEST_P(WarpCopyTest, ThePairedCopiesReadNothingOutsideTheSource) {
    if (PairedKernels().empty()) GTEST_SKIP() << "no AVX2 here";
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    auto* map = static_cast<uint8_t*>(
        mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(map, MAP_FAILED);
    ASSERT_EQ(mprotect(map + page, page, PROT_NONE), 0);
    std::mt19937 rng(3);
    for (const int32_t w : {1, 3, 40, 64, 65, 100}) {
        const int32_t h = 31;
        const size_t size = static_cast<size_t>(w) * h;
        for (uint8_t* at : {map + page - size, map + 2 * page}) {
            for (size_t i = 0; i < size; ++i) at[i] = static_cast<uint8_t>(rng());
            const BitmapRef src{at, w, h};
            for (const double scale : {1.0, 1.3, 2.0})
                for (const double degrees : {0.0, 90.0, 180.0, 270.0, 30.0, 200.0}) {
                    SCOPED_TRACE(testing::Message() << w << " scale " << scale << " turned " << degrees);
                    ExpectLikePlain(src, Box(w, h, scale, scale, degrees, 110, 110), 220, 220, nullptr,
                                    rng());
                }
        }
    }
    munmap(map, 3 * page);
}

// A warp of a bitmap onto itself (a script may draw an image into itself):
// each texel is read after the pixels before it in the span order are
// written, as the plain loop does, whatever form the processor picks.
TEST_P(WarpCopyTest, AWarpOntoItsOwnSourceReadsWhatThePlainCopyReads) {
    std::mt19937 rng(29);
    const int32_t w = 90, h = 70;
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h);
    for (uint8_t& p : pixels) p = static_cast<uint8_t>(rng());
    const Point corners[4] = {{0, 0}, {w - 1, 0}, {w - 1, h - 1}, {0, h - 1}};
    struct Case {
        double scale, degrees;
    };
    for (const Case c : {Case{1.0, 0.0}, Case{1.0, 90.0}, Case{1.0, 180.0}, Case{0.9, 30.0}, Case{1.5, 200.0},
                         Case{0.5, 0.0}}) {
        const std::vector<Point> quad = Box(w, h, c.scale, c.scale, c.degrees, w / 2.0 + 3, h / 2.0 - 2);
        std::vector<uint8_t> layout = pixels;
        WarpPlan* plan = BuildWarpSpans(BitmapRef{layout.data(), w, h}, BitmapRef{layout.data(), w, h},
                                        quad.data(), corners, 4, nullptr);
        ASSERT_NE(plan, nullptr);
        for (const int32_t key : {-1, static_cast<int32_t>(pixels[5])}) {
            std::vector<uint8_t> plain = pixels, picked = pixels;
            CopyWarpSpansWithKernel(WarpCopyKernel::kPlain, plain.data(), BitmapRef{plain.data(), w, h},
                                    plan->spans, plan->spanCount, key);
            CopyWarpSpansTransparent(picked.data(), BitmapRef{picked.data(), w, h}, plan->spans,
                                     plan->spanCount, key);
            EXPECT_EQ(picked, plain) << "scale " << c.scale << " turned " << c.degrees << " key " << key;
        }
        FreeWarpPlan(plan);
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, WarpCopyTest, testing::Values(BuildId::k99r, BuildId::k90r),
                         [](const testing::TestParamInfo<BuildId>& info) {
                             return std::string(ProfileFor(info.param).name);
                         });

}  // namespace
