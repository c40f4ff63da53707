#include "gfx/warp.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <random>
#include <vector>

#include "core/build_profile.h"
#include "core/error_report.h"
#include "system/tracked_memory.h"
#include "testkit/fatal_text.h"
#include "testkit/game_state.h"

namespace {

constexpr uint8_t kSentinel = 0xEE;

struct Image {
    int32_t width, height;
    std::vector<uint8_t> pixels;
    BitmapRef Ref() { return BitmapRef{pixels.data(), width, height}; }
    uint8_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Pixels of random colours below kSentinel.
Image RandomImage(int32_t w, int32_t h, uint32_t seed) {
    std::mt19937 rng(seed);
    Image im{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h)};
    for (uint8_t& p : im.pixels) p = static_cast<uint8_t>(rng() % kSentinel);
    return im;
}

Image Blank(int32_t w, int32_t h, uint8_t colour = kSentinel) {
    return Image{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h, colour)};
}

struct Quad {
    Point p[4];
};

Quad SourceCorners(const Image& src) {
    return Quad{{{0, 0}, {src.width - 1, 0}, {src.width - 1, src.height - 1}, {0, src.height - 1}}};
}

// The four corners of a w x h box centred on (cx, cy), turned by degrees.
Quad TurnedBox(int32_t w, int32_t h, double cx, double cy, double degrees) {
    const double r = degrees * 3.14159265358979 / 180.0, c = std::cos(r), s = std::sin(r);
    const double xs[4] = {-w / 2.0, w / 2.0, w / 2.0, -w / 2.0},
                 ys[4] = {-h / 2.0, -h / 2.0, h / 2.0, h / 2.0};
    Quad q;
    for (int i = 0; i < 4; ++i)
        q.p[i] = Point{static_cast<int32_t>(cx + xs[i] * c - ys[i] * s),
                       static_cast<int32_t>(cy + ys[i] * c + xs[i] * s)};
    return q;
}

class WarpTest : public testing::TestWithParam<BuildId> {
protected:
    void SetUp() override {
        testkit::ResetGameState();
        SelectBuild(GetParam());
    }
    void TearDown() override {
        testkit::ResetGameState();
        SelectBuild(BuildId::k99r);
    }
    static int Warp(Image& dst, const Quad& q, Image& src, int32_t transparent = -1,
                    const Rect* clip = nullptr) {
        const Quad s = SourceCorners(src);
        if (clip) return WarpImageClipped(dst.Ref(), q.p, src.Ref(), s.p, 4, transparent, *clip);
        return WarpImageUnclipped(dst.Ref(), q.p, src.Ref(), s.p, 4, transparent);
    }
};

TEST_P(WarpTest, AxisAlignedQuadsCopyMirrorAndDouble) {
    EXPECT_EQ(WarpFractionBits(), GetParam() == BuildId::k90r ? 16 : 20);
    struct Size {
        int32_t w, h;
    };
    for (const Size sz :
         {Size{1, 1}, Size{1, 5}, Size{6, 1}, Size{4, 4}, Size{7, 3}, Size{33, 17}, Size{64, 48}}) {
        SCOPED_TRACE(testing::Message() << sz.w << " x " << sz.h);
        Image src = RandomImage(sz.w, sz.h, static_cast<uint32_t>(sz.w * 100 + sz.h));
        const int32_t r = sz.w - 1, b = sz.h - 1;
        // The image's own rectangle, then with the corners reversed in x, in
        // y and in both: destination pixel (x, y) reads the pixel named.
        struct Case {
            const char* name;
            Quad q;
            int mx, my;  // 1: mirrored in x / y
        };
        for (const Case& c : {Case{"own", {{{0, 0}, {r, 0}, {r, b}, {0, b}}}, 0, 0},
                              Case{"mirror x", {{{r, 0}, {0, 0}, {0, b}, {r, b}}}, 1, 0},
                              Case{"mirror y", {{{0, b}, {r, b}, {r, 0}, {0, 0}}}, 0, 1},
                              Case{"half turn", {{{r, b}, {0, b}, {0, 0}, {r, 0}}}, 1, 1}}) {
            Image dst = Blank(sz.w, sz.h);
            ASSERT_EQ(Warp(dst, c.q, src), 1) << c.name;
            for (int32_t y = 0; y < sz.h; ++y)
                for (int32_t x = 0; x < sz.w; ++x)
                    ASSERT_EQ(dst.At(x, y), src.At(c.mx ? r - x : x, c.my ? b - y : y))
                        << c.name << " at " << x << "," << y;
        }
        // Twice the size: 2 x 2 blocks, on a larger bitmap with nothing
        // written beside them.
        Image big = Blank(2 * sz.w + 3, 2 * sz.h + 3);
        const Quad twice{{{1, 1}, {2 * sz.w, 1}, {2 * sz.w, 2 * sz.h}, {1, 2 * sz.h}}};
        ASSERT_EQ(Warp(big, twice, src), 1);
        for (int32_t y = 0; y < big.height; ++y)
            for (int32_t x = 0; x < big.width; ++x) {
                const bool inside = x >= 1 && x <= 2 * sz.w && y >= 1 && y <= 2 * sz.h;
                ASSERT_EQ(big.At(x, y), inside ? src.At((x - 1) / 2, (y - 1) / 2) : kSentinel)
                    << x << "," << y;
            }
    }
}

