// The local object table's lookups: where an object's code lives, the verb
// entries, the image count, the inventory, the per-frame state copy, the row
// swap and the draw queue.
#include "world/objects.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/build_profile.h"
#include "core/byte_order.h"
#include "core/time_base.h"
#include "engine/engine.h"
#include "gfx/polygons.h"
#include "script/arrays.h"
#include "script/scheduler.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/block_finder.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "store/room.h"
#include "system/data_file_names.h"
#include "system/setting_keys.h"
#include "system/settings.h"
#include "testkit/fake_clock.h"
#include "testkit/fatal_text.h"
#include "testkit/game_builder.h"
#include "testkit/game_state.h"
#include "testkit/script_assembler.h"
#include "testkit/test_env.h"
#include "tests/world/builder_game_test.h"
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
// The global variable that every piece of test code writes its answer to.
constexpr int kVerbVar = 160;
constexpr int kLocalObjects = 100;

// Code that writes value to the verb variable.
Bytes WriteCode(int value) {
    ScriptAssembler a;
    a.PushByte(value).WriteVariable(Global(kVerbVar)).EndScript();
    return a.Finish();
}

// Code that yields every frame, forever.
Bytes LoopCode() {
    ScriptAssembler a;
    a.Label("again").BreakHere().Jump("again");
    return a.Finish();
}

// Whether a slot runs object code (or, with objectCode false, a script) of
// that number.
bool CodeRuns(int number, bool objectCode) {
    // Slot 0 is skipped, and a slot counts only while it is not free.
    for (int s = 1; s < kNumScriptSlots; ++s) {
        const ScriptSlot& slot = GetScriptSlot(s);
        // Any kind other than global or room-local counts as object code.
        const bool isObjectCode = slot.kind != kKindGlobal && slot.kind != kKindRoomLocal;
        if (slot.state != kSlotFree && slot.number == number && isObjectCode == objectCode) return true;
    }
    return false;
}

// Objects are 16 by 16 pixels at y 0 unless a test changes the spec.
testkit::ObjectSpec Object(uint16_t number, uint16_t x) {
    testkit::ObjectSpec o;
    o.number = number;
    o.x = x;
    o.width = 16;
    o.height = 16;
    return o;
}

class ObjectsTest : public BuilderGameTest {
protected:
    ObjectsTest() : BuilderGameTest("objects") {}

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
        // The second field of each entry is the owner; object 30 gets owner 2 instead of
        // kOwnerInRoom.
        for (int n : {20, 21, 22}) g.SetObject(n, {0, kOwnerInRoom, 1, 0});
        g.SetObject(30, {0, 2, 1, 0});
        return g;
    }

    void Start(const GameBuilder& g) {
        StartGame(g, kBase, 2 << 20);
        EnterRoom(1, 0, 0);
    }

    static int32_t Result() { return GetGlobalVar(kVerbVar); }
};

TEST_F(ObjectsTest, VerbEntriesStopAtTheDefaultAndObjectScriptsRunTheirCode) {
    Start(Game());
    EXPECT_EQ(GetObjectWhere(20), 1);
    EXPECT_EQ(GetObjectWhere(30), -1);
    // The object's code offset is the one its local row holds.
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
    // A "VERB" block cut after its first entry: the walk stops at its end.
    uint8_t* verbBlock = FindBlockHook(MakeId("VERB"), GetObjectCodePtr(20));
    ASSERT_NE(verbBlock, nullptr);
    const uint32_t verbSize = BlockSize(verbBlock);
    // 13 bytes keep the 8-byte header, the 3 bytes of the first entry and 2 bytes of the second.
    // Verb 3 is still found, but verb 9 gets 0 because the walk ends before it reaches the default
    // entry.
    WriteBigEndianLong(verbBlock + 4, 8 + 3 + 2);  // one entry and part of the next
    EXPECT_NE(GetVerbEntry(20, 3), 0);
    EXPECT_EQ(GetVerbEntry(20, 9), 0);
    // The real size goes back so later lookups see the whole block.
    WriteBigEndianLong(verbBlock + 4, verbSize);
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
    // An object in the inventory is at 0, not -1, and has no code offset in the room.
    EXPECT_EQ(GetObjectWhere(30), 0);
    EXPECT_EQ(GetObjectCodeOffset(30), 0);
    // The slot count is 16, so slot 16 is one past the end.
    EXPECT_THAT(FatalMessage([] { SetInventoryObject(InventorySlotCount(), 1); }),
                HasSubstr("Inventory slot 16"));
}

