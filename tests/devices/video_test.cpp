/*
 * Tests of the video player: a clip is opened with OpenVideo, each UpdateVideo call decodes one
 * frame, and the clip closes itself after its last frame or on a decoding error. The base fixture
 * uses the fake clip library from ScopedFakeVideo. It checks the frame counters, the palette
 * hand-over, which buffer each mode writes, the dirty strip bounds, fatal messages for bad image
 * targets, and where clip sound is routed. The libav subclass drops that library and plays clips
 * that the test itself writes, checking pixels, palettes, sound and failed library loads. Every
 * test depends on SetUp's palettes, its 640 x 480 screen and its clean strips, and TearDown resets
 * the video so that no clip carries over to the next test.
 */
#include "devices/video.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "devices/sound_out/direct_sound_backend.h"
#include "devices/sound_out/miles_backend.h"
#include "gfx/palettes.h"
#include "gfx/virtual_screens.h"
#include "gfx/wiz_capture.h"
#include "gfx/wiz_image.h"
#include "platform/direct_sound.h"
#include "platform/miles.h"
#include "platform/video_clip.h"
#include "platform/voice_mixer.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/globs.h"
#include "testkit/clip_writer.h"
#include "testkit/fake_video.h"
#include "testkit/fatal_text.h"
#include "testkit/test_env.h"
#include "tests/gfx/gfx_test_env.h"

namespace {

using testkit::FakeClip;
using testkit::FatalMessage;
using testkit::MakeFakeClip;

// The image number used as the target in image mode; tests check that a failed open leaves no glob
// under it.
constexpr int kImage = 3;

class VideoTest : public testenv::GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        AllocatePalettes(0);
        // Screen 0 is 640 x 480, which the strip and pixel arithmetic in the tests relies on.
        SetupVirtualScreens(0, 0, 640, 480);
        // Every test starts with no dirty rows, so any marking seen afterwards comes from the
        // video.
        CleanStrips();
        // The library is loaded only after the fake is in place, so video availability reflects
        // the fake's settings.
        ASSERT_TRUE(LoadSmackerLibrary());
    }
    void TearDown() override {
        // Closes any clip left open so that the next test starts with no clip playing.
        ResetVideo();
        GraphicsTest::TearDown();
    }

    // A clean strip reads back as (480, 0), a top below its bottom; tests compare against that
    // pair to mean "not marked".
    static void CleanStrips() { SetAllStripBounds(0, 480, 0); }

    // The dirty rows of strip s of screen 0 (top, one past the bottom).
    static std::pair<uint32_t, uint32_t> Dirty(int s) {
        const VirtualScreen& v = GetVirtualScreen(0);
        return {v.dirtyTop[s], v.dirtyBottom[s]};
    }

    static bool SamePalette(const std::vector<uint8_t>& rgb) {
        // Compares only the first kPaletteRgbBytes bytes, so the vector must hold at least that
        // many.
        return std::memcmp(GetCurrentPalette(), rgb.data(), kPaletteRgbBytes) == 0;
    }

    testkit::ScopedFakeVideo video;
};

// The frame counter reads 0..9 before each update, and the tenth update closes the clip. After
// that the frame is -1, the size is 0, and further updates read no frames.
TEST_F(VideoTest, TenFramesCountUpThenTheClipClosesItself) {
    video.library.AddClip("ten.smk", MakeFakeClip(32, 20, 10));
    ASSERT_EQ(OpenVideo("ten.smk", kVideoDefaultFlags, 0), 0);
    EXPECT_EQ(GetVideoFrameCount(), 10);
    EXPECT_EQ(GetVideoWidth(), 32);
    EXPECT_EQ(GetVideoHeight(), 20);
    for (int frame = 0; frame < 10; ++frame) {
        EXPECT_EQ(GetVideoFrame(), frame);
        EXPECT_TRUE(IsVideoPlaying());
        UpdateVideo();
    }
    EXPECT_FALSE(IsVideoPlaying());
    EXPECT_EQ(GetVideoFrame(), -1);
    EXPECT_EQ(GetVideoFrameCount(), 0);
    EXPECT_EQ(GetVideoWidth(), 0);
    EXPECT_EQ(video.library.FramesRead(), 10);
    // With nothing open a frame does nothing.
    UpdateVideo();
    EXPECT_EQ(video.library.FramesRead(), 10);
}

