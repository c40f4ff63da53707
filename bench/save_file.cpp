// Saving and loading a game with a full state: a game of large index maxima
// (8000 variables and objects, 1000 arrays, 1000 sprites, 200 rooms) in its
// room, with 64 arrays of 32 KB (2 MB of globs that every save holds whole)
// in a 4 MB heap. Each is timed beside the plain file operation on the same
// bytes in the same run:
// - SaveGameFile against one write of the file's bytes and an fsync
//   (counter save_vs_write, target 1.5);
// - LoadGameFile against one read of the whole file (counter load_vs_read,
//   target 2.5: the whole file is read and checked before anything of the
//   game changes, and only then loaded). Both sides open the file, take its
//   size, read each of its bytes once into a buffer that is not cleared
//   first, and close it. The plain read allocates its buffer for the call
//   and reads the file in one piece; the load reads into a buffer that it
//   keeps from one load to the next, laid out in large pages where the
//   system grants them, the saved globs' bytes in pieces from the last to
//   the first and the headers and state image last. Beside it, with no
//   target:
//   - read_copy_vs_read: the same read followed by one memcpy of each saved
//     glob's bytes into a buffer the size of the heap, the least that any
//     load under that rule does (the bytes are read whole first and only
//     then copied where the globs live);
//   - load_vs_kept_read: the load against the plain read into a kept
//     large-page buffer like the load's own.
// Each ratio is the median of the iterations' own ratios, which a moment of
// load on a shared machine moves little.
#include "engine/save_file.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/target.h"
#include "core/byte_order.h"
#include "core/time_base.h"
#include "engine/engine.h"
#include "platform/large_pages.h"
#include "script/arrays.h"
#include "store/glob_heap.h"
#include "shell/startup.h"
#include "system/data_file_names.h"
#include "system/setting_keys.h"
#include "system/settings.h"
#include "testkit/fake_clock.h"
#include "testkit/game_builder.h"
#include "testkit/game_files.h"
#include "testkit/game_state.h"
#include "testkit/script_assembler.h"
#include "testkit/test_env.h"
#include "world/room_change.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kGame[] = "fullsave";
constexpr int kArrays = 64;
constexpr int kArrayBytes = 32 * 1024;
constexpr int kFirstArrayVar = 300;
// The ID and size in front of every block of a save file.
constexpr size_t kHeaderBytesOfBlock = 8;

std::optional<testkit::FakeClock> g_clock;
std::string g_folder;

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

void StartFullGame() {
    testkit::InstallTestEnvironment();
    g_clock.emplace(5000);
    if (!InitClock()) std::abort();
    g_folder = testkit::MakeTempDir("bench_save");
    testkit::GameBuilder g(kGame, g_folder);
    testkit::MaxsValues& m = g.Maxs();
    m.variables = 8000;
    m.roomLocalVariables = 2000;
    m.localObjects = 200;
    m.arrays = 1000;
    m.inventoryObjects = 200;
    m.rooms = 200;
    m.scripts = 1000;
    m.sounds = 500;
    m.costumes = 500;
    m.globalObjects = 8000;
    m.images = 1000;
    m.sprites = 1000;
    m.localScripts = 200;
    m.palettes = 64;
    m.talkies = 500;
    testkit::AddSampleRoom(g, 1, "full");
    testkit::ScriptAssembler boot;
    boot.EndScript();
    g.AddScript(1, boot.Finish());
    g.Write();
    g.WriteSettings();
    SetGameSection(kGame);
    SetProgramLocation("/nowhere/", "program");
    SetupDataFileNames();
    PutIniInt(kKeyHeapSize, 4 << 20);
    PlatformStartLoader();
    EngineStart();
    EngineReset();
    EnterRoom(1, 0, 0);
    for (int i = 0; i < kArrays; ++i) DimArray(kFirstArrayVar + i, kArrayByte, 0, 0, 0, kArrayBytes - 1);
    for (int f = 0; f < 4; ++f) {
        g_clock->Advance(50);
        EngineFrame(1);
    }
}

void Prepare() {
    static const bool once = (StartFullGame(), true);
    (void)once;
}

std::vector<uint8_t> ReadWhole(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    std::vector<uint8_t> bytes(static_cast<size_t>(lseek(fd, 0, SEEK_END)));
    if (pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) std::abort();
    close(fd);
    return bytes;
}

// Where a saved glob's bytes lie in the file.
struct HeldBytes {
    size_t at;
    size_t length;
};

