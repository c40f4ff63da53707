// The image opcodes run by scripts in a room: draws queued by the room's
// entry code and drawn after its background, draws made at once, prints,
// captures and the image queries; and actors shown as images.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "commands/ops_image.h"
#include "testkit/fake_printer.h"
#include "gfx/room_redraw.h"
#include "gfx/virtual_screens.h"
#include "gfx/wiz_command.h"
#include "gfx/wiz_draw.h"
#include "gfx/wiz_draw_queue.h"
#include "gfx/wiz_image.h"
#include "gfx/wiz_queries.h"
#include "script/arrays.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/room.h"
#include "testkit/costume_builder.h"
#include "testkit/fatal_text.h"
#include "testkit/game_builder.h"
#include "testkit/game_files.h"
#include "testkit/script_assembler.h"
#include "testkit/wiz_builder.h"
#include "tests/world/builder_game_test.h"
#include "world/actor_drawing.h"
#include "world/actors.h"
#include "world/room_change.h"

namespace {

using testkit::Bytes;
using testkit::FatalMessage;
using testkit::GameBuilder;
using testkit::Global;
using testkit::LastPrintedPicture;
using testkit::PrintedPictureCount;
using testkit::ScriptAssembler;
using testkit::WizStateSpec;

constexpr const char* kBase = "imageopsgame";
constexpr int kResult = 160;
constexpr uint8_t kTransparent = 5;
constexpr int kActor = 2;

// Image 1: 4 x 2 run-length. Image 2: three states: raw 3 x 1, run-length
// 2 x 2 with a hot spot, raw 1 x 1.
const std::vector<uint8_t> kPixels = {1, kTransparent, 2, 2, 3, 3, 3, kTransparent};

WizStateSpec Rle(const std::vector<uint8_t>& pixels, uint32_t w, uint32_t h) {
    return testkit::RleWizState(pixels, w, h, kTransparent);
}

// A costume whose chores do nothing: the actors here are drawn as images.
Bytes StillCostume() {
    testkit::CostumeBuilder c;
    c.Palette(Bytes(16, 0)).Tokens(Bytes(64, 0));
    for (int chore = 1; chore <= 5; ++chore)
        for (int d = 0; d < 4; ++d) c.Sequence(chore * 4 + d, {});
    return c.Build();
}

class ImageOpcodesTest : public BuilderGameTest {
protected:
    ImageOpcodesTest() : BuilderGameTest("imageops") {}

    // Room 1 is the sample room; its entry code is the one given.
    void Start(BuildId build = BuildId::k99r, const Bytes& entry = {}) {
        SelectBuild(build);
        GameBuilder g(kBase, folder);
        testkit::AddSampleRoom(g, 1, "gallery");
        if (!entry.empty()) g.Room(1).EntryCode(entry);
        ScriptAssembler boot;
        boot.EndScript();
        g.AddScript(1, boot.Finish());
        g.AddGlob(kGlobImages, 1, testkit::MakeWizImage(Rle(kPixels, 4, 2)));
        WizStateSpec spotted = Rle({7, kTransparent, 8, 8}, 2, 2);
        spotted.spot = {{4, -5}};
        g.AddGlob(kGlobImages, 2,
                  testkit::MakeMultiWizImage({}, {testkit::RawWizState({1, 2, 3}, 3, 1), spotted,
                                                  testkit::RawWizState({kTransparent}, 1, 1)}));
        g.AddGlob(kGlobCostume, 1, StillCostume());
        StartGame(g, kBase, 2 << 20);
        SetGlobalVar(kVarTransparentColour, kTransparent);
    }

    static Bytes EntryDrawing() {
        ScriptAssembler a;
        a.PushValue(1).PushValue(10).PushValue(20).PushValue(0).Emit(206);
        a.EndScript();
        return a.Finish();
    }

    // The room's own colour at band pixel (x, y) of screen 0.
    static uint8_t RoomColour(int x, int y) {
        return testkit::SampleRoomColourAt(x, static_cast<int>(GetVirtualScreen(0).top) + y);
    }
    static uint8_t Front(int x, int y) { return ScreenPixels(0)[y * 640 + x]; }
    static uint8_t Back(int x, int y) { return ScreenBackground(0)[y * 640 + x]; }

