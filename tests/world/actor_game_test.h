// Fixture of the actor tests: a game of three rooms (room 1 with a door
// object, room 3 with walk boxes and a scale table), three costumes and two
// images, started by the engine as the main window starts it.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "store/globs.h"
#include "store/room.h"
#include "testkit/box_set.h"
#include "testkit/costume_builder.h"
#include "testkit/game_builder.h"
#include "testkit/script_assembler.h"
#include "tests/world/builder_game_test.h"
#include "world/actors.h"
#include "world/room_change.h"

class ActorsTest : public BuilderGameTest {
protected:
    using Bytes = testkit::Bytes;

    static constexpr const char* kBase = "actorgame";
    static constexpr int kActor = 3;
    static constexpr int kOther = 4;
    // Object 20 stands in room 1; its walk-to point is (40, 96) facing 2.
    static constexpr int kDoor = 20;
    static constexpr int32_t kDoorX = 40, kDoorY = 96;

    ActorsTest() : BuilderGameTest("actors") {}

    // Costume 1: chore c in direction d gives limb 0 a looping run at
    // 100 c + 10 d of length 4; the stand chore (3) also runs limb 2; chore 6
    // stops limb 0, hides limb 3, shows limb 4 and runs limb 5 as a script.
    static uint16_t RunStart(int chore, int direction) {
        return static_cast<uint16_t>(100 * chore + 10 * direction);
    }

    static Bytes PlainCostume() {
        testkit::CostumeBuilder c;
        for (int d = 0; d < 4; ++d) {
            for (int chore : {1, 2, 7}) c.Sequence(chore * 4 + d, {{0, 2, RunStart(chore, d), 4}});
            c.Sequence(3 * 4 + d, {{0, 2, RunStart(3, d), 4}, {2, 3, RunStart(3, d), 2}});
            c.Sequence(6 * 4 + d, {{0, 1}, {3, 4}, {4, 5}, {5, 6, RunStart(6, d), 7}});
        }
        return c.Build();
    }

    // Costume 2: chore 1 with frame and condition tables for its starts; chore
    // 2 starts a run that "AKSF" lacks, chore 3 one that "AKST" lacks, chore 4
    // stops a limb while "AKST" has no entry for start 0.
    static Bytes TabledCostume() {
        testkit::CostumeBuilder c;
        c.Sequence(4, {{0, 2, 40, 4}, {1, 3, 50, 2}});
        c.Sequence(8, {{0, 2, 60, 4}});
        c.Sequence(12, {{0, 2, 70, 4}});
        c.Sequence(16, {{0, 1}});
        c.FrameTables({{40, 6, 3}, {50, 12, 1}, {70, 0, 0}});
        c.ConditionTables({{40, 16}, {50, 24}, {60, 0}});
        return c.Build();
    }

    // Costume 3: entry 4 names an offset past "AKCH", entry 8 a record whose
    // limb list runs past it, entry 12 has offset 0; the table holds 13 offsets
    // while the header counts 16 entries.
    static Bytes DamagedCostume() {
        testkit::CostumeBuilder c;
        c.SequenceOffset(4, 0x4000);
        c.Sequence(12, {});
        c.SequenceOffset(12, 0);
        Bytes akch = c.ChoreTable();
        // Entry 8: a mask naming limb 0 and nothing after it.
        const uint16_t at = static_cast<uint16_t>(akch.size());
        akch.push_back(0x00);
        akch.push_back(0x80);
        akch[16] = static_cast<uint8_t>(at);
        akch[17] = static_cast<uint8_t>(at >> 8);
        return testkit::MakeContainer(
            "AKOS", {testkit::MakeBlock("AKHD", Bytes{0, 0, 0, 0, 16, 0, 0, 0, 1, 0}),
                     testkit::MakeBlock("AKPL", Bytes{0, 1}), testkit::MakeBlock("AKCH", akch),
                     testkit::MakeBlock("AKSQ", Bytes(8, 0))});
    }

    // Room 3's boxes: 1 on depth plane 2 at scale 128; 2 on plane 1 with a
    // direction mode, scaled by table 1 (50 at row 100 to 150 at row 300);
    // 3 names table 4, which the room lacks; 4 has a scale of 300.
    static std::vector<testkit::BoxSpec> YardBoxes() {
        testkit::BoxSpec one = testkit::RectBox(100, 100, 200, 200);
        one.mask = 2;
        one.scale = 128;
        testkit::BoxSpec two = testkit::RectBox(300, 100, 400, 300);
        two.mask = 1;
        two.flags = 1;
        two.scale = 0x8000;
        testkit::BoxSpec three = testkit::RectBox(500, 100, 600, 200);
        three.scale = 0x8003;
        testkit::BoxSpec four = testkit::RectBox(0, 300, 100, 470);
        four.scale = 300;
        return {testkit::RectBox(0, 0, 10, 10), one, two, three, four};
    }

    // Images: 1 with a shade table, 2 without.
    static Bytes Image(bool shade) {
        std::vector<Bytes> children = {testkit::MakeBlock("WIZH", Bytes(12, 0))};
        if (shade) children.push_back(testkit::MakeBlock("XMAP", Bytes(65536, 0)));
        return testkit::MakeContainer("AWIZ", children);
    }

    testkit::GameBuilder Game() {
        testkit::GameBuilder g(kBase, folder);
        testkit::ObjectSpec door;
        door.number = kDoor;
        door.x = kDoorX;
        door.y = kDoorY;
        door.facing = 2;
        g.AddRoom(1, "lobby").AddObject(door);
        g.AddRoom(2, "hall");
        g.AddRoom(3, "yard").BoxSet(YardBoxes(), {{}, {}, {}, {}, {}}).ScaleTables({{50, 100, 150, 300}});
        testkit::ScriptAssembler boot;
        boot.EndScript();
        g.AddScript(1, boot.Finish());
        g.AddGlob(kGlobCostume, 1, PlainCostume());
        g.AddGlob(kGlobCostume, 2, TabledCostume());
        g.AddGlob(kGlobCostume, 3, DamagedCostume());
        g.AddGlob(kGlobImages, 1, Image(true));
        g.AddGlob(kGlobImages, 2, Image(false));
        return g;
    }

    void Start() { Start(Game()); }
    void Start(const testkit::GameBuilder& g) { StartGame(g, kBase, 2 << 20); }

    // The actor in room 1, shown, wearing the costume.
    static void PutInRoomOne(int actor, int costume) {
        if (CurrentRoom() != 1) EnterRoom(1, 0, 0);
        SetActorCostume(actor, costume);
        PutActor(actor, 100, 200, 1);
    }

    static const ActorRecord& Rec(int actor) { return GetActorRecord(actor); }
    static ActorRecord& Mut(int actor) { return MutableActorRecord(actor); }
};
