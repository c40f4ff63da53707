// The own mixer rendered through the fake wave-out device: what the device
// plays is compared byte for byte with what the channels should give.
#include "devices/sound_out/mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "devices/sound_out/own_mixer.h"
#include "sound/sound_layer.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "system/dialogs.h"
#include "system/setting_keys.h"
#include "system/settings.h"
#include "testkit/fake_clock.h"
#include "testkit/fake_wave_out.h"
#include "testkit/fatal_text.h"
#include "testkit/test_env.h"

namespace {

using mixer::MixerChannel;
using mixer::MixerEvent;
using mixer::State;

// Bytes in each device buffer, one unsigned 8-bit sample per byte. The fake device is built with
// this size, Heard slices the capture at multiples of it, and the dump reports it as
// WAVEOUT_SAMPLE_SIZE.
constexpr int kBuffer = 2048;
// Flags for an ordinary start. Tests OR in kChannelLoop or kChannelSoftStart where they need them.
constexpr uint32_t kStart = mixer::kChannelActive | mixer::kChannelEndAdjust;

// A sound, or an expected buffer, that holds one byte value throughout, so a mixed result can be
// checked with a single number.
std::vector<uint8_t> Constant(int size, uint8_t value) {
    return std::vector<uint8_t>(static_cast<size_t>(size), value);
}

// Each test gets a fresh 1 MB glob heap with sound globs registered, a reset sound layer and
// mixer, mixer type 1, and no recorded dialogs. Tests that run several cases in a loop reset the
// mixer, drop their globs and zero played_ between cases.
class MixerTest : public testing::Test {
protected:
    void SetUp() override {
        ResetGlobStore();
        ASSERT_TRUE(InitHeap(1 << 20, 1));
        RegisterGlobType(kGlobSound, 20);
        ResetSoundLayer();
        mixer::ResetMixer();
        // Type 1 makes the own mixer the back end. NoDeviceMeansNoOutput and the Shift dump test
        // switch to type 2 to show what changes without it.
        SetMixerType(1);
        testkit::ClearDialogs();
    }
    void TearDown() override {
        // The sound output is reset before the layer and the glob store, and the heap is freed
        // last, after everything that may refer to globs in it.
        ResetSoundOutput();
        ResetSoundLayer();
        ResetGlobStore();
        DeinitHeap();
    }

    // The mixer over a fresh fake device; the options come first.
    void Start(mixer::MixerOptions options = {}) {
        mixer::SetMixerOptions(options);
        auto device = std::make_unique<testkit::FakeWaveOut>(kBuffer);
        // The mixer owns the device after InitMyMixer. This raw pointer is only for inspecting
        // calls and captured bytes while the mixer keeps the device.
        device_ = device.get();
        ASSERT_EQ(mixer::InitMyMixer(std::move(device)), 1);
        // Calls made during initialisation are cleared, so each CallCount in a test counts only
        // what happened after Start.
        device_->Calls().clear();
    }

    void MakeSound(int number, const std::vector<uint8_t>& bytes) {
        // The glob is sized to the vector, and Play reads the length back from the heap, so the
        // channel plays exactly these bytes.
        uint8_t* p = AllocateGlob(kGlobSound, number, static_cast<int32_t>(bytes.size()));
        std::memcpy(p, bytes.data(), bytes.size());
    }

    // Sound number on channel with callback id = channel.
    int Play(int channel, int number, int volume, uint32_t flags = kStart, int endAdjustment = 0) {
        // Every sound starts at offset 0 at 11025 samples a second. The length is the glob's full
        // heap size.
        const int length = GetGlobHeapSize(kGlobSound, number);
        return mixer::StartChannel(channel, kGlobSound, number, 0, length, 11025, volume, channel, flags,
                                   endAdjustment);
    }

    // The device plays count buffers' worth and the clock follows it.
    void PlayChunks(int count) {
        device_->PlayChunks(count);
        // played_ counts bytes, which are samples here. The clock starts at 1000 ms and follows at
        // 11025 samples a second: one buffer gives 2048 * 1000 / 11025 = 185 after truncation, so
        // the clock reads 1185.
        played_ += static_cast<int64_t>(count) * kBuffer;
        clock_.Set(static_cast<uint32_t>(1000 + played_ * 1000 / 11025));
    }

    // Bytes of played buffer index (0 = the first captured).
    std::vector<uint8_t> Heard(int index) {
        auto& c = device_->Captured();
        return {c.begin() + index * kBuffer, c.begin() + (index + 1) * kBuffer};
    }

