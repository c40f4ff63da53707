// Reads arbitrary bytes as a game's index file: both passes, the tables the
// engine fills from them and the room-name list, then a name lookup each way. Bad data must end in a fatal report (here
// a FatalError), never a crash, a hang, a read outside a block or a write
// outside a table. Every table is freed again after each input, and tracked
// memory must come back to where it started.
#include "store/index_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/error_report.h"
#include "engine/engine.h"
#include "fuzz/fuzz_harness.h"
#include "store/glob_heap.h"
#include "system/data_file_names.h"
#include "system/settings.h"
#include "system/tracked_memory.h"
#include "testkit/game_state.h"
#include "testkit/masked_file.h"
#include "testkit/test_env.h"

namespace {

constexpr const char* kBase = "fuzzgame";

std::string g_folder;
std::string g_indexPath;
int g_trackedAtStart = 0;

void SetUpOnce() {
    g_trackedAtStart = fuzzkit::InstallFuzzEnvironment();
    std::string folder = testkit::MakeTempDir("index_fuzz");
    g_folder = folder + "/";
    g_indexPath = g_folder + kBase + ".ZV0";
}

void SetUpGame() {
    SetGameSection(kBase);
    SetProgramLocation(g_folder.c_str(), kBase);
    SetupDataFileNames();
    InitHeap(1 << 20, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = (SetUpOnce(), true);
    (void)init;
    if (size > (1u << 16)) return 0;
    testkit::WriteMaskedFile(g_indexPath, testkit::Bytes(data, data + size));
    SetUpGame();
    try {
        ReadIndexFile();
        SizeTablesFromIndex(GetIndexMaxima());
        ReadIndexBlocks();
        FillTablesFromIndex();
        ReadRoomNames();
        RoomNumberToName(1);
        RoomNameToNumber("a");
    } catch (const FatalError&) {
    }
    fuzzkit::ResetAndCheckTracked(g_trackedAtStart);
    return 0;
}