    // Runs the query (operands pushed, then 41 sub) and answers its result.
    static int32_t Query(int sub, std::initializer_list<int32_t> operands) {
        ScriptAssembler a;
        for (int32_t v : operands) a.PushValue(v);
        a.Op(41, sub).WriteVariable(Global(kResult));
        RunCode(a);
        return GetGlobalVar(kResult);
    }
};

// The room's entry code runs while the room is redrawn in full: its draw
// waits and is drawn over the new background in the first frame. Later draws
// are drawn at once.
TEST_F(ImageOpcodesTest, TheEntryCodesDrawIsQueuedAndDrawnAfterTheBackground) {
    Start(BuildId::k99r, EntryDrawing());
    EnterRoom(1, 0, 0);
    EXPECT_EQ(QueuedWizDrawCount(), 1);
    EngineFrame(1);
    EXPECT_EQ(QueuedWizDrawCount(), 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint8_t p = kPixels[y * 4 + x];
            const uint8_t want = p == kTransparent ? RoomColour(10 + x, 20 + y) : p;
            EXPECT_EQ(Back(10 + x, 20 + y), want) << x << "," << y;
            EXPECT_EQ(Front(10 + x, 20 + y), want) << x << "," << y;
        }

    ScriptAssembler later;
    later.PushValue(1).PushValue(100).PushValue(30).PushValue(0x410).Emit(206);
    RunCode(later);
    EXPECT_EQ(QueuedWizDrawCount(), 0);
    EXPECT_EQ(Front(103, 30), 1);  // mirrored, onto the screen only
    EXPECT_EQ(Back(103, 30), RoomColour(103, 30));
}

// With no room loaded nothing ends the full redraw, so a script's draws are
// queued: each frame draws them and empties the queue, so that a script
// drawing each frame never fills it.
TEST_F(ImageOpcodesTest, AFrameWithoutARoomDrawsAndEmptiesTheDrawQueue) {
    Start();
    ASSERT_EQ(CurrentRoom(), 0);
    for (int frame = 0; frame <= kMaxQueuedWizDraws; ++frame) {
        SCOPED_TRACE(frame);
        SetFullRedraw();
        RunCode(ScriptAssembler().PushValue(1).PushValue(10).PushValue(20).PushValue(0).Emit(206));
        ASSERT_EQ(QueuedWizDrawCount(), 1);
        EngineFrame(1);
        ASSERT_EQ(QueuedWizDrawCount(), 0);
    }
    EXPECT_EQ(Back(10, 20), kPixels[0]);
}

// Opcode 172 queues state 0 warped into the polygon while the room is
// redrawn, and draws it at once later: onto a polygon of the image's size it
// is the plain draw, with the corners reversed in x it is mirrored.
TEST_F(ImageOpcodesTest, OpcodeOneSeventyTwoWarpsTheImageIntoThePolygon) {
    ScriptAssembler entry;
    entry.PushValue(3).PushValue(10).PushValue(20).PushValue(13).PushValue(20);
    entry.PushValue(13).PushValue(21).PushValue(10).PushValue(21).Op(251, 246);
    entry.PushValue(1).PushValue(3).Emit(172);
    entry.EndScript();
    Start(BuildId::k99r, entry.Finish());
    EnterRoom(1, 0, 0);
    EXPECT_EQ(QueuedWizDrawCount(), 1);
    EngineFrame(1);
    ScriptAssembler later;
    later.PushValue(4).PushValue(103).PushValue(30).PushValue(100).PushValue(30);
    later.PushValue(100).PushValue(31).PushValue(103).PushValue(31).Op(251, 248);
    later.PushValue(1).PushValue(4).Emit(172);
    RunCode(later);
    EXPECT_EQ(QueuedWizDrawCount(), 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint8_t p = kPixels[y * 4 + x];
            EXPECT_EQ(Front(10 + x, 20 + y), p == kTransparent ? RoomColour(10 + x, 20 + y) : p)
                << x << "," << y;
            EXPECT_EQ(Front(103 - x, 30 + y), p == kTransparent ? RoomColour(103 - x, 30 + y) : p)
                << x << "," << y;
        }
    ScriptAssembler missing;
    missing.PushValue(1).PushValue(9).Emit(172);
    EXPECT_EQ(FatalMessage([&] { RunCode(missing); }), "Polygon 9 not defined");
}

TEST_F(ImageOpcodesTest, OpcodeNinetyEightPrintsStateZero) {
    Start();
    EnterRoom(1, 0, 0);
    EngineFrame(1);
    ScriptAssembler a;
    a.PushValue(1).Emit(98);
    RunCode(a);
    ASSERT_EQ(PrintedPictureCount(), 1);
    EXPECT_EQ(LastPrintedPicture().pixels, (std::vector<uint8_t>{1, 0, 2, 2, 3, 3, 3, 0}));
}

// Opcode 86 captures the screen area run-length into the image and keeps it
// as changed.
TEST_F(ImageOpcodesTest, OpcodeEightySixCapturesTheScreenIntoTheImage) {
    Start();
    EnterRoom(1, 0, 0);
    EngineFrame(1);
    ScriptAssembler a;
    a.PushValue(3).PushValue(200).PushValue(100).PushValue(209).PushValue(103).Emit(86);
    RunCode(a);
    EXPECT_TRUE(ISGLOBMODIFIED(kGlobImages, 3));
    EXPECT_EQ(GetWizCompression(3, 0), 1);
    EXPECT_EQ(GetWizWidth(3, 0), 10);
    EXPECT_EQ(GetWizHeight(3, 0), 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x) {
            const uint8_t p = Front(200 + x, 100 + y);
            EXPECT_EQ(GetWizPixel(3, 0, x, y), p) << x << "," << y;
        }
}

TEST_F(ImageOpcodesTest, ImageQuerySubOpcodes) {
    Start();
    EnterRoom(1, 0, 0);
    struct Case {
        int sub;
        std::vector<int32_t> operands;
        int32_t result;
    };
    const Case cases[] = {
        {30, {2, 1}, 4},
        {31, {2, 1}, -5},
        {30, {2, 0}, 0},
        {32, {2, 0}, 3},
        {33, {2, 1}, 2},
        {36, {2}, 3},
        {36, {1}, 1},
        {45, {2, 1, 0, 0}, 1},
        {45, {2, 1, 1, 0}, 0},
        {45, {2, 2, 0, 0}, 0},
        {66, {2, 0, 2, 0}, 3},
        {66, {2, 1, 1, 0}, kTransparent},
        {66, {2, 0, 3, 0}, kTransparent},
        {139, {2, 77}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sub " << c.sub << " first operand " << c.operands[0]);
        ScriptAssembler a;
        for (int32_t v : c.operands) a.PushValue(v);
        a.Op(41, c.sub).WriteVariable(Global(kResult));
        RunCode(a);
        EXPECT_EQ(GetGlobalVar(kResult), c.result);
        EXPECT_EQ(GetStackDepth(), 0);
    }

    // 130: a new array of colour counts; four bounds of -1 mean the whole state.
    const int32_t whole = Query(130, {2, 1, -1, -1, -1, -1});
    ASSERT_TRUE(IsArrayHandle(whole));
    EXPECT_EQ(ReadArray(Global(kResult).raw, 0, 7), 1);
    EXPECT_EQ(ReadArray(Global(kResult).raw, 0, 8), 2);
    EXPECT_EQ(ReadArray(Global(kResult).raw, 0, kTransparent), 0);
    Query(130, {2, 1, 0, 1, 0, 1});
    EXPECT_EQ(ReadArray(Global(kResult).raw, 0, 8), 1);
    EXPECT_EQ(ReadArray(Global(kResult).raw, 0, 7), 0);

    ScriptAssembler unknown;
    unknown.Byte(41).Byte(200);
    EXPECT_EQ(FatalMessage([&] { RunCode(unknown); }), "Unknown sub-opcode 200");
}

TEST_F(ImageOpcodesTest, TheOlderNetworkBuildHasNoHistogram) {
    Start(BuildId::k90r);
    EnterRoom(1, 0, 0);
    EXPECT_EQ(FatalMessage([] { Query(130, {2, 1, -1, -1, -1, -1}); }), "Unknown sub-opcode 130");
}

// An actor shown as an image draws state 0 with its top-left at the actor's
// screen position, marks its strips with the actor's bit and widens its
// strip extents; into the background when it is drawn there.
TEST_F(ImageOpcodesTest, ActorsShownAsImagesDrawStateZeroAtTheirPosition) {
    Start();
    EnterRoom(1, 0, 0);
    SetActorCostume(kActor, 1);
    PutActor(kActor, 300, 400, 1);
    MutableActorRecord(kActor).actorImage = 1;
    MutableActorRecord(kActor).elevation = 10;
    EngineFrame(1);
    const int x = 300, y = 390;
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 4; ++dx) {
            const uint8_t p = kPixels[dy * 4 + dx];
            EXPECT_EQ(Front(x + dx, y + dy), p == kTransparent ? RoomColour(x + dx, y + dy) : p);
            EXPECT_EQ(Back(x + dx, y + dy), RoomColour(x + dx, y + dy));
        }
    const int strip = x / 8;
    EXPECT_NE(GetStripActorMask(FirstVisibleStrip() + strip) & StripMaskBit(kActor), 0u);
    EXPECT_EQ(GetStripActorMask(FirstVisibleStrip() + strip + 1) & StripMaskBit(kActor), 0u);
    EXPECT_LE(GetActorRecord(kActor).stripTops[strip], y);
    EXPECT_GE(GetActorRecord(kActor).stripBottoms[strip], y + 1);

    DrawActorToBackground(kActor, 400, 250);
    EXPECT_EQ(Back(400, 240), 1);
    EXPECT_EQ(Front(400, 240), 1);
    EXPECT_EQ(Back(401, 240), RoomColour(401, 240));
}

// ---- The image command (opcode 28) ----

// Operands pushed, then the sub-opcode of opcode 28.
void Command(ScriptAssembler& a, int sub, const std::vector<int32_t>& operands = {}) {
    for (int32_t v : operands) a.PushValue(v);
    a.Op(28, sub);
}

// Each sub-opcode after a new command for image 3: the fields it sets, the
// bits it gives and the operation it chooses.
TEST_F(ImageOpcodesTest, ImageCommandSubOpcodesFillTheRecord) {
    Start();
    EnterRoom(1, 0, 0);
    struct Case {
        int sub;
        std::vector<int32_t> operands;
        uint32_t given;
        uint32_t operation;
        std::function<void(const ImageCommand&)> check;
    };
    const auto rect = [](const ImageCommand& c) {
        EXPECT_EQ(std::vector<int32_t>({c.left, c.top, c.right, c.bottom}),
                  std::vector<int32_t>({1, 2, 3, 4}));
    };
    const auto edit = [](const ImageCommand& c) {
        EXPECT_EQ(std::vector<int32_t>({c.x1, c.y1, c.x2, c.y2}), std::vector<int32_t>({1, 2, 3, 4}));
        EXPECT_EQ(c.colour, 9);
    };
    const auto point = [](const ImageCommand& c) {
        EXPECT_EQ(std::vector<int32_t>({c.x1, c.y1, c.x2, c.y2}), std::vector<int32_t>({5, 6, 5, 6}));
        EXPECT_EQ(c.colour, 9);
    };
    const auto none = [](const ImageCommand&) {};
    const Case cases[] = {
        {48, {}, 0, kWizOpDraw, none},
        {51,
         {1, 1, 2, 3, 4},
         0x300,
         kWizOpCapture,
         [&](const ImageCommand& c) {
             rect(c);
             EXPECT_EQ(c.compression, 1u);
         }},
        {249,
         {20, 7},
         0x40,
         kWizOpRemap,
         [](const ImageCommand& c) {
             EXPECT_EQ(c.remapCount, 1u);
             EXPECT_EQ(c.remapIndexes[0], 20);
             EXPECT_EQ(c.remapValues[20], 7);
         }},
        {131,
         {1, 5, 6},
         0x1102,
         kWizOpPolygonCapture,
         [](const ImageCommand& c) {
             EXPECT_EQ(c.compression, 1u);
             EXPECT_EQ(c.polygon, 5u);
             EXPECT_EQ(c.secondPolygon, 6u);
         }},
        {217, {}, 0, kWizOpCreate, none},
        {133, {1, 2, 3, 4, 9}, 0x60000, kWizOpFillRect, edit},
        {134, {1, 2, 3, 4, 9}, 0x60000, kWizOpLine, edit},
        {135, {5, 6, 9}, 0x60000, kWizOpPixel, point},
        {136, {5, 6, 9}, 0x60000, kWizOpFloodFill, point},
        {47, {1, 2, 3, 4}, 0, kWizOpNone, rect},
        {67, {1, 2, 3, 4}, 0x200, kWizOpNone, rect},
        {65,
         {7, 8},
         1,
         kWizOpNone,
         [](const ImageCommand& c) { EXPECT_EQ(std::make_pair(c.x, c.y), std::make_pair(7, 8)); }},
        {154,
         {7, 8},
         1,
         kWizOpNone,
         [](const ImageCommand& c) { EXPECT_EQ(std::make_pair(c.x, c.y), std::make_pair(7, 8)); }},
        {52, {2}, 0x400, kWizOpNone, [](const ImageCommand& c) { EXPECT_EQ(c.state, 2u); }},
        {54, {0x10}, 0x20, kWizOpNone, [](const ImageCommand& c) { EXPECT_EQ(c.drawFlags, 0x10); }},
        {246,
         {3},
         0x23,
         kWizOpNone,
         [](const ImageCommand& c) {
             EXPECT_EQ(c.polygon, 3u);
             EXPECT_EQ(std::make_pair(c.x, c.y), std::make_pair(3, 3));
             EXPECT_EQ(c.drawFlags, kWizFlagWarp);
         }},
        {32, {8}, 0x2000, kWizOpNone, [](const ImageCommand& c) { EXPECT_EQ(c.width, 8u); }},
        {33, {9}, 0x4000, kWizOpNone, [](const ImageCommand& c) { EXPECT_EQ(c.height, 9u); }},
        {53, {90}, 0x10, kWizOpNone, [](const ImageCommand& c) { EXPECT_EQ(c.angle, 90); }},
        {92, {512}, 8, kWizOpNone, [](const ImageCommand& c) { EXPECT_EQ(c.scale, 512u); }},
        {98, {2}, 4, kWizOpNone, [](const ImageCommand& c) { EXPECT_EQ(c.shadowImage, 2u); }},
        {62, {2}, 0x80000, kWizOpNone, [](const ImageCommand& c) { EXPECT_EQ(c.sourceImage, 2u); }},
        {86, {2}, 0x8000, kWizOpNone, [](const ImageCommand& c) { EXPECT_EQ(c.palette, 2u); }},
        {137, {2}, 0x10000, kWizOpNone, [](const ImageCommand& c) { EXPECT_EQ(c.targetImage, 2u); }},
        {46, {5}, 0, kWizOpNone, none},
        {200, {}, 0, kWizOpNone, none},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "sub " << k.sub);
        ScriptAssembler a;
        Command(a, 57, {3});
        Command(a, k.sub, k.operands);
        RunCode(a);
        const ImageCommand& c = ScriptImageCommand();
        EXPECT_EQ(c.image, 3u);
        EXPECT_EQ(c.given, k.given);
        EXPECT_EQ(c.operation, k.operation);
        k.check(c);
        EXPECT_EQ(GetStackDepth(), 0);
    }

