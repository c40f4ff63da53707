#include "gfx/rle_row_index.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gfx/pixel_kernels.h"
#include "gfx/rle_row_walk.h"
#include "rle_reference.h"
#include "testkit/wiz_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;

RleCodes Codes(const Bytes& b, size_t cut = 0) {
    return RleCodes{b.data(), b.data() + b.size() - cut};
}

// Rows of the given lengths: a count word, then that many bytes.
Bytes RowsOfLengths(const std::vector<int>& lengths, std::mt19937& rng) {
    Bytes b;
    for (const int n : lengths) {
        b.push_back(uint8_t(n));
        b.push_back(uint8_t(n >> 8));
        for (int i = 0; i < n; ++i) b.push_back(uint8_t(rng()));
    }
    return b;
}

// Every row from -1 to a few past the last, in the given order, against the
// walk.
void ExpectRowsAsTheWalk(RleCodes codes, int rows, std::mt19937& rng, const char* what) {
    std::vector<int> order;
    for (int r = -1; r <= rows + 2; ++r) order.push_back(r);
    std::shuffle(order.begin(), order.end(), rng);
    for (const int r : order) ASSERT_EQ(FindRleRow(codes, r), SkipRleRows(codes, r)) << what << " row " << r;
}

}  // namespace

// Heights from one row to past the rows the index keeps, rows of zero
// length, rows as long as a count word holds; asked in any order, and on data
// that ends inside a row or inside a count word.
TEST(RleRowIndex, FindsTheRowsTheWalkFinds) {
    ResetRleRowIndex();
    std::mt19937 rng(5);
    struct Case {
        int rows, longest;
    };
    for (const Case c : {Case{1, 3}, Case{6, 0}, Case{480, 40}, Case{2100, 5}, Case{3, 65535}}) {
        std::vector<int> lengths(size_t(c.rows));
        for (int& n : lengths) n = c.longest ? int(rng() % (c.longest + 1)) : 0;
        lengths.back() = c.longest;
        const Bytes rows = RowsOfLengths(lengths, rng);
        ExpectRowsAsTheWalk(Codes(rows), c.rows, rng, "whole");
        ExpectRowsAsTheWalk(Codes(rows), c.rows, rng, "again");
        for (const size_t cut : {size_t{1}, size_t(c.longest / 2 + 1), rows.size() - 1}) {
            if (cut > rows.size()) continue;
            ExpectRowsAsTheWalk(Codes(rows, cut), c.rows, rng, "cut");
        }
    }
}

// Bytes changed where the index has recorded row starts: count words made
// longer, shorter, zero or past the data's end, and other bytes, one at a
// time and many at once, each followed by a look-up of a random row.
TEST(RleRowIndex, FollowsRowsChangedInPlace) {
    ResetRleRowIndex();
    std::mt19937 rng(11);
    std::vector<int> lengths(300);
    for (int& n : lengths) n = int(rng() % 12);
    Bytes rows = RowsOfLengths(lengths, rng);
    const RleCodes codes = Codes(rows);
    ASSERT_EQ(FindRleRow(codes, 300), SkipRleRows(codes, 300));
    for (int round = 0; round < 3000; ++round) {
        const int changes = round % 10 == 0 ? 20 : 1;
        for (int k = 0; k < changes; ++k) {
            uint8_t& b = rows[rng() % rows.size()];
            b = rng() % 4 ? uint8_t(rng() % 12) : uint8_t(rng());
        }
        const int r = int(rng() % 305);
        ASSERT_EQ(FindRleRow(codes, r), SkipRleRows(codes, r)) << "round " << round << " row " << r;
    }
}

// More images than the index keeps, taken in turns, and images that share
// their first byte but end elsewhere.
TEST(RleRowIndex, ImagesTakeTurnsAndAreKnownByBothEnds) {
    ResetRleRowIndex();
    std::mt19937 rng(17);
    std::vector<Bytes> images;
    for (int i = 0; i < 7; ++i) {
        std::vector<int> lengths(size_t(20 + i * 13));
        for (int& n : lengths) n = int(rng() % 30);
        images.push_back(RowsOfLengths(lengths, rng));
    }
    for (int round = 0; round < 500; ++round) {
        const Bytes& b = images[rng() % images.size()];
        const RleCodes codes = Codes(b, rng() % 2 ? 0 : rng() % b.size());
        const int r = int(rng() % 120);
        ASSERT_EQ(FindRleRow(codes, r), SkipRleRows(codes, r)) << "round " << round;
    }
}

