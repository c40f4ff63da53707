#include "gfx/pixel_kernels.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

constexpr int kSw = 13, kSh = 7;  // source bitmap
constexpr int kDw = 15, kDh = 9;  // destination bitmap

std::vector<uint8_t> Source(std::mt19937& rng, uint8_t transparent) {
    std::vector<uint8_t> s(kSw * kSh);
    for (uint8_t& p : s) p = rng() % 3 == 0 ? transparent : uint8_t(rng());
    return s;
}

// The plain model: source pixel (left + i * dx, top + j * dy) goes to
// (point.x + i, point.y + j), unless it has the transparent colour.
std::vector<uint8_t> ModelBlit(std::vector<uint8_t> dst, Point at, const std::vector<uint8_t>& src,
                               const Rect& r, int transparent) {
    const int dx = r.left <= r.right ? 1 : -1, dy = r.top <= r.bottom ? 1 : -1;
    const int w = (r.right - r.left) * dx + 1, h = (r.bottom - r.top) * dy + 1;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const uint8_t p = src[(r.top + j * dy) * kSw + r.left + i * dx];
            if (transparent < 0 || p != transparent) dst[(at.y + j) * kDw + at.x + i] = p;
        }
    return dst;
}

// Forward, mirrored and flipped rectangles, widths with and without a
// multiple of 4 (the transparent blit's four-byte path and its byte loop).
TEST(BlitRawRect, CopiesForwardsOrBackwardsWithAndWithoutTransparency) {
    std::mt19937 rng(5);
    const Rect rects[] = {{0, 0, 12, 6}, {1, 2, 8, 5}, {2, 1, 5, 1},
                          {8, 1, 1, 5},  {4, 6, 7, 0}, {11, 5, 0, 0}};
    for (int transparent : {-1, 0, 77}) {
        const std::vector<uint8_t> src = Source(rng, uint8_t(transparent < 0 ? 9 : transparent));
        for (const Rect& r : rects) {
            std::vector<uint8_t> dst(kDw * kDh);
            for (size_t i = 0; i < dst.size(); ++i) dst[i] = uint8_t(i);
            const std::vector<uint8_t> want = ModelBlit(dst, Point{1, 1}, src, r, transparent);
            BitmapRef d{dst.data(), kDw, kDh};
            BitmapRef s{const_cast<uint8_t*>(src.data()), kSw, kSh};
            if (transparent < 0)
                BlitRawRect(d, Point{1, 1}, s, r);
            else
                BlitRawRectTransparent(d, Point{1, 1}, s, r, transparent);
            EXPECT_EQ(dst, want) << "transparent " << transparent << " rect " << r.left << "," << r.top << ","
                                 << r.right << "," << r.bottom;
        }
    }
}

// The four-at-a-time copy against the byte loop, the transparent colour in
// every position of a group and in none.
TEST(CopyRectTransparent, MatchesTheByteLoop) {
    std::mt19937 rng(11);
    for (uint8_t transparent : {0, 0x80, 0xFF, 0x01}) {
        for (int trial = 0; trial < 50; ++trial) {
            constexpr int w = 32, h = 6, pitch = 40;
            std::vector<uint8_t> src(pitch * h), dst(pitch * h), want;
            for (uint8_t& p : src) p = rng() % 4 == 0 ? transparent : uint8_t(rng());
            for (uint8_t& p : dst) p = uint8_t(rng());
            want = dst;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (src[y * pitch + x] != transparent) want[y * pitch + x] = src[y * pitch + x];
            CopyRectTransparent(dst.data(), pitch, src.data(), pitch, w, h, transparent);
            ASSERT_EQ(dst, want) << int(transparent);
        }
    }
}

TEST(ClipImagePlacement, TrimsDestinationAndSourceTogetherAndRefusesWhatIsLeftEmpty) {
    struct Case {
        int x, y, w, h;
        const Rect* clip;
        bool drawn;
        Rect dst, src;
    };
    const Rect clip{2, 1, 8, 6};
    const Rect touching{9, 0, 20, 20};
    const Rect far{-50, -50, -40, -40};
    const Case cases[] = {
        {-3, -2, 6, 5, nullptr, true, {0, 0, 2, 2}, {3, 2, 5, 4}},
        {7, 5, 6, 5, nullptr, true, {7, 5, 9, 7}, {0, 0, 2, 2}},
        {0, 0, 10, 8, &clip, true, {2, 1, 8, 6}, {2, 1, 8, 6}},
        {6, 5, 4, 4, &touching, true, {9, 5, 9, 7}, {3, 0, 3, 2}},  // edges are inclusive
        {10, 0, 4, 4, nullptr, false, {}, {}},
        {0, -4, 4, 4, nullptr, false, {}, {}},
        {0, 0, 4, 4, &far, false, {}, {}},
        {0, 0, 0, 4, nullptr, false, {}, {}},
        {2147483000, 0, 2147483000, 4, nullptr, false, {}, {}},  // far edge past 32 bits
        {-2147483000, 0, 2147483600, 2, nullptr, true, {0, 0, 9, 1}, {2147483000, 0, 2147483009, 1}},
    };
    for (const Case& c : cases) {
        Rect dst{-1, -1, -1, -1}, src{-1, -1, -1, -1};
        const bool drawn = ClipImagePlacement(10, 8, c.clip, c.x, c.y, c.w, c.h, dst, src);
        EXPECT_EQ(drawn, c.drawn) << c.x << "," << c.y;
        if (!drawn) continue;
        EXPECT_EQ(dst.left, c.dst.left);
        EXPECT_EQ(dst.top, c.dst.top);
        EXPECT_EQ(dst.right, c.dst.right);
        EXPECT_EQ(dst.bottom, c.dst.bottom);
        EXPECT_EQ(src.left, c.src.left);
        EXPECT_EQ(src.top, c.src.top);
        EXPECT_EQ(src.right, c.src.right);
        EXPECT_EQ(src.bottom, c.src.bottom);
    }
}

}  // namespace