    // The event log is a ring of kEventCount entries. Indices 1 to kEventCount - 1 are read first,
    // then index 0 last. Only written entries of the given type are kept.
    std::vector<MixerEvent> Events(int type) {
        std::vector<MixerEvent> out;
        for (int i = 1; i <= mixer::kEventCount; ++i) {
            const MixerEvent& e = State().events[i % mixer::kEventCount];
            if (e.state == mixer::kEventWritten && e.type == type) out.push_back(e);
        }
        return out;
    }

    testkit::FakeClock clock_{1000};
    testkit::FakeWaveOut* device_ = nullptr;
    // Total played since the last fresh start. Tests that run several cases zero it so that the
    // clock falls back in step.
    int64_t played_ = 0;
};

TEST_F(MixerTest, VolumeTablesTruncateTowardZero) {
    // Row v maps a sample s to 128 + (s - 128) * v / 8, with C division truncating toward zero.
    // For row 1 and sample 0: -128 / 8 = -16, so the entry is 112.
    uint8_t t[8][256];
    mixer::BuildVolumeTables(t);
    EXPECT_EQ(t[3][1], 81);  // volume 96: (1 - 128) * 3 / 8 = -47
    EXPECT_EQ(t[0][0], 128);
    EXPECT_EQ(t[0][255], 128);
    EXPECT_EQ(t[1][0], 112);
    EXPECT_EQ(t[7][0], 16);
    EXPECT_EQ(t[7][255], 239);  // 127 * 7 / 8 = 111
    EXPECT_EQ(t[4][127], 128);  // -1 * 4 / 8 = 0
}

// Channels at several volumes over constant samples, mixed in channel order
// with a clamp at every add, as the device plays them.
TEST_F(MixerTest, RendersTheKernelsInChannelOrder) {
    struct Voice {
        int volume;
        uint8_t value;
    };
    struct Case {
        std::vector<Voice> voices;
        uint8_t heard;
    };
    // Volume 255 passes samples unchanged. Lower volumes take table volume / 32, so 96 takes row
    // 3, 128 row 4 and 254 row 7. Each later channel adds its value minus 128, then clamps to
    // 0..255. Two full-volume 200s give 200 + 72 = 272, which is clamped to 255.
    const Case cases[] = {
        {{{255, 200}, {255, 200}}, 255},
        {{{255, 60}, {255, 60}}, 0},
        {{{96, 1}}, 81},
        {{{32, 0}}, 112},
        {{{254, 0}}, 16},
        {{{20, 255}}, 128},                         // volumes below 32 are silent
        {{{0, 255}, {255, 200}}, 200},              // a silent first channel lays down silence
        {{{255, 200}, {255, 200}, {255, 0}}, 127},  // 255 clamped, then lowered
        {{{255, 0}, {255, 200}, {255, 200}}, 144},  // 72, then 144
        {{{128, 228}, {64, 28}}, 153},              // 178, then 178 + (-100 * 2 / 8)
    };
    mixer::MixerOptions options;
    options.rampUpSampleCount = 0;
    for (const Case& c : cases) {
        Start(options);
        for (size_t i = 0; i < c.voices.size(); ++i) {
            MakeSound(static_cast<int>(i) + 1, Constant(10 * kBuffer, c.voices[i].value));
            Play(static_cast<int>(i), static_cast<int>(i) + 1, c.voices[i].volume);
        }
        ServiceSound();
        // Play queues four buffers and the service pass tops the queue up to eight. Every channel
        // has therefore been mixed into eight buffers, which is why each read position stands at 8
        // * 2048.
        EXPECT_EQ(State().active.count, 8);
        PlayChunks(1);
        EXPECT_EQ(Heard(0), Constant(kBuffer, c.heard)) << int(c.heard);
        // Every channel moved on by the buffer, the silent ones too.
        for (size_t i = 0; i < c.voices.size(); ++i)
            EXPECT_EQ(State().channels[i].nextReadPosition, 8 * kBuffer) << i;
        // The next case needs an empty queue, fresh globs and a clock back in step, or its first
        // buffer would carry this case's channels.
        mixer::ResetMixer();
        for (size_t i = 0; i < c.voices.size(); ++i) NukeGlob(kGlobSound, static_cast<int>(i) + 1);
        played_ = 0;
    }
}

TEST_F(MixerTest, TheFirstBufferAfterARestartFadesIn) {
    Start();
    MakeSound(1, Constant(10 * kBuffer, 228));
    Play(0, 1, 255);
    EXPECT_EQ(State().active.count, 4);  // half the wanted number
    ServiceSound();
    EXPECT_EQ(State().active.count, 8);
    PlayChunks(2);
    std::vector<uint8_t> expected = Constant(kBuffer, 228);
    // With default options the first 64 samples ramp up from silence: at i = 32 the value is 100 *
    // 32 / 64 + 128 = 178. From sample 64 on, the full 228 is heard.
    for (int i = 0; i < 64; ++i) expected[i] = static_cast<uint8_t>(100 * i / 64 + 128);
    EXPECT_EQ(Heard(0), expected);
    EXPECT_EQ(Heard(1), Constant(kBuffer, 228));
}

TEST_F(MixerTest, TheDataPlaysOutThenTheDeviceFallsSilent) {
    mixer::MixerOptions options;
    options.rampUpSampleCount = 0;
    Start(options);
    std::vector<uint8_t> sound(3000);
    // Multiplying the index by 7 and truncating to a byte gives a varying pattern, so any shifted
    // or repeated sample would show in the comparison.
    for (size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<uint8_t>(i * 7);
    MakeSound(1, sound);
    Play(0, 1, 255);
    ServiceSound();
    EXPECT_EQ(State().active.count, 2);  // nothing more to mix
    PlayChunks(3);
    std::vector<uint8_t> expected(sound);
    // 3000 samples fill the first buffer and 952 bytes of the second. The rest of the second
    // buffer, and all of the third, are heard as 128.
    expected.resize(3 * kBuffer, 128);
    EXPECT_EQ(device_->Captured(), expected);
}

TEST_F(MixerTest, ALoopWrapsAndATooShortLoopIsFatal) {
    mixer::MixerOptions options;
    options.rampUpSampleCount = 0;
    Start(options);
    // The data is 100 samples longer than a buffer, so each buffer starts at a different point of
    // the loop. The i % 251 pattern makes a wrong wrap point visible.
    std::vector<uint8_t> sound(kBuffer + 100);
    for (size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<uint8_t>(i % 251);
    MakeSound(1, sound);
    Play(0, 1, 255, kStart | mixer::kChannelLoop);
    ServiceSound();
    PlayChunks(3);
    const auto& heard = device_->Captured();
    for (int i = 0; i < 3 * kBuffer; ++i) ASSERT_EQ(heard[i], sound[i % sound.size()]) << i;

    // A loop exactly one buffer long is fatal, so a looping sample must be longer than kBuffer. A
    // zero length is fatal even without the loop flag.
    MakeSound(2, Constant(kBuffer, 1));
    EXPECT_EQ(testkit::FatalMessage([&] { Play(1, 2, 255, kStart | mixer::kChannelLoop); }),
              "Sample too small to loop (2048)");
    EXPECT_EQ(
        testkit::FatalMessage([&] { mixer::StartChannel(1, kGlobSound, 2, 0, 0, 11025, 255, 1, kStart, 0); }),
        "Sample invalid size 0");
}

TEST_F(MixerTest, DataOutsideTheGlobPlaysSilence) {
    mixer::MixerOptions options;
    options.rampUpSampleCount = 0;
    Start(options);
    MakeSound(1, Constant(kBuffer, 200));
    // Offset 100 plus 2048 runs 100 bytes past the glob's 2048 bytes. The whole buffer is heard as
    // silence, not just the part past the end.
    mixer::StartChannel(0, kGlobSound, 1, 100, kBuffer, 11025, 255, 0, kStart, 0);
    ServiceSound();
    PlayChunks(1);
    EXPECT_EQ(Heard(0), Constant(kBuffer, 128));
}

TEST_F(MixerTest, TheEndIsReportedOnceAfterItsBufferPlayed) {
    Start();
    MakeSound(1, Constant(3000, 200));
    // The callback id is the channel (see Play), so both the id and the channel should read 3. The
    // end lies in the second buffer, at sample 2951.
    Play(3, 1, 255);
    ServiceSound();
    PlayChunks(1);
    ServiceSound();
    EXPECT_TRUE(Events(mixer::kEventCallback).empty());
    PlayChunks(1);
    ServiceSound();
    ServiceSound();
    auto ends = Events(mixer::kEventCallback);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].callbackType, mixer::kEndPlayed);
    EXPECT_EQ(ends[0].callbackId, 3);
    EXPECT_EQ(ends[0].channel, 3);
}

// With an end adjustment of a buffer's length, the end comes with the buffer
// that holds the position that far before the data's end, and the later
// buffers that show it again report nothing.
TEST_F(MixerTest, AnEndAdjustmentReportsEarlierAndOnce) {
    Start();
    MakeSound(1, Constant(5000, 200));
    // The end position becomes 5000 - 2048 = 2952, which falls in the second buffer (2048..4095).
    // 5000 samples fill three queued buffers, and only the second buffer's play-out reports the
    // end.
    Play(0, 1, 255, kStart, kBuffer);
    ServiceSound();
    EXPECT_EQ(State().active.count, 3);
    PlayChunks(1);
    ServiceSound();
    EXPECT_TRUE(Events(mixer::kEventCallback).empty());
    PlayChunks(1);
    ServiceSound();
    EXPECT_EQ(Events(mixer::kEventCallback).size(), 1u);
    PlayChunks(1);
    ServiceSound();
    EXPECT_EQ(Events(mixer::kEventCallback).size(), 1u);
}

TEST_F(MixerTest, ABusyChannelReportsType1BeforeTheNewStart) {
    mixer::MixerOptions options;
    options.rampUpSampleCount = 0;
    Start(options);
    MakeSound(1, Constant(5 * kBuffer, 200));
    MakeSound(2, Constant(5 * kBuffer, 50));
    Play(2, 1, 255);
    ServiceSound();
    PlayChunks(1);
    device_->Calls().clear();
    // Restarting busy channel 2 logs, in order, a normal event for the old sound, a replaced-end
    // callback carrying the old start's id 2, and a normal event for the new sound.
    Play(2, 2, 255);
    std::vector<MixerEvent> log;
    // Events 1..8 are the stops of the start.
    for (int i = 9; i <= 11; ++i) log.push_back(State().events[i]);
    EXPECT_EQ(log[0].type, mixer::kEventNormal);
    EXPECT_EQ(log[0].sound, 1);
    EXPECT_EQ(log[1].type, mixer::kEventCallback);
    EXPECT_EQ(log[1].callbackType, mixer::kEndReplaced);
    EXPECT_EQ(log[1].callbackId, 2);
    EXPECT_EQ(log[2].type, mixer::kEventNormal);
    EXPECT_EQ(log[2].sound, 2);
    // The device was reset: the new sound follows at once.
    EXPECT_EQ(device_->CallCount("Reset"), 1);
    PlayChunks(1);
    EXPECT_EQ(Heard(1), Constant(kBuffer, 50));
    // Its own end is reported as well, later.
    PlayChunks(5);
    ServiceSound();
    PlayChunks(3);
    ServiceSound();
    auto ends = Events(mixer::kEventCallback);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[1].callbackType, mixer::kEndPlayed);
}

