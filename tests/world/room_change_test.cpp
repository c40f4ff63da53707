/*
 * Drives room changes through the test engine and checks the results: the order of exit code,
 * entry code and the four system scripts, and the room variables and camera afterwards. It also
 * checks the blocks read from the new room (transparent colour, palettes, scale tables, boxes,
 * depth planes, local scripts, object rows) and what the change frees: polygons, scripts, arrays,
 * variables and flobjects. It covers the fatal messages for bad blocks too. Each RoomChangeTest
 * builds a game with BaseGame, may alter its rooms, writes and starts it with Start, then calls
 * EnterRoom. Scripts record their order by appending digits to variable 150 through LogDigit, so
 * one number shows the whole sequence. The tests that expect several fatal messages call Reset and
 * InitClock before each case, and the last three tests use the actor fixture to check actor
 * visibility and placement at a change.
 */
#include "world/room_change.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/build_profile.h"
#include "core/byte_order.h"
#include "core/time_base.h"
#include "engine/engine.h"
#include "gfx/palettes.h"
#include "gfx/polygons.h"
#include "gfx/room_redraw.h"
#include "gfx/virtual_screens.h"
#include "script/arrays.h"
#include "script/scheduler.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/block_finder.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "store/room.h"
#include "system/command_line.h"
#include "system/data_file_names.h"
#include "system/setting_keys.h"
#include "system/settings.h"
#include "testkit/fake_clock.h"
#include "testkit/fatal_text.h"
#include "testkit/game_builder.h"
#include "testkit/game_state.h"
#include "testkit/script_assembler.h"
#include "testkit/test_env.h"
#include "tests/world/actor_game_test.h"
#include "tests/world/builder_game_test.h"
#include "world/actors.h"
#include "world/camera.h"
#include "world/object_state.h"
#include "world/objects.h"

namespace {

using testing::HasSubstr;
using testkit::Bytes;
using testkit::FatalMessage;
using testkit::GameBuilder;
using testkit::Global;
using testkit::ScriptAssembler;

constexpr const char* kBase = "roomgame";
// Scripts append a digit each to this variable, to show their order.
constexpr int kLogVar = 150;
// What the exit code saw of variables 21 and 59.
constexpr int kSeen21Var = 151;
constexpr int kSeen59Var = 152;
// Scripts started through variables 31, 32, 29 and 30.
constexpr int kBeforeExit = 3, kAfterExit = 4, kBeforeEntry = 5, kAfterEntry = 6;
constexpr int kLocalObjects = 8;

// Appends digit d to the log as log = log * 10 + d, so logging 3, then 1, then 4 gives 314; the
// log only reads right for digits 0 to 9 and while the number fits the 32-bit variable.
ScriptAssembler& LogDigit(ScriptAssembler& a, int d) {
    return a.PushVariable(Global(kLogVar))
        .PushByte(10)
        .Mul()
        .PushByte(d)
        .Add()
        .WriteVariable(Global(kLogVar));
}

// A script that logs one digit and ends; BaseGame uses it for both room codes and for the four
// global scripts, each with its own digit.
Bytes LoggingCode(int digit) {
    ScriptAssembler a;
    LogDigit(a, digit).EndScript();
    return a.Finish();
}

// Rooms 1 and 2 whose exit code logs 1 and entry code 2, and four global
// scripts that log their numbers. The boot script ends at once.
GameBuilder BaseGame(const std::string& folder) {
    GameBuilder g(kBase, folder);
    // Eight local object rows, of which the tests use rows 1 to 7: the "More than 7 objects" case
    // and the flobject restore test both rest on this count.
    g.Maxs().localObjects = kLocalObjects;
    for (int room : {1, 2})
        g.AddRoom(room, room == 1 ? "lobby" : "hall").ExitCode(LoggingCode(1)).EntryCode(LoggingCode(2));
    ScriptAssembler boot;
    boot.EndScript();
    g.AddScript(1, boot.Finish());
    // Global scripts 3 to 6 log their own numbers, so a system script started at a change leaves
    // its number in the log.
    for (int n : {kBeforeExit, kAfterExit, kBeforeEntry, kAfterEntry}) g.AddScript(n, LoggingCode(n));
    return g;
}

// Builds a 24 x 17 object under parent 1, facing 6; the row test expects position and size divided
// by 8 and the parent state scaled by 16.
testkit::ObjectSpec Object(uint16_t number, uint16_t x, uint16_t y, uint8_t parentState) {
    testkit::ObjectSpec o;
    o.number = number;
    o.x = x;
    o.y = y;
    o.width = 24;
    o.height = 17;
    o.parentState = parentState;
    o.parent = 1;
    o.facing = 6;
    return o;
}

class RoomChangeTest : public BuilderGameTest {
protected:
    RoomChangeTest() : BuilderGameTest("rooms") {}

    // Writes the game, starts the engine on it and resets it, as the main
    // window does.
    void Start(const GameBuilder& g) { StartGame(g, kBase, 2 << 20); }

