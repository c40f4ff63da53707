// Shared set-up of the graphics tests: a glob heap big enough for the screen
// buffers, the room, image and buffer glob types, the variable table, and
// in-memory room and image globs.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "core/build_profile.h"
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

}  // namespace testenv
