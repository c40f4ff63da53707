// The library stand-in's memory loader with compressed WAVE data: each
// encoding, written by libav's encoders, decodes to the tone it was made
// from within the codec's error; broken images and streams decode to
// nothing, within the image and within the decoded size's bound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/miles.h"
#include "platform/sound_module.h"
#include "testkit/wave_encoders.h"

namespace {

using testkit::Bytes;
using testkit::WaveCodec;

struct Encoding {
    WaveCodec codec;
    uint32_t rate;
    uint16_t channels;
    double minSnrDb;  // what the codec keeps of a sine at -9 dB full scale
};

// ADPCM keeps 4 bits a sample and mu-law and A-law 8 bits on a log scale;
// MP3 at 96 kbit/s a channel keeps what is heard, not the waveform.
const Encoding kEncodings[] = {
    {WaveCodec::kImaAdpcm, 22050, 1, 32}, {WaveCodec::kImaAdpcm, 44100, 2, 32},
    {WaveCodec::kMsAdpcm, 22050, 1, 32},  {WaveCodec::kMsAdpcm, 44100, 2, 32},
    {WaveCodec::kMuLaw, 11025, 1, 34},    {WaveCodec::kMuLaw, 44100, 2, 34},
    {WaveCodec::kALaw, 22050, 1, 34},     {WaveCodec::kALaw, 44100, 2, 34},
    {WaveCodec::kMp3, 22050, 1, 20},      {WaveCodec::kMp3, 44100, 2, 20},
};

std::string Name(const Encoding& e) {
    return testkit::WaveCodecName(e.codec) + " " + std::to_string(e.rate) + " Hz, " +
           std::to_string(e.channels) + " channel(s)";
}

std::vector<int16_t> Samples(const platform::DecodedWave& w) {
    std::vector<int16_t> s(w.pcm.size() / 2);
    std::memcpy(s.data(), w.pcm.data(), s.size() * 2);
    return s;
}

TEST(CompressedWaveTest, EachEncodingDecodesToItsTone) {
    for (const Encoding& e : kEncodings) {
        SCOPED_TRACE(Name(e));
        const uint32_t frames = e.rate / 4;
        const std::vector<int16_t> tone = testkit::MakeTone(e.rate, e.channels, frames);
        const Bytes image = testkit::EncodeWave(e.codec, e.rate, e.channels, tone);
        ASSERT_FALSE(image.empty()) << "libav has no encoder for it";
        platform::DecodedWave wave;
        ASSERT_TRUE(platform::DecodeCompressedWave(image.data(), image.size(),
                                                   platform::MaxDecodedWaveBytes(image.size()), &wave));
        EXPECT_EQ(wave.format, (platform::AudioFormat{e.rate, e.channels, 16}));
        // The encoders add up to a block or frame of silence at the end
        // (MP3 its delay at the start as well).
        const std::vector<int16_t> got = Samples(wave);
        EXPECT_GE(got.size(), tone.size());
        EXPECT_LE(got.size(), tone.size() + size_t{4096} * e.channels);
        const testkit::ToneMatch m = testkit::MatchTone(tone, e.channels, got, e.channels, 0, 4096);
        EXPECT_GE(m.snrDb, e.minSnrDb) << "at lag " << m.lag;
        if (e.codec != WaveCodec::kMp3) EXPECT_EQ(m.lag, 0);
        // A PCM image is no compressed one.
        EXPECT_FALSE(platform::DecodeCompressedWave(image.data(), image.size(), 0, &wave)) << "no room at all";
    }
}

// Images that decode to nothing: the loader's checks, libav's refusals,
// and the decoded size's bound.
TEST(CompressedWaveTest, BrokenImagesDecodeToNothing) {
    const std::vector<int16_t> tone = testkit::MakeTone(22050, 1, 5000);
    const Bytes ima = testkit::EncodeWave(WaveCodec::kImaAdpcm, 22050, 1, tone);
    const Bytes mp3 = testkit::EncodeWave(WaveCodec::kMp3, 22050, 1, tone);
    ASSERT_FALSE(ima.empty());
    ASSERT_FALSE(mp3.empty());
    platform::WaveContainer imaWave;
    ASSERT_TRUE(platform::ReadWaveContainer(ima.data(), ima.size(), &imaWave));
    const Bytes imaData(ima.begin() + imaWave.dataOffset, ima.begin() + imaWave.dataOffset + imaWave.dataSize);
    const Bytes imaExtra(ima.begin() + imaWave.extraOffset, ima.begin() + imaWave.extraOffset + imaWave.extraSize);
    const testkit::WaveFormatFields imaFormat{.formatTag = platform::kWaveFormatImaAdpcm,
                                              .channels = 1,
                                              .rate = 22050,
                                              .blockAlign = imaWave.blockAlign,
                                              .bits = 4,
                                              .extra = imaExtra};
    const auto withIma = [&](auto change) {
        testkit::WaveFormatFields f = imaFormat;
        change(f);
        return testkit::MakeWaveFile(f, imaData);
    };
    Bytes cutImage = ima;
    cutImage.resize(ima.size() - 100);
    Bytes pcm = testkit::MakeWaveFile({.formatTag = 1, .channels = 1, .blockAlign = 2, .bits = 16}, Bytes(400, 9));
    struct Case {
        const char* name;
        Bytes image;
    };
    const Case cases[] = {
        {"PCM", pcm},
        {"a tag of no codec", withIma([](auto& f) { f.formatTag = 0x0050; })},
        {"no channels", withIma([](auto& f) { f.channels = 0; })},
        {"three channels", withIma([](auto& f) { f.channels = 3; })},
        {"rate 0", withIma([](auto& f) { f.rate = 0; })},
        {"rate beyond the mixer's", withIma([](auto& f) { f.rate = platform::kMaxAudioRate + 1; })},
        {"IMA ADPCM of 0 bits", withIma([](auto& f) { f.bits = 0; })},
        {"IMA ADPCM of 9 bits", withIma([](auto& f) { f.bits = 9; })},
        {"IMA ADPCM without a block size", withIma([](auto& f) { f.blockAlign = 0; })},
        {"Microsoft ADPCM without a block size",
         testkit::MakeWaveFile({.formatTag = platform::kWaveFormatMsAdpcm, .channels = 1, .blockAlign = 0, .bits = 4},
                               imaData)},
        {"the image cut inside its data", cutImage},
        {"no data", testkit::MakeWaveFile(imaFormat, {})},
        {"MP3 of zeros", testkit::MakeWaveFile({.formatTag = platform::kWaveFormatMp3, .channels = 1}, Bytes(5000))},
        {"MP3 of noise",
         testkit::MakeWaveFile({.formatTag = platform::kWaveFormatMp3, .channels = 1},
                               [] {
                                   Bytes b(5000);
                                   uint32_t x = 12345;
                                   for (uint8_t& v : b) v = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 24);
                                   return b;
                               }())},
    };
    for (const Case& c : cases) {
        platform::DecodedWave wave;
        wave.format = {1, 1, 8};
        EXPECT_FALSE(platform::DecodeCompressedWave(c.image.data(), c.image.size(),
                                                    platform::MaxDecodedWaveBytes(c.image.size()), &wave))
            << c.name;
        EXPECT_EQ(wave.format, (platform::AudioFormat{1, 1, 8})) << c.name;
        EXPECT_TRUE(wave.pcm.empty()) << c.name;
    }

