// Reads arbitrary bytes as a game's music file at platform start. Bad data
// must end in a fatal report (here a FatalError) or no table, never a crash,
// a hang or a read outside a buffer; every name kept is terminated within
// its row, and the table goes back to the tracked allocator.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_harness.h"
#include "fuzz/music_fuzz.h"
#include "sound/speech_music.h"

namespace {

int g_trackedAtStart = 0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = (g_trackedAtStart = fuzzkit::InstallFuzzEnvironment(), true);
    (void)init;
    if (size > (1u << 16)) return 0;
    fuzzkit::WriteMusicFile(testkit::Bytes(data, data + size));
    if (fuzzkit::RunUntilFatal([] { LoadSpoolingMusicTable(); })) {
        const SpoolingMusicRow* rows = SpoolingMusicTable();
        for (int i = 0; i < SpoolingMusicTableCount(); ++i) {
            if (std::memchr(rows[i].name, 0, kMusicNameBytes) == nullptr) std::abort();
            SpooledSoundSize(static_cast<int>(rows[i].sound));
        }
    }
    fuzzkit::ResetAndCheckTracked(g_trackedAtStart);
    return 0;
}
