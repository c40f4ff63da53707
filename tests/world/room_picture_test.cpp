// Drawing a room's picture and its objects: strips to the background and the
// screen, the depth planes, the whole-room bitmap, the object pictures and
// their fatal reports, and the frame that draws them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/build_profile.h"
#include "core/time_base.h"
#include "engine/engine.h"
#include "gfx/charset.h"
#include "gfx/print_slots.h"
#include "gfx/room_redraw.h"
#include "gfx/room_strips.h"
#include "gfx/strip_codecs.h"
#include "gfx/virtual_screens.h"
#include "script/scheduler.h"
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
#include "testkit/strip_encoders.h"
#include "testkit/test_env.h"
#include "testkit/wiz_builder.h"
#include "tests/world/builder_game_test.h"
#include "world/camera.h"
#include "world/object_state.h"
#include "world/objects.h"
#include "world/room_background.h"
#include "world/room_change.h"

namespace {

using testing::HasSubstr;
using testkit::Bytes;
using testkit::FatalMessage;
using testkit::GameBuilder;

constexpr const char* kBase = "picturegame";
constexpr int kRows = 480;
constexpr int kStrips = 80;

// The test picture: strip s, pixel (x, y).
uint8_t PixelOf(int s, int x, int y) {
    return static_cast<uint8_t>((s * 3 + y / 5 + (x > 3 ? 1 : 0)) & 15);
}

std::vector<uint8_t> StripPixels(int s, int rows) {
    std::vector<uint8_t> p;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < 8; ++x) p.push_back(PixelOf(s, x, y));
    return p;
}

// Strip s in one of five families, in turn (family 2 is in column order);
// with rawRuns, runs of 1 to 9 raw strips side by side between the others.
int FamilyOf(int s, bool rawRuns) {
    return rawRuns && (s * 7) % 13 < 9 ? 0 : s % 5;
}

Bytes EncodedStrip(int s, int rows, bool rawRuns = false) {
    const std::vector<uint8_t> p = StripPixels(s, rows);
    switch (FamilyOf(s, rawRuns)) {
        case 0:
            return testkit::Strip(1, Bytes(p.begin(), p.end()));
        case 1:
            return testkit::Strip(9, testkit::EncodeByteRle(p));
        case 2:
            return testkit::Strip(16, testkit::EncodeDelta(testkit::StripPixelsInColumns(p, rows), 6));
        case 3:
            return testkit::Strip(64, testkit::EncodeRunCodec(p, 4));
        default:
            return testkit::Strip(134, testkit::EncodeStepCodec(p, 4));
    }
}

std::vector<Bytes> RoomStrips(int count = kStrips, bool rawRuns = false) {
    std::vector<Bytes> strips;
    for (int s = 0; s < count; ++s) strips.push_back(EncodedStrip(s, kRows, rawRuns));
    return strips;
}

// A depth strip of rows bytes all equal to b.
Bytes MaskStrip(uint8_t b, int rows = kRows) {
    return testkit::EncodeMaskRle(std::vector<uint8_t>(static_cast<size_t>(rows), b));
}

std::vector<Bytes> MaskStrips(uint8_t b) {
    return std::vector<Bytes>(kStrips, MaskStrip(b));
}

uint8_t ScreenAt(int x, int y) {
    return ScreenPixels(0)[y * kBufferPitch + FirstVisibleStrip() * 8 + x];
}
uint8_t BackgroundAt(int x, int y) {
    return ScreenBackground(0)[y * kBufferPitch + FirstVisibleStrip() * 8 + x];
}
uint8_t PlaneByte(int plane, int strip, int y) {
    return GetGlobAddr(kGlobBuffer, kZPlaneBuffer)[ZPlaneOffset(plane) + y * kZPlaneRowBytes + strip];
}

testkit::ObjectSpec Object(uint16_t number, uint16_t x, uint16_t y, uint16_t w, uint16_t h,
                           std::vector<std::vector<Bytes>> images) {
    testkit::ObjectSpec o;
    o.number = number;
    o.x = x;
    o.y = y;
    o.width = w;
    o.height = h;
    o.images = std::move(images);
    return o;
}