// MakeFakeClip's fourth argument makes the palette change at frame 5. The stamp must move only on
// the first frame and on that change, yet the current palette must match every frame.
TEST_F(VideoTest, ThePaletteIsHandedOverOnlyWhenItChanges) {
    FakeClip clip = MakeFakeClip(16, 8, 10, 5);
    video.library.AddClip("pal.smk", clip);
    ASSERT_EQ(OpenVideo("pal.smk", kVideoDefaultFlags, 0), 0);
    for (int frame = 0; frame < 10; ++frame) {
        SCOPED_TRACE(frame);
        const uint32_t stamp = GetPaletteStamp();
        UpdateVideo();
        const bool handed = frame == 0 || frame == 5;
        EXPECT_EQ(GetPaletteStamp() != stamp, handed);
        EXPECT_TRUE(SamePalette(clip.frames[frame].palette));
    }
}

// Where each mode's frames go and what it marks: the screen and the
// background are marked dirty over the changed rows (the pixel buffer keeps
// the frame: nothing restores the background over it); an image is not.
TEST_F(VideoTest, EachModeWritesItsTargetAndMarksScreenModesDirty) {
    // A row of the mode table: the flags given to OpenVideo, the mode they select, which buffer
    // gets frame 0, and whether strips are marked.
    struct Case {
        int32_t flags;
        int32_t mode;
        bool screenChanged;
        bool backgroundChanged;
        bool marked;
    };
    const Case cases[] = {
        {kVideoToScreen, kVideoModeScreen, true, false, true},
        {kVideoDefaultFlags, kVideoModeBackground, false, true, true},
        {0, kVideoModeBackground, false, true, true},
        {kVideoNoExtraFlag, kVideoModeBackground, false, true, true},
        {kVideoToImage | kVideoToScreen, kVideoModeImage, false, false, false},
    };
    FakeClip clip = MakeFakeClip(40, 24, 3);
    // Frame 1 differs from frame 0 only in rows 17..19, columns 9..20.
    clip.frames[1].pixels = clip.frames[0].pixels;
    for (int y = 17; y < 20; ++y)
        for (int x = 9; x <= 20; ++x) clip.frames[1].pixels[y * 40 + x] ^= 0x55;
    video.library.AddClip("modes.smk", clip);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // Both buffers are filled with 0xEE so that a written pixel can be told from an untouched
        // one.
        std::memset(ScreenPixels(0), 0xEE, 640 * 480);
        std::memset(ScreenBackground(0), 0xEE, 640 * 480);
        CleanStrips();
        ASSERT_EQ(OpenVideo("modes.smk", c.flags, kImage), 0);
        EXPECT_EQ(GetVideoMode(), c.mode);
        EXPECT_EQ(GetVideoImage(), kImage);
        UpdateVideo();
        // Pixel (39, 23) is the clip's last pixel, at index 640*23+39 on the screen and 40*23+39
        // in the clip.
        EXPECT_EQ(ScreenPixels(0)[640 * 23 + 39] == clip.frames[0].pixels[40 * 23 + 39], c.screenChanged);
        EXPECT_EQ(ScreenBackground(0)[640 * 23 + 39] == clip.frames[0].pixels[40 * 23 + 39],
                  c.backgroundChanged);
        // Right of the clip nothing changed.
        EXPECT_EQ(ScreenPixels(0)[640 * 23 + 40], 0xEE);
        EXPECT_EQ(ScreenBackground(0)[640 * 23 + 40], 0xEE);
        // Image mode writes the raw pixels of image kImage, state 0, at the clip's own 40-pixel
        // stride.
        if (c.mode == kVideoModeImage) {
            const uint8_t* pixels = GetWizRawPixels(kGlobImages, kImage, 0);
            ASSERT_NE(pixels, nullptr);
            EXPECT_EQ(std::memcmp(pixels, clip.frames[0].pixels.data(), 40 * 24), 0);
        }
        // The first frame changes the whole clip area: strips 0..4, rows 0..23.
        EXPECT_EQ(Dirty(0), c.marked ? std::make_pair(0u, 24u) : std::make_pair(480u, 0u));
        EXPECT_EQ(Dirty(4), c.marked ? std::make_pair(0u, 24u) : std::make_pair(480u, 0u));
        EXPECT_EQ(Dirty(5), std::make_pair(480u, 0u));
        // The second only its changed band: columns 9..20 are strips 1..2.
        CleanStrips();
        UpdateVideo();
        EXPECT_EQ(Dirty(0), std::make_pair(480u, 0u));
        // The changed rows are 17..19, yet the expected band is 16..24, which is wider than the
        // change itself.
        EXPECT_EQ(Dirty(1), c.marked ? std::make_pair(16u, 24u) : std::make_pair(480u, 0u));
        EXPECT_EQ(Dirty(2), c.marked ? std::make_pair(16u, 24u) : std::make_pair(480u, 0u));
        EXPECT_EQ(Dirty(3), std::make_pair(480u, 0u));
        // The clip is closed before the next case reopens the same file with other flags.
        CloseVideo();
    }
}

