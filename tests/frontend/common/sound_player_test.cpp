/*
 * Tests the sound player by sending SDL's output to a raw file through the disk driver and
 * counting the samples found there. WriteWave makes stereo 16-bit waves in which every sample has
 * the same value, so any played frame of a sound is recognised by its left sample, and silence is
 * 0. Frames measures the output file, WaitForMore polls until it grows by a given number of
 * frames, and Read decodes the left channel of a range of frames. TearDown closes the output and
 * restores the driver variable, so each test opens the output afresh.
 */
#include "frontend/common/sound_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "frontend/common/host_paths.h"
#include "testkit/sound_builder.h"
#include "testkit/test_env.h"

namespace {

namespace fs = std::filesystem;

// kRate frames are one second of output; kRate / 10 is 4410 frames.
constexpr uint32_t kRate = 44100;
// The output: 16-bit stereo at kRate, 4 bytes a frame.
constexpr size_t kFrameBytes = 4;

// A wave file of frames stereo frames, every sample value.
void WriteWave(const std::string& path, int16_t value, size_t frames) {
    testkit::Bytes samples;
    // Writes 2 * frames samples, each as two bytes with the low byte first: 1000 (0x03E8) becomes
    // E8 03.
    for (size_t i = 0; i < 2 * frames; ++i) {
        samples.push_back(static_cast<uint8_t>(value & 0xFF));
        samples.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
    }
    const testkit::Bytes image = testkit::MakeWaveImage(kRate, 2, 16, samples);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
}

// Sound goes to a file through SDL's disk driver, which plays at once.
class SoundPlayerTest : public testing::Test {
protected:
    void SetUp() override {
        folder = testkit::MakeTempDir("sound_player");
        output = folder + "/out.raw";
        savedDriver = std::getenv("SDL_AUDIODRIVER") ? std::getenv("SDL_AUDIODRIVER") : "";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
        // A one-millisecond pause between the disk driver's writes lets output pile up much faster
        // than playback time.
        setenv("SDL_DISKAUDIODELAY", "1", 1);
        base = frontend::WindowsText(folder);
    }
    void TearDown() override {
        frontend::CloseSoundOutput();
        setenv("SDL_AUDIODRIVER", savedDriver.c_str(), 1);
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIODELAY");
    }

    // Frames written so far.
    size_t Frames() const {
        std::error_code ec;
        const auto size = fs::file_size(output, ec);
        // A missing file counts as no frames, and integer division drops a partly written last
        // frame.
        return ec ? 0 : static_cast<size_t>(size) / kFrameBytes;
    }
    // The left channel's samples of frames [from, to).
    std::vector<int16_t> Read(size_t from, size_t to) const {
        std::ifstream in(output, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(from * kFrameBytes));
        std::vector<char> bytes((to - from) * kFrameBytes);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Shrunk to what was actually read, so a range past the end gives fewer samples.
        bytes.resize(static_cast<size_t>(in.gcount()));
        std::vector<int16_t> left;
        for (size_t i = 0; i + kFrameBytes <= bytes.size(); i += kFrameBytes)
            left.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | (bytes[i + 1] << 8)));
        return left;
    }
    // Waits until frames more frames than now have been written; the frame
    // count then.
    size_t WaitForMore(size_t frames) const {
        const size_t want = Frames() + frames;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (Frames() < want && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const size_t now = Frames();
        // After 60 s a timeout is reported as a failure, but the count is still returned so the
        // test can go on.
        EXPECT_GE(now, want);
        return now;
    }
    static size_t Count(const std::vector<int16_t>& samples, int16_t value) {
        return static_cast<size_t>(std::count(samples.begin(), samples.end(), value));
    }

    std::string folder, output, savedDriver, base;
};

TEST_F(SoundPlayerTest, ASoundPlaysOnceAndSilenceFollows) {
    WriteWave(folder + "/once.wav", 1000, kRate / 10);
    ASSERT_TRUE(frontend::PlaySoundFile(base + "\\ONCE.WAV", false));
    // A second of output is ten times the sound's length, so exactly 4410 frames carry 1000 and
    // all the rest are silence.
    const size_t end = WaitForMore(kRate);
    EXPECT_FALSE(frontend::SoundPlaying());
    const std::vector<int16_t> out = Read(0, end);
    EXPECT_EQ(Count(out, 1000), kRate / 10);
    EXPECT_EQ(Count(out, 0), out.size() - kRate / 10);
}