// An object picture of one colour, w x h pixels, raw strips.
std::vector<Bytes> PlainObjectPicture(uint8_t colour, int w, int h,
                                      const std::vector<std::vector<Bytes>>& planes = {}) {
    std::vector<Bytes> strips(static_cast<size_t>(w / 8),
                              testkit::Strip(1, Bytes(static_cast<size_t>(8 * h), colour)));
    return testkit::StripPictureBlocks(strips, planes);
}

class RoomPictureTest : public BuilderGameTest {
protected:
    RoomPictureTest() : BuilderGameTest("picture") {}

    GameBuilder Game() {
        GameBuilder g(kBase, folder);
        g.AddRoom(1, "yard");
        testkit::ScriptAssembler boot;
        boot.EndScript();
        g.AddScript(1, boot.Finish());
        for (int n = 1; n < 8; ++n) g.SetObject(n, {1, 0, 1, 0});
        return g;
    }

    void Start(const GameBuilder& g) {
        StartGame(g, kBase, 4 << 20);
        EnterRoom(1, 0, 0);
    }
};

// Every pixel of the screen and its background is the test picture's.
void ExpectTestPictureDrawn() {
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < 640; ++x) {
            const uint8_t want = PixelOf(x / 8, x % 8, y);
            ASSERT_EQ(ScreenAt(x, y), want) << x << "," << y;
            ASSERT_EQ(BackgroundAt(x, y), want) << x << "," << y;
        }
}

TEST_F(RoomPictureTest, FullRedrawDrawsEveryStripAndMarksOnlyTheFirst) {
    GameBuilder g = Game();
    g.Room(1).StripPicture(RoomStrips());
    Start(g);
    ASSERT_TRUE(IsFullRedraw());
    DrawRoomBackground();
    ExpectTestPictureDrawn();
    EXPECT_NE(GetStripActorMask(0) & StripMaskBit(kBackgroundDrawnBit), 0u);
    for (int s = 1; s < kStrips; ++s)
        EXPECT_EQ(GetStripActorMask(s) & StripMaskBit(kBackgroundDrawnBit), 0u) << s;
    // The screen's dirty rows cover the band.
    EXPECT_EQ(GetVirtualScreen(0).dirtyTop[40], 0u);
    EXPECT_EQ(GetVirtualScreen(0).dirtyBottom[40], static_cast<uint32_t>(kRows));
}

// Raw strips side by side are drawn together, a group at a time, in runs
// that start and end anywhere among the other methods.
TEST_F(RoomPictureTest, RawStripsSideBySideDrawTheSamePicture) {
    GameBuilder g = Game();
    g.Room(1).StripPicture(RoomStrips(kStrips, true));
    Start(g);
    DrawRoomBackground();
    ExpectTestPictureDrawn();
    // A band of one row from a strip in the middle of a run (the column-order
    // strips, coded for the full height, draw other pixels in one row).
    for (int x = 0; x < 640; ++x) ScreenBackground(0)[x] = ScreenPixels(0)[x] = 200;
    SetCurrentVirtScreen(0);
    SetStripDrawTarget(FirstVisibleStrip() + 3, 0, 1);
    DrawRoomStrips(CurrentRoomPicture(), FirstVisibleStrip() + 3, 20, false, "Room", 1);
    for (int x = 0; x < 640; ++x) {
        if (FamilyOf(x / 8, true) == 2) continue;
        const uint8_t want = x >= 24 && x < 184 ? PixelOf(x / 8, x % 8, 0) : 200;
        ASSERT_EQ(BackgroundAt(x, 0), want) << x;
        ASSERT_EQ(ScreenAt(x, 0), want) << x;
    }
}

