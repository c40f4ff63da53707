// Reads arbitrary bytes as the "PALS" block of a room: the first byte picks
// the room palette, the second the script palette, the rest is the block's
// payload. The palette is loaded into the current palette from the current
// room and into a script palette. Bad data must end in a fatal report (here a
// FatalError), never a crash, a hang or a read outside the room's block.
// Tracked memory must come back to where it started.
#include "gfx/palettes.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/error_report.h"
#include "fuzz/fuzz_harness.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "store/room.h"
#include "system/tracked_memory.h"
#include "testkit/block_writer.h"
#include "testkit/game_state.h"
#include "testkit/small_game.h"
#include "testkit/test_env.h"

namespace {

constexpr int kRoom = 1;
constexpr int kScriptPalettes = 3;

int g_trackedAtStart = 0;

void SetUpOnce() {
    g_trackedAtStart = fuzzkit::InstallFuzzEnvironment();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = (SetUpOnce(), true);
    (void)init;
    if (size < 2 || size > (1u << 16)) return 0;
    const int n = data[0] % 8 - 1;                  // -1 .. 6
    const int p = data[1] % (kScriptPalettes + 2);  // 0 .. 4
    const testkit::Bytes pals = testkit::MakeBlock("PALS", testkit::Bytes(data + 2, data + size));
    const testkit::Bytes room = testkit::MakeContainer("RMDA", {pals});

    testkit::SizeSmallGame({.rooms = 2, .heapKb = 256, .palettes = kScriptPalettes});
    uint8_t* glob = AllocateGlob(kGlobRoom, kRoom, static_cast<int32_t>(room.size()));
    std::memcpy(glob, room.data(), room.size());
    SetCurrentRoom(kRoom);

    fuzzkit::RunUntilFatal([&] { SetPaletteFromPals(n, nullptr); });
    fuzzkit::RunUntilFatal([&] { SetPaletteSlotsFromRoom(p, kRoom, n); });
    UpdatePalette();

    fuzzkit::ResetAndCheckTracked(g_trackedAtStart);
    return 0;
}
