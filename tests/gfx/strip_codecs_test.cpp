// The strip decoders against the format's worked examples, against the test
// kit's encoders on random strips, and on data that ends too soon.
#include "gfx/strip_codecs.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "testkit/strip_encoders.h"

namespace {

using testkit::BitWriter;
using testkit::Bytes;

constexpr int kW = 8;
constexpr uint8_t kUnder = 0xAA;  // what lies in the buffer before a strip is drawn

// A destination of rows of 640 bytes with a guard row below the strip.
struct Canvas {
    explicit Canvas(int height)
        : height(height), bytes(static_cast<size_t>((height + 1) * kStripPitch), kUnder) {}
    uint8_t* Dst() { return bytes.data(); }
    uint8_t At(int x, int y) const { return bytes[static_cast<size_t>(y * kStripPitch + x)]; }
    std::vector<uint8_t> Strip() const {
        std::vector<uint8_t> out;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < kW; ++x) out.push_back(At(x, y));
        return out;
    }
    // Nothing outside the 8 columns and the strip's rows was touched.
    bool OutsideUntouched() const {
        for (int y = 0; y <= height; ++y)
            for (int x = 0; x < kStripPitch; ++x)
                if ((y == height || x >= kW) && At(x, y) != kUnder) return false;
        return true;
    }
    int height;
    std::vector<uint8_t> bytes;
};

// Decodes a strip (method byte first) held in a buffer of exactly its size.
Canvas Decode(const Bytes& strip, int height, uint8_t transparent = 255) {
    Canvas c(height);
    DecodeStrip(c.Dst(), strip.data(), strip.data() + strip.size(), height, transparent);
    return c;
}

Bytes WithStart(uint8_t start, const BitWriter& w) {
    Bytes out{start};
    testkit::Append(out, w.Finish());
    return out;
}

TEST(StripCodecsTest, RawMethodsAndColourFive) {
    std::vector<uint8_t> pixels(2 * kW, 9);
    pixels[3] = 5;
    const Bytes data(pixels.begin(), pixels.end());
    const Canvas keep = Decode(testkit::Strip(149, data), 2);
    EXPECT_EQ(keep.At(3, 0), kUnder);  // 149 leaves the pixel under colour 5
    EXPECT_EQ(keep.At(4, 0), 9);
    const Canvas over = Decode(testkit::Strip(1, data), 2);
    EXPECT_EQ(over.At(3, 0), 5);
    EXPECT_EQ(over.Strip(), pixels);
}

TEST(StripCodecsTest, DeltaCodecCountsDownAndTurnsRound) {
    // Pixel 0 is the start colour; then 1,0,(200); 1,1,0 twice; 1,1,1; 1,1,0.
    BitWriter w;
    w.Put(0b01, 2);
    w.Put(200, 8);
    w.Put(0b011, 3);
    w.Put(0b011, 3);
    w.Put(0b111, 3);
    w.Put(0b011, 3);
    const Bytes data = WithStart(7, w);
    const std::vector<uint8_t> want = {7, 200, 199, 198, 199, 200, 200, 200};
    // Methods 28 (rows) and 18 (columns) with n = 8.
    const Canvas rows = Decode(testkit::Strip(28, data), 1);
    EXPECT_EQ(rows.Strip(), want);
    const Canvas columns = Decode(testkit::Strip(18, data), 8);
    for (int y = 0; y < 8; ++y) EXPECT_EQ(columns.At(0, y), want[static_cast<size_t>(y)]) << y;
    EXPECT_EQ(columns.At(1, 0), 200);  // the second column goes on from the first
}

TEST(StripCodecsTest, ColumnOrderOfMethods14To18) {
    for (int method = 14; method <= 18; ++method) {
        const int n = method - 10;
        // Pixel k (in column order) gets colour k & mask[n] by literals.
        const int height = 3;
        BitWriter w;
        for (int k = 1; k < height * kW; ++k) {
            w.Put(0b01, 2);
            w.Put(static_cast<uint32_t>(k) & kBitMasks[n], n);
        }
        w.Bit(0);
        const Canvas c = Decode(testkit::Strip(static_cast<uint8_t>(method), WithStart(0, w)), height);
        for (int x = 0; x < kW; ++x)
            for (int y = 0; y < height; ++y)
                EXPECT_EQ(c.At(x, y), (x * height + y) & kBitMasks[n]) << method << " " << x << "," << y;
    }
}

