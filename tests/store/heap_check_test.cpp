#include "store/heap_check.h"

#include <gtest/gtest.h>

#include "core/build_profile.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "system/settings.h"
#include "system/tracked_memory.h"
#include "testkit/fatal_text.h"
#include "testkit/game_state.h"

namespace {

using testkit::FatalMessage;

class MemoryCheckerTest : public testing::Test {
protected:
    void SetUp() override {
        PM_init();
        SetMemoryCheckLevel(0);
    }
    void TearDown() override {
        SetMemoryCheckLevel(0);
        ResetGlobStore();
        DeinitHeap();
        PM_freeAll();
        SelectBuild(BuildId::k99r);
    }
};

TEST_F(MemoryCheckerTest, LevelComesFromTheSettingOnlyInTheOlderBuilds) {
    PutIniInt("CheckMemoryAccess", 2);
    for (BuildId b : kAllBuilds) {
        SelectBuild(b);
        InitMemoryChecker();
        EXPECT_EQ(MemoryCheckLevel(), b == BuildId::k99r ? 0 : 2) << ProfileFor(b).name;
    }
    PutIniInt("CheckMemoryAccess", 0);
}

TEST_F(MemoryCheckerTest, EachLevelAddsItsChecks) {
    uint8_t* block = static_cast<uint8_t*>(PM_malloc(16, "block"));
    struct Case {
        int level;
        const void* pointer;
        int32_t length;
        std::string message;  // empty: no report
    } cases[] = {
        {0, nullptr, 0, ""},
        {1, nullptr, 4, "sprite.cpp line 12 NULL pointer passed!"},
        {1, block, 0, "sprite.cpp line 12 invalid length 0 passed!"},
        {1, block, 40, ""},  // overindexing is not a level-1 check
        {2, block, 16, ""},
        {2, block + 15, 1, ""},
        {2, block + 10, 9, "sprite.cpp line 12 access would overindex pointer by 3 bytes"},
        {2, block + 16, 100, ""},  // starts behind the block: not inside it
    };
    for (const Case& c : cases) {
        SetMemoryCheckLevel(c.level);
        std::string got = FatalMessage([&] { EXPECT_TRUE(CheckMemoryAccess(c.pointer, c.length, "sprite.cpp", 12, false)); });
        EXPECT_EQ(got, c.message.empty() ? "<no fatal error>" : c.message) << c.level << " " << c.length;
    }
}

TEST_F(MemoryCheckerTest, LevelThreeChecksResidentGlobsWhenAsked) {
    ASSERT_TRUE(InitHeap(4096, 1));
    // The glob must not end where the heap's own tracked block ends, or the
    // tracked-block test would answer first: keep the heap's plain layout.
    SetCompactOnEveryAllocation(false);
    RegisterGlobType(kGlobScript, 10);
    uint8_t* glob = AllocateGlob(kGlobScript, 3, 32);
    SetMemoryCheckLevel(3);
    EXPECT_EQ(FatalMessage([&] { CheckMemoryAccess(glob + 30, 4, "net.cpp", 7, true); }),
              "net.cpp line 7 access would overindex Glob(script,3) by 2 bytes");
    // Without the glob flag, or inside the glob, nothing is reported.
    EXPECT_EQ(FatalMessage([&] { CheckMemoryAccess(glob + 30, 4, "net.cpp", 7, false); }), "<no fatal error>");
    EXPECT_EQ(FatalMessage([&] { CheckMemoryAccess(glob, 32, "net.cpp", 7, true); }), "<no fatal error>");
}

}  // namespace
