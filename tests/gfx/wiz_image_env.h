// A resource store with image globs for the image tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "testkit/block_writer.h"
#include "testkit/game_state.h"

class WizImageTest : public testing::Test {
protected:
    void SetUp() override {
        testkit::ResetGameState();
        ASSERT_TRUE(InitHeap(1 << 20, 1));
        RegisterGlobType(kGlobImages, 10);
        RegisterGlobType(kGlobBuffer, GetGlobType(kGlobBuffer).fixedCount);
        AllocateScriptVariables(200, 0);
    }
    void TearDown() override { testkit::ResetGameState(); }

    // Puts the bytes into glob (type, number) as if loaded.
    static void Install(int type, int number, const testkit::Bytes& bytes) {
        uint8_t* p = AllocateGlob(type, number, static_cast<int32_t>(bytes.size()));
        std::memcpy(p, bytes.data(), bytes.size());
    }
};