TEST(StripCodecsTest, RunCodeWithZeroLengthWritesOnePixel) {
    BitWriter w;
    w.Put(0b11, 2);
    w.Put(4, 3);
    w.Put(0, 8);  // r = 0: one more pixel of colour 9
    w.Put(0b01, 2);
    w.Put(7, 4);  // then colour 7 (n = 4)
    w.Put(0b11, 2);
    w.Put(4, 3);
    w.Put(3, 8);  // three more pixels of 7
    w.Put(0b11, 2);
    w.Put(0, 3);  // 7 - 4
    const Canvas c = Decode(testkit::Strip(64, WithStart(9, w)), 1);
    EXPECT_EQ(c.Strip(), (std::vector<uint8_t>{9, 9, 7, 7, 7, 7, 3, 3}));
}

TEST(StripCodecsTest, StepCodecNeverStepsByZero) {
    struct Case {
        uint32_t v;
        int change;
    };
    for (const Case& k : {Case{0, -4}, Case{3, -1}, Case{4, 1}, Case{7, 4}}) {
        BitWriter w;
        w.Put(0b11, 2);
        w.Put(k.v, 3);
        const Canvas c = Decode(testkit::Strip(134, WithStart(100, w)), 1);
        EXPECT_EQ(c.At(1, 0), 100 + k.change) << k.v;
    }
}

TEST(StripCodecsTest, UnknownMethodDrawsNothing) {
    for (int method : {0, 2, 13, 19, 50, 150, 255}) {
        const Canvas c = Decode(Bytes(64, static_cast<uint8_t>(method)), 4);
        EXPECT_EQ(c.Strip(), std::vector<uint8_t>(4 * kW, kUnder)) << method;
    }
}

// Random strips through each family's encoder and back.
TEST(StripCodecsTest, RandomStripsRoundTrip) {
    std::mt19937 rng(22);
    struct Family {
        int first, last;   // methods
        int nBase;         // n = method - nBase (0: no colour bits)
        bool columns;      // column order
        bool transparent;  // the room's transparent colour is not written
        Bytes (*encode)(const std::vector<uint8_t>&, int);
    };
    const auto rle = [](const std::vector<uint8_t>& p, int) { return testkit::EncodeByteRle(p); };
    const Family families[] = {
        {9, 9, 0, false, false, rle},
        {8, 8, 0, false, true, rle},
        {14, 18, 10, true, false, testkit::EncodeDelta},
        {24, 28, 20, false, false, testkit::EncodeDelta},
        {34, 38, 30, true, true, testkit::EncodeDelta},
        {44, 48, 40, false, true, testkit::EncodeDelta},
        {64, 68, 60, false, false, testkit::EncodeRunCodec},
        {84, 88, 80, false, true, testkit::EncodeRunCodec},
        {104, 108, 100, false, false, testkit::EncodeRunCodec},
        {124, 128, 120, false, true, testkit::EncodeRunCodec},
        {134, 138, 130, false, false, testkit::EncodeStepCodec},
        {144, 148, 140, false, true, testkit::EncodeStepCodec},
    };
    const uint8_t transparent = 3;
    for (const Family& f : families) {
        for (int method = f.first; method <= f.last; ++method) {
            const int n = f.nBase ? method - f.nBase : 8;
            for (int round = 0; round < 20; ++round) {
                const int height = 1 + static_cast<int>(rng() % 64);
                // Runs, small steps and jumps, every colour within n bits.
                std::vector<uint8_t> pixels;
                uint8_t colour = static_cast<uint8_t>(rng() & kBitMasks[n]);
                for (int i = 0; i < height * kW; ++i) {
                    // Odd rounds change colour rarely: long runs of zero codes.
                    const uint32_t r = rng() % (round % 2 ? 150 : 8);
                    if (r < 2) colour = static_cast<uint8_t>(rng() & kBitMasks[n]);
                    if (r == 2 && colour > 0) --colour;
                    if (r == 3 && colour < kBitMasks[n]) ++colour;
                    pixels.push_back(colour);
                }
                const std::vector<uint8_t> ordered = f.columns ? testkit::StripPixelsInColumns(pixels, height)
                                                               : testkit::StripPixelsInRows(pixels);
                const Bytes strip = testkit::Strip(static_cast<uint8_t>(method), f.encode(ordered, n));
                const Canvas c = Decode(strip, height, transparent);
                std::vector<uint8_t> want = pixels;
                if (f.transparent)
                    for (uint8_t& p : want)
                        if (p == transparent) p = kUnder;
                ASSERT_EQ(c.Strip(), want) << "method " << method << " round " << round;
                ASSERT_TRUE(c.OutsideUntouched());
            }
        }
    }
}