// A 700 x 500 clip on a 640 x 400 band: only the part inside the band is written, and the marking
// stops at row 400.
TEST_F(VideoTest, AClipLargerThanTheBandIsCutToIt) {
    video.library.AddClip("big.smk", MakeFakeClip(700, 500, 2));
    for (int32_t flags : {kVideoToScreen, kVideoDefaultFlags}) {
        SCOPED_TRACE(flags);
        SetupVirtualScreens(0, 0, 640, 400);
        CleanStrips();
        ASSERT_EQ(OpenVideo("big.smk", flags, 0), 0);
        UpdateVideo();
        uint8_t* buffer = flags == kVideoToScreen ? ScreenPixels(0) : ScreenBackground(0);
        // Row 399 is the band's last; its pixel 639 is the clip's (639 + 399) & 0xFF.
        EXPECT_EQ(buffer[640 * 399 + 639], static_cast<uint8_t>(639 + 399));
        // Strip 79 is the last of 640 / 8 strips, so the whole width of the band is marked.
        EXPECT_EQ(Dirty(79), std::make_pair(0u, 400u));
        // This second update is past the clip's 2 frames, so the clip closes.
        UpdateVideo();
        EXPECT_FALSE(IsVideoPlaying());
    }
}

// A mismatched or run-length target image is not a soft failure: UpdateVideo reports it through
// the fatal path, and the failure variable stays 0 after a good open.
TEST_F(VideoTest, ImageTargetProblemsAreFatal) {
    video.library.AddClip("img.smk", MakeFakeClip(32, 20, 4));
    ASSERT_EQ(OpenVideo("img.smk", kVideoToImage, kImage), 0);
    EXPECT_EQ(GetGlobalVar(kVarFailureFlag), 0);
    UpdateVideo();

    // The image made again smaller than the clip.
    ASSERT_NE(CreateRawWizImage(kImage, 30, 20, 0, 8, nullptr), nullptr);
    EXPECT_EQ(FatalMessage([] { UpdateVideo(); }), "Canvas size mismatch (30  ,  20) vs (32  ,  20)");

    // The image made again of the clip's size, but run-length.
    ASSERT_NE(CreateRawWizImage(kImage, 32, 20, 0, 8, nullptr), nullptr);
    uint8_t* header = GetWizHeader(kGlobImages, kImage, 0);
    ASSERT_NE(header, nullptr);
    header[8] = kWizRle;  // a run-length image has no raw bitmap
    EXPECT_EQ(FatalMessage([] { UpdateVideo(); }), "Unable to get raw image 3 state 0 for write");
}

// Opening b while a is at frame 2 restarts the counters from b's values.
TEST_F(VideoTest, ANewClipClosesTheOldAndBadClipsAnswerMinusOne) {
    video.library.AddClip("a.smk", MakeFakeClip(16, 8, 10));
    video.library.AddClip("b.smk", MakeFakeClip(24, 12, 3));
    ASSERT_EQ(OpenVideo("a.smk", kVideoToScreen, 0), 0);
    UpdateVideo();
    UpdateVideo();
    EXPECT_EQ(GetVideoFrame(), 2);
    ASSERT_EQ(OpenVideo("b.smk", kVideoToScreen, 0), 0);
    EXPECT_EQ(GetVideoFrame(), 0);
    EXPECT_EQ(GetVideoFrameCount(), 3);
    EXPECT_EQ(GetVideoWidth(), 24);

    // A file that cannot be opened: -1, no clip, no image made.
    EXPECT_EQ(OpenVideo("missing.smk", kVideoToImage, kImage), -1);
    EXPECT_FALSE(IsVideoPlaying());
    EXPECT_EQ(GetRawGlobAddr(kGlobImages, kImage), nullptr);
    EXPECT_EQ(video.library.Opened().back(), "missing.smk");
}

