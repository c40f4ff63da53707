// A room glob made from arbitrary bytes, walked by the object lookups: the
// input is a run of records, each a selector byte, a length byte and that
// many payload bytes, which become the room's "RMHD", an object's "OBCD"
// (its "CDHD" and "VERB") or an object's "OBIM" (its "IMHD"). Every object
// lies in the room; the room is entered, and then each object is asked for
// its verb entries, its walk-to point and its image count, picked up and
// brought in as a flobject.
// Bad data must end in a fatal report (here a FatalError), never a crash, a
// hang or a read outside the glob.
#include "world/objects.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/error_report.h"
#include "fuzz/fuzz_harness.h"
#include "fuzz/room_game.h"
#include "script/arrays.h"
#include "script/opcode_table.h"
#include "script/scheduler.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "store/room.h"
#include "testkit/block_writer.h"
#include "world/object_state.h"
#include "world/room_change.h"

namespace {

constexpr int kRoom = 1;
constexpr int kGlobs = 4;
constexpr int kLocalObjects = 8;
constexpr int kGlobalObjects = 16;

int g_trackedAtStart = 0;

void SetUpModules() {
    fuzzkit::StartRoomGame(
        kGlobs, {.localObjects = kLocalObjects, .globalObjects = kGlobalObjects, .localScripts = kGlobs});
    // Every object lies in the room, owned by it.
    uint8_t runs[kGlobalObjects * 7] = {};
    std::memset(runs + kGlobalObjects, kOwnerInRoom, kGlobalObjects);
    std::memset(runs + 2 * kGlobalObjects, kRoom, kGlobalObjects);
    LoadObjectStateLists(runs, kGlobalObjects);
}

testkit::Bytes BuildRoom(const uint8_t* data, size_t size) {
    testkit::Bytes room;
    size_t at = 0;
    while (at + 2 <= size) {
        const int selector = data[at] % 4;
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        const testkit::Bytes payload(data + at + 2, data + at + 2 + length);
        at += 2 + length;
        const size_t half = payload.size() / 2;
        const testkit::Bytes first(payload.begin(), payload.begin() + static_cast<long>(half));
        const testkit::Bytes second(payload.begin() + static_cast<long>(half), payload.end());
        switch (selector) {
            case 0:
                testkit::Append(room, testkit::MakeBlock("RMHD", payload));
                break;
            case 1:
                testkit::Append(room, testkit::MakeContainer("OBCD", {testkit::MakeBlock("CDHD", first),
                                                                      testkit::MakeBlock("VERB", second)}));
                break;
            case 2:
                testkit::Append(room, testkit::MakeContainer("OBIM", {testkit::MakeBlock("IMHD", payload)}));
                break;
            default:
                testkit::Append(room, testkit::MakeContainer("OBCD", {testkit::MakeBlock("CDHD", payload)}));
                break;
        }
    }
    return testkit::MakeBlock("RMDA", room);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = (g_trackedAtStart = fuzzkit::InstallFuzzEnvironment(), true);
    (void)init;
    if (size > (1u << 16)) return 0;
    const testkit::Bytes room = BuildRoom(data, size);
    SetUpModules();
    uint8_t* p = AllocateGlob(kGlobRoom, kRoom, static_cast<int32_t>(room.size()));
    std::memcpy(p, room.data(), room.size());
    const testkit::Bytes image = testkit::MakeBlock("RMIM", {});
    p = AllocateGlob(kGlobRoomImage, kRoom, static_cast<int32_t>(image.size()));
    std::memcpy(p, image.data(), image.size());
    if (fuzzkit::RunUntilFatal([] { EnterRoom(kRoom, 0, 0); })) {
        for (int object = 0; object < kGlobalObjects; ++object) {
            fuzzkit::RunUntilFatal([object] {
                for (int verb : {1, 7, 255}) GetVerbEntry(object, verb);
                int32_t x = 0, y = 0, facing = 0;
                GetObjectWalkTo(object, &x, &y, &facing);
                GetObjectImageCount(object);
            });
            fuzzkit::RunUntilFatal([object] { PickupObject(object, kRoom); });
            fuzzkit::RunUntilFatal([object] { LoadFlObject(object, -1); });
        }
    }
    fuzzkit::ResetAndCheckTracked(g_trackedAtStart);
    return 0;
}