// Data that ends inside a strip reads as zeros: nothing past the data is
// read (the sanitizer sees the buffer's end) and nothing outside the strip
// is written.
TEST(StripCodecsTest, ShortDataReadsZerosAndStaysInsideTheStrip) {
    std::mt19937 rng(5);
    for (int method = 0; method < 256; ++method) {
        int n = 0;
        if (!StripDecoderFor(method, &n)) continue;
        for (size_t length : {1, 2, 5, 17}) {
            Bytes strip{static_cast<uint8_t>(method)};
            for (size_t i = 1; i < length; ++i) strip.push_back(static_cast<uint8_t>(rng()));
            const Canvas c = Decode(strip, 40);
            EXPECT_TRUE(c.OutsideUntouched()) << method << " " << length;
        }
    }
    // An all-ones stream runs out inside a run: the run stops at the strip's end.
    const Canvas c = Decode(Bytes{64, 1, 0xFF, 0xFF}, 2);
    EXPECT_TRUE(c.OutsideUntouched());
}

// Each method's decoder against its plain pixel-by-pixel form on the same
// bytes and the same picture under the strip: random data of every length
// (short data included), band heights up to the tallest and beyond, and
// transparent colours that the data holds.
TEST(StripCodecsTest, FastDecodersMatchThePlainOnes) {
    std::mt19937 rng(99);
    for (int method = 0; method < 256; ++method) {
        int n = 0, plainN = 0;
        const StripDecoder fast = StripDecoderFor(method, &n);
        const StripDecoder plain = PlainStripDecoderFor(method, &plainN);
        ASSERT_EQ(fast == nullptr, plain == nullptr) << method;
        if (!fast) continue;
        ASSERT_EQ(n, plainN);
        for (int round = 0; round < 24; ++round) {
            const int height = std::array{1, 2, 7, 33, 479, 480, 481, 500}[round % 8];
            // Few distinct bytes: long zero runs, repeated colours, colour 5.
            const uint32_t spread = round % 3 == 0 ? 256 : 8;
            const size_t length = round % 4 == 0 ? rng() % 40 : rng() % (height * kW + 64);
            std::vector<uint8_t> data(length);
            for (uint8_t& b : data) b = static_cast<uint8_t>(rng() % 5 == 0 ? 0 : rng() % spread);
            if (round % 8 == 5) {
                // Zero codes up to one of the last 64 pixels, then 0..7 more
                // and a run code of the longest run: a run that starts at a
                // strip's last pixels.
                BitWriter w;
                w.Put(rng(), 8);
                const int lead = height * kW - 1 - static_cast<int>(1 + rng() % 64);
                for (int i = 0; i < lead; ++i) w.Bit(0);
                w.Put(0, static_cast<int>(rng() % 8));
                w.Put(0b10011, 5);
                w.Put(255, 8);
                data = w.Finish();
            }
            const uint8_t transparent = static_cast<uint8_t>(round % 2 ? 0 : rng() % spread);
            std::vector<uint8_t> under(static_cast<size_t>((height + 1) * kStripPitch));
            for (uint8_t& b : under) b = static_cast<uint8_t>(rng());
            std::vector<uint8_t> got = under, want = under;
            const uint8_t* end = data.data() + data.size();
            fast(StripArgs{got.data(), data.data(), end, height, n, transparent});
            plain(StripArgs{want.data(), data.data(), end, height, n, transparent});
            ASSERT_EQ(got, want) << "method " << method << " round " << round << " height " << height;
        }
    }
}

