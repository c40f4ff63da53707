// Reading the index of a large game: 4000 globs of each disk type with a
// directory (rooms and room images 1000 each), 1000 room names, 8000 global
// objects. The first pass (engine start) and the second pass with the room
// names (every engine reset) are measured apart; the counter time_per_glob is
// the time of one pass divided by the directory entries it covers.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "engine/engine.h"
#include "store/glob_heap.h"
#include "store/index_file.h"
#include "system/data_file_names.h"
#include "system/file_handles.h"
#include "system/settings.h"
#include "testkit/game_builder.h"
#include "testkit/masked_file.h"
#include "testkit/test_env.h"

namespace {

constexpr int kGlobsPerType = 4000;
constexpr int kRooms = 1000;
constexpr int kGlobalObjects = 8000;
constexpr const char* kBase = "bigindex";

int g_directoryEntries = 0;

// Writes the index once and points the data-file names at it.
void SetUpGame() {
    static bool done = false;
    if (done) return;
    done = true;
    testkit::InstallTestEnvironment();
    std::string folder = testkit::MakeTempDir("index_bench");

    testkit::IndexContent ix;
    testkit::MaxsValues& m = ix.maxs;
    m.rooms = kRooms;
    m.scripts = m.sounds = m.costumes = m.charsets = m.images = m.talkies = kGlobsPerType;
    m.globalObjects = kGlobalObjects;
    m.arrays = 200;
    for (int type :
         {testkit::kRoomGlob, testkit::kRoomImageGlob, testkit::kScriptGlob, testkit::kSoundGlob,
          testkit::kCostumeGlob, testkit::kCharsetGlob, testkit::kImagesGlob, testkit::kTalkieGlob}) {
        const int count =
            type == testkit::kRoomGlob || type == testkit::kRoomImageGlob ? kRooms : kGlobsPerType;
        std::vector<testkit::GlobEntry>& d = ix.directories[type];
        for (int n = 0; n < count; ++n)
            d.push_back({static_cast<uint8_t>(1 + n % (kRooms - 1)), static_cast<uint32_t>(n * 64), 64});
        g_directoryEntries += count;
    }
    for (int r = 0; r < kRooms; ++r) {
        ix.roomOffsets.push_back(static_cast<uint32_t>(r * 100000));
        ix.roomDiscs.push_back(static_cast<uint8_t>(1 + r % 4));
        if (r > 0) {
            char name[16];
            std::snprintf(name, sizeof name, "room%04d", r);
            ix.roomNames.push_back({static_cast<uint16_t>(r), name});
        }
    }
    ix.objects.assign(kGlobalObjects, testkit::GlobalObjectSpec{1, 15, 2, 0x10});
    for (uint16_t v = 1; v <= 20; ++v) ix.arrays.push_back({v, 15, 3, static_cast<uint16_t>(v % 2)});
    ix.iniText = "[DefaultINIValues]\nHeapSize=8192\n";
    testkit::WriteMaskedFile(folder + "/" + kBase + ".ZV0",
                             testkit::JoinBlocks(testkit::MakeIndexBlocks(ix)));

    PF_InitFileSubSystem();
    SetGameSection(kBase);
    SetProgramLocation((folder + "/").c_str(), kBase);
    SetupDataFileNames();
    InitHeap(8 << 20, 1);
}

void SetCounters(benchmark::State& state) {
    state.counters["globs"] = g_directoryEntries;
    state.counters["time_per_glob"] =
        benchmark::Counter(static_cast<double>(g_directoryEntries),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ReadIndexFile(benchmark::State& state) {
    SetUpGame();
    for (auto _ : state) ReadIndexFile();
    SetCounters(state);
}
BENCHMARK(BM_ReadIndexFile)->Unit(benchmark::kMicrosecond);

void BM_ReadIndexBlocksAndRoomNames(benchmark::State& state) {
    SetUpGame();
    ReadIndexFile();
    SizeTablesFromIndex(GetIndexMaxima());
    for (auto _ : state) {
        ReadIndexBlocks();
        FillTablesFromIndex();
        ReadRoomNames();
    }
    SetCounters(state);
}
BENCHMARK(BM_ReadIndexBlocksAndRoomNames)->Unit(benchmark::kMicrosecond);

}  // namespace
