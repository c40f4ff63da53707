/*
 * Tests the run-length row encoder against exact byte strings from the format's examples, against
 * the row decoder on random rows, and tests the decoders on rows from an independent test encoder.
 * It then tests BuildWizImage, which captures a rectangle of a bitmap into a glob made of a
 * header, an optional palette, an identity remap and a data block padded to an even size. Encode
 * resets the encoder before each row and checks that the writing pass and the counting pass report
 * the same byte count.
 */
#include "gfx/rle_encoder.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/error_report.h"
#include "gfx/rle_rows.h"
#include "gfx/wiz_image.h"
#include "rle_reference.h"
#include "store/block_finder.h"
#include "testkit/fatal_text.h"
#include "testkit/wiz_builder.h"
#include "wiz_image_env.h"

namespace {

using testkit::Bytes;
using testkit::FatalMessage;

constexpr uint8_t kT = 0;  // the transparent colour of these rows

// Each call starts from a reset encoder and trims the buffer to the end pointer that the encoder
// returns.
Bytes Encode(const Bytes& row, uint8_t transparent = kT) {
    ResetRleEncoder();
    Bytes out(2 * row.size() + 8);
    uint8_t* end = EncodeWizRleRow(out.data(), row.data(), static_cast<int32_t>(row.size()), transparent);
    out.resize(static_cast<size_t>(end - out.data()));
    EXPECT_EQ(RleRowByteCount(), static_cast<int32_t>(out.size()));
    // The counting pass gives the same length.
    EXPECT_EQ(EncodeWizRleRow(nullptr, row.data(), static_cast<int32_t>(row.size()), transparent), nullptr);
    EXPECT_EQ(RleRowByteCount(), static_cast<int32_t>(out.size()));
    return out;
}

Bytes Repeat(size_t n, uint8_t v) {
    return Bytes(n, v);
}
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) testkit::Append(out, p);
    return out;
}

TEST(RleEncoder, EncodesTheRowsOfTheFormatExamplesByteForByte) {
    constexpr uint8_t A = 0x11, B = 0x22, C = 0x33;
    struct Case {
        const char* name;
        Bytes row;
        Bytes codes;
    };
    // Each code's low bits give its kind: bit 0 means a transparent skip of v >> 1 pixels, bit 1 a
    // run of (v >> 2) + 1 copies of the next byte, and neither a literal of (v >> 2) + 1 bytes.
    // For example, 0xFE is a run of 64 and 0x1E a run of 8.
    const Case cases[] = {
        // Cut at 128 pixels: runs of 128 (64 + 64) and 72 (64 + 8).
        {"200 equal pixels", Repeat(200, C), {0xFE, C, 0xFE, C, 0xFE, C, 0x1E, C}},
        {"300 transparent pixels", Repeat(300, kT), {}},
        {"130 transparent, one of colour 7", Join({Repeat(130, kT), {7}}), {0xFF, 0x03, 0x05, 0x00, 7}},
        {"A B B", {A, B, B}, {0x08, A, B, B}},
        {"A B B B", {A, B, B, B}, {0x00, A, 0x0A, B}},
        {"A A B", {A, A, B}, {0x06, A, 0x00, B}},
        {"one pixel", {A}, {0x00, A}},
        {"transparent ends a literal", {A, B, kT, kT, C}, {0x04, A, B, 0x05, 0x00, C}},
        // 129 different pixels: a literal group is cut at 128 (64 + 64), then 1.
        {"long literal",
         [] {
             Bytes r;
             for (int i = 0; i < 129; ++i) r.push_back(uint8_t(1 + i % 2));
             return r;
         }(),
         [] {
             Bytes c{0xFC};
             for (int i = 0; i < 64; ++i) c.push_back(uint8_t(1 + i % 2));
             c.push_back(0xFC);
             for (int i = 64; i < 128; ++i) c.push_back(uint8_t(1 + i % 2));
             c.push_back(0x00);
             c.push_back(1);
             return c;
         }()},
    };
    for (const Case& c : cases) EXPECT_EQ(Encode(c.row), c.codes) << c.name;
}