    // The bound on the decoded bytes: the tone's exact size passes, a byte
    // less does not.
    platform::DecodedWave whole;
    ASSERT_TRUE(platform::DecodeCompressedWave(ima.data(), ima.size(), SIZE_MAX, &whole));
    platform::DecodedWave wave;
    EXPECT_TRUE(platform::DecodeCompressedWave(ima.data(), ima.size(), whole.pcm.size(), &wave));
    EXPECT_FALSE(platform::DecodeCompressedWave(ima.data(), ima.size(), whole.pcm.size() - 1, &wave));
    EXPECT_EQ(platform::MaxDecodedWaveBytes(1000), 1000u * 256 + 65536);
    EXPECT_EQ(platform::MaxDecodedWaveBytes(size_t{1} << 30), size_t{256} << 20);

    // A stream cut inside a frame or a block, its chunk sizes made to fit:
    // what is left decodes, to no more than the whole.
    for (const Bytes* image : {&ima, &mp3}) {
        platform::WaveContainer c;
        ASSERT_TRUE(platform::ReadWaveContainer(image->data(), image->size(), &c));
        platform::DecodedWave full;
        ASSERT_TRUE(platform::DecodeCompressedWave(image->data(), image->size(), SIZE_MAX, &full));
        const Bytes extra(image->begin() + c.extraOffset, image->begin() + c.extraOffset + c.extraSize);
        for (size_t keep : {c.dataSize / 2 + 7, c.dataSize - 1}) {
            const Bytes cut = testkit::MakeWaveFile(
                {c.formatTag, c.channels, c.rate, 0, c.blockAlign, c.bits, extra},
                Bytes(image->begin() + c.dataOffset, image->begin() + c.dataOffset + keep));
            platform::DecodedWave part;
            if (platform::DecodeCompressedWave(cut.data(), cut.size(), SIZE_MAX, &part))
                EXPECT_LE(part.pcm.size(), full.pcm.size()) << keep;
        }
    }
}

// The library's memory loader makes a handle of each encoding, and none of
// a broken image.
TEST(CompressedWaveTest, TheMemoryLoaderMakesHandlesOfCompressedImages) {
    const platform::SoundModule& miles = platform::MilesModule();
    const auto startup = reinterpret_cast<platform::AilQuickStartupFn>(miles.Find("_AIL_quick_startup@20"));
    const auto shutdown = reinterpret_cast<platform::AilQuickShutdownFn>(miles.Find("_AIL_quick_shutdown@0"));
    const auto loadMem = reinterpret_cast<platform::AilQuickLoadMemFn>(miles.Find("_AIL_quick_load_mem@8"));
    const auto unload = reinterpret_cast<platform::AilQuickUnloadFn>(miles.Find("_AIL_quick_unload@4"));
    ASSERT_EQ(startup(1, 1, 44100, 16, 2), 1);
    for (const WaveCodec codec :
         {WaveCodec::kImaAdpcm, WaveCodec::kMsAdpcm, WaveCodec::kMuLaw, WaveCodec::kALaw, WaveCodec::kMp3}) {
        const Bytes image = testkit::EncodeWave(codec, 22050, 2, testkit::MakeTone(22050, 2, 3000));
        ASSERT_FALSE(image.empty()) << testkit::WaveCodecName(codec);
        const platform::MilesHandle h = loadMem(image.data(), static_cast<uint32_t>(image.size()));
        EXPECT_NE(h, nullptr) << testkit::WaveCodecName(codec);
        unload(h);
    }
    const Bytes noise = testkit::MakeWaveFile({.formatTag = platform::kWaveFormatMp3, .channels = 2}, Bytes(3000, 0x55));
    EXPECT_EQ(loadMem(noise.data(), static_cast<uint32_t>(noise.size())), nullptr);
    shutdown();
}

}  // namespace
