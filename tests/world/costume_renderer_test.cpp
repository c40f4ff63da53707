#include "world/costume_renderer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "commands/ops_room.h"
#include "core/error_report.h"
#include "gfx/virtual_screens.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "sound/sound_layer.h"
#include "store/globs.h"
#include "store/room.h"
#include "testkit/aux_encoders.h"
#include "testkit/cel_encoders.h"
#include "testkit/costume_builder.h"
#include "testkit/fatal_text.h"
#include "testkit/game_builder.h"
#include "testkit/sound_builder.h"
#include "tests/world/builder_game_test.h"
#include "world/actor_drawing.h"
#include "world/actor_strips.h"
#include "world/actors.h"
#include "world/aux_frames.h"
#include "world/lzss.h"
#include "world/object_state.h"
#include "world/room_change.h"

namespace {

using testing::HasSubstr;
using testkit::Bytes;
using testkit::CelSpec;
using testkit::CostumeBuilder;
using testkit::MakeBlock;
using testkit::MakeContainer;

constexpr const char* kBase = "drawgame";
constexpr int kActor = 3;
constexpr int32_t kX = 100, kY = 50;
constexpr uint8_t kBack = 0;  // what screen 0 holds after reset
// Palette entry i of the costumes is 20 + i, so a pixel names its index.
constexpr uint8_t kColourBase = 20;

// Token stream of costume 1, by limb position.
constexpr uint32_t kAtCel0 = 0;         // single cel 0
constexpr uint32_t kAtHighToken = 2;    // 0xC030: cel 48
constexpr uint32_t kAtConditional = 4;  // 0xC022 with two entries
constexpr uint32_t kAtCel1 = 24;        // single cel 1
constexpr uint32_t kAtNothing = 26;     // 0xC001

Bytes Tokens() {
    Bytes t(32, 0);
    t[kAtCel0] = 0x00;
    t[kAtHighToken] = 0xC0;
    t[kAtHighToken + 1] = 0x30;
    // 0xC022: length, 2 condition indexes (0, 1), displacement (5, 0), two
    // entries of cel 1 at relative x 0 and 10.
    const Bytes conditional = {0xC0, 0x22, 21, 2, 0, 1, 5, 0, 0, 0, 2, 0, 0, 0, 0, 1, 10, 0, 0, 0, 1};
    std::copy(conditional.begin(), conditional.end(), t.begin() + kAtConditional);
    t[kAtCel1] = 0x01;
    t[kAtNothing] = 0xC0;
    t[kAtNothing + 1] = 0x01;
    return t;
}

CelSpec Cel(uint16_t w, uint16_t h, const std::vector<uint8_t>& indexes) {
    CelSpec c;
    c.width = w;
    c.height = h;
    c.data = testkit::EncodeAkosPaletteRle(indexes, 16);
    return c;
}

// Costume 1: cel 0 is two pixels wide (indexes 1, 2), cel 1 one pixel of
// index 3, cel 48 one pixel of index 4; condition 0 always holds, condition
// 1 needs user condition 1.
Bytes DrawnCostume(uint16_t codec = 1) {
    Bytes palette;
    for (int i = 0; i < 16; ++i) palette.push_back(static_cast<uint8_t>(kColourBase + i));
    std::vector<CelSpec> cels(49, Cel(1, 1, {3}));
    cels[0] = Cel(2, 1, {1, 2});
    cels[48] = Cel(1, 1, {4});
    CostumeBuilder c;
    c.Codec(codec).Palette(palette).Tokens(Tokens()).Cels(cels).Conditions({0, 0x40010000});
    return c.Build();
}

Bytes ShadowImage() {
    return MakeContainer("AWIZ", {MakeBlock("WIZH", Bytes(12, 0)), MakeBlock("XMAP", Bytes(65536, 0))});
}

class CostumeRendererTest : public BuilderGameTest {
protected:
    CostumeRendererTest() : BuilderGameTest("costume_renderer") {}