TEST_F(ObjectsTest, RowsTakeTheGlobalStatesAndSwapOnlyWhenOutOfOrder) {
    Start(Game());
    putState(21, 7);
    CopyObjectStates();
    // Object 21 is row 2, and CopyObjectStates brings its global state into the row.
    EXPECT_EQ(GetObjectRow(2).state, 7u);

    SwapObjectOrder(20, 22);  // already in order
    EXPECT_EQ(FindLocalObject(20), 1);
    EXPECT_EQ(FindLocalObject(22), 3);
    SwapObjectOrder(22, 20);
    EXPECT_EQ(FindLocalObject(22), 1);
    EXPECT_EQ(FindLocalObject(20), 3);
    // Row x is kept in units of 8 pixels: object 22 at x 32 shows as 4, now in row 1.
    EXPECT_EQ(GetObjectRow(1).x, 4);  // the whole row moved
    EXPECT_THAT(FatalMessage([] { SwapObjectOrder(-1, 20); }), HasSubstr("object -1 out of range(3)"));
    EXPECT_THAT(FatalMessage([] { SwapObjectOrder(20, 9999); }), HasSubstr("object 9999 out of range(4)"));
}

TEST_F(ObjectsTest, SwappingRowsStopsTheCodeOfBothObjectsAndNothingElse) {
    GameBuilder g = Game();
    for (uint16_t n : {23, 27, 28}) {
        testkit::ObjectSpec o = Object(n, 48);
        o.verbs = {{1, LoopCode()}};
        g.Room(1).AddObject(o);  // rows 4, 5 and 6
        g.SetObject(n, {0, kOwnerInRoom, 1, 0});
    }
    g.AddScript(23, LoopCode());  // a script with object 23's number
    Start(g);
    for (int n : {23, 27, 28}) StartObjectScript(n, 1, 0, 0, 0, nullptr);
    StartScript(23, 0, 0, 0, nullptr);
    auto expectRunning = [](bool code23, bool code28) {
        EXPECT_EQ(CodeRuns(23, true), code23);
        EXPECT_TRUE(CodeRuns(27, true));
        EXPECT_EQ(CodeRuns(28, true), code28);
        EXPECT_TRUE(CodeRuns(23, false));
    };
    expectRunning(true, true);

    // Row 4 holds 23 and row 6 holds 28, so this call is in order and stops nothing.
    SwapObjectOrder(23, 28);  // already in order: nothing stops
    expectRunning(true, true);
    SwapObjectOrder(28, 23);
    // The out-of-order swap stops the object code of 23 and 28. Object 27's code keeps running,
    // and so does the global script numbered 23, because it is not object code.
    expectRunning(false, false);
    EXPECT_EQ(FindLocalObject(28), 4);
    EXPECT_EQ(FindLocalObject(23), 6);
    RunScripts();  // the other slots go on
    expectRunning(false, false);
}

TEST_F(ObjectsTest, TheDrawQueueHoldsEightyEntriesAFrame) {
    Start(Game());
    // Object 20 (row 1) has a picture block without a picture: drawing it is
    // fatal, so its entries must be skipped once unqueued.
    EXPECT_THAT(FatalMessage([] {
                    // Row 1 is object 20, whose image block has no picture, so drawing it ends in
                    // a fatal report.
                    QueueDrawObject(1);
                    DrawQueuedObjects();
                }),
                HasSubstr("compression type"));
    ClearDrawObjectQueue();
    // The queue fills to exactly kMaxDrawQueue entries; the next queue call is fatal.
    for (int i = 0; i < kMaxDrawQueue; ++i) QueueDrawObject(1 + i % 3);
    EXPECT_EQ(DrawQueueCount(), kMaxDrawQueue);
    EXPECT_THAT(FatalMessage([] { QueueDrawObject(1); }), HasSubstr("Draw object que overflow"));
    // Every row 1 entry is unqueued, so the draw skips them and only rows 2 and 3 are drawn; the
    // draw then leaves the queue empty.
    UnqueueDrawObject(1);
    DrawQueuedObjects();
    EXPECT_EQ(DrawQueueCount(), 0);
    // Indexes above a byte are kept as they are.
    QueueDrawObject(300);
    UnqueueDrawObject(300 & 0xFF);
    DrawQueuedObjects();
    EXPECT_EQ(DrawQueueCount(), 0);
}