// The bytes of every "HBGL" block of a save file that passed its load.
std::vector<HeldBytes> HeldGlobBytes(const std::vector<uint8_t>& file) {
    std::vector<HeldBytes> held;
    size_t at = kHeaderBytesOfBlock + ReadBigEndianLong(file.data() + kHeaderBytesOfBlock + 4);
    while (at + kHeaderBytesOfBlock <= file.size()) {
        const uint8_t* block = file.data() + at;
        const uint32_t size = ReadBigEndianLong(block + 4);
        if (block[0] == 'H') held.push_back({at + kHbglHeaderBytes, ReadLE32(block + 8)});
        at += size;
    }
    return held;
}

// One read of the whole file into an uninitialised buffer (kept, when given,
// else allocated for the call); its size. With held, each of those ranges is
// then copied into heap, one after the other.
size_t ReadOnce(const std::string& path, const std::vector<HeldBytes>* held = nullptr, uint8_t* heap = nullptr,
                uint8_t* kept = nullptr) {
    const int fd = open(path.c_str(), O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) std::abort();
    const auto size = static_cast<size_t>(st.st_size);
    const std::unique_ptr<uint8_t[]> allocated(kept ? nullptr : new uint8_t[size]);
    uint8_t* bytes = kept ? kept : allocated.get();
    if (read(fd, bytes, size) != static_cast<ssize_t>(size)) std::abort();
    benchmark::DoNotOptimize(bytes);
    close(fd);
    if (held) {
        for (const HeldBytes& h : *held) {
            std::memcpy(heap, bytes + h.at, h.length);
            heap += h.length;
        }
        benchmark::ClobberMemory();
    }
    return size;
}

void BM_SaveGameVersusOneWrite(benchmark::State& state) {
    Prepare();
    const std::string save = g_folder + "/full.001";
    const std::string plain = g_folder + "/plain.bin";
    std::vector<double> ratios;
    int64_t bytes = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!SaveGameFile(1, save.c_str())) std::abort();
        const auto t1 = Clock::now();
        state.PauseTiming();
        const std::vector<uint8_t> file = ReadWhole(save);
        state.ResumeTiming();
        const auto t2 = Clock::now();
        const int fd = open(plain.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (write(fd, file.data(), file.size()) != static_cast<ssize_t>(file.size())) std::abort();
        fsync(fd);
        close(fd);
        const auto t3 = Clock::now();
        ratios.push_back(Seconds(t0, t1) / Seconds(t2, t3));
        bytes = static_cast<int64_t>(file.size());
        state.SetIterationTime(Seconds(t0, t1));
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
    benchkit::ReportTarget(state, "save_vs_write", benchkit::Median(ratios), 1.5);
}
BENCHMARK(BM_SaveGameVersusOneWrite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_LoadGameVersusOneRead(benchmark::State& state) {
    Prepare();
    const std::string save = g_folder + "/load.001";
    if (!SaveGameFile(1, save.c_str())) std::abort();
    const std::vector<HeldBytes> held = HeldGlobBytes(ReadWhole(save));
    size_t heldBytes = 0;
    for (const HeldBytes& h : held) heldBytes += h.length;
    std::vector<uint8_t> heap(static_cast<size_t>(HeapTotalSize()));
    if (heldBytes > heap.size()) std::abort();
    const platform::LargePageBlock kept = platform::AllocateLargePageBlock(ReadWhole(save).size());
    if (!kept) std::abort();
    std::vector<double> ratios, floorRatios, keptRatios;
    int64_t bytes = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!LoadGameFile(1, save.c_str())) std::abort();
        const auto t1 = Clock::now();
        bytes = static_cast<int64_t>(ReadOnce(save));
        const auto t2 = Clock::now();
        ReadOnce(save, &held, heap.data());
        const auto t3 = Clock::now();
        ReadOnce(save, nullptr, nullptr, kept.get());
        const auto t4 = Clock::now();
        ratios.push_back(Seconds(t0, t1) / Seconds(t1, t2));
        floorRatios.push_back(Seconds(t2, t3) / Seconds(t1, t2));
        keptRatios.push_back(Seconds(t0, t1) / Seconds(t3, t4));
        state.SetIterationTime(Seconds(t0, t1));
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
    state.counters["held_glob_bytes"] = static_cast<double>(heldBytes);
    state.counters["read_copy_vs_read"] = benchkit::Median(floorRatios);
    state.counters["load_vs_kept_read"] = benchkit::Median(keptRatios);
    benchkit::ReportTarget(state, "load_vs_read", benchkit::Median(ratios), 2.5);
}
BENCHMARK(BM_LoadGameVersusOneRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
