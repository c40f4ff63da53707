// The finder walking a container of many children: nanoseconds per child stepped.
#include <benchmark/benchmark.h>

#include "store/block_finder.h"
#include "testkit/block_writer.h"

namespace {

void BM_FindLastChild(benchmark::State& state) {
    const int children = static_cast<int>(state.range(0));
    std::vector<testkit::Bytes> kids;
    for (int i = 0; i < children - 1; ++i) kids.push_back(testkit::MakeBlock("OBIM", testkit::Bytes(24, 1)));
    kids.push_back(testkit::MakeBlock("LAST", testkit::Bytes(24, 2)));
    testkit::Bytes root = testkit::MakeContainer("ROOM", kids);
    InstallBlockFinders();
    for (auto _ : state) {
        uint8_t* b = FindBlockHook(MakeId("LAST"), root.data());
        benchmark::DoNotOptimize(b);
    }
    // One iteration steps over every child; the rate is reported per child.
    state.SetItemsProcessed(state.iterations() * children);
    state.counters["ns_per_child"] = benchmark::Counter(static_cast<double>(state.iterations()) * children,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FindLastChild)->Arg(64)->Arg(1024)->Arg(16384);

}  // namespace
