/*
 * Tests the 8-bit bitmap routines: allocation and its size limits, whole and rectangular fills,
 * rectangle copies with clipping and mirroring, blitting, and the row-reversing kernels. Every
 * bitmap a test makes goes through the fixture's Keep, so TearDown frees them all and then
 * requires the memory tracker to report no live block. The copy tests pair a Numbered source with
 * a destination filled with 0xEE, so CheckCopy can tell a copied pixel, where it came from, and an
 * untouched one apart.
 */
#include "Libs/Orbenlib/raw_bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Libs/Orbenlib/toolmem.h"

namespace {

// A bitmap whose pixel (x, y) is y * 16 + x, so that a pixel tells where it
// came from.
RawBitmap* Numbered(int w, int h) {
    RawBitmap* b = RAWBITM_New(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b->pixels[y * w + x] = uint8_t(y * 16 + x);
    return b;
}

// Rows are stored one after another with width as the stride, so (x, y) sits at y * width + x;
// nothing checks that x and y lie inside.
uint8_t At(const RawBitmap* b, int x, int y) {
    return b->pixels[y * b->width + x];
}

// Keeps every bitmap of a test and frees them at its end.
class RawBitmapTest : public testing::Test {
protected:
    RawBitmap* Keep(RawBitmap* b) {
        kept_.push_back(b);
        return b;
    }
    void TearDown() override {
        for (RawBitmap* b : kept_) RAWBITM_Free(b);
        // Runs after every kept bitmap is freed, so any block still listed was allocated by the
        // routine under test and not released.
        EXPECT_TRUE(TOOLMEM_LiveSources().empty());
    }

private:
    std::vector<RawBitmap*> kept_;
};

TEST_F(RawBitmapTest, NewIsZeroedAndRefusesBadSizes) {
    RawBitmap* b = Keep(RAWBITM_New(7, 3));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, 7);
    EXPECT_EQ(b->height, 3);
    // Size is width times height, 7 * 3 = 21 bytes of one pixel each.
    EXPECT_EQ(b->size, 21);
    EXPECT_TRUE(std::all_of(b->pixels, b->pixels + 21, [](uint8_t p) { return p == 0; }));

    // 65536 * 32768 is 2^31, one pixel too many, and 46341 * 46341 = 2,147,488,281 passes
    // 2,147,483,647 while 46340 squared would fit.
    struct Case {
        int32_t w, h;
    };
    // Below 1 on either side, or more than 2^31 - 1 pixels.
    for (const Case& c : {Case{0, 5}, Case{5, 0}, Case{-1, 5}, Case{5, -3}, Case{65536, 32768},
                          Case{46341, 46341}, Case{INT32_MAX, 2}})
        EXPECT_EQ(RAWBITM_New(c.w, c.h), nullptr) << c.w << " x " << c.h;
}

TEST_F(RawBitmapTest, FillAndFillRect) {
    struct Case {
        const char* what;
        TOOLRECT r;
        int filled;  // pixels set
    };
    // Rectangles are inclusive on all four sides and clipped to the 10 x 8 bitmap; for example
    // {-5, -5, 1, 2} keeps columns 0..1 and rows 0..2, giving 2 * 3 = 6 pixels.
    const Case cases[] = {
        {"inside", {2, 3, 4, 5}, 9},
        {"partly outside on the left and top", {-5, -5, 1, 2}, 6},
        {"partly outside on the right and bottom", {8, 6, 20, 20}, 4},
        {"over the whole", {-1, -1, 10, 8}, 80},
        {"wholly outside on the right", {10, 0, 12, 7}, 0},
        {"wholly outside above", {0, -3, 9, -1}, 0},
    };
    for (const Case& c : cases) {
        RawBitmap* b = Keep(RAWBITM_New(10, 8));
        // Filling with 3 first makes a pixel the rectangle misses distinguishable from one it sets
        // to 200.
        RAWBITM_Fill(b, 3);
        RAWBITM_FillRect(b, &c.r, 200);
        int filled = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x) {
                const bool inside = x >= c.r.left && x <= c.r.right && y >= c.r.top && y <= c.r.bottom;
                EXPECT_EQ(At(b, x, y), inside ? 200 : 3) << c.what << " at " << x << "," << y;
                filled += At(b, x, y) == 200;
            }
        EXPECT_EQ(filled, c.filled) << c.what;
    }
}

