// Walking and the walk boxes, each timed beside a memcpy of the 640 x 480
// frame in the same run (counter vs_memcpy):
// - one frame of the walk pass with 61 actors in costume walking multi-box
//   paths up and down a chain of 40 boxes (a leg through each box, so that
//   every actor plans a crossing every other frame), an actor that arrives
//   starting back at once; the counter allocations counts every allocation
//   made during the timed frames (target 0);
// - AdjustXYToBoxes for a point below the room, far from every box of a
//   255-box set of trapezoids, which takes all three passes.
#include "world/walking.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "bench/target.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "store/room.h"
#include "system/tracked_memory.h"
#include "testkit/box_set.h"
#include "testkit/costume_builder.h"
#include "testkit/game_state.h"
#include "testkit/small_game.h"
#include "world/actors.h"
#include "world/boxes.h"
#include "world/object_state.h"

namespace {

// Allocations through operator new while counting is on.
bool g_counting = false;
long g_allocations = 0;

}  // namespace

// The replacements stay out of line: inlined where a string or vector is
// made and freed, gcc would see malloc's memory handed to operator delete,
// or operator new's to free(), and take them for a mismatched pair.
[[gnu::noinline]] void* operator new(size_t size) {
    if (g_counting) ++g_allocations;
    if (void* p = std::malloc(size != 0 ? size : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

namespace {

using testkit::BoxRoute;
using testkit::BoxSpec;
using testkit::Bytes;
using Clock = std::chrono::steady_clock;

constexpr int kFrameBytes = 640 * 480;
constexpr int kChainBoxes = 40;
constexpr int kBoxWidth = 16;
constexpr int kCostume = 1;

void SetUpModules() {
    testkit::ResetGameState();
    testkit::SizeSmallGame(
        {.variables = 256, .roomLocalVariables = 16, .costumes = 2, .globalObjects = 64, .heapKb = 4096});
    SetCurrentRoom(1);
}

void PutGlob(int type, int number, const Bytes& bytes) {
    uint8_t* p = AllocateGlob(type, number, static_cast<int32_t>(bytes.size()));
    std::memcpy(p, bytes.data(), bytes.size());
}

// Boxes 1..40 side by side, each sharing its left and right edges with its
// neighbours over rows that vary from box to box; the matrix leads left or
// right one box at a time.
void LoadChain() {
    std::vector<BoxSpec> boxes{testkit::RectBox(0, 0, 1, 1)};
    std::vector<std::vector<BoxRoute>> matrix{{}};
    for (int i = 1; i <= kChainBoxes; ++i) {
        boxes.push_back(testkit::RectBox(
            static_cast<int16_t>(kBoxWidth * (i - 1)), static_cast<int16_t>(200 + (i % 3) * 8),
            static_cast<int16_t>(kBoxWidth * i), static_cast<int16_t>(440 - (i % 4) * 8)));
        std::vector<BoxRoute> row;
        if (i > 1) row.push_back({1, static_cast<uint8_t>(i - 1), static_cast<uint8_t>(i - 1)});
        if (i < kChainBoxes)
            row.push_back({static_cast<uint8_t>(i + 1), kChainBoxes, static_cast<uint8_t>(i + 1)});
        matrix.push_back(row);
    }
    PutGlob(kGlobBoxes, kBoxDataGlob, testkit::MakeBoxd(boxes));
    PutGlob(kGlobBoxes, kBoxMatrixGlob, testkit::MakeBoxm(matrix, true));
}

// Walk, stand and the other own chores in four directions, one limb each.
Bytes Costume() {
    testkit::CostumeBuilder c;
    for (int chore = 1; chore <= 5; ++chore)
        for (int d = 0; d < 4; ++d)
            c.Sequence(chore * 4 + d, {{0, 2, static_cast<uint16_t>(100 * chore + 10 * d), 4}, {1, 2, 0, 2}});
    return c.Build();
}

// The far end of the chain from where the actor stands, at a row of its own.
void WalkToOtherEnd(int actor) {
    const ActorRecord& a = GetActorRecord(actor);
    const int32_t x = a.x < 320 ? 600 + actor % 5 * 4 : 8 + actor % 5 * 4;
    StartWalk(actor, x, 250 + actor * 2, kKeepFacing);
}

void BM_WalkFrame(benchmark::State& state) {
    SetUpModules();
    LoadChain();
    PutGlob(kGlobCostume, kCostume, Costume());
    for (int n = 1; n <= kMaxActor; ++n) {
        InitActor(n, 1);
        SetActorCostume(n, kCostume);
        ActorRecord& a = MutableActorRecord(n);
        a.room = 1;
        a.shown = 1;
        a.x = (n * 37) % 620 + 10;
        a.y = 250 + n * 2;
        PlaceActorInBox(n);
        WalkToOtherEnd(n);
    }
    // Some frames first, so that the actors are spread along their paths.
    for (int frame = 0; frame < 50; ++frame) WalkActors();

    std::vector<uint8_t> frameA(kFrameBytes, 1), frameB(kFrameBytes);
    const int heapBlocks = HeapBlockCount();
    const int tracked = PM_liveCount();
    double walkSeconds = 0, copySeconds = 0;
    g_allocations = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        g_counting = true;
        WalkActors();
        for (int n = 1; n <= kMaxActor; ++n)
            if (GetActorWalkState(n) == 0) WalkToOtherEnd(n);
        g_counting = false;
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        std::memcpy(frameB.data(), frameA.data(), kFrameBytes);
        benchmark::DoNotOptimize(frameB.data());
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        const double w = std::chrono::duration<double>(t1 - t0).count();
        walkSeconds += w;
        copySeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(w);
    }
    if (HeapBlockCount() != heapBlocks || PM_liveCount() != tracked)
        state.SkipWithError("the walk pass allocated");
    benchkit::ReportTarget(state, "allocations", static_cast<double>(g_allocations), 0, "61 actors, 40-box chain");
    state.counters["memcpy_us"] = copySeconds / static_cast<double>(state.iterations()) * 1e6;
    state.counters["vs_memcpy"] = copySeconds > 0 ? walkSeconds / copySeconds : 0;
    testkit::ResetGameState();
}
BENCHMARK(BM_WalkFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

// 255 boxes (1..254 searched): a 17 x 15 grid of trapezoids over the room,
// narrower at the top as a floor seen in perspective.
void LoadGrid() {
    std::vector<BoxSpec> boxes;
    for (int i = 0; i < 255; ++i) {
        const int16_t left = static_cast<int16_t>((i % 17) * 37);
        const int16_t top = static_cast<int16_t>((i / 17) * 29);
        BoxSpec b;
        b.corners = {{{static_cast<int16_t>(left + 4), top},
                      {static_cast<int16_t>(left + 31), top},
                      {static_cast<int16_t>(left + 35), static_cast<int16_t>(top + 27)},
                      {left, static_cast<int16_t>(top + 27)}}};
        boxes.push_back(b);
    }
    PutGlob(kGlobBoxes, kBoxDataGlob, testkit::MakeBoxd(boxes));
}

void BM_AdjustXYFarFromEveryBox(benchmark::State& state) {
    SetUpModules();
    LoadGrid();
    constexpr int kActor = 1;
    std::vector<uint8_t> frameA(kFrameBytes, 1), frameB(kFrameBytes);
    double adjustSeconds = 0, copySeconds = 0;
    int box = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        int32_t x = 320, y = 650;
        box = AdjustXYToBoxes(kActor, &x, &y);
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        std::memcpy(frameB.data(), frameA.data(), kFrameBytes);
        benchmark::DoNotOptimize(frameB.data());
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        const double a = std::chrono::duration<double>(t1 - t0).count();
        adjustSeconds += a;
        copySeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(a);
    }
    state.counters["box"] = box;
    state.counters["memcpy_us"] = copySeconds / static_cast<double>(state.iterations()) * 1e6;
    state.counters["vs_memcpy"] = copySeconds > 0 ? adjustSeconds / copySeconds : 0;
    state.SetLabel("255 boxes, point 210 pixels below the room");
    testkit::ResetGameState();
}
BENCHMARK(BM_AdjustXYFarFromEveryBox)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
