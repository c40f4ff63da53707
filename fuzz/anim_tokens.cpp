// Arbitrary costume token streams stepped by the per-frame actor step. The
// input is a small header (first mode, the run's start and length, the
// limb's frame table offset and count, the talking flags, the 27 actor
// variables), then 8 bytes of "AKFO", then the "AKSQ" payload. One limb
// plays the run in each limb mode in turn, many steps each, until the first
// fatal report. Bad data must end in a fatal report (here a FatalError),
// never a crash, a hang or a read outside the costume.
#include <cstdint>
#include <cstring>

#include "core/error_report.h"
#include "fuzz/fuzz_harness.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "store/room.h"
#include "testkit/block_writer.h"
#include "testkit/small_game.h"
#include "world/actors.h"
#include "world/animation.h"

namespace {

constexpr int kRoom = 1;
constexpr int kCostume = 1;
constexpr int kActor = 3;
constexpr int kGlobs = 4;
constexpr int kStepsPerMode = 64;
constexpr uint8_t kModes[] = {2, 3, 6, 7, 8};
constexpr size_t kModeCount = sizeof(kModes);

// Header bytes: mode, start (2), length (2), frame table offset, frame
// count, talking, someone talking, then the variables; "AKFO" follows.
constexpr size_t kVarsAt = 9;
constexpr size_t kFramesAt = kVarsAt + kNumActorVars;
constexpr size_t kFrameBytes = 8;
constexpr size_t kTokensAt = kFramesAt + kFrameBytes;

int g_trackedAtStart = 0;

uint32_t U16(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | p[1] << 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = (g_trackedAtStart = fuzzkit::InstallFuzzEnvironment(), true);
    (void)init;
    if (size < kTokensAt || size > (1u << 14)) return 0;
    const testkit::Bytes aksq(data + kTokensAt, data + size);
    const testkit::Bytes costume = testkit::MakeContainer(
        "AKOS", {testkit::MakeBlock("AKHD", testkit::Bytes(12, 0)), testkit::MakeBlock("AKSQ", aksq),
                 testkit::MakeBlock("AKFO", testkit::Bytes(data + kFramesAt, data + kTokensAt))});
    testkit::SizeSmallGame({.variables = 128, .costumes = kGlobs, .heapKb = 1024});
    uint8_t* p = AllocateGlob(kGlobCostume, kCostume, static_cast<int32_t>(costume.size()));
    std::memcpy(p, costume.data(), costume.size());
    SetCurrentRoom(kRoom);
    SetGlobalVar(kVarTalkingActor, data[8] & 1);

    ActorRecord& actor = MutableActorRecord(kActor);
    actor.room = kRoom;
    actor.costume = kCostume;
    actor.conditions = 1;
    actor.talking = data[7] & 1;
    // Small signed values, so that the comparisons and the computed jump
    // take both ways.
    for (int v = 0; v < kNumActorVars; ++v) actor.vars[v] = static_cast<int8_t>(data[kVarsAt + v]);
    for (int s = 0; s < kNumActorSounds; ++s) actor.sounds[s] = static_cast<uint32_t>(s);
    // Runs inside the stream and a little past it.
    const uint32_t start = U16(data + 1) % static_cast<uint32_t>(aksq.size() + 2);
    const uint32_t length = U16(data + 3) % static_cast<uint32_t>(aksq.size() + 2);

    fuzzkit::RunUntilFatal([&] {
        for (size_t m = 0; m < kModeCount; ++m) {
            const uint8_t mode = kModes[(data[0] + m) % kModeCount];
            for (int limb = 0; limb < kNumLimbs; ++limb) actor.limbs.type[limb] = 0;
            actor.limbs.type[0] = mode;
            actor.limbs.position[0] = start;
            actor.limbs.loopStart[0] = start;
            actor.limbs.end[0] = start + length;
            actor.limbs.frameTableOffset[0] = data[5] % (kFrameBytes + 2);
            actor.limbs.frameTableCount[0] = data[6] % 8;
            for (int step = 0; step < kStepsPerMode; ++step) {
                AnimateActor(kActor);
                // The commands would run after the actor pass; here they are
                // dropped so that many steps fit in one queue.
                ResetAnimQueue();
            }
        }
    });
    fuzzkit::ResetAndCheckTracked(g_trackedAtStart);
    return 0;
}