// Each case copies srcRect of a numbered source to dstRect of a destination
// filled with 0xEE; a destination pixel inside dstRect and the destination
// takes the source pixel at the same offset from the rectangles' corners
// (mirrored: counted from the source's left or top toward its right or
// bottom), every other keeps 0xEE.
struct CopyCase {
    const char* what;
    int srcW, srcH, dstW, dstH;
    // Both rectangles are inclusive; a source whose left exceeds its right, or top exceeds its
    // bottom, reads that axis backward.
    TOOLRECT dstRect, srcRect;
};

void CheckCopy(const CopyCase& c, const RawBitmap* src, const RawBitmap* dst) {
    const int sx = c.srcRect.left > c.srcRect.right ? -1 : 1;
    // The steps of -1 or 1 walk the source backward on a mirrored axis; with srcRect {9, 0, 0, 9}
    // and dstRect {-3, 0, 6, 9}, destination x = 0 gives fromX = 9 - (0 + 3) = 6.
    const int sy = c.srcRect.top > c.srcRect.bottom ? -1 : 1;
    for (int y = 0; y < c.dstH; ++y)
        for (int x = 0; x < c.dstW; ++x) {
            const bool inside = x >= c.dstRect.left && x <= c.dstRect.right && y >= c.dstRect.top &&
                                y <= c.dstRect.bottom;
            const int fromX = c.srcRect.left + sx * (x - c.dstRect.left);
            const int fromY = c.srcRect.top + sy * (y - c.dstRect.top);
            const uint8_t expected = inside ? At(src, fromX, fromY) : 0xEE;
            // ASSERT_EQ leaves only CheckCopy at the first wrong pixel, so the caller's loop still
            // checks the remaining cases.
            ASSERT_EQ(At(dst, x, y), expected) << c.what << " at " << x << "," << y;
        }
}

TEST_F(RawBitmapTest, CopyRect) {
    // Source and destination rectangles have equal sizes in each case; for "past the right and
    // bottom" the 10 x 10 destination keeps columns 5..9 and rows 6..9, fed from source columns
    // 0..4 and rows 0..3.
    const CopyCase cases[] = {
        {"same widths: one block", 10, 10, 10, 10, {0, 2, 9, 6}, {0, 5, 9, 9}},
        {"10 x 10 at x = -3", 10, 10, 10, 10, {-3, 0, 6, 9}, {0, 0, 9, 9}},
        {"narrower destination, row by row", 12, 9, 7, 5, {1, 1, 5, 3}, {6, 4, 10, 6}},
        {"past the right and bottom", 8, 8, 10, 10, {5, 6, 12, 13}, {0, 0, 7, 7}},
        {"past the top", 8, 8, 10, 10, {2, -5, 9, 2}, {0, 0, 7, 7}},
        {"wholly outside", 8, 8, 10, 10, {10, 0, 17, 7}, {0, 0, 7, 7}},
    };
    for (const CopyCase& c : cases) {
        RawBitmap* src = Keep(Numbered(c.srcW, c.srcH));
        RawBitmap* dst = Keep(RAWBITM_New(c.dstW, c.dstH));
        RAWBITM_Fill(dst, 0xEE);
        RAWBITM_CopyRect(dst, &c.dstRect, src, &c.srcRect);
        CheckCopy(c, src, dst);
    }
}

TEST_F(RawBitmapTest, BlitAtMinusThreePutsColumnsThreeToNineInZeroToSix) {
    RawBitmap* src = Keep(Numbered(10, 10));
    RawBitmap* dst = Keep(RAWBITM_New(10, 10));
    RAWBITM_Fill(dst, 0xEE);
    // Placing a 10-wide source at x = -3 drops its columns 0..2, so columns 3..9 land in 0..6 and
    // columns 7..9 keep 0xEE.
    RAWBITM_Blit(dst, -3, 0, src);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_EQ(At(dst, x, y), x < 7 ? At(src, x + 3, y) : 0xEE) << x << "," << y;
}