TEST_F(ObjectsTest, ObjectsAreFoundAtAPointByRectangleOrPolygonAndClass) {
    Start(Game());
    // Rows: 20 at x 0..15, 21 at 16..31, 22 at 32..47, all y 0..15.
    putClass(21, 2, true);
    // Point (20, 5) lies in object 21's rectangle, x 16 to 31; y -1 and x 200 hit no rectangle.
    EXPECT_EQ(FindObjectAt(20, 5, nullptr), 21);
    EXPECT_EQ(FindObjectAt(20, -1, nullptr), 0);
    EXPECT_EQ(FindObjectAt(200, 5, nullptr), 0);
    // A class number with bit 7 set demands that class, and one without it demands its absence.
    const int32_t withClass2[] = {0x82};
    const int32_t withoutClass2[] = {0x02};
    EXPECT_EQ(FindObjectAt(20, 5, withClass2), 21);
    EXPECT_EQ(FindObjectAt(20, 5, withoutClass2), 0);
    EXPECT_EQ(FindObjectAt(5, 5, withClass2), 0);
    EXPECT_EQ(FindObjectAt(5, 5, withoutClass2), 20);
    // Once object 20 has class 32, the point (5, 5) finds nothing.
    putClass(20, 32, true);  // class 32 is never found
    EXPECT_EQ(FindObjectAt(5, 5, nullptr), 0);

    // Object 22's polygon lies at x 100..120: inside it the object is found;
    // in its rectangle only while variable 76 is 0.
    AddPolygon(22, 1, 100, 0, 120, 0, 120, 20, 100, 20);
    EXPECT_EQ(FindObjectAt(110, 10, nullptr), 22);
    EXPECT_EQ(FindObjectAt(40, 5, nullptr), 22);
    // With variable 76 set, an object with a polygon is hit only inside the polygon.
    SetGlobalVar(kVarObjectHitTest, 1);
    EXPECT_EQ(FindObjectAt(40, 5, nullptr), 0);
    EXPECT_EQ(FindObjectAt(110, 10, nullptr), 22);
}

TEST_F(ObjectsTest, WalkToPointsAndDistances) {
    GameBuilder g = Game();
    testkit::ObjectSpec d = Object(63, 64);
    d.y = 32;
    d.facing = 6;
    // Each hot spot is an offset from the object's position, picked by state: the first entry for
    // state 1, the second for state 2.
    d.hotSpots = {{3, -2}, {10, 20}};
    g.Room(1).AddObject(d);
    g.SetObject(63, {2, kOwnerInRoom, 1, 0});
    Start(g);
    int32_t x = 0, y = 0, facing = 0;
    EXPECT_EQ(GetObjectWalkTo(63, &x, &y, &facing), 0);
    EXPECT_EQ(x, 64 + 10);  // state 2's hot spot
    EXPECT_EQ(y, 32 + 20);
    EXPECT_EQ(facing, 2);
    putState(63, 0);  // state 0 takes state 1's
    EXPECT_EQ(GetObjectWalkTo(63, &x, &y, nullptr), 0);
    EXPECT_EQ(x, 64 + 3);
    EXPECT_EQ(y, 32 - 2);
    putState(63, 9);  // past the block: (0, 0)
    EXPECT_EQ(GetObjectWalkTo(63, &x, &y, nullptr), 0);
    EXPECT_EQ(x, 64);
    x = y = 77;
    // Object 30 has no row, so the call answers -1 and leaves the outputs untouched.
    EXPECT_EQ(GetObjectWalkTo(30, &x, &y, &facing), -1);  // no row: nothing changes
    EXPECT_EQ(x, 77);
    EXPECT_THAT(FatalMessage([] {
                    int32_t a, b;
                    GetObjectWalkTo(5000, &a, &b, nullptr);
                }),
                HasSubstr("object 5000 out of range in getState"));

    putState(63, 0);
    // Kind 0 is a point and kind 1 an object. Object 63's walk-to point is (67, 30), so from (67,
    // 0) the distance is 30. From (0, 0) the distance is 67, the larger of the two offsets, as it
    // is 40 for (-40, 7).
    EXPECT_EQ(GetDistance(0, 67, 0, 1, 63, 0), 30);
    EXPECT_EQ(GetDistance(0, 0, 0, 0, -40, 7), 40);
    EXPECT_EQ(GetDistance(1, 30, 0, 0, 0, 0), -1);  // object 30 is nowhere
    // Actor numbers only up to 61, whatever variable 10 says.
    SetGlobalVar(kVarHighestActor, 100);
    EXPECT_EQ(GetDistance(1, 63, 0, 0, 0, 0), 67);
    EXPECT_EQ(GetDistance(1, 21, 0, 0, 0, 0), -1);  // now an actor number
    EXPECT_EQ(GetDistance(1, 5, 0, 0, 0, 0), -1);   // no actor in the room
    // An actor of scale 128 and a point 100 pixels away; scales of 0 divide
    // by 1.
    EXPECT_EQ(ScaledDistance(100, 0, 128, 255), 133);
    EXPECT_EQ(ScaledDistance(-3, 2, 0, 0), 765);
}