    // Reads the digit log; ClearLog sets it back to 0 so the next change's digits form a fresh
    // number.
    static int32_t Log() { return GetGlobalVar(kLogVar); }
    static void ClearLog() { SetGlobalVar(kLogVar, 0); }
};

TEST_F(RoomChangeTest, ExitCodeRunsBeforeEntryCodeWithTheSystemScriptsAroundThem) {
    GameBuilder g = BaseGame(folder);
    ScriptAssembler exit;
    exit.PushVariable(Global(kVarRoomValue21)).WriteVariable(Global(kSeen21Var));
    exit.PushVariable(Global(kVarRoomValue59)).WriteVariable(Global(kSeen59Var));
    LogDigit(exit, 1).EndScript();
    g.Room(1).ExitCode(exit.Finish());
    g.Room(2).Size(1280, 400);
    Start(g);

    // With no room before, only room 1's entry code runs, so the log is just 2.
    EnterRoom(1, 0, 0);
    EXPECT_EQ(Log(), 2);  // no room before: no exit code
    // The system script variables are set only after room 1 is entered, so they affect the change
    // to room 2 and not the first entry.
    SetGlobalVar(kVarBeforeExitScript, kBeforeExit);
    SetGlobalVar(kVarAfterExitScript, kAfterExit);
    SetGlobalVar(kVarBeforeEntryScript, kBeforeEntry);
    SetGlobalVar(kVarAfterEntryScript, kAfterEntry);
    ClearLog();
    EnterRoom(2, 0, 0);

    // Digits in order: before-exit script 3, exit code 1, after-exit 4, before-entry 5, entry code
    // 2, after-entry 6.
    EXPECT_EQ(Log(), 314526);
    // The exit code runs in the old room, the new room's number already in 59.
    EXPECT_EQ(GetGlobalVar(kSeen21Var), 1);
    EXPECT_EQ(GetGlobalVar(kSeen59Var), 2);
    EXPECT_EQ(CurrentRoom(), 2);
    EXPECT_EQ(DataRoom(), 2);
    struct Expected {
        int variable;
        int32_t value;
    };
    // Room 2 is 1280 x 400; the expected camera range is 320 to 960, that is 320 in from each
    // edge, and the camera starts at the low end of it.
    for (const Expected& e :
         {Expected{kVarRoomValue21, 2}, Expected{kVarRoomValue22, 1280}, Expected{kVarRoomValue23, 400},
          Expected{kVarCameraMin, 320}, Expected{kVarCameraMax, 960}, Expected{kVarRoomValue27, 2},
          Expected{kVarRoomValue59, 2}})
        EXPECT_EQ(GetGlobalVar(e.variable), e.value) << "variable " << e.variable;
    // 160 strips is 1280 / 8.
    EXPECT_EQ(RoomWidthStrips(), 160);
    EXPECT_EQ(RoomHeight(), 400);
    EXPECT_EQ(GetCameraX(), 320);
    EXPECT_EQ(GetCameraTargetX(), 320);
    EXPECT_EQ(GetCameraMode(), kCameraFixed);
    EXPECT_EQ(FirstVisibleStrip(), 0);
    EXPECT_TRUE(IsFullRedraw());
    EXPECT_TRUE(IsRoomJustShown());
}

TEST_F(RoomChangeTest, ReenteringTheRoomRunsBothCodesAgainAndRoomZeroLeavesNoRoom) {
    GameBuilder g = BaseGame(folder);
    g.Room(1).Polygons({{7, {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}}});
    Start(g);
    EnterRoom(1, 0, 0);
    ClearLog();
    EnterRoom(1, 0, 0);
    // Reentering the same room still runs its exit code and then its entry code, giving 1 then 2.
    EXPECT_EQ(Log(), 12);
    EXPECT_EQ(PolygonExists(7), 1);  // read again from the reloaded blocks

    ClearLog();
    // Room 0 runs room 1's exit code only, then leaves the room number, both code offsets, the
    // object rows and the room's polygons cleared.
    EnterRoom(0, 0, 0);
    EXPECT_EQ(Log(), 1);
    EXPECT_EQ(CurrentRoom(), 0);
    EXPECT_EQ(GetGlobalVar(kVarRoomValue21), 0);
    EXPECT_EQ(RoomExitCodeOffset(), 0);
    EXPECT_EQ(RoomEntryCodeOffset(), 0);
    EXPECT_EQ(LocalObjectCount(), 0);
    EXPECT_EQ(PolygonExists(7), 0);

    // Leaving no room runs no exit code.
    ClearLog();
    EnterRoom(2, 0, 0);
    EXPECT_EQ(Log(), 2);

    // A room that no directory holds is refused by the glob range check.
    EXPECT_THAT(FatalMessage([] { EnterRoom(-1, 0, 0); }),
                HasSubstr("Load glob: Illegal Glob room image -1"));
}

TEST_F(RoomChangeTest, OpcodeLoadRoomEntersTheRoomAndEndsOnlyRoomCode) {
    // The boot script enters room 1, whose entry code enters room 2: the
    // entry code stops there, the boot script goes on.
    GameBuilder g = BaseGame(folder);
    ScriptAssembler boot;
    boot.PushValue(1).LoadRoom();
    LogDigit(boot, 7).EndScript();
    g.AddScript(1, boot.Finish());
    ScriptAssembler entry;
    LogDigit(entry, 2).PushValue(2).LoadRoom();
    LogDigit(entry, 8).EndScript();
    g.Room(1).EntryCode(entry.Finish());
    Start(g);

    EXPECT_EQ(CurrentRoom(), 2);
    // Boot enters room 1, whose entry code logs 2 and enters room 2; room 1's exit logs 1 and room
    // 2's entry logs 2. The rest of room 1's entry code never runs, so there is no 8, and the boot
    // script goes on to log 7: 2127.
    EXPECT_EQ(Log(), 2127);
    // Slot 0 is skipped; every other slot is free, so neither the cut-off entry code nor the
    // finished boot script is left in a slot.
    for (int s = 1; s < kNumScriptSlots; ++s) EXPECT_EQ(GetScriptSlot(s).state, kSlotFree) << "slot " << s;
    EXPECT_EQ(GetGlobalVar(kVarCameraX), 320);
    EXPECT_TRUE(IsFullRedraw());
}

TEST_F(RoomChangeTest, TheFirstFrameOfANewRoomPreparesTheFade) {
    Start(BaseGame(folder));
    // Start leaves a fade pending and the change consumes it. The first engine tick in the new
    // room sets it again, clears the just-shown flag and records the camera's x of 320 as its
    // previous position.
    ASSERT_TRUE(IsFadeNeeded());
    EnterRoom(1, 0, 0);
    ASSERT_FALSE(IsFadeNeeded());  // the fade of the change used it
    EngineTick();
    EXPECT_FALSE(IsRoomJustShown());
    EXPECT_TRUE(IsFadeNeeded());
    EXPECT_EQ(GetCameraPreviousX(), 320);
}

TEST_F(RoomChangeTest, TheScriptsFadeTypeComesIntoForceAtTheRoomChange) {
    Start(BaseGame(folder));
    auto inForce = [] {
        // b starts at 0xEE so that a result of 0 shows SaveFadeByte wrote the fade type in force
        // rather than leaving b alone.
        uint8_t b = 0xEE;
        SaveFadeByte(1, &b);
        return b;
    };
    ASSERT_EQ(inForce(), 0);
    ScriptAssembler a;
    // Opcode 156 with sub-opcode 181 takes fade type 1 from the stack; the checks below show it is
    // held until the next room change.
    a.PushValue(1).Op(156, 181);
    RunCode(a);
    EXPECT_EQ(inForce(), 0);  // a script's type waits for the room change
    EnterRoom(1, 0, 0);
    EXPECT_EQ(inForce(), 1);
    // After SetFadeType(0) the following change to room 2 brings 0 into force.
    SetFadeType(0);
    EnterRoom(2, 0, 0);
    EXPECT_EQ(inForce(), 0);
}

TEST_F(RoomChangeTest, BlocksGiveTransparentColourScaleTablesBoxesAndDepthPlanes) {
    GameBuilder g = BaseGame(folder);
    g.Room(1).Size(960, 200).TransparentColour(7).DepthPlanes(2);
    g.Room(1).BoxSet({{{{{0, 0}, {100, 0}, {100, 50}, {0, 50}}}, 1, 2, 255}}, {{{1, 1, 1}}});
    g.Room(1).ScaleTables({{}, {50, 100, 150, 300}});
    Start(g);
    // Every scale-table glob is given 480 bytes first, so the checks after the change show which
    // ones the change freed.
    for (int n = 1; n < GlobCount(kGlobScaleTable); ++n) AllocateGlob(kGlobScaleTable, n, 480);

    EnterRoom(1, 0, 0);
    EXPECT_EQ(RoomTransparentColour(), 7);
    // The old room's scale tables are freed; record 2 builds table 2.
    for (int n = 1; n < GlobCount(kGlobScaleTable); ++n) {
        // Record 2 rebuilds table 2, so it is the one glob expected to remain.
        if (n == 2) continue;
        EXPECT_EQ(GetRawGlobAddr(kGlobScaleTable, n), nullptr);
    }
    const uint8_t* table = GetRawGlobAddr(kGlobScaleTable, 2);
    ASSERT_NE(table, nullptr);
    // The built table is 480 bytes; its first, middle and last entries are checked against fixed
    // expected values.
    EXPECT_EQ(GetGlobHeapSize(kGlobScaleTable, 2), 480);
    EXPECT_EQ(table[0], 1);
    EXPECT_EQ(table[200], 100);
    EXPECT_EQ(table[479], 239);
    // The box blocks are copied whole, header included.
    uint8_t* room = GetGlobAddr(kGlobRoom, 1);
    // BOXD goes to boxes glob 2 and BOXM to glob 1, each a byte-for-byte copy of the whole block
    // found in the room image.
    for (auto [id, n] : {std::pair{MakeId("BOXD"), 2}, std::pair{MakeId("BOXM"), 1}}) {
        const uint8_t* block = FindBlockHook(id, room);
        ASSERT_NE(block, nullptr);
        ASSERT_EQ(GetGlobHeapSize(kGlobBoxes, n), static_cast<int32_t>(BlockSize(block)));
        EXPECT_EQ(std::memcmp(GetRawGlobAddr(kGlobBoxes, n), block, BlockSize(block)), 0);
    }
    // Three planes of 80 x (200 + 4) bytes, zeroed.
    const int32_t plane = 80 * 204;
    ASSERT_EQ(GetGlobHeapSize(kGlobBuffer, kZPlaneBuffer), 3 * plane);
    EXPECT_EQ(ZPlaneCount(), 3);
    for (int k = 0; k < kNumZPlaneOffsets; ++k) EXPECT_EQ(ZPlaneOffset(k), k * plane);
    const uint8_t* planes = GetRawGlobAddr(kGlobBuffer, kZPlaneBuffer);
    EXPECT_EQ(std::count(planes, planes + 3 * plane, 0), 3 * plane);

    // Room 2 has neither "TRNS", boxes nor "SCAL": 255, and the boxes and
    // scale tables are gone.
    for (int n = 1; n < GlobCount(kGlobScaleTable); ++n) AllocateGlob(kGlobScaleTable, n, 480);
    EnterRoom(2, 0, 0);
    for (int n = 1; n < GlobCount(kGlobScaleTable); ++n)
        EXPECT_EQ(GetRawGlobAddr(kGlobScaleTable, n), nullptr);
    EXPECT_EQ(RoomTransparentColour(), 255);
    EXPECT_EQ(GetRawGlobAddr(kGlobBoxes, 1), nullptr);
    EXPECT_EQ(GetRawGlobAddr(kGlobBoxes, 2), nullptr);
    // Room 2, with no depth planes and its default size, leaves the buffer at 80 x 484 bytes.
    EXPECT_EQ(GetGlobHeapSize(kGlobBuffer, kZPlaneBuffer), 80 * 484);
}

TEST_F(RoomChangeTest, RoomPaletteZeroBecomesCurrent) {
    GameBuilder g = BaseGame(folder);
    Bytes rgb(3 * 16);
    // Palette 0 holds the bytes 1 to 48 and palette 1 is all 9s, so matching 1 to 48 shows palette
    // 0 was made current.
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i + 1);
    g.Room(1).Palettes({rgb, Bytes(3 * 16, 9)});
    Start(g);
    EnterRoom(1, 0, 0);
    EXPECT_NE(RoomPaletteOffset(), 0);
    EXPECT_EQ(std::memcmp(GetCurrentPalette(), rgb.data(), rgb.size()), 0);
}

