// The camera: one strip a frame toward its target, the script limits and the
// room's edges, following an actor, placing it in follow mode, the camera
// script, and its saved-game images.
#include "world/camera.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "engine/engine.h"
#include "gfx/charset.h"
#include "gfx/virtual_screens.h"
#include "script/scheduler.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "store/room.h"
#include "testkit/block_writer.h"
#include "testkit/charset_builder.h"
#include "testkit/fatal_text.h"
#include "testkit/game_builder.h"
#include "testkit/heap_snapshot.h"
#include "testkit/script_assembler.h"
#include "tests/world/builder_game_test.h"
#include "world/actors.h"
#include "world/room_change.h"
#include "world/talk_text.h"

namespace {

using testkit::GameBuilder;
using testkit::Global;
using testkit::ScriptAssembler;

constexpr const char* kBase = "camgame";
constexpr int kCameraScript = 5;
constexpr int kActor = 3;
constexpr int kRunsVar = 170;

class CameraTest : public BuilderGameTest {
protected:
    CameraTest() : BuilderGameTest("camera") {}

    // Room 1 is 1280 pixels wide, room 2 640; script 5 is the camera script.
    void Start() {
        GameBuilder g(kBase, folder);
        g.AddRoom(1, "street").Size(1280, 480);
        g.AddRoom(2, "closet").Size(640, 480);
        ScriptAssembler end;
        end.EndScript();
        g.AddScript(1, end.Finish());
        // The camera script counts its runs.
        ScriptAssembler camera;
        camera.PushVariable(testkit::Global(kRunsVar))
            .PushByte(1)
            .Add()
            .WriteVariable(testkit::Global(kRunsVar));
        camera.EndScript();
        g.AddScript(kCameraScript, camera.Finish());
        StartGame(g, kBase, 2 << 20);
        EnterRoom(1, 0, 0);
    }

