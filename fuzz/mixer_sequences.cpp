// Sequences of mixer operations from the fuzzer's bytes on the fake device:
// starts (plain, looping, soft), stops, volume changes, appended data, pauses,
// service passes and the device playing, under the restart strategies of the
// settings. No operation may crash or read outside a sound, and each start's
// end is reported at most once: the event log is read after every operation.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "devices/sound_out/mixer.h"
#include "devices/sound_out/own_mixer.h"
#include "fuzz/fuzz_harness.h"
#include "platform/wave_out.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "testkit/fake_clock.h"
#include "testkit/fake_wave_out.h"
#include "testkit/small_game.h"

namespace {

constexpr int kSounds = 3;
// The mixer's buffers as the settings MixerOutputSampleSize and
// MixerOutputSampleCount may set them: the smallest size and half the usual
// count. Each start mixes again what is queued, so the buffers' total is
// what an operation costs; the device's chunks, the sounds and the leading
// silences keep their proportions to a buffer (a chunk is an eighth of a
// buffer up to a whole one; sound 1 half a buffer, sound 2 two and a half,
// sound 3 longer than the buffers kept queued).
constexpr int kBufferBytes = 1024;
constexpr int kBufferCount = 16;
constexpr int kSoundBytes[kSounds] = {500, 2500, 10000};
constexpr int kLoopingSound = 3;  // longer than any buffer
constexpr int kVariables = 256;
// Each start mixes again what is queued in the driver, sample by sample.
// Twice the event log's length in operations still wraps the log and reaches
// every sequence of strategies and states; the rest of an input is not read.
constexpr int kMaxOperations = 2 * mixer::kEventCount;

int g_trackedAtStart = 0;

// Starts on each channel whose end is still to be reported, read from the
// event log: a start opens one, a report closes one. A report with none open
// is a start reported twice. (An earlier start's end may come after a later
// start on the same channel: with NoResetOnMix it plays out in the buffers
// already in the driver.)
struct EndCounter {
    int32_t seen = 0;
    int open[mixer::MAX_CHANNELS] = {};

    void Read() {
        const mixer::MixerState& m = mixer::State();
        for (int i = 1; i <= mixer::kEventCount; ++i) {
            const mixer::MixerEvent& e = m.events[(m.eventIndex + i) % mixer::kEventCount];
            if (e.state != mixer::kEventWritten || e.number <= seen) continue;
            if (e.number != seen + 1) std::abort();  // events lost: the check would be blind
            seen = e.number;
            if (e.channel < 0 || e.channel >= mixer::MAX_CHANNELS) std::abort();
            if (e.type == mixer::kEventNormal && e.flags != 0) ++open[e.channel];
            if (e.type == mixer::kEventCallback && open[e.channel]-- == 0) std::abort();
        }
    }

    bool Quiet() const {
        const mixer::MixerState& m = mixer::State();
        if (m.active.count != 0) return false;
        for (int c = 0; c < mixer::MAX_CHANNELS; ++c)
            if (open[c] != 0 || (m.channels[c].flags & mixer::kChannelActive)) return false;
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = (g_trackedAtStart = fuzzkit::InstallFuzzEnvironment(), true);
    (void)init;
    if (size < 2 || size > 4096) return 0;
    testkit::SizeSmallGame({.variables = kVariables, .sounds = kSounds + 1, .heapKb = 64});
    for (int n = 1; n <= kSounds; ++n) {
        uint8_t* p = AllocateGlob(kGlobSound, n, kSoundBytes[n - 1]);
        for (int i = 0; i < kSoundBytes[n - 1]; ++i) p[i] = static_cast<uint8_t>(i * (n + 2));
    }
    {
        testkit::FakeClock clock(1000);
        mixer::MixerOptions options;
        options.noResetOnMix = data[0] & 1;
        options.pauseAndRestartOnMix = (data[0] >> 1) & 1;
        options.resetBeforeFirstMix = (data[0] >> 2) & 1;
        options.allowSoftRemix = (data[0] >> 3) & 1;
        options.dmaAheadSampleCount = (data[0] >> 4) & 3;
        options.leadingSilenceSize = options.noResetOnMix ? (data[0] >> 6) * 150 : 0;
        options.rampUpSampleCount = 64;
        mixer::SetMixerOptions(options);
        SetMixerType(1);
        const uint32_t chunk = 128u << (data[1] & 3);
        auto owned = std::make_unique<testkit::FakeWaveOut>(chunk);
        testkit::FakeWaveOut* device = owned.get();
        device->KeepPlayed(false);
        mixer::MixerState& state = mixer::State();
        state.sampleRate = platform::kWaveOutRate;
        state.sampleSize = kBufferBytes;
        state.maxSamples = kBufferCount;
        state.spoolChunkCount = 3;
        state.wanted = kBufferCount / 4;
        if (!mixer::InitMixerOutput(std::move(owned))) std::abort();
        EndCounter ends;
        size_t at = 2;
        auto next = [&]() -> int { return at < size ? data[at++] : 0; };
        for (int operations = 0; at < size && operations < kMaxOperations; ++operations) {
            const int op = next();
            const int channel = op >> 5;
            clock.Advance(1);  // every start its own time stamp
            switch (op & 15) {
                case 0:
                case 1: {
                    const int sound = next() % kSounds + 1;
                    const int volume = next();
                    const int bits = next();
                    uint32_t flags = mixer::kChannelActive;
                    if (bits & 1 && sound == kLoopingSound) flags |= mixer::kChannelLoop;
                    if (bits & 2) flags |= mixer::kChannelSoftStart;
                    if (bits & 4) flags |= mixer::kChannelEndAdjust;
                    mixer::StartChannel(channel, kGlobSound, sound, 0, kSoundBytes[sound - 1], 11025, volume,
                                        channel, flags, (bits >> 3) * 64);
                    break;
                }
                case 2:
                    StopChannel(channel);
                    break;
                case 3:
                    mixer::SetChannelVolume(channel, next(), op & 16 ? 1 : 2);
                    break;
                case 4: {
                    // New data in a sound that may be playing.
                    const int sound = next() % kSounds + 1;
                    std::memset(GetRawGlobAddr(kGlobSound, sound), next(), kSoundBytes[sound - 1] / 2);
                    mixer::RemixQueuedSamples();
                    break;
                }
                case 5:
                    PauseSound(op & 16 ? 1 : 0);
                    break;
                case 6:
                case 7:
                    ServiceSound();
                    break;
                case 8:
                case 9: {
                    const int chunks = next() % 8 + 1;
                    device->PlayChunks(chunks);
                    clock.Advance(chunks * chunk * 1000 / 11025);
                    break;
                }
                case 10:
                    MaxActiveSamples();
                    break;
                case 11:
                    ResetActiveSamples();
                    break;
                default:
                    PrefillMixer();
                    break;
            }
            ends.Read();
        }
        // Everything plays out: still no second report of any start. The
        // play-out lasts as long for every chunk size (longer than the
        // longest sound after the longest leading silence, with the driver's
        // buffers), and ends early once nothing can report any more: every
        // start's end reported, no channel active and no buffer left in the
        // driver.
        PauseSound(0);
        constexpr uint32_t kPlayOutSamples = 40 * 4 * 128;
        for (uint32_t i = 0; i < kPlayOutSamples / (4 * chunk) && !ends.Quiet(); ++i) {
            device->PlayChunks(4);
            clock.Advance(200);
            ServiceSound();
            ends.Read();
        }
        StopAllChannels();
        ends.Read();
        ResetSoundOutput();
    }
    fuzzkit::ResetAndCheckTracked(g_trackedAtStart);
    return 0;
}