TEST_F(RoomChangeTest, LocalScriptsComeFromLsc2BlocksAndAByteNumberIsOutOfRange) {
    GameBuilder g = BaseGame(folder);
    // Local script numbers map to table indices as number - 2048, so 2049 and 2051 fill indices 1
    // and 3 and index 0 stays 0.
    g.Room(1).LocalScript(2049, LoggingCode(8)).LocalScript(2051, LoggingCode(9));
    g.Room(2).ByteNumberedLocalScript(5, LoggingCode(8));
    Start(g);
    EnterRoom(1, 0, 0);
    uint8_t* room = GetGlobAddr(kGlobRoom, 1);
    const uint8_t* first = FindBlockHook(MakeId("LSC2"), room);
    ASSERT_NE(first, nullptr);
    // Index 1 stores the offset of the first LSC2 block from the start of the room; its code
    // starts 12 bytes into that block.
    EXPECT_EQ(LocalScriptsOffset(1), first - room);
    EXPECT_EQ(LocalScriptsDataOffset(1), 12);
    EXPECT_NE(LocalScriptsOffset(3), 0);
    EXPECT_EQ(LocalScriptsOffset(0), 0);
    ClearLog();
    // Starting 2051 runs the room's local script, which logs 9.
    StartScript(2051, 0, 0, 0, nullptr);
    EXPECT_EQ(Log(), 9);

    // "LSCR" numbers are one byte: the index, number - 2048, is never in range.
    EXPECT_THAT(FatalMessage([] { EnterRoom(2, 0, 0); }), HasSubstr("(1)Invalid local script index -2043"));
}