// The run after a literal stretch keeps the literal pixels in the pending
// group while it goes on: 125 literal pixels, then 140 equal ones, which
// become a run from their third pixel and are cut at 128.
TEST(RleEncoder, ARunAfterALongLiteralStretchIsCutAt128) {
    Bytes row, want{0xFC};
    // The 125 literal pixels split as 64 (0xFC) and 61, because the literal group is cut at 128
    // pixels and the run's first two pixels are not part of it.
    for (int i = 0; i < 125; ++i) row.push_back(uint8_t(1 + i % 2));
    testkit::Append(row, Repeat(140, 9));
    want.insert(want.end(), row.begin(), row.begin() + 64);
    want.push_back(0xF0);  // literal of 61
    want.insert(want.end(), row.begin() + 64, row.begin() + 125);
    // The run codes are 0xFE, a run of 64, and 0x2E, a run of 12.
    testkit::Append(want, {0xFE, 9, 0xFE, 9, 0x2E, 9});  // runs of 128 and 12
    EXPECT_EQ(Encode(row), want);
}

// Random rows of mixed stretches: encoding then decoding gives the row back
// (transparent pixels leave the background, here the transparent colour).
TEST(RleEncoder, RandomRowsSurviveEncodingAndDecoding) {
    std::mt19937 rng(20);
    for (int trial = 0; trial < 2000; ++trial) {
        Bytes row;
        const int width = 1 + static_cast<int>(rng() % 700);
        while (static_cast<int>(row.size()) < width) {
            const int kind = static_cast<int>(rng() % 4);
            // Kind 0 makes long stretches that mix colour 0 and colour 5, kind 1 random bytes, and
            // kinds 2 and 3 flat runs of colour 2 or 3.
            const size_t n = 1 + rng() % (kind == 0 ? 300 : 40);
            for (size_t i = 0; i < n && static_cast<int>(row.size()) < width; ++i)
                row.push_back(kind == 0   ? uint8_t(rng() % 3 == 0 ? kT : 5)
                              : kind == 1 ? uint8_t(rng())
                                          : uint8_t(kind));
        }
        // The transparent colour alternates between 0 and 5, so each colour is tested both as
        // transparent and as opaque.
        const uint8_t transparent = trial % 2 ? kT : 5;
        const Bytes codes = Encode(row, transparent);
        // The codes cover exactly the row, or nothing when it is all transparent.
        const size_t covered = rle_reference::ExpandRow(codes).size();
        EXPECT_TRUE(covered == row.size() ||
                    (codes.empty() && std::count(row.begin(), row.end(), transparent) == width));
        // The buffer is prefilled with the transparent colour, so pixels that the codes skip
        // already equal the row's pixels.
        Bytes decoded(row.size(), transparent);
        DecodeWizRleRow(decoded.data(), codes.data(), codes.data() + codes.size(), 0, width);
        ASSERT_EQ(decoded, row) << "trial " << trial;
    }
}

// Rows written by the test encoder decode to the same image through the
// interpreter's decoders.
TEST(RleEncoder, RowsOfTheIndependentEncoderDecodeBack) {
    std::mt19937 rng(7);
    constexpr int w = 77, h = 9;
    Bytes image(w * h);
    // About a third of the pixels are transparent, and the others are colours 1 to 3, which gives
    // both runs and literals.
    for (size_t i = 0; i < image.size(); ++i) image[i] = (rng() % 3 == 0) ? kT : uint8_t(1 + (rng() % 8) / 3);
    const Bytes rows = testkit::EncodeRleRowsForTest(image.data(), w, h, kT);
    Bytes decoded(image.size(), kT);
    // The source rectangle is inclusive, so (0, 0, w - 1, h - 1) covers the whole image.
    DecodeWizRleImage(decoded.data(), w, Point{0, 0}, RleCodes{rows.data(), rows.data() + rows.size()},
                      Rect{0, 0, w - 1, h - 1});
    EXPECT_EQ(decoded, image);
}

class BuildWizImageTest : public WizImageTest {};

std::vector<uint8_t> Palette() {
    // 256 RGB triples with each byte set to i * 3, wrapping at 256.
    std::vector<uint8_t> p(768);
    for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(i * 3);
    return p;
}