    // File names: load, and save with its kind.
    ScriptAssembler files;
    Command(files, 57, {3});
    files.PushStringArgument("pics\\one.awiz").Op(28, 49);
    RunCode(files);
    EXPECT_EQ(ScriptImageCommand().operation, kWizOpLoad);
    EXPECT_EQ(ScriptImageCommand().given, kWizCmdFileName);
    EXPECT_STREQ(ScriptImageCommand().fileName.data(), "pics\\one.awiz");
    ScriptAssembler save;
    save.PushValue(1).PushStringArgument("two.awiz").Op(28, 50);
    RunCode(save);
    EXPECT_EQ(ScriptImageCommand().operation, kWizOpSave);
    EXPECT_EQ(ScriptImageCommand().fileKind, 1u);
    EXPECT_STREQ(ScriptImageCommand().fileName.data(), "two.awiz");
}

// Every image opcode that can draw with flag 4 hands the picture, drawn at
// its position into a buffer of its size with its transparent pixels as
// colour 0, to the printer once: at once in a script, or, from the room's entry code, when the frame
// draws the queued draws after the background (turned draws cannot be
// queued).
TEST_F(ImageOpcodesTest, DrawsWithThePrintFlagReachThePrinter) {
    struct Case {
        const char* what;
        bool queues;
        std::function<void(ScriptAssembler&)> emit;
    };
    const Case cases[] = {
        {"opcode 98", true, [](ScriptAssembler& a) { a.PushValue(1).Emit(98); }},
        {"opcode 206", true,
         [](ScriptAssembler& a) {
             a.PushValue(1).PushValue(0).PushValue(0).PushValue(kWizFlagPrint).Emit(206);
         }},
        {"sub-opcode 56", true,
         [](ScriptAssembler& a) {
             Command(a, 56, {1, 0, 0, 0, kWizFlagPrint});
         }},
        {"a draw command", true,
         [](ScriptAssembler& a) {
             Command(a, 57, {1});
             Command(a, 48);
             Command(a, 54, {kWizFlagPrint});
             Command(a, 255);
         }},
        {"a draw command turned by 0", false,
         [](ScriptAssembler& a) {
             Command(a, 57, {1});
             Command(a, 48);
             Command(a, 54, {kWizFlagPrint});
             Command(a, 53, {0});
             Command(a, 65, {2, 1});  // centred: the image's corner at (0, 0)
             Command(a, 255);
         }},
    };
    const auto expectPrinted = [](int count) {
        ASSERT_EQ(PrintedPictureCount(), count);
        EXPECT_EQ(LastPrintedPicture().width, 4);
        EXPECT_EQ(LastPrintedPicture().height, 2);
        EXPECT_EQ(LastPrintedPicture().pixels, (std::vector<uint8_t>{1, 0, 2, 2, 3, 3, 3, 0}));
        EXPECT_TRUE(TakeWizPrintPictures().empty());
    };
    ScriptAssembler entry;
    int queued = 0;
    for (const Case& c : cases)
        if (c.queues) {
            c.emit(entry);
            ++queued;
        }
    entry.EndScript();
    Start(BuildId::k99r, entry.Finish());
    const int before = PrintedPictureCount();
    EnterRoom(1, 0, 0);
    EXPECT_EQ(QueuedWizDrawCount(), queued);
    EXPECT_EQ(PrintedPictureCount(), before);
    EngineFrame(1);
    expectPrinted(before + queued);

    int printed = PrintedPictureCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptAssembler code;
        c.emit(code);
        RunCode(code);
        expectPrinted(++printed);
    }
}

