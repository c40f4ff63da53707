// Enters a room whose room glob and room image glob are made from arbitrary
// bytes, in one of two forms chosen by the first input byte:
// - raw (even): the next two bytes give the length of the room glob's
//   payload, the room image glob's payload is the rest;
// - blocks (odd): the rest is a run of records, each a selector byte, a
//   length byte and that many payload bytes; the selector names the block the
//   payload becomes (a room block, an object's code or image with its header,
//   or a block of the room image), so that inputs reach past the block
//   structure into the fields of each block.
// Each glob gets the block header that loading guarantees (its size is the
// glob's size). The room is entered, and when that succeeds it is left again
// for no room, so that its exit code and object table are walked too. The
// room's code runs with every opcode ending the script at once, so that no
// input can loop. Bad data must end in a fatal report (here a FatalError),
// never a crash, a hang or a read outside the globs. Tracked memory must come
// back to where it started.
#include "world/room_change.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/error_report.h"
#include "fuzz/fuzz_harness.h"
#include "fuzz/room_game.h"
#include "gfx/palettes.h"
#include "script/arrays.h"
#include "script/opcode_table.h"
#include "script/scheduler.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "store/room.h"
#include "system/tracked_memory.h"
#include "testkit/block_writer.h"
#include "testkit/game_state.h"
#include "testkit/test_env.h"
#include "world/object_state.h"
#include "world/objects.h"

namespace {

constexpr int kRoom = 1;
constexpr int kGlobs = 4;
constexpr int kLocalObjects = 8;
constexpr int kLocalScripts = 8;
constexpr int kGlobalObjects = 32;

int g_trackedAtStart = 0;

void SetUpOnce() {
    g_trackedAtStart = fuzzkit::InstallFuzzEnvironment();
}

// The blocks a record's selector names: children of the room glob, objects'
// code and image containers with their header, children of the room image.
const char* const kRoomBlocks[] = {"RMHD", "EXCD", "ENCD", "POLD", "BOXD", "BOXM", "SCAL",
                                   "LSCR", "LSC2", "PALS", "TRNS", "OBCD", "OBIM", "CYCL"};
const char* const kImageBlocks[] = {"RMIH", "IM00"};
constexpr size_t kNumRoomBlocks = sizeof kRoomBlocks / sizeof kRoomBlocks[0];
constexpr size_t kNumImageBlocks = sizeof kImageBlocks / sizeof kImageBlocks[0];
constexpr size_t kNumSelectors = kNumRoomBlocks + 2 + kNumImageBlocks;

// The room and room image payloads of the blocks form.
void BuildFromRecords(const uint8_t* data, size_t size, testkit::Bytes& room, testkit::Bytes& image) {
    size_t at = 0;
    while (at + 2 <= size) {
        const size_t selector = data[at] % kNumSelectors;
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        const testkit::Bytes payload(data + at + 2, data + at + 2 + length);
        at += 2 + length;
        if (selector < kNumRoomBlocks) {
            testkit::Append(room, testkit::MakeBlock(kRoomBlocks[selector], payload));
        } else if (selector == kNumRoomBlocks) {
            testkit::Append(room, testkit::MakeContainer("OBCD", {testkit::MakeBlock("CDHD", payload)}));
        } else if (selector == kNumRoomBlocks + 1) {
            testkit::Append(room, testkit::MakeContainer("OBIM", {testkit::MakeBlock("IMHD", payload)}));
        } else {
            testkit::Append(image, testkit::MakeBlock(kImageBlocks[selector - kNumRoomBlocks - 2], payload));
        }
    }
}

void PutGlob(int type, const testkit::Bytes& block) {
    uint8_t* p = AllocateGlob(type, kRoom, static_cast<int32_t>(block.size()));
    std::memcpy(p, block.data(), block.size());
}

// The tables a game start sizes, for a small game.
void SetUpModules() {
    fuzzkit::StartRoomGame(kGlobs, {.localObjects = kLocalObjects,
                                    .globalObjects = kGlobalObjects,
                                    .localScripts = kLocalScripts,
                                    .palettes = 2});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = (SetUpOnce(), true);
    (void)init;
    if (size < 3 || size > (1u << 16)) return 0;
    testkit::Bytes roomPayload, imagePayload;
    if (data[0] & 1) {
        BuildFromRecords(data + 1, size - 1, roomPayload, imagePayload);
    } else {
        const size_t roomSize = std::min<size_t>(data[1] | (data[2] << 8), size - 3);
        roomPayload.assign(data + 3, data + 3 + roomSize);
        imagePayload.assign(data + 3 + roomSize, data + size);
    }
    const testkit::Bytes room = testkit::MakeBlock("RMDA", roomPayload);
    const testkit::Bytes image = testkit::MakeBlock("RMIM", imagePayload);

    SetUpModules();
    PutGlob(kGlobRoom, room);
    PutGlob(kGlobRoomImage, image);
    if (fuzzkit::RunUntilFatal([] { EnterRoom(kRoom, 0, 0); }))
        fuzzkit::RunUntilFatal([] { EnterRoom(0, 0, 0); });

    fuzzkit::ResetAndCheckTracked(g_trackedAtStart);
    return 0;
}
