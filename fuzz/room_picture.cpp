// Draws a room picture and an object picture made of arbitrary bytes. The
// first input byte gives the room's depth-plane count ("RMIH") and the form
// (bit 6: the bytes are cut into the strips of an "SMAP", of the room's last
// depth plane and, with bit 5, of a "TMSK", so that inputs reach the
// decoders without valid tables; else they are the blocks themselves), the
// second the object's state and scroll direction, the third and fourth the
// object's position and size; the fifth and sixth the length of the "IM00"
// payload of the room image glob; the rest after it is the payload of the
// object's "OBIM" (in the strips form, the strips of its state's picture).
// The room is drawn strip by strip and as a whole-room bitmap, and the
// object through DrawObject. Bad data must end in a fatal report (here a
// FatalError), never a crash, a hang or a read outside the globs. Tracked
// memory must come back to where the set-up left it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/error_report.h"
#include "fuzz/fuzz_harness.h"
#include "gfx/room_redraw.h"
#include "gfx/room_strips.h"
#include "gfx/virtual_screens.h"
#include "script/variables.h"
#include "store/block_finder.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "store/room.h"
#include "system/tracked_memory.h"
#include "testkit/block_writer.h"
#include "testkit/game_state.h"
#include "testkit/small_game.h"
#include "testkit/strip_encoders.h"
#include "testkit/test_env.h"
#include "world/object_state.h"
#include "world/objects.h"
#include "world/room_background.h"