// 57 clears the bits, the operation, the draw flags and the remap count
// only: the position it leaves behind no longer counts, so the next draw is
// at (0, 0). Its second command's first remap clears the index list.
TEST_F(ImageOpcodesTest, ANewImageCommandResetsOnlyItsBitsOperationFlagsAndRemaps) {
    Start();
    EnterRoom(1, 0, 0);
    EngineFrame(1);
    ScriptAssembler a;
    Command(a, 57, {1});
    Command(a, 65, {200, 100});
    Command(a, 54, {kWizFlagMirrorX});
    Command(a, 249, {20, 7});
    Command(a, 249, {21, 8});
    Command(a, 57, {1});
    RunCode(a);
    const ImageCommand& c = ScriptImageCommand();
    EXPECT_EQ(c.given, 0u);
    EXPECT_EQ(c.operation, kWizOpNone);
    EXPECT_EQ(c.drawFlags, 0);
    EXPECT_EQ(c.remapCount, 0u);
    EXPECT_EQ(std::make_pair(c.x, c.y), std::make_pair(200, 100));
    EXPECT_EQ(c.remapIndexes[1], 21);

    ScriptAssembler second;
    Command(second, 249, {30, 9});
    Command(second, 48);
    Command(second, 255);
    RunCode(second);
    EXPECT_EQ(c.remapCount, 1u);
    EXPECT_EQ(c.remapIndexes[0], 30);
    EXPECT_EQ(c.remapIndexes[1], 0);
    EXPECT_EQ(c.remapValues[20], 7);
    EXPECT_EQ(Front(0, 0), kPixels[0]);
    EXPECT_EQ(Front(200, 100), RoomColour(200, 100));
}

