// A resource store with image globs for the image tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "testkit/block_writer.h"
#include "testkit/game_state.h"
#include "testkit/small_game.h"

class WizImageTest : public testing::Test {
protected:
    void SetUp() override {
        testkit::ResetGameState();
        testkit::SizeSmallGame({.variables = 200, .images = 10, .heapKb = 1024});
    }
    void TearDown() override { testkit::ResetGameState(); }

    // Puts the bytes into glob (type, number) as if loaded.
    static void Install(int type, int number, const testkit::Bytes& bytes) {
        uint8_t* p = AllocateGlob(type, number, static_cast<int32_t>(bytes.size()));
        std::memcpy(p, bytes.data(), bytes.size());
    }
};
