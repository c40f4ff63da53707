// Script loops run by the interpreter's real opcode loop, each beside the
// same loop in Lua 5.4 (embedded) in the same process. Each benchmark
// iteration is one round: the script loop through a frame's RunScripts, and
// the Lua loop, in alternating order, so that both see the same machine
// load. The fastest round of each gives the nanoseconds per loop iteration
// and the ratio brelt / Lua, shown beside its target: at most 1.0 for the
// counting and summing loops, 1.5 for starting a script and the text
// compare and copy. The loops are
// written the way compiled game scripts are: every statement as pushes, the
// operation and a write.
//
//   build/release/bench_script_vs_lua     prints each form and then the table
//
// BRELT_LOOP_ITERATIONS caps every form's iterations per round (for a run
// under callgrind, whose instruction counts per iteration do not depend on
// the machine's load).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <lua.hpp>
#include <string>
#include <vector>

#include "bench/target.h"
#include "commands/opcode_families.h"
#include "core/byte_order.h"
#include "script/arrays.h"
#include "script/opcode_table.h"
#include "script/scheduler.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "testkit/script_assembler.h"
#include "testkit/small_game.h"

namespace {

using testkit::Global;
using testkit::Local;
using testkit::RoomLocal;
using testkit::ScriptAssembler;
using testkit::VarRef;

constexpr int kRounds = 9;
constexpr int kArrayElements = 100000;
constexpr int kArrayVar = 150;       // global holding the integer array
constexpr int kTextVars = 151;       // globals 151 and 152 hold the two texts
constexpr int kResultVar = 100;      // where each script leaves its result
constexpr int kReturnScript = 7;     // a script that ends at once
constexpr int kFirstLoopScript = 1;  // the loop scripts' numbers from here
constexpr int kMaxScripts = 16;
constexpr int kUndim = 204;  // the dimensioning opcode's selector that frees the array

// 40 characters, the two texts differing in the last one.
constexpr const char* kTextA = "The quick brown fox jumps over the lazy a";
constexpr const char* kTextB = "The quick brown fox jumps over the lazy b";

void PutScript(int number, const ScriptAssembler& a) {
    const testkit::Bytes code = a.Finish();
    const auto size = static_cast<uint32_t>(code.size() + 8);
    uint8_t* p = AllocateGlob(kGlobScript, number, static_cast<int32_t>(size));
    std::memcpy(p, "SCRP", 4);
    WriteBigEndianLong(p + 4, size);
    std::memcpy(p + 8, code.data(), code.size());
}

void SetUpMachine() {
    static bool done = false;
    if (done) return;
    done = true;
    testkit::SizeSmallGame(
        {.variables = 200, .roomLocalVariables = 10, .arrays = 16, .scripts = kMaxScripts, .heapKb = 8192});
    ResetScriptStacks();
    SetOpcodeFamilies(RegisterOpcodeFamilies);
    ResetScheduler();
    SetGlobalVar(kVarDefaultCycle, 1);
    SetGlobalVar(kVarScriptPasses, 1);
    DimArray(kArrayVar, kArrayLong, 0, 0, 0, kArrayElements - 1);
    for (int i = 0; i < kArrayElements; ++i) WriteArray(kArrayVar, 0, i, i % 1000);
    StringToArray(kTextVars, kTextA);
    StringToArray(kTextVars + 1, kTextB);
    ScriptAssembler r;
    r.EndScript();
    PutScript(kReturnScript, r);
}

// while (i < n) { body; i = i + 1 } with i, n and s in the given variables;
// the body's code comes from the caller. The script first breaks, so that
// its start returns at once and the loop runs in the frame's run. The
// ending, where given, runs once after the loop.
ScriptAssembler LoopScript(VarRef i, VarRef n, VarRef s, const std::function<void(ScriptAssembler&)>& body,
                           const std::function<void(ScriptAssembler&)>& ending = {}) {
    ScriptAssembler a;
    a.BreakHere().PushByte(0).WriteVariable(i).PushByte(0).WriteVariable(s);
    a.Label("top").PushVariable(i).PushVariable(n).Less().JumpIfFalse("done");
    body(a);
    a.PushVariable(i).PushByte(1).Add().WriteVariable(i).Jump("top");
    a.Label("done");
    if (ending) ending(a);
    a.PushVariable(s).WriteVariable(Global(kResultVar)).EndScript();
    return a;
}

// s = s + i
std::function<void(ScriptAssembler&)> SumOf(VarRef i, VarRef s) {
    return [=](ScriptAssembler& a) { a.PushVariable(s).PushVariable(i).Add().WriteVariable(s); };
}

constexpr double kLoopTarget = 1.0;
constexpr double kCallAndTextTarget = 1.5;

struct Form {
    const char* name;
    int32_t n;  // loop iterations per round
    std::function<ScriptAssembler()> script;
    const char* lua;  // defines run(n), returning the result
    // Puts n where the script finds it (its locals come from the start).
    std::function<void(int32_t)> setN = [](int32_t) {};
    double target = kLoopTarget;  // the ratio brelt / Lua at most
};

const std::vector<Form>& Forms() {
    static const std::vector<Form> forms = {
        {"globals", 10000000,
         [] { return LoopScript(Global(10), Global(11), Global(12), SumOf(Global(10), Global(12))); },
         "function run(n) local i, s = 0, 0 while i < n do s = s + i; i = i + 1 end return s end",
         [](int32_t n) { SetGlobalVar(11, n); }},
        {"locals", 10000000,
         [] { return LoopScript(Local(0), Local(1), Local(2), SumOf(Local(0), Local(2))); },
         "function run(n) local i, s = 0, 0 while i < n do s = s + i; i = i + 1 end return s end"},
        {"room locals", 10000000,
         [] {
             return LoopScript(RoomLocal(0), RoomLocal(1), RoomLocal(2), SumOf(RoomLocal(0), RoomLocal(2)));
         },
         "function run(n) local i, s = 0, 0 while i < n do s = s + i; i = i + 1 end return s end",
         [](int32_t n) { WriteVariable(RoomLocal(1).raw, n); }},
        {"array sum", kArrayElements,
         [] {
             return LoopScript(Local(0), Local(1), Local(2), [](ScriptAssembler& a) {
                 a.PushVariable(Local(2))
                     .PushVariable(Local(0))
                     .ReadArray(Global(kArrayVar))
                     .Add()
                     .WriteVariable(Local(2));
             });
         },
         "local t = {} for k = 0, 99999 do t[k + 1] = k % 1000 end\n"
         "function run(n) local a, i, s = t, 0, 0 while i < n do s = s + a[i + 1]; i = i + 1 end return s "
         "end"},
        {"start script", 1000000,
         [] {
             return LoopScript(Local(0), Local(1), Local(2), [](ScriptAssembler& a) {
                 a.PushByte(kReturnScript).PushList({}).StartScriptPlain();
             });
         },
         "local function f() end\n"
         "function run(n) local i = 0 while i < n do f(); i = i + 1 end return i end",
         [](int32_t) {}, kCallAndTextTarget},
        {"string compare", 1000000,
         [] {
             return LoopScript(Local(0), Local(1), Local(2), [](ScriptAssembler& a) {
                 a.PushVariable(Local(2))
                     .PushVariable(Global(kTextVars))
                     .PushVariable(Global(kTextVars + 1))
                     .StringCompare()
                     .Add()
                     .WriteVariable(Local(2));
             });
         },
         "local x, y = 'The quick brown fox jumps over the lazy a', 'The quick brown fox jumps over the lazy "
         "b'\n"
         "function run(n) local a, b, i, s = x, y, 0, 0 while i < n do if a < b then s = s - 1 elseif a > b "
         "then "
         "s = s + 1 end; i = i + 1 end return s end",
         [](int32_t) {}, kCallAndTextTarget},
        {"string copy", 1000000,
         [] {
             // The copy of the turn before is freed first, and the last one
             // after the loop, as scripts do: an array that a local holds
             // and no script owns lives on after the script ends.
             return LoopScript(
                 Local(0), Local(1), Local(2),
                 [](ScriptAssembler& a) {
                     a.Op(kOpDimArray, kUndim, {Local(3)})
                         .PushVariable(Global(kTextVars))
                         .StringCopy()
                         .WriteVariable(Local(3));
                 },
                 [](ScriptAssembler& a) { a.Op(kOpDimArray, kUndim, {Local(3)}); });
         },
         "local x = 'The quick brown fox jumps over the lazy a'\n"
         "local sub = string.sub\n"
         "function run(n) local a, i, c = x, 0, nil while i < n do c = sub(a, 1, -2); i = i + 1 end return i "
         "end",
         [](int32_t) {}, kCallAndTextTarget},
    };
    return forms;
}

struct Result {
    double brelt = 0;
    double lua = 0;
};
std::vector<Result> g_results;

double Seconds(const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The iterations per round of a form: its own, or fewer where
// BRELT_LOOP_ITERATIONS asks for fewer.
int32_t Iterations(const Form& form) {
    const char* text = std::getenv("BRELT_LOOP_ITERATIONS");
    const long cap = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
    return cap > 0 && cap < form.n ? static_cast<int32_t>(cap) : form.n;
}

void BM_ScriptVsLua(benchmark::State& state) {
    SetUpMachine();
    const size_t index = static_cast<size_t>(state.range(0));
    const Form& form = Forms()[index];
    const int32_t n = Iterations(form);
    const int number = kFirstLoopScript + static_cast<int>(index);
    PutScript(number, form.script());

    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    if (luaL_dostring(lua, form.lua) != LUA_OK) {
        state.SkipWithError(lua_tostring(lua, -1));
        lua_close(lua);
        return;
    }

    double bestBrelt = 1e30, bestLua = 1e30;
    int round = 0;
    for (auto _ : state) {
        const int freeBefore = CountFreeArrays();
        const auto runBrelt = [&] {
            form.setN(n);
            int32_t args[kNumScriptArgs] = {0, n, 0};
            StartScript(number, 0, 0, 0, args);
            RunScripts();
            benchmark::DoNotOptimize(GetGlobalVar(kResultVar));
        };
        const auto runLua = [&] {
            lua_getglobal(lua, "run");
            lua_pushinteger(lua, n);
            lua_call(lua, 1, 1);
            benchmark::DoNotOptimize(lua_tointeger(lua, -1));
            lua_pop(lua, 1);
        };
        double b, l;
        if (round++ % 2 == 0) {
            b = Seconds(runBrelt);
            l = Seconds(runLua);
        } else {
            l = Seconds(runLua);
            b = Seconds(runBrelt);
        }
        bestBrelt = std::min(bestBrelt, b);
        bestLua = std::min(bestLua, l);
        state.SetIterationTime(b);
        // Every round leaves the arrays as it found them, or later rounds
        // and repetitions run out of array numbers.
        if (CountFreeArrays() != freeBefore) {
            state.SkipWithError("a round left an array allocated");
            break;
        }
    }
    lua_close(lua);
    const double brelt = bestBrelt * 1e9 / n;
    const double luaNs = bestLua * 1e9 / n;
    state.counters["brelt_ns"] = brelt;
    state.counters["lua_ns"] = luaNs;
    benchkit::ReportTarget(state, "ratio", brelt / luaNs, form.target);
    if (g_results.size() <= index) g_results.resize(index + 1);
    g_results[index] = {brelt, luaNs};
}

void RegisterForms() {
    for (size_t i = 0; i < Forms().size(); ++i)
        benchmark::RegisterBenchmark(("BM_ScriptVsLua/" + std::string(Forms()[i].name)).c_str(),
                                     BM_ScriptVsLua)
            ->Arg(static_cast<int64_t>(i))
            ->Iterations(kRounds)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
}

void PrintTable() {
    if (g_results.empty()) return;
    std::printf("\n%-16s %14s %14s %8s %8s\n", "form", "brelt ns/iter", "lua ns/iter", "ratio", "target");
    for (size_t i = 0; i < g_results.size(); ++i) {
        const Result& r = g_results[i];
        if (r.lua <= 0) continue;
        const double target = Forms()[i].target;
        std::printf("%-16s %14.2f %14.2f %8.2f %8.2f%s\n", Forms()[i].name, r.brelt, r.lua, r.brelt / r.lua,
                    target, r.brelt / r.lua <= target ? "" : "  MISSED");
    }
}

}  // namespace

int main(int argc, char** argv) {
    RegisterForms();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintTable();
    return 0;
}