TEST_F(VideoTest, ADecodingErrorMidClipClosesIt) {
    // failAt 0 makes the very first update fail, and failAt 3 fails after three good frames;
    // either way the clip stops at the failing update.
    for (int32_t failAt : {0, 3}) {
        SCOPED_TRACE(failAt);
        FakeClip clip = MakeFakeClip(16, 8, 10);
        clip.failAt = failAt;
        video.library.AddClip("bad.smk", clip);
        ASSERT_EQ(OpenVideo("bad.smk", kVideoToScreen, 0), 0);
        for (int frame = 0; frame < failAt; ++frame) UpdateVideo();
        EXPECT_TRUE(IsVideoPlaying());
        UpdateVideo();
        EXPECT_FALSE(IsVideoPlaying());
    }
    // A clip that claims more frames than it holds ends at the first missing one.
    FakeClip shortClip = MakeFakeClip(16, 8, 2);
    // The header claims 5 frames but only 2 exist, so the third update finds no frame and closes
    // the clip.
    shortClip.frameCount = 5;
    video.library.AddClip("short.smk", shortClip);
    ASSERT_EQ(OpenVideo("short.smk", kVideoToScreen, 0), 0);
    for (int frame = 0; frame < 3; ++frame) UpdateVideo();
    EXPECT_FALSE(IsVideoPlaying());
}

TEST_F(VideoTest, WithoutTheLibraryNothingPlays) {
    // Availability is read when the library loads, so the load is repeated after setting the fake
    // unavailable.
    video.library.available = false;
    ASSERT_TRUE(LoadSmackerLibrary());
    EXPECT_FALSE(IsVideoAvailable());
    video.library.AddClip("a.smk", MakeFakeClip(16, 8, 10));
    EXPECT_EQ(OpenVideo("a.smk", kVideoToScreen, 0), -1);
    // With no library, OpenVideo answers -1 without asking for the file.
    EXPECT_TRUE(video.library.Opened().empty());
    EXPECT_FALSE(IsVideoPlaying());
    // The frame reads 0 here, unlike the -1 seen after a clip ends by itself.
    EXPECT_EQ(GetVideoFrame(), 0);
    // UpdateVideo and VideoWait must run without a clip and without a library.
    UpdateVideo();
    VideoWait();
}

TEST_F(VideoTest, TheOlderBuildsHaveNoVideo) {
    // Availability follows the selected build: builds k80 and k80e report no video even with the
    // library loaded, and k90r reports it.
    for (BuildId build : {BuildId::k80, BuildId::k80e}) {
        SelectBuild(build);
        ASSERT_TRUE(LoadSmackerLibrary());
        EXPECT_FALSE(IsVideoAvailable());
    }
    SelectBuild(BuildId::k90r);
    ASSERT_TRUE(LoadSmackerLibrary());
    EXPECT_TRUE(IsVideoAvailable());
}

TEST_F(VideoTest, SummaryItemsAnswerZero) {
    video.library.AddClip("a.smk", MakeFakeClip(16, 8, 10));
    ASSERT_EQ(OpenVideo("a.smk", kVideoToScreen, 0), 0);
    // Each tried item, including large and negative ones, answers 0 while a clip is open.
    for (int32_t item : {5, 0x10000000, 0x10000000 + 18, -1}) EXPECT_EQ(GetVideoSummaryItem(0, item), 0);
}

TEST_F(VideoTest, ClipSoundFeedsOneVoiceOfTheRoutedMixer) {
    platform::VoiceMixer mixer({11025, 1, 8});
    platform::RouteClipSoundTo(&mixer);
    FakeClip clip = MakeFakeClip(16, 8, 3);
    // The clip's sound is in the mixer's own format, so its bytes pass through unchanged.
    clip.soundFormat = {11025, 1, 8};
    clip.soundPerFrame.assign(100, 0x90);
    video.library.AddClip("snd.smk", clip);
    ASSERT_EQ(OpenVideo("snd.smk", kVideoToScreen, 0), 0);
    UpdateVideo();
    UpdateVideo();
    // One voice holds both frames' sound and plays it.
    std::vector<uint8_t> out(150);
    // Two frames give 200 bytes of 0x90 on one voice, so all 150 rendered bytes are clip sound.
    mixer.Render(out.data(), 150);
    EXPECT_EQ(out[0], 0x90);
    EXPECT_EQ(out[149], 0x90);
    UpdateVideo();
    EXPECT_FALSE(IsVideoPlaying());
    // The clip's voice went with it.
    mixer.Render(out.data(), 150);
    // For unsigned 8-bit sound, 0x80 is silence: once the clip has closed, its voice no longer
    // plays.
    EXPECT_EQ(out[0], 0x80);
}

