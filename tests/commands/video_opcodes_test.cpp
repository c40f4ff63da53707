// The video opcodes in assembled scripts, and the engine's video steps: the
// frame plays one clip frame, the reset tells scripts whether video is there
// and closes the clip.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "devices/video.h"
#include "gfx/wiz_image.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "testkit/fake_video.h"
#include "testkit/fatal_text.h"
#include "tests/world/builder_game_test.h"

namespace {

using testing::HasSubstr;
using testkit::FatalMessage;
using testkit::Global;
using testkit::ScriptAssembler;

constexpr const char* kBase = "videogame";
constexpr int kImage = 4;
// QueryAll fills six globals, 200 to 205, in query order, and the first test keeps the failure
// flag at kResult + 10, which is 210.
constexpr int kResult = 200;  // the first of the variables the queries fill

class VideoOpcodesTest : public BuilderGameTest {
protected:
    VideoOpcodesTest() : BuilderGameTest("videoops") {}

    void SetUp() override {
        BuilderGameTest::SetUp();
        // Each test gets a fresh fake video whose library holds one clip; the size and count
        // queries read back its first three numbers, 320, 200 and 10.
        video.emplace();
        video->library.AddClip("intro.smk", testkit::MakeFakeClip(320, 200, 10, 5));
    }
    void TearDown() override {
        // The base teardown runs first and the fake video is dropped after it.
        BuilderGameTest::TearDown();
        video.reset();
    }

    void Start(BuildId build = BuildId::k99r) {
        SelectBuild(build);
        // A failed ASSERT here only leaves Start; the calling test goes on running.
        ASSERT_TRUE(LoadSmackerLibrary());
        testkit::GameBuilder g(kBase, folder);
        // 256 variables leave room for global 210, and 8 images for kImage, which is 4.
        g.Maxs().variables = 256;
        g.Maxs().images = 8;
        g.AddRoom(1, "room");
        ScriptAssembler boot;
        boot.EndScript();
        g.AddScript(1, boot.Finish());
        StartGame(g, kBase, 1 << 20);
    }

    // Opcode 45: a new command, then the given steps, then execute.
    static void Play(ScriptAssembler& a, const char* name, int32_t flags, int32_t image) {
        // A flags value of 0 skips step 54, and only a negative image skips step 63, so an image
        // of 0 is still sent.
        a.PushValue(0).VideoCommand(57);
        a.PushStringArgument(name).VideoCommand(49);
        if (flags) a.PushValue(flags).VideoCommand(54);
        if (image >= 0) a.PushValue(image).VideoCommand(63);
        a.VideoCommand(255);
    }

    // Opcode 46: every query into kResult.., each with the value it drops.
    static void QueryAll(ScriptAssembler& a) {
        int v = kResult;
        // The six queries fill kResult to kResult + 5 in the order 32, 33, 36, 52, 63, 139; sub
        // 139 takes the two values 0 and 5.
        for (int sub : {32, 33, 36, 52, 63}) a.PushValue(99).VideoQuery(sub).WriteVariable(Global(v++));
        a.PushValue(0).PushValue(5).VideoQuery(139).WriteVariable(Global(v++));
    }

    static std::vector<int32_t> Results() {
        std::vector<int32_t> r;
        for (int v = kResult; v < kResult + 6; ++v) r.push_back(GetGlobalVar(v));
        return r;
    }

