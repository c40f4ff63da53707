// The streamed sounds' read-ahead through the idle pass's entry point,
// SpoolSoundAhead, when there is nothing to read: with no stream playing,
// and with three streams whose rings are full (the pass a game makes in most
// frames while music plays).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "devices/sound_out/mixer.h"
#include "devices/sound_out/own_mixer.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "system/file_handles.h"
#include "testkit/game_state.h"
#include "testkit/masked_file.h"
#include "testkit/small_game.h"
#include "testkit/test_env.h"

namespace {

// A device that takes whatever is written and never plays it.
class SilentDevice final : public platform::WaveOutDevice {
public:
    void Lock() override {}
    void Unlock() override {}
};

constexpr int kStreamBytes = 1 << 20;

int StartMixerWithStreams(int streams) {
    testkit::InstallTestEnvironment();
    testkit::ResetGameState();
    // The spool buffers come at their fixed count.
    testkit::SizeSmallGame({.heapKb = 4096});
    PF_InitFileSubSystem();
    SetMixerType(1);
    mixer::InitMyMixer(std::make_unique<SilentDevice>());
    const std::string path = testkit::MakeTempDir("spool_bench") + "/stream.raw";
    testkit::WritePlainFile(path, testkit::Bytes(kStreamBytes, 100));
    const int file = PF_Open(path.c_str(), "rb", 0);
    for (int c = 0; c < streams; ++c) mixer::StartSpoolingChannel(c, file, kStreamBytes, 11025, 255, c, 1);
    FillSpoolBuffers();
    return file;
}

void StopMixer() {
    testkit::ResetGameState();
}

void BM_SpoolSoundAheadIdle(benchmark::State& state) {
    StartMixerWithStreams(static_cast<int>(state.range(0)));
    int any = 0;
    for (auto _ : state) {
        any |= SpoolSoundAhead(20, 1);
        benchmark::DoNotOptimize(any);
    }
    if (any) state.SkipWithError("the idle pass read something");
    StopMixer();
}
BENCHMARK(BM_SpoolSoundAheadIdle)->Arg(0)->Arg(3);

}  // namespace
