// A costume made from arbitrary bytes, its chores started on an actor in the
// current room: the input is a run of records, each a selector byte, a
// length byte and that many payload bytes, which become the costume's
// "AKHD", "AKCH", "AKSF" or "AKST". Every chore is started in every
// direction, with turns between them, until the first fatal report.
// Bad data must end in a fatal report (here a FatalError), never a crash, a
// hang or a read outside the costume.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/error_report.h"
#include "fuzz/fuzz_harness.h"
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
constexpr int kActor = 1;
constexpr int kGlobs = 4;

int g_trackedAtStart = 0;

testkit::Bytes BuildCostume(const uint8_t* data, size_t size) {
    return fuzzkit::BlocksFromBytes("AKOS", {"AKHD", "AKCH", "AKSF", "AKST"}, data, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = (g_trackedAtStart = fuzzkit::InstallFuzzEnvironment(), true);
    (void)init;
    if (size > (1u << 16)) return 0;
    const testkit::Bytes costume = BuildCostume(data, size);
    testkit::SizeSmallGame({.costumes = kGlobs, .heapKb = 1024});
    uint8_t* p = AllocateGlob(kGlobCostume, kCostume, static_cast<int32_t>(costume.size()));
    std::memcpy(p, costume.data(), costume.size());
    SetCurrentRoom(kRoom);
    ActorRecord& actor = MutableActorRecord(kActor);
    actor.room = kRoom;
    actor.costume = kCostume;
    for (int c = 0; c < kNumActorChores; ++c) actor.chores[c] = static_cast<uint8_t>(c + 1);
    // A fatal report ends the input: each one writes the settings file.
    fuzzkit::RunUntilFatal([] {
        for (int chore = 0; chore <= kMaxChore; ++chore) {
            for (int direction = 0; direction < 4; ++direction) {
                StartAnim(kActor, chore, direction);
                StartAnim(kActor, kChoreNumberTurn, 3 - direction);
            }
        }
    });
    fuzzkit::ResetAndCheckTracked(g_trackedAtStart);
    return 0;
}