TEST_P(WarpTest, TransparentTexelsAreSkippedAndTheTableMixes) {
    Image src = RandomImage(20, 10, 5);
    for (size_t i = 0; i < src.pixels.size(); i += 3) src.pixels[i] = 7;
    const Quad own = SourceCorners(src);
    Image under = RandomImage(20, 10, 6);

    Image keyed = under;
    ASSERT_EQ(Warp(keyed, own, src, 7), 1);
    Image all = under;
    ASSERT_EQ(Warp(all, own, src, -1), 1);
    // A colour no texel has (beyond a byte) skips nothing.
    Image none = under;
    ASSERT_EQ(Warp(none, own, src, 7 + 256), 1);
    std::vector<uint8_t> table(65536);
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>((i >> 8) * 3 + (i & 0xFF));
    Image mixed = under;
    ASSERT_EQ(WarpBitmapThroughTable(mixed.Ref(), own.p, src.Ref(), own.p, 4, nullptr, table.data()), 1);
    for (size_t i = 0; i < src.pixels.size(); ++i) {
        EXPECT_EQ(keyed.pixels[i], src.pixels[i] == 7 ? under.pixels[i] : src.pixels[i]) << i;
        EXPECT_EQ(all.pixels[i], src.pixels[i]) << i;
        EXPECT_EQ(none.pixels[i], src.pixels[i]) << i;
        // No transparent colour on the mixing path.
        EXPECT_EQ(mixed.pixels[i], table[src.pixels[i] * 256 + under.pixels[i]]) << i;
    }
}

TEST_P(WarpTest, TheClipCutsWithoutMovingAnythingAndAClippedAwayWarpAnswers1) {
    Image src = RandomImage(50, 30, 9);
    const Quad turned = TurnedBox(70, 40, 40, 30, 30);
    Image whole = Blank(80, 60);
    ASSERT_EQ(Warp(whole, turned, src), 1);
    int written = 0;
    for (uint8_t p : whole.pixels) written += p != kSentinel;
    EXPECT_GT(written, 2000);  // the turned quad covers about 70 x 40 pixels

    for (const Rect clip : {Rect{10, 5, 45, 40}, Rect{-20, -20, 20, 100}, Rect{60, 50, 200, 200}}) {
        Image cut = Blank(80, 60);
        ASSERT_EQ(Warp(cut, turned, src, -1, &clip), 1);
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 80; ++x) {
                const bool in = x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom;
                ASSERT_EQ(cut.At(x, y), in ? whole.At(x, y) : kSentinel) << x << "," << y;
            }
    }
    // Wholly outside the clip, or the clip outside the bitmap, or an empty
    // clip: nothing drawn, and the warp counts as done.
    for (const Rect clip : {Rect{0, 0, 5, 5}, Rect{100, 0, 120, 60}, Rect{30, 30, 20, 40}}) {
        Image cut = Blank(80, 60);
        EXPECT_EQ(Warp(cut, turned, src, -1, &clip), 1);
        EXPECT_EQ(cut.pixels, Blank(80, 60).pixels);
    }
    // Wholly outside the bitmap.
    Image off = Blank(80, 60);
    const Quad outside{{{100, 10}, {150, 10}, {150, 50}, {100, 50}}};
    EXPECT_EQ(Warp(off, outside, src), 1);
    EXPECT_EQ(off.pixels, Blank(80, 60).pixels);
}