// A restart on another channel picks the playing one up where the device is.
TEST_F(MixerTest, ARestartContinuesOtherChannelsFromTheDevicePosition) {
    mixer::MixerOptions options;
    options.rampUpSampleCount = 0;
    Start(options);
    std::vector<uint8_t> sound(6 * kBuffer);
    // Buffer b of sound 1 holds b * 20 + 40. Sound 2 is all 128, which adds nothing, so the
    // captured buffers show channel 0 alone. The values 40, 60, 80, 100 show that channel 0
    // neither repeats nor skips across the restart.
    for (size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<uint8_t>(i / kBuffer * 20 + 40);
    MakeSound(1, sound);
    MakeSound(2, Constant(6 * kBuffer, 128));
    Play(0, 1, 255);
    ServiceSound();
    PlayChunks(2);
    Play(1, 2, 255);
    EXPECT_EQ(State().mixerCodeFlow, mixer::kFlowRewound | mixer::kFlowAdvancedByPlayed |
                                         mixer::kFlowResetDiscarded | mixer::kFlowRestartHalf);
    PlayChunks(2);
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ(Heard(b), Constant(kBuffer, static_cast<uint8_t>(b * 20 + 40))) << b;
}

TEST_F(MixerTest, AVolumeChangeRemixesTheQueueInPlace) {
    mixer::MixerOptions options;
    options.rampUpSampleCount = 0;
    Start(options);
    MakeSound(1, Constant(8 * kBuffer, 228));
    Play(0, 1, 255);
    ServiceSound();
    PlayChunks(1);
    device_->Calls().clear();
    // The new volume of 128 gives 128 + 100 * 4 / 8 = 178. The first buffer had already played at
    // 228, and the queued ones are mixed again at 178 without a device reset.
    EXPECT_EQ(mixer::SetChannelVolume(0, 128, 1), 1);
    EXPECT_EQ(device_->CallCount("Reset"), 0);
    PlayChunks(3);
    EXPECT_EQ(Heard(0), Constant(kBuffer, 228));
    for (int b = 1; b < 4; ++b) EXPECT_EQ(Heard(b), Constant(kBuffer, 178)) << b;
    EXPECT_EQ(State().channels[0].volume, 128);
}

// An actor sound joins the queue past the buffer the device holds, with no
// reset and no gap.
TEST_F(MixerTest, ASoftStartMixesInWithoutAReset) {
    mixer::MixerOptions options;
    options.rampUpSampleCount = 0;
    Start(options);
    MakeSound(1, Constant(8 * kBuffer, 150));
    MakeSound(2, Constant(8 * kBuffer, 148));
    Play(0, 1, 255);
    ServiceSound();
    PlayChunks(1);
    device_->Calls().clear();
    Play(1, 2, 255, kStart | mixer::kChannelSoftStart);
    EXPECT_EQ(device_->CallCount("Reset"), 0);
    PlayChunks(3);
    EXPECT_EQ(Heard(1), Constant(kBuffer, 150));
    // 150 plus (148 - 128) = 170. Buffer 1 was held by the device when the start came, so it still
    // carries only sound 1.
    EXPECT_EQ(Heard(2), Constant(kBuffer, 170));
    EXPECT_EQ(Heard(3), Constant(kBuffer, 170));
}

// New data appended to a playing sound is heard from the second queued
// buffer on: the first is taken to be playing already.
TEST_F(MixerTest, AnAppendRemixesFromTheSecondQueuedBuffer) {
    mixer::MixerOptions options;
    options.rampUpSampleCount = 0;
    Start(options);
    MakeSound(1, Constant(10 * kBuffer, 100));
    Play(0, 1, 255);
    ServiceSound();
    PlayChunks(1);
    std::memset(GetRawGlobAddr(kGlobSound, 1), 200, 10 * kBuffer);
    device_->Calls().clear();
    mixer::RemixQueuedSamples();
    EXPECT_EQ(device_->CallCount("Reset"), 0);
    // No write either: the remix rewrites buffers already queued with the device instead of
    // sending new ones.
    EXPECT_EQ(device_->CallCount("Write"), 0);
    PlayChunks(3);
    EXPECT_EQ(Heard(1), Constant(kBuffer, 100));
    EXPECT_EQ(Heard(2), Constant(kBuffer, 200));
    EXPECT_EQ(Heard(3), Constant(kBuffer, 200));
}

// A channel whose sound changed in later queued buffers (soft starts on the
// same channel) takes the record of the latest buffer where it changed when
// another channel restarts the output.
TEST_F(MixerTest, ARestartTakesTheLastBufferWhereTheChannelsSoundChanged) {
    Start();
    // Each sound is 30 buffers long, so none ends during the test. Its distinct value lets the
    // queue's records be told apart.
    for (int n = 1; n <= 4; ++n) MakeSound(n, Constant(30 * kBuffer, static_cast<uint8_t>(100 + n)));
    Play(0, 1, 255);
    ServiceSound();
    PlayChunks(1);
    Play(0, 2, 255, kStart | mixer::kChannelSoftStart);  // from the third queued buffer
    // A larger dmaAheadSampleCount makes the soft start join further down the queue, from the
    // fifth buffer instead of the third. The value is set back to 1 right after.
    State().options.dmaAheadSampleCount = 3;
    Play(0, 3, 255, kStart | mixer::kChannelSoftStart);  // from the fifth
    State().options.dmaAheadSampleCount = 1;
    std::vector<int> globs;
    for (const mixer::MixerSample* s = State().active.head; s; s = s->next)
        globs.push_back(s->channels[0].globNum);
    // Seven queued buffers: one of the eight has played.
    EXPECT_EQ(globs, (std::vector<int>{1, 2, 2, 3, 3, 3, 3}));
    Play(1, 4, 255);
    // After the restart, channel 0 holds sound 3, the sound of the last queued buffer where its
    // sound changed, and is still active.
    EXPECT_EQ(State().channels[0].globNum, 3);
    EXPECT_TRUE(State().channels[0].flags & mixer::kChannelActive);
}

// The other restart strategies of the settings: without a device reset the
// queue past the buffers in the driver is mixed again in place; with a pause
// and restart the whole wanted number is queued while the device waits.
TEST_F(MixerTest, TheOtherRestartStrategiesTakeTheirPaths) {
    struct Case {
        int noResetOnMix, pauseAndRestartOnMix;
        uint32_t flow;
        int resets, pauses, queued;
    };
    // Without a reset, one buffer has played, so seven stay queued and are mixed again in place.
    // With a pause and restart, the device is reset, paused and restarted once each, and the full
    // eight are queued.
    const Case cases[] = {
        {1, 0, mixer::kFlowSkippedDmaAhead | mixer::kFlowRewound | mixer::kFlowRemixedInPlace, 0, 0, 7},
        {0, 1,
         mixer::kFlowRewound | mixer::kFlowAdvancedByPlayed | mixer::kFlowResetDiscarded |
             mixer::kFlowPauseAndRestart,
         1, 1, 8},
    };
    for (const Case& c : cases) {
        mixer::MixerOptions options;
        options.noResetOnMix = c.noResetOnMix;
        options.pauseAndRestartOnMix = c.pauseAndRestartOnMix;
        Start(options);
        MakeSound(1, Constant(20 * kBuffer, 200));
        MakeSound(2, Constant(20 * kBuffer, 100));
        Play(0, 1, 255);
        ServiceSound();
        PlayChunks(1);
        device_->Calls().clear();
        Play(1, 2, 255);
        EXPECT_EQ(State().mixerCodeFlow, c.flow) << c.noResetOnMix;
        EXPECT_EQ(device_->CallCount("Reset"), c.resets) << c.noResetOnMix;
        EXPECT_EQ(device_->CallCount("Pause"), c.pauses) << c.noResetOnMix;
        EXPECT_EQ(device_->CallCount("Restart"), c.pauses) << c.noResetOnMix;
        EXPECT_EQ(State().active.count, c.queued) << c.noResetOnMix;
        mixer::ResetMixer();
        NukeGlob(kGlobSound, 1);
        NukeGlob(kGlobSound, 2);
        played_ = 0;
    }
}

// A streamed channel rewound to a queued buffer goes back in the stream but
// keeps its file read state, so that nothing is read twice.
TEST_F(MixerTest, ARewoundStreamedChannelKeepsItsFileState) {
    Start();
    // The spool buffer type is registered with its own fixed count before a spool glob is
    // allocated.
    RegisterGlobType(kGlobSpoolBuffer, GetGlobType(kGlobSpoolBuffer).fixedCount);
    const int ring = 3 * mixer::SPOOL_CHUNK_SIZE;
    std::memset(AllocateGlob(kGlobSpoolBuffer, 1, ring), 180, ring);
    // The channel is set up by hand as a streamed channel over a three-chunk ring of 180s, with a
    // file read position that the test can watch.
    MixerChannel& c = State().channels[0];
    c = {};
    c.volume = 255;
    c.globType = kGlobSpoolBuffer;
    c.globNum = 1;
    c.sampleSize = ring;
    c.timeStamp = 1000;
    c.flags = mixer::kChannelActive | mixer::kChannelStreamed;
    c.sd.spoolSampleLen = 10 * ring;
    c.sd.nextFileReadPos = 65536;
    ServiceSound();
    EXPECT_EQ(State().active.count, 8);
    // These values simulate a file read that moved on after the queue was filled. The remix caused
    // by the volume change must leave them as they are.
    c.sd.nextFileReadPos = 131072;
    c.flags |= mixer::kChannelReading;
    mixer::SetChannelVolume(0, 128, 1);
    // After the rewind and the remix of the queue, the read position is back at eight buffers in.
    EXPECT_EQ(c.nextReadPosition, 8 * kBuffer);
    EXPECT_EQ(c.sd.nextFileReadPos, 131072);
    EXPECT_TRUE(c.flags & mixer::kChannelReading);
    PlayChunks(2);
    // The second buffer is remixed at volume 128: 128 + 52 * 4 / 8 = 154. The first had already
    // played at full volume.
    EXPECT_EQ(Heard(1), Constant(kBuffer, 154));
}

TEST_F(MixerTest, RefusedWritesAreCountedAndTheTenthInARowEndsTheGame) {
    Start();
    MakeSound(1, Constant(40 * kBuffer, 200));
    // Nine refusals in a row stay below the limit of ten, so the game goes on and no dialog is
    // shown.
    device_->FailNext("Write", 9);
    Play(0, 1, 255);
    MaxActiveSamples();
    EXPECT_EQ(State().active.count, 31);
    EXPECT_EQ(WaveOutFailCount(), 9);
    EXPECT_EQ(State().consecutiveFailures, 0);  // 22 writes went through since

    device_->FailNext("Write", 9);
    // The queue is dropped back to the normal count, so Play writes four buffers again and the
    // service pass writes four more.
    ResetActiveSamples();
    Play(0, 1, 255);  // four refused
    ServiceSound();   // and four more
    EXPECT_EQ(State().consecutiveFailures, 8);
    MaxActiveSamples();  // the ninth, then 2 off for each write
    EXPECT_EQ(State().consecutiveFailures, 0);
    EXPECT_EQ(WaveOutFailCount(), 18);
    EXPECT_TRUE(testkit::Dialogs().empty());

    // From here every write is refused. Ten more refusals, 18 + 10 = 28, end the game with dialog
    // 118, and the device's error text is stored under the machine section.
    device_->FailNext("Write", -1);
    EXPECT_EQ(testkit::FatalMessage([&] { Play(0, 1, 255); }), "ExitGame");
    EXPECT_EQ(WaveOutFailCount(), 28);
    ASSERT_EQ(testkit::Dialogs().size(), 1u);
    EXPECT_EQ(testkit::Dialogs()[0].id, 118);
    EXPECT_EQ(testkit::Dialogs()[0].text, "The sound card driver is refusing to accept our sample.");
    EXPECT_STREQ(ReadProfileString(nullptr, kMachineSection, "LastSoundErrorString", ""),
                 platform::WaveOutErrorText(platform::kWaveOutError).c_str());
}

TEST_F(MixerTest, PausingTwiceAndResumingOnceRestartsTheOutput) {
    Start();
    MakeSound(1, Constant(8 * kBuffer, 200));
    Play(0, 1, 255);
    ServiceSound();
    // A second pause only adds to the count: the device is paused once.
    EXPECT_EQ(PauseSound(1), 1);
    EXPECT_EQ(PauseSound(1), 1);
    EXPECT_EQ(device_->CallCount("Pause"), 1);
    PlayChunks(1);
    EXPECT_EQ(Heard(0), Constant(kBuffer, 128));  // nothing taken while paused
    // A bogus position is planted to show that the resume renumbers every queued buffer itself.
    State().active.head->virtualSamplePos = 12345;
    clock_.Set(7000);
    EXPECT_EQ(PauseSound(0), 1);
    EXPECT_EQ(device_->CallCount("Restart"), 1);
    EXPECT_FALSE(State().paused);
    EXPECT_EQ(State().pauseCount, 0);
    // The resume takes the clock's time as the new virtual start. Each queued buffer gets a
    // position of its index times 2048, and the mixer's own position follows the last one.
    EXPECT_EQ(State().virtualStartTime, 7000u);
    int32_t expected = 0;
    for (auto* s = State().active.head; s; s = s->next, expected += kBuffer)
        EXPECT_EQ(s->virtualSamplePos, expected);
    EXPECT_EQ(State().virtualSamplePos, expected);
    // Resuming again without a pause restarts nothing.
    PauseSound(0);
    EXPECT_EQ(device_->CallCount("Restart"), 1);
}

TEST_F(MixerTest, TheWantedCountMovesForLongOperations) {
    Start();
    MakeSound(1, Constant(100 * kBuffer, 200));
    Play(0, 1, 255);
    // MaxActiveSamples queues 31 buffers here, and ResetActiveSamples puts the wanted count back
    // at 8. After 30 have played, one service pass tops the queue up to 8 again.
    MaxActiveSamples();
    EXPECT_EQ(State().active.count, 31);
    ResetActiveSamples();
    EXPECT_EQ(State().wanted, 8);
    PlayChunks(30);
    ServiceSound();
    EXPECT_EQ(State().active.count, 8);
    // A prefill without streamed channels queues as many as it may, then
    // goes back to the normal count.
    PlayChunks(8);
    PrefillMixer();
    EXPECT_EQ(State().active.count, 31);
    EXPECT_EQ(State().wanted, 8);
}

TEST_F(MixerTest, NoDeviceMeansNoOutput) {
    mixer::SetMixerOptions({});
    // With no device, the mixer still initialises. It then answers 0 to stops and starts, and the
    // service pass does nothing.
    ASSERT_EQ(mixer::InitMyMixer(nullptr), 1);
    EXPECT_EQ(StopChannel(0), 0);
    MakeSound(1, Constant(kBuffer, 1));
    EXPECT_EQ(Play(0, 1, 255), 0);
    ServiceSound();
    EXPECT_TRUE(IsSoundOutputOn());  // the own mixer is the back end all the same
    SetMixerType(2);
    EXPECT_FALSE(IsSoundOutputOn());
}

TEST_F(MixerTest, ShutdownFreesTheBuffersAndRecordsTheFailures) {
    Start();
    MakeSound(1, Constant(8 * kBuffer, 200));
    device_->FailNext("Write", 1);
    Play(0, 1, 255);
    ServiceSound();
    ShutdownSoundSystem();
    EXPECT_EQ(State().device, nullptr);
    EXPECT_EQ(State().active.count + State().available.count, 0);
    // The one refused write of this test is written to the machine section at shutdown.
    EXPECT_EQ(ReadProfileInt(nullptr, kMachineSection, "WaveOutFailCounter", -1), 1);
}

TEST_F(MixerTest, CreateSamplesMakesBuffersOnDemand) {
    // With CreateSamples set, no buffers are made at start-up. Each one is prepared when needed
    // and unprepared once it is given back, so the two counts match.
    PutIniInt("CreateSamples", 1);
    Start();
    EXPECT_EQ(State().available.count, 0);
    MakeSound(1, Constant(3000, 200));
    Play(0, 1, 255);
    ServiceSound();
    EXPECT_EQ(State().active.count, 2);
    PlayChunks(2);
    ServiceSound();
    EXPECT_EQ(State().active.count, 0);
    EXPECT_EQ(State().available.count, 0);  // given back means destroyed
    EXPECT_EQ(device_->CallCount("Unprepare"), device_->CallCount("Prepare"));
    EXPECT_GE(device_->CallCount("Unprepare"), 2);
}

TEST_F(MixerTest, AFailedPrepareEndsTheGameWithDialog116) {
    mixer::SetMixerOptions({});
    auto device = std::make_unique<testkit::FakeWaveOut>();
    // The default-sized fake device refuses its first prepare, which happens during
    // initialisation, so InitMyMixer ends the game with dialog 116.
    device->FailNext("Prepare", 1);
    EXPECT_EQ(testkit::FatalMessage([&] { mixer::InitMyMixer(std::move(device)); }), "ExitGame");
    ASSERT_EQ(testkit::Dialogs().size(), 1u);
    EXPECT_EQ(testkit::Dialogs()[0].id, 116);
}

TEST_F(MixerTest, TheDumpWritesStateAndEvents) {
    const std::string dir = testkit::MakeTempDir("mixerdump");
    const std::string path = dir + "/mixer.dmp";
    PutIniString("MixerDumpFilename", path.c_str());
    Start();
    MakeSound(1, Constant(10 * kBuffer, 200));
    clock_.Set(4321);
    // Volume 200 on channel 5, started at clock 4321. The channel-state section of the dump and
    // the event line below both show these values. Four buffers are queued, the half that a start
    // writes.
    Play(5, 1, 200);
    DumpMixer();
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string dump = text.str();
    EXPECT_EQ(dump.rfind("Mixer state dump ------------------------------\n\ttimeGetTime() = 4321\n"
                         "\tMIXER_SAMPLE_RATE = 11025\n\tWAVEOUT_SAMPLE_SIZE = 2048\n",
                         0),
              0u);
    EXPECT_NE(dump.find("\tSPOOL_BUFFER_SIZE = 196608\n"), std::string::npos);
    EXPECT_NE(dump.find("Current channel states ------------------------\n\t---------------------"
                        "-----------------\n\tnumber           = 5\n\tvolume           = 200\n"),
              std::string::npos);
    EXPECT_NE(dump.find("\tActive samples = 4\n\tSample 0\n\t\tmixerCodeFlow 0x00000048\n"),
              std::string::npos);
    EXPECT_NE(dump.find("\tglobType         = sound\n"), std::string::npos);
    EXPECT_NE(dump.find("   TIME         Event   TYPE     CBID CBTYPE CHNL   SND   FLAGS\n"),
              std::string::npos);
    // The eight stops of the start came first; the start is event 9.
    EXPECT_NE(dump.find("       4321         9   NORMAL    0    0      5         1 0x00000081\n"),
              std::string::npos);
    EXPECT_NE(dump.find("Done! -----------------------------------------\n"), std::string::npos);
}

// OK with Shift held as a numbered dialog closes writes the dump; without
// Shift, or from another back end, nothing is written.
TEST_F(MixerTest, ShiftHeldAsAnErrorDialogClosesWritesTheDump) {
    const std::string path = testkit::MakeTempDir("shiftdump") + "/mixer.dmp";
    PutIniString("MixerDumpFilename", path.c_str());
    Start();
    auto exists = [&] { return std::ifstream(path).good(); };
    using testkit::DialogStep;
    testkit::ScriptNextDialog({{DialogStep::kPress, 1}});
    ShowErrorDialog(118, nullptr);
    EXPECT_FALSE(exists());
    SetMixerType(2);
    // The fourth field of the step holds Shift down as OK is pressed. A dump is written only when
    // this is combined with mixer type 1.
    testkit::ScriptNextDialog({{DialogStep::kPress, 1, "", true}});
    ShowErrorDialog(118, nullptr);
    EXPECT_FALSE(exists());
    SetMixerType(1);
    testkit::ScriptNextDialog({{DialogStep::kPress, 1, "", true}});
    ShowErrorDialog(118, nullptr);
    EXPECT_TRUE(exists());
}

TEST_F(MixerTest, FailedChecksReportAndAnswerFailure) {
    Start();
    // Each call here meets a failed check: channel 8 for a start, a null buffer for a mix, a null
    // channel for a finish, and a sample from the available list removed from the active list.
    // Each of them answers 0.
    EXPECT_EQ(mixer::StartChannel(8, kGlobSound, 1, 0, 10, 11025, 255, 0, kStart, 0), 0);
    EXPECT_EQ(mixer::MixWaveBuffer(nullptr, State().workBuffer, 0), 0);
    EXPECT_EQ(mixer::ChannelFinished(nullptr, 2, "test"), 0);
    EXPECT_EQ(mixer::RemoveSample(&State().active, State().available.head), 0);
    // A volume change on channel 8 or -1 still answers 1.
    EXPECT_EQ(mixer::SetChannelVolume(8, 100, 1), 1);
    EXPECT_EQ(mixer::SetChannelVolume(-1, 100, 2), 1);
}

}  // namespace