TEST_F(RoomChangeTest, ObjectRowsComeFromTheCodeAndImageBlocks) {
    GameBuilder g = BaseGame(folder);
    testkit::ObjectSpec a = Object(20, 17, 42, 3);
    a.imageFlags = 1;
    testkit::ObjectSpec b = Object(21, 800, 9, 128);
    g.Room(1).AddObject(a).AddObject(b);
    Start(g);
    EnterRoom(1, 0, 0);

    ASSERT_EQ(LocalObjectCount(), 2);
    uint8_t* room = GetGlobAddr(kGlobRoom, 1);
    const uint8_t* obcd = FindBlockHook(MakeId("OBCD"), room);
    // The test takes the lookups with a null start as the second OBCD and OBIM, which belong to
    // object 21.
    const uint8_t* obcd2 = FindBlockHook(MakeId("OBCD"), nullptr);
    const uint8_t* obim = FindBlockHook(MakeId("OBIM"), room);
    const uint8_t* obim2 = FindBlockHook(MakeId("OBIM"), nullptr);
    const ObjectRow& r1 = GetObjectRow(1);
    const ObjectRow& r2 = GetObjectRow(2);
    EXPECT_EQ(r1.number, 20u);
    EXPECT_EQ(r1.codeOffset, static_cast<uint32_t>(obcd - room));
    EXPECT_EQ(r1.imageOffset, static_cast<uint32_t>(obim - room));
    // Positions and sizes are in 8-pixel units: 17, 42, 24 and 17 divide down to 2, 5, 3 and 2.
    EXPECT_EQ(r1.x, 2);  // 17 / 8
    EXPECT_EQ(r1.y, 5);
    EXPECT_EQ(r1.width, 3);
    EXPECT_EQ(r1.height, 2);
    EXPECT_EQ(r1.parentState, 48u);  // 16 x 3
    EXPECT_EQ(r1.parent, 1u);
    EXPECT_EQ(r1.facing, 6u);
    // Image flag 1 becomes kObjectOrDepthPlanes in the row; object 21, with no image flags, gets
    // 0.
    EXPECT_EQ(r1.flags, kObjectOrDepthPlanes);
    EXPECT_EQ(r1.flobject, 0u);
    EXPECT_EQ(r2.number, 21u);
    EXPECT_EQ(r2.codeOffset, static_cast<uint32_t>(obcd2 - room));
    EXPECT_EQ(r2.imageOffset, static_cast<uint32_t>(obim2 - room));
    // 800 / 8 = 100.
    EXPECT_EQ(r2.x, 100);
    EXPECT_EQ(r2.parentState, 16u);  // 128 stands for 16
    EXPECT_EQ(r2.flags, 0u);
    // FindLocalObject gives the row index, 2 for object 21, and -1 for an object not in the room.
    EXPECT_EQ(FindLocalObject(21), 2);
    EXPECT_EQ(FindLocalObject(22), -1);
}

