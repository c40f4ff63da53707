// The voice mixer of the DirectSound stand-in on the game's path: eight
// looping "XSOU" sounds of 22050 Hz 16-bit stereo started by the DirectSound
// back end, each a buffer and so a voice of the stand-in's mixer, then
// converted and mixed for a 44100 Hz 16-bit stereo device in the pieces SDL's
// audio callback asks for (1024 frames). The counter core_percent is mixing
// time over the audio time mixed, in per cent of one core. Argument 1 gives
// each sound a rate of its own (22050 Hz and up, a hertz apart), so that no
// two voices share a converter: the dearest case.
#include "platform/voice_mixer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/target.h"
#include "core/byte_order.h"
#include "devices/sound_out/direct_sound_backend.h"
#include "platform/direct_sound.h"
#include "platform/sound_module.h"
#include "store/block_finder.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "system/settings.h"
#include "testkit/game_state.h"
#include "testkit/small_game.h"
#include "testkit/sound_builder.h"

namespace {

constexpr platform::AudioFormat kDevice{44100, 2, 16};
constexpr uint32_t kCallbackFrames = 1024;
constexpr int kVoices = 8;

// The mixer the stand-in object plays on; the benchmark is its audio thread.
platform::VoiceMixer* g_mixer = nullptr;

platform::DsResult CreateOnBenchMixer(const void*, platform::DirectSound** out, void*) {
    auto mixer = std::make_unique<platform::VoiceMixer>(kDevice);
    g_mixer = mixer.get();
    *out = platform::NewStandInDirectSound(std::move(mixer));
    return platform::kDsOk;
}

const platform::SoundModule kBenchModule{
    "DSOUND.DLL", {{"DirectSoundCreate", reinterpret_cast<platform::ModuleEntry>(&CreateOnBenchMixer)}}};
const std::vector<const platform::SoundModule*> kBenchModules{&kBenchModule};

// A sound of a second or so: a different saw tone on each side.
testkit::Bytes Tone(int voice) {
    const uint32_t frames = 22050 + voice * 1500;
    testkit::Bytes b(frames * 4);
    for (uint32_t i = 0; i < frames; ++i) {
        const auto left = static_cast<int16_t>((i * (40 + voice * 13)) % 8000 - 4000);
        const auto right = static_cast<int16_t>((i * (23 + voice * 7)) % 6000 - 3000);
        std::memcpy(&b[i * 4], &left, 2);
        std::memcpy(&b[i * 4 + 2], &right, 2);
    }
    return b;
}

void BM_DirectSoundEightVoicesFor44kDevice(benchmark::State& state) {
    testkit::ResetGameState();
    testkit::SizeSmallGame({.sounds = kVoices + 1, .heapKb = 8192});
    platform::SetSoundModules(&kBenchModules);
    if (dsound::LoadDirectSound() != 1) state.SkipWithError("the back end did not load");
    const bool ownRates = state.range(0) != 0;
    for (int v = 0; v < kVoices; ++v) {
        const testkit::Bytes tone = Tone(v);
        const uint32_t rate = ownRates ? 22050 + v : 22050;
        const uint32_t frames = static_cast<uint32_t>(tone.size() / 4);
        const testkit::Bytes sound = testkit::MakeExtendedSound(
            {.frames = frames, .rate = rate, .bits = 16, .channels = 2, .samples = tone});
        uint8_t* glob = AllocateGlob(kGlobSound, v + 1, static_cast<int32_t>(sound.size()));
        std::memcpy(glob, sound.data(), sound.size());
        const uint8_t* xdat = FindBlockHook(MakeId("XDAT"), glob);
        SoundChannelStart s;
        s.channel = v;
        s.globType = kGlobSound;
        s.globNumber = v + 1;
        s.dataStart = static_cast<uint32_t>(xdat + kBlockHeaderSize - glob);
        s.length = frames;
        s.rate = rate;
        s.bits = 16;
        s.channelCount = 2;
        s.volume = 255;
        s.flags = kSoundOutActive | kSoundOutLoop | kSoundOutEndAdjust;
        if (dsound::StartChannel(s) != 1) state.SkipWithError("a buffer did not start");
    }
    std::vector<uint8_t> out(kCallbackFrames * kDevice.BlockAlign());
    double frames = 0;
    const double cpu0 = benchkit::ThreadCpuSeconds();
    for (auto _ : state) {
        g_mixer->Render(out.data(), static_cast<uint32_t>(out.size()));
        benchmark::DoNotOptimize(out.data());
        frames += kCallbackFrames;
    }
    // Processor seconds per audio second, in per cent. The target, at most
    // 0.5% of a core, is the common case's, sounds of one rate; a rate of
    // each sound's own has none.
    const double cpu = benchkit::ThreadCpuSeconds() - cpu0;
    const double corePercent = frames > 0 ? cpu / (frames / kDevice.rate) * 100 : 0;
    if (ownRates) {
        state.counters["core_percent"] = corePercent;
        state.SetLabel("a rate of each sound's own (no target)");
    } else {
        benchkit::ReportTarget(state, "core_percent", corePercent, 0.5, "sounds of one rate");
    }
    dsound::ShutdownSoundSystem();
    platform::SetSoundModules(nullptr);
    testkit::ResetGameState();
    DeinitHeap();
}
BENCHMARK(BM_DirectSoundEightVoicesFor44kDevice)->Arg(0)->Arg(1);

}  // namespace