TEST_P(WarpTest, SourcesOf2048AreFatalAndARefusedPlanWarns) {
    Image dst = Blank(8, 8);
    for (const auto& [w, h] : {std::pair{2048, 1}, std::pair{1, 2048}}) {
        Image src = Blank(w, h, 1);
        EXPECT_EQ(
            testkit::FatalMessage([&] { Warp(dst, SourceCorners(dst), src); }),
            "Source bitmap (" + std::to_string(w) + "," + std::to_string(h) + ") too big limit (2048,2048)");
    }
    Image wide = Blank(2047, 1, 3);
    EXPECT_EQ(Warp(dst, SourceCorners(dst), wide), 1);
    EXPECT_EQ(dst.At(7, 7), 3);

    // Tracked memory's table full: no plan.
    std::vector<void*> held;
    while (void* p = PM_malloc(1, "filler")) held.push_back(p);
    Image src = RandomImage(4, 4, 1);
    Image again = Blank(8, 8);
    EXPECT_EQ(Warp(again, SourceCorners(again), src), 0);
    EXPECT_STREQ(LastReportText(), "Unable to warp bitmap\n");
    EXPECT_EQ(again.pixels, Blank(8, 8).pixels);
    const int live = PM_liveCount();
    for (void* p : held) PM_free(p);
    EXPECT_EQ(Warp(again, SourceCorners(again), src), 1);
    EXPECT_EQ(PM_liveCount(), live - static_cast<int>(held.size()));
}

TEST_P(WarpTest, FarOffPointsCostTheirVisibleRowsOnly) {
    Image src = RandomImage(16, 16, 3);
    struct Case {
        Quad q;
        bool coversAll;  // every pixel of the bitmap lies inside the quad
    };
    const Case cases[] = {
        {{{{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MAX}}},
         true},
        {{{{-2000000000, -5}, {2000000000, -7}, {1999999999, 2000000000}, {-1999999999, 1999999999}}}, true},
        {{{{5, 5}, {INT32_MAX, 10}, {20, INT32_MAX}, {INT32_MIN, 30}}}, false},
        {{{{INT32_MAX, INT32_MAX}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN}, {INT32_MIN, INT32_MIN}}},
         false},
    };
    for (const Case& c : cases) {
        Image dst = Blank(64, 48);
        // Rows beyond the bitmap are neither kept nor walked: a walk of every
        // row of these edges would take minutes and a plan of all of them
        // gigabytes.
        ASSERT_EQ(Warp(dst, c.q, src), 1);
        if (c.coversAll) {
            for (uint8_t p : dst.pixels) ASSERT_NE(p, kSentinel);
        }
    }
}