TEST_F(RoomPictureTest, OneFrameLeavesTheRoomPictureOnScreen) {
    GameBuilder g = Game();
    g.Room(1).StripPicture(RoomStrips());
    Start(g);
    EngineFrame(1);
    EXPECT_FALSE(IsFullRedraw());
    for (int x : {0, 13, 321, 639})
        for (int y : {0, 77, 479}) EXPECT_EQ(ScreenAt(x, y), PixelOf(x / 8, x % 8, y)) << x << "," << y;
    // A frame with nothing moved and no flag draws nothing.
    ScreenPixels(0)[0] = 200;
    EngineFrame(1);
    EXPECT_EQ(ScreenAt(0, 0), 200);
}

TEST_F(RoomPictureTest, DepthPlanesAreReplacedOrCombinedThroughTheMask) {
    GameBuilder g = Game();
    // Plane 1 combined through "TMSK" (0xF0): only the mask's bits of 0x3C.
    g.Room(1).StripPicture(RoomStrips(), {MaskStrips(0x3C)}, MaskStrips(0xF0));
    Start(g);
    DrawRoomBackground();
    EXPECT_EQ(PlaneByte(1, 0, 0), 0x30);
    EXPECT_EQ(PlaneByte(1, 79, 479), 0x30);

    // Without "TMSK" the plane is replaced; an object with the OR flag ORs its
    // plane in, one without replaces.
    GameBuilder h = Game();
    h.Room(1).StripPicture(RoomStrips(), {MaskStrips(0x3C)});
    testkit::ObjectSpec ored = Object(
        1, 0, 0, 16, 16, {{}, PlainObjectPicture(7, 16, 16, {{MaskStrip(0x81, 16), MaskStrip(0x81, 16)}})});
    ored.imageFlags = kObjectOrDepthPlanes;
    h.Room(1).AddObject(ored);
    h.Room(1).AddObject(Object(2, 64, 0, 8, 16, {{}, PlainObjectPicture(7, 8, 16, {{MaskStrip(0x81, 16)}})}));
    Reset();
    Start(h);
    putState(1, 1);
    putState(2, 1);
    DrawRoomBackground();
    EXPECT_EQ(PlaneByte(1, 1, 15), 0x3C | 0x81);
    EXPECT_EQ(PlaneByte(1, 1, 16), 0x3C);
    EXPECT_EQ(PlaneByte(1, 8, 0), 0x81);
    EXPECT_EQ(PlaneByte(1, 9, 0), 0x3C);
    EXPECT_EQ(ScreenAt(9, 9), 7);
    EXPECT_NE(GetStripActorMask(1) & StripMaskBit(kObjectDrawnBit), 0u);
    EXPECT_EQ(GetStripActorMask(2) & StripMaskBit(kObjectDrawnBit), 0u);
}

TEST_F(RoomPictureTest, OneColourBitmapFillsTheBandAndStillDecodesItsPlanes) {
    GameBuilder g = Game();
    g.Room(1)
        .Picture({testkit::MakeBlock("BMAP", {150, 42}), testkit::MakeDepthPlane(1, MaskStrips(0x0F))})
        .DepthPlanes(1);
    Start(g);
    DrawRoomBackground();
    for (int x : {0, 300, 639})
        for (int y : {0, 240, 479}) {
            EXPECT_EQ(ScreenAt(x, y), 42);
            EXPECT_EQ(BackgroundAt(x, y), 42);
        }
    EXPECT_EQ(PlaneByte(1, 0, 0), 0x0F);
    EXPECT_EQ(PlaneByte(1, 79, 479), 0x0F);
}