    virtual void AddGlobs(testkit::GameBuilder& g) {
        g.AddGlob(kGlobCostume, 1, DrawnCostume());
        g.AddGlob(kGlobCostume, 2, DrawnCostume(16));
        g.AddGlob(kGlobImages, 1, ShadowImage());
    }

    void Start() {
        testkit::GameBuilder g(kBase, folder);
        g.AddRoom(1, "lobby");
        testkit::ScriptAssembler boot;
        boot.EndScript();
        g.AddScript(1, boot.Finish());
        AddGlobs(g);
        StartGame(g, kBase, 2 << 20);
        EnterRoom(1, 0, 0);
    }

    // The actor in room 1 at (x, y), full size, facing 2, its limbs as given
    // (limb i at the token position, -1 for a stopped limb).
    static ActorRecord& Place(int actor, int costume, std::vector<int> limbs, int32_t x = kX,
                              int32_t y = kY) {
        SetActorCostume(actor, costume);
        PutActor(actor, x, y, 1);
        ActorRecord& a = MutableActorRecord(actor);
        a.x = x;
        a.y = y;
        a.ignoreBoxes = 1;
        a.scaleX = a.scaleY = 255;
        a.facing = 2;
        for (int i = 0; i < kNumLimbs; ++i) a.limbs.type[i] = 0;
        for (size_t i = 0; i < limbs.size(); ++i) {
            if (limbs[i] < 0) continue;
            a.limbs.type[i] = 2;
            a.limbs.position[i] = static_cast<uint32_t>(limbs[i]);
            a.limbs.conditionTableOffset[i] = 0;
        }
        a.redraw = 1;
        return a;
    }

