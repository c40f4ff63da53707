// Draws a room picture and an object picture made of arbitrary bytes. The
// first input byte gives the room's depth-plane count ("RMIH") and the form
// (bit 6: the bytes are cut into the strips of an "SMAP", of the depth
// planes and, with bit 5, of a "TMSK", so that inputs reach the decoders
// without valid tables; else they are the blocks themselves), the second
// the object's state and scroll direction, the third and fourth the object's
// position and size; the fifth and sixth the length of the "IM00" payload of
// the room image glob; the rest after it is the payload of the object's
// "OBIM" (in the strips form, the strips of its state's picture). The room
// is drawn strip by strip and as a whole-room bitmap, and the
// object through DrawObject. Bad data must end in a fatal report (here a
// FatalError), never a crash, a hang or a read outside the globs. Tracked
// memory must come back to where it started.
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

int g_trackedAtStart = 0;

void SetUpOnce() {
    g_trackedAtStart = fuzzkit::InstallFuzzEnvironment();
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
        for (int p = 1; p <= planes && p <= 4; ++p) children.push_back(testkit::MakeDepthPlane(p, strips));
        if (data[0] & kWithMask) children.push_back(testkit::MakeMaskBlock("TMSK", strips));
        im00.clear();
        for (const testkit::Bytes& c : children) testkit::Append(im00, c);
        const std::vector<testkit::Bytes> objectStrips = Slices(obim, kObjectStrips);
        obim = testkit::MakeObjectStateImage(
            state, {testkit::MakeSmap(objectStrips), testkit::MakeDepthPlane(1, objectStrips)});
    }
    uint8_t rmihPayload[2] = {static_cast<uint8_t>(planes), 0};

    testkit::SizeSmallGame({.variables = 256,
                            .roomLocalVariables = 16,
                            .localObjects = 4,
                            .rooms = 2,
                            .globalObjects = 8,
                            .heapKb = 2048});
    // The room shows in a band at the window's top, over a panel, as in
    // games with verbs under the scene: each input's two whole-room draws
    // then take a small part of its time.
    SetupVirtualScreens(0, 0, 640, kSceneRows);
    const testkit::Bytes image = testkit::MakeContainer(
        "RMIM", {testkit::MakeBlock("RMIH", testkit::Bytes(rmihPayload, rmihPayload + 2)),
                 testkit::MakeBlock("IM00", im00)});
    const testkit::Bytes room = testkit::MakeContainer("RMDA", {testkit::MakeBlock("OBIM", obim)});
    PutGlob(kGlobRoomImage, kRoom, image);
    PutGlob(kGlobRoom, kRoom, room);
    SetCurrentRoom(kRoom);
    SetRoomSize(640, 480);
    // "IM00" follows the glob header and "RMIH" (8 + 10 bytes).
    SetRoomImageOffset(18);
    SetupZPlaneBuffer();

    putState(kObject, state);
    SetLocalObjectCount(1);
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

    fuzzkit::ResetAndCheckTracked(g_trackedAtStart);
    return 0;
}