TEST_F(RoomPictureTest, ObjectsDrawForTheirStateAndParents) {
    GameBuilder g = Game();
    g.Room(1).StripPicture(RoomStrips());
    // Object 1 in state 1 (colour 7); object 2 only when object 1 is in state 1;
    // object 3 has no block for its state.
    g.Room(1).AddObject(Object(1, 16, 8, 16, 16, {{}, PlainObjectPicture(7, 16, 16)}));
    testkit::ObjectSpec child = Object(2, 64, 8, 8, 8, {{}, PlainObjectPicture(9, 8, 8)});
    child.parent = 1;
    child.parentState = 1;
    g.Room(1).AddObject(child);
    g.Room(1).AddObject(Object(3, 128, 8, 8, 8, {{}, PlainObjectPicture(11, 8, 8)}));
    Start(g);
    putState(1, 1);
    putState(2, 1);
    putState(3, 2);
    DrawRoomBackground();
    EXPECT_EQ(ScreenAt(16, 8), 7);
    EXPECT_EQ(ScreenAt(31, 23), 7);
    EXPECT_EQ(ScreenAt(32, 8), PixelOf(4, 0, 8));
    EXPECT_EQ(ScreenAt(64, 8), 9);
    EXPECT_EQ(ScreenAt(128, 8), PixelOf(16, 0, 8));  // no state block: nothing, no report

    putState(1, 2);  // no state 2 picture, and the child's parent is off
    SetFullRedraw();
    DrawRoomBackground();
    EXPECT_EQ(ScreenAt(16, 8), PixelOf(2, 0, 8));
    EXPECT_EQ(ScreenAt(64, 8), PixelOf(8, 0, 8));

    SetObjectDrawingOff(true);
    putState(1, 1);
    SetFullRedraw();
    DrawRoomBackground();
    EXPECT_EQ(ScreenAt(16, 8), PixelOf(2, 0, 8));
}

TEST_F(RoomPictureTest, AnObjectQueuedByAScriptIsDrawnByTheNextFrame) {
    GameBuilder g = Game();
    g.Room(1).StripPicture(RoomStrips());
    g.Room(1).AddObject(Object(1, 16, 8, 16, 16, {{}, PlainObjectPicture(7, 16, 16)}));
    testkit::ScriptAssembler show;
    show.PushValue(1).PushValue(1).Op(97, 63).EndScript();
    g.AddScript(2, show.Finish());
    Start(g);
    putState(1, 0);
    EngineFrame(1);
    EXPECT_EQ(ScreenAt(16, 8), PixelOf(2, 0, 8));
    StartScript(2, 0, 0, 0, nullptr);
    EXPECT_EQ(ScreenAt(16, 8), PixelOf(2, 0, 8));  // queued, not drawn yet
    EngineFrame(1);
    EXPECT_EQ(ScreenAt(16, 8), 7);
    EXPECT_EQ(ScreenAt(31, 23), 7);
    EXPECT_EQ(ScreenAt(32, 8), PixelOf(4, 0, 8));
    EXPECT_EQ(DrawQueueCount(), 0);
}

TEST_F(RoomPictureTest, DrawObjectAtDrawsAtOnceWherePut) {
    GameBuilder g = Game();
    g.Room(1).StripPicture(RoomStrips());
    g.Room(1).AddObject(
        Object(1, 16, 8, 16, 16, {{}, PlainObjectPicture(7, 16, 16), PlainObjectPicture(9, 16, 16)}));
    Start(g);
    putState(1, 0);
    EngineFrame(1);
    auto drawAt = [](int object, int x, int y, int state) {
        testkit::ScriptAssembler a;
        a.PushValue(object).PushValue(x).PushValue(y).PushValue(state).DrawObjectAt();
        RunCode(a);
    };
    drawAt(1, 10, 4, 0);  // state 0 draws state 1, at strip 10, row 32
    EXPECT_EQ(getState(1), 1);
    EXPECT_EQ(GetObjectRow(1).x, 10);
    EXPECT_EQ(GetObjectRow(1).y, 4);
    EXPECT_EQ(BackgroundAt(80, 32), 7);
    EXPECT_EQ(BackgroundAt(95, 47), 7);
    EXPECT_EQ(BackgroundAt(16, 8), PixelOf(2, 0, 8));
    EXPECT_EQ(DrawQueueCount(), 0);  // drawn, not queued

    drawAt(1, -1, 0, 2);  // x -1 keeps the position
    EXPECT_EQ(GetObjectRow(1).x, 10);
    EXPECT_EQ(GetObjectRow(1).y, 4);
    EXPECT_EQ(BackgroundAt(80, 32), 9);
    drawAt(2, 0, 0, 5);  // object 2 is not in the room: nothing changes
    EXPECT_EQ(getState(2), 1);
}

