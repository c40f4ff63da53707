// The interpreter running a tight loop script,
//   while (i < n) { s = s + i; i = i + 1 }
// with i, n and s in the slot's locals: ten opcodes per iteration (push
// variable twice, less, jump-if-false, push variable twice, add, write
// variable, increment variable, jump). Reports nanoseconds per loop iteration
// and per opcode. bench/loop_vs_lua.sh runs it beside the same loop in Lua.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "core/byte_order.h"
#include "script/opcode_table.h"
#include "script/scheduler.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "testkit/script_assembler.h"

namespace {

constexpr int kOpcodesPerIteration = 10;

// The script-control family is not part of this benchmark's subject: the
// break and end-script entries are wired straight to the scheduler.
void BenchBreak() { YieldScript(); }
void BenchEndScript() { EndCurrentScript(); }

void SetUpMachine() {
    static bool done = false;
    if (done) return;
    done = true;
    InitHeap(1 << 20, 16);
    RegisterGlobType(kGlobScript, 8);
    AllocateScriptVariables(200, 10);
    ResetScriptStacks();
    ResetScheduler();
    SetGlobalVar(kVarDefaultCycle, 1);
    SetGlobalVar(kVarScriptPasses, 1);
    OpcodeTable[108] = BenchBreak;
    OpcodeTable[102] = BenchEndScript;

    using testkit::Global;
    using testkit::Local;
    testkit::ScriptAssembler a;
    // Local 0 = i, 1 = n, 2 = s. The break makes the start return at once, so
    // that the loop runs in the frame's run, not nested.
    a.BreakHere()
        .Label("top")
        .PushVariable(Local(0)).PushVariable(Local(1)).Less().JumpIfFalse("done")
        .PushVariable(Local(2)).PushVariable(Local(0)).Add().WriteVariable(Local(2))
        .IncVariable(Local(0)).Jump("top")
        .Label("done")
        .PushVariable(Local(2)).WriteVariable(Global(100))
        .EndScript();
    const testkit::Bytes code = a.Finish();
    const auto size = static_cast<uint32_t>(code.size() + 8);
    uint8_t* p = AllocateGlob(kGlobScript, 1, static_cast<int32_t>(size));
    std::memcpy(p, "SCRP", 4);
    WriteBigEndianLong(p + 4, size);
    std::memcpy(p + 8, code.data(), code.size());
}

void BM_LoopScript(benchmark::State& state) {
    SetUpMachine();
    const int32_t n = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        const int32_t args[kNumScriptArgs] = {0, n, 0};
        StartScript(1, 0, 0, 0, args);
        RunScripts();
        benchmark::DoNotOptimize(GetGlobalVar(100));
    }
    const double iterations = static_cast<double>(state.iterations()) * n;
    state.counters["ns_per_iteration"] =
        benchmark::Counter(iterations, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns_per_opcode"] = benchmark::Counter(iterations * kOpcodesPerIteration,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// The shorter run lets bench/loop_vs_lua.sh count instructions per iteration
// under callgrind from the difference of the two.
BENCHMARK(BM_LoopScript)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

}  // namespace