// A restart leaves no command behind: an execute without a new command
// then does nothing.
TEST_F(ImageOpcodesTest, ARestartClearsTheCommand) {
    Start();
    ScriptAssembler a;
    Command(a, 57, {1});
    Command(a, 249, {20, 7});
    Command(a, 48);
    RunCode(a);
    EngineRestart();
    const ImageCommand& c = ScriptImageCommand();
    EXPECT_EQ(c.image, 0u);
    EXPECT_EQ(c.operation, kWizOpNone);
    EXPECT_EQ(c.given, 0u);
    EXPECT_EQ(c.remapCount, 0u);
}

// 47 sets the rectangle for captures and leaves draws unclipped; 67 clips.
TEST_F(ImageOpcodesTest, RectangleSubOpcodesFortySevenAndSixtySeven) {
    Start();
    EnterRoom(1, 0, 0);
    EngineFrame(1);
    for (int sub : {47, 67}) {
        const int y = sub == 47 ? 20 : 30;
        ScriptAssembler a;
        Command(a, 57, {1});
        Command(a, 65, {10, y});
        Command(a, sub, {0, 0, 11, 400});
        Command(a, 48);
        Command(a, 255);
        RunCode(a);
        EXPECT_EQ(Front(11, y), kPixels[1] == kTransparent ? RoomColour(11, y) : kPixels[1]);
        EXPECT_EQ(Front(12, y), sub == 47 ? kPixels[2] : RoomColour(12, y)) << sub;
    }
    // A capture through 51 of the area drawn above.
    ScriptAssembler capture;
    Command(capture, 57, {3});
    Command(capture, 51, {0, 10, 20, 13, 21});
    Command(capture, 255);
    RunCode(capture);
    EXPECT_EQ(GetWizWidth(3, 0), 4);
    EXPECT_EQ(GetWizPixel(3, 0, 2, 0), kPixels[2]);
    EXPECT_TRUE(ISGLOBMODIFIED(kGlobImages, 3));
}