// Random pixels in a family's order for a method's n: runs, steps of every
// size, jumps (literals) and stretches of the transparent colour, mixed
// without a pattern.
std::vector<uint8_t> RandomStripPixels(std::mt19937& rng, int count, int n, uint8_t transparent) {
    std::vector<uint8_t> pixels;
    uint8_t colour = static_cast<uint8_t>(rng() & kBitMasks[n]);
    const uint32_t calm = 2 + rng() % 40;  // how often the colour changes
    for (int i = 0; i < count; ++i) {
        const uint32_t r = rng() % calm;
        if (r == 0) colour = static_cast<uint8_t>(rng() & kBitMasks[n]);
        if (r == 1) colour = static_cast<uint8_t>((colour + static_cast<int>(rng() % 9) - 4) & kBitMasks[n]);
        if (r == 2 && rng() % 4 == 0) colour = transparent & kBitMasks[n];
        pixels.push_back(colour);
    }
    return pixels;
}

// A strip of a method from random pixels through the test kit's encoders.
Bytes RandomEncodedStrip(std::mt19937& rng, int method, int height, uint8_t transparent) {
    const int count = height * kW;
    int n = 0;
    PlainStripDecoderFor(method, &n);
    std::vector<uint8_t> pixels = RandomStripPixels(rng, count, n ? n : 8, transparent);
    Bytes data;
    if (method == 1 || method == 149)
        data.assign(pixels.begin(), pixels.end());
    else if (method == 8 || method == 9)
        data = testkit::EncodeByteRle(pixels);
    else if (method < 64)
        data = testkit::EncodeDelta(pixels, n);
    else if (method < 134)
        data = testkit::EncodeRunCodec(pixels, n);
    else
        data = testkit::EncodeStepCodec(pixels, n);
    return testkit::Strip(static_cast<uint8_t>(method), data);
}

// Every method that draws.
std::vector<int> DrawingMethods() {
    std::vector<int> methods;
    for (int method = 0; method < 256; ++method) {
        int n = 0;
        if (PlainStripDecoderFor(method, &n)) methods.push_back(method);
    }
    return methods;
}

// Each method's fast decoder against its plain one on encoded strips: the
// codes a room's art gives (long and short runs of zero codes, steps,
// literals, run codes), so that the fast decoders' windows of several codes
// meet every mix of codes, also where a strip ends inside a window.
TEST(StripCodecsTest, FastDecodersMatchThePlainOnesOnEncodedStrips) {
    std::mt19937 rng(2024);
    for (int method : DrawingMethods()) {
        int n = 0;
        const StripDecoder fast = StripDecoderFor(method, &n);
        const StripDecoder plain = PlainStripDecoderFor(method, &n);
        for (int round = 0; round < 16; ++round) {
            const int height = std::array{1, 2, 3, 9, 60, 479, 480, 481}[round % 8];
            const uint8_t transparent = static_cast<uint8_t>(rng() % 16);
            const Bytes strip = RandomEncodedStrip(rng, method, height, transparent);
            std::vector<uint8_t> under(static_cast<size_t>((height + 1) * kStripPitch));
            for (uint8_t& b : under) b = static_cast<uint8_t>(rng());
            std::vector<uint8_t> got = under, want = under;
            const uint8_t* end = strip.data() + strip.size();
            fast(StripArgs{got.data(), strip.data() + 1, end, height, n, transparent});
            plain(StripArgs{want.data(), strip.data() + 1, end, height, n, transparent});
            ASSERT_EQ(got, want) << "method " << method << " round " << round << " height " << height;
        }
    }
}