// The spans' steps, worked in doubles, against integer division truncating
// toward zero: quads of every size up to the points' extremes over sources
// up to the largest allowed, clipped and not.
TEST_P(WarpTest, SpanStepsAreTheTruncatedQuotientsOfTheirRows) {
    std::mt19937 rng(7);
    const int64_t one = int64_t{1} << WarpFractionBits();
    for (int round = 0; round < 300; ++round) {
        const int32_t w = 1 + rng() % (round % 3 ? 100 : kWarpSourceLimit - 1);
        const int32_t h = 1 + rng() % (round % 5 ? 100 : kWarpSourceLimit - 1);
        const int32_t range = round % 4 == 0 ? INT32_MAX : 1000;
        const auto coordinate = [&] {
            return static_cast<int32_t>(int64_t(rng()) % (2 * int64_t{range}) - range);
        };
        const Quad q{{{coordinate(), coordinate()},
                      {coordinate(), coordinate()},
                      {coordinate(), coordinate()},
                      {coordinate(), coordinate()}}};
        const Quad corners{{{0, 0}, {w - 1, 0}, {w - 1, h - 1}, {0, h - 1}}};
        const Rect clip{10, 5, 150, 90};
        const BitmapRef src{nullptr, w, h}, dst{nullptr, 200, 100};
        WarpPlan* plan = BuildWarpSpans(dst, src, q.p, corners.p, 4, round % 2 ? &clip : nullptr);
        ASSERT_NE(plan, nullptr);
        int32_t n = 0;
        for (int32_t r = 0; r < plan->rowCount; ++r) {
            const WarpEdge e = GetWarpEdge(*plan, r);
            if (std::min(e.right, round % 2 ? clip.right : 199) < std::max(e.left, round % 2 ? clip.left : 0))
                continue;
            const int64_t moves = std::max<int64_t>(int64_t{e.right} - e.left, 1);
            ASSERT_LT(n, plan->spanCount);
            EXPECT_EQ(plan->spans[n].xStep, (int64_t{e.rightSource.x} - e.leftSource.x) * one / moves)
                << round;
            EXPECT_EQ(plan->spans[n].yStep, (int64_t{e.rightSource.y} - e.leftSource.y) * one / moves)
                << round;
            ++n;
        }
        EXPECT_EQ(n, plan->spanCount);
        FreeWarpPlan(plan);
    }
}

// An edge table of rows rows, every row as no edge has reached it yet.
struct EdgeTable {
    explicit EdgeTable(int32_t rows) : rows(rows), fields(6 * static_cast<size_t>(rows), 0) {
        std::fill_n(fields.begin(), rows, INT32_MAX);
        std::fill_n(fields.begin() + rows, rows, INT32_MIN);
    }
    WarpEdgeTable Table() {
        int32_t* f = fields.data();
        return WarpEdgeTable{f, f + rows, f + 2 * rows, f + 3 * rows, f + 4 * rows, f + 5 * rows};
    }
    int32_t rows;
    std::vector<int32_t> fields;
};

// A row of an edge table as one value to compare and print.
std::array<int32_t, 6> Fields(const WarpEdge& e) {
    return {e.left, e.right, e.leftSource.x, e.leftSource.y, e.rightSource.x, e.rightSource.y};
}

std::vector<WarpPlanKernel> PlanKernels() {
    std::vector<WarpPlanKernel> kernels;
    for (const WarpPlanKernel k : {WarpPlanKernel::kPlain, WarpPlanKernel::kVector512})
        if (IsWarpPlanKernelAvailable(k)) kernels.push_back(k);
    return kernels;
}

TEST_P(WarpTest, AnEdgeWalkStartedAtALaterRowGivesTheRowsTheFullWalkGives) {
    // Two plans over the same rows, one keeping all of them, one only a band
    // far from the edge's start: the band's rows must come out alike.
    constexpr int32_t kRows = 400;
    struct Edge {
        Point a, b, sa, sb;
    };
    for (const WarpPlanKernel kernel : PlanKernels())
        for (const Edge& e : {Edge{{-50, -100}, {900, 299}, {0, 0}, {639, 479}},
                              Edge{{700, 299}, {-3, -100}, {5, 100}, {0, 0}},
                              Edge{{10, 250}, {-1000, 180}, {30, 0}, {0, 31}}}) {
            SCOPED_TRACE(testing::Message() << "kernel " << static_cast<int>(kernel));
            EdgeTable all(kRows), band(kRows);
            WarpPlan whole{}, part{};
            whole.edges = all.Table();
            whole.firstRow = -100;
            whole.rowCount = kRows;
            part.edges = band.Table();
            part.firstRow = 150;
            part.rowCount = 37;
            ScanWarpEdge(whole, e.a, e.b, e.sa, e.sb, kernel);
            ScanWarpEdge(part, e.a, e.b, e.sa, e.sb, kernel);
            for (int32_t i = 0; i < part.rowCount; ++i)
                ASSERT_EQ(Fields(GetWarpEdge(whole, part.firstRow - whole.firstRow + i)),
                          Fields(GetWarpEdge(part, i)))
                    << i;
            // The band's rows outside the walk stay untouched.
            EXPECT_EQ(band.fields[part.rowCount], INT32_MAX);
        }
}

