// The room, polygon, palette and drawing opcodes run by scripts in a room:
// camera limits, the band layout, the current and the script palettes and
// their hand-over, boxes, lines, pixels and the seed fill, save and load
// requests and the frame's answer, the fade type, the object order and the
// fatal reports.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "devices/display.h"
#include "gfx/palettes.h"
#include "gfx/polygons.h"
#include "gfx/virtual_screens.h"
#include "platform/win_path.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/save_request.h"
#include "testkit/box_set.h"
#include "testkit/fatal_text.h"
#include "testkit/game_builder.h"
#include "testkit/script_assembler.h"
#include "tests/world/builder_game_test.h"
#include "world/actors.h"
#include "world/camera.h"
#include "world/object_state.h"
#include "world/objects.h"
#include "world/room_change.h"

namespace {

using testing::HasSubstr;
using testkit::FatalMessage;
using testkit::GameBuilder;
using testkit::Global;
using testkit::ScriptAssembler;

// The game name used to build and start the room game.
constexpr const char* kBase = "roomopsgame";
// Global variables that the scripts write their answers into; kResult + 2 and kResult + 3 are also
// used.
constexpr int kResult = 160;
constexpr int kResult2 = 161;
// The script palette that the edit tests select and read.
constexpr int kScriptPalette = 2;

class RoomOpcodesTest : public BuilderGameTest {
protected:
    RoomOpcodesTest() : BuilderGameTest("roomops") {}

    // Room 1 is 960 pixels wide and holds objects 20 and 21; its box 1 is
    // (0, 0)-(400, 479).
    void Start(BuildId build = BuildId::k99r) {
        // The build is selected before the game is built, so each build the seed-fill test names
        // gets its own game.
        SelectBuild(build);
        GameBuilder g(kBase, folder);
        testkit::ObjectSpec a;
        a.number = 20;
        testkit::ObjectSpec b = a;
        b.number = 21;
        g.AddRoom(1, "hall").Size(960, 480).AddObject(a).AddObject(b).BoxSet(
            {testkit::RectBox(0, 0, 5, 5), testkit::RectBox(0, 0, 400, 479)}, {{}, {}}, true);
        ScriptAssembler boot;
        boot.EndScript();
        g.AddScript(1, boot.Finish());
        // Both objects are given owner kOwnerInRoom.
        for (int n : {20, 21}) g.SetObject(n, {0, kOwnerInRoom, 1, 0});
        StartGame(g, kBase, 2 << 20);
        EnterRoom(1, 0, 0);
    }