// A blank image made and edited by script: 133 fills it, 135 sets one
// pixel, each in the colour of its byte operand.
TEST_F(ImageOpcodesTest, ScriptsCreateAndEditRawImages) {
    Start();
    EnterRoom(1, 0, 0);
    ScriptAssembler a;
    Command(a, 57, {3});
    Command(a, 32, {8});
    Command(a, 33, {4});
    Command(a, 217);
    Command(a, 255);
    Command(a, 57, {3});
    Command(a, 133, {0, 0, 7, 3, 1});
    Command(a, 255);
    Command(a, 57, {3});
    Command(a, 135, {2, 1, 9});
    Command(a, 255);
    RunCode(a);
    EXPECT_EQ(GetWizWidth(3, 0), 8);
    EXPECT_EQ(GetWizPixel(3, 0, 2, 1), 9);
    EXPECT_EQ(GetWizPixel(3, 0, 3, 1), 1);
    EXPECT_EQ(GetWizPixel(3, 0, 7, 3), 1);
}

// 255 remaps fit in one command, the 256th is fatal; 255 executes nothing
// for image 0.
TEST_F(ImageOpcodesTest, RemapLimitAndImageZero) {
    Start();
    EnterRoom(1, 0, 0);
    EngineFrame(1);
    ScriptAssembler a;
    Command(a, 57, {2});
    for (int i = 0; i < kWizCmdMaxRemaps - 1; ++i) Command(a, 249, {i, 255 - i});
    RunCode(a);
    EXPECT_EQ(ScriptImageCommand().remapCount, 255u);
    EXPECT_EQ(ScriptImageCommand().remapIndexes[254], 254);
    ScriptAssembler more;
    Command(more, 249, {255, 0});
    EXPECT_EQ(FatalMessage([&] { RunCode(more); }), "Too many remap operations.\n");

    const std::vector<uint8_t> before(ScreenPixels(0), ScreenPixels(0) + 640 * 480);
    ScriptAssembler zero;
    Command(zero, 57, {0});
    Command(zero, 48);
    Command(zero, 255);
    RunCode(zero);
    EXPECT_EQ(std::vector<uint8_t>(ScreenPixels(0), ScreenPixels(0) + 640 * 480), before);
}

// 56 stores its fields and draws at once.
TEST_F(ImageOpcodesTest, SubOpcodeFiftySixDrawsAtOnce) {
    Start();
    EnterRoom(1, 0, 0);
    EngineFrame(1);
    ScriptAssembler a;
    Command(a, 56, {1, 40, 50, 0, 0});
    RunCode(a);
    EXPECT_EQ(Front(40, 50), kPixels[0]);
    const ImageCommand& c = ScriptImageCommand();
    EXPECT_EQ(c.image, 1u);
    EXPECT_EQ(std::make_pair(c.x, c.y), std::make_pair(40, 50));
    EXPECT_EQ(c.given, 0u);
}

TEST_F(ImageOpcodesTest, TheOldestBuildsHaveNoImageCommand) {
    for (BuildId build : {BuildId::k80, BuildId::k80e}) {
        Start(build);
        EnterRoom(1, 0, 0);
        ScriptAssembler a;
        Command(a, 57, {1});
        EXPECT_EQ(FatalMessage([&] { RunCode(a); }), "Opcode 28 is not built in this version");
    }
}

}  // namespace
