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

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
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
// The input's file lives in memory (opened by its name under /proc/self/fd)
// and holds the good save between inputs: an input that patches it writes
// only its patch, and the good bytes are put back after the load.
int g_inputFd = -1;
std::string g_inputFile;

void PutInput(const uint8_t* bytes, size_t size, size_t at) {
    if (pwrite(g_inputFd, bytes, size, static_cast<off_t>(at)) != static_cast<ssize_t>(size)) std::abort();
}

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
    if (!SaveGameFile(1, g_goodFile.c_str())) std::abort();
    std::ifstream in(g_goodFile, std::ios::binary);
    g_good.assign(std::istreambuf_iterator<char>(in), {});
    g_inputFd = memfd_create("brelt_fuzz_save", 0);
    if (g_inputFd < 0) std::abort();
    g_inputFile = "/proc/self/fd/" + std::to_string(g_inputFd);
    PutInput(g_good.data(), g_good.size(), 0);
    g_startMs = g_clock->Now();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = (SetUpOnce(), true);
    (void)once;
    if (size < 4) return 0;
    // The file fuzzkit::PatchedOrWhole makes, written in place: a patch
    // over the good save, or the whole file.
    const uint32_t where = ReadLE32(data);
    const bool whole = where & 0x80000000u;
    const size_t at = whole ? 0 : where % g_good.size();
    const size_t length = whole ? size - 4 : std::min(size - 4, g_good.size() - at);
    if (whole && ftruncate(g_inputFd, 0) != 0) std::abort();
    PutInput(data + 4, length, at);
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
    if (whole) {
        if (ftruncate(g_inputFd, 0) != 0) std::abort();
        PutInput(g_good.data(), g_good.size(), 0);
    } else {
        PutInput(g_good.data() + at, length, at);
    }
    // The warnings shown and the settings written go with the input: kept,
    // they would pile up, and every input would leave more allocations than
    // it freed, which has the fuzzer run it again and search the whole
    // heap for a leak.
    fuzzkit::ResetSettingsAndDialogs();
    return 0;
}