TEST_F(ObjectsTest, DistanceOpcodesMeasureBetweenObjectsAndPoints) {
    Start(Game());
    // Walk-to points: 20 at (0, 0), 21 at (16, 0), 22 at (32, 0). Object 30
    // lies in the inventory of actor 2, which is not in the room; object 31
    // is nowhere.
    SetGlobalVar(kVarHighestActor, 10);
    SetInventoryObject(1, 30);
    struct Case {
        int opcode;
        std::vector<int32_t> operands;
        int32_t distance;
    };
    // Opcode 197 measures object to object, 198 object to point, and 199 point to point, each as
    // the larger of the x and y offsets. For example, object 21 at (16, 0) to (-4, 0) is 20.
    // Object 30 is in an absent actor's inventory, 31 is nowhere and 5 is an actor number, so each
    // of those answers -1.
    const Case cases[] = {
        {197, {20, 22}, 32},    {197, {22, 20}, 32},       {197, {21, 21}, 0},     {198, {22, 32, 100}, 100},
        {198, {21, -4, 0}, 20}, {199, {0, 0, -40, 7}, 40}, {199, {3, 9, 3, 9}, 0}, {197, {20, 30}, -1},
        {197, {31, 20}, -1},    {197, {5, 20}, -1},        {198, {5, 0, 0}, -1},   {198, {30, 0, 0}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.operands));
        ScriptAssembler a;
        for (int32_t v : c.operands) a.PushValue(v);
        a.Emit(c.opcode).WriteVariable(Global(kVerbVar));
        // The preset shows whether the opcode wrote its answer.
        SetGlobalVar(kVerbVar, 12345);
        RunCode(a);
        EXPECT_EQ(Result(), c.distance);
    }
}

TEST_F(ObjectsTest, OwnedObjectsAreCountedAndNamedInInventoryOrder) {
    Start(Game());
    // Owner 3 has 30 (slot 2) and 22 (slot 5), owner 4 has 21 (slot 4);
    // object 20 belongs to owner 3 but is not in the inventory.
    for (auto [slot, object, owner] : {std::tuple{2, 30, 3}, {4, 21, 4}, {5, 22, 3}}) {
        SetInventoryObject(slot, object);
        putOwner(object, owner);
    }
    putOwner(20, 3);
    auto ask = [](ScriptAssembler a) {
        a.WriteVariable(Global(kVerbVar));
        RunCode(a);
        return Result();
    };
    struct Owned {
        int owner, nth, object;
    };
    // Objects are named in inventory slot order, so owner 3's first is 30 (slot 2) and second is
    // 22 (slot 5). An nth of 0 or past the count answers 0, and object 20 is never counted because
    // it is not in the inventory.
    for (const Owned c : {Owned{3, 1, 30}, {3, 2, 22}, {3, 3, 0}, {3, 0, 0}, {4, 1, 21}, {7, 1, 0}}) {
        SCOPED_TRACE(testing::Message() << c.owner << " #" << c.nth);
        ScriptAssembler a;
        a.PushValue(c.owner).PushValue(c.nth).GetOwnedObject();
        EXPECT_EQ(ask(a), c.object);
    }
    for (auto [owner, count] : {std::pair{3, 2}, {4, 1}, {7, 0}}) {
        ScriptAssembler a;
        a.PushValue(owner).CountOwnedObjects();
        EXPECT_EQ(ask(a), count) << owner;
    }
}

