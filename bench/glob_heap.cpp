// The glob heap at a realistic size: an 8 MB area holding about two thousand
// blocks. Allocation and freeing churn, and full compaction of a heap with
// every other block freed, set against one memmove of the same live bytes
// measured in the same run (counter compact_vs_memmove; target 1.5 for the
// heap of 2,000 blocks).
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

// Fills the heap with count blocks and frees every other one; returns the
// bytes that a full compaction moves (the used blocks behind the first hole).
int64_t Fragment(int count) {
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
    int64_t moved = 0;
    bool seenFree = false;
    for (int i = 0; i < HeapBlockCount(); ++i) {
        const HeapBlock& b = GetHeapBlock(i);
        if (b.state == kHeapBlockFree) seenFree = true;
        else if (seenFree) moved += b.size;
    }
    return moved;
}

constexpr int kTargetBlocks = 2000;
constexpr double kCompactTarget = 1.5;

void BM_CompactAllVersusMemmove(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    InitHeap(kHeapBytes, 1);
    std::vector<uint8_t> scratch(kHeapBytes);
    double compactSeconds = 0, memmoveSeconds = 0;
    int64_t movedTotal = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const int64_t moved = Fragment(count);
        const auto t0 = Clock::now();
        HeapCompactAll();
        const auto t1 = Clock::now();
        // The same number of bytes in one overlapping move, as compaction does.
        std::memmove(scratch.data(), scratch.data() + 4096, static_cast<size_t>(moved));
        benchmark::DoNotOptimize(scratch.data());
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        const double c = std::chrono::duration<double>(t1 - t0).count();
        compactSeconds += c;
        memmoveSeconds += std::chrono::duration<double>(t2 - t1).count();
        movedTotal += moved;
        state.SetIterationTime(c);
    }
    state.counters["moved_bytes"] = static_cast<double>(movedTotal) / static_cast<double>(state.iterations());
    const double ratio = memmoveSeconds > 0 ? compactSeconds / memmoveSeconds : 0;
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