// The stand-ins of the outside audio library and of DirectSound take clip
// sound on their mixers; the own mixer takes none.
TEST_F(VideoTest, ClipSoundGoesToTheOutsideLibraryOrDirectSound) {
    // Before any sound backend loads there is no route; loading the video library afterwards picks
    // up the backend that is up.
    EXPECT_EQ(platform::ClipSoundRoute(), nullptr);
    ASSERT_EQ(miles::LoadMilesLibrary(), 1);
    ASSERT_TRUE(LoadSmackerLibrary());
    EXPECT_NE(platform::ClipSoundRoute(), nullptr);
    EXPECT_EQ(platform::ClipSoundRoute(), platform::MilesDriverMixer(miles::GetMilesDigitalDriver()));
    // Unloading the video library clears the route while the audio library is still up.
    UnloadSmackerLibrary();
    EXPECT_EQ(platform::ClipSoundRoute(), nullptr);
    miles::ShutdownSoundSystem();

    ASSERT_EQ(dsound::LoadDirectSound(), 1);
    ASSERT_TRUE(LoadSmackerLibrary());
    EXPECT_NE(platform::ClipSoundRoute(), nullptr);
    EXPECT_EQ(platform::ClipSoundRoute(), platform::DirectSoundMixer(dsound::GetDirectSoundObject()));
    dsound::ShutdownSoundSystem();
    // Once DirectSound has shut down, a fresh load finds no backend and leaves the route empty.
    ASSERT_TRUE(LoadSmackerLibrary());
    EXPECT_EQ(platform::ClipSoundRoute(), nullptr);
}

// The libav player on clips written by libav's encoders.
class LibavVideoTest : public VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        // With no video library set, the reload below takes the libav path instead of the fake.
        platform::SetVideoLibrary(nullptr);
        ASSERT_TRUE(LoadSmackerLibrary());
        folder = testkit::MakeTempDir("video");
    }

    // A 10-frame 32 x 20 clip whose palette changes at frame 5.
    testkit::ClipWriterSpec TenFrames(const std::string& container, const std::string& codec) {
        testkit::ClipWriterSpec spec;
        spec.container = container;
        spec.codec = codec;
        spec.width = 32;
        spec.height = 20;
        FakeClip frames = MakeFakeClip(32, 20, 10, 5);
        // The pixels and palettes come from the fake clip generator, so the decoded frames can be
        // compared byte for byte.
        for (auto& f : frames.frames) spec.frames.push_back({f.pixels, f.palette});
        return spec;
    }

    std::string folder;
};

TEST_F(LibavVideoTest, TheSmackerDecodersAndDemuxerAreThere) {
    EXPECT_TRUE(platform::LibavHasSmackerDecoders());
    EXPECT_TRUE(IsVideoAvailable());
}

// The start does not load libav; the first clip does. When a library cannot
// be loaded, or lacks libav's functions, that clip fails to open as a clip
// that cannot be opened does, and later starts report no video. Named right
// again, the libraries load at the next clip.
TEST_F(LibavVideoTest, AFailedLibraryLoadFailsTheClipOpen) {
    const std::string path = folder + "/clip.nut";
    ASSERT_TRUE(testkit::WriteClip(path, TenFrames("nut", "png")));
    const platform::LibavLibraryNames installed = platform::InstalledLibavLibraryNames();
    // The destructor restores the installed names however the test ends, including a failed
    // ASSERT.
    struct RestoreNames {
        ~RestoreNames() { platform::SetLibavLibraryNames(platform::InstalledLibavLibraryNames()); }
    } restore;
    const std::string missing = "libbrelt-missing.so.1";
    const std::pair<const char*, platform::LibavLibraryNames> cases[] = {
        {"no libavutil", {missing, installed.codec, installed.format}},
        {"no libavcodec", {installed.util, missing, installed.format}},
        {"no libavformat", {installed.util, installed.codec, missing}},
        {"functions missing", {installed.util, installed.codec, "libc.so.6"}},
    };
    for (const auto& [what, names] : cases) {
        SCOPED_TRACE(what);
        platform::SetLibavLibraryNames(names);
        ASSERT_TRUE(LoadSmackerLibrary());
        // The first load after new names still reports video, because libav itself is loaded only
        // at the first open.
        EXPECT_TRUE(IsVideoAvailable());
        EXPECT_EQ(OpenVideo(path.c_str(), kVideoToScreen, 0), -1);
        EXPECT_FALSE(IsVideoPlaying());
        EXPECT_FALSE(platform::LibavHasSmackerDecoders());
        ASSERT_TRUE(LoadSmackerLibrary());
        // After a failed load, availability reports false at the next load.
        EXPECT_FALSE(IsVideoAvailable());
        EXPECT_EQ(OpenVideo(path.c_str(), kVideoToScreen, 0), -1);
    }
    platform::SetLibavLibraryNames(installed);
    ASSERT_TRUE(LoadSmackerLibrary());
    // With the right names, the same file opens and plays.
    ASSERT_EQ(OpenVideo(path.c_str(), kVideoToScreen, 0), 0);
    EXPECT_EQ(GetVideoFrameCount(), 10);
    UpdateVideo();
    EXPECT_EQ(GetVideoFrame(), 1);
}

