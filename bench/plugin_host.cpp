// The plug-in host on two paths.
//
// The glob lookup: GetGlobAddr of a resident script with no plug-in, with a
// plug-in that lacks the glob entry (the lookup pays one flag test), and with
// a plug-in whose glob entry answers none (an indirect call per lookup). Each
// iteration is one lookup.
//
// A script's command round trip: a script that runs the plug-in's sum command
// through kludge 2001 100 times (the command writes variable 108 through the
// host's variable service, as the test plug-in does) and reads 108 after
// each, set against the same script with the built-in kludge 1005 storing its
// answer in 108. The stand-in command is in-process: the cost that matters is
// the dispatch and the service call, two indirect calls. Each iteration runs
// the script once (100 commands).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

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

void Lookups(benchmark::State& state, const PluginModule& module) {
    StartGame();
    AttachPlugin(module);
    for (auto _ : state) benchmark::DoNotOptimize(GetGlobAddr(kGlobScript, kResidentScript));
    AttachPlugin({});
}

void BM_GetGlobAddrNoPlugin(benchmark::State& state) {
    Lookups(state, {});
}
BENCHMARK(BM_GetGlobAddrNoPlugin);

void BM_GetGlobAddrPluginWithoutGlobEntry(benchmark::State& state) {
    Lookups(state, {.library = &g_marker});
}
BENCHMARK(BM_GetGlobAddrPluginWithoutGlobEntry);

void BM_GetGlobAddrPluginAnswersNone(benchmark::State& state) {
    Lookups(state, {.library = &g_marker, .getGlobAddr = AnswerNone});
}
BENCHMARK(BM_GetGlobAddrPluginAnswersNone);

void RunLoop(benchmark::State& state, int script, const PluginModule& module) {
    StartGame();
    AttachPlugin(module);
    for (auto _ : state) StartScript(script, 0, 0, 0, nullptr);
    state.SetItemsProcessed(state.iterations() * kCommands);
    AttachPlugin({});
}

void BM_PluginCommandRoundTrip(benchmark::State& state) {
    RunLoop(state, kPluginLoop, {.library = &g_marker, .dispatch = SumCommand});
}
BENCHMARK(BM_PluginCommandRoundTrip);

void BM_BuiltInKludgeCommand(benchmark::State& state) {
    RunLoop(state, kBuiltInLoop, {});
}
BENCHMARK(BM_BuiltInKludgeCommand);

}  // namespace
