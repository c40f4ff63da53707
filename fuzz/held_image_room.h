// The room of the image draw targets, laid out once for a run: the game
// sized as for images, screen 0 of sceneRows rows with its depth plane, and
// a per-input reset that puts back only what a draw changes. The screens'
// buffers and the depth planes are globs off the heap, so that a write past
// any of them trips the sanitizer.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "fuzz/fuzz_harness.h"
#include "gfx/palettes.h"
#include "gfx/polygons.h"
#include "gfx/virtual_screens.h"
#include "gfx/wiz_draw.h"
#include "script/arrays.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "store/room.h"
#include "system/tracked_memory.h"
#include "testkit/block_writer.h"
#include "testkit/small_game.h"

namespace fuzzkit {

struct HeldImageRoom {
    int sceneRows = 480;
    uint16_t heapKb = 1024;
    // Tracked blocks alive once the room is laid out: every input comes
    // back to that count.
    int trackedWithRoom = 0;
    // The global variables and the arrays' owners as SetUp leaves them: an
    // input sets the transparent colour, and a histogram is an array in a
    // variable.
    std::vector<uint8_t> variables;
    std::vector<uint8_t> arrayOwners;

    static constexpr uint16_t kPalettes = 3;
    static constexpr int kRoom = 1;
    // Screen 3's buffer, made by a layout only when it does not exist.
    static constexpr int kScreen3Buffer = 4;

    // Screen 0 (strips marked, buffers filled), the room image glob on the
    // heap, the room and its depth planes.
    void LayOut() const {
        SetupVirtualScreens(0, 0, 640, sceneRows);
        const testkit::Bytes rmim = testkit::MakeContainer("RMIM", {testkit::MakeBlock("RMIH", {1, 0})});
        std::memcpy(AllocateGlob(kGlobRoomImage, kRoom, static_cast<int32_t>(rmim.size())), rmim.data(),
                    rmim.size());
        SetCurrentRoom(kRoom);
        SetRoomSize(640, 480);
        SetupZPlaneBuffer();
    }

    // Once per run, after the fuzz environment is installed.
    void SetUp() {
        testkit::SizeSmallGame(
            {.variables = 200, .arrays = 8, .rooms = 4, .images = 8, .heapKb = heapKb, .palettes = kPalettes});
        for (int n = 1; n <= kZPlaneBuffer; ++n) MakeGlobOffHeap(kGlobBuffer, n, 1);
        LayOut();
        variables.resize(static_cast<size_t>(GlobalVariablesRegionBytes()));
        SaveGlobalVariables(variables.data());
        arrayOwners.resize(static_cast<size_t>(ArrayOwnerRegionBytes()));
        SaveArrayOwners(arrayOwners.data());
        trackedWithRoom = PM_liveCount();
    }

    // After each input: a draw changes its image globs and the heap, the
    // screens' buffers and strips, the depth planes, the palettes (an
    // image's palette blocks), the polygons, the image clip and print
    // pictures, the variables and arrays (and the settings and dialogs when
    // it ends in a fatal report). Those are put back as SetUp left them (the
    // heap made afresh and the room image placed in it again; screen 3's
    // buffer, which a fetch marks used, made again), so that every input
    // starts from the same state as the first.
    void Reset(std::initializer_list<int> images) const {
        for (int number : images) NukeGlob(kGlobImages, number);
        for (int number = 1; number < GlobCount(kGlobArray); ++number) NukeGlob(kGlobArray, number);
        NukeGlob(kGlobRoomImage, kRoom);
        NukeGlob(kGlobBuffer, kScreen3Buffer);
        PM_keepFreedBlocks(true);
        InitHeap(int32_t{heapKb} * 1024, 1);
        LayOut();
        AllocatePalettes(kPalettes);
        PM_keepFreedBlocks(false);
        ClearPolygons();
        ClearStripActorMasks();
        ResetWizDrawing();
        LoadGlobalVariables(variables.data());
        LoadArrayOwners(arrayOwners.data());
        ResetSettingsAndDialogs();
        if (PM_liveCount() != trackedWithRoom) std::abort();
    }
};

}  // namespace fuzzkit
