// The plug-in host on two paths.
//
// The glob lookup: GetGlobAddr of a resident script with no plug-in, with a
// plug-in that lacks the glob entry (the lookup pays one flag test), and with
// a plug-in whose glob entry answers none (an indirect call per lookup). Each
// iteration is a batch of lookups with the plug-in, timed, and the same
// batch with no plug-in in turn; the median of the batches' ratios is shown
// against its target: at most 1.05 for the plug-in without the glob entry,
// at most 2 for the entry that answers none.
//
// A script's command round trip: a script that runs the plug-in's sum command
// through kludge 2001 100 times (the command writes variable 108 through the
// host's variable service, as the test plug-in does) and reads 108 after
// each, set against the same script with the built-in kludge 1005 storing its
// answer in 108. The stand-in command is in-process: the cost that matters is
// the dispatch and the service call, two indirect calls. Each iteration runs
// the plug-in's script once (100 commands), timed, and the built-in's in
// turn; the median ratio's target is at most 1.5.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/target.h"
#include "core/time_base.h"
#include "engine/engine.h"
#include "plugin/u32_abi.h"
#include "script/plugin_host.h"
#include "script/scheduler.h"
#include "script/system_vars.h"
#include "shell/plugin_loading.h"
#include "shell/startup.h"
#include "store/globs.h"
#include "system/data_file_names.h"
#include "system/setting_keys.h"
#include "system/settings.h"
#include "testkit/game_builder.h"
#include "testkit/game_state.h"
#include "testkit/patterned_globs.h"
#include "testkit/script_assembler.h"
#include "testkit/test_env.h"

namespace {

constexpr char kBase[] = "pluginbench";
constexpr int kResidentScript = 5;
constexpr int kPluginLoop = 6;
constexpr int kBuiltInLoop = 7;
constexpr int kCommands = 100;

int g_marker;

__attribute__((noinline)) void* AnswerNone(void*, int32_t, int32_t) {
    return nullptr;
}

// The test plug-in's sum command: count + sum into variable 108 through the
// host's service 2.
int32_t SumCommand(void*, int32_t, int32_t count, int32_t* arguments) {
    int32_t result = count;
    for (int32_t i = 0; i < count; ++i) result += arguments[i];
    reinterpret_cast<U32_put_drisk_var_Fn>(UserCodeServices[1].function)(kVarPluginResult0, result);
    return result;
}

// Runs the list kCommands times, each followed by a read of variable 108.
testkit::Bytes CommandLoop(const std::initializer_list<int32_t>& list, bool function) {
    testkit::ScriptAssembler a;
    a.Label("top").PushVariable(testkit::Local(0)).PushByte(kCommands).Less().JumpIfFalse("done");
    a.PushList(list);
    if (function)
        a.KludgeFunction().WriteVariable(testkit::Global(kVarPluginResult0));
    else
        a.Kludge();
    a.PushVariable(testkit::Global(kVarPluginResult0)).WriteVariable(testkit::Global(101));
    a.IncVariable(testkit::Local(0)).Jump("top").Label("done").EndScript();
    return a.Finish();
}

void StartGame() {
    static bool started = false;
    if (started) return;
    started = true;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    testkit::InstallTestEnvironment();
    testkit::ResetGameState();
    const std::string folder = testkit::MakeTempDir("plugin_bench");
    testkit::GameBuilder g(kBase, folder);
    g.AddRoom(1, "hall");
    g.AddScript(1, testkit::ScriptAssembler().EndScript().Finish());
    testkit::AddPatternedGlobs(g, kGlobScript, "SCRP", {kResidentScript}, 4096);
    g.AddScript(kPluginLoop, CommandLoop({2001, 1, 5, 7}, false));
    g.AddScript(kBuiltInLoop, CommandLoop({1005, 3, 4}, true));
    g.Write();
    g.WriteSettings();
    SetGameSection(kBase);
    SetProgramLocation("/nowhere/", "program");
    SetupDataFileNames();
    PutIniInt(kKeyHeapSize, 4 << 20);
    InitClock();
    PlatformStartLoader();
    EngineStart();
    EngineReset();
    GetGlobAddr(kGlobScript, kResidentScript);
}

using Clock = std::chrono::steady_clock;

// Times work() with the module attached and reference() with none, in turn
// in each iteration; the iteration's time is the work's. Reports the
// median ratio against the target.
template <typename Work, typename Reference>
void TimeBesideNoPlugin(benchmark::State& state, const PluginModule& module, Work work, Reference reference,
                        const char* ratioName, double target) {
    std::vector<double> ratios;
    double workSeconds = 0, referenceSeconds = 0;
    for (auto _ : state) {
        AttachPlugin(module);
        const auto t0 = Clock::now();
        work();
        const auto t1 = Clock::now();
        AttachPlugin({});
        reference();
        const auto t2 = Clock::now();
        const double w = std::chrono::duration<double>(t1 - t0).count();
        const double r = std::chrono::duration<double>(t2 - t1).count();
        workSeconds += w;
        referenceSeconds += r;
        if (r > 0) ratios.push_back(w / r);
        state.SetIterationTime(w);
    }
    AttachPlugin({});
    const double n = static_cast<double>(state.iterations());
    state.counters["reference_us"] = n > 0 ? referenceSeconds / n * 1e6 : 0;
    benchkit::ReportTarget(state, ratioName, benchkit::Median(ratios), target);
}

constexpr int kLookups = 10000;

void LookupBatch() {
    for (int i = 0; i < kLookups; ++i) benchmark::DoNotOptimize(GetGlobAddr(kGlobScript, kResidentScript));
}

void Lookups(benchmark::State& state, const PluginModule& module, double target) {
    StartGame();
    TimeBesideNoPlugin(state, module, LookupBatch, LookupBatch, "vs_no_plugin", target);
    state.SetItemsProcessed(state.iterations() * kLookups);
}

void BM_GetGlobAddrNoPlugin(benchmark::State& state) {
    StartGame();
    AttachPlugin({});
    for (auto _ : state) benchmark::DoNotOptimize(GetGlobAddr(kGlobScript, kResidentScript));
}
BENCHMARK(BM_GetGlobAddrNoPlugin);

void BM_GetGlobAddrPluginWithoutGlobEntry(benchmark::State& state) {
    Lookups(state, {.library = &g_marker}, 1.05);
}
BENCHMARK(BM_GetGlobAddrPluginWithoutGlobEntry)->UseManualTime();

void BM_GetGlobAddrPluginAnswersNone(benchmark::State& state) {
    Lookups(state, {.library = &g_marker, .getGlobAddr = AnswerNone}, 2);
}
BENCHMARK(BM_GetGlobAddrPluginAnswersNone)->UseManualTime();

void BM_PluginCommandRoundTrip(benchmark::State& state) {
    StartGame();
    TimeBesideNoPlugin(
        state, {.library = &g_marker, .dispatch = SumCommand}, [] { StartScript(kPluginLoop, 0, 0, 0, nullptr); },
        [] { StartScript(kBuiltInLoop, 0, 0, 0, nullptr); }, "vs_built_in", 1.5);
    state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_PluginCommandRoundTrip)->UseManualTime();

void BM_BuiltInKludgeCommand(benchmark::State& state) {
    StartGame();
    AttachPlugin({});
    for (auto _ : state) StartScript(kBuiltInLoop, 0, 0, 0, nullptr);
    state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_BuiltInKludgeCommand);

}  // namespace