TEST_F(RoomPictureTest, BadPicturesAreFatal) {
    struct Case {
        const char* name;
        std::function<void(GameBuilder&)> build;
        const char* message;
    };
    std::vector<Bytes> strips = RoomStrips(5);
    Bytes badOffset = testkit::MakeSmap(RoomStrips(2));
    badOffset[15] = 0xFF;  // strip 1's offset far past the block
    const Case cases[] = {
        {"short table", [&](GameBuilder& g) { g.Room(1).StripPicture(strips); },
         "Room 1 strip 5 outside its picture"},
        {"offset", [&](GameBuilder& g) { g.Room(1).Picture({badOffset}); },
         "Room 1 strip 1 outside its picture"},
        {"plane", [&](GameBuilder& g) { g.Room(1).StripPicture(RoomStrips(), {{MaskStrip(1)}}); },
         "Room 1 strip 1 outside its picture"},
        {"object below",
         [&](GameBuilder& g) {
             g.Room(1).AddObject(Object(1, 0, 472, 8, 16, {{}, PlainObjectPicture(7, 8, 16)}));
         },
         "Object 1 strip drawn to 488 below window bottom 480"},
        {"no codec",
         [&](GameBuilder& g) {
             g.Room(1).AddObject(Object(1, 0, 0, 8, 8, {{}, {testkit::MakeBlock("ABCD", {1})}}));
         },
         "Can't locate object (1) compression type"},
        {"room height", [&](GameBuilder& g) { g.Room(1).Size(640, 200).StripPicture(RoomStrips()); },
         "Screen Y size 480 > Room height 200"},
    };
    for (const Case& c : cases) {
        Reset();
        GameBuilder g = Game();
        c.build(g);
        Start(g);
        putState(1, 1);
        EXPECT_THAT(FatalMessage([] { DrawRoomBackground(); }), HasSubstr(c.message)) << c.name;
    }
}

}  // namespace

namespace {

TEST_F(RoomPictureTest, CameraStepOfOneStripRedrawsOnlyTheStripThatCameIntoView) {
    GameBuilder g = Game();
    std::vector<Bytes> strips;
    for (int s = 0; s < 160; ++s) strips.push_back(EncodedStrip(s, kRows));
    g.Room(1).Size(1280, kRows).StripPicture(strips);
    g.Room(1).AddObject(Object(1, 0, 0, 640, 8, {{}, PlainObjectPicture(7, 640, 8)}));
    Start(g);
    putState(1, 1);
    DrawRoomBackground();
    ClearFullRedraw();
    ClearStripActorMasks();
    for (int x : {0, 320, 632, 639}) ScreenPixels(0)[200 * kBufferPitch + x] = 222;

    RememberCameraPosition();
    SetCameraAt(GetCameraX() + 8);
    ASSERT_EQ(GetCameraX() - GetCameraPreviousX(), 8);
    ASSERT_TRUE(RoomBackgroundNeedsRedraw());
    DrawRoomBackground();
    EXPECT_EQ(ScreenAt(0, 200), 222);
    EXPECT_EQ(ScreenAt(320, 200), 222);
    EXPECT_EQ(ScreenAt(632, 200), PixelOf(79, 0, 200));
    EXPECT_EQ(ScreenAt(639, 200), PixelOf(79, 7, 200));
    // The object is drawn on that strip only.
    EXPECT_EQ(ScreenAt(632, 0), 7);
    EXPECT_EQ(GetStripActorMask(79), StripMaskBit(kBackgroundDrawnBit) | StripMaskBit(kObjectDrawnBit));
    EXPECT_EQ(GetStripActorMask(78), 0u);

    // The redraw-marked flag: the strips whose mask has the background bit.
    ScreenPixels(0)[200 * kBufferPitch + 639] = 222;
    RememberCameraPosition();
    SetRedrawMarked(true);
    DrawRoomBackground();
    EXPECT_FALSE(IsRedrawMarked());
    EXPECT_EQ(ScreenAt(639, 200), PixelOf(79, 7, 200));
    EXPECT_EQ(ScreenAt(320, 200), 222);
}

}  // namespace

