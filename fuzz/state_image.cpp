// Loads arbitrary bytes as a saved game's state image into a running busy
// game: every region is read and checked before anything takes effect. The
// input's first four bytes give the offset at which the rest overwrites the
// busy game's own image (so that every region's fields are reached); with
// the offset's top bit set the rest is the whole image instead (mostly of
// the wrong size). When the checks pass, one frame runs on the loaded state;
// a fatal report is an accepted end, a crash or a sanitizer finding is not.
// The game's own image is loaded again after each input.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "core/byte_order.h"
#include "core/time_base.h"
#include "engine/engine.h"
#include "engine/save_state.h"
#include "fuzz/fuzz_harness.h"
#include "script/random_range.h"
#include "store/glob_heap.h"
#include "testkit/busy_game.h"
#include "testkit/fake_clock.h"

namespace {

std::optional<testkit::FakeClock> g_clock;
// The clock when the game was set up: each input starts from it.
uint32_t g_startMs = 0;
std::vector<uint8_t> g_good;
std::vector<uint8_t> g_work;  // g_good, patched for an input and mended after it

void SetUpOnce() {
    fuzzkit::InstallFuzzEnvironment();
    g_clock.emplace(5000);
    if (!InitClock()) std::abort();
    testkit::StartBusyGame(testkit::MakeTempDir("stateimage"), *g_clock, 40);
    // The busy game repacks the heap on every allocation, as the tests have
    // it; a load allocates hundreds of globs, and repacking for each would
    // leave a few inputs a second.
    SetCompactOnEveryAllocation(false);
    SaveLoadState(kSaveStateMode, g_good);
    g_work = g_good;
    g_startMs = g_clock->Now();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = (SetUpOnce(), true);
    (void)once;
    if (size < 4) return 0;
    // The clock and the random numbers as at the set-up, so that an input
    // runs alike however many ran before it.
    g_clock->Set(g_startMs);
    SeedRandom(testkit::kBusyRandomSeed);
    // The image fuzzkit::PatchedOrWhole makes, a patch made in place over
    // the good image and mended after the load: copying the whole image
    // twice for each input took more time than loading it.
    const uint32_t where = ReadLE32(data);
    const bool whole = where & 0x80000000u;
    std::vector<uint8_t> wholeImage;
    size_t at = 0, length = 0;
    if (whole) {
        wholeImage.assign(data + 4, data + size);
    } else {
        at = where % g_work.size();
        length = std::min(size - 4, g_work.size() - at);
        std::memcpy(g_work.data() + at, data + 4, length);
    }
    const bool loaded = SaveLoadState(kLoadStateMode, whole ? wholeImage : g_work);
    std::memcpy(g_work.data() + at, g_good.data() + at, length);
    if (loaded) {
        fuzzkit::RunUntilFatal([] {
            g_clock->Advance(50);
            EngineFrame(1);
        });
        if (!SaveLoadState(kLoadStateMode, g_work)) std::abort();
    }
    // The warnings shown and the settings written go with the input: kept,
    // they would pile up, and every input would leave more allocations than
    // it freed, which has the fuzzer run it again and search the whole
    // heap for a leak.
    fuzzkit::ResetSettingsAndDialogs();
    return 0;
}