TEST_F(ObjectsTest, ClassOpcodesTestAndSetListedClasses) {
    Start(Game());
    putClass(21, 2, true);
    auto classesOf = [](std::initializer_list<int32_t> list) {
        ScriptAssembler a;
        a.PushValue(21).PushList(list).IfClassOfIs().WriteVariable(Global(kVerbVar));
        RunCode(a);
        return Result();
    };
    // 130 is 0x82, which requires class 2; 5 requires class 5 to be absent. Both hold, so the
    // answer is 1.
    EXPECT_EQ(classesOf({130, 5}), 1);  // has class 2, has not class 5
    // An empty list answers the whole class word: class 2 alone is bit 1, which is 2.
    EXPECT_EQ(classesOf({}), 2);        // the whole class word
    ScriptAssembler set;
    // 0x85 sets class 5 and 0x03 clears class 3, so the word becomes bit 1 plus bit 4, which is
    // 18.
    set.PushValue(21).PushList({0x85, 0x03}).SetObjectClasses();
    RunCode(set);
    EXPECT_EQ(getClass(21, -1), 2 | 16);
    EXPECT_EQ(classesOf({130, 5}), 0);
    ScriptAssembler clear;
    clear.PushValue(21).PushList({0x84, 0}).SetObjectClasses();  // last first: all cleared, then 4 set
    RunCode(clear);
    EXPECT_EQ(getClass(21, -1), 8);
}

TEST_F(ObjectsTest, DrawObjectCommandQueuesAndQueryAnswersTheSelectedObject) {
    Start(Game());
    ScriptAssembler draw;
    // Subopcode 63 draws the object where it stands; state 0 is stored as 1 and one entry is
    // queued.
    draw.PushValue(21).PushValue(0).Op(97, 63);
    RunCode(draw);
    EXPECT_EQ(getState(21), 1);  // state 0 means 1
    EXPECT_EQ(DrawQueueCount(), 1);
    EXPECT_EQ(GetObjectRow(2).x, 2);  // position kept
    ScriptAssembler place;
    // Subopcode 62 moves the row to (5, 6) in row units; state -1 leaves the state and queues
    // nothing.
    place.PushValue(21).PushValue(5).PushValue(6).PushValue(-1).Op(97, 62);
    RunCode(place);
    EXPECT_EQ(GetObjectRow(2).x, 5);
    EXPECT_EQ(GetObjectRow(2).y, 6);
    EXPECT_EQ(DrawQueueCount(), 1);  // state -1 draws nothing
    ScriptAssembler noDraw;
    // Bit 15 of the value is dropped, so the state becomes 3, and object 21's queued entry is
    // unqueued.
    noDraw.PushValue(21).PushValue(0x8003).SetStateNoDraw();
    RunCode(noDraw);
    EXPECT_EQ(getState(21), 3);
    DrawQueuedObjects();  // the unqueued entry is skipped
    QueueDrawObject(1);
    ScriptAssembler empty;
    // System command 22 empties the draw queue.
    empty.SystemCommand(22);
    RunCode(empty);
    EXPECT_EQ(DrawQueueCount(), 0);

    ScriptAssembler query;
    query.PushValue(20).Op(68, 57).Op(68, 36).WriteVariable(Global(kVerbVar));
    RunCode(query);
    EXPECT_EQ(Result(), 2);
    ScriptAssembler width;
    width.PushValue(30).Op(68, 57).Op(68, 32).WriteVariable(Global(kVerbVar));
    // Object 30 is not in the room, so the query writes 0 over the preset 9.
    SetGlobalVar(kVerbVar, 9);
    RunCode(width);
    EXPECT_EQ(Result(), 0);  // not in the room

    ScriptAssembler bad;
    bad.PushValue(21).Byte(97).Byte(64);
    EXPECT_THAT(FatalMessage([&] { RunCode(bad); }), HasSubstr("Illegal draw-object subopcode"));
}

