// What the fuzz targets that print text share: globs held off the heap with
// given bytes, and a room of 640 x 480 whose screens, buffers and text mask
// are tracked blocks of their exact size.
#pragma once

#include <cstdint>
#include <cstring>

#include "gfx/virtual_screens.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "store/room.h"
#include "testkit/block_writer.h"
#include "testkit/small_game.h"

namespace fuzzkit {

// The room that SetUpTextRoom makes current.
inline constexpr int kTextRoom = 1;

// A glob of exactly size bytes outside the heap, so that a read past its end
// trips the sanitizer.
inline void PutOffHeapGlob(int type, int number, const uint8_t* data, size_t size) {
    MakeGlobOffHeap(type, number, 1);
    uint8_t* p = AllocateGlob(type, number, static_cast<int32_t>(size));
    if (size) std::memcpy(p, data, size);
}

// The heap, the variables, the screens over the whole window and room 1 (an
// empty room picture) as the current room, with its depth-plane buffer;
// charsets 1..3 may be put in. The heap is cleared for every input, so it
// is no larger than a target's globs on it need.
inline void SetUpTextRoom(uint16_t heapKb = 4096) {
    testkit::SizeSmallGame(
        {.variables = 256, .roomLocalVariables = 16, .rooms = 2, .charsets = 4, .heapKb = heapKb});
    for (int n = 1; n <= 9; ++n) MakeGlobOffHeap(kGlobBuffer, n, 1);
    SetupVirtualScreens(0, 0, 640, 480);
    const testkit::Bytes image = testkit::MakeContainer("RMIM", {testkit::MakeBlock("RMIH", {0, 0})});
    PutOffHeapGlob(kGlobRoomImage, kTextRoom, image.data(), image.size());
    SetCurrentRoom(kTextRoom);
    SetRoomSize(640, 480);
    SetupZPlaneBuffer();
}

}  // namespace fuzzkit
