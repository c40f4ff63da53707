// The library's run-length draw: WIZRLE_Draw takes the shared row loop (its
// masked form where the processor has it), WIZRLE_DrawClipped the decoders
// it is given row by row. With the shared plain decoders given, the two must
// write the same pixels for every image, placement, clip, source rectangle
// and flip, broken rows included.
#include "Libs/Orbenlib/wiz_rle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "Src/gfx/rle_row_decoders.h"
#include "testkit/wiz_builder.h"

namespace {

using testkit::Bytes;

void PlainForward(uint8_t* dst, const uint8_t* codes, const uint8_t* end, int32_t skip, int32_t count,
                  const void*) {
    DecodeWizRleRow(dst, codes, end, skip, count);
}

void PlainMirrored(uint8_t* dst, const uint8_t* codes, const uint8_t* end, int32_t skip, int32_t count,
                   const void*) {
    DecodeWizRleRowMirrored(dst, codes, end, skip, count);
}

struct Target {
    std::unique_ptr<RawBitmap, void (*)(RawBitmap*)> bitmap;
    Target(int32_t w, int32_t h) : bitmap(RAWBITM_New(w, h), RAWBITM_Free) { RAWBITM_Fill(bitmap.get(), 3); }
    std::vector<uint8_t> Pixels() const {
        return {bitmap->pixels, bitmap->pixels + bitmap->size};
    }
};

struct Placement {
    int32_t x, y;
    std::optional<TOOLRECT> source, clip;
    uint32_t flags;
};

void ExpectDrawLikePlainRows(const Bytes& rows, int32_t w, int32_t h, int32_t tw, int32_t th,
                             const Placement& at) {
    // The rows on the heap at their exact size, so that a read past them
    // trips the address sanitizer.
    const std::unique_ptr<uint8_t[]> exact(new uint8_t[rows.size() + 1]);
    std::copy(rows.begin(), rows.end(), exact.get());
    const WizRleImage image{w, h, exact.get(), exact.get() + rows.size()};
    const TOOLRECT* source = at.source ? &*at.source : nullptr;
    const TOOLRECT* clip = at.clip ? &*at.clip : nullptr;
    Target drawn(tw, th), plain(tw, th);
    WIZRLE_Draw(drawn.bitmap.get(), &image, at.x, at.y, source, clip, at.flags);
    WIZRLE_DrawClipped(plain.bitmap.get(), &image, at.x, at.y, source, clip, nullptr, at.flags, PlainForward,
                       PlainMirrored);
    ASSERT_EQ(drawn.Pixels(), plain.Pixels())
        << w << "x" << h << " into " << tw << "x" << th << " at " << at.x << "," << at.y << " flags "
        << at.flags << " bytes " << rows.size() << (source ? " with source" : "") << (clip ? " clipped" : "");
}

Bytes RandomImage(std::mt19937& rng, int32_t h) {
    Bytes rows;
    for (const Bytes& codes : testkit::RandomRows(h, rng()))
        testkit::Append(rows, testkit::RleRow(rng() % 6 ? codes : Bytes{}));
    return rows;
}

// Images of random codes of every kind (rows covering more or fewer pixels
// than the width, empty rows, the longest codes), placements half off the
// target, clips, source rectangles, every flip.
TEST(WizRleDraw, WritesWhatThePlainDecodersWrite) {
    std::mt19937 rng(83);
    const auto pick = [&](int32_t n) { return int32_t(rng() % uint32_t(n)); };
    for (int round = 0; round < 500; ++round) {
        const int32_t w = 1 + pick(round % 3 ? 90 : 3), h = 1 + pick(round % 5 ? 40 : 3);
        const Bytes rows = RandomImage(rng, h);
        const int32_t tw = 1 + pick(100), th = 1 + pick(60);
        Placement at{pick(tw + w) - w / 2, pick(th + h) - h / 2, std::nullopt, std::nullopt,
                     uint32_t(pick(4)) << 4};
        if (round % 2) at.clip = TOOLRECT{pick(tw), pick(th), pick(tw) + 20, pick(th) + 30};
        if (round % 3 == 1) at.source = TOOLRECT{pick(w), pick(h), pick(w), pick(h)};
        SCOPED_TRACE(round);
        ExpectDrawLikePlainRows(rows, w, h, tw, th, at);
    }
}

// Rows are decoded two at a time in the masked form: an even and an odd
// number of rows, cut at every byte (in either row of a pair), drawn whole,
// upside down, and with the rows' first pixels left of the target (each row
// skips into its codes).
TEST(WizRleDraw, RowsCutAtEveryByte) {
    std::mt19937 rng(29);
    for (const int32_t h : {12, 13}) {
        const Bytes rows = RandomImage(rng, h);
        for (size_t cut = 0; cut <= rows.size(); ++cut)
            for (const uint32_t flags : {0u, 0x20u})
                for (const int32_t x : {3, -5}) {
                    const Placement at{x, 1, std::nullopt, std::nullopt, flags};
                    ExpectDrawLikePlainRows(Bytes(rows.begin(), rows.begin() + ptrdiff_t(cut)), 60, h, 70,
                                            h + 2, at);
                }
    }
}

// Against pixels worked out here: a picture encoded whole, drawn at an offset
// with the clip cutting a column and a row on each side; its transparent
// colour leaves the target as it was.
TEST(WizRleDraw, DrawsTheEncodedPicture) {
    constexpr int32_t w = 37, h = 9, tw = 45, th = 13, x = 4, y = 2;
    std::vector<uint8_t> pixels(size_t(w) * h);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = i % 7 == 0 || i % 11 < 3 ? 0 : uint8_t(10 + i % 200);
    const Bytes rows = testkit::EncodeRleRowsForTest(pixels.data(), w, h, 0);
    const WizRleImage image{w, h, rows.data(), rows.data() + rows.size()};
    const TOOLRECT clip{x + 1, y + 1, x + w - 2, y + h - 2};
    Target drawn(tw, th);
    WIZRLE_Draw(drawn.bitmap.get(), &image, x, y, nullptr, &clip, 0);
    std::vector<uint8_t> expected(size_t(tw) * th, 3);
    for (int32_t r = 1; r < h - 1; ++r)
        for (int32_t c = 1; c < w - 1; ++c)
            if (const uint8_t p = pixels[size_t(r) * w + c]) expected[size_t(y + r) * tw + x + c] = p;
    EXPECT_EQ(drawn.Pixels(), expected);
}

}  // namespace
