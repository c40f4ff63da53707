// Shared set-up of the graphics tests: a glob heap big enough for the screen
// buffers, the room, image and buffer glob types, the variable table, and
// in-memory room and image globs.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "core/build_profile.h"
#include "gfx/virtual_screens.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "testkit/block_writer.h"
#include "testkit/game_state.h"
#include "testkit/small_game.h"

namespace testenv {

inline constexpr int kGlobCount = 8;

class GraphicsTest : public testing::Test {
protected:
    void SetUp() override { Start(BuildId::k99r); }
    void TearDown() override {
        testkit::ResetGameState();
        SelectBuild(BuildId::k99r);
    }

    static void Start(BuildId build) {
        testkit::ResetGameState();
        SelectBuild(build);
        testkit::SizeSmallGame({.variables = 256,
                                .roomLocalVariables = 16,
                                .rooms = kGlobCount,
                                .images = kGlobCount,
                                .heapKb = 2048});
    }

    // A glob held in memory with the given bytes, as if loaded.
    static void PutGlob(int type, int number, const testkit::Bytes& bytes) {
        uint8_t* p = AllocateGlob(type, number, static_cast<int32_t>(bytes.size()));
        std::memcpy(p, bytes.data(), bytes.size());
    }
};

// The screens laid out as the engine's reset lays them out, the buffers
// filled with colour 7, with checks of the pixels and of the strips' dirty
// rows.
class ScreenLayoutTest : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        SetGlobalVar(kVarDefaultTextColour, 7);
        SetupVirtualScreens(0, 0, 640, 480);
    }

    static uint8_t* Pixels() { return GetGlobAddr(kGlobBuffer, 1); }

    static bool AllBytesAre(const uint8_t* p, int size, uint8_t value) {
        for (int i = 0; i < size; ++i)
            if (p[i] != value) return false;
        return true;
    }

    static void ExpectAllStrips(int screen, uint32_t top, uint32_t bottom) {
        const VirtualScreen& vs = GetVirtualScreen(screen);
        for (int s = 0; s < kNumStrips; ++s) {
            EXPECT_EQ(vs.dirtyTop[s], top) << "screen " << screen << " strip " << s;
            EXPECT_EQ(vs.dirtyBottom[s], bottom) << "screen " << screen << " strip " << s;
        }
    }
};

}  // namespace testenv
