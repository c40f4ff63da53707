// Loads arbitrary bytes as a saved game file into a running busy game
// through LoadGameFile: the whole file is read and every block checked
// before anything changes. The seed is a real save of the game: the input's
// first four bytes give the offset at which the rest overwrites it (so that
// the glob blocks behind the state image are reached as well as the image);
// with the offset's top bit set the rest is the whole file. When a load goes
// through, one frame runs on the loaded game; a fatal report is an accepted
// end, a crash or a sanitizer finding is not. The game's own save is loaded
// again after each load that went through.
#include "engine/save_file.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/time_base.h"
#include "engine/engine.h"
#include "fuzz/fuzz_harness.h"
#include "script/arrays.h"
#include "script/random_range.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "testkit/busy_game.h"
#include "testkit/fake_clock.h"

namespace {

std::optional<testkit::FakeClock> g_clock;
// The clock when the game was set up: each input starts from it.
uint32_t g_startMs = 0;
std::vector<uint8_t> g_good;
std::string g_goodFile;
std::string g_inputFile;

void SetUpOnce() {
    fuzzkit::InstallFuzzEnvironment();
    g_clock.emplace(5000);
    if (!InitClock()) std::abort();
    const std::string folder = testkit::MakeTempDir("savefile");
    testkit::StartBusyGame(folder, *g_clock, 40);
    // The busy game repacks the heap on every allocation, as the tests have
    // it; a load allocates hundreds of globs, and repacking for each would
    // leave a few inputs a second.
    SetCompactOnEveryAllocation(false);
    StoreStringGlob(kGlobActorName, 3, "Zed");
    g_goodFile = folder + "/good.sav";
    g_inputFile = folder + "/input.sav";
    if (!SaveGameFile(1, g_goodFile.c_str())) std::abort();
    std::ifstream in(g_goodFile, std::ios::binary);
    g_good.assign(std::istreambuf_iterator<char>(in), {});
    g_startMs = g_clock->Now();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = (SetUpOnce(), true);
    (void)once;
    if (size < 4) return 0;
    std::vector<uint8_t> file = fuzzkit::PatchedOrWhole(g_good, data, size);
    std::ofstream(g_inputFile, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    // The clock and the random numbers as at the set-up, so that an input
    // runs alike however many ran before it.
    g_clock->Set(g_startMs);
    SeedRandom(testkit::kBusyRandomSeed);
    bool loaded = false;
    const bool ended = !fuzzkit::RunUntilFatal([&] { loaded = LoadGameFile(1, g_inputFile.c_str()); });
    if (loaded || ended) {
        if (loaded)
            fuzzkit::RunUntilFatal([] {
                g_clock->Advance(50);
                EngineFrame(1);
            });
        if (!fuzzkit::RunUntilFatal([] {
                if (!LoadGameFile(1, g_goodFile.c_str())) std::abort();
            }))
            std::abort();
    }
    return 0;
}