TEST_F(ObjectsTest, FindAllObjectsFillsAnArrayOfTheCurrentRoom) {
    GameBuilder g = Game();
    g.AddRoom(2, "empty");
    Start(g);
    putClass(22, 7, true);
    // Each call stores an array in the verb variable. Element 0 holds the count, followed by the
    // object numbers in row order, and unused places stay 0.
    auto find = [](int room, std::optional<std::initializer_list<int32_t>> classes) {
        ScriptAssembler a;
        a.PushValue(room);
        if (classes)
            a.PushList(*classes).FindAllObjectsOfClass();
        else
            a.FindAllObjects();
        a.WriteVariable(Global(kVerbVar));
        RunCode(a);
        std::vector<int32_t> out;
        for (int i = 0; i <= LocalObjectCount(); ++i) out.push_back(ReadArray(kVerbVar, 0, i));
        return out;
    };
    EXPECT_EQ(find(1, std::nullopt), (std::vector<int32_t>{3, 20, 21, 22}));
    // 0x87 keeps objects with class 7 (only 22); 0x07 keeps objects without it (20 and 21).
    EXPECT_EQ(find(1, {{0x87}}), (std::vector<int32_t>{1, 22, 0, 0}));
    EXPECT_EQ(find(1, {{0x07}}), (std::vector<int32_t>{2, 20, 21, 0}));
    EXPECT_THAT(FatalMessage([&] { find(2, std::nullopt); }),
                HasSubstr("find-all-objects in current-room only"));
    EnterRoom(2, 0, 0);
    // Once room 2 is current it has no objects, so the array holds only its count, 0.
    EXPECT_EQ(find(2, std::nullopt), (std::vector<int32_t>{0}));
}

TEST_F(ObjectsTest, PickupCopiesTheCodeBlockIntoAnInventorySlot) {
    GameBuilder g = Game();
    // Object 24's verb 1 takes it away from inside its inventory code; what
    // follows must not run.
    testkit::ObjectSpec e = Object(24, 48);
    ScriptAssembler away;
    away.PushValue(24).PushValue(0).SetOwner().PushByte(99).WriteVariable(Global(kVerbVar)).EndScript();
    e.verbs = {{1, away.Finish()}};
    g.Room(1).AddObject(e);
    g.SetObject(24, {0, kOwnerInRoom, 1, 0});
    for (int n = 40; n < 56; ++n) g.SetObject(n, {0, 3, 1, 0});
    Start(g);

    ScriptAssembler pick;
    pick.PushValue(24).PushValue(0).PickupObject();
    // The picked-up object goes to the followed actor, which here is 3.
    SetGlobalVar(kVarFollowedActor, 3);
    RunCode(pick);
    ASSERT_EQ(FindInventorySlot(24), 1);
    EXPECT_EQ(getOwner(24), 3);
    const uint8_t* room = GetGlobAddr(kGlobRoom, 1);
    // Row 4 is object 24. Its inventory slot holds a copy of the object's code block from the
    // room.
    const uint8_t* obcd = room + GetObjectRow(4).codeOffset;
    const uint8_t* copy = GetGlobAddr(kGlobInventory, 1);
    ASSERT_GE(GetGlobHeapSize(kGlobInventory, 1), static_cast<int32_t>(BlockSize(obcd)));
    EXPECT_EQ(std::memcmp(copy, obcd, BlockSize(obcd)), 0);
    EXPECT_EQ(GetObjectWhere(24), 0);

    SetGlobalVar(kVerbVar, 0);
    StartObjectScript(24, 1, 0, 0, 0, nullptr);
    // Setting owner 0 from inside the object's own inventory code ends that code, so 99 is never
    // written. The slot and its copy are freed as well.
    EXPECT_EQ(GetGlobalVar(kVerbVar), 0);  // the code ended at the owner change
    EXPECT_EQ(getOwner(24), 0);
    EXPECT_EQ(FindInventorySlot(24), -1);
    EXPECT_EQ(GetGlobAddr(kGlobInventory, 1), nullptr);

    EXPECT_THAT(FatalMessage([] { PickupObject(30, 1); }), HasSubstr("Object 30 not found in room 1"));
    EXPECT_THAT(FatalMessage([] { PickupObject(-1, 1); }), HasSubstr("object -1 out of range(1)"));
    // Slots 1..15 of 16 fill; the 16th pickup is fatal.
    for (int n = 40; n < 55; ++n) {
        PickupObject(20, 1);
        SetInventoryObject(FindInventorySlot(20), n);
    }
    EXPECT_THAT(FatalMessage([] { PickupObject(21, 1); }), HasSubstr("Inventory full, 16 max items"));
}

