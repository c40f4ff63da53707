/*
 * Checks the pixel kernels against plain per-pixel models written here. The kernels covered are
 * raw rectangle blits, a grouped transparent copy, queries and table draws on run-length rows,
 * mask bit updates, the raw image draw with mirrors, clip, tables and a key colour, the quarter
 * turn, lines and box fills. Random cases use fixed-seed mt19937 generators, so a failure repeats
 * with the round number printed. Where the processor has it, the vector kernel must match the
 * plain kernel byte for byte, with rows and sources at every alignment of a 64-byte line.
 */
#include "gfx/pixel_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <cstdlib>
#include <random>
#include <vector>

#include "gfx/rle_rows.h"
#include "rle_reference.h"
#include "testkit/wiz_builder.h"

namespace {

// A 13 x 7 rectangle placed at (1,1) ends at column 13 and row 7, which still fits the 15 x 9
// destination.
constexpr int kSw = 13, kSh = 7;  // source bitmap
constexpr int kDw = 15, kDh = 9;  // destination bitmap

// About a third of the pixels take the key colour so the transparent paths have work to do.
std::vector<uint8_t> Source(std::mt19937& rng, uint8_t transparent) {
    std::vector<uint8_t> s(kSw * kSh);
    for (uint8_t& p : s) p = rng() % 3 == 0 ? transparent : uint8_t(rng());
    return s;
}

// The plain model: source pixel (left + i * dx, top + j * dy) goes to
// (point.x + i, point.y + j), unless it has the transparent colour.
std::vector<uint8_t> ModelBlit(std::vector<uint8_t> dst, Point at, const std::vector<uint8_t>& src,
                               const Rect& r, int transparent) {
    // The corner order picks the direction: right below left walks the source backwards. For
    // {11,5,0,0}, dx and dy are -1, w is 12 and h is 6, and the first pixel read is (11,5).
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
    // The rectangles mix full, inner and single-row ones with reversed corners, and their widths
    // include multiples of 4 and odd sizes.
    const Rect rects[] = {{0, 0, 12, 6}, {1, 2, 8, 5}, {2, 1, 5, 1},
                          {8, 1, 1, 5},  {4, 6, 7, 0}, {11, 5, 0, 0}};
    // -1 asks for the opaque blit; its source still has a third of 9s, which must be copied like
    // any other colour.
    for (int transparent : {-1, 0, 77}) {
        const std::vector<uint8_t> src = Source(rng, uint8_t(transparent < 0 ? 9 : transparent));
        for (const Rect& r : rects) {
            std::vector<uint8_t> dst(kDw * kDh);
            // Distinct destination bytes make any pixel written by mistake show.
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
    // The keys include both ends of the byte range and 0x80.
    for (uint8_t transparent : {0, 0x80, 0xFF, 0x01}) {
        for (int trial = 0; trial < 50; ++trial) {
            // The width 32 is a multiple of 4, and the pitch of 40 leaves 8 bytes per row that
            // must stay as they were.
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

}  // namespace

namespace {

using testkit::Bytes;

// Views a byte vector as the begin and end of a code stream.
RleCodes Codes(const Bytes& b) {
    return RleCodes{b.data(), b.data() + b.size()};
}

// Rows of a 6 x 3 image written by hand: "..999a", an empty row, and a row
// whose codes cover two pixels only.
Bytes HandRows() {
    // Each row's codes are passed through RleRow and the rows are joined in order.
    Bytes rows;
    for (const Bytes& codes : {Bytes{0x05, 0x0A, 9, 0x00, 7}, Bytes{}, Bytes{0x04, 4, 5}})
        for (uint8_t b : testkit::RleRow(codes)) rows.push_back(b);
    return rows;
}

}  // namespace

TEST(RleQueries, HitTestAndPixelReadOnHandWrittenRows) {
    const Bytes rows = HandRows();
    struct Case {
        int x, y, hit, pixel;
    };
    // 200 is the default pixel, returned for transparent places and places outside the 6 x 3
    // image. Row 2's codes cover only columns 0 and 1, so columns 2..5 there miss.
    const Case cases[] = {{0, 0, 0, 200},  {2, 0, 1, 9},   {4, 0, 1, 9},   {5, 0, 1, 7}, {6, 0, 0, 200},
                          {-1, 0, 0, 200}, {3, 1, 0, 200}, {0, 2, 1, 4},   {1, 2, 1, 5}, {2, 2, 0, 200},
                          {5, 2, 0, 200},  {0, 3, 0, 200}, {0, -1, 0, 200}};
    for (const Case& c : cases) {
        EXPECT_EQ(RleHitTest(Codes(rows), c.x, c.y, 6, 3), c.hit) << c.x << "," << c.y;
        EXPECT_EQ(RleGetPixel(Codes(rows), c.x, c.y, 6, 3, 200), c.pixel) << c.x << "," << c.y;
    }
    // Data that ends inside the last row's literal: its pixels are not reached.
    const Bytes cut(rows.begin(), rows.end() - 1);
    EXPECT_EQ(RleHitTest(Codes(cut), 0, 2, 6, 3), 0);
    EXPECT_EQ(RleGetPixel(Codes(cut), 2, 0, 6, 3, 200), 9);

    uint32_t counts[256] = {};
    // Worked: the rectangle is inclusive. Row 0 columns 1..5 hold nothing, 9, 9, 9 and 7, and row
    // 2 column 1 holds 5. Row 2's 4 at column 0 is left out.
    RleHistogram(counts, Codes(rows), Rect{1, 0, 5, 2});
    EXPECT_EQ(counts[9], 3u);
    EXPECT_EQ(counts[7], 1u);
    EXPECT_EQ(counts[5], 1u);
    EXPECT_EQ(counts[4], 0u);
    // A rectangle reaching to the end of the 32-bit range ends with the data.
    RleHistogram(counts, Codes(rows), Rect{0, 0, INT32_MAX, INT32_MAX});
    EXPECT_EQ(counts[9], 6u);
    EXPECT_EQ(counts[4], 1u);
}

// The queries against the plain row model on random images.
TEST(RleQueries, MatchTheRowModel) {
    std::mt19937 rng(21);
    for (int round = 0; round < 20; ++round) {
        // Widths run from 1 to 90 and heights from 1 to 6. A third of the pixels are 0, the key
        // the rows are coded with, and the rest are 1..4.
        const int w = 1 + rng() % 90, h = 1 + rng() % 6;
        std::vector<uint8_t> pixels(size_t(w) * h);
        for (uint8_t& p : pixels) p = rng() % 3 == 0 ? 0 : uint8_t(rng() % 4 + 1);
        const Bytes rows = testkit::EncodeRleRowsForTest(pixels.data(), w, h, 0);
        // The model holds a negative value for transparent pixels, so it matches the -1 default
        // passed to the pixel read.
        const rle_reference::Pixels model = rle_reference::ExpandImage(rows, w, h);
        // The loops run one place past each edge so the outside answers are checked too.
        for (int y = -1; y <= h; ++y)
            for (int x = -1; x <= w; ++x) {
                const bool inside = x >= 0 && y >= 0 && x < w && y < h;
                const int want = inside ? model[size_t(y) * w + x] : -1;
                ASSERT_EQ(RleGetPixel(Codes(rows), x, y, w, h, -1), want);
                ASSERT_EQ(RleHitTest(Codes(rows), x, y, w, h), want >= 0 ? 1 : 0);
            }
        // The rectangle may start up to two columns left of or one row above the image and may end
        // before it starts. The expected count clamps only the start at 0.
        const Rect r{int(rng() % w) - 2, int(rng() % h) - 1, int(rng() % w), int(rng() % h)};
        uint32_t counts[256] = {}, want[256] = {};
        RleHistogram(counts, Codes(rows), r);
        for (int y = std::max(r.top, 0); y <= r.bottom; ++y)
            for (int x = std::max(r.left, 0); x <= r.right; ++x)
                if (model[size_t(y) * w + x] >= 0) ++want[model[size_t(y) * w + x]];
        ASSERT_TRUE(std::equal(counts, counts + 256, want));
    }
}

namespace {

// The plain model of DrawRawImage: every destination pixel inside the buffer,
// the clip and the placement takes the image pixel at its place (mirrored
// within the image by the flags), through the table or skipped as asked.
std::vector<uint8_t> ModelRawImage(std::vector<uint8_t> dst, int width, int height,
                                   const std::vector<uint8_t>& src, int sw, int sh, int x, int y,
                                   const Rect* clip, int flags, const uint8_t* table, int transparent) {
    for (int Y = 0; Y < height; ++Y)
        for (int X = 0; X < width; ++X) {
            if (clip && (X < clip->left || X > clip->right || Y < clip->top || Y > clip->bottom)) continue;
            int u = X - x, v = Y - y;
            if (u < 0 || v < 0 || u >= sw || v >= sh) continue;
            if (flags & kWizFlagMirrorX) u = sw - 1 - u;
            if (flags & kWizFlagMirrorY) v = sh - 1 - v;
            const uint8_t p = src[size_t(v) * sw + u];
            uint8_t& d = dst[size_t(Y) * width + X];
            if (table && !(flags & kWizFlagRemap))
                d = table[p * 256 + d];
            else if (transparent != -1 && p == transparent)
                continue;
            else
                d = table ? table[p] : p;
        }
    return dst;
}

}  // namespace

TEST(DrawRawImage, MirrorsInsideTheClippedRectangle) {
    const std::vector<uint8_t> src{1, 2, 3};
    struct Case {
        int x, flags;
        std::vector<uint8_t> want;
    };
    // Worked: mirrored, the 3-pixel image reads 3 2 1. At x -1 its first column falls off, leaving
    // 2 1, and at x 2 only 3 2 fit in the 4-pixel row.
    const Case cases[] = {{0, 0, {1, 2, 3, 0}},
                          {0, kWizFlagMirrorX, {3, 2, 1, 0}},
                          {-1, kWizFlagMirrorX, {2, 1, 0, 0}},
                          {2, kWizFlagMirrorX, {0, 0, 3, 2}}};
    for (const Case& c : cases) {
        std::vector<uint8_t> dst(4, 0);
        DrawRawImage(dst.data(), src.data(), 4, 1, c.x, 0, 3, 1, nullptr, c.flags, nullptr, -1);
        EXPECT_EQ(dst, c.want) << "x " << c.x << " flags " << c.flags;
    }
}

// Every dispatch (plain, transparent, mixing table, remap with and without a
// transparent colour), each mirror and clipped placements against the model,
// with each row kernel the processor has.
TEST(DrawRawImage, MatchesThePlainModelForEveryTableMirrorAndClip) {
    std::mt19937 rng(31);
    std::vector<uint8_t> remap(256), mix(65536);
    // The remap table has 256 entries and the mixing table 65536, one per image and destination
    // pixel pair.
    for (int i = 0; i < 256; ++i) remap[i] = uint8_t(i * 7 + 3);
    for (size_t i = 0; i < mix.size(); ++i) mix[i] = uint8_t((i >> 8) ^ (i * 5));
    // The clips are one inside the buffer, one larger than the buffer, and one of a single pixel.
    const Rect clips[] = {{2, 1, 13, 7}, {-5, -5, 100, 100}, {5, 3, 5, 3}};
    for (int round = 0; round < 200; ++round) {
        const int width = 16, height = 10, sw = 1 + rng() % 14, sh = 1 + rng() % 9;
        std::vector<uint8_t> src(size_t(sw) * sh), dst(size_t(width) * height);
        for (uint8_t& p : src) p = uint8_t(rng() % 4 == 0 ? 5 : rng());
        for (uint8_t& p : dst) p = uint8_t(rng());
        const int x = int(rng() % 24) - 6, y = int(rng() % 16) - 5;
        // rng() % 4 * 0x400 gives 0, 0x400, 0x800 or 0xC00 for the mirror bits, and the remap flag
        // is added at random.
        const int flags = int(rng() % 4) * 0x400 | (rng() % 2 ? kWizFlagRemap : 0);
        const int tableKind = rng() % 3;
        const uint8_t* table = tableKind == 0 ? nullptr : (tableKind == 1 ? remap.data() : mix.data());
        // The remap table always runs with the remap flag and the mixing table never does, so each
        // table is indexed within its own size.
        const int useFlags =
            tableKind == 1 ? flags | kWizFlagRemap : (tableKind == 2 ? flags & ~kWizFlagRemap : flags);
        const int transparent = rng() % 2 ? -1 : 5;
        const Rect* clip = rng() % 2 ? &clips[rng() % 3] : nullptr;
        const std::vector<uint8_t> want =
            ModelRawImage(dst, width, height, src, sw, sh, x, y, clip, useFlags, table, transparent);
        // Each kernel the processor supports draws from the same starting destination and must
        // match the model.
        for (const RawImageKernel kernel : {RawImageKernel::kPlain, RawImageKernel::kVector512}) {
            if (!IsRawImageKernelAvailable(kernel)) continue;
            std::vector<uint8_t> out = dst;
            DrawRawImageWithKernel(kernel, out.data(), src.data(), width, height, x, y, sw, sh, clip, useFlags,
                                   table, transparent);
            ASSERT_EQ(out, want) << "round " << round << " kernel " << int(kernel);
        }
    }
}

TEST(DrawRawRotated, TurnsAQuarterClockwise) {
    // The source is 1 2 / 3 4 / 5 6. A clockwise quarter turn makes it 3 wide and 2 high: 5 3 1
    // over 6 4 2.
    const std::vector<uint8_t> src{1, 2, 3, 4, 5, 6};  // 2 wide, 3 high
    const BitmapRef s{const_cast<uint8_t*>(src.data()), 2, 3};
    struct Case {
        bool mirrorX, mirrorY;
        int transparent;
        std::vector<uint8_t> want;  // 4 x 3 destination, was all 0
    };
    const Case cases[] = {
        {false, false, -1, {5, 3, 1, 0, 6, 4, 2, 0, 0, 0, 0, 0}},
        {true, false, -1, {6, 4, 2, 0, 5, 3, 1, 0, 0, 0, 0, 0}},
        {false, true, -1, {1, 3, 5, 0, 2, 4, 6, 0, 0, 0, 0, 0}},
        {false, false, 3, {5, 0, 1, 0, 6, 4, 2, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> dst(12, 0);
        const BitmapRef d{dst.data(), 4, 3};
        if (c.transparent < 0)
            DrawRawRotatedOpaque(d, 0, 0, s, nullptr, nullptr, c.mirrorX, c.mirrorY);
        else
            DrawRawRotatedTransparent(d, 0, 0, s, nullptr, nullptr, c.mirrorX, c.mirrorY, c.transparent);
        EXPECT_EQ(dst, c.want) << c.mirrorX << c.mirrorY << c.transparent;
    }
    // Clips on both sides: source rows 1..2 only, destination column 0 cut.
    std::vector<uint8_t> dst(12, 0);
    // Worked: the source clip keeps rows 3 4 and 5 6, which turn into 5 3 over 6 4 at columns
    // 0..1. The destination clip drops column 0, leaving 3 and 4 in column 1.
    const Rect srcClip{0, 1, 1, 2}, dstClip{1, 0, 3, 2};
    DrawRawRotatedOpaque(BitmapRef{dst.data(), 4, 3}, 0, 0, s, &srcClip, &dstClip, false, false);
    EXPECT_EQ(dst, (std::vector<uint8_t>{0, 3, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0}));
}

namespace {

// The line exactly as the error-term loop runs it, every step taken.
std::vector<std::pair<int64_t, int64_t>> ModelLine(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    // The model works in 64 bits so that differences between far ends never overflow.
    std::vector<std::pair<int64_t, int64_t>> points{{x1, y1}};
    const int64_t dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    const int64_t sx = (x2 > x1) - (x2 < x1), sy = (y2 > y1) - (y2 < y1);
    int64_t x = x1, y = y1;
    // dy larger than dx steps along y. Equal differences step along x, moving y on every step
    // since the error term starts at dy.
    if (dx < dy) {
        // Worked for (0,0)-(4,2) stepping along x: e goes 0, 4, 0, 4, giving (1,0), (2,1), (3,1),
        // (4,2), the first case below.
        for (int64_t e = 2 * dx - dy; y != y2;) {
            if (e >= 1) {
                e += 2 * (dx - dy);
                x += sx;
            } else {
                e += 2 * dx;
            }
            y += sy;
            points.push_back({x, y});
        }
    } else {
        for (int64_t e = 2 * dy - dx; x != x2;) {
            if (e >= 1) {
                e += 2 * (dy - dx);
                y += sy;
            } else {
                e += 2 * dy;
            }
            x += sx;
            points.push_back({x, y});
        }
    }
    return points;
}

// Marks only the points that lie inside both the clip and the bitmap.
std::vector<uint8_t> Plot(const std::vector<std::pair<int64_t, int64_t>>& points, int w, int h,
                          const Rect& clip) {
    std::vector<uint8_t> out(size_t(w) * h, 0);
    for (auto [x, y] : points)
        if (x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom && x >= 0 && y >= 0 &&
            x < w && y < h)
            out[size_t(y) * w + x] = 1;
    return out;
}

}  // namespace

TEST(DrawBitmapLine, WritesTheErrorTermPointsInsideTheClip) {
    struct Case {
        int x1, y1, x2, y2;
        Rect clip;
        std::vector<std::pair<int64_t, int64_t>> points;
    };
    // Clipped cases keep exactly the model's points inside the clip; a line whose ends coincide is
    // a single point.
    const Case cases[] = {
        {0, 0, 4, 2, {0, 0, 7, 5}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
        {0, 0, 4, 2, {1, 0, 3, 5}, {{1, 0}, {2, 1}, {3, 1}}},
        {0, 0, 0, 5, {0, 0, 7, 5}, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}}},
        {0, 0, 0, 5, {0, 2, 7, 4}, {{0, 2}, {0, 3}, {0, 4}}},
        {3, 3, 3, 3, {0, 0, 7, 5}, {{3, 3}}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> dst(8 * 6, 0);
        DrawBitmapLine(BitmapRef{dst.data(), 8, 6}, c.x1, c.y1, c.x2, c.y2, c.clip, 1);
        EXPECT_EQ(dst, Plot(c.points, 8, 6, c.clip)) << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2;
    }
}

// Lines passing in and out of the clip and the bitmap, against the loop that
// takes every step; and far ends whose steps are skipped arithmetically.
TEST(DrawBitmapLine, SkippedStepsLandOnTheSamePoints) {
    std::mt19937 rng(41);
    for (int round = 0; round < 2000; ++round) {
        // The ends lie from -30 to 49 on each axis, so many lines start or end outside the 12 x 9
        // bitmap.
        const int x1 = int(rng() % 80) - 30, y1 = int(rng() % 80) - 30;
        const int x2 = int(rng() % 80) - 30, y2 = int(rng() % 80) - 30;
        // The clip can start above or left of the bitmap and end past it.
        const Rect clip{int(rng() % 12) - 2, int(rng() % 10) - 2, int(rng() % 14) + 2, int(rng() % 12) + 2};
        std::vector<uint8_t> dst(12 * 9, 0);
        DrawBitmapLine(BitmapRef{dst.data(), 12, 9}, x1, y1, x2, y2, clip, 1);
        ASSERT_EQ(dst, Plot(ModelLine(x1, y1, x2, y2), 12, 9, clip))
            << x1 << "," << y1 << "-" << x2 << "," << y2;
    }
    std::vector<uint8_t> dst(16 * 4, 0);
    const Rect all{0, 0, 15, 3};
    // From (0,0) towards (2147483647,1), y steps only about halfway, so the first 16 points fill
    // row 0.
    DrawBitmapLine(BitmapRef{dst.data(), 16, 4}, 0, 0, 2147483647, 1, all, 1);
    // The ends differ by 2^32 - 1 on both axes, a slope of -1 through points (x, -x-1). No such
    // point has both coordinates at 0 or above, so colour 2 must not appear.
    DrawBitmapLine(BitmapRef{dst.data(), 16, 4}, -2147483647 - 1, 2147483647, 2147483647, -2147483647 - 1,
                   all, 2);
    std::vector<uint8_t> want(16 * 4, 0);
    std::fill(want.begin(), want.begin() + 16, 1);
    EXPECT_EQ(dst, want);  // the second line passes far from the bitmap
}

TEST(FillBitmapBox, FillsRowsAndColumnsCutToTheBitmap) {
    struct Case {
        Rect box;
        std::vector<uint8_t> want;  // 4 x 3
    };
    // Boxes are inclusive and cut to the 4 x 3 bitmap. Right below left fills just the column at
    // left, while bottom below top fills nothing.
    const Case cases[] = {
        {{1, 1, 2, 2}, {0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0}},
        {{1, 0, 1, 1}, {0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},  // width 1
        {{3, 0, 1, 0}, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},  // right < left: column left
        {{0, 2, 3, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // bottom < top
        {{-2, -1, 1, 0}, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{2, 1, 9, 7}, {0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> dst(12, 0);
        FillBitmapRect(BitmapRef{dst.data(), 4, 3}, c.box, 1);
        EXPECT_EQ(dst, c.want) << c.box.left << "," << c.box.top << "," << c.box.right << "," << c.box.bottom;
    }
    std::vector<uint8_t> dst(12, 0);
    const BitmapRef ref{dst.data(), 4, 3};
    PutBitmapPixel(ref, 3, 2, 8);
    // Writes outside the bitmap are dropped, and the read below answers the default 99 outside it.
    PutBitmapPixel(ref, 4, 0, 8);
    PutBitmapPixel(ref, -1, 0, 8);
    EXPECT_EQ(GetBitmapPixel(ref, 3, 2, 99), 8);
    EXPECT_EQ(GetBitmapPixel(ref, 0, 3, 99), 99);
    EXPECT_EQ(std::count(dst.begin(), dst.end(), 8), 1);
}

TEST(DrawSourceThroughMask, CopiesUnderCopyCodesMirroredAndClipped) {
    // One 4-pixel row written by hand: copy 1, skip 3.
    const Bytes rows = testkit::RleRow(Bytes{0x02, 0x07});
    const std::vector<uint8_t> src{10, 11, 12, 13};
    struct Case {
        int x, flags;
        Rect clip;
        std::vector<uint8_t> want;
    };
    // The source is as big as the destination and is read at the destination's own place; the mask
    // only picks where. Mirrored, the copy moves to column 3 and takes 13. A clip ending at 2
    // removes it, and x -1 moves it to column 2, which takes 12.
    const Case cases[] = {{0, 0, {0, 0, 3, 0}, {10, 0, 0, 0}},
                          {0, kWizFlagMirrorX, {0, 0, 3, 0}, {0, 0, 0, 13}},
                          {0, kWizFlagMirrorX, {0, 0, 2, 0}, {0, 0, 0, 0}},
                          {-1, kWizFlagMirrorX, {0, 0, 3, 0}, {0, 0, 12, 0}}};
    for (const Case& c : cases) {
        std::vector<uint8_t> dst(4, 0);
        DrawSourceThroughMask(dst.data(), Codes(rows), 4, 1, src.data(), 4, 1, 8, c.x, 0, 4, 1, &c.clip,
                              c.flags);
        EXPECT_EQ(dst, c.want) << c.x << " " << c.flags;
    }
    std::vector<uint8_t> dst(4, 0);
    // A bit depth of 16 rather than 8 draws nothing.
    DrawSourceThroughMask(dst.data(), Codes(rows), 4, 1, src.data(), 4, 1, 16, 0, 0, 4, 1, nullptr, 0);
    EXPECT_EQ(dst, std::vector<uint8_t>(4, 0));  // not an 8-bit source
}

// Random masks, placements, clips and both mirrors against the plain model.
TEST(DrawSourceThroughMask, MatchesThePlainModel) {
    std::mt19937 rng(51);
    for (int round = 0; round < 200; ++round) {
        const int width = 14, height = 9, mw = 1 + rng() % 200, mh = 1 + rng() % 8;
        std::vector<uint8_t> mask(size_t(mw) * mh), src(size_t(width) * height), dst(src.size());
        // About a third of the mask pixels copy.
        for (uint8_t& m : mask) m = rng() % 3 == 0;
        for (uint8_t& p : src) p = uint8_t(rng());
        for (uint8_t& p : dst) p = uint8_t(rng());
        const Bytes rows = testkit::EncodeMaskCopyRowsForTest(mask.data(), mw, mh);
        // Masks wider than 10 start far enough left to reach across the 14-wide buffer and past
        // both of its edges.
        const int x = int(rng() % 20) - (mw > 10 ? mw - 8 : 5), y = int(rng() % 14) - 5;
        const int flags = int(rng() % 4) * 0x400;
        const Rect clip{int(rng() % 6) - 1, int(rng() % 4) - 1, int(rng() % 10) + 4, int(rng() % 8) + 2};
        std::vector<uint8_t> want = dst;
        for (int Y = std::max(0, clip.top); Y <= std::min(height - 1, clip.bottom); ++Y)
            for (int X = std::max(0, clip.left); X <= std::min(width - 1, clip.right); ++X) {
                int u = X - x, v = Y - y;
                if (u < 0 || v < 0 || u >= mw || v >= mh) continue;
                if (flags & kWizFlagMirrorX) u = mw - 1 - u;
                if (flags & kWizFlagMirrorY) v = mh - 1 - v;
                // Where the mask copies, the expected pixel is the source pixel at the same
                // destination place.
                if (mask[size_t(v) * mw + u]) want[size_t(Y) * width + X] = src[size_t(Y) * width + X];
            }
        DrawSourceThroughMask(dst.data(), Codes(rows), width, height, src.data(), width, height, 8, x, y, mw,
                              mh, &clip, flags);
        ASSERT_EQ(dst, want) << "round " << round;
    }
}

// The banded turn against the plain mapping of every source pixel, with both
// clips, mirrors and the transparent colour, on sizes around the band width.
TEST(DrawRawRotated, MatchesThePixelByPixelMapping) {
    std::mt19937 rng(61);
    for (int round = 0; round < 300; ++round) {
        // Sizes run from 1 to 20 for the source and 1 to 24 for the destination, with placements
        // from -8.
        const int sw = 1 + rng() % 20, sh = 1 + rng() % 20, dw = 1 + rng() % 24, dh = 1 + rng() % 24;
        std::vector<uint8_t> src(size_t(sw) * sh), dst(size_t(dw) * dh);
        for (uint8_t& p : src) p = uint8_t(rng() % 6);
        for (uint8_t& p : dst) p = uint8_t(100 + rng() % 6);
        const int x = int(rng() % 30) - 8, y = int(rng() % 30) - 8;
        const Rect srcClip{int(rng() % 6) - 2, int(rng() % 6) - 2, int(rng() % 22), int(rng() % 22)};
        const Rect dstClip{int(rng() % 6) - 2, int(rng() % 6) - 2, int(rng() % 26), int(rng() % 26)};
        const bool useSrcClip = rng() % 2, useDstClip = rng() % 2, mirrorX = rng() % 2, mirrorY = rng() % 2;
        const int transparent = rng() % 2 ? -1 : 2;
        Rect s{0, 0, sw - 1, sh - 1}, limit{0, 0, dw - 1, dh - 1};
        std::vector<uint8_t> want = dst;
        // Each clip shrinks its rectangle, and the model expects no change at all when ClipRect
        // answers false for either of them.
        if ((!useSrcClip || ClipRect(s, srcClip)) && (!useDstClip || ClipRect(limit, dstClip))) {
            const int rows = s.bottom - s.top + 1, columns = s.right - s.left + 1;
            for (int v = 0; v < rows; ++v)
                for (int u = 0; u < columns; ++u) {
                    // Source row v of the clipped rectangle lands in column x + rows - 1 - v, and
                    // source column u lands in row y + u.
                    const int X = x + rows - 1 - v, Y = y + u;
                    if (X < limit.left || X > limit.right || Y < limit.top || Y > limit.bottom) continue;
                    const int sx = mirrorX ? s.right - u : s.left + u,
                              sy = mirrorY ? s.bottom - v : s.top + v;
                    const uint8_t p = src[size_t(sy) * sw + sx];
                    if (transparent < 0 || p != transparent) want[size_t(Y) * dw + X] = p;
                }
        }
        const BitmapRef d{dst.data(), dw, dh}, from{src.data(), sw, sh};
        if (transparent < 0)
            DrawRawRotatedOpaque(d, x, y, from, useSrcClip ? &srcClip : nullptr,
                                 useDstClip ? &dstClip : nullptr, mirrorX, mirrorY);
        else
            DrawRawRotatedTransparent(d, x, y, from, useSrcClip ? &srcClip : nullptr,
                                      useDstClip ? &dstClip : nullptr, mirrorX, mirrorY, transparent);
        ASSERT_EQ(dst, want) << "round " << round;
    }
}

// Rows longer than the piece that a backwards row is turned round in, mirrored
// with the transparent colour and a table, against the model.
TEST(DrawRawImage, LongMirroredRowsMatchTheModel) {
    std::mt19937 rng(71);
    std::vector<uint8_t> remap(256);
    for (int i = 0; i < 256; ++i) remap[i] = uint8_t(i ^ 0x55);
    // The widths sit around 256 and well beyond it.
    for (int sw : {255, 256, 257, 601}) {
        std::vector<uint8_t> src(size_t(sw) * 2), dst(size_t(620) * 3);
        for (uint8_t& p : src) p = uint8_t(rng() % 3 == 0 ? 5 : rng());
        for (uint8_t& p : dst) p = uint8_t(rng());
        for (const uint8_t* table :
             {static_cast<const uint8_t*>(nullptr), static_cast<const uint8_t*>(remap.data())}) {
            std::vector<uint8_t> out = dst;
            // Both mirrors are always set, and the remap flag is added only with the table.
            const int flags = kWizFlagMirrorX | kWizFlagMirrorY | (table ? kWizFlagRemap : 0);
            const std::vector<uint8_t> want =
                ModelRawImage(out, 620, 3, src, sw, 2, 3, 1, nullptr, flags, table, 5);
            for (const RawImageKernel kernel : {RawImageKernel::kPlain, RawImageKernel::kVector512}) {
                if (!IsRawImageKernelAvailable(kernel)) continue;
                std::vector<uint8_t> drawn = out;
                DrawRawImageWithKernel(kernel, drawn.data(), src.data(), 620, 3, 3, 1, sw, 2, nullptr, flags, table,
                                       5);
                EXPECT_EQ(drawn, want) << sw << " kernel " << int(kernel);
            }
        }
    }
}

// Pixel values that the vector rows treat specially: both ends of each half
// of the remap table, the mixing table's last entries, the key colours.
uint8_t EdgeBiasedPixel(std::mt19937& rng) {
    // Half the pixels come from this list of edge values and half are random bytes.
    static const uint8_t edges[] = {0, 1, 5, 63, 64, 127, 128, 191, 192, 253, 254, 255};
    return rng() % 2 ? edges[rng() % std::size(edges)] : uint8_t(rng());
}

// The 64-pixel rows against the plain ones: every source width up to 67 and
// a few long ones, the destination row starting at every place in its
// 64-byte line, every row operation (copy, keyed copy, remap with and
// without a key, mixing table) and mirror, keys at both ends of the colours.
TEST(DrawRawImage, VectorRowsMatchThePlainRows) {
    if (!IsRawImageKernelAvailable(RawImageKernel::kVector512))
        GTEST_SKIP() << "no AVX-512 byte permutes on this processor";
    std::mt19937 rng(97);
    std::vector<uint8_t> remap(256), mix(65536);
    for (uint8_t& v : remap) v = uint8_t(rng());
    for (uint8_t& v : mix) v = uint8_t(rng());
    constexpr int kWidth = 700, kHeight = 4, kRows = 3;
    // Offsets inside a 64-byte aligned area pick the alignment of the rows.
    std::vector<uint8_t> area(kWidth * kHeight + 128), srcArea(size_t(640) * kRows + 128);
    // Rounds up to the next 64-byte boundary; the 128 spare bytes in each vector leave room for
    // this and for the shifted starts below.
    const auto aligned = [](std::vector<uint8_t>& v) {
        return v.data() + ((64 - (reinterpret_cast<uintptr_t>(v.data()) & 63)) & 63);
    };
    uint8_t* const base = aligned(area);
    uint8_t* const srcBase = aligned(srcArea);
    const int transparents[] = {-1, 0, 5, 128, 255};
    std::vector<int> widths;
    // Widths 0 to 67 cover an empty row, part of one 64-byte block, a full block and a block plus
    // a few.
    for (int w = 0; w <= 67; ++w) widths.push_back(w);
    for (int w : {127, 128, 129, 640}) widths.push_back(w);
    std::vector<uint8_t> under(kWidth * kHeight);
    for (uint8_t& p : under) p = EdgeBiasedPixel(rng);
    for (const int sw : widths)
        for (int column = 0; column < 64; ++column)
            for (int kind = 0; kind < 5; ++kind) {
                // Kind 0 is a copy and kind 1 a keyed copy. Kinds 2 and 3 are remaps without and
                // with a key, and kind 4 is the mixing table.
                const uint8_t* table = kind < 2 ? nullptr : (kind < 4 ? remap.data() : mix.data());
                const int flags = int(rng() % 4) * 0x400 | (kind == 2 || kind == 3 ? kWizFlagRemap : 0);
                // Kinds 0 and 2 never have a key; the others take one of 0, 5, 128 or 255,
                // skipping the -1 at the list's start.
                const int transparent =
                    kind == 0 || kind == 2 ? -1 : transparents[1 + rng() % (std::size(transparents) - 1)];
                // The source start moves by (column * 5 + kind) % 64, so source alignments vary as
                // well.
                uint8_t* const src = srcBase + (column * 5 + kind) % 64;
                // The source is refilled at column 0, once for each width and kind.
                if (column == 0)
                    for (uint8_t& p : srcArea) p = EdgeBiasedPixel(rng);
                // Both kernels draw over the same copy of the background, so their results can be
                // compared byte for byte.
                std::copy(under.begin(), under.end(), base);
                // The rows start at column 0..63 of rows 1..3. Across the 64 columns the start of
                // each row takes every place in its 64-byte line.
                DrawRawImageWithKernel(RawImageKernel::kPlain, base, src, kWidth, kHeight, column, 1, sw, kRows,
                                       nullptr, flags, table, transparent);
                const std::vector<uint8_t> plain(base, base + kWidth * kHeight);
                std::copy(under.begin(), under.end(), base);
                DrawRawImageWithKernel(RawImageKernel::kVector512, base, src, kWidth, kHeight, column, 1, sw,
                                       kRows, nullptr, flags, table, transparent);
                ASSERT_TRUE(std::equal(plain.begin(), plain.end(), base))
                    << "width " << sw << " column " << column << " kind " << kind << " flags " << flags
                    << " transparent " << transparent;
            }
    // Clipped and partly outside the buffer, at random places.
    const Rect clips[] = {{3, 0, 77, 3}, {-5, -5, 1000, 100}, {64, 1, 64, 2}, {10, 1, 140, 2}};
    for (int round = 0; round < 2000; ++round) {
        // x from -150 to 749 and y from -3 to 4 put the 3-row image partly or wholly outside the
        // 700 x 4 buffer.
        const int sw = 1 + int(rng() % 200), x = int(rng() % 900) - 150, y = int(rng() % 8) - 3;
        const int kind = int(rng() % 5);
        const uint8_t* table = kind < 2 ? nullptr : (kind < 4 ? remap.data() : mix.data());
        const int flags = int(rng() % 4) * 0x400 | (kind == 2 || kind == 3 ? kWizFlagRemap : 0);
        // Here keyed kinds may also draw with -1, since the whole list is used.
        const int transparent = kind == 0 || kind == 2 ? -1 : transparents[rng() % std::size(transparents)];
        const Rect* clip = rng() % 2 ? &clips[rng() % std::size(clips)] : nullptr;
        for (int i = 0; i < sw * kRows; ++i) srcBase[i] = EdgeBiasedPixel(rng);
        for (uint8_t& p : under) p = EdgeBiasedPixel(rng);
        std::copy(under.begin(), under.end(), base);
        DrawRawImageWithKernel(RawImageKernel::kPlain, base, srcBase, kWidth, kHeight, x, y, sw, kRows, clip,
                               flags, table, transparent);
        const std::vector<uint8_t> plain(base, base + kWidth * kHeight);
        std::copy(under.begin(), under.end(), base);
        DrawRawImageWithKernel(RawImageKernel::kVector512, base, srcBase, kWidth, kHeight, x, y, sw, kRows, clip,
                               flags, table, transparent);
        ASSERT_TRUE(std::equal(plain.begin(), plain.end(), base)) << "round " << round;
    }
}

// The mixing-table rows on sources made of runs of one colour, from single
// pixels (more runs in a block than the run lookups take) to runs longer
// than a block, a colour coming back after another run, over destinations
// from both halves of the table: every width up to 67 and a few long ones,
// every place in the 64-byte line, mirrored either way.
TEST(DrawRawImage, MixingTableRowsOnRunsMatchThePlainRows) {
    if (!IsRawImageKernelAvailable(RawImageKernel::kVector512))
        GTEST_SKIP() << "no AVX-512 byte permutes on this processor";
    std::mt19937 rng(31);
    std::vector<uint8_t> mix(65536);
    for (uint8_t& v : mix) v = uint8_t(rng());
    constexpr int kWidth = 700, kHeight = 4, kRows = 3;
    std::vector<uint8_t> area(kWidth * kHeight + 128), srcArea(size_t(640) * kRows + 128);
    const auto aligned = [](std::vector<uint8_t>& v) {
        return v.data() + ((64 - (reinterpret_cast<uintptr_t>(v.data()) & 63)) & 63);
    };
    uint8_t* const base = aligned(area);
    uint8_t* const srcBase = aligned(srcArea);
    std::vector<uint8_t> under(kWidth * kHeight);
    // Runs of 1 to longest pixels, each colour one of the last two or new.
    const auto fillRuns = [&](int longest) {
        // The last two colours used are kept, so a run can bring back a colour after a different
        // run.
        uint8_t colours[2] = {0, 255};
        for (size_t i = 0; i < srcArea.size();) {
            // Two draws in three pick a new colour; the third reuses one of the last two.
            const uint8_t colour = rng() % 3 ? EdgeBiasedPixel(rng) : colours[rng() % 2];
            // The chosen colour replaces one of the two remembered colours at random.
            colours[rng() % 2] = colour;
            // Each run is 1 to longest pixels and stops at the end of the area.
            for (int n = 1 + int(rng() % longest); n > 0 && i < srcArea.size(); --n) srcArea[i++] = colour;
        }
    };
    std::vector<int> widths;
    for (int w = 0; w <= 67; ++w) widths.push_back(w);
    for (int w : {127, 128, 129, 640}) widths.push_back(w);
    for (const int longest : {2, 6, 24, 200}) {
        for (uint8_t& p : under) p = EdgeBiasedPixel(rng);
        for (const int sw : widths) {
            fillRuns(longest);
            for (int column = 0; column < 64; ++column) {
                const int flags = int(rng() % 4) * 0x400;
                // The source start shifts with the column and the run length, so runs meet the
                // 64-byte lines at varied places.
                uint8_t* const src = srcBase + (column * 7 + longest) % 64;
                std::copy(under.begin(), under.end(), base);
                DrawRawImageWithKernel(RawImageKernel::kPlain, base, src, kWidth, kHeight, column, 1, sw,
                                       kRows, nullptr, flags, mix.data(), -1);
                const std::vector<uint8_t> plain(base, base + kWidth * kHeight);
                std::copy(under.begin(), under.end(), base);
                DrawRawImageWithKernel(RawImageKernel::kVector512, base, src, kWidth, kHeight, column, 1, sw,
                                       kRows, nullptr, flags, mix.data(), -1);
                ASSERT_TRUE(std::equal(plain.begin(), plain.end(), base))
                    << "runs up to " << longest << " width " << sw << " column " << column << " flags "
                    << flags;
            }
        }
    }
}

// An image drawn into its own buffer, shifted by a pixel (the remap) or a row
// (the mirrored keyed copy), comes out as the plain loops leave it: the
// vector rows, which read ahead of what they write, leave such a draw to them.
TEST(DrawRawImage, DrawIntoItsOwnBufferTakesThePlainRows) {
    if (!IsRawImageKernelAvailable(RawImageKernel::kVector512))
        GTEST_SKIP() << "no AVX-512 byte permutes on this processor";
    std::vector<uint8_t> remap(256);
    // Adding 1 to every colour makes each remapped pixel differ from what was under it, so any
    // read of an already written pixel shows.
    for (int i = 0; i < 256; ++i) remap[i] = uint8_t(i + 1);
    struct Case {
        int x, y, flags, transparent;
    };
    // One case shifts the image a pixel right through the remap; the other shifts it a row down,
    // mirrored, with key 3.
    for (const Case& c : {Case{1, 0, kWizFlagRemap, -1}, Case{0, 1, kWizFlagMirrorX, 3}}) {
        std::vector<uint8_t> start(200 * 3);
        for (size_t i = 0; i < start.size(); ++i) start[i] = uint8_t(i % 7);
        const uint8_t* table = c.flags & kWizFlagRemap ? remap.data() : nullptr;
        std::vector<uint8_t> plain = start, vector = start;
        // The source and destination are the same buffer, so the draw reads pixels it may already
        // have written.
        DrawRawImageWithKernel(RawImageKernel::kPlain, plain.data(), plain.data(), 200, 3, c.x, c.y, 200, 3,
                               nullptr, c.flags, table, c.transparent);
        DrawRawImageWithKernel(RawImageKernel::kVector512, vector.data(), vector.data(), 200, 3, c.x, c.y, 200,
                               3, nullptr, c.flags, table, c.transparent);
        EXPECT_EQ(vector, plain) << c.x << "," << c.y;
    }
}

// The two table draws of run-length rows against the row model: the remap
// draw clipped by the shared rule, the mixing draw of a source rectangle.
TEST(RleTableDraws, MatchTheRowModel) {
    std::mt19937 rng(31);
    std::vector<uint8_t> remap(256), mix(65536);
    for (int i = 0; i < 256; ++i) remap[i] = uint8_t(i * 7 + 3);
    // The mixing table's entry depends on both the image pixel (high byte of the index) and the
    // destination pixel (low byte).
    for (size_t i = 0; i < mix.size(); ++i) mix[i] = uint8_t((i >> 8) * 3 + (i & 0xFF));
    for (int round = 0; round < 40; ++round) {
        const int w = 1 + rng() % 20, h = 1 + rng() % 8;
        std::vector<uint8_t> pixels(size_t(w) * h);
        for (uint8_t& p : pixels) p = rng() % 3 == 0 ? 0 : uint8_t(rng() % 5 + 1);
        const Bytes rows = testkit::EncodeRleRowsForTest(pixels.data(), w, h, 0);
        const rle_reference::Pixels model = rle_reference::ExpandImage(rows, w, h);
        std::vector<uint8_t> under(kDw * kDh);
        for (uint8_t& p : under) p = uint8_t(rng());

        // The placement can reach 8 columns left and 4 rows above the 15 x 9 buffer.
        const int x = int(rng() % 24) - 8, y = int(rng() % 14) - 4;
        const Rect clip{int(rng() % 6) - 2, int(rng() % 4) - 1, int(rng() % 20), int(rng() % 12)};
        const bool withClip = rng() % 2;
        std::vector<uint8_t> got = under, want = under;
        // The remap draw writes remap of each opaque pixel at its place and leaves transparent
        // pixels and places outside the clip alone.
        DrawRleRemapClipped(got.data(), Codes(rows), kDw, kDh, x, y, w, h, withClip ? &clip : nullptr,
                            remap.data());
        for (int Y = 0; Y < kDh; ++Y)
            for (int X = 0; X < kDw; ++X) {
                if (withClip && (X < clip.left || X > clip.right || Y < clip.top || Y > clip.bottom))
                    continue;
                const int u = X - x, v = Y - y;
                if (u < 0 || v < 0 || u >= w || v >= h || model[size_t(v) * w + u] < 0) continue;
                want[size_t(Y) * kDw + X] = remap[model[size_t(v) * w + u]];
            }
        ASSERT_EQ(got, want) << round;

        // A source rectangle of the image to a point inside the buffer.
        const Rect src{int(rng() % w), int(rng() % h), 0, 0};
        const Rect s{src.left, src.top, src.left + int(rng() % (w - src.left)),
                     src.top + int(rng() % (h - src.top))};
        // The point is chosen so that the whole source rectangle lands inside the buffer.
        const Point at{int(rng() % (kDw - (s.right - s.left))), int(rng() % (kDh - (s.bottom - s.top)))};
        got = under;
        want = under;
        DrawRleThroughTable(got.data(), kDw, at, Codes(rows), s, mix.data());
        for (int v = s.top; v <= s.bottom; ++v)
            for (int u = s.left; u <= s.right; ++u) {
                const int p = model[size_t(v) * w + u];
                if (p < 0) continue;
                uint8_t& d = want[size_t(at.y + v - s.top) * kDw + at.x + u - s.left];
                // Each opaque pixel mixes with what is under it, through mix[p * 256 + d].
                d = mix[p * 256 + d];
            }
        ASSERT_EQ(got, want) << round;
    }
}

namespace {

// Every combination of the two modes over a mask that starts half set, the
// image placed across a byte boundary and cut by the buffer and a clip.
TEST(DrawRleMaskClipped, AppliesTheModesOfTransparentAndOpaqueRuns) {
    // Mask bits go most significant first, bit 0x80 >> x % 8 of byte x / 8, so a 24-pixel row is 3
    // bytes.
    constexpr int kWidth = 24, kHeight = 4;  // 3 mask bytes a row
    // 6 x 3 image: row r is ". # # . . #" shifted by r, colour 9.
    constexpr int w = 6, h = 3;
    std::vector<uint8_t> pixels(w * h, 0);
    for (int r = 0; r < h; ++r)
        for (int c : {1, 2, 5}) pixels[r * w + (c + r) % w] = 9;
    const testkit::Bytes codes = testkit::EncodeRleRowsForTest(pixels.data(), w, h, 0);
    const struct {
        int x, y;
        bool clip;
    } places[] = {{5, 0, false}, {-2, 2, false}, {20, 1, false}, {5, 0, true}};
    for (const auto& at : places)
        for (int transparentMode : {kMaskLeave, kMaskClear, kMaskSet})
            for (int opaqueMode : {kMaskLeave, kMaskClear, kMaskSet}) {
                SCOPED_TRACE(testing::Message() << at.x << "," << at.y << " clip " << at.clip << " modes "
                                                << transparentMode << opaqueMode);
                // 0xAA sets every other bit, so both setting and clearing show in every byte.
                std::vector<uint8_t> mask(kWidth / 8 * kHeight, 0xAA), want = mask;
                const Rect clip{7, 0, 9, 3};
                for (int r = 0; r < h; ++r)
                    for (int c = 0; c < w; ++c) {
                        const int x = at.x + c, y = at.y + r;
                        if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) continue;
                        if (at.clip && (x < clip.left || x > clip.right)) continue;
                        // A non-zero pixel is opaque, since the rows were coded with 0 as the key.
                        const int mode = pixels[r * w + c] ? opaqueMode : transparentMode;
                        uint8_t& b = want[y * 3 + x / 8];
                        const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
                        if (mode == kMaskSet) b |= bit;
                        if (mode == kMaskClear) b &= static_cast<uint8_t>(~bit);
                    }
                DrawRleMaskClipped(mask.data(), RleCodes{codes.data(), codes.data() + codes.size()}, kWidth,
                                   kHeight, at.x, at.y, w, h, at.clip ? &clip : nullptr, transparentMode,
                                   opaqueMode);
                EXPECT_EQ(mask, want);
            }
}

}  // namespace