TEST_F(RoomChangeTest, AKeptFlobjectSurvivesTheChangeAndTheOthersAreFreed) {
    GameBuilder g = BaseGame(folder);
    g.Room(1).AddObject(Object(20, 0, 0, 0));
    g.Room(2).AddObject(Object(25, 0, 0, 0));
    // Object 30 is marked as owned in the room and 31 as owned by 3; this decides which new-name
    // globs the change frees.
    g.SetObject(30, {0, kOwnerInRoom, 1, 0});
    g.SetObject(31, {0, 3, 1, 0});
    Start(g);
    EnterRoom(1, 0, 0);
    // Two flobjects brought in: 30 to stay, 31 not.
    for (int i : {0, 1}) {
        // Rows 2 and 3 are filled by hand as flobjects 30 and 31, backed by globs 3 and 4, and the
        // count is raised to 3 so the change sees them.
        ObjectRow& row = MutableObjectRow(2 + i);
        row = ObjectRow{};
        row.number = 30u + i;
        row.flobject = 3u + i;
        row.homeRoom = 4;
        AllocateGlob(kGlobFlobject, 3 + i, 16);
    }
    SetLocalObjectCount(3);
    // Only 30 is marked to be kept across the change.
    SetFlObjectKeep(30, true);
    // New names of an object in a room go; of an object held elsewhere stay.
    SetNewNameObject(1, 30);
    SetNewNameObject(2, 31);
    AllocateGlob(kGlobNewName, 1, 8);
    AllocateGlob(kGlobNewName, 2, 8);

    // Room 2's own object 25 takes row 1 and the kept flobject 30 follows in row 2 with its glob
    // and home room. Glob 4 of the unkept 31 is freed, and the saved list is empty once restored.
    EnterRoom(2, 0, 0);
    ASSERT_EQ(LocalObjectCount(), 2);
    EXPECT_EQ(GetObjectRow(1).number, 25u);
    EXPECT_EQ(GetObjectRow(2).number, 30u);
    EXPECT_EQ(GetObjectRow(2).flobject, 3u);
    EXPECT_EQ(GetObjectRow(2).homeRoom, 4u);
    EXPECT_NE(GetRawGlobAddr(kGlobFlobject, 3), nullptr);
    EXPECT_EQ(GetRawGlobAddr(kGlobFlobject, 4), nullptr);
    EXPECT_EQ(SavedFlObjectCount(), 0);
    EXPECT_EQ(GetRawGlobAddr(kGlobNewName, 1), nullptr);
    EXPECT_EQ(NewNameObject(1), 0);
    EXPECT_NE(GetRawGlobAddr(kGlobNewName, 2), nullptr);
    EXPECT_EQ(NewNameObject(2), 31);

    // Clearing the bit lets it go at the next change; room 0 takes the kept
    // rows too.
    SetFlObjectKeep(30, false);
    // With the keep bit off, entering room 0 frees glob 3 and leaves no rows.
    EnterRoom(0, 0, 0);
    EXPECT_EQ(GetRawGlobAddr(kGlobFlobject, 3), nullptr);
    EXPECT_EQ(LocalObjectCount(), 0);
}

