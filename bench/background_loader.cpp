// The background loader through its real entry points, on a game's room file
// in the page cache: one idle step of 10 ms at a drive speed of 300 (3,070
// bytes) set against a plain pread of as many bytes, and the finishing of a
// queued 1 MB glob by the fetch that needs it set against one read of 1 MB
// of the room file as the engine reads it (through the data-file mask), and
// against a plain pread.
#include "store/background_loader.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/time_base.h"
#include "engine/engine.h"
#include "platform/profile_file.h"
#include "shell/startup.h"
#include "store/globs.h"
#include "system/data_file_names.h"
#include "system/file_handles.h"
#include "system/setting_keys.h"
#include "system/settings.h"
#include "testkit/game_builder.h"
#include "testkit/game_state.h"
#include "testkit/patterned_globs.h"
#include "testkit/script_assembler.h"
#include "testkit/test_env.h"

namespace {

constexpr char kBase[] = "bgbench";
constexpr int kStreamedScript = 4;  // read a step at a time
constexpr uint32_t kStreamedSize = 4 << 20;
constexpr int kFinishedScript = 5;  // finished at once
constexpr uint32_t kFinishedSize = 1 << 20;
constexpr int kStepMs = 10;
constexpr int32_t kStepBytes = 3070;  // 300 x 1024 / 1000 bytes a millisecond, 10 ms

struct BenchGame {
    std::string discPath;
    int64_t streamedAt = 0;
    int64_t finishedAt = 0;
};

// The game, started as the main window starts it, with a drive measured at
// 300 KB a second.
BenchGame StartGame() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    testkit::InstallTestEnvironment();
    testkit::ResetGameState();
    platform::ProfileWrite(testkit::SettingsFilePath(), kMachineSection, kKeyDriveBufferingTestResult, "300");
    const std::string folder = testkit::MakeTempDir("bgload_bench");
    testkit::GameBuilder g(kBase, folder);
    g.AddRoom(1, "hall");
    g.AddScript(1, testkit::ScriptAssembler().EndScript().Finish());
    testkit::AddPatternedGlobs(g, kGlobScript, "SCRP", {kStreamedScript}, kStreamedSize);
    testkit::AddPatternedGlobs(g, kGlobScript, "SCRP", {kFinishedScript}, kFinishedSize);
    g.Write();
    g.WriteSettings();
    SetGameSection(kBase);
    SetProgramLocation("/nowhere/", "program");
    SetupDataFileNames();
    PutIniInt(kKeyHeapSize, 16 << 20);
    InitClock();
    PlatformStartLoader();
    EngineStart();
    EngineReset();
    // Room 1 is the only one in its file: its data starts the file.
    return {g.DiscPath(1), GetGlobDiskOffset(kGlobScript, kStreamedScript),
            GetGlobDiskOffset(kGlobScript, kFinishedScript)};
}

void StopGame() {
    testkit::ResetGameState();
}

void BM_IdleStepAt300(benchmark::State& state) {
    StartGame();
    if (QL_DriveSpeed() != 307) state.SkipWithError("the drive speed was not read");
    QL_QueueGlobForLoad(kGlobScript, kStreamedScript, 0);
    QL_ProcessQueue(kStepMs);  // chooses the glob
    for (auto _ : state) {
        if (!QL_IsGlobInQueue(kGlobScript, kStreamedScript)) {
            // Every 1,366 steps the glob is complete: it is queued again.
            state.PauseTiming();
            NukeGlob(kGlobScript, kStreamedScript);
            QL_QueueGlobForLoad(kGlobScript, kStreamedScript, 0);
            QL_ProcessQueue(kStepMs);
            state.ResumeTiming();
        }
        QL_ProcessQueue(kStepMs);
    }
    state.SetBytesProcessed(state.iterations() * kStepBytes);
    StopGame();
}
BENCHMARK(BM_IdleStepAt300);

// Plain preads of bytes at a time from the room file, from the glob at from
// on, each into the next place of a buffer as large as the glob (span bytes),
// as the loader fills the glob; back to the start at the end.
void PlainPreads(benchmark::State& state, int64_t BenchGame::*from, int32_t bytes, uint32_t span) {
    const BenchGame game = StartGame();
    const int fd = ::open(game.discPath.c_str(), O_RDONLY);
    std::vector<uint8_t> buffer(span);
    int64_t at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(::pread(fd, buffer.data() + at, bytes, game.*from + at));
        at += bytes;
        if (at + bytes > span) at = 0;
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    ::close(fd);
    StopGame();
}

void BM_PlainPread3070(benchmark::State& state) {
    PlainPreads(state, &BenchGame::streamedAt, kStepBytes, kStreamedSize);
}
BENCHMARK(BM_PlainPread3070);

void BM_FetchFinishesQueued1MB(benchmark::State& state) {
    StartGame();
    for (auto _ : state) {
        state.PauseTiming();
        NukeGlob(kGlobScript, kFinishedScript);
        QL_QueueGlobForLoad(kGlobScript, kFinishedScript, 0);
        QL_ProcessQueue(kStepMs);  // chosen, the drive at its start
        state.ResumeTiming();
        benchmark::DoNotOptimize(GetGlobAddr(kGlobScript, kFinishedScript));
    }
    if (QL_IsGlobInQueue(kGlobScript, kFinishedScript)) state.SkipWithError("the glob is still queued");
    state.SetBytesProcessed(state.iterations() * kFinishedSize);
    StopGame();
}
BENCHMARK(BM_FetchFinishesQueued1MB);

void BM_PlainPread1MB(benchmark::State& state) {
    PlainPreads(state, &BenchGame::finishedAt, kFinishedSize, kFinishedSize);
}
BENCHMARK(BM_PlainPread1MB);

// One read of the same megabyte as the engine reads its room files: through
// a file slot, unmasked on its way in.
void BM_OneRoomFileRead1MB(benchmark::State& state) {
    const BenchGame game = StartGame();
    const int slot = PF_Open(game.discPath.c_str(), "rb", kDataFileMask);
    std::vector<uint8_t> buffer(kFinishedSize);
    for (auto _ : state) {
        PF_Seek(slot, static_cast<int32_t>(game.finishedAt), kSeekStart);
        benchmark::DoNotOptimize(PF_Read(slot, buffer.data(), kFinishedSize));
    }
    state.SetBytesProcessed(state.iterations() * kFinishedSize);
    PF_Close(slot);
    StopGame();
}
BENCHMARK(BM_OneRoomFileRead1MB);

}  // namespace