TEST_F(ObjectsTest, AFlobjectBringsAnObjectOfAnotherRoomWithItsCode) {
    GameBuilder g = Game();
    testkit::ObjectSpec f = Object(25, 40);
    f.y = 24;
    f.parentState = 128;
    f.facing = 1;
    f.imageFlags = 1;
    f.verbs = {{4, WriteCode(44)}};
    f.images = {{}, {}, {}};
    g.AddRoom(2, "store").AddObject(Object(26, 0)).AddObject(f);
    g.SetObject(25, {0, kOwnerInRoom, 2, 0});
    Start(g);

    // With -1, the object is loaded from its home room 2 into a new row 4. The row's position and
    // parent state are kept in units of 8: x 40 becomes 5, y 24 becomes 3, and 128 becomes 16. The
    // code offset is 0 because the code lives in the flobject glob.
    LoadFlObject(25, -1);
    ASSERT_EQ(LocalObjectCount(), 4);
    const ObjectRow& row = GetObjectRow(4);
    EXPECT_EQ(row.number, 25u);
    EXPECT_EQ(row.x, 5);
    EXPECT_EQ(row.y, 3);
    EXPECT_EQ(row.parentState, 16u);
    EXPECT_EQ(row.facing, 1u);
    EXPECT_EQ(row.flags, kObjectOrDepthPlanes);
    EXPECT_EQ(row.homeRoom, 2u);
    EXPECT_EQ(row.codeOffset, 0u);
    ASSERT_NE(row.flobject, 0u);
    const uint8_t* flob = GetGlobAddr(kGlobFlobject, static_cast<int>(row.flobject));
    EXPECT_EQ(std::memcmp(flob, "FLOB", 4), 0);
    const uint8_t* room2 = GetGlobAddr(kGlobRoom, 2);
    const uint8_t* obcd = FindBlockHook(MakeId("OBCD"), const_cast<uint8_t*>(room2));
    // A null start continues the previous search, so these reach the second object's blocks, which
    // belong to object 25.
    obcd = FindBlockHook(MakeId("OBCD"), nullptr);  // the second object's
    const uint8_t* obim = FindBlockHook(MakeId("OBIM"), const_cast<uint8_t*>(room2));
    obim = FindBlockHook(MakeId("OBIM"), nullptr);
    // The FLOB glob is an 8-byte header, then a copy of the OBCD block, then a copy of the OBIM
    // block.
    EXPECT_EQ(ReadBigEndianLong(flob + 4), 8 + BlockSize(obcd) + BlockSize(obim));
    EXPECT_EQ(std::memcmp(flob + 8, obcd, BlockSize(obcd)), 0);
    EXPECT_EQ(std::memcmp(flob + 8 + BlockSize(obcd), obim, BlockSize(obim)), 0);

    EXPECT_EQ(GetObjectWhere(25), 4);
    // The offset 8 points past the FLOB header to the copied code.
    EXPECT_EQ(GetObjectCodeOffset(25), 8);
    EXPECT_EQ(GetObjectImageCount(25), 3);
    SetGlobalVar(kVerbVar, 0);
    StartObjectScript(25, 4, 0, 0, 0, nullptr);
    EXPECT_EQ(GetGlobalVar(kVerbVar), 44);

    // A second load of an object that already has a row adds nothing.
    LoadFlObject(25, -1);  // already in the room
    EXPECT_EQ(LocalObjectCount(), 4);
    const uint32_t codeSize = BlockSize(obcd);
    // The copy comes from the flobject, and both addresses are fetched again after the pickup
    // rather than reused.
    PickupObject(25, 2);  // from the flobject's copy (every address fetched again)
    const uint8_t* copy = GetGlobAddr(kGlobInventory, FindInventorySlot(25));
    flob = GetGlobAddr(kGlobFlobject, static_cast<int>(GetObjectRow(4).flobject));
    EXPECT_EQ(std::memcmp(copy, flob + 8, codeSize), 0);
    EXPECT_THAT(FatalMessage([] { LoadFlObject(-5, -1); }), HasSubstr("object -5 out of range(2)"));
    EXPECT_THAT(FatalMessage([] { LoadFlObject(30, -1); }), HasSubstr("Object 30 code not found in room 1"));
}