TEST_F(RoomChangeTest, ScriptsBringInAFlobjectAndSayWhetherItStaysAcrossTheChange) {
    // Object 25 of room 2 is brought into room 1 by the resource command's
    // sub-opcode 119; 233 keeps it across a room change, 235 lets it go.
    GameBuilder g = BaseGame(folder);
    g.Room(1).AddObject(Object(20, 0, 0, 0));
    g.Room(2).AddObject(Object(25, 16, 24, 0));
    g.SetObject(25, {0, kOwnerInRoom, 2, 0});
    Start(g);
    EnterRoom(1, 0, 0);
    auto command = [](int sub) {
        ScriptAssembler a;
        a.PushValue(25).Op(155, sub);
        RunCode(a);
    };
    // Sub-opcode 119 copies object 25 from its home room 2 into a new row backed by a flobject
    // glob; its x of 16 becomes 2.
    command(119);
    const int row = FindLocalObject(25);
    ASSERT_GT(row, 0);
    const uint32_t glob = GetObjectRow(row).flobject;
    ASSERT_NE(glob, 0u);
    EXPECT_EQ(GetObjectRow(row).homeRoom, 2u);
    EXPECT_EQ(GetObjectRow(row).x, 2);
    struct Case {
        int sub;
        bool stays;
    };
    // The keep case runs first so the object is still present when 235 releases it; each case
    // reenters room 1 to make the change happen.
    for (const Case c : {Case{233, true}, Case{235, false}}) {
        SCOPED_TRACE(c.sub);
        command(c.sub);
        EnterRoom(1, 0, 0);
        EXPECT_EQ(FindLocalObject(25) > 0, c.stays);
        EXPECT_EQ(GetRawGlobAddr(kGlobFlobject, static_cast<int>(glob)) != nullptr, c.stays);
    }
}

TEST_F(RoomChangeTest, LeavingFreesTheRoomsPolygonsArraysVariablesAndScripts) {
    GameBuilder g = BaseGame(folder);
    g.Room(1).Polygons({{7, {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}}});
    ScriptAssembler sleeper;
    sleeper.Label("top").BreakHere().Jump("top");
    g.Room(1).LocalScript(2048, sleeper.Finish());
    Start(g);
    EnterRoom(1, 0, 0);
    // Polygon 9 is added by a call rather than read from the room's blocks; it outlives the change
    // while polygon 7, from the blocks, does not.
    AddPolygon(9, 0, 0, 0, 5, 0, 5, 5, 0, 5);
    StartScript(2048, 0, 0, 0, nullptr);
    ASSERT_EQ(IsScriptRunning(2048), 1);
    WriteVariable(0x8000 | 3, 44);
    // An array given owner -1 is freed with the room; its glob index is the handle with
    // kArrayHandleTag cleared.
    const int32_t owned = DimArray(200, kArrayLong, 0, 0, 0, 3);
    SetArrayOwner(owned, -1);

    EnterRoom(2, 0, 0);
    EXPECT_EQ(PolygonExists(7), 0);
    EXPECT_EQ(PolygonExists(9), 1);
    EXPECT_EQ(IsScriptRunning(2048), 0);
    EXPECT_EQ(ReadVariable(0x8000 | 3), 0);
    EXPECT_EQ(GetRawGlobAddr(kGlobArray, owned & ~kArrayHandleTag), nullptr);
}

