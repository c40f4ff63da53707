// An actor wearing a costume made from arbitrary bytes, started in several
// chores and drawn for some frames: the input is a run of records, each a
// selector byte, a length byte and that many payload bytes, which become one
// of the costume's blocks. Bad data must end in a fatal report (here a
// FatalError), never a crash, a hang or a read outside the costume or a
// write outside the screen.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_harness.h"
#include "gfx/palettes.h"
#include "gfx/virtual_screens.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "store/room.h"
#include "testkit/block_writer.h"
#include "testkit/small_game.h"
#include "world/actor_drawing.h"
#include "world/actors.h"
#include "world/animation.h"

namespace {

constexpr int kRoom = 1;
constexpr int kCostume = 1;
constexpr int kActor = 1;
constexpr int kGlobs = 4;
constexpr int kLastBuffer = 9;
constexpr int kFrames = 4;

int g_trackedAtStart = 0;

testkit::Bytes BuildCostume(const uint8_t* data, size_t size) {
    return fuzzkit::BlocksFromBytes(
        "AKOS", {"AKHD", "AKPL", "AKCD", "AKOF", "AKCI", "AKSQ", "AKCH", "AKCT", "AKST", "AKSF", "AKFO"},
        data, size);
}

void SetUpScreens() {
    for (int n = 1; n <= kLastBuffer; ++n) MakeGlobOffHeap(kGlobBuffer, n, 1);
    SetupVirtualScreens(0, 0, 640, 480);
    const testkit::Bytes image = testkit::MakeContainer("RMIM", {testkit::MakeBlock("RMIH", {2, 0})});
    std::memcpy(AllocateGlob(kGlobRoomImage, kRoom, static_cast<int32_t>(image.size())), image.data(),
                image.size());
    SetCurrentRoom(kRoom);
    SetRoomSize(640, 480);
    SetupZPlaneBuffer();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = (g_trackedAtStart = fuzzkit::InstallFuzzEnvironment(), true);
    (void)init;
    if (size > (1u << 16)) return 0;
    const testkit::Bytes costume = BuildCostume(data, size);
    testkit::SizeSmallGame(
        {.variables = 256, .roomLocalVariables = 16, .rooms = kGlobs, .costumes = kGlobs, .heapKb = 2048});
    SetUpScreens();
    uint8_t* p = AllocateGlob(kGlobCostume, kCostume, static_cast<int32_t>(costume.size()));
    std::memcpy(p, costume.data(), costume.size());
    ActorRecord& actor = MutableActorRecord(kActor);
    actor.room = kRoom;
    actor.costume = kCostume;
    actor.shown = 1;
    actor.ignoreBoxes = 1;
    actor.scaleX = actor.scaleY = size % 3 == 0 ? 128 : 255;
    actor.x = 320;
    actor.y = 240;
    actor.clip = {0, 0, 639, 479};
    for (int c = 0; c < kNumActorChores; ++c) actor.chores[c] = static_cast<uint8_t>(c + 1);
    for (int i = 0; i < kNumColourOverrides; ++i) actor.colourOverrides[i] = -1;
    fuzzkit::RunUntilFatal([] {
        for (int chore = 1; chore <= 6; ++chore) {
            const int direction = chore % 4;
            MutableActorRecord(kActor).facing = static_cast<uint8_t>(direction);
            StartAnim(kActor, chore, direction);
            for (int frame = 0; frame < kFrames; ++frame) {
                MutableActorRecord(kActor).redraw = 1;
                DrawActor(kActor);
                AnimateActor(kActor);
                // The queued commands start sounds and talk: not drawn here.
                ResetAnimQueue();
            }
        }
    });
    fuzzkit::ResetAndCheckTracked(g_trackedAtStart);
    return 0;
}