// The pixel reads of one block of data into which, after each read, another
// picture's rows are written (the bytes after them zero): every pixel is the
// new picture's.
TEST(RleRowIndex, PixelReadsSeeAnImageReplacedInPlace) {
    ResetRleRowIndex();
    std::mt19937 rng(23);
    constexpr int kW = 40, kH = 30;
    Bytes block(size_t(kH) * (2 + 2 * kW));
    std::vector<uint8_t> pixels(kW * kH);
    for (int round = 0; round < 40; ++round) {
        for (size_t i = 0; i < pixels.size();) {
            const uint8_t colour = rng() % 3 ? uint8_t(rng() % 6) : 0;
            for (int n = 1 + int(rng() % (1 + round % 30)); n > 0 && i < pixels.size(); --n)
                pixels[i++] = colour;
        }
        const Bytes rows = testkit::EncodeRleRowsForTest(pixels.data(), kW, kH, 0);
        ASSERT_LE(rows.size(), block.size());
        std::fill(std::copy(rows.begin(), rows.end(), block.begin()), block.end(), 0);
        const rle_reference::Pixels model = rle_reference::ExpandImage(rows, kW, kH);
        for (int y = kH - 1; y >= 0; --y)
            for (int x = 0; x < kW; x += 3)
                ASSERT_EQ(RleGetPixel(Codes(block), x, y, kW, kH, -1), model[size_t(y) * kW + x])
                    << "round " << round << " at " << x << "," << y;
    }
}

// The gathered check against the plain one on the same rows: no change, then
// one count word changed at every row in turn (row 0, the first and last
// rows of the sixteen-row groups, the rows past the last whole group), two
// changes at once, and every limit from 0 to past a group of four groups.
TEST(RleRowIndex, GatheredCheckFindsTheRowThePlainOneFinds) {
    if (!IsRleRowCheckAvailable(RleRowCheck::kGather16)) GTEST_SKIP() << "no AVX-512 on this processor";
    std::mt19937 rng(29);
    std::vector<int> lengths(150);
    for (int& n : lengths) n = int(rng() % 9);
    Bytes rows = RowsOfLengths(lengths, rng);
    std::vector<uint32_t> start(lengths.size() + 1);
    for (size_t r = 0; r < lengths.size(); ++r) start[r + 1] = start[r] + 2 + uint32_t(lengths[r]);
    const auto same = [&](uint32_t limit, const std::string& what) {
        const uint32_t plain = FirstChangedRleRow(RleRowCheck::kPlain, rows.data(), start.data(), limit);
        ASSERT_EQ(FirstChangedRleRow(RleRowCheck::kGather16, rows.data(), start.data(), limit), plain)
            << what << ", limit " << limit;
    };
    for (uint32_t limit = 0; limit <= lengths.size(); ++limit) same(limit, "unchanged");
    for (size_t changed = 0; changed < lengths.size(); ++changed) {
        uint8_t& low = rows[start[changed]];
        const uint8_t was = low;
        for (const uint8_t to : {uint8_t(was + 1), uint8_t(was - 1), uint8_t(0xFF)}) {
            low = to;
            for (const uint32_t limit : {uint32_t(changed), uint32_t(changed + 1), uint32_t(changed + 17),
                                         uint32_t(lengths.size())})
                if (limit <= lengths.size()) same(limit, "row " + std::to_string(changed));
        }
        rows[start[changed] + 1] ^= 0x40;  // the high byte as well
        same(uint32_t(lengths.size()), "high byte of row " + std::to_string(changed));
        rows[start[changed] + 1] ^= 0x40;
        low = was;
    }
    rows[start[70]] ^= 1;
    rows[start[90]] ^= 1;
    same(uint32_t(lengths.size()), "rows 70 and 90");
}