TEST_F(LibavVideoTest, GeneratedClipsShowTheirPixelsAndPalettes) {
    // Each container and codec pair is written and played to its end into image kImage, so the raw
    // pixels and the palette can be checked frame by frame.
    const std::pair<const char*, const char*> kinds[] = {{"nut", "png"}, {"avi", "png"}, {"nut", "rawvideo"}};
    for (const auto& [container, codec] : kinds) {
        SCOPED_TRACE(std::string(container) + " " + codec);
        const testkit::ClipWriterSpec spec = TenFrames(container, codec);
        const std::string path = folder + "/clip." + container;
        ASSERT_TRUE(testkit::WriteClip(path, spec));
        ASSERT_EQ(OpenVideo(path.c_str(), kVideoToImage, kImage), 0);
        EXPECT_EQ(GetVideoFrameCount(), 10);
        EXPECT_EQ(GetVideoWidth(), 32);
        EXPECT_EQ(GetVideoHeight(), 20);
        for (int frame = 0; frame < 10; ++frame) {
            SCOPED_TRACE(frame);
            EXPECT_EQ(GetVideoFrame(), frame);
            UpdateVideo();
            const uint8_t* pixels = GetWizRawPixels(kGlobImages, kImage, 0);
            ASSERT_NE(pixels, nullptr);
            EXPECT_EQ(std::memcmp(pixels, spec.frames[frame].pixels.data(), 32 * 20), 0);
            EXPECT_TRUE(SamePalette(spec.frames[frame].palette));
        }
        EXPECT_FALSE(IsVideoPlaying());
    }
}

TEST_F(LibavVideoTest, ClipSoundReachesTheRoutedMixer) {
    platform::VoiceMixer mixer({11025, 1, 8});
    platform::RouteClipSoundTo(&mixer);
    testkit::ClipWriterSpec spec = TenFrames("nut", "png");
    // 11025 bytes is one second of sound in the mixer's format; five frames in, the rendered
    // output starts with clip sound.
    spec.sound.assign(11025, 0xA0);
    const std::string path = folder + "/sound.nut";
    ASSERT_TRUE(testkit::WriteClip(path, spec));
    ASSERT_EQ(OpenVideo(path.c_str(), kVideoToScreen, 0), 0);
    for (int frame = 0; frame < 5; ++frame) UpdateVideo();
    std::vector<uint8_t> out(64);
    mixer.Render(out.data(), 64);
    EXPECT_EQ(out[0], 0xA0);
    CloseVideo();  // before the mixer goes
}

TEST_F(LibavVideoTest, BadFilesAnswerMinusOne) {
    const std::string garbage = folder + "/garbage.smk";
    // 4096 bytes of 'x' under a .smk name, with no valid clip in them.
    std::ofstream(garbage) << std::string(4096, 'x');
    const std::string truncated = folder + "/cut.nut";
    ASSERT_TRUE(testkit::WriteClip(truncated, TenFrames("nut", "png")));
    // A valid clip cut to 40 bytes, which is too short for its frames.
    std::filesystem::resize_file(truncated, 40);
    for (const std::string& path : {folder + "/missing.smk", garbage, truncated}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(OpenVideo(path.c_str(), kVideoToScreen, 0), -1);
        EXPECT_FALSE(IsVideoPlaying());
    }
}

}  // namespace
