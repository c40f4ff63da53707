// A box set made from arbitrary bytes: the first two input bytes give the
// length of the "BOXD" payload, the next ones up to that length are it, and
// the rest is the "BOXM" payload. Both blocks lie in the current room, whose
// set 1 is taken into the boxes globs; then the box at a few points, the
// nearest standing point for an actor, and the next box of every pair of
// boxes are asked for, and the actor walks from box to box and to the points
// for some frames each, at speeds taken from the input. Bad data must end in
// a fatal report (here a FatalError) or an answer, never a crash, a hang or a
// read outside the globs.
#include "world/boxes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_harness.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "store/room.h"
#include "testkit/block_writer.h"
#include "testkit/small_game.h"
#include "world/actors.h"
#include "world/object_state.h"
#include "world/walking.h"

namespace {

constexpr int kRoom = 1;
constexpr int kActor = 2;
constexpr int kGlobalObjects = 8;
// Points asked about: inside, on and around typical boxes, and the far ends
// of the 32-bit range.
constexpr int32_t kPoints[][2] = {
    {0, 0}, {320, 240}, {-5, 700}, {639, 479}, {100, 50}, {-32768, 32767}, {INT32_MAX, INT32_MIN}};

// Walks: at most this many boxes are walked to, each for this many frames.
constexpr int kWalkBoxes = 16;
constexpr int kWalkFrames = 48;

int g_trackedAtStart = 0;

void SetUpModules() {
    testkit::SizeSmallGame({.rooms = 2, .globalObjects = kGlobalObjects, .heapKb = 1024});
    SetCurrentRoom(kRoom);
}

void AskEverything() {
    LoadBoxSet(1);
    for (const auto& [x, y] : kPoints) {
        FindBoxAtPoint(x, y);
        int32_t ax = x, ay = y;
        AdjustXYToBoxes(kActor, &ax, &ay);
    }
    const int count = GetBoxCount();
    for (int from = 0; from < count; ++from)
        for (int to = 0; to < count; ++to) GetNextBox(from, to);
}

void WalkTo(int32_t x, int32_t y, int direction) {
    StartWalk(kActor, x, y, direction);
    for (int frame = 0; frame < kWalkFrames && GetActorWalkState(kActor) != 0; ++frame) WalkActors();
}

// The actor stands in the room at its nearest point to (320, 240) and walks
// to the middle of each box and to each point asked about.
void WalkAround(int speedX, int speedY) {
    ActorRecord& a = MutableActorRecord(kActor);
    a.room = kRoom;
    a.x = 320;
    a.y = 240;
    a.facing = kDirectionDown;
    PlaceActorInBox(kActor);
    SetWalkSpeed(kActor, speedX, speedY);
    const int boxes = std::min(GetBoxCount(), kWalkBoxes);
    for (int box = 1; box < boxes; ++box) {
        const BoxCorners c = LoadBoxCorners(box);
        const int64_t x = int64_t{c.c[0].x} + c.c[1].x + c.c[2].x + c.c[3].x;
        const int64_t y = int64_t{c.c[0].y} + c.c[1].y + c.c[2].y + c.c[3].y;
        WalkTo(static_cast<int32_t>(x / 4), static_cast<int32_t>(y / 4), box % 4);
    }
    for (const auto& [x, y] : kPoints) WalkTo(x, y, kKeepFacing);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = (g_trackedAtStart = fuzzkit::InstallFuzzEnvironment(), true);
    (void)init;
    if (size < 2 || size > (1u << 16)) return 0;
    const size_t boxdSize = std::min<size_t>(data[0] | (data[1] << 8), size - 2);
    const testkit::Bytes boxd(data + 2, data + 2 + boxdSize);
    const testkit::Bytes boxm(data + 2 + boxdSize, data + size);
    testkit::Bytes payload = testkit::MakeBlock("BOXD", boxd);
    testkit::Append(payload, testkit::MakeBlock("BOXM", boxm));
    const testkit::Bytes room = testkit::MakeBlock("RMDA", payload);

    SetUpModules();
    // Inputs of odd length see the actor in class 31.
    if (size % 2) putClass(kActor, kBoxExcludedClass, true);
    uint8_t* p = AllocateGlob(kGlobRoom, kRoom, static_cast<int32_t>(room.size()));
    std::memcpy(p, room.data(), room.size());
    const int speedX = data[size - 1] & 15;
    const int speedY = (data[size - 1] >> 4) & 7;
    if (fuzzkit::RunUntilFatal(AskEverything)) fuzzkit::RunUntilFatal([=] { WalkAround(speedX, speedY); });
    fuzzkit::ResetAndCheckTracked(g_trackedAtStart);
    return 0;
}
