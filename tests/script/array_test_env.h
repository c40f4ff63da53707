// Shared set-up of the variable, array and package tests: a small glob heap
// that moves every block on each allocation, a registered array type, the
// variable tables and the array owner table.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/build_profile.h"
#include "core/error_report.h"
#include "script/arrays.h"
#include "script/scheduler.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "testkit/fatal_text.h"

namespace testenv {

inline constexpr int kArrayCount = 20;
inline constexpr int kVariableCount = 200;

class ScriptStateTest : public testing::Test {
protected:
    void SetUp() override { Start(BuildId::k99r); }
    void TearDown() override { Stop(); }

    static void Start(BuildId build, int arrayCount = kArrayCount) {
        Stop();
        SelectBuild(build);
        ASSERT_TRUE(InitHeap(1 << 16, 1));
        SetCompactOnEveryAllocation(true);
        RegisterGlobType(kGlobArray, arrayCount);
        RegisterGlobType(kGlobActorName, GetGlobType(kGlobActorName).fixedCount);
        RegisterGlobType(kGlobNewName, GetGlobType(kGlobNewName).fixedCount);
        AllocateScriptVariables(kVariableCount, 10);
        ResetScriptStacks();
        AllocateArrayTables(arrayCount);
    }

    static void Stop() {
        ResetArrayTables();
        ResetScriptVariables();
        ResetScriptStacks();
        ResetGlobStore();
        SetCompactOnEveryAllocation(false);
        DeinitHeap();
        ResetScheduler();
        SelectBuild(BuildId::k99r);
    }
};

}  // namespace testenv