TEST_F(RoomChangeTest, ACutsceneInRoomCodeThatIsStoppedIsFatal) {
    ScriptAssembler inCutscene;
    // Both scripts open a cutscene: one changes the room inside it, the other loops at a break, so
    // each is still in its cutscene when the change stops it.
    inCutscene.PushList({}).BeginCutscene().PushValue(2).LoadRoom().EndScript();
    ScriptAssembler sleeping;
    sleeping.PushList({}).BeginCutscene().Label("top").BreakHere().Jump("top");
    struct Case {
        const char* what;
        std::function<void(GameBuilder&)> build;
        int32_t start;  // a script started before the change, or 0
        const char* message;
    };
    const Case cases[] = {
        {"entry code that changes the room",
         [&](GameBuilder& g) { g.Room(1).EntryCode(inCutscene.Finish()); }, 0,
         "Object 10002 stopped with active cutscene/override in exit"},
        {"room script that changes the room",
         [&](GameBuilder& g) { g.Room(1).LocalScript(2048, inCutscene.Finish()); }, 2048,
         "Script 2048 stopped with active cutscene/override in exit"},
        {"room script waiting in a cutscene",
         [&](GameBuilder& g) { g.Room(1).LocalScript(2050, sleeping.Finish()); }, 2050,
         "Script 2050 stopped with active cutscene/override in exit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a reset engine and clock, so nothing left by the previous case's
        // fatal carries over.
        Reset();
        ASSERT_TRUE(InitClock());
        GameBuilder g = BaseGame(folder);
        c.build(g);
        const std::string text = FatalMessage([&] {
            Start(g);
            EnterRoom(1, 0, 0);
            // The entry-code case needs no start, since its code runs on entering room 1; the room
            // scripts are started there by number.
            if (c.start != 0) StartScript(c.start, 0, 0, 0, nullptr);
            EnterRoom(2, 0, 0);
        });
        EXPECT_EQ(text, c.message);
    }
}

TEST_F(RoomChangeTest, BadRoomBlocksAreFatal) {
    const testkit::PolygonSpec square{1, {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}};
    testkit::ObjectSpec plain = Object(20, 0, 0, 0);
    struct Case {
        const char* what;
        std::function<void(testkit::RoomBuilder&)> build;
        const char* message;
    };
    // Each case alters room 1 only; a header count of 8 objects exceeds the 7 usable rows and
    // gives the "More than 7" message.
    const Case cases[] = {
        {"three-cornered polygon",
         [&](testkit::RoomBuilder& r) {
             r.Polygons({{1, square.corners, 3}});
         },
         "Illegal polygon with 3 points"},
        {"polygon count past the block",
         [&](testkit::RoomBuilder& r) {
             Bytes p;
             // A count of 2 polygons followed by only 40 zero bytes is too short for that count.
             testkit::PutLE32(p, 2);
             testkit::Append(p, Bytes(40, 0));
             r.AddBlock(testkit::MakeBlock("POLD", p));
         },
         "Room 1 has a short POLD block"},
        {"short scale records",
         [](testkit::RoomBuilder& r) { r.AddBlock(testkit::MakeBlock("SCAL", Bytes(30, 1))); },
         "Room 1 has a short SCAL block"},
        {"empty TRNS", [](testkit::RoomBuilder& r) { r.AddBlock(testkit::MakeBlock("TRNS")); },
         "Room 1 has a short TRNS block"},
        {"short LSC2",
         [](testkit::RoomBuilder& r) {
             r.AddBlock(testkit::MakeBlock("LSC2", {1, 8}));
         },
         "Room 1 has a short LSC2 block"},
        {"local script number past the table",
         [](testkit::RoomBuilder& r) {
             // Little-endian 0x09F4 is 2548, so the index 2548 - 2048 = 500 lies past the table's
             // last index, 31.
             r.AddBlock(testkit::MakeBlock("LSC2", {0xF4, 0x09, 0, 0}));
         },
         "(1)Invalid local script index 500 (min 0, max 31)"},
        {"more objects than rows", [&](testkit::RoomBuilder& r) { r.ObjectCountInHeader(kLocalObjects); },
         "More than 7 objects in room 1"},
        {"short CDHD",
         [&](testkit::RoomBuilder& r) {
             // A 10-byte CDHD is short while the 18-byte IMHD passes; the next case swaps which of
             // the two is short.
             r.AddBlock(testkit::MakeContainer("OBCD", {testkit::MakeBlock("CDHD", Bytes(10, 0))}));
             r.AddBlock(testkit::MakeContainer("OBIM", {testkit::MakeBlock("IMHD", Bytes(18, 0))}));
             r.ObjectCountInHeader(1);
         },
         "Room 1 has a short CDHD block"},
        {"short IMHD",
         [&](testkit::RoomBuilder& r) {
             r.AddBlock(testkit::MakeContainer("OBCD", {testkit::MakeBlock("CDHD", Bytes(18, 0))}));
             r.AddBlock(testkit::MakeContainer("OBIM", {testkit::MakeBlock("IMHD", Bytes(4, 0))}));
             r.ObjectCountInHeader(1);
         },
         "Room 1 has a short IMHD block"},
        {"object code without image",
         [&](testkit::RoomBuilder& r) {
             // Object code with no image block fails even though its CDHD is long enough.
             r.AddBlock(testkit::MakeContainer("OBCD", {testkit::MakeBlock("CDHD", Bytes(18, 0))}));
             r.ObjectCountInHeader(1);
         },
         "Room 1 missing object image block(s)"},
        {"fewer code blocks than objects",
         [&](testkit::RoomBuilder& r) { r.AddObject(plain).ObjectCountInHeader(2); },
         "Room 1 missing object code block(s)"},
        {"short RMIH",
         [](testkit::RoomBuilder& r) {
             r.RoomImageBlock(testkit::MakeContainer(
                 "RMIM", {testkit::MakeBlock("RMIH", {1}), testkit::MakeContainer("IM00", {})}));
         },
         "Room 1 has a short RMIH block"},
        {"room image without IM00",
         [](testkit::RoomBuilder& r) {
             r.RoomImageBlock(testkit::MakeContainer("RMIM", {testkit::MakeBlock("RMIH", {0, 0})}));
         },
         "Unable to find ID_IM00 block in room"},
    };
    // A fresh engine per case, as in the cutscene test, so one room's fatal error does not touch
    // the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        ASSERT_TRUE(InitClock());
        GameBuilder g = BaseGame(folder);
        c.build(g.Room(1));
        EXPECT_THAT(FatalMessage([&] {
                        Start(g);
                        EnterRoom(1, 0, 0);
                    }),
                    HasSubstr(c.message));
    }
}