// Strips drawn side by side give the bytes each gives alone through the
// plain decoders: groups of every size, neighbours of one family (decoded
// as pairs) and of different ones, strips that leave a colour out or draw
// nothing, data that ends too soon, band heights odd and even.
TEST(StripCodecsTest, StripsTogetherMatchThePlainOnesOneAtATime) {
    std::mt19937 rng(8);
    const std::vector<int> methods = DrawingMethods();
    for (int round = 0; round < 120; ++round) {
        const int count = 1 + round % kStripGroup;
        const int height = std::array{1, 2, 3, 17, 64, 480, 481}[round % 7];
        const uint8_t transparent = static_cast<uint8_t>(rng() % 16);
        // Mostly one method across the group, as a room's strips are.
        const int common = methods[rng() % methods.size()];
        std::vector<Bytes> strips;
        for (int k = 0; k < count; ++k) {
            const uint32_t pick = rng() % 8;
            int method = pick < 4 ? common : pick < 7 ? methods[rng() % methods.size()] : 200;
            // The same family with other colour bits (methods x4..x8).
            if (pick == 4 && common >= 14 && common % 10 >= 4 && common % 10 <= 8)
                method = common / 10 * 10 + 4 + static_cast<int>(rng() % 5);
            Bytes strip = RandomEncodedStrip(rng, method == 200 ? 1 : method, height, transparent);
            if (method == 200) strip[0] = 200;                           // draws nothing
            if (rng() % 6 == 0) strip.resize(1 + rng() % strip.size());  // ends too soon
            strips.push_back(strip);
        }
        std::vector<uint8_t> got(static_cast<size_t>((height + 1) * kStripPitch));
        for (uint8_t& b : got) b = static_cast<uint8_t>(rng());
        std::vector<uint8_t> want = got;
        StripData data[kStripGroup];
        for (int k = 0; k < count; ++k)
            data[k] = StripData{strips[k].data(), strips[k].data() + strips[k].size()};
        DrawStripsTogether(got.data(), data, count, height, transparent);
        for (int k = 0; k < count; ++k) {
            int n = 0;
            const StripDecoder plain = PlainStripDecoderFor(strips[k][0], &n);
            if (plain)
                plain(StripArgs{want.data() + k * kW, data[k].src + 1, data[k].end, height, n, transparent});
        }
        ASSERT_EQ(got, want) << "round " << round << ": " << count << " strips of " << height
                             << ", first method " << static_cast<int>(strips[0][0]);
    }
}

// Whole groups of one family, as most rooms are drawn: the neighbours are
// decoded several at a time, each stream going on alone once another ends
// or its data runs short. Methods of the family mixed (colour bits, left
// out colours), data cut short here and there, heights odd and even.
TEST(StripCodecsTest, GroupsOfOneFamilyMatchThePlainOnes) {
    std::mt19937 rng(31);
    const std::vector<std::vector<int>> families = {{8, 9},
                                                    {14, 16, 18, 34, 38},
                                                    {24, 26, 28, 44, 48},
                                                    {64, 68, 84, 104, 108, 124},
                                                    {134, 136, 138, 144, 148}};
    for (const std::vector<int>& family : families) {
        for (int round = 0; round < 24; ++round) {
            const int count = 2 + round % (kStripGroup - 1);
            const int height = std::array{1, 2, 3, 5, 64, 479, 480, 481}[round % 8];
            const uint8_t transparent = static_cast<uint8_t>(rng() % 16);
            std::vector<Bytes> strips;
            for (int k = 0; k < count; ++k) {
                Bytes strip = RandomEncodedStrip(rng, family[rng() % family.size()], height, transparent);
                if (rng() % 5 == 0) strip.resize(1 + rng() % strip.size());
                strips.push_back(strip);
            }
            std::vector<uint8_t> got(static_cast<size_t>((height + 1) * kStripPitch));
            for (uint8_t& b : got) b = static_cast<uint8_t>(rng());
            std::vector<uint8_t> want = got;
            StripData data[kStripGroup];
            for (int k = 0; k < count; ++k)
                data[k] = StripData{strips[k].data(), strips[k].data() + strips[k].size()};
            DrawStripsTogether(got.data(), data, count, height, transparent);
            for (int k = 0; k < count; ++k) {
                int n = 0;
                const StripDecoder plain = PlainStripDecoderFor(strips[k][0], &n);
                plain(StripArgs{want.data() + k * kW, data[k].src + 1, data[k].end, height, n, transparent});
            }
            ASSERT_EQ(got, want) << "family of " << family[0] << ", round " << round << ": " << count
                                 << " strips of " << height;
        }
    }
}

