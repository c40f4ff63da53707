// The voice mixer driven by hand: sums of voices in the output's own format
// must come out byte for byte; conversion, looping and positions kept over a
// stop; voices of one format converted as one sum.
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

    // An empty voice ends at once, looping or not.
    VoiceMixer other(format);
    const auto empty = other.CreateVoice(format, nullptr, 0);
    ASSERT_TRUE(other.Play(empty, true));
    EXPECT_EQ(Render16(other, 4), (std::vector<int16_t>{0, 0}));
    EXPECT_FALSE(other.IsPlaying(empty));
}

TEST(VoiceMixerTest, OtherFormatsAreConvertedAndBadOnesRefused) {
    VoiceMixer mixer({44100, 2, 16});
    // 8-bit mono at a quarter of the rate: a full-scale positive square.
    std::vector<uint8_t> data(1000, 0xFF);
    const auto v = mixer.CreateVoice({11025, 1, 8}, data.data(), data.size());
    ASSERT_NE(v, 0u);
    mixer.Play(v, false);
    const auto out = Render16(mixer, 4100 * 4);  // the end rings out over a few frames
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

// A tone of 16-bit stereo frames, its own on each side.
std::vector<int16_t> Tone(int frames, int step, int seed) {
    std::vector<int16_t> s;
    for (int i = 0; i < frames; ++i) {
        s.push_back(static_cast<int16_t>((i * step + seed) % 9000 - 4500));
        s.push_back(static_cast<int16_t>((i * (step + 3) + seed) % 7000 - 3500));
    }
    return s;
}

// Conversion is linear: the voices of one format converted as one sum sound
// as each converted alone and summed, and a voice of another format beside
// them is converted apart; each voice ends when its own last frame is out.
TEST(VoiceMixerTest, VoicesOfOneFormatConvertTogetherAsEachAlone) {
    const AudioFormat output{44100, 2, 16};
    const AudioFormat shared{22050, 2, 16};
    const AudioFormat other{11025, 1, 8};
    const std::vector<int16_t> a = Tone(3000, 37, 0), b = Tone(1800, 53, 999);
    std::vector<uint8_t> c(700);
    for (size_t i = 0; i < c.size(); ++i) c[i] = static_cast<uint8_t>(90 + (i * 13) % 80);  // no clipping
    struct Voice {
        AudioFormat format;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Voice> voices{{shared, Samples16(a)}, {shared, Samples16(b)}, {other, c}};
    // 1000 output frames a call, as a device asks.
    const auto play = [&](const std::vector<int>& which, std::vector<bool>* endedAt3600) {
        VoiceMixer mixer(output);
        std::vector<platform::VoiceId> ids;
        for (int w : which) {
            ids.push_back(
                mixer.CreateVoice(voices[w].format, voices[w].bytes.data(), voices[w].bytes.size()));
            mixer.Play(ids.back(), false);
        }
        std::vector<int16_t> out;
        for (int call = 0; call < 7; ++call) {
            const auto part = Render16(mixer, 1000 * 4);
            out.insert(out.end(), part.begin(), part.end());
            if (call == 3 && endedAt3600)
                for (auto id : ids) endedAt3600->push_back(!mixer.IsPlaying(id));
        }
        return out;
    };
    std::vector<bool> ended;
    const auto together = play({0, 1, 2}, &ended);
    // b (3600 output frames) and c (2800) have ended after 4000 frames, a (6000) not.
    EXPECT_EQ(ended, (std::vector<bool>{false, true, true}));
    std::vector<int16_t> alone[3];
    for (int w = 0; w < 3; ++w) alone[w] = play({w}, nullptr);
    int worst = 0;
    for (size_t i = 0; i < together.size(); ++i)
        worst = std::max(worst, std::abs(together[i] - (alone[0][i] + alone[1][i] + alone[2][i])));
    EXPECT_LE(worst, 2);  // one rounding per voice
    // And the sum is really there: b alone is not silent where it plays.
    EXPECT_GT(*std::max_element(alone[1].begin(), alone[1].begin() + 3400), 2000);
}

// A voice that stops or moves leaves the others of its format playing on from
// where they were, sample for sample; a voice started beside them joins in.
TEST(VoiceMixerTest, StoppingOrMovingAVoiceLeavesTheOthersPlayingOn) {
    const AudioFormat format{22050, 2, 16};
    const std::vector<int16_t> a = Tone(700, 29, 5), b = Tone(500, 41, 77);
    VoiceMixer both(format), single(format);
    const auto a1 = both.CreateVoice(format, Samples16(a).data(), a.size() * 2);
    const auto b1 = both.CreateVoice(format, Samples16(b).data(), b.size() * 2);
    const auto a2 = single.CreateVoice(format, Samples16(a).data(), a.size() * 2);
    both.Play(a1, true);
    both.Play(b1, true);
    single.Play(a2, true);
    const auto mixed = Render16(both, 300 * 4);
    Render16(single, 300 * 4);
    for (int i = 0; i < 600; ++i) ASSERT_EQ(mixed[i], a[i] + b[i]) << i;
    EXPECT_EQ(both.Position(b1), 300u * 4);
    both.Stop(b1);
    EXPECT_EQ(both.Position(b1), 300u * 4);
    EXPECT_EQ(Render16(both, 900 * 4), Render16(single, 900 * 4));  // a wraps at 700
    EXPECT_EQ(both.Position(a1), 500u * 4);
    EXPECT_EQ(single.Position(a2), 500u * 4);

    // b again from 100 frames on, then moved back to 0 while it plays.
    both.SetPosition(b1, 100 * 4);
    both.Play(b1, false);
    const auto joined = Render16(both, 1200 * 4);
    const auto aAlone = Render16(single, 1200 * 4);
    // It joins where the converter's input has got to: within one piece of input.
    int first = -1;
    for (int i = 0; i < 1200 * 2 && first < 0; ++i)
        if (joined[i] != aAlone[i]) first = i / 2;
    ASSERT_GE(first, 0);
    EXPECT_LT(first, 300);
    for (int i = first * 2; i < (first + 400) * 2; ++i)
        ASSERT_EQ(joined[i], aAlone[i] + b[200 + i - first * 2]) << i;
    EXPECT_FALSE(both.IsPlaying(b1));  // 400 frames from 100: ended
    both.Play(b1, false);
    Render16(both, 10 * 4);
    Render16(single, 10 * 4);
    both.SetPosition(b1, 0);
    const auto moved = Render16(both, 50 * 4);
    const auto aOn = Render16(single, 50 * 4);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(moved[i], aOn[i] + b[i]) << i;
}

}  // namespace

namespace {

// A voice fed as its sound arrives: data appended while it plays follows
// without a gap, and a voice that ran dry starts again where it stopped.
TEST(VoiceMixerTest, AppendedDataPlaysOnFromWhereTheVoiceGotTo) {
    const AudioFormat format{22050, 1, 16};
    VoiceMixer mixer(format);
    std::vector<int16_t> first, second, third;
    for (int i = 0; i < 300; ++i) {
        first.push_back(static_cast<int16_t>(i));
        second.push_back(static_cast<int16_t>(1000 + i));
        third.push_back(static_cast<int16_t>(-1000 - i));
    }
    const auto v = mixer.CreateVoice(format, Samples16(first).data(), 600);
    ASSERT_TRUE(mixer.Play(v, false));
    std::vector<int16_t> got = Render16(mixer, 200 * 2);
    mixer.AppendData(v, Samples16(second).data(), 600);
    const auto more = Render16(mixer, 400 * 2);
    got.insert(got.end(), more.begin(), more.end());
    std::vector<int16_t> expected(first);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(got, expected);

    // Dry: it stopped at its end; what comes next plays from there.
    Render16(mixer, 100 * 2);
    EXPECT_FALSE(mixer.IsPlaying(v));
    mixer.AppendData(v, Samples16(third).data(), 601);  // the odd byte is cut
    EXPECT_EQ(mixer.Size(v), 1800u);
    ASSERT_TRUE(mixer.Play(v, false));
    EXPECT_EQ(Render16(mixer, 300 * 2), third);
}

}  // namespace
