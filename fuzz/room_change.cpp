// Enters a room whose room glob and room image glob hold arbitrary bytes:
// the first two input bytes give the length of the room glob's payload, the
// room image glob's payload is the rest. Each glob gets the block header that
// loading guarantees (its size is the glob's size). The room is entered, and
// when that succeeds it is left again for no room, so that its exit code and
// object table are walked too. The room's code runs with every opcode ending
// the script at once, so that no input can loop. Bad data must end in a fatal
// report (here a FatalError), never a crash, a hang or a read outside the
// globs. Tracked memory must come back to where it started.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "SrcPWin/sys/tracked_memory.h"
#include "core/error_report.h"
#include "gfx/palettes.h"
#include "script/arrays.h"
#include "script/opcode_table.h"
#include "script/scheduler.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "store/room.h"
#include "testkit/block_writer.h"
#include "testkit/game_state.h"
#include "testkit/test_env.h"
#include "world/object_state.h"
#include "world/objects.h"
#include "world/room_change.h"

namespace {

constexpr int kRoom = 1;
constexpr int kGlobs = 4;
constexpr int kLocalObjects = 8;
constexpr int kLocalScripts = 8;
constexpr int kGlobalObjects = 32;

int g_trackedAtStart = 0;

void SetUpOnce() {
    // Fatal reports throw, and the settings file they write goes to a
    // private folder ($BRELT_WINDIR), never the real one.
    testkit::InstallTestEnvironment();
    g_trackedAtStart = PM_liveCount();
}

template <typename F>
bool Run(F f) {
    try {
        f();
        return true;
    } catch (const FatalError&) {
        return false;
    }
}

void EndAtOnce() { EndCurrentScript(); }

void PutGlob(int type, const testkit::Bytes& block) {
    uint8_t* p = AllocateGlob(type, kRoom, static_cast<int32_t>(block.size()));
    std::memcpy(p, block.data(), block.size());
}

// The tables a game start sizes, for a small game.
void SetUpModules() {
    InitHeap(1 << 21, 1);
    for (int type : {kGlobRoom, kGlobRoomImage, kGlobScript, kGlobInventory, kGlobArray, kGlobFlobject})
        RegisterGlobType(type, kGlobs);
    for (int type : {kGlobBuffer, kGlobScaleTable, kGlobTemp, kGlobBoxes, kGlobNewName})
        RegisterGlobType(type, GetGlobType(type).fixedCount);
    AllocateScriptVariables(256, 64);
    AllocateArrayTables(kGlobs);
    AllocateObjectStateTables(kGlobalObjects);
    AllocateObjectTable(kLocalObjects);
    SetLocalScriptCount(kLocalScripts);
    AllocatePalettes(2);
    SetGlobalVar(kVarDefaultCycle, 1);
    SetGlobalVar(kVarScriptPasses, 1);
    for (OpcodeHandler& handler : OpcodeTable) handler = EndAtOnce;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = (SetUpOnce(), true);
    (void)init;
    if (size < 2 || size > (1u << 16)) return 0;
    const size_t roomSize = std::min<size_t>(data[0] | (data[1] << 8), size - 2);
    const testkit::Bytes room = testkit::MakeBlock("RMDA", testkit::Bytes(data + 2, data + 2 + roomSize));
    const testkit::Bytes image = testkit::MakeBlock("RMIM", testkit::Bytes(data + 2 + roomSize, data + size));

    SetUpModules();
    PutGlob(kGlobRoom, room);
    PutGlob(kGlobRoomImage, image);
    if (Run([] { EnterRoom(kRoom, 0, 0); })) Run([] { EnterRoom(0, 0, 0); });

    testkit::ResetGameState();
    if (PM_liveCount() != g_trackedAtStart) std::abort();  // a table was not freed
    return 0;
}
