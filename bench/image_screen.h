// What the image benchmarks share: screen 0 of 640 x 480 rows in a heap with
// image globs and a transparent colour, and image globs installed as loaded.
#pragma once

#include <cstdint>
#include <cstring>

#include "gfx/palettes.h"
#include "gfx/virtual_screens.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "testkit/block_writer.h"
#include "testkit/small_game.h"

namespace benchkit {

inline void SetUpImageScreen(uint8_t transparent) {
    testkit::SizeSmallGame({.variables = 200, .images = 4, .heapKb = 8192, .palettes = 1});
    SetGlobalVar(kVarTransparentColour, transparent);
    SetupVirtualScreens(0, 0, 640, 480);
}

inline void TearDownImageScreen() {
    ResetVirtualScreens();
    ResetPalettes();
    ResetScriptVariables();
    ResetGlobStore();
    DeinitHeap();
}

inline void InstallImage(int number, const testkit::Bytes& bytes) {
    uint8_t* p = AllocateGlob(kGlobImages, number, static_cast<int32_t>(bytes.size()));
    std::memcpy(p, bytes.data(), bytes.size());
}

}  // namespace benchkit
