// The actor opcodes run by scripts over real actor records: the range
// reports of each opcode, the queries, opcode 157's sub-opcodes on the
// current actor, placing, walking, facing and animating.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "commands/ops_actor.h"
#include "script/scheduler.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/background_loader.h"
#include "store/globs.h"
#include "store/room.h"
#include "testkit/box_set.h"
#include "testkit/costume_builder.h"
#include "testkit/fatal_text.h"
#include "testkit/game_builder.h"
#include "testkit/patterned_globs.h"
#include "testkit/script_assembler.h"
#include "tests/world/builder_game_test.h"
#include "world/actors.h"
#include "world/animation.h"
#include "world/object_state.h"
#include "world/objects.h"
#include "world/room_change.h"
#include "world/talkie_slots.h"
#include "world/walking.h"

namespace {

using testing::HasSubstr;
using testkit::FatalMessage;
using testkit::GameBuilder;
using testkit::Global;
using testkit::ScriptAssembler;

// Base name under which GameBuilder writes the game into the fixture's folder and from which
// StartGame loads it.
constexpr const char* kBase = "actorgame";
// The actor that Command makes current through sub-opcode 197, and the one Rec reads by default.
constexpr int kActor = 5;
// The second actor: a walk target, an actor in another room, and, once the highest actor number
// drops to 5, a number that is read as an object.
constexpr int kOther = 6;
// Global variable that Query's code writes its answer into and that Result reads back.
constexpr int kResult = 160;

// Costume 1: chores 1 to 3 in each direction run limb 0 through blank cels.
testkit::Bytes Costume() {
    testkit::CostumeBuilder c;
    c.Tokens(testkit::Bytes(400, 0));
    for (int chore : {1, 2, 3})
        for (int d = 0; d < 4; ++d)
            c.Sequence(chore * 4 + d, {{0, 2, static_cast<uint16_t>(100 * chore + 10 * d), 4}});
    return c.Build();
}

// Each test calls Start first. The helpers are static so that the case tables' capture-less
// lambdas can call them.
class ActorOpcodesTest : public BuilderGameTest {
protected:
    ActorOpcodesTest() : BuilderGameTest("actorops") {}

    // Room 1 has one box (0, 0)-(639, 479) and object 20 at (300, 200);
    // room 2 is plain.
    void Start() {
        GameBuilder g(kBase, folder);
        testkit::ObjectSpec o;
        o.number = 20;
        o.x = 300;
        o.y = 200;
        o.facing = 1;
        g.AddRoom(1, "yard").AddObject(o).BoxSet(
            {testkit::RectBox(0, 0, 5, 5), testkit::RectBox(0, 0, 639, 479)}, {{}, {}}, true);
        g.AddRoom(2, "shed");
        // Object 20 gets an ownership entry of kOwnerInRoom. Objects 50 and 99, used later as
        // objects that are nowhere, get no entry.
        g.SetObject(20, {0, kOwnerInRoom, 1, 0});
        ScriptAssembler boot;
        // The boot script only ends, so starting the game runs no script code of its own.
        boot.EndScript();
        g.AddScript(1, boot.Finish());
        g.AddGlob(kGlobCostume, 1, Costume());
        // Sound globs 7 and 9 exist so that sub-opcode 78 can queue them for reading ahead.
        testkit::AddPatternedGlobs(g, kGlobSound, "SOUN", {7, 9}, 64);
        StartGame(g, kBase, 2 << 20);
        // Room 1 becomes current before the actors are placed. Actors put there count as in this
        // room, and those later put in room 2 count as elsewhere.
        EnterRoom(1, 0, 0);
        // Numbers up to 10 are actors, larger ones objects.
        SetGlobalVar(kVarHighestActor, 10);
        // Both actors start at (100, 100) in room 1 with costume 1, and every test begins from
        // this state.
        for (int actor : {kActor, kOther}) {
            SetActorCostume(actor, 1);
            PutActor(actor, 100, 100, 1);
        }
    }