namespace {

TEST_F(RoomPictureTest, ObjectBitmapsDrawTheirRowsIntoTheBackground) {
    GameBuilder g = Game();
    g.Room(1).StripPicture(RoomStrips());
    // 16 x 8 pixels of colour 7 with a transparent (colour 5) left half of row 0.
    std::vector<uint8_t> pixels(16 * 8, 7);
    for (int x = 0; x < 8; ++x) pixels[static_cast<size_t>(x)] = 5;
    Bytes bmap{8};
    testkit::Append(bmap, testkit::EncodeRleRowsForTest(pixels.data(), 16, 8, 5));
    g.Room(1).AddObject(Object(1, 24, 16, 16, 8, {{}, {testkit::MakeBlock("BMAP", bmap)}}));
    g.Room(1).AddObject(Object(2, 64, 16, 8, 8, {{}, {testkit::MakeBlock("BMAP", {7, 1, 2, 3})}}));
    Start(g);
    putState(1, 1);
    putState(2, 1);
    DrawRoomBackground();
    EXPECT_EQ(ScreenAt(24, 16), PixelOf(3, 0, 16));  // transparent: the room stays
    EXPECT_EQ(ScreenAt(32, 16), 7);
    EXPECT_EQ(ScreenAt(39, 23), 7);
    EXPECT_EQ(BackgroundAt(39, 23), 7);
    EXPECT_EQ(ScreenAt(40, 23), PixelOf(5, 0, 23));
    EXPECT_EQ(ScreenAt(64, 16), PixelOf(8, 0, 16));  // another codec draws nothing

    Bytes noBitmap = testkit::MakeContainer("IM01", {testkit::MakeBlock("ABCD", {1})});
    EXPECT_THAT(FatalMessage([&] { DrawObjectBitmap(noBitmap.data(), 4, 0, 0, 8, 8); }),
                HasSubstr("No image for item (4)?"));
}

}  // namespace

namespace {

// While talk text is shown, strips that meet the talk text area are copied to
// the screen pixel by pixel, keeping the pixels under the text mask.
TEST_F(RoomPictureTest, TextPixelsAreKeptUnderThePerStripCopy) {
    GameBuilder g = Game();
    g.Room(1).StripPicture(RoomStrips());
    Start(g);
    // A camera at rest: a moving one would stop the talk and erase its text.
    RememberCameraPosition();
    const struct {
        const char* name;
        bool shown;
        int talkLeft;  // the talk text area spans rows 90..110 from here to 639
        bool kept;
    } cases[] = {
        {"text shown over the strip", true, 0, true},
        {"text shown elsewhere", true, 100, false},
        {"no text shown", false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DrawRoomBackground();
        ClearTextMask();
        // Text pixels at columns 40..47 of row 100; mask bits under 40..43.
        for (int x = 40; x < 48; ++x) ScreenPixels(0)[100 * kBufferPitch + FirstVisibleStrip() * 8 + x] = 222;
        GetGlobAddr(kGlobBuffer,
                    kZPlaneBuffer)[ZPlaneOffset(0) + 100 * kZPlaneRowBytes + FirstVisibleStrip() + 5] = 0xF0;
        MutableTextState().shown = c.shown;
        PrintSlot& talk = MutablePrintSlot(0);
        talk.talkLeft = c.talkLeft;
        talk.talkTop = 90;
        talk.talkRight = 639;
        talk.talkBottom = 110;
        SetFullRedraw();
        DrawRoomBackground();
        for (int x = 40; x < 48; ++x) {
            const bool kept = c.kept && x < 44;
            EXPECT_EQ(ScreenAt(x, 100), kept ? 222 : PixelOf(5, x % 8, 100)) << x;
        }
        EXPECT_EQ(BackgroundAt(40, 100), PixelOf(5, 0, 100));
        EXPECT_EQ(ScreenAt(40, 101), PixelOf(5, 0, 101));
    }
}

}  // namespace
