// The glob heap at a realistic size: an 8 MB area holding about two thousand
// blocks. Allocation and freeing churn, and full compaction of a heap with
// every other block freed, set against memmoves of the same live bytes
// measured in the same run:
// - compact_vs_memmove (target 1.5 for the heap of 2,000 blocks): one memmove
//   of as many bytes over the distance that compaction moves them on average.
//   Compaction slides each run down by the free space in front of it, which
//   grows from one hole to all of them, so most of what it writes lands on
//   lines read or left megabytes earlier; the reference does the same.
// - compact_vs_shift: one memmove of as many bytes shifted down by only 4 KB,
//   where every line written was read a moment before and is still in the
//   nearest cache. No compaction of this heap moves its bytes that way (the
//   last ones go down by all the free space); it is shown as what the bytes
//   cost at the least, without a target.
// Each ratio is the median of the iterations' own ratios.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "bench/target.h"
#include "store/glob_heap.h"

namespace {

constexpr int32_t kHeapBytes = 8 * 1024 * 1024;

uint8_t* g_handles[kHeapMaxBlocks];

// Deterministic block sizes from 256 to about 6 KB.
struct SizeSequence {
    uint32_t state = 12345;
    int32_t Next() {
        state = state * 1103515245u + 12345u;
        return 256 + static_cast<int32_t>((state >> 8) % 5800);
    }
};

void FreeAll() {
    for (uint8_t*& h : g_handles)
        if (h) {
            HeapFreeBlock(h);
            h = nullptr;
        }
}

// What a full compaction of the heap moves: the used blocks behind the first
// hole, and the distance each of their bytes goes on average (the free bytes
// in front of its block).
struct CompactionMove {
    int64_t bytes = 0;
    int64_t meanDistance = 0;
};

// Fills the heap with count blocks and frees every other one.
CompactionMove Fragment(int count) {
    FreeAll();
    SizeSequence sizes;
    for (int i = 0; i < count; ++i) {
        uint8_t* p = HeapAllocBlock(sizes.Next(), static_cast<uint32_t>(i + 1), &g_handles[i]);
        if (p) g_handles[i] = p;
    }
    for (int i = 0; i < count; i += 2)
        if (g_handles[i]) {
            HeapFreeBlock(g_handles[i]);
            g_handles[i] = nullptr;
        }
    CompactionMove move;
    int64_t freeInFront = 0;
    double distanceSum = 0;
    for (int i = 0; i < HeapBlockCount(); ++i) {
        const HeapBlock& b = GetHeapBlock(i);
        if (b.state == kHeapBlockFree) {
            freeInFront += b.size;
        } else if (freeInFront > 0) {
            move.bytes += b.size;
            distanceSum += static_cast<double>(b.size) * static_cast<double>(freeInFront);
        }
    }
    if (move.bytes > 0) move.meanDistance = static_cast<int64_t>(distanceSum / static_cast<double>(move.bytes));
    return move;
}

constexpr int kTargetBlocks = 2000;
constexpr double kCompactTarget = 1.5;

void BM_CompactAllVersusMemmove(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    InitHeap(kHeapBytes, 1);
    // Each reference moves bytes of its own area, touched last by itself one
    // iteration before, as compaction's bytes were touched last by the
    // compaction before.
    std::vector<uint8_t> scratch(kHeapBytes), shifted(kHeapBytes);
    std::vector<double> versusMemmove, versusShift;
    int64_t movedTotal = 0, distance = 0;
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double>(b - a).count();
    };
    for (auto _ : state) {
        const CompactionMove move = Fragment(count);
        const auto t0 = Clock::now();
        HeapCompactAll();
        const auto t1 = Clock::now();
        std::memmove(scratch.data(), scratch.data() + move.meanDistance, static_cast<size_t>(move.bytes));
        benchmark::DoNotOptimize(scratch.data());
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        std::memmove(shifted.data(), shifted.data() + 4096, static_cast<size_t>(move.bytes));
        benchmark::DoNotOptimize(shifted.data());
        benchmark::ClobberMemory();
        const auto t3 = Clock::now();
        const double c = seconds(t0, t1);
        versusMemmove.push_back(c / seconds(t1, t2));
        versusShift.push_back(c / seconds(t2, t3));
        movedTotal += move.bytes;
        distance = move.meanDistance;
        state.SetIterationTime(c);
    }
    state.counters["moved_bytes"] = static_cast<double>(movedTotal) / static_cast<double>(state.iterations());
    state.counters["mean_distance"] = static_cast<double>(distance);
    state.counters["compact_vs_shift"] = benchkit::Median(versusShift);
    const double ratio = benchkit::Median(versusMemmove);
    if (count == kTargetBlocks)
        benchkit::ReportTarget(state, "compact_vs_memmove", ratio, kCompactTarget);
    else
        state.counters["compact_vs_memmove"] = ratio;
    state.SetBytesProcessed(movedTotal);
    FreeAll();
    DeinitHeap();
}
BENCHMARK(BM_CompactAllVersusMemmove)->Arg(500)->Arg(kTargetBlocks)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Steady state of a busy heap: free one block, allocate another of a new
// size (compacting when no free block fits).
void BM_AllocFreeChurn(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    InitHeap(kHeapBytes, 1);
    Fragment(count);
    SizeSequence sizes;
    sizes.state = 777;
    int next = 0;
    for (auto _ : state) {
        next = (next + 7) % count;
        if (g_handles[next]) {
            HeapFreeBlock(g_handles[next]);
            g_handles[next] = nullptr;
        }
        uint8_t* p = HeapAllocBlock(sizes.Next(), static_cast<uint32_t>(next + 1), &g_handles[next]);
        if (p) g_handles[next] = p;
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations());
    FreeAll();
    DeinitHeap();
}
BENCHMARK(BM_AllocFreeChurn)->Arg(2000);

}  // namespace
