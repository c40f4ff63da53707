#include "gfx/aux_kernels.h"

#include <gtest/gtest.h>

#include <vector>

#include "testkit/aux_encoders.h"

namespace {

using testkit::Bytes;
using testkit::kAuxBackground;
using testkit::kAuxSkip;

RleCodes Codes(const Bytes& b) {
    return RleCodes{b.data(), b.data() + b.size()};
}

// A w x h buffer of the value, and a background whose pixel i is 100 + i.
struct Buffers {
    Buffers(int w, int h, uint8_t value) : pixels(w * h, value), background(w * h) {
        for (size_t i = 0; i < background.size(); ++i) background[i] = static_cast<uint8_t>(100 + i);
    }
    std::vector<uint8_t> pixels, background;
};

TEST(AuxKernelsTest, BackgroundRowsFillCopyAndSkipAndAreClippedOnEverySide) {
    // Rows of 6: fill 7 x2, two background pixels, a skip, fill 9.
    const std::vector<int> row = {7, 7, kAuxBackground, kAuxBackground, kAuxSkip, 9};
    const Bytes codes = testkit::EncodeAuxBackgroundRows({row, row});
    struct Case {
        int x, y;
        std::vector<int> first;  // what row 1 of the 8 x 3 buffer holds; -1 = untouched
    };
    const Case cases[] = {
        {1, 1, {-1, 7, 7, 111, 112, -1, 9, -1}},
        {-3, 1, {108, -1, 9, -1, -1, -1, -1, -1}},  // the left three cut, a copy run split
        {4, 0, {-1, -1, -1, -1, 7, 7, 114, 115}},   // cut at the right edge
        {0, 2, {-1, -1, -1, -1, -1, -1, -1, -1}},   // only the first row lands, on row 2
    };
    for (const Case& c : cases) {
        Buffers b(8, 3, 1);
        DrawAuxBackgroundRle(b.pixels.data(), b.background.data(), Codes(codes), 8, 3, c.x, c.y, 6, 2,
                             nullptr);
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(b.pixels[8 + x], c.first[x] < 0 ? 1 : c.first[x]) << c.x << "," << c.y << " x " << x;
    }
    // A clip rectangle limits it like the buffer's edges.
    Buffers b(8, 3, 1);
    const Rect clip{2, 0, 3, 2};
    DrawAuxBackgroundRle(b.pixels.data(), b.background.data(), Codes(codes), 8, 3, 0, 1, 6, 2, &clip);
    EXPECT_EQ((std::vector<uint8_t>(b.pixels.begin() + 8, b.pixels.begin() + 16)),
              (std::vector<uint8_t>{1, 1, 110, 111, 1, 1, 1, 1}));
}

TEST(AuxKernelsTest, TheColourStreamWritesTableRunsFillsAndSkipsAndStopsAtTheCount) {
    Bytes colours(32, 0);
    colours[3] = 33;
    std::vector<int> pixels(300, kAuxSkip);
    for (int i = 0; i < 5; ++i) pixels[i] = 33;     // a table run of 5
    pixels[5] = 33;                                 // then one more: a single
    for (int i = 10; i < 50; ++i) pixels[i] = 200;  // a long fill
    pixels[299] = 33;
    const Bytes codes = testkit::EncodeAuxRle32(pixels, colours);
    std::vector<uint8_t> dst(300, 1);
    DecodeAuxRle32(dst.data(), codes.data(), RleCodes{codes.data() + 32, codes.data() + codes.size()}, 0,
                   300);
    for (int i = 0; i < 300; ++i) EXPECT_EQ(dst[i], pixels[i] < 0 ? 1 : pixels[i]) << i;

    // The first pixels are passed without being written; the count cuts the
    // fill short.
    std::vector<uint8_t> part(30, 1);
    DecodeAuxRle32(part.data(), codes.data(), RleCodes{codes.data() + 32, codes.data() + codes.size()}, 20,
                   50);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(part[i], 200) << i;
}

TEST(AuxKernelsTest, TheDeltaStreamCopiesTheBackgroundAndStopsAtTheCount) {
    Bytes colours(32, 0);
    colours[2] = 44;
    std::vector<int> pixels(400, kAuxSkip);
    pixels[0] = 44;
    for (int i = 3; i < 8; ++i) pixels[i] = kAuxBackground;
    for (int i = 8; i < 12; ++i) pixels[i] = 5;
    pixels[200] = kAuxBackground;  // after a long skip
    const Bytes codes = testkit::EncodeAuxDelta(pixels, colours);
    Buffers b(400, 1, 1);
    DecodeAuxDelta(b.pixels.data(), b.background.data(), colours.data(), Codes(codes), 400);
    for (int i = 0; i < 400; ++i) {
        const int want = pixels[i] == kAuxSkip         ? 1
                         : pixels[i] == kAuxBackground ? b.background[i]
                                                       : pixels[i];
        EXPECT_EQ(b.pixels[i], want) << i;
    }
    Buffers cut(10, 1, 1);
    DecodeAuxDelta(cut.pixels.data(), cut.background.data(), colours.data(), Codes(codes), 10);
    EXPECT_EQ(cut.pixels[9], 5);
}

}  // namespace