// Both plans alike: rows, edges and spans.
void ExpectSamePlans(const WarpPlan& plain, const WarpPlan& other) {
    ASSERT_EQ(plain.firstRow, other.firstRow);
    ASSERT_EQ(plain.rowCount, other.rowCount);
    for (int32_t r = 0; r < plain.rowCount; ++r)
        ASSERT_EQ(Fields(GetWarpEdge(plain, r)), Fields(GetWarpEdge(other, r))) << "row " << r;
    ASSERT_EQ(plain.spanCount, other.spanCount);
    for (int32_t i = 0; i < plain.spanCount; ++i) {
        const WarpSpan &a = plain.spans[i], &b = other.spans[i];
        ASSERT_EQ(a.dstOffset, b.dstOffset) << "span " << i;
        ASSERT_EQ(a.xStep, b.xStep) << "span " << i;
        ASSERT_EQ(a.yStep, b.yStep) << "span " << i;
        ASSERT_EQ(a.x, b.x) << "span " << i;
        ASSERT_EQ(a.y, b.y) << "span " << i;
        ASSERT_EQ(a.count, b.count) << "span " << i;
    }
}

// The vector plan against the plain one: outlines of 1 to 9 points near the
// bitmap, far off and anywhere in 32 bits (degenerate, crossing and
// non-convex ones among them), sources of every size and source points
// beyond any image (steps out of the 32-bit range), bitmaps wide enough for
// offsets beyond 32 bits, clips and none.
TEST_P(WarpTest, TheVectorPlanIsThePlainPlan) {
    if (!IsWarpPlanKernelAvailable(WarpPlanKernel::kVector512)) GTEST_SKIP() << "no AVX-512";
    std::mt19937 rng(23);
    const auto pick = [&](int64_t lo, int64_t hi) {
        return static_cast<int32_t>(lo + static_cast<int64_t>(rng() % static_cast<uint64_t>(hi - lo + 1)));
    };
    for (int round = 0; round < 3000; ++round) {
        const int count = 1 + round % 9;
        const bool wide = round % 7 == 0;
        const BitmapRef dst{nullptr, wide ? 3000000 : pick(1, 300), wide ? 900 : pick(1, 200)};
        const int32_t w = pick(1, round % 5 ? 100 : kWarpSourceLimit - 1), h = pick(1, 100);
        // Destination points: near the bitmap, up to a few thousand away,
        // about as far as fixed point reaches in 32 bits, or anywhere, a
        // corner of the int32 range now and then; some rounds repeat points
        // or keep them on one row or column. Source points: the image's
        // corners in turn, points about as far as fixed point reaches, or
        // points anywhere.
        const int64_t fixedReach = int64_t{1} << (31 - WarpFractionBits());
        const int64_t reaches[] = {400, 5000, fixedReach, INT32_MAX};
        const int64_t reach = reaches[round % 4];
        // Now and then a coordinate right at either side of that reach.
        const auto nearTheReach = [&](int32_t& v) {
            if (rng() % 6 == 0) v = static_cast<int32_t>((rng() % 2 ? fixedReach : -fixedReach) - rng() % 2);
        };
        std::vector<Point> points(count), sources(count);
        for (int i = 0; i < count; ++i) {
            points[i] = Point{pick(-reach, reach + dst.width), pick(-reach, reach + dst.height)};
            if (rng() % 10 == 0) points[i].x = rng() % 2 ? INT32_MIN : INT32_MAX;
            if (rng() % 10 == 0) points[i].y = rng() % 2 ? INT32_MIN : INT32_MAX;
            if (reach == fixedReach) nearTheReach(points[i].x);
            if (round % 11 == 1 && i > 0) points[i] = points[i - 1];
            if (round % 11 == 2 && i > 0) points[i].y = points[0].y;
            if (round % 11 == 3 && i > 0) points[i].x = points[0].x;
            const Point corners[4] = {{0, 0}, {w - 1, 0}, {w - 1, h - 1}, {0, h - 1}};
            switch (round % 5) {
                case 3:
                    sources[i] =
                        Point{pick(-fixedReach - 2, fixedReach + 1), pick(-fixedReach - 2, fixedReach + 1)};
                    nearTheReach(sources[i].x);
                    nearTheReach(sources[i].y);
                    break;
                case 4:
                    sources[i] = Point{pick(INT32_MIN, INT32_MAX), pick(-3000, 3000)};
                    break;
                default:
                    sources[i] = corners[i % 4];
            }
        }
        const Rect clip{pick(-50, dst.width), pick(-50, dst.height), pick(-50, dst.width + 50),
                        pick(-50, dst.height + 50)};
        const Rect* clipOrNone = round % 2 ? &clip : nullptr;
        const BitmapRef src{nullptr, w, h};
        WarpPlan* plain = BuildWarpSpans(dst, src, points.data(), sources.data(), count, clipOrNone,
                                         WarpPlanKernel::kPlain);
        WarpPlan* vector = BuildWarpSpans(dst, src, points.data(), sources.data(), count, clipOrNone,
                                          WarpPlanKernel::kVector512);
        ASSERT_NE(plain, nullptr);
        ASSERT_NE(vector, nullptr);
        SCOPED_TRACE(testing::Message() << "round " << round);
        ExpectSamePlans(*plain, *vector);
        if (HasFatalFailure()) return;
        FreeWarpPlan(plain);
        FreeWarpPlan(vector);
    }
}