    static int32_t Result() { return GetGlobalVar(kResult); }
    static int32_t Result2() { return GetGlobalVar(kResult2); }
    // The screen-0 pixel at (x, y) of the band.
    static uint8_t ScreenAt(int x, int y) { return ScreenPixels(0)[y * 640 + x]; }
};

TEST_F(RoomOpcodesTest, CameraLimitsAreHeldHalfAScreenInsideTheRoom) {
    Start();
    struct Case {
        int min, max;
        int storedMin, storedMax;
    };
    // The room is 960 wide: a max of 2000 becomes 960 - 160 = 800 and a min below 160 becomes 160,
    // while 300 and 500 fall inside and are kept.
    for (const Case c : {Case{0, 2000, 160, 800}, Case{300, 500, 300, 500}, Case{-5, 160, 160, 160}}) {
        SCOPED_TRACE(c.min);
        ScriptAssembler a;
        // The min is pushed before the max.
        a.PushValue(c.min).PushValue(c.max).Op(156, 172);
        RunCode(a);
        EXPECT_EQ(GetGlobalVar(kVarCameraMin), c.storedMin);
        EXPECT_EQ(GetGlobalVar(kVarCameraMax), c.storedMax);
    }
}

TEST_F(RoomOpcodesTest, ScriptPalettesAreEditedOnlyWhileOneIsSelected) {
    Start();
    // Reads channel c of a slot in script palette 2.
    auto component = [](int slot, int c) { return GetPaletteSlotComponent(kScriptPalette, slot, c); };
    // Before any selection the edit takes its operands and changes nothing.
    ScriptAssembler before;
    // With no palette selected, the edit of slots 3 to 5 still pops its five operands; the 77
    // written afterwards and the empty stack show nothing was left behind.
    before.PushValue(3).PushValue(5).PushValue(10).PushValue(20).PushValue(30).Op(158, 66);
    before.PushValue(77).WriteVariable(Global(kResult));
    RunCode(before);
    EXPECT_EQ(component(4, 0), 0);
    EXPECT_EQ(Result(), 77);
    EXPECT_EQ(GetStackDepth(), 0);

    ScriptAssembler edit;
    // Sub-opcode 57 selects script palette 2 for editing.
    edit.PushValue(kScriptPalette).Op(158, 57);
    edit.PushValue(3).PushValue(5).PushValue(10).PushValue(20).PushValue(30).Op(158, 66);
    edit.PushValue(9).PushValue(8).PushValue(1).PushValue(2).PushValue(3).Op(158, 66);  // from > to: none
    // Reads channel 1 of slot 4, which the edit set to 20.
    edit.PushValue(kScriptPalette).PushValue(4).PushValue(1).Op(148, 52).WriteVariable(Global(kResult));
    edit.PushValue(10).PushValue(20).PushValue(30).PushValue(kScriptPalette).PushValue(0).PushValue(9);
    // Over slots 0 to 9 the answer is 3, the first slot holding 10, 20, 30.
    edit.Op(148, 45).WriteVariable(Global(kResult2));
    RunCode(edit);
    EXPECT_EQ(component(3, 0), 10);
    EXPECT_EQ(component(5, 2), 30);
    // Slots 6 and 8 stay 0: the first edit stopped at 5 and the second wrote nothing.
    EXPECT_EQ(component(6, 0), 0);
    EXPECT_EQ(component(8, 0), 0);
    EXPECT_EQ(Result(), 20);
    EXPECT_EQ(Result2(), 3);

    // Slots from the current palette take their colour and its number; the
    // deselect ends the editing.
    ScriptAssembler fromCurrent;
    // The result reads back 200 as slot 7's colour number, and the slot takes current-palette
    // colour 200's channels.
    fromCurrent.PushValue(7).PushValue(7).PushValue(0x100 | 200).Op(158, 70);
    fromCurrent.PushValue(kScriptPalette).PushValue(7).Op(148, 66).WriteVariable(Global(kResult));
    // Sub-opcode 255 deselects the palette, so the edit of slot 1 that follows leaves it at 0.
    fromCurrent.Op(158, 255).PushValue(1).PushValue(1).PushValue(99).PushValue(99).PushValue(99).Op(158, 66);
    RunCode(fromCurrent);
    EXPECT_EQ(Result(), 200);
    EXPECT_EQ(component(7, 1), GetCurrentPaletteComponent(200, 1));
    EXPECT_EQ(component(1, 0), 0);

    // Raw sub-opcode 3 is fatal under both 158 and 148.
    for (int op : {158, 148}) {
        ScriptAssembler bad;
        bad.Byte(op).Byte(3);
        EXPECT_THAT(FatalMessage([&] { RunCode(bad); }), HasSubstr("Unknown sub-opcode 3"));
    }
}

TEST_F(RoomOpcodesTest, TheCurrentPaletteChangesAreHandedOverOnceByTheNextFrame) {
    Start();
    // A frame runs first, so the count starts from a settled state.
    EngineFrame(1);
    const int handOvers = DisplayPaletteHandOvers();
    ScriptAssembler a;
    a.PushValue(40).PushValue(50).PushValue(60).PushValue(20).Op(156, 175);  // colour 20
    a.PushValue(21).PushValue(20).Op(156, 220);                              // 21 := 20
    a.PushValue(255).PushValue(255).PushValue(0).PushValue(30).PushValue(30).Op(156, 182);
    a.PushValue(0).PushValue(31).PushValue(31).Op(156, 179);
    // Reads channel 1 of colour 21, the 50 copied from colour 20.
    a.PushValue(21).PushValue(1).Op(148, 132).WriteVariable(Global(kResult));
    RunCode(a);
    EXPECT_EQ(Result(), 50);
    // Running the script alone hands nothing over.
    EXPECT_EQ(DisplayPaletteHandOvers(), handOvers);

    EngineFrame(1);
    EngineFrame(1);
    // Two frames add exactly one hand-over, carrying every change at once.
    EXPECT_EQ(DisplayPaletteHandOvers(), handOvers + 1);
    const uint8_t* shown = LastDisplayPalette();
    const uint8_t* current = GetCurrentPalette();
    // Each colour takes three bytes in the shown palette.
    EXPECT_EQ(shown[3 * 21 + 1], 50);
    EXPECT_EQ(shown[3 * 30 + 2], 0);
    EXPECT_EQ(shown[3 * 30 + 0], current[3 * 30 + 0]);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(shown[3 * 31 + c], 0);
}

TEST_F(RoomOpcodesTest, BoxesLinesAndPixelsDrawOnTheBands) {
    Start();
    // Screen 0 moves down to row 100; screen 1 takes rows 0..99.
    ScriptAssembler layout;
    layout.PushValue(100).PushValue(0).Op(156, 174);
    RunCode(layout);
    EXPECT_EQ(GetVirtualScreen(0).top, 100u);
    EXPECT_EQ(GetVirtualScreen(1).height, 100u);

    ScriptAssembler draw;
    // A box from (0, 10) to (3, 11) in colour 7; rows 10 and 11 now lie in screen 1, the top band.
    draw.PushValue(0).PushValue(10).PushValue(3).PushValue(11).PushValue(7).DrawBox();
    draw.PushValue(0).PushValue(10).PushValue(1).PushValue(10).PushValue(256).DrawBox();
    // A line along room row 300, which falls at row 300 - 100 = 200 of screen 0 after the layout
    // change.
    draw.PushValue(0).PushValue(300).PushValue(3).PushValue(300).PushValue(9).PushValue(2).Op(224, 1);
    draw.PushValue(1).PushValue(300).Op(225, 219).WriteVariable(Global(kResult));
    draw.PushValue(2).PushValue(300).Op(225, 219).WriteVariable(Global(kResult2));
    RunCode(draw);
    EXPECT_EQ(ScreenPixels(1)[10 * 640 + 1], 0);
    EXPECT_EQ(ScreenPixels(1)[11 * 640 + 3], 7);
    EXPECT_EQ(Result(), 9);
    EXPECT_EQ(Result2(), 0);
    for (int x : {0, 1, 3}) EXPECT_EQ(ScreenAt(x, 200), 9) << x;

    // Sub-opcode 220 takes and gives nothing; 218 reads the background; a
    // pixel off the screen reads -1.
    ScriptAssembler read;
    // Sub-opcode 218 reads the background at (1, 300), and x = 640 lies off the 640-wide screen.
    read.PushValue(1).PushValue(300).Op(225, 218).PushValue(640).PushValue(300).Op(225, 219);
    // The writes pop from the top: 6 into kResult, 5 into kResult2, then -1 and the background
    // pixel into kResult + 3 and kResult + 2.
    read.PushValue(5)
        .PushValue(6)
        .Op(225, 220)
        .WriteVariable(Global(kResult))
        .WriteVariable(Global(kResult2));
    read.WriteVariable(Global(kResult + 2)).WriteVariable(Global(kResult + 3));
    RunCode(read);
    EXPECT_EQ(Result(), 6);
    EXPECT_EQ(Result2(), 5);
    EXPECT_EQ(GetGlobalVar(kResult + 2), -1);
    // Room row 300 is row 200 of screen 0's background.
    EXPECT_EQ(GetGlobalVar(kResult + 3), ScreenBackground(0)[200 * 640 + 1]);

    struct Fatal {
        const char* text;
        void (*write)(ScriptAssembler&);
    };
    const Fatal fatal[] = {
        {"Special colors only to main window",
         [](ScriptAssembler& a) {
             // The same box in colour 300 lies in screen 1 and is fatal.
             a.PushValue(0).PushValue(10).PushValue(3).PushValue(11).PushValue(300).DrawBox();
         }},
        {"set-box-path not implemented in this version", [](ScriptAssembler& a) { a.SetBoxPath(); }},
    };
    for (const Fatal& f : fatal) {
        SCOPED_TRACE(f.text);
        ScriptAssembler code;
        f.write(code);
        EXPECT_THAT(FatalMessage([&] { RunCode(code); }), HasSubstr(f.text));
    }
}

// A square wall at (10..20, 10..20) of the band; the fill script builds its
// record and fills inside.
ScriptAssembler FillInside(int colour) {
    // The bounds span the whole 640 by 480 band, and the seed point (15, 15) lies inside the wall
    // that DrawWall draws.
    ScriptAssembler a;
    a.Op(47, 57).PushValue(0).PushValue(0).PushValue(639).PushValue(479).Op(47, 67);
    a.PushValue(15).PushValue(15).Op(47, 65).PushValue(colour).Op(47, 66).PushValue(4).Op(47, 54).Op(47, 255);
    return a;
}

// Writes 1 on the border of the 11 by 11 square and 0 inside it, leaving one 9 by 9 region of 0s.
void DrawWall() {
    for (int y = 10; y <= 20; ++y)
        for (int x = 10; x <= 20; ++x)
            ScreenPixels(0)[y * 640 + x] = y == 10 || y == 20 || x == 10 || x == 20;
}

TEST_F(RoomOpcodesTest, FloodFillOpcodeFillsTheRegionOfItsPoint) {
    Start();
    DrawWall();
    const uint8_t outside = ScreenAt(21, 21);
    // The flag starts at 7, so the 1 afterwards can only be the fill's write.
    SetGlobalVar(kVarFailureFlag, 7);
    RunCode(FillInside(12));
    EXPECT_EQ(GetGlobalVar(kVarFailureFlag), 1);
    EXPECT_EQ(ScreenAt(11, 11), 12);
    EXPECT_EQ(ScreenAt(19, 19), 12);
    // The wall keeps its 1 and the outside pixel is unchanged, so the fill stayed inside the wall.
    EXPECT_EQ(ScreenAt(10, 10), 1);
    EXPECT_EQ(ScreenAt(21, 21), outside);
    // A fill at a pixel of the fill colour changes nothing, marks nothing.
    SetAllStripBounds(0, 480, 0);
    SetGlobalVar(kVarFailureFlag, 7);
    RunCode(FillInside(12));
    EXPECT_EQ(GetGlobalVar(kVarFailureFlag), 1);
    EXPECT_EQ(GetVirtualScreen(0).dirtyBottom[1], 0u);

    ScriptAssembler bad;
    // Raw sub-opcode 3 under 47 is fatal.
    bad.Byte(47).Byte(3);
    EXPECT_THAT(FatalMessage([&] { RunCode(bad); }), HasSubstr("Unknown sub-opcode 3"));
}

TEST_F(RoomOpcodesTest, TheSmallerBuildsHaveNoSeedFill) {
    // In these builds the fill changes no pixel and leaves the flag at 7; Reset lets the next
    // Start build afresh.
    for (BuildId build : {BuildId::k80, BuildId::k80e}) {
        SCOPED_TRACE(ProfileFor(build).name);
        Start(build);
        DrawWall();
        const uint8_t inside = ScreenAt(15, 15);
        SetGlobalVar(kVarFailureFlag, 7);
        RunCode(FillInside(12));
        EXPECT_EQ(ScreenAt(15, 15), inside);
        EXPECT_EQ(GetGlobalVar(kVarFailureFlag), 7);
        Reset();
    }
}

// The next frame carries the request out: the save goes to the base path's
// slot 3 file, and a load of a file that does not exist fails.
TEST_F(RoomOpcodesTest, SaveAndLoadRequestsAreCarriedOutByTheNextFrame) {
    Start();
    ScriptAssembler save;
    // The request is only recorded here, as a save to slot 3 with no name.
    save.PushValue(1).PushValue(0x103).Op(156, 180);
    RunCode(save);
    EXPECT_EQ(PendingSaveLoad().kind, kSaveRequest);
    EXPECT_EQ(PendingSaveLoad().slot, 3);
    EXPECT_STREQ(PendingSaveLoad().name, "");
    EngineFrame(1);
    // After the frame the result is 201, the request is cleared and the .003 file exists.
    EXPECT_EQ(GetGlobalVar(kVarSaveLoadResult), 201);
    EXPECT_EQ(PendingSaveLoad().kind, 0);
    EXPECT_TRUE(std::filesystem::exists(platform::HostPath(std::string(BasePath()) + ".003")));

    ScriptAssembler load;
    // A 259-character name is accepted and stored whole; the frame's load of that missing file
    // answers 204.
    load.PushValue(2).PushStringArgument(std::string(259, 'n')).Op(156, 221);
    RunCode(load);
    EXPECT_EQ(PendingSaveLoad().kind, kLoadRequest);
    EXPECT_EQ(PendingSaveLoad().slot, 1);
    EXPECT_EQ(std::string(PendingSaveLoad().name), std::string(259, 'n'));
    EngineFrame(1);
    EXPECT_EQ(GetGlobalVar(kVarSaveLoadResult), 204);

    ScriptAssembler tooLong;
    // One more character, 260, is fatal, so 259 is the longest name accepted.
    tooLong.PushValue(2).PushStringArgument(std::string(260, 'n')).Op(156, 221);
    EXPECT_THAT(FatalMessage([&] { RunCode(tooLong); }),
                HasSubstr("SO_ROOM_SAVEGAME_BY_NAME: 'file_name' too long for buffer"));
}

TEST_F(RoomOpcodesTest, FadeTypeObjectOrderPolygonsAndIgnoredSubOpcodes) {
    Start();
    ScriptAssembler a;
    a.PushValue(1).Op(156, 181);
    // Sub-opcode 234 puts object 21 ahead of object 20 in the room's object order.
    a.PushValue(21).PushValue(20).Op(156, 234);
    // Polygon 5 with corners (0, 0), (10, 0), (10, 10), (0, 10), so the point (5, 5) finds 5.
    a.PushValue(5).PushValue(0).PushValue(0).PushValue(10).PushValue(0).PushValue(10).PushValue(10).PushValue(
        0);
    a.PushValue(10).Op(251, 246);
    // Polygon 6 over (20, 20) to (30, 30) is stored room-local in slot 1.
    a.PushValue(6).PushValue(20).PushValue(20).PushValue(30).PushValue(20).PushValue(30).PushValue(30);
    a.PushValue(20).PushValue(30).Op(251, 248);
    a.PushValue(5).PushValue(5).FindPolygonAt().WriteVariable(Global(kResult));
    // With 4 and 5 pushed, 247 removes polygon 5, so the same point then finds 0.
    a.PushValue(4).PushValue(5).Op(251, 247);
    a.PushValue(5).PushValue(5).FindPolygonAt().WriteVariable(Global(kResult2));
    // Ignored sub-opcodes: 186 and 187 take their operands, others none.
    a.PushValue(88).PushValue(1).PushValue(2).PushValue(3).PushValue(4).Op(156, 186);
    // 186 pops four operands and 187 pops two, while 251,1 and 156,1 pop nothing, so the 88 pushed
    // first ends in kResult + 2.
    a.PushValue(1).PushValue(2).Op(156, 187).Op(251, 1).Op(156, 1).WriteVariable(Global(kResult + 2));
    RunCode(a);
    EXPECT_EQ(GetFadeType(), 1);
    EXPECT_LT(FindLocalObject(21), FindLocalObject(20));
    EXPECT_EQ(Result(), 5);
    EXPECT_EQ(Result2(), 0);
    EXPECT_EQ(GetPolygonSlot(1).id, 6);
    EXPECT_EQ(GetPolygonSlot(1).roomLocal, 1);
    EXPECT_EQ(GetGlobalVar(kResult + 2), 88);
    EXPECT_EQ(GetStackDepth(), 0);
}

TEST_F(RoomOpcodesTest, CameraOpcodesSetPanAndFollow) {
    Start();
    constexpr int kActor = 2;
    // Actor 2 stands in room 1 for the follow command.
    PutActor(kActor, 600, 200, 1);
    ScriptAssembler set;
    // Opcode 122 fixes the camera at 500, setting both its position and its target.
    set.PushValue(500).Emit(122);
    RunCode(set);
    EXPECT_EQ(GetCameraMode(), kCameraFixed);
    EXPECT_EQ(GetCameraX(), 500);
    EXPECT_EQ(GetCameraTargetX(), 500);

    ScriptAssembler pan;
    // Opcode 120 sets a pan to 520 but leaves the camera at 500 until MoveCamera runs; three calls
    // reach 520.
    pan.PushValue(520).Emit(120);
    RunCode(pan);
    EXPECT_EQ(GetCameraMode(), kCameraPan);
    EXPECT_EQ(GetCameraX(), 500);
    MoveCamera();
    MoveCamera();
    MoveCamera();
    EXPECT_EQ(GetCameraX(), 520);

    ScriptAssembler follow;
    // Opcode 121 follows actor 2 and pops its one operand.
    follow.PushValue(kActor).Emit(121);
    RunCode(follow);
    EXPECT_EQ(GetCameraMode(), kCameraFollow);
    EXPECT_EQ(GetCameraFollowedActor(), kActor);
    EXPECT_EQ(GetStackDepth(), 0);
}

TEST_F(RoomOpcodesTest, PutEgoInRoomEntersThroughTheObjectAndWalksUnlessXIsMinusOne) {
    Start();
    constexpr int kEgo = 4;
    // Actor 4 is made the followed actor, and the test checks that actor's record.
    SetGlobalVar(kVarFollowedActor, kEgo);
    for (const int32_t x : {-1, 300}) {
        SCOPED_TRACE(x);
        ScriptAssembler a;
        // Operands: object 20, room 1, x, then y 120.
        a.PushValue(20).PushValue(1).PushValue(x).PushValue(120).Emit(133);
        RunCode(a);
        const ActorRecord& ego = GetActorRecord(kEgo);
        EXPECT_EQ(ego.room, 1u);
        // The entry-object variable is 0 afterwards in both cases.
        EXPECT_EQ(GetGlobalVar(kVarEntryObject), 0);
        EXPECT_EQ(GetCameraMode(), kCameraFollow);
        EXPECT_EQ(GetCameraFollowedActor(), kEgo);
        EXPECT_EQ(GetStackDepth(), 0);
        // With x = -1 the actor does not walk; with x = 300 it walks.
        if (x == -1)
            EXPECT_EQ(ego.walkState, 0);
        else
            EXPECT_NE(ego.walkState, 0);
    }
}

TEST_F(RoomOpcodesTest, IsActorInBoxTestsTheActorsPosition) {
    Start();
    struct Case {
        int32_t x, y;
        int32_t inBox;
    };
    for (const Case c : {Case{100, 100, 1}, Case{500, 100, 0}}) {
        // Put where it stands: putting it would move it into a box.
        MutableActorRecord(3).x = c.x;
        MutableActorRecord(3).y = c.y;
        ScriptAssembler a;
        // Opcode 175 asks whether actor 3 is in box 1: (100, 100) lies inside (0, 0)-(400, 479),
        // while (500, 100) does not.
        a.PushValue(3).PushValue(1).Emit(175).WriteVariable(Global(kResult));
        RunCode(a);
        EXPECT_EQ(Result(), c.inBox) << c.x;
    }
}

}  // namespace
