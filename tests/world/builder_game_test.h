// Fixture of the world tests that run the engine on a game written by the
// game builder: a folder of its own, a fake clock, every module reset before
// and after, and a start that runs the engine on the written game as the
// main window does.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "core/build_profile.h"
#include "core/byte_order.h"
#include "core/time_base.h"
#include "engine/engine.h"
#include "script/scheduler.h"
#include "shell/startup.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "system/data_file_names.h"
#include "system/setting_keys.h"
#include "system/settings.h"
#include "testkit/fake_clock.h"
#include "testkit/game_builder.h"
#include "testkit/game_state.h"
#include "testkit/script_assembler.h"
#include "testkit/test_env.h"

class BuilderGameTest : public testing::Test {
protected:
    explicit BuilderGameTest(const char* folderName) : folderName_(folderName) {}

    void SetUp() override {
        Reset();
        folder = testkit::MakeTempDir(folderName_);
        clock.emplace(5000);
        ASSERT_TRUE(InitClock());
    }
    void TearDown() override {
        Reset();
        clock.reset();
    }
    static void Reset() {
        testkit::ResetGameState();
        SelectBuild(BuildId::k99r);
    }

    // Writes the game, starts the engine on it with a heap of heapBytes and
    // resets it; every allocation then repacks the heap, so that a stale
    // resource address fails.
    static void StartGame(const testkit::GameBuilder& g, const char* base, int heapBytes) {
        g.Write();
        g.WriteSettings();
        SetGameSection(base);
        SetProgramLocation("/nowhere/", "program");
        SetupDataFileNames();
        PutIniInt(kKeyHeapSize, heapBytes);
        PlatformStartLoader();
        EngineStart();
        SetCompactOnEveryAllocation(true);
        EngineReset();
    }

    // Runs the code (an end-script appended) as global script 9, replacing
    // whatever script 9 the game has.
    static void RunCode(testkit::ScriptAssembler a) {
        a.EndScript();
        const testkit::Bytes code = a.Finish();
        const auto size = static_cast<uint32_t>(code.size() + 8);
        uint8_t* p = AllocateGlob(kGlobScript, 9, static_cast<int32_t>(size));
        std::memcpy(p, "SCRP", 4);
        WriteBigEndianLong(p + 4, size);
        std::memcpy(p + 8, code.data(), code.size());
        StartScript(9, 0, 0, 0, nullptr);
    }

    std::string folder;
    std::optional<testkit::FakeClock> clock;

private:
    const char* folderName_;
};
