// Settings lookups on a large shared settings file: 10 MB of other games'
// sections with the game's own section at the end, and the game's defaults
// file. Each iteration starts with nothing parsed, as a program's start does.
// OneLookup measures the first lookup, which reads and parses the file;
// ThousandLookups the same followed by 999 more lookups of the settings a
// start reads. The counter parses_per_iteration counts how often the settings
// files were read and parsed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "platform/profile_file.h"
#include "system/data_file_names.h"
#include "system/settings.h"
#include "testkit/masked_file.h"
#include "testkit/test_env.h"

namespace {

constexpr const char* kGame = "benchgame";
constexpr size_t kSettingsBytes = 10 * 1000 * 1000;
const char* const kKeys[] = {"HeapSize",         "ShowGlobLoads",  "StopOnGlobLoads", "LoadGlobWarning",
                             "validateHeap",     "PCount",         "NoVoice",         "HideAllText",
                             "MouseOverride",    "MainWindowZoom", "MainWindowStyle", "AllowMultipleGames",
                             "ShowAverageMsecs", "AllwaysRunGame", "NoCDBuffering",   "Missing"};

void WriteText(const std::string& path, const std::string& text) {
    testkit::WritePlainFile(path, testkit::Bytes(text.begin(), text.end()));
}

void SetUpFiles() {
    static bool done = false;
    if (done) return;
    done = true;
    testkit::InstallTestEnvironment();
    std::string folder = testkit::MakeTempDir("settings_bench");

    std::string text;
    text.reserve(kSettingsBytes + 4096);
    for (int game = 0; text.size() < kSettingsBytes; ++game) {
        text += "[Game" + std::to_string(game) + "]\r\n";
        for (const char* key : kKeys) text += std::string(key) + "=" + std::to_string(game) + "\r\n";
        text += "ZVFiles=C:\\Games\\Game" + std::to_string(game) + "\\\r\n\r\n";
    }
    text += std::string("[") + kGame + "]\r\nHeapSize=4000000\r\nMainWindowZoom=2\r\nPCount=17\r\n";
    std::string settings = testkit::SettingsFilePath();
    WriteText(settings, text);
    WriteText(folder + "/" + kGame + ".INF", "[DefaultINIValues]\r\nHeapSize=3000000\r\nNoVoice=1\r\n");
    // Files that were last changed a while ago, as at a program's start.
    timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 60, 0}};
    ::utimensat(AT_FDCWD, settings.c_str(), times, 0);
    ::utimensat(AT_FDCWD, (folder + "/" + kGame + ".INF").c_str(), times, 0);

    ResetSettings();
    SetProgramLocation((folder + "/").c_str(), kGame);
    SetGameSection(kGame);
    SetupDataFileNames();
}

void Lookups(benchmark::State& state, int lookups) {
    SetUpFiles();
    long parses = 0;
    int64_t sum = 0;
    for (auto _ : state) {
        platform::ForgetProfileFiles();
        long before = platform::ProfileParseCount();
        for (int i = 0; i < lookups; ++i) sum += GetIniInt(kKeys[i % std::size(kKeys)], 0);
        parses += platform::ProfileParseCount() - before;
    }
    benchmark::DoNotOptimize(sum);
    // Both files, the settings file and the defaults file, count: 2 means
    // each was parsed once.
    state.counters["parses_per_iteration"] =
        static_cast<double>(parses) / static_cast<double>(state.iterations());
}

void OneLookup(benchmark::State& state) {
    Lookups(state, 1);
}
void ThousandLookups(benchmark::State& state) {
    Lookups(state, 1000);
}

BENCHMARK(OneLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(ThousandLookups)->Unit(benchmark::kMillisecond);

}  // namespace
