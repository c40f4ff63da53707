// The local object table's lookups: where an object's code lives, the verb
// entries, the image count, the inventory, the per-frame state copy, the row
// swap and the draw queue.
#include "world/objects.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "SrcPWin/sys/data_file_names.h"
#include "SrcPWin/sys/setting_keys.h"
#include "SrcPWin/sys/settings.h"
#include "core/build_profile.h"
#include "core/time_base.h"
#include "engine/engine.h"
#include "script/scheduler.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/room.h"
#include "testkit/fake_clock.h"
#include "testkit/fatal_text.h"
#include "testkit/game_builder.h"
#include "testkit/game_state.h"
#include "testkit/script_assembler.h"
#include "testkit/test_env.h"
#include "world/object_state.h"
#include "world/room_change.h"

namespace {

using testing::HasSubstr;
using testkit::Bytes;
using testkit::FatalMessage;
using testkit::GameBuilder;
using testkit::Global;
using testkit::ScriptAssembler;

constexpr const char* kBase = "objectgame";
constexpr int kVerbVar = 160;
constexpr int kLocalObjects = 100;

// Code that writes value to the verb variable.
Bytes WriteCode(int value) {
    ScriptAssembler a;
    a.PushByte(value).WriteVariable(Global(kVerbVar)).EndScript();
    return a.Finish();
}

testkit::ObjectSpec Object(uint16_t number, uint16_t x) {
    testkit::ObjectSpec o;
    o.number = number;
    o.x = x;
    o.width = 16;
    o.height = 16;
    return o;
}

class ObjectsTest : public testing::Test {
protected:
    void SetUp() override {
        Reset();
        folder = testkit::MakeTempDir("objects");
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

    // Room 1 holds objects 20 (verbs 3, 255, 7), 21 and 22; all three lie in
    // room 1. Object 30 lies elsewhere.
    GameBuilder Game() const {
        GameBuilder g(kBase, folder);
        g.Maxs().localObjects = kLocalObjects;
        testkit::ObjectSpec a = Object(20, 0);
        a.verbs = {{3, WriteCode(3)}, {255, WriteCode(55)}, {7, WriteCode(7)}};
        a.images = {{}, {}};
        g.AddRoom(1, "lobby").AddObject(a).AddObject(Object(21, 16)).AddObject(Object(22, 32));
        ScriptAssembler boot;
        boot.EndScript();
        g.AddScript(1, boot.Finish());
        for (int n : {20, 21, 22}) g.SetObject(n, {0, kOwnerInRoom, 1, 0});
        g.SetObject(30, {0, 2, 1, 0});
        return g;
    }

    void Start(const GameBuilder& g) {
        g.Write();
        g.WriteSettings();
        SetGameSection(kBase);
        SetProgramLocation("/nowhere/", "program");
        SetupDataFileNames();
        PutIniInt(kKeyHeapSize, 2 << 20);
        EngineStart();
        SetCompactOnEveryAllocation(true);
        EngineReset();
        EnterRoom(1, 0, 0);
    }

    std::string folder;
    std::optional<testkit::FakeClock> clock;
};

TEST_F(ObjectsTest, VerbEntriesStopAtTheDefaultAndObjectScriptsRunTheirCode) {
    Start(Game());
    EXPECT_EQ(GetObjectWhere(20), 1);
    EXPECT_EQ(GetObjectWhere(30), -1);
    EXPECT_EQ(GetObjectCodeOffset(20), static_cast<int32_t>(GetObjectRow(1).codeOffset));

    struct Case {
        int verb;
        int written;
    };
    // Verb 7 comes after the default entry, which answers first.
    for (const Case c : {Case{3, 3}, Case{7, 55}, Case{9, 55}}) {
        SCOPED_TRACE(c.verb);
        EXPECT_NE(GetVerbEntry(20, c.verb), 0);
        SetGlobalVar(kVerbVar, 0);
        StartObjectScript(20, c.verb, 0, 0, 0, nullptr);
        EXPECT_EQ(GetGlobalVar(kVerbVar), c.written);
    }
    // No entries at all, and an object with no code anywhere.
    EXPECT_EQ(GetVerbEntry(21, 3), 0);
    EXPECT_EQ(GetVerbEntry(30, 3), 0);
    EXPECT_EQ(GetObjectCodePtr(30), nullptr);
    EXPECT_EQ(GetObjectImageCount(20), 2);
    EXPECT_EQ(GetObjectImageCount(30), 0);
    EXPECT_THAT(FatalMessage([] { GetObjectCodePtr(5000); }), HasSubstr("object 5000 out of range(5)"));
    EXPECT_THAT(FatalMessage([] { GetObjectImageCount(-1); }),
                HasSubstr("object -1 out of range in getRoom"));
}

TEST_F(ObjectsTest, InventoryEntriesAreFoundByTheirSlot) {
    Start(Game());
    ASSERT_GT(InventorySlotCount(), 3);
    EXPECT_EQ(FindInventorySlot(30), -1);
    SetInventoryObject(3, 30);
    EXPECT_EQ(FindInventorySlot(30), 3);
    EXPECT_EQ(GetObjectWhere(30), 0);
    EXPECT_EQ(GetObjectCodeOffset(30), 0);
    EXPECT_THAT(FatalMessage([] { SetInventoryObject(InventorySlotCount(), 1); }),
                HasSubstr("Inventory slot 16"));
}

TEST_F(ObjectsTest, RowsTakeTheGlobalStatesAndSwapOnlyWhenOutOfOrder) {
    Start(Game());
    putState(21, 7);
    CopyObjectStates();
    EXPECT_EQ(GetObjectRow(2).state, 7u);

    SwapObjectOrder(20, 22);  // already in order
    EXPECT_EQ(FindLocalObject(20), 1);
    EXPECT_EQ(FindLocalObject(22), 3);
    SwapObjectOrder(22, 20);
    EXPECT_EQ(FindLocalObject(22), 1);
    EXPECT_EQ(FindLocalObject(20), 3);
    EXPECT_EQ(GetObjectRow(1).x, 4);  // the whole row moved
    EXPECT_THAT(FatalMessage([] { SwapObjectOrder(-1, 20); }), HasSubstr("object -1 out of range(3)"));
    EXPECT_THAT(FatalMessage([] { SwapObjectOrder(20, 9999); }), HasSubstr("object 9999 out of range(4)"));
}

TEST_F(ObjectsTest, TheDrawQueueHoldsEightyEntriesAFrame) {
    Start(Game());
    // Object 20 (row 1) has a picture block without a picture: drawing it is
    // fatal, so its entries must be skipped once unqueued.
    EXPECT_THAT(FatalMessage([] {
                    QueueDrawObject(1);
                    DrawQueuedObjects();
                }),
                HasSubstr("compression type"));
    ClearDrawObjectQueue();
    for (int i = 0; i < kMaxDrawQueue; ++i) QueueDrawObject(1 + i % 3);
    EXPECT_EQ(DrawQueueCount(), kMaxDrawQueue);
    EXPECT_THAT(FatalMessage([] { QueueDrawObject(1); }), HasSubstr("Draw object que overflow"));
    UnqueueDrawObject(1);
    DrawQueuedObjects();
    EXPECT_EQ(DrawQueueCount(), 0);
    // Indexes above a byte are kept as they are.
    QueueDrawObject(300);
    UnqueueDrawObject(300 & 0xFF);
    DrawQueuedObjects();
    EXPECT_EQ(DrawQueueCount(), 0);
}

}  // namespace
