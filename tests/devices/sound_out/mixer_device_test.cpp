// The own mixer over the real device under SDL's dummy driver: SDL's audio
// thread takes the buffers while the mixer keeps mixing queued buffers
// again in place, starting sounds and changing volumes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "devices/sound_out/mixer.h"
#include "devices/sound_out/own_mixer.h"
#include "platform/clock.h"
#include "platform/wave_out.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "testkit/game_state.h"
#include "testkit/small_game.h"

namespace {

using mixer::State;

int CallbackEvents() {
    int n = 0;
    for (const mixer::MixerEvent& e : State().events)
        if (e.state == mixer::kEventWritten && e.type == mixer::kEventCallback) ++n;
    return n;
}

TEST(MixerDeviceTest, RemixesWhileTheDevicePlays) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    testkit::ResetGameState();
    testkit::SizeSmallGame({.sounds = 10, .heapKb = 1024});
    for (int n = 1; n <= 3; ++n) {
        uint8_t* p = AllocateGlob(kGlobSound, n, 3000 * n);
        std::memset(p, 100 + 20 * n, 3000 * n);
    }
    SetMixerType(1);
    mixer::MixerOptions options;
    mixer::SetMixerOptions(options);
    int result = 0;
    auto device = platform::OpenWaveOut(platform::kWaveMapper, &result);
    ASSERT_NE(device, nullptr) << platform::WaveOutErrorText(result);
    ASSERT_EQ(mixer::InitMyMixer(std::move(device)), 1);

    const uint32_t start = platform::ClockMs();
    int starts = 0;
    while (platform::ClockMs() - start < 1000) {
        const int channel = starts % 4;
        const int sound = starts % 3 + 1;
        const uint32_t flags =
            mixer::kChannelActive | mixer::kChannelEndAdjust | (starts % 2 ? mixer::kChannelSoftStart : 0);
        mixer::StartChannel(channel, kGlobSound, sound, 0, 3000 * sound, 11025, 255, channel, flags, 0);
        ++starts;
        for (int i = 0; i < 20; ++i) {
            mixer::SetChannelVolume(i % 4, 64 + i * 8, 1);
            mixer::RemixQueuedSamples();
            ServiceSound();
            platform::SleepNanoseconds(platform::kNanosecondsPerMs);
        }
    }
    // Let the last sounds play out: the device marks every buffer done (a
    // loaded machine may run its audio thread seldom: a minute at most).
    const uint32_t settle = platform::ClockMs();
    do {
        ServiceSound();
        platform::SleepNanoseconds(5 * platform::kNanosecondsPerMs);
    } while (State().active.count > 0 && platform::ClockMs() - settle < 60000);
    EXPECT_EQ(State().active.count, 0);
    EXPECT_GT(CallbackEvents(), 0);
    ShutdownSoundSystem();
    EXPECT_EQ(State().device, nullptr);
    testkit::ResetGameState();
}

}  // namespace