TEST_F(RoomChangeTest, RestoringFlobjectsPastTheTableIsFatalBeforeAnyWrite) {
    GameBuilder g = BaseGame(folder);
    // Six objects fill rows 1 to 6, leaving row 7 as the one free row.
    for (uint16_t n = 0; n < kLocalObjects - 2; ++n) g.Room(1).AddObject(Object(20 + n, 0, 0, 0));
    Start(g);
    EnterRoom(1, 0, 0);
    ASSERT_EQ(LocalObjectCount(), kLocalObjects - 2);
    const ObjectRow last = GetObjectRow(kLocalObjects - 1);
    // Row 1 is saved twice, so restoring would need rows 7 and 8; RestoreFlObjects fails before
    // writing, leaving the count and row 7 unchanged.
    SaveFlObject(1);
    SaveFlObject(2);
    EXPECT_EQ(FatalMessage(RestoreFlObjects), "Too many objects in current room");
    EXPECT_EQ(LocalObjectCount(), kLocalObjects - 2);
    EXPECT_EQ(GetObjectRow(kLocalObjects - 1).number, last.number);

    // One more row fits.
    SaveFlObject(-1);
    SaveFlObject(1);
    RestoreFlObjects();
    EXPECT_EQ(LocalObjectCount(), kLocalObjects - 1);
    EXPECT_EQ(GetObjectRow(kLocalObjects - 1).number, 20u);

    SaveFlObject(-1);
    // After emptying, kMaxSavedFlObjects saves succeed and one more is fatal.
    for (int i = 0; i < kMaxSavedFlObjects; ++i) SaveFlObject(1);
    EXPECT_EQ(FatalMessage([] { SaveFlObject(1); }), "Too many flobjects saved on room transition.");
}

// ---- Actors at a room change ----

TEST_F(ActorsTest, RoomChangeHidesTheOldRoomsActorsAndShowsTheNewRooms) {
    // The actor in room 1 is hidden and the one in room 2 shown; the hidden actor keeps room 1 as
    // its room.
    Start();
    PutInRoomOne(kActor, 1);
    PutActor(kOther, 50, 60, 2);
    EnterRoom(2, 0, 0);
    EXPECT_EQ(Rec(kActor).shown, 0);
    EXPECT_EQ(Rec(kOther).shown, 1);
    EXPECT_EQ(Rec(kActor).room, 1u);
}

TEST_F(ActorsTest, EnteringThroughAnObjectPutsTheActorAtItsWalkToPoint) {
    Start();
    SetGlobalVar(kVarFollowedActor, kActor);
    SetActorCostume(kActor, 1);
    PutActor(kActor, 0, 0, 1);
    // Entering room 1 through kDoor with the followed actor moves it to the door's walk-to point
    // and leaves it not walking.
    EnterRoom(1, kActor, kDoor);
    const ActorRecord& a = Rec(kActor);
    EXPECT_EQ(a.shown, 1);
    EXPECT_EQ(a.x, kDoorX);
    EXPECT_EQ(a.y, kDoorY);
    // The object faces 2: the actor turns to 3, keeping its sequences.
    EXPECT_EQ(a.facing, 3);
    EXPECT_EQ(a.limbs.sequence[0], 1u * 4 + 3);
    EXPECT_EQ(a.walkState, 0);

    // kDoor is not an object of room 2, so entering room 2 through it is fatal.
    EXPECT_THAT(FatalMessage([] { EnterRoom(2, kActor, kDoor); }), HasSubstr("Object 20 not in room 2"));
}

TEST_F(ActorsTest, AnEntryScriptThatPlacesTheFollowedActorKeepsItWhereItPutIt) {
    // Room 1's entry code puts the actor named by a variable at (300, 250).
    constexpr int kPlacedVar = 150;
    testkit::GameBuilder g = Game();
    ScriptAssembler entry;
    // Opcode 127 takes the actor number from the variable, then x 300, y 250 and room 1, and
    // places that actor during room entry.
    entry.PushVariable(Global(kPlacedVar)).PushValue(300).PushValue(250).PushValue(1).Emit(127).EndScript();
    g.Room(1).EntryCode(entry.Finish());
    Start(g);
    SetGlobalVar(kVarFollowedActor, kActor);
    for (int actor : {kActor, kOther}) SetActorCostume(actor, 1);
    struct Case {
        int placed;
        int32_t x, y;
    };
    // The followed actor placed by the script stays there; another actor
    // placed leaves it at the door.
    for (const Case c : {Case{kActor, 300, 250}, Case{kOther, kDoorX, kDoorY}}) {
        SCOPED_TRACE(c.placed);
        EnterRoom(2, 0, 0);
        SetGlobalVar(kPlacedVar, c.placed);
        EnterRoom(1, kActor, kDoor);
        EXPECT_EQ(Rec(kActor).x, c.x);
        EXPECT_EQ(Rec(kActor).y, c.y);
        EXPECT_EQ(Rec(kActor).room, 1u);
        EXPECT_EQ(Rec(c.placed).x, 300);
    }
}

}  // namespace
