// The own mixer through its real entry point, ServiceSound, over a device
// that plays everything queued at once: eight looping channels at scaled
// volumes, and an idle pass with nothing to play. The counter core_percent
// is mixing time over the audio time mixed, at 22050 bytes of audio a
// second, in per cent of one core. And SDL's conversion of the output
// stream for a 48 kHz 16-bit stereo device, the same ratio. And the cost of
// re-mixing the queue after a soft start or a volume change.
#include "devices/sound_out/mixer.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/target.h"
#include "devices/sound_out/own_mixer.h"
#include "platform/wave_out.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "testkit/game_state.h"
#include "testkit/small_game.h"

namespace {

constexpr double kAudioBytesPerSecond = 22050;

// Plays what is queued at once, as far as the mixer can tell.
class DrainDevice final : public platform::WaveOutDevice {
public:
    void Lock() override {}
    void Unlock() override {}
    void Drain() {
        while (QueuedBytes() > 0) Play(sink_, sizeof sink_);
    }

private:
    uint8_t sink_[2048];
};

DrainDevice* StartMixer() {
    testkit::ResetGameState();
    testkit::SizeSmallGame({.sounds = 10, .heapKb = 4096});
    mixer::ResetMixer();
    SetMixerType(1);
    mixer::SetMixerOptions({});
    auto device = std::make_unique<DrainDevice>();
    DrainDevice* d = device.get();
    mixer::InitMyMixer(std::move(device));
    return d;
}

void StopMixer() {
    mixer::ResetMixer();
    SetMixerType(0);
    ResetGlobStore();
    DeinitHeap();
}

// The targets: mixing at most 0.5% of a core (the conversion likewise), an
// idle pass under 1 us, a re-mix of the default queue after a soft start or
// a volume change at most 0.5 ms.
constexpr double kCorePercentTarget = 0.5;

// Processor seconds over the audio seconds, in per cent.
double CorePercent(double cpuSeconds, double audioSeconds) {
    return audioSeconds > 0 ? cpuSeconds / audioSeconds * 100 : 0;
}

void BM_ServiceSoundEightChannels(benchmark::State& state) {
    DrainDevice* device = StartMixer();
    const int volumes[8] = {200, 180, 150, 128, 100, 64, 240, 40};
    for (int c = 0; c < 8; ++c) {
        const int size = 40000 + c * 1000;
        uint8_t* p = AllocateGlob(kGlobSound, c + 1, size);
        for (int i = 0; i < size; ++i) p[i] = static_cast<uint8_t>(128 + (i * (c + 3)) % 61 - 30);
        mixer::StartChannel(c, kGlobSound, c + 1, 0, size, 11025, volumes[c], c,
                            mixer::kChannelActive | mixer::kChannelLoop, 0);
    }
    double bytes = 0;
    const double cpu0 = benchkit::ThreadCpuSeconds();
    for (auto _ : state) {
        device->Drain();
        const int before = mixer::State().virtualSamplePos;
        ServiceSound();
        bytes += mixer::State().virtualSamplePos - before;
    }
    benchkit::ReportTarget(state, "core_percent",
                           CorePercent(benchkit::ThreadCpuSeconds() - cpu0, bytes / kAudioBytesPerSecond),
                           kCorePercentTarget);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    StopMixer();
}
BENCHMARK(BM_ServiceSoundEightChannels);

void BM_ServiceSoundIdle(benchmark::State& state) {
    StartMixer();
    const double cpu0 = benchkit::ThreadCpuSeconds();
    for (auto _ : state) ServiceSound();
    const double us = (benchkit::ThreadCpuSeconds() - cpu0) / static_cast<double>(state.iterations()) * 1e6;
    benchkit::ReportTarget(state, "us_per_pass", us, 1);
    StopMixer();
}
BENCHMARK(BM_ServiceSoundIdle);

// A change while the queue is full: an actor sound's soft start (the queue
// past the buffer in the driver mixed again) and a volume change (the whole
// queue mixed again), with eight looping channels playing, through the
// mixer's entry points. Arguments: queued buffers, buffer bytes.
void RemixBench(benchmark::State& state, bool softStart) {
    const int count = static_cast<int>(state.range(0));
    const int size = static_cast<int>(state.range(1));
    testkit::ResetGameState();
    testkit::SizeSmallGame({.sounds = 10, .heapKb = 4096});
    mixer::ResetMixer();
    SetMixerType(1);
    mixer::SetMixerOptions({});
    mixer::MixerState& m = mixer::State();
    m.sampleSize = size;
    m.maxSamples = count < 32 ? 32 : 64;
    mixer::InitMixerOutput(std::make_unique<DrainDevice>());
    m.wanted = count;
    const int volumes[8] = {200, 180, 150, 128, 100, 64, 240, 40};
    const int length = 40000;
    for (int c = 0; c < 8; ++c) {
        uint8_t* p = AllocateGlob(kGlobSound, c + 1, length);
        for (int i = 0; i < length; ++i) p[i] = static_cast<uint8_t>(128 + (i * (c + 3)) % 61 - 30);
        mixer::StartChannel(c, kGlobSound, c + 1, 0, length, 11025, volumes[c], c,
                            mixer::kChannelActive | mixer::kChannelLoop, 0);
    }
    ServiceSound();
    if (m.active.count != count) state.SkipWithError("the queue is not full");
    int i = 0;
    const double cpu0 = benchkit::ThreadCpuSeconds();
    for (auto _ : state) {
        if (softStart)
            mixer::StartChannel(7, kGlobSound, 8, 0, length, 11025, 200, 7,
                                mixer::kChannelActive | mixer::kChannelLoop | mixer::kChannelSoftStart, 0);
        else
            mixer::SetChannelVolume(3, 64 + (++i % 2) * 128, 1);
    }
    const double ms = (benchkit::ThreadCpuSeconds() - cpu0) / static_cast<double>(state.iterations()) * 1e3;
    // The target is the default queue's (8 buffers of 2048 bytes); the
    // largest queue (63 of 4096) is shown as the worst case, with none.
    if (count == 8 && size == 2048) {
        benchkit::ReportTarget(state, "ms_per_remix", ms, 0.5, "default queue");
    } else {
        state.counters["ms_per_remix"] = ms;
        state.SetLabel("worst case (no target)");
    }
    if (m.active.count != count) state.SkipWithError("the queue changed");
    StopMixer();
}

void BM_SoftStartRemix(benchmark::State& state) {
    RemixBench(state, true);
}
BENCHMARK(BM_SoftStartRemix)->Args({8, 2048})->Args({63, 4096})->Unit(benchmark::kMicrosecond);

void BM_VolumeChangeRemix(benchmark::State& state) {
    RemixBench(state, false);
}
BENCHMARK(BM_VolumeChangeRemix)->Args({8, 2048})->Args({63, 4096})->Unit(benchmark::kMicrosecond);

// What SDL does to the output on its way to a 48 kHz 16-bit stereo device:
// the stream converts each pull of the mixer's 8-bit mono at 11025 Hz.
void BM_SdlConversionTo48kStereo(benchmark::State& state) {
    SDL_AudioStream* stream = SDL_NewAudioStream(AUDIO_U8, 1, 11025, AUDIO_S16SYS, 2, 48000);
    std::vector<uint8_t> in(512);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(128 + (i * 7) % 61 - 30);
    std::vector<uint8_t> out(16384);
    double bytes = 0;
    const double cpu0 = benchkit::ThreadCpuSeconds();
    for (auto _ : state) {
        SDL_AudioStreamPut(stream, in.data(), static_cast<int>(in.size()));
        while (SDL_AudioStreamAvailable(stream) > 0)
            benchmark::DoNotOptimize(SDL_AudioStreamGet(stream, out.data(), static_cast<int>(out.size())));
        bytes += static_cast<double>(in.size());
    }
    // The conversion runs on the mixer's 11025 bytes a second.
    benchkit::ReportTarget(state, "core_percent", CorePercent(benchkit::ThreadCpuSeconds() - cpu0, bytes / 11025),
                           kCorePercentTarget);
    SDL_FreeAudioStream(stream);
}
BENCHMARK(BM_SdlConversionTo48kStereo);

}  // namespace