TEST_F(SoundPlayerTest, ALoopPlaysOnUntilStopped) {
    constexpr size_t kLength = kRate / 20;
    WriteWave(folder + "/loop.wav", -700, kLength);
    ASSERT_TRUE(frontend::PlaySoundFile(base + "\\loop.wav", true));
    const size_t start = Frames();
    // Waits 2 * 2205 + 4410 = 8820 frames; more than 4410 samples of -700 is more than two plays
    // of a 2205-frame sound, so it repeated.
    const size_t later = WaitForMore(2 * kLength + kRate / 10);
    EXPECT_TRUE(frontend::SoundPlaying());
    EXPECT_GT(Count(Read(start, later), -700), 2 * kLength);
    frontend::StopSound();
    EXPECT_FALSE(frontend::SoundPlaying());
    // What was mixed before the stop may still come out; then silence.
    const size_t stopped = WaitForMore(kRate / 2);
    const size_t end = WaitForMore(kRate / 2);
    EXPECT_EQ(Count(Read(stopped, end), 0), end - stopped);
}

TEST_F(SoundPlayerTest, ASecondSoundReplacesTheFirst) {
    WriteWave(folder + "/first.wav", 1111, kRate / 20);
    WriteWave(folder + "/second.wav", -2222, kRate / 20);
    ASSERT_TRUE(frontend::PlaySoundFile(base + "\\first.wav", true));
    WaitForMore(kRate / 5);
    ASSERT_TRUE(frontend::PlaySoundFile(base + "\\second.wav", false));
    const size_t switched = WaitForMore(kRate / 2);
    const size_t end = WaitForMore(kRate / 2);
    // The second sound's 2205 samples appear once in all the output, and none of the first sound's
    // after the switch.
    EXPECT_EQ(Count(Read(0, end), -2222), kRate / 20);
    EXPECT_EQ(Count(Read(switched, end), 1111), 0u);
    EXPECT_FALSE(frontend::SoundPlaying());
}

// Nothing plays for a file that is missing, no wave or too big; the sound
// that played stops all the same.
TEST_F(SoundPlayerTest, WhatIsNoSoundPlaysNothing) {
    WriteWave(folder + "/loop.wav", 500, kRate / 20);
    std::ofstream(folder + "/text.wav") << "RIFF....WAVEnothing here";
    {
        std::ofstream big(folder + "/big.wav", std::ios::binary);
        // Seeking to kLargestSoundFile and writing one byte makes the file one byte larger than
        // the limit.
        big.seekp(static_cast<std::streamoff>(frontend::kLargestSoundFile));
        big.put('\0');
    }
    for (const char* name : {"\\missing.wav", "\\text.wav", "\\big.wav", ""}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(frontend::PlaySoundFile(base + "\\loop.wav", true));
        WaitForMore(kRate / 10);
        // The last case passes an empty name. A failed play must still stop the loop that was
        // playing.
        EXPECT_FALSE(frontend::PlaySoundFile(name[0] ? base + name : std::string(), false));
        EXPECT_FALSE(frontend::SoundPlaying());
        const size_t stopped = WaitForMore(kRate / 2);
        const size_t end = WaitForMore(kRate / 4);
        EXPECT_EQ(Count(Read(stopped, end), 0), end - stopped);
    }
}

TEST_F(SoundPlayerTest, WithoutASoundOutputAllIsSilent) {
    // With an unknown driver no output opens, so playing fails, and stopping with no output must
    // still return quietly.
    setenv("SDL_AUDIODRIVER", "brelt-no-such-driver", 1);
    WriteWave(folder + "/once.wav", 1000, kRate / 10);
    EXPECT_FALSE(frontend::PlaySoundFile(base + "\\once.wav", false));
    EXPECT_FALSE(frontend::SoundPlaying());
    frontend::StopSound();
}

}  // namespace