    static int32_t Result() { return GetGlobalVar(kResult); }
    // Returns a reference, so a record read after RunCode shows the fields as the code left them.
    static const ActorRecord& Rec(int actor = kActor) { return GetActorRecord(actor); }
    // Runs code that pushes one value; the value.
    static int32_t Query(const std::function<void(ScriptAssembler&)>& push) {
        ScriptAssembler a;
        push(a);
        // WriteVariable pops the value into kResult, so the push must leave exactly one value on
        // the stack.
        a.WriteVariable(Global(kResult));
        RunCode(a);
        return Result();
    }
    // Makes kActor current and runs the sub-opcode with its operands.
    static void Command(int sub, const std::function<void(ScriptAssembler&)>& operands) {
        ScriptAssembler a;
        // Sub-opcode 197 pops kActor before the operands are pushed, so the closing sub-opcode
        // finds only its own operands on the stack.
        a.PushValue(kActor).Op(157, 197);
        operands(a);
        a.Op(157, sub);
        RunCode(a);
    }
};

TEST_F(ActorOpcodesTest, EachOpcodeReportsItsOwnRangeMessage) {
    Start();
    struct Case {
        std::function<void(ScriptAssembler&)> write;
        const char* text;
    };
    const Case cases[] = {
        {[](ScriptAssembler& a) { a.PushValue(62).PushValue(1).PushValue(1).Emit(126); },
         "Actor 62 out of range"},
        {[](ScriptAssembler& a) { a.PushValue(0).PushValue(6).PushValue(0).Emit(125); },
         "Actor 0 out of range"},
        {[](ScriptAssembler& a) { a.PushValue(5).PushValue(0).PushValue(0).Emit(125); },
         "Actor 0 out of range"},
        // The placing opcodes check as PutActor does.
        {[](ScriptAssembler& a) { a.PushValue(62).PushValue(1).PushValue(1).PushValue(1).Emit(127); },
         "PutActor 62 out of range (min 1, max 61)"},
        {[](ScriptAssembler& a) { a.PushValue(0).PushValue(1).PushValue(1).PushValue(255).Emit(127); },
         "PutActor 0 out of range (min 1, max 61)"},
        {[](ScriptAssembler& a) { a.PushValue(0).PushValue(20).PushValue(1).Emit(128); },
         "PutActor 0 out of range (min 1, max 61)"},
        {[](ScriptAssembler& a) { a.PushValue(62).PushValue(1).Emit(130); }, "Actor do anim 62 out of range"},
        {[](ScriptAssembler& a) { a.PushValue(5).PushValue(64 * 4).Emit(130); }, "Illegal chore 256"},
        {[](ScriptAssembler& a) { a.PushValue(62).Op(157, 197); }, "Actor stuff 62 out of range"},
        {[](ScriptAssembler& a) { a.PushValue(0).Op(157, 197); }, "Actor stuff 0 out of range"},
        {[](ScriptAssembler& a) { a.PushValue(0).PushValue(0).PushValue(3).Emit(42); },
         "actor 0 out of range"},
        {[](ScriptAssembler& a) { a.PushValue(5).PushValue(16).PushValue(2).Emit(42); },
         "Limb 16 out of range"},
        {[](ScriptAssembler& a) { a.PushValue(5).PushValue(0).PushValue(9).Emit(42); },
         "Unknown actor property 9"},
        {[](ScriptAssembler& a) { a.PushValue(0).Emit(138); }, "actor(j) 0 out of range"},
        {[](ScriptAssembler& a) { a.PushValue(0).Emit(140); }, "actor(a) 0 out of range"},
        {[](ScriptAssembler& a) { a.PushValue(-3).Emit(143); }, "actor(h) -3 out of range"},
        {[](ScriptAssembler& a) { a.PushValue(62).Emit(144); }, "actor(f) 62 out of range"},
        {[](ScriptAssembler& a) { a.PushValue(62).Emit(145); }, "actor(c) 62 out of range"},
        {[](ScriptAssembler& a) { a.PushValue(-1).Emit(145); }, "actor(c) -1 out of range"},
        {[](ScriptAssembler& a) { a.PushValue(0).Emit(162); }, "actor(i) 0 out of range"},
        {[](ScriptAssembler& a) { a.PushValue(0).Emit(168); }, "actor(g) 0 out of range"},
        {[](ScriptAssembler& a) { a.PushValue(62).Emit(170); }, "actor(i) 62 out of range"},
        {[](ScriptAssembler& a) { a.PushValue(0).Emit(171); }, "actor(b) 0 out of range"},
        {[](ScriptAssembler& a) { a.Emit(134); }, "closest-actor function has been removed"},
        {[](ScriptAssembler& a) {
             // Talkie reference 32 is rejected, while the talkie test below takes reference 3
             // without error.
             a.PushValue(5).Op(157, 197).PushValue(32).PushStringArgument("hi").Op(157, 225);
         },
         "Talkie slot out of range"},
        {[](ScriptAssembler& a) {
             // A list of 33 values overflows the stack list that sub-opcode 78 reads.
             a.PushValue(5).Op(157, 197).PushList(std::vector<int32_t>(33, 1)).Op(157, 78);
         },
         "Too many items in stack list"},
        {[](ScriptAssembler& a) {
             // Sub-opcode 21 already rejects a list of 9 values.
             a.PushValue(5).Op(157, 197).PushList(std::vector<int32_t>(9, 1)).Op(157, 21);
         },
         "Too many items in stack list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Resetting the scheduler before each case keeps the case independent of how the previous
        // one stopped.
        ResetScheduler();
        ScriptAssembler a;
        c.write(a);
        // HasSubstr rather than equality lets the fatal text carry more than the expected words.
        EXPECT_THAT(FatalMessage([&] { RunCode(a); }), HasSubstr(c.text));
    }
}

TEST_F(ActorOpcodesTest, QueriesAnswerFromTheRecordAndObjectsPastVariableTen) {
    Start();
    // The queries below read these fields back unchanged, which shows that those opcodes answer
    // from the record.
    ActorRecord& a = MutableActorRecord(kActor);
    a.elevation = -7;
    a.width = 33;
    a.scaleX = 128;
    a.animCounter = 9;
    a.animDelay = 4;
    a.layer = -2;
    a.facing = 3;
    a.walkState = kWalkMoving;
    SetActorVar(kActor, 2, 1234);
    // kOther moves to room 2 at (70, 80) for the cases that query an actor elsewhere.
    PutActor(kOther, 70, 80, 2);
    int32_t wx = 0, wy = 0, objectFacing = -1;
    // A return of 0 is taken as success. objectFacing then holds the facing that opcode 143 must
    // answer for object 20.
    ASSERT_EQ(GetObjectWalkTo(20, &wx, &wy, &objectFacing), 0);
    struct Case {
        int opcode;
        std::vector<int32_t> operands;
        int32_t expected;
    };
    const Case cases[] = {
        {138, {kActor}, kWalkMoving},
        {140, {kActor}, 1},
        {141, {kActor}, Rec().x},
        {142, {kActor}, Rec().y},
        {143, {kActor}, 3},
        {144, {kActor}, Rec().box},
        {145, {kActor}, 1},
        {145, {0}, 0},  // actor 0 is accepted
        {162, {kActor}, -7},
        {168, {kActor}, 33},
        {170, {kActor}, 128},
        {171, {kActor}, 9},
        {210, {kActor, 2}, 1234},
        {42, {kActor, 0, 3}, 4},
        {42, {kActor, 0, 5}, -2},
        {42, {kActor, 0, 2}, static_cast<int32_t>(Rec().limbs.sequence[0])},
        // Object 20 lies past variable 10: its walk-to facing.
        {143, {20}, objectFacing},
        {141, {99}, -1},  // an object that is nowhere
        // An actor in another room still answers its position.
        {141, {kOther}, 70},
        {142, {kOther}, 80},
        // Distances scale by the actors' mean scale: 100 pixels at scale 128
        // are 100 x 255 / 191; an actor in another room has none.
        {198, {kActor, Rec().x + 100, Rec().y}, 133},
        {198, {kOther, 0, 0}, -1},
    };
    for (const Case& c : cases) {
        // The trace names the opcode and its first operand, since several cases share an opcode.
        SCOPED_TRACE(std::to_string(c.opcode) + " " + std::to_string(c.operands[0]));
        EXPECT_EQ(Query([&](ScriptAssembler& s) {
                      // Operands are pushed in table order, so the last entry is on top of the
                      // stack when the opcode runs.
                      for (int32_t v : c.operands) s.PushValue(v);
                      s.Emit(c.opcode);
                  }),
                  c.expected);
    }
    // Below variable 10 a number is an actor; lowering it makes 20 an object
    // and 6 too.
    SetGlobalVar(kVarHighestActor, 5);
    // With the highest actor number at 5, kOther (6) is read as an object, and opcode 140 answers
    // 0 for it.
    EXPECT_EQ(Query([](ScriptAssembler& s) { s.PushValue(kOther).Emit(140); }), 0);
}

TEST_F(ActorOpcodesTest, CommandSubOpcodesConfigureTheCurrentActor) {
    Start();
    using Push = std::function<void(ScriptAssembler&)>;
    // The vector is captured by value, so each case's closure owns its operands after the table is
    // built.
    auto values = [](std::vector<int32_t> v) -> Push {
        return [v](ScriptAssembler& a) {
            for (int32_t x : v) a.PushValue(x);
        };
    };
    struct Case {
        int sub;
        Push operands;
        std::function<bool()> check;
    };
    const Case cases[] = {
        {76, values({0}), [] { return Rec().costume == 0; }},
        {76, values({1}), [] { return Rec().costume == 1; }},
        {77, values({6, 3}), [] { return Rec().walkSpeedX == 6 && Rec().walkSpeedY == 3; }},
        {79, values({9}), [] { return Rec().chores[kChoreWalk] == 9; }},
        {80, values({11, 12}),
         [] { return Rec().chores[kChoreTalkStart] == 11 && Rec().chores[kChoreTalkStop] == 12; }},
        {81, values({13}), [] { return Rec().chores[kChoreStand] == 13; }},
        {89, values({14}), [] { return Rec().chores[kChoreInit] == 14; }},
        {85, values({}),
         [] {
             // Sub-opcode 85 takes no operands, and afterwards the first five chore entries hold 1
             // to 5.
             const uint8_t* c = Rec().chores;
             return c[0] == 1 && c[1] == 2 && c[2] == 3 && c[3] == 4 && c[4] == 5;
         }},
        {84, values({0x1FFFE}), [] { return Rec().elevation == -2 && Rec().redraw == 1; }},
        {91, values({40}), [] { return Rec().width == 40; }},
        {92, values({0x180}), [] { return Rec().scaleX == 0x80 && Rec().scaleY == 0x80; }},
        {94, values({3}), [] { return Rec().forcedZPlane == 3; }},
        {93, values({}), [] { return Rec().forcedZPlane == 0; }},
        {95, values({}), [] { return Rec().ignoreBoxes == 1; }},
        {96, values({}), [] { return Rec().ignoreBoxes == 0; }},
        {97, values({6}), [] { return Rec().animDelay == 6 && Rec().animCounter == 0; }},
        {98, values({0}), [] { return Rec().shadowImage == 0; }},
        {99, values({-10, -90}), [] { return Rec().talkX == -10 && Rec().talkY == -90; }},
        {156, values({4}), [] { return Rec().talkCharset == 4; }},
        {198, values({3, 77}), [] { return GetActorVar(kActor, 3) == 77; }},
        {215, values({}), [] { return Rec().facingLocked == 1; }},
        {216, values({}), [] { return Rec().facingLocked == 0; }},
        {219, values({}), [] { return Rec().drawIntoBackground == 0 && Rec().redraw == 1; }},
        {21,
         [](ScriptAssembler& a) {
             // 131 is 3 with bit 128 set. The check expects user condition 3 on and condition 2
             // off afterwards.
             a.PushList({2, 128 | 3});
         },
         [] { return GetActorUserCondition(kActor, 3) == 1 && GetActorUserCondition(kActor, 2) == 0; }},
        {24, values({2}), [] { return Rec().talkConditionHeld == 1; }},
        {43, values({-4}), [] { return Rec().layer == -4; }},
        {65, values({200, 150}), [] { return Rec().x == 200 && Rec().y == 150 && Rec().room == 1; }},
        {78,
         [](ScriptAssembler& a) {
             // The zero in the middle is stored as sound slot 1. Only 7 and 9 are checked in the
             // read-ahead queue.
             a.PushList({7, 0, 9});
         },
         // The sounds are queued for reading ahead.
         [] {
             return Rec().sounds[0] == 7 && Rec().sounds[1] == 0 && Rec().sounds[2] == 9 &&
                    QL_IsGlobInQueue(kGlobSound, 7) && QL_IsGlobInQueue(kGlobSound, 9);
         }},
        {67, values({1, 2, 3, 4}),
         [] {
             // The four pushed values land in left, top, right and bottom, in push order.
             const Rect& r = Rec().clip;
             return r.left == 1 && r.top == 2 && r.right == 3 && r.bottom == 4;
         }},
        {86, values({3, 4}), [] { return Rec().colourOverrides[3] >= 0 && Rec().redraw == 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sub);
        // Clearing redraw first means that a redraw of 1 in a check was set by this sub-opcode
        // alone.
        MutableActorRecord(kActor).redraw = 0;
        Command(c.sub, c.operands);
        EXPECT_TRUE(c.check());
        // A stack depth of 0 shows that each sub-opcode took exactly the operands its case pushed.
        EXPECT_EQ(GetStackDepth(), 0);
    }
    // 64 sets the default rectangle for all actors.
    Command(64, values({5, 6, 7, 8}));
    const Rect d = GetDefaultActorClipRect();
    // The sum checks all four edges together, and the next two checks pin down their order.
    EXPECT_EQ(d.left + d.top + d.right + d.bottom, 5 + 6 + 7 + 8);
    EXPECT_EQ(d.left, 5);
    EXPECT_EQ(d.bottom, 8);

    // The current actor stays across scripts and frames.
    EngineFrame(1);
    ScriptAssembler later;
    later.PushValue(55).Op(157, 91);
    RunCode(later);
    EXPECT_EQ(CurrentCommandActor(), kActor);
    EXPECT_EQ(Rec().width, 55);

    // 82 takes three values and 63 one; the value pushed first stays.
    ScriptAssembler ignored;
    // 82 pops 1, 2 and 3, and 63 pops 4. That leaves 99 on the stack for WriteVariable to store.
    ignored.PushValue(99).PushValue(1).PushValue(2).PushValue(3).Op(157, 82).PushValue(4).Op(157, 63);
    ignored.WriteVariable(Global(kResult));
    RunCode(ignored);
    EXPECT_EQ(Result(), 99);
    EXPECT_EQ(GetStackDepth(), 0);
}

TEST_F(ActorOpcodesTest, NamesAndTalkieSlotsComeFromTheStringStack) {
    Start();
    Command(88, [](ScriptAssembler& a) { a.PushStringArgument("Bertram"); });
    const uint8_t* glob = GetGlobAddr(kGlobActorName, kActor);
    ASSERT_NE(glob, nullptr);
    // Only the first 36 bytes of the name glob are searched for the name.
    EXPECT_NE(std::string(reinterpret_cast<const char*>(glob), 29 + 7).find("Bertram"), std::string::npos);

    // The talk colour is set before the call so that the check below can see it copied into the
    // slot.
    MutableActorRecord(kActor).talkColour = 12;
    Command(225, [](ScriptAssembler& a) { a.PushValue(3).PushStringArgument("first"); });
    // talkieRefs[3] holds the slot index given to reference 3, and it is asserted non-negative
    // before being used as one.
    const int first = Rec().talkieRefs[3];
    ASSERT_GE(first, 0);
    EXPECT_STREQ(GetTalkieSlot(first).text, "first");
    EXPECT_EQ(GetTalkieSlot(first).talkColour, 12u);
    // Taking the reference again frees its old slot first.
    Command(225, [](ScriptAssembler& a) { a.PushValue(3).PushStringArgument("second"); });
    // The second call gets the same slot index, so the freed slot is the one handed out again.
    EXPECT_EQ(Rec().talkieRefs[3], first);
    EXPECT_STREQ(GetTalkieSlot(first).text, "second");
}

TEST_F(ActorOpcodesTest, PlacingKeepsOrStoresTheRoom) {
    Start();
    struct Case {
        const char* what;
        int32_t room;
        uint32_t recordRoom;
    };
    // Room 255 leaves the record's room at 1, 0 stores no room, and a real room number is stored
    // as given. The last case returns the actor to room 1.
    for (const Case& c : {Case{"255 keeps the room", 255, 1}, Case{"0 puts it in no room", 0, 0},
                          Case{"another room", 2, 2}, Case{"back", 1, 1}}) {
        SCOPED_TRACE(c.what);
        ScriptAssembler a;
        // Pushes actor, x, y and room, in that order, for opcode 127.
        a.PushValue(kActor).PushValue(120).PushValue(130).PushValue(c.room).Emit(127);
        RunCode(a);
        EXPECT_EQ(Rec().room, c.recordRoom);
        EXPECT_EQ(Rec().x, 120);
        // The actor is shown only when its stored room is room 1, the current room.
        EXPECT_EQ(Rec().shown != 0, c.recordRoom == 1);
    }
    // At an object: its walk-to point; at one that is nowhere (160, 120).
    ScriptAssembler at;
    // 20 is above the highest actor number, 10, so opcode 128 reads it as an object. 255 keeps the
    // room, as it does with 127.
    at.PushValue(kActor).PushValue(20).PushValue(255).Emit(128);
    RunCode(at);
    int32_t wx = 0, wy = 0, facing = 0;
    ASSERT_EQ(GetObjectWalkTo(20, &wx, &wy, &facing), 0);
    EXPECT_EQ(Rec().x, wx);
    EXPECT_EQ(Rec().y, wy);
    ScriptAssembler nowhere;
    // Object 50 has no entry, and the actor is placed at the fixed point (160, 120) rather than
    // the opcode failing.
    nowhere.PushValue(kActor).PushValue(50).PushValue(1).Emit(128);
    RunCode(nowhere);
    EXPECT_EQ(Rec().x, 160);
    EXPECT_EQ(Rec().y, 120);
}

TEST_F(ActorOpcodesTest, WalkingToActorsAndObjectsAndFacing) {
    Start();
    // kOther stands in room 1 at (300, 200) and kActor at (100, 100), so kActor approaches from
    // the left.
    PutActor(kOther, 300, 200, 1);
    MutableActorRecord(kOther).width = 40;
    MutableActorRecord(kOther).scaleX = 255;
    // From the left, distance 0: 40 + 20 short of the target.
    ScriptAssembler toActor;
    toActor.PushValue(kActor).PushValue(kOther).PushValue(0).Emit(125);
    RunCode(toActor);
    // A nonzero walk state shows that the walk began. Only its destination is checked, not the
    // path.
    EXPECT_NE(Rec().walkState, 0);
    EXPECT_EQ(Rec().walk.destinationX, 240);
    EXPECT_EQ(Rec().walk.destinationY, 200);

    // A target in another room: nothing.
    PutActor(kActor, 100, 100, 1);
    PutActor(kOther, 300, 200, 2);
    ScriptAssembler away;
    away.PushValue(kActor).PushValue(kOther).PushValue(10).Emit(125);
    RunCode(away);
    EXPECT_EQ(Rec().walkState, 0);

    // To an object: its walk-to point.
    ScriptAssembler toObject;
    // 20 is above the highest actor number, so opcode 125 walks to the object rather than to an
    // actor.
    toObject.PushValue(kActor).PushValue(20).PushValue(0).Emit(125);
    RunCode(toObject);
    int32_t wx = 0, wy = 0, facing = 0;
    ASSERT_EQ(GetObjectWalkTo(20, &wx, &wy, &facing), 0);
    EXPECT_EQ(Rec().walk.destinationX, wx);
    EXPECT_EQ(Rec().walk.destinationY, wy);

    // Plain walk, then facing: the actor left of object 20 turns right.
    ScriptAssembler walk;
    // Opcode 126 takes a point, so x 50 is stored directly as the destination.
    walk.PushValue(kActor).PushValue(50).PushValue(60).Emit(126);
    RunCode(walk);
    EXPECT_EQ(Rec().walk.destinationX, 50);
    // The actor is placed at x 100 facing left, to the left of object 20, whose x is 300.
    PutActor(kActor, 100, 100, 1);
    MutableActorRecord(kActor).facing = kDirectionLeft;
    ScriptAssembler face;
    face.PushValue(kActor).PushValue(20).Emit(129);
    RunCode(face);
    // The check reads turnTarget, not facing: opcode 129 records the direction to turn to.
    EXPECT_EQ(Rec().turnTarget, kDirectionRight);
}

TEST_F(ActorOpcodesTest, AnimateStandsTurnsOrPlaysAChore) {
    Start();
    // Pushes kActor and the value for opcode 130. The value is a chore times 4 plus a direction.
    auto animate = [](int32_t value) {
        ScriptAssembler a;
        a.PushValue(kActor).PushValue(value).Emit(130);
        RunCode(a);
    };
    // 249 (62 x 4 + 1) in another room only sets the facing.
    PutActor(kActor, 100, 100, 2);
    MutableActorRecord(kActor).facing = kDirectionLeft;
    // Kept to show that no chore starts on the limb while the actor is elsewhere.
    const uint32_t before = Rec().limbs.sequence[0];
    animate(249);
    EXPECT_EQ(Rec().facing, kDirectionRight);
    EXPECT_EQ(Rec().limbs.sequence[0], before);
    // 247 (61 x 4 + 3) elsewhere sets the facing too.
    animate(247);
    EXPECT_EQ(Rec().facing, kDirectionUp);

    PutActor(kActor, 100, 100, 1);
    MutableActorRecord(kActor).facing = kDirectionDown;
    animate(2);  // chore 2 in the facing
    // 2 x 4 + kDirectionDown follows the numbering Costume uses, so chore 2 was played in the
    // current facing.
    EXPECT_EQ(Rec().limbs.sequence[0], 2u * 4 + kDirectionDown);
    MutableActorRecord(kActor).walkState = kWalkMoving;
    // 252 is 63 x 4, the stand case. It stops the walk and plays chore 3 in the current facing.
    animate(63 * 4);  // stand
    EXPECT_EQ(Rec().walkState, 0);
    EXPECT_EQ(Rec().limbs.sequence[0], 3u * 4 + kDirectionDown);
    // In the current room, 61 x 4 plus a direction sets turnTarget to that direction.
    animate(61 * 4 + kDirectionUp);  // turn
    EXPECT_EQ(Rec().turnTarget, kDirectionUp);
}

}  // namespace