    // Camera at x heading for target, then frames of motion; the x after each.
    static std::vector<int32_t> Pan(int32_t x, int32_t target, int frames) {
        SetCameraPosition(x, x);
        PanCameraTo(target);
        std::vector<int32_t> seen;
        for (int f = 0; f < frames; ++f) {
            MoveCamera();
            seen.push_back(GetCameraX());
        }
        return seen;
    }
};

TEST_F(CameraTest, PanningStepsOneStripTowardTheTargetWithinLimitsAndRoom) {
    Start();
    struct Case {
        const char* what;
        int room;
        int32_t x, target;
        std::vector<int32_t> seen;
    };
    const Case cases[] = {
        {"a right step would pass 325", 1, 320, 325, {320, 320}},
        {"right to 328, then stays", 1, 320, 330, {328, 328, 328}},
        {"left steps may pass the target", 1, 336, 330, {328, 328}},
        {"the target is held at the upper limit", 1, 944, 2000, {952, 960, 960}},
        {"an unaligned camera drops to its strip", 1, 333, 328, {328, 328}},
        {"a 640 room keeps the camera at 320", 2, 320, 600, {320, 320}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (CurrentRoom() != c.room) EnterRoom(c.room, 0, 0);
        // The room clamp holds even with limits beyond the room.
        if (c.room == 2) SetGlobalVar(kVarCameraMax, 1000);
        EXPECT_EQ(Pan(c.x, c.target, static_cast<int>(c.seen.size())), c.seen);
        EXPECT_EQ(GetGlobalVar(kVarCameraX), c.seen.back());
        EXPECT_EQ(FirstVisibleStrip(), c.seen.back() / 8 - 40);
        EXPECT_EQ(GetVirtualScreen(0).xOffset, static_cast<uint32_t>(FirstVisibleStrip() * 8));
    }
}

TEST_F(CameraTest, BelowTheLowerLimitTheCameraStepsRightWithoutScriptOrVariable) {
    Start();
    SetGlobalVar(kVarCameraScript, kCameraScript);
    SetGlobalVar(kVarCameraMin, 400);
    SetGlobalVar(kVarCameraX, 77);
    EXPECT_EQ(Pan(320, 320, 3), (std::vector<int32_t>{328, 336, 344}));
    EXPECT_EQ(GetGlobalVar(kVarCameraX), 77);
    EXPECT_EQ(GetGlobalVar(kRunsVar), 0);
    EXPECT_EQ(FirstVisibleStrip(), 344 / 8 - 40);

    // In a room no wider than the screen the room clamp holds it at 320.
    EnterRoom(2, 0, 0);
    SetGlobalVar(kVarCameraMin, 400);
    SetGlobalVar(kVarCameraMax, 400);
    EXPECT_EQ(Pan(320, 320, 3), (std::vector<int32_t>{320, 320, 320}));
    EXPECT_EQ(FirstVisibleStrip(), 0);
}

// Scripts may set the limits, and with them the camera, at the top of the
// integer range: the step past it still ends at the room's right edge.
TEST_F(CameraTest, AStepAtTheTopOfTheIntegerRangeEndsAtTheRoomsEdge) {
    Start();
    constexpr int32_t kTop = std::numeric_limits<int32_t>::max();
    SetGlobalVar(kVarCameraMin, std::numeric_limits<int32_t>::min());
    SetGlobalVar(kVarCameraMax, kTop);
    EXPECT_EQ(Pan(kTop - 7, kTop, 1), (std::vector<int32_t>{960}));
    // Below a lower limit at the top of the range.
    SetGlobalVar(kVarCameraMin, kTop);
    EXPECT_EQ(Pan(kTop - 7, 0, 1), (std::vector<int32_t>{960}));
    EXPECT_EQ(FirstVisibleStrip(), 960 / 8 - 40);
}

TEST_F(CameraTest, TheCameraScriptStartsOnlyWhenTheCameraMoves) {
    Start();
    SetGlobalVar(kVarCameraScript, kCameraScript);
    Pan(320, 320, 1);
    EXPECT_EQ(GetGlobalVar(kRunsVar), 0);
    Pan(320, 400, 2);
    EXPECT_EQ(GetGlobalVar(kRunsVar), 2);
}

TEST_F(CameraTest, FollowingJumpsOnlyFromFarAwayAndCatchesUpWithTheActor) {
    Start();
    SetActorCostume(kActor, 0);
    PutActor(kActor, 400, 300, 1);
    CameraFollowActor(kActor, 0);
    EXPECT_EQ(GetCameraMode(), kCameraFollow);
    EXPECT_EQ(GetCameraFollowedActor(), kActor);
    EXPECT_EQ(GetCameraX(), 320);  // strip 50 lies within the bounds

    // In follow mode a position 320 pixels away is not taken, 321 is.
    SetCameraAt(640);
    EXPECT_EQ(GetCameraX(), 320);
    EXPECT_EQ(GetCameraTargetX(), 640);
    SetCameraAt(641);
    EXPECT_EQ(GetCameraX(), 641);
    SetCameraPosition(320, 320);

    // The actor beyond the high bound: the camera runs after it until it
    // stands on the actor's strip.
    PutActor(kActor, 700, 300, 1);
    MoveCamera();
    EXPECT_TRUE(IsCameraCatchingUp());
    EXPECT_EQ(GetCameraX(), 328);
    int frames = 1;
    while (IsCameraCatchingUp() && frames < 100) {
        MoveCamera();
        ++frames;
    }
    EXPECT_EQ(GetCameraX(), 696);
    EXPECT_EQ(frames, (696 - 320) / 8);

    // With recentre the camera is placed on the actor at once.
    PutActor(kActor, 900, 300, 1);
    SetCameraPosition(320, 320);
    CameraFollowActor(kActor, 1);
    EXPECT_EQ(GetCameraX(), 900);
}

TEST_F(CameraTest, FollowingAnActorInAnotherRoomEntersItsRoom) {
    Start();
    PutActor(kActor, 500, 300, 2);
    CameraFollowActor(kActor, 0);
    EXPECT_EQ(CurrentRoom(), 2);
    EXPECT_EQ(GetCameraMode(), kCameraFollow);
    // Held by room 2's limits (320, 320).
    EXPECT_EQ(GetCameraX(), 320);
    EXPECT_EQ(GetCameraTargetX(), 500);
}

TEST_F(CameraTest, SettingAndPanningByOpcodeFormsAndTheSavedImages) {
    Start();
    SetCameraFixedAt(500);
    EXPECT_EQ(GetCameraMode(), kCameraFixed);
    EXPECT_EQ(GetCameraX(), 500);
    EXPECT_EQ(GetGlobalVar(kVarCameraX), 500);
    PanCameraTo(600);
    EXPECT_EQ(GetCameraMode(), kCameraPan);
    EXPECT_EQ(GetCameraTargetX(), 600);
    MoveCamera();  // 496 + 8
    RememberCameraPosition();
    MoveCamera();

    uint8_t position[kCameraPositionRegionBytes];
    uint8_t follow[kCameraFollowRegionBytes];
    SaveCameraPosition(position);
    SaveCameraFollow(follow);
    EXPECT_EQ(ReadLE32(position), 512u);
    EXPECT_EQ(ReadLE32(position + 4), 504u);
    EXPECT_EQ(ReadLE32(position + 8), (512u / 8 - 40) * 8);
    EXPECT_EQ(ReadLE32(position + 12), 512u / 8 + 39);
    EXPECT_EQ(ReadLE32(follow), 600u);
    EXPECT_EQ(follow[4], kCameraPan);
    EXPECT_EQ(follow[5], 0);
    EXPECT_EQ(ReadLE32(follow + 6), 10u);
    EXPECT_EQ(ReadLE32(follow + 10), 70u);
    EXPECT_EQ(follow[14], 0);

    ResetCamera();
    EXPECT_EQ(GetCameraMode(), kCameraReset);
    EXPECT_EQ(FirstVisibleStrip(), 0);
    LoadCameraPosition(position);
    LoadCameraFollow(follow);
    EXPECT_EQ(GetCameraX(), 512);
    EXPECT_EQ(GetCameraPreviousX(), 504);
    EXPECT_EQ(GetCameraTargetX(), 600);
    EXPECT_EQ(GetCameraMode(), kCameraPan);
    EXPECT_EQ(FirstVisibleStrip(), 512 / 8 - 40);
    uint8_t again[kCameraFollowRegionBytes];
    SaveCameraFollow(again);
    EXPECT_EQ(std::string(again, again + sizeof again), std::string(follow, follow + sizeof follow));
}

// A room narrower than the screen, with limits from a script that let the
// camera move: whatever the camera is asked to do, it stays at the screen's
// centre, so the visible area stays inside the screen's buffers while talk
// text is shown, the camera pans and the frames run and erase the text.
TEST_F(CameraTest, InARoomNarrowerThanTheScreenTheCameraStaysAtTheCentre) {
    GameBuilder g(kBase, folder);
    g.AddRoom(3, "alcove").Size(320, 480);
    g.AddRoom(4, "niche").Size(480, 480);
    ScriptAssembler end;
    end.EndScript();
    g.AddScript(1, end.Finish());
    testkit::GlyphSpec glyph;
    glyph.code = 'A';
    glyph.width = 4;
    glyph.height = 8;
    glyph.pixels.assign(32, 1);
    testkit::CharsetSpec charset;
    charset.glyphs.push_back(glyph);
    g.AddGlob(kGlobCharset, 1, testkit::MakeCharset(charset));
    StartGame(g, kBase, 2 << 20);
    LoadCharset(1);
    SetCharset(1);
    SetGlobalVar(kVarFollowedActor, kNarrator);

    struct Case {
        const char* what;
        int room;
        bool byRoomCommand;  // else the script writes the limit variables
    };
    const Case cases[] = {
        {"320 wide, the limit variables written by the script", 3, false},
        {"480 wide, the limits held inside the room by the room command", 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnterRoom(c.room, 0, 0);
        ScriptAssembler talk;
        talk.PrintEgo(254).PrintEgo(75, {"AAAA"});
        RunCode(talk);
        // The talk text is laid out once the camera has rested a frame.
        for (int frame = 0; frame < 3 && !GetTextState().shown; ++frame) EngineFrame(1);
        ASSERT_TRUE(GetTextState().shown);

        ScriptAssembler move;
        if (c.byRoomCommand) {
            move.PushValue(0).PushValue(2000).RoomCommand(172);
        } else {
            move.PushValue(0).WriteVariable(Global(kVarCameraMin));
            move.PushValue(1000).WriteVariable(Global(kVarCameraMax));
        }
        move.PushValue(400).PanCameraTo();
        RunCode(move);
        for (int frame = 0; frame < 4; ++frame) {
            SCOPED_TRACE(frame);
            ASSERT_EQ(testkit::FatalMessage([] { EngineFrame(1); }), "<no fatal error>");
            EXPECT_EQ(GetCameraX(), 320);
            EXPECT_EQ(FirstVisibleStrip(), 0);
            EXPECT_EQ(GetVirtualScreen(0).xOffset, 0u);
        }
    }
}

// A room wider than 3200 pixels lets the camera go so far right that screen
// 0's visible area would lie past the extra rows of its buffers. Any camera
// right of the screen's centre ends a painted frame with the scroll fatal;
// one that far ends it before the frame draws, since the heap's
// neighbouring globs would take what the frame draws past the buffers; one
// within the extra rows ends it after the frame has drawn, at the copy to
// the window.
TEST_F(CameraTest, ACameraBeyondTheScreenBuffersEndsTheFrameBeforeItDraws) {
    GameBuilder g(kBase, folder);
    g.AddRoom(3, "avenue").Size(3200, 480).Picture({testkit::MakeBlock("BMAP", {150, 7})});
    g.AddRoom(4, "boulevard").Size(4000, 480).Picture({testkit::MakeBlock("BMAP", {150, 7})});
    ScriptAssembler end;
    end.EndScript();
    g.AddScript(1, end.Finish());
    StartGame(g, kBase, 2 << 20);

    struct Case {
        const char* what;
        int room;
        int32_t x;
        bool drawn;  // the frame drew before the fatal
    };
    const Case cases[] = {
        {"the right edge of a 3200 room: the last of the extra rows", 3, 2880, true},
        {"one strip right of the screen's centre", 4, 328, true},
        {"one strip past the extra rows", 4, 2888, false},
        {"the right edge of a 4000 room", 4, 3680, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The room is entered and the camera set at once, so the frame draws
        // the whole room where the camera shows it.
        ScriptAssembler place;
        place.PushValue(c.room).LoadRoom().PushValue(c.x).SetCameraAt();
        RunCode(place);
        RunScripts();
        // Only screen 0's buffers may change, and only inside them.
        const testkit::HeapSnapshot heap({HeapOwnerTag(kGlobBuffer, 1), HeapOwnerTag(kGlobBuffer, 5)});
        EXPECT_EQ(testkit::FatalMessage([] { EngineFrame(1); }), "Hi-res screen scroll not supported!");
        EXPECT_EQ(heap.Changes(), "");
        const uint8_t* background = ScreenBackground(0);
        const uint32_t offset = GetVirtualScreen(0).xOffset;
        ASSERT_NE(background, nullptr);
        if (c.drawn) {
            EXPECT_EQ(offset, static_cast<uint32_t>(c.x - 320));
            EXPECT_EQ(background[offset + 479 * 640 + 639], 7);
        }
        EXPECT_LE(offset, static_cast<uint32_t>(kExtraRowBytes));
    }
}

// The debug key's camera placement on an actor: the camera takes the actor's
// strip, while the visible area is held inside screen 0's buffers until the
// next frame's move holds the camera inside the room.
TEST_F(CameraTest, PlacingTheCameraOnAStripHoldsTheVisibleAreaInsideTheBuffers) {
    Start();
    struct Case {
        int strip;
        int firstVisible;
    };
    const Case cases[] = {{12, 0}, {40, 0}, {100, 60}, {360, 320}, {500, 320}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strip);
        SetCameraStrip(c.strip);
        EXPECT_EQ(GetCameraX(), c.strip * 8);
        EXPECT_EQ(FirstVisibleStrip(), c.firstVisible);
        EXPECT_EQ(GetVirtualScreen(0).xOffset, static_cast<uint32_t>(c.firstVisible * 8));
    }
}

}  // namespace