    // Held in an optional so each test builds it in SetUp and drops it in TearDown; tests change
    // its library, as in setting available to false.
    std::optional<testkit::ScopedFakeVideo> video;
};

TEST_F(VideoOpcodesTest, PlayWithoutFlagsPlaysIntoTheBackgroundOneFramePerEngineFrame) {
    Start();
    ScriptAssembler a;
    Play(a, "intro.smk", 0, -1);
    // Copies the failure flag right after Play; 0 here marks a successful open.
    a.PushVariable(Global(kVarFailureFlag)).WriteVariable(Global(kResult + 10));
    QueryAll(a);
    RunCode(a);
    EXPECT_EQ(GetGlobalVar(kResult + 10), 0);
    EXPECT_EQ(GetVideoMode(), kVideoModeBackground);
    EXPECT_EQ(Results(), (std::vector<int32_t>{320, 200, 10, 0, 0, 0}));

    for (int frame = 1; frame <= 3; ++frame) {
        // Each engine frame moves the clip on by one frame, giving 1, 2 and 3.
        EngineFrame(1);
        EXPECT_EQ(GetVideoFrame(), frame);
    }
    ScriptAssembler close;
    // A new command, step 165 and execute close the clip; afterwards the size queries read 0 and
    // query 52 reads -1.
    close.PushValue(0).VideoCommand(57).VideoCommand(165).VideoCommand(255);
    QueryAll(close);
    RunCode(close);
    EXPECT_FALSE(IsVideoPlaying());
    EXPECT_EQ(Results(), (std::vector<int32_t>{0, 0, 0, -1, 0, 0}));
}

TEST_F(VideoOpcodesTest, AnImageNamedByTheCommandIsTheTarget) {
    Start();
    ScriptAssembler a;
    Play(a, "intro.smk", kVideoToScreen, kImage);
    QueryAll(a);
    RunCode(a);
    EXPECT_EQ(GetVideoMode(), kVideoModeImage);
    EXPECT_EQ(Results(), (std::vector<int32_t>{320, 200, 10, 0, kImage, 0}));
    EngineFrame(1);
    WizHeader header{};
    ASSERT_TRUE(ReadWizHeader(kGlobImages, kImage, 0, header));
    EXPECT_EQ(header.width, 320);
    // At a width of 320, offset 321 is row 1, column 1 of the image.
    EXPECT_EQ(GetWizRawPixels(kGlobImages, kImage, 0)[321], static_cast<uint8_t>(2));

    // Image 0 names no image: the clip goes to the screen.
    ScriptAssembler screen;
    Play(screen, "intro.smk", kVideoToScreen, 0);
    RunCode(screen);
    EXPECT_EQ(GetVideoMode(), kVideoModeScreen);
}

TEST_F(VideoOpcodesTest, AMissingClipSetsVariable119ToMinusOne) {
    Start();
    ScriptAssembler a;
    // The missing name makes the open fail, so the flag is -1 and no clip plays.
    Play(a, "nothere.smk", kVideoToScreen, -1);
    RunCode(a);
    EXPECT_EQ(GetGlobalVar(kVarFailureFlag), -1);
    EXPECT_FALSE(IsVideoPlaying());
}

TEST_F(VideoOpcodesTest, UnknownSubOpcodesAreFatal) {
    Start();
    ScriptAssembler command;
    // Raw opcode 45 followed directly by sub-opcode 3, with no pushed arguments.
    command.Byte(45).Byte(3);
    EXPECT_THAT(FatalMessage([&] { RunCode(command); }), HasSubstr("Unknown sub-opcode 3"));
    ScriptAssembler query;
    query.PushValue(0).Byte(46).Byte(57);
    EXPECT_THAT(FatalMessage([&] { RunCode(query); }), HasSubstr("Unknown sub-opcode 57"));
}

TEST_F(VideoOpcodesTest, TheResetTellsWhetherVideoIsThereAndClosesTheClip) {
    Start();
    EXPECT_EQ(GetGlobalVar(kVarVideoAvailable), 1);
    // Opens the clip directly, where 0 means success, so the reset has a clip to close.
    ASSERT_EQ(OpenVideo("intro.smk", kVideoToScreen, 0), 0);
    EngineReset();
    EXPECT_FALSE(IsVideoPlaying());

    // These two builds report no video even with the library loaded.
    for (BuildId build : {BuildId::k80, BuildId::k80e}) {
        Reset();
        Start(build);
        EXPECT_EQ(GetGlobalVar(kVarVideoAvailable), 0);
    }
    Reset();
    // Marking the library unavailable before Start makes the game read 0 for video, and a later
    // Play fails with -1.
    video->library.available = false;
    Start();
    EXPECT_EQ(GetGlobalVar(kVarVideoAvailable), 0);
    ScriptAssembler a;
    Play(a, "intro.smk", 0, -1);
    RunCode(a);
    EXPECT_EQ(GetGlobalVar(kVarFailureFlag), -1);
}

}  // namespace