    static uint8_t Pixel(int x, int y) { return ScreenPixels(0)[y * 640 + x]; }
    static uint8_t Index(int i) { return static_cast<uint8_t>(kColourBase + i); }
};

// ---- The renderer ----

TEST_F(CostumeRendererTest, ATokenAboveTheMultiCelTokensDrawsTheCelOfItsLowBits) {
    Start();
    Place(kActor, 1, {kAtHighToken});
    DrawActor(kActor);
    EXPECT_EQ(Pixel(kX, kY), Index(4));
}

TEST_F(CostumeRendererTest, FacingZeroFlipsUnlessTheHeaderOrTheFlipByteSaysOtherwise) {
    Start();
    struct Case {
        uint8_t facing, flip;
        int leftX;  // where index 2 lands
    };
    for (const Case c : {Case{2, 0, kX + 1}, Case{0, 0, kX - 1}, Case{0, 1, kX + 1}}) {
        std::memset(ScreenPixels(0), kBack, 640 * 480);
        ActorRecord& a = Place(kActor, 1, {kAtCel0});
        a.facing = c.facing;
        a.flip = c.flip;
        DrawActor(kActor);
        EXPECT_EQ(Pixel(kX, kY), Index(1)) << int{c.facing} << int{c.flip};
        EXPECT_EQ(Pixel(c.leftX, kY), Index(2)) << int{c.facing} << int{c.flip};
    }
}

TEST_F(CostumeRendererTest, ASkippedLastConditionalEntryStillMovesLaterCels) {
    Start();
    Place(kActor, 1, {kAtConditional, kAtCel1});
    DrawActor(kActor);
    EXPECT_EQ(Pixel(kX, kY), Index(3));      // entry 0: condition value 0
    EXPECT_EQ(Pixel(kX + 10, kY), kBack);    // entry 1: user condition 1 unset
    EXPECT_EQ(Pixel(kX + 5, kY), Index(3));  // limb 1, moved by (5, 0)

    // With the user condition set the last entry is drawn too.
    std::memset(ScreenPixels(0), kBack, 640 * 480);
    Place(kActor, 1, {kAtConditional, kAtNothing});
    SetActorUserCondition(kActor, 1, true);
    DrawActor(kActor);
    // The animation counter is 0, so the talk condition is refreshed but the
    // user bits stay.
    EXPECT_EQ(Pixel(kX + 10, kY), Index(3));
}

TEST_F(CostumeRendererTest, AHiddenCostumeDrawsNoLimbButStillSticksItsShadowImage) {
    Start();
    ActorRecord& a = Place(kActor, 1, {kAtCel0});
    SetActorShadowImage(kActor, 1);
    SetActorCostume(kActor, -1);
    a.redraw = 1;
    DrawActor(kActor);
    EXPECT_EQ(Pixel(kX, kY), kBack);
    EXPECT_FALSE(ISGLOBSTUCK(kGlobImages, 1));
    EXPECT_FALSE(ISGLOBSTUCK(kGlobCostume, 1));
    EXPECT_EQ(a.redraw, 0);

    // The image is still taken: one that is not there ends the drawing.
    a.shadowImage = 7;
    a.redraw = 1;
    EXPECT_EQ(testkit::FatalMessage([] { DrawActor(kActor); }), "images 7 undefined");
}

TEST_F(CostumeRendererTest, ACelCutAtTheScreenEdgeKeepsTheActorRedrawing) {
    Start();
    ActorRecord& a = Place(kActor, 1, {kAtCel0}, 0);
    a.facing = 0;  // flipped: the cel covers x -1 and 0
    DrawActor(kActor);
    EXPECT_EQ(a.redraw, 1);
    EXPECT_EQ(a.restoreBackground, 1);

    Place(kActor, 1, {kAtCel0}, kX);
    a.restoreBackground = 0;
    DrawActor(kActor);
    EXPECT_EQ(a.redraw, 0);
    EXPECT_EQ(a.restoreBackground, 0);
    EXPECT_EQ(a.drawnTop, kY);
    EXPECT_EQ(a.drawnBottom, kY + 1);
}

TEST_F(CostumeRendererTest, CodecsAndDamagedCostumesEndTheProgram) {
    Start();
    // An RMAJMIN costume with a shadow image.
    ActorRecord& a = Place(kActor, 2, {kAtCel0});
    a.shadowImage = 1;
    EXPECT_EQ(testkit::FatalMessage([] { DrawActor(kActor); }),
              "Actor 3 can't use shadow because it is RMAJMIN compressed.");
    // A limb past the token stream, a cel past "AKOF".
    a.shadowImage = 0;
    for (uint32_t at : {uint32_t{200}}) {
        Place(kActor, 1, {static_cast<int>(at)});
        EXPECT_THAT(testkit::FatalMessage([] { DrawActor(kActor); }), HasSubstr("out of range"));
    }
    ActorRecord& b = Place(kActor, 1, {kAtConditional});
    b.limbs.conditionTableOffset[0] = 8;  // the second value lies past "AKCT"
    EXPECT_EQ(testkit::FatalMessage([] { DrawActor(kActor); }), "Actor 3 costume 1 cel 1 out of range");
}

TEST_F(CostumeRendererTest, TheActorPassDrawsAnimatesAndThenRunsTheQueuedCommands) {
    Start();
    ActorRecord& a = Place(kActor, 1, {kAtCel0});
    a.limbs.end[0] = 2;
    SetGlobalVar(kVarTalkingActor, kActor);
    QueueAnimCommand(kAnimCommandOffset, kActor, 4, 5);
    DrawActors();
    EXPECT_EQ(Pixel(kX, kY), Index(1));
    EXPECT_NE(a.limbs.position[0], kAtCel0);  // the limb took its step
    EXPECT_EQ(a.animOffsetX, 4);
    EXPECT_EQ(AnimQueueCount(), 0);
    // Without a talk sound the talking actor takes one of talk conditions
    // 1..10 at random.
    const uint32_t talk = a.conditions & kTalkConditionBits;
    EXPECT_TRUE(talk != 0 && (talk & (talk - 1)) == 0 && talk < (1u << 10)) << talk;

    // A room without actors leaves the queue for a later frame.
    PutActor(kActor, 0, 0, 2);
    QueueAnimCommand(kAnimCommandOffset, kActor, 6, 7);
    DrawActors();
    EXPECT_EQ(AnimQueueCount(), 1);
}

TEST_F(CostumeRendererTest, TheTalkingActorFollowsVariable19OfATalkSoundWithAList) {
    Start();
    ActorRecord& a = Place(kActor, 1, {kAtCel0});
    SetGlobalVar(kVarTalkingActor, kActor);
    // The talk sound's list sets variable 19 to 6 as soon as it plays.
    const Bytes talk = testkit::MakeDigiSound(
        {.tag = "TALK",
         .commandList = testkit::MakeSoundCommandList({{-1, testkit::MakeSoundProgram({{0x0100, {6}}})}})});
    std::memcpy(AllocateGlob(kGlobSound, 1, static_cast<int32_t>(talk.size())), talk.data(), talk.size());
    StartSound(1, 0, 1, 255, 0);
    ProcessSoundQue();
    UpdateSounds();
    DrawActors();
    EXPECT_EQ(a.conditions & kTalkConditionBits, 1u << 5);
}

// ---- Draw order and hit test ----

TEST_F(CostumeRendererTest, DrawOrderIsTheExchangeSortByLayerThenY) {
    Start();
    for (int n = 1; n <= 4; ++n) {
        PutActor(n, 10, 0, 1);
        MutableActorRecord(n).y = n == 4 ? 2 : 0;
    }
    std::array<int, kMaxActor> order{};
    ASSERT_EQ(ActorDrawOrder(order.data()), 4);
    EXPECT_EQ((std::vector<int>(order.begin(), order.begin() + 4)), (std::vector<int>{2, 3, 1, 4}));

    MutableActorRecord(4).layer = -1;
    MutableActorRecord(1).y = 200;
    MutableActorRecord(2).y = 100;
    MutableActorRecord(3).y = 100;
    ActorDrawOrder(order.data());
    EXPECT_EQ(order[0], 4);
    EXPECT_EQ(order[3], 1);
}

TEST_F(CostumeRendererTest, FindActorAtPointTakesTheLowestTouchableActor) {
    Start();
    for (int n : {5, 6, 7}) {
        ActorRecord& a = MutableActorRecord(n);
        a.drawnTop = 10;
        a.drawnBottom = 60;
        a.y = 100 + 10 * n;
        OrStripActorMask(4, StripMaskBit(n));
    }
    MutableActorRecord(7).drawnTop = 61;  // not over the point
    EXPECT_EQ(FindActorAtPoint(35, 40), 6);
    putClass(6, 32, true);
    EXPECT_EQ(FindActorAtPoint(35, 40), 5);
    EXPECT_EQ(FindActorAtPoint(35, 5), 0);
    EXPECT_EQ(FindActorAtPoint(-8, 40), 0);
    EXPECT_EQ(FindActorAtPoint(RoomWidthStrips() * 8, 40), 0);
    EXPECT_EQ(FindActorAtPoint(320 * 8 + 4, 40), 0);
}

// ---- The strip passes ----

TEST_F(CostumeRendererTest, OverlappingActorsInAStripAreRestoredAndRedrawnTogether) {
    Start();
    uint8_t* background = ScreenBackground(0);
    std::memset(background, 9, 640 * 480);
    std::memset(ScreenPixels(0), 1, 640 * 480);
    for (int n : {5, 6}) {
        ActorRecord& a = MutableActorRecord(n);
        a.costume = 1;
        ResetActorStripExtents(n);
        a.stripTops[2] = n == 5 ? 10 : 15;
        a.stripBottoms[2] = n == 5 ? 20 : 30;
        OrStripActorMask(2, StripMaskBit(n));
    }
    MutableActorRecord(5).restoreBackground = 1;
    MarkActorsForRedraw();
    EXPECT_EQ(GetActorRecord(6).redraw, 1);
    EXPECT_EQ(GetActorRecord(6).restoreBackground, 1);
    RedrawActorStrips();
    EXPECT_EQ(ScreenPixels(0)[10 * 640 + 16], 9);
    EXPECT_EQ(ScreenPixels(0)[30 * 640 + 23], 9);
    EXPECT_EQ(ScreenPixels(0)[31 * 640 + 16], 1);
    EXPECT_EQ(ScreenPixels(0)[9 * 640 + 16], 1);
    EXPECT_EQ(GetStripActorMask(2), 0u);
    EXPECT_EQ(GetActorRecord(5).restoreBackground, 0);
}

TEST_F(CostumeRendererTest, AnActorWithResetExtentsRestoresNothingButLeavesItsStrip) {
    Start();
    std::memset(ScreenBackground(0), 9, 640 * 480);
    std::memset(ScreenPixels(0), 1, 640 * 480);
    SetAllStripBounds(0, 480, 0);
    ActorRecord& a = MutableActorRecord(5);
    ResetActorStripExtents(5);
    a.restoreBackground = 1;
    OrStripActorMask(3, StripMaskBit(5));
    RedrawActorStrips();
    EXPECT_EQ(GetStripActorMask(3), 0u);
    EXPECT_EQ(GetVirtualScreen(0).dirtyTop[3], 480u);
    EXPECT_EQ(GetVirtualScreen(0).dirtyBottom[3], 1u);
    EXPECT_EQ(ScreenPixels(0)[3 * 8], 1);
}

TEST_F(CostumeRendererTest, AnActorLineDrawsTheActorIntoTheBackgroundAndTheScreen) {
    Start();
    ActorRecord& placed = Place(kActor, 1, {kAtCel1});
    placed.drawnTop = 200;  // rows drawn before widen with the new ones
    placed.drawnBottom = 0;
    // Step 3 plots x 40, 41 and 43.
    DrawActorAlongLine(40, 60, 43, 60, 3, kActor);
    for (int x : {40, 41, 42, 43}) {
        EXPECT_EQ(ScreenBackground(0)[60 * 640 + x], x == 42 ? kBack : Index(3)) << x;
        EXPECT_EQ(Pixel(x, 60), x == 42 ? kBack : Index(3)) << x;
    }
    const ActorRecord& a = GetActorRecord(kActor);
    EXPECT_EQ(a.redraw, 0);
    EXPECT_EQ(a.x, 43);
    EXPECT_EQ(a.drawnTop, 60);
    EXPECT_EQ(a.drawnBottom, 61);
}

TEST_F(CostumeRendererTest, AnActorLineDrawsTheVisiblePartOfAnActorPartlyOffTheScreen) {
    // Cel 0 facing 2 puts index 1 at the point and index 2 right of it: at
    // x = -1 only index 2 shows, in column 0.
    struct Case {
        const char* what;
        int32_t fromX;
    };
    Start();
    for (const Case c : {Case{"a short line left of the screen", -9},
                         Case{"ends far apart", std::numeric_limits<int32_t>::min() + 1}}) {
        SCOPED_TRACE(c.what);
        std::memset(ScreenPixels(0), kBack, 640 * 480);
        std::memset(ScreenBackground(0), kBack, 640 * 480);
        Place(kActor, 1, {kAtCel0});
        DrawActorAlongLine(c.fromX, 60, -1, 60, 1, kActor);
        EXPECT_EQ(GetActorRecord(kActor).x, -1);
        EXPECT_EQ(ScreenBackground(0)[60 * 640], Index(2));
        EXPECT_EQ(Pixel(0, 60), Index(2));
        EXPECT_EQ(Pixel(1, 60), kBack);
    }
    // With the camera scrolled by 320 columns, room x 700 shows at 380.
    SetScreenXOffset(0, 320);
    DrawActorAlongLine(100, 60, 700, 60, 1, kActor);
    EXPECT_EQ(GetActorRecord(kActor).x, 700);
    EXPECT_EQ(ScreenPixels(0)[60 * 640 + 320 + 380], Index(1));
    SetScreenXOffset(0, 0);
}

// ---- Aux frames ----

// Frame blocks: codec 1 background rows of 4 x 1 at (2, 3) from the actor
// position, with an update and an erase rectangle; codec 32 one full row of
// skips and three pixels of table colour 77 at x 100.
Bytes BackgroundRowsFrame() {
    Bytes axfd;
    for (int v : {1, 2, 3, 4, 1}) testkit::PutLE16(axfd, static_cast<uint16_t>(v));
    testkit::Append(axfd, testkit::EncodeAuxBackgroundRows(
                              {{55, testkit::kAuxBackground, testkit::kAuxBackground, testkit::kAuxSkip}}));
    Bytes axur;
    testkit::PutLE16(axur, 1);
    for (int v : {2, 3, 5, 3}) testkit::PutLE16(axur, static_cast<uint16_t>(v));
    Bytes axer;
    for (int v : {2, 3, 5, 3}) testkit::PutLE16(axer, static_cast<uint16_t>(v));
    return MakeContainer("AUXF", {MakeBlock("AXFD", axfd), MakeBlock("AXUR", axur), MakeBlock("AXER", axer)});
}

Bytes Colours32Frame() {
    Bytes axfd;
    for (int v : {32, 0, 0, 640, 1}) testkit::PutLE16(axfd, static_cast<uint16_t>(v));
    std::vector<int> row(640, testkit::kAuxSkip);
    for (int x = 100; x < 103; ++x) row[x] = 77;
    Bytes colours(32, 0);
    colours[5] = 77;
    testkit::Append(axfd, testkit::EncodeAuxRle32(row, colours));
    return MakeContainer("AUXF", {MakeBlock("AXFD", axfd)});
}

Bytes U32Block(const char* tag, uint32_t v) {
    Bytes b;
    testkit::PutLE32(b, v);
    return MakeBlock(tag, b);
}

class AuxFrameTest : public CostumeRendererTest {
protected:
    // Costume 3's aux frames: 0 stored in the data file ("FREL", no "FLEN"),
    // 1 and 2 the same packed frame in a file of its own ("DISP"), the
    // second packed only with copies from the ring the first left; 3 a
    // "DISP" naming no file.
    void AddGlobs(testkit::GameBuilder& g) override {
        CostumeRendererTest::AddGlobs(g);
        const Bytes frame = BackgroundRowsFrame();
        auto costume = [&](uint32_t offset) {
            const Bytes name =
                Bytes{'\\', 'A', 'U', 'X', '\\', 'F', 'r', 'a', 'm', 'e', '.', 'B', 'I', 'N', 0};
            std::string path = folder;
            Bytes fullName(path.begin(), path.end());
            testkit::Append(fullName, name);
            const Bytes rel = MakeContainer("FREL", {U32Block("FOFF", offset)});
            const Bytes disp1 = MakeContainer("DISP", {MakeBlock("NAME", fullName)});
            const Bytes disp2 = MakeContainer(
                "DISP",
                {MakeBlock("NAME", fullName), U32Block("FOFF", packed1_), U32Block("FLEN", packed2_)});
            const Bytes missing = MakeContainer("DISP", {MakeBlock("NAME", Bytes{'n', 'o', 'n', 'e', 0})});
            CostumeBuilder c;
            c.Tokens(Tokens()).Cels({Cel(1, 1, {3})});
            c.AddBlock(MakeContainer(
                "AKAX",
                {testkit::MakeWrap({MakeContainer("AUXD", {rel}), MakeContainer("AUXD", {disp1}),
                                    MakeContainer("AUXD", {disp2}), MakeContainer("AUXD", {missing})})}));
            c.AddBlock(frame);
            return c.Build();
        };
        // The frame's offset in the costume, found once the layout is fixed.
        const Bytes probe = costume(0);
        const auto at = std::search(probe.begin(), probe.end(), frame.begin(), frame.end());
        g.AddGlob(kGlobCostume, 3, costume(static_cast<uint32_t>(at - probe.begin())));

        // The packed file: frame 32 as literals, then the same bytes as ring
        // copies of the first decode (it started at ring position 1).
        const Bytes plain = Colours32Frame();
        Bytes file = testkit::LzssWriter().Literals(plain).Build(static_cast<uint32_t>(plain.size()));
        testkit::LzssWriter copies;
        for (size_t done = 0; done < plain.size();) {
            const int n = static_cast<int>(std::min<size_t>(17, plain.size() - done));
            if (n < 2) {
                copies.Literal(plain[done]);
                done += 1;
                continue;
            }
            copies.Copy(static_cast<int>(1 + done), n);
            done += static_cast<size_t>(n);
        }
        const Bytes second = copies.Build(static_cast<uint32_t>(plain.size()));
        EXPECT_EQ(packed1_, file.size());  // the layout above assumed it
        EXPECT_EQ(packed2_, second.size());
        testkit::Append(file, second);
        std::filesystem::create_directories(folder + "/aux");
        std::ofstream(folder + "/aux/frame.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        plainSize_ = plain.size();
    }

    // Sizes of the two packed blocks, worked out from the frame's size.
    uint32_t packed1_ = PackedSize(true);
    uint32_t packed2_ = PackedSize(false);
    size_t plainSize_ = 0;

    static uint32_t PackedSize(bool literals) {
        const size_t n = Colours32Frame().size();
        const size_t tokens = literals ? 0 : (n + 16) / 17;
        const size_t lits = literals ? n : 0;
        const size_t flags = (literals ? n : tokens) + 1;
        return static_cast<uint32_t>(8 + 8 + 8 + 8 + 8 + 2 * ((flags + 15) / 16) + lits + 2 * (tokens + 1));
    }
};

TEST_F(AuxFrameTest, AFrameStoredInTheDataFileDrawsBackgroundRowsAndTakesItsRectangles) {
    Start();
    ResetLzssRing();
    Place(kActor, 3, {});
    uint8_t* background = ScreenBackground(0);
    for (int x = 0; x < 640; ++x) background[(kY + 3) * 640 + x] = static_cast<uint8_t>(x);
    std::memset(ScreenPixels(0), 1, 640 * 480);
    ZVQueueAnimAuxFrame(kActor, 0);
    ZVFlushAuxQueue();
    const int x0 = kX + 2, y = kY + 3;
    EXPECT_EQ(Pixel(x0, y), 55);
    EXPECT_EQ(Pixel(x0 + 1, y), static_cast<uint8_t>(x0 + 1));
    EXPECT_EQ(Pixel(x0 + 2, y), static_cast<uint8_t>(x0 + 2));
    EXPECT_EQ(Pixel(x0 + 3, y), 1);
    const ActorRecord& a = GetActorRecord(kActor);
    EXPECT_EQ(a.aux.pending, 1u);
    EXPECT_EQ((std::array<int32_t, 4>{a.aux.left, a.aux.top, a.aux.right, a.aux.bottom}),
              (std::array<int32_t, 4>{kX + 2, kY + 3, kX + 5, kY + 3}));
    EXPECT_EQ(a.stripTops[(kX + 2) / 8], kY + 3);
    EXPECT_EQ(AuxFrameQueueCount(), 0);
}

TEST_F(AuxFrameTest, PackedFramesInTheirOwnFileShareTheRing) {
    Start();
    ResetLzssRing();
    Place(kActor, 3, {}, 0, 7);
    for (int frame : {1, 2}) {
        std::memset(ScreenPixels(0), 1, 640 * 480);
        MutableActorRecord(kActor).restoreBackground = 0;
        ZVQueueAnimAuxFrame(kActor, frame);
        ZVFlushAuxQueue();
        EXPECT_EQ(Pixel(99, 7), 1) << frame;
        for (int x = 100; x < 103; ++x) EXPECT_EQ(Pixel(x, 7), 77) << frame;
        EXPECT_EQ(Pixel(103, 7), 1) << frame;
        EXPECT_EQ(GetActorRecord(kActor).restoreBackground, 1) << frame;
    }
    // Without the first decode the ring holds zeros: the copies give no
    // block.
    ResetLzssRing();
    ZVQueueAnimAuxFrame(kActor, 2);
    EXPECT_EQ(testkit::FatalMessage([] { ZVFlushAuxQueue(); }), "Actor 3 aux 2 failed");
    ResetAuxQueues();
    ZVQueueAnimAuxFrame(kActor, 3);
    EXPECT_EQ(testkit::FatalMessage([] { ZVFlushAuxQueue(); }), "Actor 3 aux 3 failed");
}

}  // namespace