TEST(StripCodecsTest, DepthStripsReplaceOrAndCombine) {
    const int height = 40;
    std::mt19937 rng(7);
    std::vector<uint8_t> rows, under, mask;
    for (int y = 0; y < height; ++y) {
        rows.push_back(y % 10 < 6 ? 0x3C : static_cast<uint8_t>(rng()));
        under.push_back(static_cast<uint8_t>(rng()));
        mask.push_back(y < 20 ? 0xF0 : static_cast<uint8_t>(rng()));
    }
    const Bytes z = testkit::EncodeMaskRle(rows);
    const Bytes t = testkit::EncodeMaskRle(mask);
    auto plane = [&] {
        std::vector<uint8_t> p(static_cast<size_t>(height * kMaskPitch), 0x11);
        for (int y = 0; y < height; ++y)
            p[static_cast<size_t>(y * kMaskPitch)] = under[static_cast<size_t>(y)];
        return p;
    };
    std::vector<uint8_t> replaced = plane(), ored = plane(), combined = plane();
    DecodeDepthStrip(replaced.data(), z.data(), z.data() + z.size(), height);
    DecodeDepthStripOr(ored.data(), z.data(), z.data() + z.size(), height);
    CombineDepthStripWithMask(combined.data(), z.data(), z.data() + z.size(), t.data(), t.data() + t.size(),
                              height);
    for (int y = 0; y < height; ++y) {
        const size_t at = static_cast<size_t>(y * kMaskPitch);
        const uint8_t old = under[static_cast<size_t>(y)], zb = rows[static_cast<size_t>(y)],
                      tb = mask[static_cast<size_t>(y)];
        EXPECT_EQ(replaced[at], zb);
        EXPECT_EQ(ored[at], old | zb);
        EXPECT_EQ(combined[at], (old & ~tb) | (zb & tb));
        EXPECT_EQ(replaced[at + 1], 0x11);  // the next strip's byte is left alone
    }
    // Data that ends early gives zero rows; a run of 0 rows does not stall.
    std::vector<uint8_t> p = plane();
    const Bytes shortRun{0x80, 0x80, 0x83, 0xFF};
    DecodeDepthStrip(p.data(), shortRun.data(), shortRun.data() + shortRun.size(), height);
    EXPECT_EQ(p[0], 0xFF);
    EXPECT_EQ(p[2 * kMaskPitch], 0xFF);
    EXPECT_EQ(p[3 * kMaskPitch], 0);
    EXPECT_EQ(p[39 * kMaskPitch], 0);
}

TEST(StripCodecsTest, WholeRoomStepCodecRunsInRows) {
    const int width = 640, height = 3;
    std::vector<uint8_t> pixels;
    for (int i = 0; i < width * height; ++i) pixels.push_back(static_cast<uint8_t>((i / 7) % 16));
    const Bytes data = testkit::EncodeStepCodec(pixels, 4);
    std::vector<uint8_t> out(pixels.size(), kUnder);
    DecodeBitmapStepCodec(out.data(), width, width, height, data.data(), data.data() + data.size(), 4,
                          kBitMasks[4]);
    EXPECT_EQ(out, pixels);
}

// The whole-room decoder against its plain form: rows as wide as the pitch
// (one run of pixels) or narrower (the bytes between left alone), narrow
// and single rows, encoded pictures and random bytes, every n.
TEST(StripCodecsTest, WholeRoomFastDecoderMatchesThePlainOne) {
    std::mt19937 rng(150);
    struct Shape {
        int width, pitch, height;
    };
    for (const Shape& shape : {Shape{640, 640, 480}, Shape{640, 640, 1}, Shape{600, 640, 7}, Shape{5, 640, 9},
                               Shape{9, 9, 30}, Shape{16, 16, 3}, Shape{1100, 1200, 2}}) {
        for (int n = 4; n <= 8; ++n) {
            for (bool encoded : {true, false}) {
                const int count = shape.width * shape.height;
                Bytes data;
                if (encoded) {
                    data = testkit::EncodeStepCodec(RandomStripPixels(rng, count, n, 0), n);
                } else {
                    data.resize(1 + rng() % (count + 16));
                    for (uint8_t& b : data) b = static_cast<uint8_t>(rng() % 3 ? rng() : 0);
                }
                std::vector<uint8_t> got(static_cast<size_t>(shape.pitch * shape.height + 64));
                for (uint8_t& b : got) b = static_cast<uint8_t>(rng());
                std::vector<uint8_t> want = got;
                const uint8_t* end = data.data() + data.size();
                DecodeBitmapStepCodec(got.data(), shape.pitch, shape.width, shape.height, data.data(), end, n,
                                      kBitMasks[n]);
                DecodeBitmapStepCodecPlain(want.data(), shape.pitch, shape.width, shape.height, data.data(),
                                           end, n);
                ASSERT_EQ(got, want) << shape.width << "/" << shape.pitch << " x " << shape.height << " n "
                                     << n << (encoded ? " encoded" : " random");
            }
        }
    }
}

}  // namespace