// The vector copies against the plain one: spans of random quads (every
// direction of step, clipped, spans of every length around the eight- and
// sixteen-pixel blocks, texels up to the source's last bytes), with every
// kind of transparent colour.
TEST_P(WarpTest, TheVectorCopiesWriteWhatThePlainCopyWrites) {
    std::mt19937 rng(11);
    auto coordinate = [&](int32_t range) { return static_cast<int32_t>(rng() % (2 * range)) - range / 2; };
    for (int round = 0; round < 400; ++round) {
        // Mostly small sources (many spans reach the last bytes), some wide.
        const bool wide = round % 4 == 3;
        const int32_t w = 1 + rng() % (wide ? 300 : 70), h = 1 + rng() % 50;
        const int32_t dw = wide ? 400 : 90, dh = 70;
        Image src = RandomImage(w, h, rng());
        for (size_t i = 0; i < src.pixels.size(); i += 1 + rng() % 4) src.pixels[i] = 0;
        Image under = RandomImage(dw, dh, rng());
        const Quad q{{{coordinate(dw), coordinate(dh)},
                      {coordinate(dw), coordinate(dh)},
                      {coordinate(dw), coordinate(dh)},
                      {coordinate(dw), coordinate(dh)}}};
        const Quad corners = SourceCorners(src);
        const Rect clip{coordinate(dw), coordinate(dh), coordinate(dw) + dw / 2, coordinate(dh) + 35};
        WarpPlan* plan =
            BuildWarpSpans(under.Ref(), src.Ref(), q.p, corners.p, 4, round % 2 ? &clip : nullptr);
        ASSERT_NE(plan, nullptr);
        for (const int32_t key : {-1, 0, 255, 256, static_cast<int32_t>(src.pixels[0])}) {
            Image plain = under;
            CopyWarpSpansWithKernel(WarpCopyKernel::kPlain, plain.pixels.data(), src.Ref(), plan->spans,
                                    plan->spanCount, key);
            for (const WarpCopyKernel kernel :
                 {WarpCopyKernel::kEightWide, WarpCopyKernel::kGathered, WarpCopyKernel::kGathered512}) {
                if (!IsWarpCopyKernelAvailable(kernel)) continue;
                Image vector = under;
                CopyWarpSpansWithKernel(kernel, vector.pixels.data(), src.Ref(), plan->spans, plan->spanCount,
                                        key);
                ASSERT_EQ(vector.pixels, plain.pixels)
                    << "round " << round << " key " << key << " kernel " << static_cast<int>(kernel);
            }
            // The entry points use one of them.
            Image used = under;
            if (key == -1)
                CopyWarpSpans(used.pixels.data(), src.Ref(), plan->spans, plan->spanCount);
            else
                CopyWarpSpansTransparent(used.pixels.data(), src.Ref(), plan->spans, plan->spanCount, key);
            ASSERT_EQ(used.pixels, plain.pixels) << "round " << round << " key " << key;
        }
        FreeWarpPlan(plan);
    }
}

