// The RIFF WAVE reader of the library stand-in: PCM images are read, and
// every chunk must lie inside the image.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/miles.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the value least significant byte first, as RIFF stores numbers: 0x0000002C becomes 2C 00
// 00 00.
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Tag(Bytes& b, const char* t) {
    b.insert(b.end(), t, t + 4);
}

// The defaults describe a valid PCM image: 16-bit stereo at 22050 Hz with 8 data bytes, two frames
// of blockAlign 4; each refused case changes one field.
struct Image {
    uint16_t formatTag = 1, channels = 2, bits = 16, blockAlign = 4;
    uint32_t rate = 22050;
    uint32_t dataBytes = 8;
    int32_t dataSizeDelta = 0;  // added to the "data" chunk's stated size
    int32_t riffSizeDelta = 0;
    bool listFirst = false;
};

// The default image is 52 bytes: a 12-byte RIFF header, a 24-byte fmt chunk and an 8-byte data
// chunk header followed by 8 data bytes.
Bytes MakeImage(const Image& m) {
    Bytes b;
    Tag(b, "RIFF");
    Put32(b, 0);
    Tag(b, "WAVE");
    if (m.listFirst) {
        Tag(b, "LIST");
        Put32(b, 3);
        // A stated size of 3 plus one pad byte, so "fmt " is found only if odd chunk sizes are
        // rounded up to even.
        b.insert(b.end(), {1, 2, 3, 0});  // odd size, padded
    }
    Tag(b, "fmt ");
    Put32(b, 16);
    Put16(b, m.formatTag);
    Put16(b, m.channels);
    Put32(b, m.rate);
    Put32(b, m.rate * m.blockAlign);
    Put16(b, m.blockAlign);
    Put16(b, m.bits);
    Tag(b, "data");
    // The int32 delta converts to unsigned, so 8 + (-9) wraps to 0xFFFFFFFF instead of going
    // negative.
    Put32(b, m.dataBytes + m.dataSizeDelta);
    for (uint32_t i = 0; i < m.dataBytes; ++i) b.push_back(static_cast<uint8_t>(i));
    // Default: 52 - 8 = 44; a delta of -4 gives 40, ending the RIFF chunk before the last four
    // data bytes.
    const uint32_t riff = static_cast<uint32_t>(b.size() - 8 + m.riffSizeDelta);
    for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
    return b;
}

TEST(WaveImageTest, PcmImagesAreReadAndOthersRefused) {
    struct Case {
        const char* name;
        Image image;
        bool ok;
    };
    const Case cases[] = {
        {"16-bit stereo", {}, true},
        {"8-bit mono after a padded chunk",
         {.channels = 1, .bits = 8, .blockAlign = 1, .listFirst = true},
         true},
        {"not PCM", {.formatTag = 2}, false},
        {"12-bit", {.bits = 12}, false},
        {"block align off", {.blockAlign = 3}, false},
        {"rate 0", {.rate = 0}, false},
        {"data beyond the image", {.dataSizeDelta = 1}, false},
        {"data size near 4 GB", {.dataSizeDelta = -9}, false},
        {"RIFF size cuts the data", {.riffSizeDelta = -4}, false},
    };
    for (const Case& c : cases) {
        const Bytes b = MakeImage(c.image);
        platform::WaveImage wave;
        ASSERT_EQ(platform::ReadWaveImage(b.data(), b.size(), &wave), c.ok) << c.name;
        if (!c.ok) continue;
        EXPECT_EQ(wave.format, (platform::AudioFormat{c.image.rate, c.image.channels, c.image.bits}))
            << c.name;
        EXPECT_EQ(wave.dataSize, c.image.dataBytes) << c.name;
        // The data chunk ends the image, so offset plus size is its length: 44 + 8 = 52 by
        // default.
        EXPECT_EQ(wave.dataOffset + wave.dataSize, b.size()) << c.name;
    }
    // Raw samples, or a cut header, are no image.
    const Bytes raw(100, 128);
    platform::WaveImage wave;
    EXPECT_FALSE(platform::ReadWaveImage(raw.data(), raw.size(), &wave));
    const Bytes good = MakeImage({});
    // Cuts at 0 (empty), 11 (inside "WAVE"), 20 (fmt body missing) and 43 (one byte short of the
    // data size field).
    for (size_t cut : {0, 11, 20, 43}) EXPECT_FALSE(platform::ReadWaveImage(good.data(), cut, &wave)) << cut;
}

}  // namespace