TEST_F(ObjectsTest, OwnerZeroTakesAFlobjectAndItsCodeOutOfTheRoom) {
    GameBuilder g = Game();
    testkit::ObjectSpec f = Object(25, 0);
    f.verbs = {{1, LoopCode()}};
    g.AddRoom(2, "store").AddObject(f).AddObject(Object(26, 16));
    for (int n : {25, 26}) g.SetObject(n, {0, kOwnerInRoom, 2, 0});
    Start(g);
    LoadFlObject(25, -1);
    LoadFlObject(26, -1);
    ASSERT_EQ(LocalObjectCount(), 5);
    const int glob25 = static_cast<int>(GetObjectRow(4).flobject);
    const int glob26 = static_cast<int>(GetObjectRow(5).flobject);
    StartObjectScript(25, 1, 0, 0, 0, nullptr);
    ASSERT_TRUE(CodeRuns(25, true));
    auto disown = [](int object) {
        ScriptAssembler a;
        a.PushValue(object).PushValue(0).SetOwner();
        RunCode(a);
    };

    // Owner 0 stops the object's code, frees its FLOB glob and zeroes its row's number and glob.
    // The count stays 5 because row 4 is not the last row.
    disown(25);  // not the last row: the count stays
    EXPECT_FALSE(CodeRuns(25, true));
    EXPECT_EQ(GetRawGlobAddr(kGlobFlobject, glob25), nullptr);
    EXPECT_EQ(GetObjectRow(4).number, 0u);
    EXPECT_EQ(GetObjectRow(4).flobject, 0u);
    EXPECT_EQ(LocalObjectCount(), 5);
    EXPECT_EQ(getOwner(25), 0);
    RunScripts();  // nothing runs from the freed glob

    // Row 5 was the last row, so the count drops to 4; the emptied row 4 below it is not counted
    // off.
    disown(26);  // the last row: the count falls by one, over row 5 only
    EXPECT_EQ(GetRawGlobAddr(kGlobFlobject, glob26), nullptr);
    EXPECT_EQ(LocalObjectCount(), 4);
    // An object that came with the room keeps its row when it loses its owner.
    disown(21);  // a room object keeps its row
    EXPECT_EQ(FindLocalObject(21), 2);
    EXPECT_EQ(getOwner(21), 0);
}

TEST_F(ObjectsTest, NewNamesFillTheTableUntilItOverflows) {
    Start(Game());
    auto rename = [](int object, const char* name) {
        ScriptAssembler a;
        a.PushValue(object).PushStringArgument(name).NewNameOf();
        RunCode(a);
    };
    rename(20, "door");
    EXPECT_EQ(NewNameObject(1), 20);
    // Slot 1 is freed and used again, so slot 2 stays empty and the stored text is the new name.
    rename(20, "gate");  // the old name is freed first
    EXPECT_EQ(NewNameObject(1), 20);
    EXPECT_EQ(NewNameObject(2), 0);
    // The name text starts after the array header of its glob.
    EXPECT_STREQ(reinterpret_cast<const char*>(GetGlobAddr(kGlobNewName, 1)) + ArrayHeaderSize(), "gate");
    // Slots 2 up to the table size are filled, so a name for a third object has no room.
    for (int n = 2; n < kNumNewNames; ++n) SetNewNameObject(n, 21);
    EXPECT_THAT(FatalMessage([&] { rename(22, "x"); }),
                HasSubstr("New name of 22 overflows name table (max = 10)"));
    // Object 30 is not in the room.
    EXPECT_THAT(FatalMessage([&] { rename(30, "x"); }), HasSubstr("Can't set name of object 30"));
    // With the highest actor at 25, number 20 counts as an actor, which new-name-of refuses.
    SetGlobalVar(kVarHighestActor, 25);
    EXPECT_THAT(FatalMessage([&] { rename(20, "x"); }),
                HasSubstr("Can't set actor 20 name with new-name-of"));
}

}  // namespace
