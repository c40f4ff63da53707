// A whole frame of the engine (EngineFrame, headless) drawing the sample
// room in full with 100 sprites redrawn every frame and actors of the
// sample costume walking back and forth over the ground, 30 of them and 60
// of them in turn in each iteration: the actor passes over the strips must
// grow with the number of actors, not with its square. Each iteration puts
// actors 31..60 out of the room, draws a frame untimed (so that what they
// left is cleaned up) and times two; then brings them back, draws one
// untimed and times two. The counter frames_60_vs_30 is the time of a
// 60-actor frame over that of a 30-actor frame, the median of the
// iterations' ratios (target 2.2); us_30 and us_60 are the median times,
// upper bounds on a loaded machine; actors_drawn
// counts the actors whose bits the strips hold after the last frame.
#include <benchmark/benchmark.h>

#include <bit>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "bench/target.h"
#include "core/time_base.h"
#include "engine/engine.h"
#include "gfx/room_redraw.h"
#include "gfx/virtual_screens.h"
#include "shell/startup.h"
#include "store/room.h"
#include "system/data_file_names.h"
#include "system/setting_keys.h"
#include "system/settings.h"
#include "testkit/fake_clock.h"
#include "testkit/game_builder.h"
#include "testkit/game_files.h"
#include "testkit/script_assembler.h"
#include "testkit/test_env.h"
#include "world/actors.h"
#include "world/walking.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kGame[] = "actorframe";
constexpr int kSprites = 100;
constexpr int kFewActors = 30;
constexpr int kManyActors = 60;
constexpr int kCostume = 1;  // the sample cast's costume
constexpr int kRoom = 1;
constexpr double kTarget = 2.2;

std::optional<testkit::FakeClock> g_clock;

// The boot script enters the room and sets up the sprites: image 1 (three
// 16 x 16 states), redrawn every frame, in rows over the sky.
testkit::Bytes BootScript() {
    constexpr int kRange = 57, kImage = 63, kGroup = 37, kPosition = 65, kAnimDelay = 97, kUpdateMode = 124;
    testkit::ScriptAssembler boot;
    boot.PushValue(kRoom).LoadRoom();
    boot.PushValue(1).PushValue(kSprites).SpriteCommand(kRange);
    boot.PushValue(testkit::kSampleSpriteImage).SpriteCommand(kImage);
    boot.PushValue(testkit::kSampleSpriteGroup).SpriteCommand(kGroup);
    boot.PushValue(testkit::kSampleSpriteAnimDelay).SpriteCommand(kAnimDelay);
    boot.PushValue(0).SpriteCommand(kUpdateMode);
    for (int i = 0; i < kSprites; ++i) {
        boot.PushValue(i + 1).PushValue(i + 1).SpriteCommand(kRange);
        boot.PushValue(12 + (i % 20) * 31).PushValue(20 + (i / 20) * 48).SpriteCommand(kPosition);
    }
    boot.EndScript();
    return boot.Finish();
}

// The far end of the ground from where the actor stands, at a row of its own.
void WalkToOtherEnd(int actor) {
    const ActorRecord& a = GetActorRecord(actor);
    const int32_t x = a.x < 320 ? 600 - actor % 7 * 4 : 24 + actor % 7 * 4;
    StartWalk(actor, x, testkit::kSampleStageTop + 8 + actor % 20 * 5, kKeepFacing);
}

void StartGame() {
    testkit::InstallTestEnvironment();
    g_clock.emplace(5000);
    if (!InitClock()) std::abort();
    const std::string folder = testkit::MakeTempDir("bench_actor_frame");
    testkit::GameBuilder g(kGame, folder);
    g.Maxs().sprites = 128;
    testkit::AddSampleRoom(g, kRoom, "stage");
    testkit::AddSampleCast(g);
    testkit::AddSampleSpriteImages(g);
    g.AddScript(1, BootScript());
    g.Write();
    g.WriteSettings();
    SetGameSection(kGame);
    SetProgramLocation("/nowhere/", "program");
    SetupDataFileNames();
    PutIniInt(kKeyHeapSize, 4 << 20);
    PlatformStartLoader();
    EngineStart();
    EngineReset();
    for (int f = 0; f < 4; ++f) {
        g_clock->Advance(50);
        EngineFrame(1);
    }
    if (CurrentRoom() != kRoom) std::abort();
    for (int n = 1; n <= kManyActors; ++n) {
        InitActor(n, 1);
        SetActorCostume(n, kCostume);
        PutActor(n, 16 + (n * 37) % 600, testkit::kSampleStageTop + 8 + n % 20 * 5, kRoom);
        PlaceActorInBox(n);
        WalkToOtherEnd(n);
    }
    // Some frames first, so that the actors are spread along their ways.
    for (int f = 0; f < 30; ++f) {
        g_clock->Advance(50);
        EngineFrame(1);
    }
}

void Frame() {
    g_clock->Advance(50);
    for (int n = 1; n <= kManyActors; ++n)
        if (GetActorRecord(n).room == kRoom && GetActorWalkState(n) == 0) WalkToOtherEnd(n);
    SetFullRedraw();
    EngineFrame(1);
}

// Actors 31..60 into the room or out of it, then a frame untimed.
void SetCrowd(int actors) {
    for (int n = kFewActors + 1; n <= kManyActors; ++n) MutableActorRecord(n).room = actors > n - 1 ? kRoom : 0;
    Frame();
}

double TimedFrames(int count) {
    double seconds = 0;
    for (int i = 0; i < count; ++i) {
        const auto t0 = Clock::now();
        Frame();
        benchmark::ClobberMemory();
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    return seconds;
}

void BM_FrameOf60ActorsVersus30(benchmark::State& state) {
    static const bool started = (StartGame(), true);
    (void)started;
    constexpr int kTimed = 2;
    std::vector<double> few, many, ratios;
    for (auto _ : state) {
        SetCrowd(kFewActors);
        const double f = TimedFrames(kTimed);
        SetCrowd(kManyActors);
        const double m = TimedFrames(kTimed);
        few.push_back(f / kTimed);
        many.push_back(m / kTimed);
        ratios.push_back(m / f);
        state.SetIterationTime(f + m);
    }
    uint64_t drawn = 0;
    for (int s = 0; s < kNumStrips; ++s) drawn |= GetStripActorMask(FirstVisibleStrip() + s);
    state.counters["actors_drawn"] = std::popcount(drawn & ((uint64_t{1} << (kMaxActor + 1)) - 2));
    state.counters["us_30"] = benchkit::Median(few) * 1e6;
    state.counters["us_60"] = benchkit::Median(many) * 1e6;
    benchkit::ReportTarget(state, "frames_60_vs_30", benchkit::Median(ratios), kTarget,
                           "sample room, 100 sprites, full redraw");
}
BENCHMARK(BM_FrameOf60ActorsVersus30)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(400);

}  // namespace