namespace {

constexpr int kRoom = 1;
constexpr int kObject = 3;
constexpr int kHeaderBytes = 6;
// Bits of the first byte: the strips form, and a "TMSK" in it.
constexpr uint8_t kStripsForm = 0x40;
constexpr uint8_t kWithMask = 0x20;
constexpr int kObjectStrips = 8;
constexpr int kSceneRows = 128;

// Tracked blocks alive once the room is laid out: every input comes back
// to that count.
int g_trackedWithRoom = 0;

// The heap holds the room and its picture: at most about 200 KB from an
// input of 64 KB (the strips form writes its bytes three times).
constexpr uint16_t kHeapKb = 512;

// The game, its tables, the screens and the room are laid out once. The
// screens' buffers and the depth planes are globs off the heap, so that a
// write past any of them trips the sanitizer. An input then changes only
// its two globs and the heap, the depth-plane buffer, object 3's state and
// row 1, the redraw and strip target state, the block finder's position,
// screen 0's buffers and strips (and the settings and dialogs when it ends
// in a fatal report). Those are put back as the set-up left them (the heap
// made afresh), so that every input starts from the same state as the
// first.
void SetUpOnce() {
    fuzzkit::InstallFuzzEnvironment();
    testkit::SizeSmallGame({.variables = 256,
                            .roomLocalVariables = 16,
                            .localObjects = 4,
                            .rooms = 2,
                            .globalObjects = 8,
                            .heapKb = kHeapKb});
    for (int n = 1; n <= 9; ++n) MakeGlobOffHeap(kGlobBuffer, n, 1);
    // The room shows in a band at the window's top, over a panel, as in
    // games with verbs under the scene: each input's two whole-room draws
    // then take a small part of its time.
    SetupVirtualScreens(0, 0, 640, kSceneRows);
    SetCurrentRoom(kRoom);
    SetRoomSize(640, 480);
    // "IM00" follows the glob header and "RMIH" (8 + 10 bytes).
    SetRoomImageOffset(18);
    SetLocalObjectCount(1);
    g_trackedWithRoom = PM_liveCount();
}

void ResetForNextInput() {
    NukeGlob(kGlobRoomImage, kRoom);
    NukeGlob(kGlobRoom, kRoom);
    NukeGlob(kGlobBuffer, kZPlaneBuffer);
    PM_keepFreedBlocks(true);
    InitHeap(int32_t{kHeapKb} * 1024, 1);
    SetupVirtualScreens(0, 0, 640, kSceneRows);
    PM_keepFreedBlocks(false);
    putState(kObject, 0);
    MutableObjectRow(1) = ObjectRow{};
    ResetRoomRedraw();
    ResetRoomStrips();
    ResetBlockFinder();
    ClearStripActorMasks();
    fuzzkit::ResetSettingsAndDialogs();
    if (PM_liveCount() != g_trackedWithRoom) std::abort();
}

// The bytes cut into count pieces of (nearly) equal length.
std::vector<testkit::Bytes> Slices(const testkit::Bytes& bytes, int count) {
    std::vector<testkit::Bytes> out;
    for (int i = 0; i < count; ++i)
        out.emplace_back(bytes.begin() + static_cast<long>(bytes.size() * i / count),
                         bytes.begin() + static_cast<long>(bytes.size() * (i + 1) / count));
    return out;
}

void PutGlob(int type, int number, const testkit::Bytes& bytes) {
    uint8_t* p = AllocateGlob(type, number, static_cast<int32_t>(bytes.size()));
    std::memcpy(p, bytes.data(), bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = (SetUpOnce(), true);
    (void)init;
    if (size < kHeaderBytes || size > (1u << 16)) return 0;
    const uint16_t planes = data[0] % 6;
    const int state = data[1] & 0x0F;
    const int scroll = (data[1] >> 4) % 3;
    const size_t imageLength = std::min<size_t>(data[4] | (data[5] << 8), size - kHeaderBytes);
    testkit::Bytes im00(data + kHeaderBytes, data + kHeaderBytes + imageLength);
    testkit::Bytes obim(data + kHeaderBytes + imageLength, data + size);
    if (data[0] & kStripsForm) {
        const std::vector<testkit::Bytes> strips = Slices(im00, kNumStrips);
        std::vector<testkit::Bytes> children{testkit::MakeSmap(strips)};
        // One depth plane, the last the room has (at most the fourth): the
        // planes would all hold the same strips, which each plane decodes
        // the same way, and the last lies at the buffer's end.
        if (planes > 0) children.push_back(testkit::MakeDepthPlane(std::min<int>(planes, 4), strips));
        if (data[0] & kWithMask) children.push_back(testkit::MakeMaskBlock("TMSK", strips));
        im00.clear();
        for (const testkit::Bytes& c : children) testkit::Append(im00, c);
        const std::vector<testkit::Bytes> objectStrips = Slices(obim, kObjectStrips);
        obim = testkit::MakeObjectStateImage(
            state, {testkit::MakeSmap(objectStrips), testkit::MakeDepthPlane(1, objectStrips)});
    }
    uint8_t rmihPayload[2] = {static_cast<uint8_t>(planes), 0};

    const testkit::Bytes image = testkit::MakeContainer(
        "RMIM", {testkit::MakeBlock("RMIH", testkit::Bytes(rmihPayload, rmihPayload + 2)),
                 testkit::MakeBlock("IM00", im00)});
    const testkit::Bytes room = testkit::MakeContainer("RMDA", {testkit::MakeBlock("OBIM", obim)});
    PutGlob(kGlobRoomImage, kRoom, image);
    PutGlob(kGlobRoom, kRoom, room);
    SetupZPlaneBuffer();

    putState(kObject, state);
    ObjectRow& row = MutableObjectRow(1);
    row.number = kObject;
    row.imageOffset = 8;
    row.x = data[2] % 96;
    row.y = data[3] % 64;
    row.width = data[2] / 96 + (data[3] >> 6) * 2;
    row.height = 1 + data[3] % 8;
    row.flags = data[0] >> 7;

    SetFullRedraw();
    fuzzkit::RunUntilFatal([] { DrawRoomStripsFrom(0, kNumStrips); });
    fuzzkit::RunUntilFatal([] { DrawRoomBitmap(); });
    fuzzkit::RunUntilFatal([&] { DrawObject(1, scroll); });

    ResetForNextInput();
    return 0;
}