TEST_F(BuildWizImageTest, WritesOneStateWithHeaderPaletteIdentityRemapAndEvenData) {
    // 5 x 3 pixels of a 7 x 4 bitmap; raw data 15 bytes, padded to 16.
    constexpr int bw = 7, bh = 4;
    Bytes bitmap(bw * bh);
    for (size_t i = 0; i < bitmap.size(); ++i) bitmap[i] = uint8_t(i + 1);
    const std::vector<uint8_t> palette = Palette();
    // The rectangle is inclusive: columns 1 to 5 and rows 1 to 3 give 5 x 3 pixels.
    const Rect rect{1, 1, 5, 3};
    uint8_t* g = BuildWizImage(bitmap.data(), bw, bh, palette.data(), &rect, kWizRaw, kGlobImages, 2, 0);

    const int32_t total = 1080 + 16;
    EXPECT_EQ(GetGlobHeapSize(kGlobImages, 2), total);
    EXPECT_EQ(Bytes(g, g + 4), Bytes({'A', 'W', 'I', 'Z'}));
    EXPECT_EQ(ReadBigEndianLong(g + 4), uint32_t(total));
    WizHeader header;
    ASSERT_TRUE(ReadWizHeader(kGlobImages, 2, 0, header));
    EXPECT_EQ(header.compression, 0);
    EXPECT_EQ(header.width, 5);
    EXPECT_EQ(header.height, 3);
    const uint8_t* rgbs = GetWizPalette(kGlobImages, 2, 0);
    ASSERT_NE(rgbs, nullptr);
    // The block size includes the 8-byte block header, so 8 + 768 palette bytes gives 776.
    EXPECT_EQ(BlockSize(rgbs), 776u);
    EXPECT_TRUE(std::equal(palette.begin(), palette.end(), rgbs + 8));
    const uint8_t* rmap = GetWizRemap(kGlobImages, 2, 0);
    ASSERT_NE(rmap, nullptr);
    // 268 = an 8-byte header, a 4-byte word that reads as 0, and 256 identity entries.
    EXPECT_EQ(BlockSize(rmap), 268u);
    EXPECT_EQ(ReadLE32(rmap + 8), 0u);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(rmap[12 + i], i);
    const uint8_t* wizd = GetWizData(kGlobImages, 2, 0);
    ASSERT_NE(wizd, nullptr);
    EXPECT_EQ(BlockSize(wizd), 16u + 8u);
    // The data block is the last block and ends exactly at the end of the glob.
    EXPECT_EQ(wizd + BlockSize(wizd), g + total);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(wizd[8 + y * 5 + x], bitmap[(y + 1) * bw + x + 1]);
    EXPECT_EQ(wizd[8 + 15], 0);  // the pad byte
}

TEST_F(BuildWizImageTest, CompressedCaptureDecodesToTheRectangle) {
    std::mt19937 rng(3);
    constexpr int bw = 40, bh = 12;
    Bytes bitmap(bw * bh);
    for (uint8_t& b : bitmap) b = rng() % 4 == 0 ? 9 : uint8_t(rng() % 3 ? 4 : rng());
    const Rect rect{-5, 2, 30, 100};  // clipped to (0, 2, 30, 11)
    BuildWizImage(bitmap.data(), bw, bh, nullptr, &rect, kWizRle, kGlobImages, 3, 9);
    WizHeader header;
    ASSERT_TRUE(ReadWizHeader(kGlobImages, 3, 0, header));
    EXPECT_EQ(header.compression, 1);
    // Width 31 = 30 - 0 + 1 and height 10 = 11 - 2 + 1 after clipping.
    EXPECT_EQ(header.width, 31);
    EXPECT_EQ(header.height, 10);
    EXPECT_EQ(GetWizPalette(kGlobImages, 3, 0), nullptr);
    const uint8_t* wizd = GetWizData(kGlobImages, 3, 0);
    ASSERT_NE(wizd, nullptr);
    EXPECT_EQ(BlockSize(wizd) % 2, 0u);
    // Without a palette, the glob is 36 bytes plus the data block's contents.
    EXPECT_EQ(36 + BlockSize(wizd) - 8, static_cast<uint32_t>(GetGlobHeapSize(kGlobImages, 3)));
    // The comparison holds only if every pixel that the codes leave at 9 is 9 in the bitmap; 9 is
    // also the last argument of BuildWizImage above.
    Bytes decoded(31 * 10, 9);
    DrawWizRle(decoded.data(), GetWizRleCodes(wizd), 31, 10, 0, 0, 31, 10, nullptr, 0, nullptr, nullptr);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 31; ++x)
            ASSERT_EQ(decoded[y * 31 + x], bitmap[(y + 2) * bw + x]) << x << "," << y;
}

TEST_F(BuildWizImageTest, BadRectangleOrCompressionIsFatal) {
    Bytes bitmap(16, 1);
    const Rect outside{4, 0, 9, 3};
    // The rectangle starts at x 4, past the last column of the 4-pixel-wide bitmap; the message
    // quotes the rectangle as it was given.
    EXPECT_EQ(
        FatalMessage([&] { BuildWizImage(bitmap.data(), 4, 4, nullptr, &outside, 1, kGlobImages, 1, 0); }),
        "Build wiz incorrect size (4,0,9,3)");
    EXPECT_EQ(
        FatalMessage([&] { BuildWizImage(bitmap.data(), 4, 4, nullptr, nullptr, 5, kGlobImages, 1, 0); }),
        "Unknown compression type 5");
}

}  // namespace
