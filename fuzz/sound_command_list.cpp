// Arbitrary bytes as the command list ("SBNG") of a playing sound: its
// records are fired at the frame's start, first as far as the play position
// goes and then all of them, and the list is appended to the sound's own
// while it plays. Bad data must end in a fatal report (here a FatalError),
// never a crash, a hang or an access outside the glob.
#include <climits>
#include <cstdint>

#include "fuzz/fuzz_harness.h"
#include "fuzz/sound_fuzz.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "sound/sound_append.h"
#include "sound/sound_layer.h"
#include "testkit/fake_sound_backend.h"
#include "testkit/sound_builder.h"

namespace {

constexpr int kSound = 2;
constexpr int kSource = 3;
constexpr int kGlobs = 4;
constexpr int kChannel = 2;

int g_trackedAtStart = 0;

void PutSound(int number, const testkit::Bytes& block) {
    fuzzkit::PutSoundGlob(number, block.data(), block.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = (g_trackedAtStart = fuzzkit::InstallFuzzEnvironment(), true);
    (void)init;
    if (size > (1u << 16)) return 0;
    fuzzkit::StartSoundStore(kGlobs);
    {
        testkit::FakeSoundBackEnd out;
        const testkit::Bytes list(data, data + size);
        PutSound(kSound, testkit::MakeDigiSound({.samples = testkit::Bytes(4000, 128), .commandList = list}));
        PutSound(kSource, testkit::MakeDigiSound({.samples = testkit::Bytes(1000, 1), .commandList = list}));
        fuzzkit::RunUntilFatal([&] {
            StartSound(kSound, 0, kChannel, 255, kSoundStartNow);
            SetGlobalVar(kVarSound84, 1000);
            UpdateSounds();
            AppendSoundData(kSound, kSource);
            SetGlobalVar(kVarSound84, INT_MAX);
            UpdateSounds();
            AppendSoundData(kSound, kSound);
            UpdateSounds();
            StopAllSounds();
        });
    }
    fuzzkit::ResetAndCheckTracked(g_trackedAtStart);
    return 0;
}