TEST_F(RawBitmapTest, CopyRectMirrored) {
    const CopyCase cases[] = {
        {"plain", 10, 10, 10, 10, {0, 0, 9, 9}, {0, 0, 9, 9}},
        {"left-right", 10, 10, 10, 10, {0, 0, 9, 9}, {9, 0, 0, 9}},
        {"left-right, 3 columns clipped at the left", 10, 10, 10, 10, {-3, 0, 6, 9}, {9, 0, 0, 9}},
        {"left-right, clipped at the right", 10, 10, 10, 10, {4, 0, 13, 9}, {9, 0, 0, 9}},
        {"upward", 10, 10, 10, 10, {0, 0, 9, 9}, {0, 9, 9, 0}},
        {"upward, 2 rows clipped at the top", 10, 10, 10, 10, {0, -2, 9, 7}, {0, 9, 9, 0}},
        {"both, clipped on two sides", 10, 10, 10, 10, {-4, -1, 5, 8}, {9, 9, 0, 0}},
        {"part of a wide source into a wider destination", 70, 6, 90, 8, {3, 1, 67, 4}, {68, 5, 4, 2}},
        {"wholly outside", 10, 10, 10, 10, {-10, 0, -1, 9}, {9, 0, 0, 9}},
    };
    for (const CopyCase& c : cases) {
        RawBitmap* src = Keep(Numbered(c.srcW, c.srcH));
        RawBitmap* dst = Keep(RAWBITM_New(c.dstW, c.dstH));
        RAWBITM_Fill(dst, 0xEE);
        RAWBITM_CopyRectMirrored(dst, &c.dstRect, src, &c.srcRect);
        CheckCopy(c, src, dst);
    }
    // The cases the library's users rely on, spelled out.
    RawBitmap* src = Keep(Numbered(10, 10));
    RawBitmap* dst = Keep(RAWBITM_New(10, 10));
    // With clipped, three destination columns fall left of the bitmap and would have taken source
    // columns 9, 8 and 7, so destination column 0 takes source column 6.
    const TOOLRECT whole = {0, 0, 9, 9}, mirrored = {9, 0, 0, 9}, clipped = {-3, 0, 6, 9};
    RAWBITM_CopyRectMirrored(dst, &whole, src, &mirrored);
    EXPECT_EQ(At(dst, 0, 4), At(src, 9, 4));
    RAWBITM_CopyRectMirrored(dst, &clipped, src, &mirrored);
    EXPECT_EQ(At(dst, 0, 4), At(src, 6, 4));
}

// The vector kernels against the plain loop on every width 0..67 and every
// alignment of source and destination within 32 bytes; nothing outside the
// row is written.
TEST_F(RawBitmapTest, ReverseRowKernelsEqualThePlainLoop) {
    struct Kernel {
        const char* name;
        // Takes the destination, a pointer to the last byte of the source row and the width, and
        // writes width bytes reading the source backward.
        void (*run)(uint8_t*, const uint8_t*, int32_t);
        // Kernels the processor lacks are skipped rather than run.
        bool available;
    };
    const Kernel kernels[] = {
        {"plain", RAWBITM_ReverseRowPlain, true},
        {"ssse3", RAWBITM_ReverseRowSsse3, RAWBITM_HasSsse3()},
        {"avx2", RAWBITM_ReverseRowAvx2, RAWBITM_HasAvx2()},
        {"chosen", RAWBITM_ReverseRow, true},
    };
    // 160 bytes cover the largest alignment of 31 plus the widest row of 67; since 7 and 256 share
    // no factor, i * 7 + 1 gives every byte a different value, so a misplaced byte shows.
    std::vector<uint8_t> source(160);
    for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 7 + 1);
    for (const Kernel& k : kernels) {
        if (!k.available) continue;
        for (int width = 0; width <= 67; ++width)
            for (int srcAlign = 0; srcAlign < 32; ++srcAlign)
                for (int dstAlign = 0; dstAlign < 32; ++dstAlign) {
                    // Guards of 32 bytes on each side of the widest row catch writes outside it;
                    // alignas(32) makes dstAlign the destination's true offset within 32 bytes.
                    alignas(32) uint8_t out[32 + 67 + 32];
                    std::memset(out, 0xA5, sizeof out);
                    // For width 5 and srcAlign 2, last is source + 6, so out[dstAlign] must be
                    // source[6] and out[dstAlign + 4] source[2]; width 0 reads nothing.
                    const uint8_t* last = source.data() + srcAlign + (width > 0 ? width - 1 : 0);
                    k.run(out + dstAlign, last, width);
                    uint8_t expected[sizeof out];
                    for (int i = 0; i < int(sizeof out); ++i) {
                        const int at = i - dstAlign;
                        expected[i] = at >= 0 && at < width ? last[-at] : 0xA5;
                    }
                    // Stops the whole test at the first kernel, width and alignment that differs
                    // from the expected bytes.
                    ASSERT_EQ(std::memcmp(out, expected, sizeof out), 0)
                        << k.name << " width " << width << " source alignment " << srcAlign
                        << " destination alignment " << dstAlign;
                }
    }
}

}  // namespace
