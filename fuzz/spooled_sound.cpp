// Arbitrary bytes as the "DIGI" block of a streamed sound that a valid music
// table names, started through the sound layer on the own mixer over a fake
// device (with an offset from the input's last bytes), then played, read
// ahead, filled and its command list run. Bad data must end in a fatal
// report (here a FatalError), never a crash, a hang or a read outside the
// command buffer or the ring.
#include <cstdint>
#include <memory>

#include "devices/sound_out/mixer.h"
#include "devices/sound_out/own_mixer.h"
#include "fuzz/fuzz_harness.h"
#include "fuzz/music_fuzz.h"
#include "fuzz/sound_fuzz.h"
#include "sound/sound_layer.h"
#include "sound/speech_music.h"
#include "store/background_loader.h"
#include "store/globs.h"
#include "testkit/fake_wave_out.h"
#include "testkit/speech_music_builder.h"

namespace {

constexpr int kStream = 4001;
constexpr int kSpoolBuffers = 9;
int g_trackedAtStart = 0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = (g_trackedAtStart = fuzzkit::InstallFuzzEnvironment(), true);
    (void)init;
    if (size > (1u << 16)) return 0;
    const testkit::Bytes digi(data, data + size);
    fuzzkit::WriteMusicFile(testkit::MakeMusicFile({{.sound = kStream, .digi = digi, .name = "s"}}).bytes);
    fuzzkit::StartSoundStore(4);
    // The drive's speed, from the settings the test kit presets, for the
    // reads ahead.
    QL_InitQueueLoader();
    RegisterGlobType(kGlobSpoolBuffer, kSpoolBuffers);
    auto device = std::make_unique<testkit::FakeWaveOut>(2048);
    testkit::FakeWaveOut* out = device.get();
    SetMixerType(1);
    const int offset = size >= 2 ? data[size - 1] | data[size - 2] << 8 : 0;
    fuzzkit::RunUntilFatal([&] {
        mixer::InitMyMixer(std::move(device));
        LoadSpoolingMusicTable();
        StartSoundNow(kStream, offset, 1, 0);
        for (int i = 0; i < 4; ++i) {
            out->PlayChunks(8);
            UpdateSounds();
            SpoolSoundAhead(5, 1);
            ServiceSound();
        }
        FillSpoolBuffers();
        StopAllSounds();
    });
    fuzzkit::ResetAndCheckTracked(g_trackedAtStart);
    return 0;
}