// Sources right before and right after an unreadable page: no copy may read
// past either end, whichever way the spans run over the first and last rows
// and wherever a clip cuts them short of the corner pixels.
TEST_P(WarpTest, TheVectorCopiesReadNothingOutsideTheSource) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    auto* map = static_cast<uint8_t*>(
        mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(map, MAP_FAILED);
    ASSERT_EQ(mprotect(map + page, page, PROT_NONE), 0);
    // Narrow sources have spans (turned a quarter) from the first bytes to
    // the last.
    for (const int32_t w : {3, 5, 40, 61}) {
        const int32_t h = 30;
        const Image pixels = RandomImage(w, h, 5);
        const size_t size = pixels.pixels.size();
        for (uint8_t* at : {map + page - size, map + 2 * page}) {
            std::copy(pixels.pixels.begin(), pixels.pixels.end(), at);
            const BitmapRef src{at, w, h};
            const Quad corners{{{0, 0}, {w - 1, 0}, {w - 1, h - 1}, {0, h - 1}}};
            for (const int32_t scale : {1, 2})
                for (const double degrees : {0.0, 180.0, 90.0, 30.0, 200.0, 350.0}) {
                    const Quad q = TurnedBox(scale * w, scale * h, 80, 60, degrees);
                    Point min, max;
                    GetPointsBounds(min, max, q.p, 4);
                    // No clip, then the quad's box cut by 1 to 3 pixels on
                    // one side.
                    std::vector<Rect> clips{Rect{0, 0, 159, 119}};
                    for (int32_t k = 1; k <= 3; ++k) {
                        clips.push_back(Rect{min.x + k, min.y, max.x, max.y});
                        clips.push_back(Rect{min.x, min.y + k, max.x, max.y});
                        clips.push_back(Rect{min.x, min.y, max.x - k, max.y});
                        clips.push_back(Rect{min.x, min.y, max.x, max.y - k});
                    }
                    for (const Rect& clip : clips) {
                        Image under = Blank(160, 120);
                        WarpPlan* plan = BuildWarpSpans(under.Ref(), src, q.p, corners.p, 4, &clip);
                        ASSERT_NE(plan, nullptr);
                        Image plain = under;
                        CopyWarpSpansWithKernel(WarpCopyKernel::kPlain, plain.pixels.data(), src, plan->spans,
                                                plan->spanCount, -1);
                        for (const WarpCopyKernel kernel :
                             {WarpCopyKernel::kEightWide, WarpCopyKernel::kGathered,
                              WarpCopyKernel::kGathered512}) {
                            if (!IsWarpCopyKernelAvailable(kernel)) continue;
                            Image vector = under;
                            CopyWarpSpansWithKernel(kernel, vector.pixels.data(), src, plan->spans,
                                                    plan->spanCount, -1);
                            EXPECT_EQ(vector.pixels, plain.pixels) << w << " " << degrees;
                        }
                        FreeWarpPlan(plan);
                    }
                }
        }
    }
    munmap(map, 3 * page);
}

TEST_P(WarpTest, PointsBoundsStartFromTheInt32Ends) {
    Point min, max;
    GetPointsBounds(min, max, nullptr, 0);
    EXPECT_EQ(min.x, INT32_MAX);
    EXPECT_EQ(min.y, INT32_MAX);
    EXPECT_EQ(max.x, INT32_MIN);
    EXPECT_EQ(max.y, INT32_MIN);
    const Point pts[] = {{20000, -3}, {-20000, 7}, {5, 40000}};
    GetPointsBounds(min, max, pts, 3);
    EXPECT_EQ(min.x, -20000);
    EXPECT_EQ(min.y, -3);
    EXPECT_EQ(max.x, 20000);
    EXPECT_EQ(max.y, 40000);
}

INSTANTIATE_TEST_SUITE_P(Builds, WarpTest, testing::Values(BuildId::k99r, BuildId::k90r),
                         [](const testing::TestParamInfo<BuildId>& info) {
                             return std::string(ProfileFor(info.param).name);
                         });

}  // namespace
