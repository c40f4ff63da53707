// Arbitrary bytes as a sound glob, started through the queue and at once on
// a fake back end, then queried, timed and stopped. Bad data must end in a
// fatal report (here a FatalError), never a crash, a hang or a read outside
// the glob; and every range handed to the back end must lie inside the glob.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_harness.h"
#include "fuzz/sound_fuzz.h"
#include "script/variables.h"
#include "sound/sound_layer.h"
#include "store/globs.h"
#include "testkit/fake_sound_backend.h"

namespace {

constexpr int kSound = 2;
constexpr int kGlobs = 4;

int g_trackedAtStart = 0;

// The start's data, read as bytes and, for an "XSOU" sound started through
// the queue, as frames of bits x channels, must end inside the glob. (The
// start at once on channel 3 reads any glob as a sampled sound.)
constexpr int kStartNowChannel = 3;

bool InsideGlob(const SoundChannelStart& s, size_t size, bool extended) {
    const uint64_t end = uint64_t{s.dataStart} + s.length;
    if (end > size) return false;
    if (!extended || s.channel == kStartNowChannel) return true;
    const uint64_t frameBytes = std::max<uint64_t>(1, (uint64_t{s.bits} * s.channelCount + 7) / 8);
    return s.dataStart + s.length * frameBytes <= size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = (g_trackedAtStart = fuzzkit::InstallFuzzEnvironment(), true);
    (void)init;
    if (size > (1u << 16)) return 0;
    fuzzkit::StartSoundStore(kGlobs);
    {
        testkit::FakeSoundBackEnd out;
        fuzzkit::PutSoundGlob(kSound, data, size);
        const bool extended = size >= 4 && std::memcmp(data, "XSOU", 4) == 0;
        const int offset = size >= 2 ? data[size - 1] | data[size - 2] << 8 : 0;
        // A fatal report ends the input: each one writes the settings file.
        fuzzkit::RunUntilFatal([&] {
            GetSoundDataSize(kSound);
            StartSound(kSound, offset, -1, 255, 0);
            ProcessSoundQue();
            StartSound(kSound, offset, kStartNowChannel, 255, kSoundStartNow);
            UpdateSounds();
            IsSoundRunning(kSound);
            GetSoundPosition(kSound);
            StopAllSounds();
        });
        for (const SoundChannelStart& s : out.starts)
            if (!InsideGlob(s, size, extended)) std::abort();
    }
    fuzzkit::ResetAndCheckTracked(g_trackedAtStart);
    return 0;
}
