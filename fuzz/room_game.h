// What the object and room-change targets share: a small room game sized as
// a game start sizes it, whose scripts take one pass a frame and end at
// their first opcode, so that no input can loop.
#pragma once
#include <cstdint>

#include "script/opcode_table.h"
#include "script/scheduler.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/index_file.h"
#include "testkit/small_game.h"

namespace fuzzkit {

// globs entries for each glob type a room and its scripts use (rooms and
// room images, scripts, inventory, arrays, flobjects), the tables the given
// maxima size (objects, room scripts, palettes), and 256 global and 64
// room-local variables on a 2 MB heap.
inline void StartRoomGame(int globs, IndexMaxima maxima) {
    const auto count = static_cast<uint16_t>(globs);
    maxima.variables = 256;
    maxima.roomLocalVariables = 64;
    maxima.heapKb = 2048;
    maxima.arrays = maxima.flobjects = maxima.inventoryObjects = maxima.rooms = maxima.scripts = count;
    testkit::SizeSmallGame(maxima);
    SetGlobalVar(kVarDefaultCycle, 1);
    SetGlobalVar(kVarScriptPasses, 1);
    for (OpcodeHandler& handler : OpcodeTable) handler = [] { EndCurrentScript(); };
}

}  // namespace fuzzkit
