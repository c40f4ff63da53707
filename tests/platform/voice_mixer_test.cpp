// The voice mixer driven by hand: sums of voices in the output's own format
// must come out byte for byte; conversion, looping and positions kept over a
// stop.
#include "platform/voice_mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using platform::AudioFormat;
using platform::VoiceMixer;

std::vector<uint8_t> Samples16(const std::vector<int16_t>& s) {
    std::vector<uint8_t> bytes(s.size() * 2);
    std::memcpy(bytes.data(), s.data(), bytes.size());
    return bytes;
}

std::vector<int16_t> Render16(VoiceMixer& mixer, uint32_t bytes) {
    std::vector<uint8_t> out(bytes, 0xEE);
    mixer.Render(out.data(), bytes);
    std::vector<int16_t> s(bytes / 2);
    std::memcpy(s.data(), out.data(), bytes);
    return s;
}

TEST(VoiceMixerTest, TwoVoicesInTheOutputFormatSumByteForByte) {
    const AudioFormat format{22050, 2, 16};
    VoiceMixer mixer(format);
    std::vector<int16_t> a, b;
    for (int i = 0; i < 600; ++i) {
        a.push_back(static_cast<int16_t>(i * 37 - 9000));
        b.push_back(static_cast<int16_t>(i % 2 ? 30000 : -30000));
    }
    const auto va = mixer.CreateVoice(format, Samples16(a).data(), a.size() * 2);
    const auto vb = mixer.CreateVoice(format, Samples16(b).data(), 400 * 2);  // shorter: ends first
    ASSERT_NE(va, 0u);
    ASSERT_NE(vb, 0u);
    ASSERT_TRUE(mixer.Play(va, false));
    ASSERT_TRUE(mixer.Play(vb, false));
    std::vector<int16_t> expected;
    for (int i = 0; i < 700; ++i) {
        const int sum = (i < 600 ? a[i] : 0) + (i < 400 ? b[i] : 0);
        expected.push_back(static_cast<int16_t>(std::clamp(sum, -32768, 32767)));
    }
    std::vector<int16_t> got = Render16(mixer, 500 * 2);
    const auto rest = Render16(mixer, 200 * 2);
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(mixer.IsPlaying(va));
    EXPECT_FALSE(mixer.IsPlaying(vb));
}

TEST(VoiceMixerTest, EightBitVoicesSumAroundTheMiddleAndClip) {
    const AudioFormat format{11025, 1, 8};
    VoiceMixer mixer(format);
    const std::vector<uint8_t> a{0x80, 0xC0, 0xF0, 0x10, 0x00, 0x90};
    const std::vector<uint8_t> b{0x80, 0x90, 0xF0, 0x20, 0x40, 0x70};
    mixer.Play(mixer.CreateVoice(format, a.data(), a.size()), false);
    mixer.Play(mixer.CreateVoice(format, b.data(), b.size()), false);
    std::vector<uint8_t> out(8, 0xEE);
    mixer.Render(out.data(), 8);
    EXPECT_EQ(out, (std::vector<uint8_t>{0x80, 0xD0, 0xFF, 0x00, 0x00, 0x80, 0x80, 0x80}));
}

TEST(VoiceMixerTest, LoopingWrapsAndStopKeepsThePosition) {
    const AudioFormat format{22050, 1, 16};
    VoiceMixer mixer(format);
    const std::vector<int16_t> s{1, 2, 3, 4, 5};
    const auto v = mixer.CreateVoice(format, Samples16(s).data(), 10);
    ASSERT_TRUE(mixer.Play(v, true));
    EXPECT_EQ(Render16(mixer, 14), (std::vector<int16_t>{1, 2, 3, 4, 5, 1, 2}));
    EXPECT_EQ(mixer.Position(v), 4u);
    mixer.Stop(v);
    EXPECT_FALSE(mixer.IsPlaying(v));
    EXPECT_EQ(mixer.Position(v), 4u);
    EXPECT_EQ(Render16(mixer, 4), (std::vector<int16_t>{0, 0}));
    ASSERT_TRUE(mixer.Play(v, false));
    EXPECT_EQ(Render16(mixer, 10), (std::vector<int16_t>{3, 4, 5, 0, 0}));
    EXPECT_FALSE(mixer.IsPlaying(v));
    EXPECT_EQ(mixer.Position(v), 10u);
    // Played again from its end, a voice starts over.
    mixer.Play(v, false);
    EXPECT_EQ(Render16(mixer, 4), (std::vector<int16_t>{1, 2}));
    mixer.SetPosition(v, 7);  // cut to a whole sample
    EXPECT_EQ(Render16(mixer, 4), (std::vector<int16_t>{4, 5}));
}

TEST(VoiceMixerTest, OtherFormatsAreConvertedAndBadOnesRefused) {
    VoiceMixer mixer({44100, 2, 16});
    // 8-bit mono at a quarter of the rate: a full-scale positive square.
    std::vector<uint8_t> data(1000, 0xFF);
    const auto v = mixer.CreateVoice({11025, 1, 8}, data.data(), data.size());
    ASSERT_NE(v, 0u);
    mixer.Play(v, false);
    const auto out = Render16(mixer, 4000 * 4);
    // Both channels, four output frames per input one, all well above 0 in the middle.
    for (size_t i = 400; i < 3600 * 2; ++i) EXPECT_GT(out[i], 16000) << i;
    EXPECT_FALSE(mixer.IsPlaying(v));
    EXPECT_EQ(mixer.Format(v), (AudioFormat{11025, 1, 8}));

    const uint8_t one = 0;
    for (const AudioFormat& bad : {AudioFormat{0, 1, 8}, AudioFormat{22050, 3, 8}, AudioFormat{22050, 1, 12},
                                   AudioFormat{platform::kMaxAudioRate + 1, 1, 8}})
        EXPECT_EQ(mixer.CreateVoice(bad, &one, 1), 0u);
    EXPECT_FALSE(mixer.Play(12345, false));
}

}  // namespace
