// The image command record carried out: draws with every option, queued
// draws, captures, image files loaded and saved, remap changes, blank images
// and the edits of raw images.
#include "gfx/wiz_command.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "gfx/palettes.h"
#include "gfx/room_redraw.h"
#include "gfx/virtual_screens.h"
#include "gfx/wiz_draw.h"
#include "gfx/wiz_draw_queue.h"
#include "gfx/wiz_image.h"
#include "gfx/wiz_queries.h"
#include "gfx/wiz_turned_draws.h"
#include "script/system_vars.h"
#include "system/file_handles.h"
#include "testkit/fatal_text.h"
#include "testkit/masked_file.h"
#include "testkit/test_env.h"
#include "testkit/wiz_builder.h"
#include "tests/gfx/gfx_test_env.h"

namespace {

using testkit::Bytes;
using testkit::FatalMessage;
using testkit::WizFileKind;
using testkit::WizStateSpec;

// Any pixel holding this value is skipped by the draws; Pixels() puts it at every third index so
// each draw leaves gaps that show through.
constexpr uint8_t kTransparent = 5;  // system variable 117
constexpr uint8_t kBack = 50;
// Background and front buffers start with different values, so a comparison shows which buffer a
// draw wrote to.
constexpr uint8_t kFront = 60;
constexpr uint8_t kUnder = 77;      // the target image's pixels before a draw
// Start stores 0x100 | kDefaultInk in that variable, so an edit with no colour bit inks its pixels
// with 3.
constexpr uint8_t kDefaultInk = 3;  // low byte of system variable 93
// The source images are 6 x 4 (24 pixels), small enough to sit inside the 20 x 10 target at the
// offsets the cases use.
constexpr int kW = 6, kH = 4;
constexpr int kTargetW = 20, kTargetH = 10;

enum Image {
    kRaw = 1,     // raw kW x kH
    kRle = 2,     // the same pixels run-length, with an "RMAP"
    kShadow = 3,  // a mixing table
    kTarget = 4,  // raw kTargetW x kTargetH of kUnder
    kSpare = 5,
    // Every third pixel of the mask is 1 and the rest are 0, in a 20 x 10 grid.
    kMask = 6,    // run-length mask of the target's size
    // The disk entry made at the end of Start lists this number but gives it no data, so every use
    // of image 7 fails as missing.
    kAbsent = 7,  // listed by the index, never in memory
};

// The generator has a fixed seed, so the pixels are the same on every run. Indices 1, 4, 7, ...
// take kTransparent and the rest take values from 10 to 209, so no visible pixel equals the
// transparent colour. Index 0 is visible, which the centred-draw check relies on.
std::vector<uint8_t> Pixels() {
    std::mt19937 rng(7);
    std::vector<uint8_t> p(size_t(kW) * kH);
    for (size_t i = 0; i < p.size(); ++i) p[i] = i % 3 == 1 ? kTransparent : uint8_t(10 + rng() % 200);
    return p;
}
const std::vector<uint8_t> kPixels = Pixels();

// Wraps testkit::WizState so the setup lines stay short. Compression 0 builds a raw state and 1
// builds a run-length state.
WizStateSpec State(uint32_t compression, uint32_t w, uint32_t h, Bytes data) {
    return testkit::WizState(compression, w, h, std::move(data));
}

// Only the operation and the image are set. Each other field keeps its default, and `given` names
// no field until a case sets its bits.
ImageCommand Command(uint32_t operation, uint32_t image) {
    ImageCommand c;
    c.operation = operation;
    c.image = image;
    return c;
}

// The assertion leaves room for the terminating zero, which the memcpy copies as the last of its
// size + 1 bytes. If the assertion fails, the function returns before the file-name bit is set.
void SetFileName(ImageCommand& c, const std::string& name) {
    ASSERT_LT(name.size(), c.fileName.size());
    std::memcpy(c.fileName.data(), name.c_str(), name.size() + 1);
    c.given |= kWizCmdFileName;
}

// Each test starts with fresh screens, palettes and file handles, and with images 1 to 6 placed in
// the image globs. A test may call Start again to run under another build.
class WizCommandTest : public testenv::GraphicsTest {
protected:
    void SetUp() override { Start(BuildId::k99r); }

    // The order matters. File handles and palettes must exist before the variables are set, and
    // the screens and strip bounds must exist before ResetScreens fills them. The images are
    // placed last.
    void Start(BuildId build) {
        GraphicsTest::Start(build);
        ResetFileHandles();
        PF_InitFileSubSystem();
        AllocatePalettes(4);
        SetGlobalVar(kVarTransparentColour, kTransparent);
        SetGlobalVar(kVarDefaultTextColour, 0x100 | kDefaultInk);
        SetupVirtualScreens(0, 0, 640, 480);
        SetAllStripBounds(0, 480, 0);
        ResetScreens();
        WizStateSpec rle =
            State(1, kW, kH, testkit::EncodeRleRowsForTest(kPixels.data(), kW, kH, kTransparent));
        // The run-length image gets stamp 1 rather than the fixed stamp, so the remap test can see
        // the stamp change to kWizFixedRemapStamp.
        rle.remapStamp = 1;
        PutGlob(kGlobImages, kRaw,
                testkit::MakeWizImage(State(0, kW, kH, Bytes(kPixels.begin(), kPixels.end()))));
        PutGlob(kGlobImages, kRle, testkit::MakeWizImage(rle));
        PutGlob(kGlobImages, kShadow, testkit::MakeWizImage(State(0, 1, 1, {1}), testkit::TestMixingTable()));
        PutTarget();
        Bytes source(size_t(kTargetW) * kTargetH);
        // The spare image's pixels repeat 100 to 149, so they differ from kUnder and from the
        // mask's values.
        for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(100 + i % 50);
        PutGlob(kGlobImages, kSpare, testkit::MakeWizImage(State(0, kTargetW, kTargetH, source)));
        std::vector<uint8_t> mask(size_t(kTargetW) * kTargetH, 0);
        for (int i = 0; i < kTargetW * kTargetH; i += 3) mask[i] = 1;
        PutGlob(
            kGlobImages, kMask,
            testkit::MakeWizImage(State(1, kTargetW, kTargetH,
                                        testkit::EncodeRleRowsForTest(mask.data(), kTargetW, kTargetH, 0))));
        // Palette map 2 is filled reversed (0 becomes 255) only when the build has script
        // palettes. The palette cases then draw visibly different pixels.
        if (Build().hasScriptPalettes)
            for (int i = 0; i < 256; ++i) GetPaletteMap(2)[i] = uint8_t(255 - i);
        // Listed by the index without data: loads of it find nothing.
        SetGlobDiskEntry(kGlobImages, kAbsent, 1, kGlobNotOnDisk, 0);
    }
    // File handles are reset again here so that a test which fails part way does not leave an open
    // file for the next test.
    void TearDown() override {
        ResetFileHandles();
        GraphicsTest::TearDown();
    }

    static void ResetScreens() {
        // Both 640 x 480 buffers are filled in full, which matches the virtual screen size set in
        // Start.
        std::memset(ScreenBackground(0), kBack, 640 * 480);
        std::memset(ScreenPixels(0), kFront, 640 * 480);
    }
    static void PutTarget() {
        // The target is placed again before each case, so every case starts from 200 pixels of
        // kUnder.
        PutGlob(
            kGlobImages, kTarget,
            testkit::MakeWizImage(State(0, kTargetW, kTargetH, Bytes(size_t(kTargetW) * kTargetH, kUnder))));
    }
    // Background and front are joined into one 614400-byte vector, so a single comparison covers
    // both buffers.
    static Bytes Screens() {
        Bytes b(ScreenBackground(0), ScreenBackground(0) + 640 * 480);
        b.insert(b.end(), ScreenPixels(0), ScreenPixels(0) + 640 * 480);
        return b;
    }
    static Bytes TargetPixels() {
        // Reads state 0's raw pixels, which works only while the target stays raw.
        const uint8_t* p = GetWizRawPixels(kGlobImages, kTarget, 0);
        return Bytes(p, p + kTargetW * kTargetH);
    }
    // Row-major index: for example, (3, 2) reads element 2 * 20 + 3 = 43.
    static uint8_t TargetAt(int x, int y) { return TargetPixels()[size_t(y) * kTargetW + x]; }
    static BitmapRef TargetRef() {
        return BitmapRef{GetWizRawPixels(kGlobImages, kTarget, 0), kTargetW, kTargetH};
    }
    // An image not in memory gives an empty vector. The returned vector is the image's whole heap
    // block, header included.
    static Bytes GlobBytes(int image) {
        const uint8_t* p = GetGlobAddr(kGlobImages, image);
        return p ? Bytes(p, p + GetGlobHeapSize(kGlobImages, image)) : Bytes();
    }
};

// Each command against the draw it must make, run on fresh screens and a
// fresh target; fields whose bits are not given hold stale values that must
// not count.
TEST_F(WizCommandTest, DrawsGoThroughTheDrawTheirFieldsChoose) {
    // `fill` sets up the command, and `expected` makes the direct draw the command should reduce
    // to.
    struct Case {
        const char* name;
        std::function<void(ImageCommand&)> fill;
        std::function<void()> expected;
    };
    // The rectangle fields 0, 0, 11, 20 in the clipping case become this Rect with the same values
    // and in the same order.
    const Rect clip{0, 0, 11, 20};
    // Each case begins from Command(kWizOpDraw, kRle) and changes only what it lists. The
    // stale-fields case sets values with no bits, so none of them may reach the draw.
    const Case cases[] = {
        {"position and flags",
         [](ImageCommand& c) {
             c.given = kWizCmdPosition | kWizCmdDrawFlags;
             c.x = 10;
             c.y = 20;
             c.drawFlags = kWizFlagMirrorX;
         },
         [] { DrawWiz(kRle, 0, 10, 20, kWizFlagMirrorX, 0, nullptr, 0, nullptr); }},
        {"stale fields without their bits",
         [](ImageCommand& c) {
             c.x = 10;
             c.y = 20;
             c.drawFlags = kWizFlagMirrorX;
             c.scale = 512;
             c.angle = 90;
             c.shadowImage = kShadow;
             c.palette = 2;
             c.state = 3;
             c.left = c.top = 0;
             c.right = c.bottom = 1;
         },
         [] { DrawWiz(kRle, 0, 0, 0, 0, 0, nullptr, 0, nullptr); }},
        {"scale 256 and angle 0 centre the image",
         [](ImageCommand& c) {
             // The centred draw is at 10 - 6/2 = 7, 20 - 4/2 = 18: when scale and angle are both
             // given with scale 256 and angle 0, the hot spot moves to the image centre.
             c.given = kWizCmdPosition | kWizCmdScale | kWizCmdAngle;
             c.x = 10;
             c.y = 20;
             c.scale = 256;
             c.angle = 0;
         },
         [] { DrawWiz(kRle, 0, 10 - kW / 2, 20 - kH / 2, 0, 0, nullptr, 0, nullptr); }},
        {"an angle alone turns at scale 256",
         [](ImageCommand& c) {
             // The stale scale of 3 must not be used; the turned draw gets 256.
             c.given = kWizCmdPosition | kWizCmdAngle;
             c.x = 100;
             c.y = 50;
             c.scale = 3;
             c.angle = 30;
         },
         [] { DrawWizRotatedScaled(kRle, 0, 100, 50, 0, 30, 256, nullptr, 0, nullptr, nullptr); }},
        {"a scale alone with the shadow and the palette",
         [](ImageCommand& c) {
             // The stale angle 45 must give way to 0. The turned draw receives the palette as the
             // map pointer, while plain DrawWiz receives palette number 2.
             c.given = kWizCmdPosition | kWizCmdScale | kWizCmdShadow | kWizCmdPalette;
             c.x = 100;
             c.y = 50;
             c.scale = 600;
             c.angle = 45;
             c.shadowImage = kShadow;
             c.palette = 2;
         },
         [] {
             DrawWizRotatedScaled(kRle, 0, 100, 50, kShadow, 0, 600, nullptr, 0, nullptr, GetPaletteMap(2));
         }},
        {"the rectangle clips with its bit",
         [](ImageCommand& c) {
             // The command's own `clip` is built from these fields. The lambda for the expected
             // draw captures `clip` by reference.
             c.given = kWizCmdPosition | kWizCmdRect;
             c.x = 10;
             c.y = 20;
             c.left = 0;
             c.top = 0;
             c.right = 11;
             c.bottom = 20;
         },
         [&] { DrawWiz(kRle, 0, 10, 20, 0, 0, &clip, 0, nullptr); }},
        {"the rectangle does not clip without its bit",
         [](ImageCommand& c) {
             c.given = kWizCmdPosition;
             c.x = 10;
             c.y = 20;
             c.left = 0;
             c.top = 0;
             c.right = 11;
             c.bottom = 20;
         },
         [] { DrawWiz(kRle, 0, 10, 20, 0, 0, nullptr, 0, nullptr); }},
        {"a script palette",
         [](ImageCommand& c) {
             c.given = kWizCmdPosition | kWizCmdPalette;
             c.x = 3;
             c.y = 4;
             c.palette = 2;
         },
         [] { DrawWiz(kRle, 0, 3, 4, 0, 0, nullptr, 2, nullptr); }},
        {"a raw image through the shadow's mixing table",
         [](ImageCommand& c) {
             // This case replaces the run-length image with the raw image, since the shadow's
             // mixing table is applied here to a raw draw.
             c.image = kRaw;
             c.given = kWizCmdPosition | kWizCmdShadow;
             c.x = 3;
             c.y = 4;
             c.shadowImage = kShadow;
         },
         [] { DrawWiz(kRaw, 0, 3, 4, 0, kShadow, nullptr, 0, nullptr); }},
        {"into a target image",
         [](ImageCommand& c) {
             c.given = kWizCmdPosition | kWizCmdTargetImage;
             c.x = 5;
             c.y = 3;
             c.targetImage = kTarget;
         },
         [] {
             BitmapRef t = TargetRef();
             DrawWiz(kRle, 0, 5, 3, 0, 0, nullptr, 0, &t);
         }},
        {"a source image through the image as mask, into the target",
         [](ImageCommand& c) {
             // The command's image becomes the mask. The pixels come from kSpare, and the result
             // goes into the target.
             c.image = kMask;
             c.given = kWizCmdSourceImage | kWizCmdTargetImage | kWizCmdPosition;
             c.x = 1;
             c.y = 2;
             c.sourceImage = kSpare;
             c.targetImage = kTarget;
         },
         [] {
             BitmapRef t = TargetRef();
             DrawWizMasked(kMask, 0, 1, 2, kSpare, 0, 0, 0, nullptr, &t);
         }},
        {"a new buffer is dropped",
         [](ImageCommand& c) {
             // The new-buffer flag makes the command draw nothing, so the screens and the target
             // must stay as they were.
             c.given = kWizCmdDrawFlags;
             c.drawFlags = kWizFlagNewBuffer;
         },
         [] {}},
    };
    // For each case the direct draw runs first on fresh state and its result is stored. The state
    // is then reset and the command runs, and both results must match byte for byte.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ResetScreens();
        PutTarget();
        const Bytes blankScreens = Screens(), blankTarget = TargetPixels();
        k.expected();
        const Bytes wantScreens = Screens(), wantTarget = TargetPixels();
        // Every case but the dropped buffer draws something to compare.
        if (std::string(k.name) != "a new buffer is dropped") {
            // This guard makes sure the draw changed something, so a command that draws nothing
            // cannot pass by matching an unchanged picture.
            EXPECT_TRUE(wantScreens != blankScreens || wantTarget != blankTarget);
        }
        ResetScreens();
        PutTarget();
        ImageCommand c = Command(kWizOpDraw, kRle);
        k.fill(c);
        ExecuteWizCommand(c);
        EXPECT_EQ(Screens(), wantScreens);
        EXPECT_EQ(TargetPixels(), wantTarget);
    }
    // The centred draw really differs from the top-left one.
    ResetScreens();
    // The raw image is used because its top-left pixel, kPixels[0], is visible. The angle bit is
    // given without setting the angle, so it keeps its default value.
    ImageCommand centred = Command(kWizOpDraw, kRaw);
    centred.given = kWizCmdPosition | kWizCmdScale | kWizCmdAngle;
    centred.x = 10;
    centred.y = 20;
    centred.scale = 256;
    ExecuteWizCommand(centred);
    // With scale 256 the top-left corner lands at (7, 18) in the background buffer.
    EXPECT_EQ(ScreenBackground(0)[18 * 640 + 7], kPixels[0]);
    // With only the position bit the draw is not centred, so the same pixel lands at (10, 20).
    centred.given = kWizCmdPosition;
    ExecuteWizCommand(centred);
    EXPECT_EQ(ScreenBackground(0)[20 * 640 + 10], kPixels[0]);
}

// While the room is redrawn in full a draw waits with its shadow and palette
// and is drawn after the background; a draw into a target image is made at
// once. A source image, a scale or an angle cannot wait.
TEST_F(WizCommandTest, DrawsDuringAFullRedrawAreQueued) {
    // A run-length draw through the script palette and a raw draw through
    // the shadow's mixing table; without either the picture differs.
    auto expected = [](int shadow, int palette) {
        // Each call leaves the screens reset, so the next draw, or the queued one, starts from the
        // same blank buffers.
        ResetScreens();
        DrawWiz(kRle, 0, 3, 4, 0, 0, nullptr, palette, nullptr);
        DrawWiz(kRaw, 0, 30, 4, 0, shadow, nullptr, 0, nullptr);
        const Bytes b = Screens();
        ResetScreens();
        return b;
    };
    const Bytes want = expected(kShadow, 2);
    // These two checks prove that the shadow and the palette each change the picture. Without
    // them, a queue that dropped one of the two could still match `want`.
    EXPECT_NE(want, expected(0, 2));
    EXPECT_NE(want, expected(kShadow, 0));
    // From here on, screen draws go into the queue instead of onto the screens.
    SetFullRedraw();
    ImageCommand c = Command(kWizOpDraw, kRle);
    c.given = kWizCmdPosition | kWizCmdPalette;
    c.x = 3;
    c.y = 4;
    c.palette = 2;
    ExecuteWizCommand(c);
    ImageCommand shadowed = Command(kWizOpDraw, kRaw);
    shadowed.given = kWizCmdPosition | kWizCmdShadow;
    shadowed.x = 30;
    shadowed.y = 4;
    shadowed.shadowImage = kShadow;
    ExecuteWizCommand(shadowed);
    EXPECT_EQ(QueuedWizDrawCount(), 2);
    // Nothing is drawn yet: (3, 4) in the background still holds kBack.
    EXPECT_EQ(ScreenBackground(0)[4 * 640 + 3], kBack);
    // Emptying the queue must give the same picture as the direct draws, shadow and palette
    // included.
    DrawQueuedWizImages();
    EXPECT_EQ(Screens(), want);

    ImageCommand into = Command(kWizOpDraw, kRaw);
    // A target draw runs at once even during the full redraw, and even with the scale bit, so the
    // queue stays empty.
    into.given = kWizCmdTargetImage | kWizCmdScale;
    into.targetImage = kTarget;
    into.scale = 256;
    ExecuteWizCommand(into);
    EXPECT_EQ(QueuedWizDrawCount(), 0);
    EXPECT_NE(TargetPixels(), Bytes(size_t(kTargetW) * kTargetH, kUnder));

    // Each of these bits alone makes a screen draw that cannot wait, so it is fatal while the
    // redraw is on.
    for (uint32_t bit : {kWizCmdSourceImage, kWizCmdScale, kWizCmdAngle}) {
        ImageCommand complex = Command(kWizOpDraw, kMask);
        complex.given = bit;
        complex.sourceImage = kTarget;
        complex.scale = 256;
        EXPECT_EQ(FatalMessage([&] { ExecuteWizCommand(complex); }),
                  "Can't do this command in the enter script.");
    }
    // Fills the queue to its limit. The next command reports the overflow instead of being added.
    for (int i = 0; i < kMaxQueuedWizDraws; ++i) ExecuteWizCommand(c);
    EXPECT_EQ(FatalMessage([&] { ExecuteWizCommand(c); }), "Wiz buffer overflow max 255 draw-images");
    // Both the queue and the redraw flag are cleared so that the state does not carry into other
    // tests.
    ResetWizDrawQueue();
    ClearFullRedraw();
}

// The older network build's command draws no source, target or script
// palette, and says otherwise when a transformed draw must wait.
TEST_F(WizCommandTest, TheOlderNetworkBuildsDrawIgnoresSourceTargetAndPalette) {
    // Start runs again inside the test, so the images and screens are rebuilt for the older build
    // after SetUp's build.
    Start(BuildId::k90r);
    DrawWiz(kRle, 0, 3, 4, 0, 0, nullptr, 0, nullptr);
    const Bytes want = Screens();
    ResetScreens();
    ImageCommand c = Command(kWizOpDraw, kRle);
    c.given = kWizCmdPosition | kWizCmdPalette | kWizCmdTargetImage | kWizCmdSourceImage;
    c.x = 3;
    c.y = 4;
    c.palette = 2;
    // Both images are absent. If this build read the source or target fields, the command would
    // fail as missing instead of drawing.
    c.targetImage = kAbsent;
    c.sourceImage = kAbsent;
    ExecuteWizCommand(c);
    EXPECT_EQ(Screens(), want);
    SetFullRedraw();
    c.given |= kWizCmdAngle;
    // The same transformed draw gets a different fatal message here than under the newer build.
    EXPECT_EQ(FatalMessage([&] { ExecuteWizCommand(c); }), "Can't buffer complex transformation");
    ClearFullRedraw();
}

// Covers a missing image named as the drawn image, or named by a given shadow, target or source
// bit, and targets that cannot be drawn into.
TEST_F(WizCommandTest, DrawFailures) {
    struct Case {
        uint32_t image;
        uint32_t given;
        const char* message;
    };
    const Case cases[] = {
        {kAbsent, 0, "Image 7 missing for image operation"},
        {kRaw, kWizCmdShadow, "Image 7 missing for image operation"},
        {kRaw, kWizCmdTargetImage, "Image 7 missing for image operation"},
        {kRaw, kWizCmdSourceImage, "Image 7 missing for image operation"},
    };
    for (const Case& k : cases) {
        ImageCommand c = Command(kWizOpDraw, k.image);
        c.given = k.given;
        // All three extra images point to image 7. The given bit decides which one is looked up.
        c.shadowImage = c.targetImage = c.sourceImage = kAbsent;
        EXPECT_EQ(FatalMessage([&] { ExecuteWizCommand(c); }), k.message) << k.given;
        // After the fatal error the drawn image must not be left stuck.
        EXPECT_FALSE(ISGLOBSTUCK(kGlobImages, kRaw));
    }
    // Targets must be raw with all their pixels.
    PutGlob(kGlobImages, kSpare, testkit::MakeWizImage(State(0, 4, 4, Bytes(15, 1))));
    // Both the run-length image and the short raw image are refused as targets.
    for (uint32_t target : {uint32_t(kRle), uint32_t(kSpare)}) {
        ImageCommand c = Command(kWizOpDraw, kRaw);
        c.given = kWizCmdTargetImage;
        c.targetImage = target;
        EXPECT_EQ(FatalMessage([&] { ExecuteWizCommand(c); }),
                  "Image " + std::to_string(target) + " is invalid for rendering into");
    }
}

// A capture takes its rectangle whether or not the rectangle bit is given;
// run-length only with the compression bit and value 1; from the background
// with draw flag 8. The image is kept as changed.
TEST_F(WizCommandTest, CapturesTakeTheRectangleAndMarkTheImage) {
    // The background pattern repeats 20 to 26, none of which is kFront, so the capture shows which
    // buffer it read.
    for (int i = 0; i < 640 * 480; ++i) ScreenBackground(0)[i] = uint8_t(i % 7 + 20);
    // No bits are given: the rectangle still counts, but compression 1 and the background flag are
    // ignored.
    ImageCommand c = Command(kWizOpCapture, kSpare);
    c.left = 10;
    c.top = 20;
    c.right = 14;
    c.bottom = 21;
    c.compression = 1;
    c.drawFlags = kWizCaptureFromBackground;
    ExecuteWizCommand(c);
    EXPECT_TRUE(ISGLOBMODIFIED(kGlobImages, kSpare));
    EXPECT_EQ(GetWizCompression(kSpare, 0), kWizRaw);
    // The rectangle is inclusive, so the width is 14 - 10 + 1 = 5. With no draw-flags bit the
    // capture reads the front buffer, and its pixel is kFront.
    EXPECT_EQ(GetWizWidth(kSpare, 0), 5);
    EXPECT_EQ(GetWizPixel(kSpare, 0, 0, 0), kFront);
    // With both bits the capture is run-length, taken from the background. Its height is 21 - 20 +
    // 1 = 2, and its pixel (1, 1) comes from screen (11, 21).
    c.given = kWizCmdCompression | kWizCmdDrawFlags;
    ExecuteWizCommand(c);
    EXPECT_EQ(GetWizCompression(kSpare, 0), kWizRle);
    EXPECT_EQ(GetWizHeight(kSpare, 0), 2);
    EXPECT_EQ(GetWizPixel(kSpare, 0, 1, 1), ScreenBackground(0)[21 * 640 + 11]);
}

// Adds a temporary folder for each test, plus builders for load and save commands that set the
// file-name bit.
class WizFileTest : public WizCommandTest {
protected:
    void SetUp() override {
        WizCommandTest::SetUp();
        dir = testkit::MakeTempDir("wiz_command");
    }
    std::string Path(const std::string& name) const { return dir + "/" + name; }

    // Load and Save give the command only an image and a file name; any other field a test needs
    // is set on the result.
    static ImageCommand Load(uint32_t image, const std::string& path) {
        ImageCommand c = Command(kWizOpLoad, image);
        SetFileName(c, path);
        return c;
    }
    static ImageCommand Save(uint32_t image, const std::string& path) {
        ImageCommand c = Command(kWizOpSave, image);
        SetFileName(c, path);
        return c;
    }
    std::string dir;
};

// Files of each kind loaded over image 5 (which holds the raw image first):
// the results in variables 8 and 119, and what is left of image 5.
TEST_F(WizFileTest, LoadsCheckTheFileBeforeTheHeap) {
    // `result` is expected in both the save/load variable and the failure flag. `image` says
    // whether the load replaced image 5, left it as it was, or freed it.
    struct Case {
        WizFileKind kind;
        int32_t result;
        enum { kLoaded, kUntouched, kFreed } image;
    };
    const Case cases[] = {
        {WizFileKind::kImage, 0, Case::kLoaded},       {WizFileKind::kMulti, 0, Case::kLoaded},
        {WizFileKind::kSound, -1, Case::kUntouched},   {WizFileKind::kSizeBelowBlock, -1, Case::kUntouched},
        {WizFileKind::kCutInHeader, -2, Case::kFreed}, {WizFileKind::kCutInData, -2, Case::kFreed},
        {WizFileKind::kHugeSize, -2, Case::kFreed},
    };
    // A copy of the raw image's block, placed again over image 5 before each case.
    const Bytes before = GlobBytes(kRaw);
    for (const Case& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.kind));
        PutGlob(kGlobImages, kSpare, before);
        // The modified mark is cleared first, so the check in the loaded case proves that the load
        // set it.
        GLOBUNMODIFIED(kGlobImages, kSpare);
        const Bytes file = testkit::MakeWizFile(k.kind);
        testkit::WritePlainFile(Path("in.awiz"), file);
        // Both variables are preset to 99 so that one the load never writes is seen as unchanged.
        SetGlobalVar(kVarSaveLoadResult, 99);
        SetGlobalVar(kVarFailureFlag, 99);
        ExecuteWizCommand(Load(kSpare, Path("in.awiz")));
        // -1 cases leave image 5 untouched, and -2 cases free it. A loaded file must appear byte
        // for byte as the image's block.
        EXPECT_EQ(GetGlobalVar(kVarSaveLoadResult), k.result);
        EXPECT_EQ(GetGlobalVar(kVarFailureFlag), k.result);
        switch (k.image) {
            case Case::kLoaded:
                EXPECT_EQ(GlobBytes(kSpare), file);
                EXPECT_TRUE(ISGLOBMODIFIED(kGlobImages, kSpare));
                break;
            case Case::kUntouched:
                EXPECT_EQ(GlobBytes(kSpare), before);
                break;
            case Case::kFreed:
                EXPECT_EQ(GetRawGlobAddr(kGlobImages, kSpare), nullptr);
                break;
        }
    }

    // An image that the heap cannot hold even once everything that may go
    // is purged: as large as the whole heap, or larger than its free space
    // while image 2, which no purge may free, takes half of it.
    struct Large {
        int32_t size;
        bool stuckImage;
    };
    // The first case asks for the whole heap. The second asks for one byte more than is free,
    // while a stuck block takes half of the free space.
    const Large large[] = {{HeapTotalSize(), false}, {HeapTotalFree() + 1, true}};
    for (const Large& l : large) {
        SCOPED_TRACE(l.size);
        PutGlob(kGlobImages, kSpare, before);
        if (l.stuckImage) {
            // Image 2, the run-length image, is replaced by a block of half the free space and
            // kept stuck, so no purge can free it.
            PutGlob(kGlobImages, 2, Bytes(HeapTotalFree() / 2, 0));
            GLOBSTUCK(kGlobImages, 2);
        }
        Bytes file = testkit::MakeWizFile(WizFileKind::kImage);
        // The file is padded to the size under test, and its length field at offset 4 is set to
        // that size, big-endian, so the header and the file agree.
        file.resize(static_cast<size_t>(l.size));
        WriteBigEndianLong(file.data() + 4, static_cast<uint32_t>(l.size));
        testkit::WritePlainFile(Path("in.awiz"), file);
        SetGlobalVar(kVarSaveLoadResult, 99);
        ExecuteWizCommand(Load(kSpare, Path("in.awiz")));
        EXPECT_EQ(GetGlobalVar(kVarSaveLoadResult), -2);
        EXPECT_EQ(GetRawGlobAddr(kGlobImages, kSpare), nullptr);
        if (l.stuckImage) {
            // Image 2 is unstuck and freed so that the heap is back to normal for the checks that
            // follow.
            GLOBUNSTUCK(kGlobImages, 2);
            NukeGlob(kGlobImages, 2);
        }
    }

    // A missing file; a load without a file name does nothing.
    ExecuteWizCommand(Load(kSpare, Path("none.awiz")));
    // A file that does not exist gives -3 in both variables.
    EXPECT_EQ(GetGlobalVar(kVarSaveLoadResult), -3);
    EXPECT_EQ(GetGlobalVar(kVarFailureFlag), -3);
    ImageCommand unnamed = Load(kSpare, Path("in.awiz"));
    // With the file-name bit cleared the load does nothing, so the failure flag keeps its preset
    // 99.
    unnamed.given = 0;
    SetGlobalVar(kVarFailureFlag, 99);
    ExecuteWizCommand(unnamed);
    EXPECT_EQ(GetGlobalVar(kVarFailureFlag), 99);
    // A file name that fills the whole field without an end is cut, not overrun.
    ImageCommand endless = Load(kSpare, "");
    // All of the name field becomes 'a' with no terminating zero.
    endless.fileName.fill('a');
    ExecuteWizCommand(endless);
    EXPECT_EQ(GetGlobalVar(kVarFailureFlag), -3);
}

// Loaded images are checked when they are used.
TEST_F(WizFileTest, ALoadedImageWithShortDataIsRefusedByTheEdits) {
    // The image claims 4 x 4 but holds 15 bytes. The load accepts it and reports 0; only the fill
    // refuses it.
    Bytes file = testkit::MakeWizImage(State(0, 4, 4, Bytes(15, 1)));
    testkit::WritePlainFile(Path("short.awiz"), file);
    ExecuteWizCommand(Load(kSpare, Path("short.awiz")));
    ASSERT_EQ(GetGlobalVar(kVarFailureFlag), 0);
    ImageCommand fill = Command(kWizOpFillRect, kSpare);
    EXPECT_EQ(FatalMessage([&] { ExecuteWizCommand(fill); }), "Image 5 state 0 invalid for rendering.");
}

// On this build a sound file gives -1 only in the save/load variable, and a missing file is fatal
// instead of a -3 result.
TEST_F(WizFileTest, TheOlderNetworkBuildFailsOnAMissingFileAndSetsVariableEightOnly) {
    Start(BuildId::k90r);
    testkit::WritePlainFile(Path("in.awiz"), testkit::MakeWizFile(WizFileKind::kSound));
    SetGlobalVar(kVarFailureFlag, 99);
    ExecuteWizCommand(Load(kSpare, Path("in.awiz")));
    EXPECT_EQ(GetGlobalVar(kVarSaveLoadResult), -1);
    // The failure flag keeps its preset 99, since this build does not write it.
    EXPECT_EQ(GetGlobalVar(kVarFailureFlag), 99);
    const std::string missing = Path("none.awiz");
    EXPECT_EQ(FatalMessage([&] { ExecuteWizCommand(Load(kSpare, missing)); }),
              "Unable to open for read \"" + missing + "\"");
}

// A save writes the image's block, a load gives it back; a Windows-style
// name reaches the same file. Kind 1, a folder that does not exist and a
// failed write report through variable 119.
TEST_F(WizFileTest, SavesRoundTripAndReportFailures) {
    // Path separators are turned into backslashes and the name is given in other letter case.
    // Loading by this name must still find saved.awiz.
    std::string windowsName = Path("Saved.AWIZ");
    std::replace(windowsName.begin(), windowsName.end(), '/', '\\');
    SetGlobalVar(kVarFailureFlag, 99);
    ExecuteWizCommand(Save(kRle, Path("saved.awiz")));
    EXPECT_EQ(GetGlobalVar(kVarFailureFlag), 0);
    // The stored file must equal the image's whole heap block.
    EXPECT_EQ(testkit::ReadStoredFile(Path("saved.awiz")), GlobBytes(kRle));
    ExecuteWizCommand(Load(kSpare, windowsName));
    EXPECT_EQ(GetGlobalVar(kVarFailureFlag), 0);
    EXPECT_EQ(GlobBytes(kSpare), GlobBytes(kRle));

    ImageCommand kind = Save(kRle, Path("kind.awiz"));
    // Kind 1 is refused with -1, and no file is created.
    kind.fileKind = 1;
    ExecuteWizCommand(kind);
    EXPECT_EQ(GetGlobalVar(kVarFailureFlag), -1);
    EXPECT_FALSE(std::filesystem::exists(Path("kind.awiz")));
    // The folder `nowhere` does not exist, so the open fails with -3.
    ExecuteWizCommand(Save(kRle, Path("nowhere/out.awiz")));
    EXPECT_EQ(GetGlobalVar(kVarFailureFlag), -3);
    // A missing image is fatal before any file is opened, so absent.awiz is never created.
    EXPECT_EQ(FatalMessage([&] { ExecuteWizCommand(Save(kAbsent, Path("absent.awiz"))); }),
              "Image 7 missing for image operation");
    EXPECT_FALSE(std::filesystem::exists(Path("absent.awiz")));
}

// A write that fails part way deletes the file that the save created, and
// leaves alone a file that was there before.
TEST_F(WizFileTest, AFailedSaveDeletesOnlyTheFileItCreated) {
    struct rlimit old;
    // The old limit and the old signal handler are saved so that both can be restored before the
    // checks.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // SIGXFSZ is ignored so that writing past the limit fails as an error instead of ending the
    // process.
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // A 16-byte file-size limit makes the save of the run-length block fail part way.
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ExecuteWizCommand(Save(kRle, Path("big.awiz")));
    const int32_t created = GetGlobalVar(kVarFailureFlag);
    const bool createdKept = std::filesystem::exists(Path("big.awiz"));
    // This file exists before the save, so the save must not delete it when it fails.
    testkit::WritePlainFile(Path("there.awiz"), Bytes{1, 2, 3});
    ExecuteWizCommand(Save(kRle, Path("there.awiz")));
    const int32_t existing = GetGlobalVar(kVarFailureFlag);
    // The limit and the handler are restored before any EXPECT runs, so nothing else writes under
    // the 16-byte limit.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(created, -2);
    EXPECT_FALSE(createdKept);
    EXPECT_EQ(existing, -2);
    EXPECT_TRUE(std::filesystem::exists(Path("there.awiz")));
}

// Remap 20 to 7: the map's entry changes and its stamp freezes it, so a draw
// through the map after a palette change does not rebuild it.
TEST_F(WizCommandTest, RemapChangesFreezeTheMap) {
    ImageCommand c = Command(kWizOpRemap, kRle);
    c.given = kWizCmdRemap;
    // Only the two listed indexes change. The value at 40 is ignored, so entry 40 keeps its
    // identity value, 40.
    c.remapCount = 2;
    c.remapIndexes[0] = 20;
    c.remapIndexes[1] = 30;
    c.remapValues[20] = 7;
    c.remapValues[30] = 8;
    c.remapValues[40] = 9;  // not listed
    ExecuteWizCommand(c);
    // The table's stamp is at offset 8, and its 256 entries start at offset 12.
    const uint8_t* rmap = GetWizRemap(kGlobImages, kRle, 0);
    EXPECT_EQ(ReadLE32(rmap + 8), kWizFixedRemapStamp);
    EXPECT_EQ(rmap[12 + 20], 7);
    EXPECT_EQ(rmap[12 + 30], 8);
    EXPECT_EQ(rmap[12 + 40], 40);
    EXPECT_TRUE(ISGLOBMODIFIED(kGlobImages, kRle));
    // A new palette of 768 zero bytes is set, then a remap draw follows. The frozen stamp must
    // keep entry 20 at 7 rather than have it rebuilt.
    Bytes palette(768, 0);
    SetPaletteColors(palette.data(), 256);
    DrawWiz(kRle, 0, 0, 0, kWizFlagRemap, 0, nullptr, 0, nullptr);
    rmap = GetWizRemap(kGlobImages, kRle, 0);
    EXPECT_EQ(ReadLE32(rmap + 8), kWizFixedRemapStamp);
    EXPECT_EQ(rmap[12 + 20], 7);

    // Without the remap bit nothing happens; without "RMAP" it is fatal.
    c.given = 0;
    c.remapValues[20] = 1;
    ExecuteWizCommand(c);
    EXPECT_EQ(GetWizRemap(kGlobImages, kRle, 0)[12 + 20], 7);
    // The raw image has no "RMAP" block, so the remap is fatal.
    c.image = kRaw;
    c.given = kWizCmdRemap;
    EXPECT_EQ(FatalMessage([&] { ExecuteWizCommand(c); }), "Image 1 state 0 missing remap table");
}

// A blank image: 640 x 480 with its hot spot at (0, 0) unless the fields are
// given; palette, hot spot and remap table included.
TEST_F(WizCommandTest, CreatedImagesTakeTheirDefaultsFromTheBits) {
    // The width, height and position are set with no bits, so the blank image ignores them and
    // takes 640 x 480 with its spot at (0, 0).
    ImageCommand c = Command(kWizOpCreate, kSpare);
    c.width = 8;
    c.height = 9;
    c.x = 4;
    c.y = 5;
    ExecuteWizCommand(c);
    EXPECT_EQ(GetWizWidth(kSpare, 0), 640);
    EXPECT_EQ(GetWizHeight(kSpare, 0), 480);
    EXPECT_EQ(GetWizSpot(kGlobImages, kSpare, 0).x, 0);
    EXPECT_NE(GetWizPalette(kGlobImages, kSpare, 0), nullptr);
    EXPECT_NE(GetWizRemap(kGlobImages, kSpare, 0), nullptr);
    // With the bits given, the image is 8 x 9 with its spot at (4, 5), and it is raw.
    c.given = kWizCmdWidth | kWizCmdHeight | kWizCmdPosition;
    ExecuteWizCommand(c);
    EXPECT_EQ(GetWizWidth(kSpare, 0), 8);
    EXPECT_EQ(GetWizHeight(kSpare, 0), 9);
    EXPECT_EQ(GetWizSpot(kGlobImages, kSpare, 0).x, 4);
    EXPECT_EQ(GetWizSpot(kGlobImages, kSpare, 0).y, 5);
    EXPECT_EQ(GetWizCompression(kSpare, 0), kWizRaw);
}

TEST_F(WizCommandTest, PolygonCapturesNeedTheFirstPolygon) {
    // With no polygon bit the capture is fatal.
    ImageCommand c = Command(kWizOpPolygonCapture, kRaw);
    EXPECT_EQ(FatalMessage([&] { ExecuteWizCommand(c); }), "Image poly capture no polygon 1 specified.");
    // The modified mark is cleared so that the check after the second command proves the command
    // set it.
    GLOBUNMODIFIED(kGlobImages, kRaw);
    const Bytes before = GlobBytes(kRaw);
    c.given = kWizCmdPolygon;
    ExecuteWizCommand(c);
    EXPECT_TRUE(ISGLOBMODIFIED(kGlobImages, kRaw));
    // The capture marks the image but leaves its bytes as they were.
    EXPECT_EQ(GlobBytes(kRaw), before);
}

// The edits of the 20 x 10 target: each against the pixels it must leave.
TEST_F(WizCommandTest, EditsStayInsideTheLimitRectangle) {
    // `inked` names the pixels that must take `colour`; every other pixel must still hold kUnder.
    struct Case {
        const char* name;
        std::function<void(ImageCommand&)> fill;
        std::function<bool(int x, int y)> inked;  // pixels that take the colour
        uint8_t colour;
    };
    // Inclusive bounds: box(5, 2, 9, 2) covers the five pixels x = 5 to 9 on row 2.
    auto box = [](int l, int t, int r, int b) {
        return [=](int x, int y) { return x >= l && x <= r && y >= t && y <= b; };
    };
    auto nothing = [](int, int) { return false; };
    // Sets the operation and both corners. The coordinates bit is OR-ed into `given`, so a
    // rectangle bit set by `limit` is kept.
    auto coords = [](ImageCommand& c, uint32_t op, int x1, int y1, int x2, int y2) {
        c.operation = op;
        c.given |= kWizCmdCoordinates;
        c.x1 = x1;
        c.y1 = y1;
        c.x2 = x2;
        c.y2 = y2;
    };
    auto limit = [](ImageCommand& c, int l, int t, int r, int b) {
        c.given |= kWizCmdRect;
        c.left = l;
        c.top = t;
        c.right = r;
        c.bottom = b;
    };
    // The expected boxes are clipped to the image, which runs 0 to 19 by 0 to 9. For example,
    // rectangle 15, -4, 40, 2 leaves 15 to 19 by 0 to 2, and corners (-3, 8) to (2, 30) leave 0 to
    // 2 by 8 to 9. A rectangle starting at x = 30 misses the image and changes nothing. A pixel at
    // x = 20 lies one column past the last.
    const Case cases[] = {
        {"fill without coordinates fills the image in variable 93's colour",
         [](ImageCommand& c) { c.operation = kWizOpFillRect; }, box(0, 0, 19, 9), kDefaultInk},
        {"fill without coordinates inside the rectangle",
         [](ImageCommand& c) {
             c.operation = kWizOpFillRect;
             c.given = kWizCmdRect | kWizCmdColour;
             c.colour = 9;
             c.left = 15;
             c.top = -4;
             c.right = 40;
             c.bottom = 2;
         },
         box(15, 0, 19, 2), 9},
        {"fill with coordinates cut to the image",
         [&](ImageCommand& c) { coords(c, kWizOpFillRect, -3, 8, 2, 30); }, box(0, 8, 2, 9), kDefaultInk},
        {"a rectangle that misses the image does nothing",
         [&](ImageCommand& c) {
             // The fill corners are inside the image, but the limit rectangle lies past its right
             // edge, so nothing changes.
             coords(c, kWizOpFillRect, 0, 0, 5, 5);
             limit(c, 30, 0, 40, 9);
         },
         nothing, 0},
        {"a line is clipped to the rectangle",
         [&](ImageCommand& c) {
             // A horizontal line on row 2 from -5 to 25, limited to x = 5 to 9, inks exactly those
             // five pixels.
             coords(c, kWizOpLine, -5, 2, 25, 2);
             limit(c, 5, 0, 9, 9);
         },
         box(5, 2, 9, 2), kDefaultInk},
        {"a line needs coordinates", [](ImageCommand& c) { c.operation = kWizOpLine; }, nothing, 0},
        {"a pixel", [&](ImageCommand& c) { coords(c, kWizOpPixel, 19, 9, 19, 9); }, box(19, 9, 19, 9),
         kDefaultInk},
        {"a pixel outside the image", [&](ImageCommand& c) { coords(c, kWizOpPixel, 20, 3, 20, 3); }, nothing,
         0},
        {"a pixel outside the rectangle",
         [&](ImageCommand& c) {
             coords(c, kWizOpPixel, 3, 3, 3, 3);
             limit(c, 4, 0, 9, 9);
         },
         nothing, 0},
        {"a flood fill stays inside the rectangle",
         [&](ImageCommand& c) {
             // On the uniform kUnder target the fill would spread everywhere, so only the limit
             // stops it. It fills all 6 x 3 pixels of the rectangle.
             coords(c, kWizOpFloodFill, 6, 6, 6, 6);
             limit(c, 4, 5, 9, 7);
         },
         box(4, 5, 9, 7), kDefaultInk},
        {"a flood fill from outside the rectangle does nothing",
         [&](ImageCommand& c) {
             // The start point (0, 0) lies outside the limit rectangle, so the fill does not
             // begin.
             coords(c, kWizOpFloodFill, 0, 0, 0, 0);
             limit(c, 4, 5, 9, 7);
         },
         nothing, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PutTarget();
        // kWizOpNone is only a placeholder; every case's `fill` sets the real operation.
        ImageCommand c = Command(kWizOpNone, kTarget);
        k.fill(c);
        ExecuteWizCommand(c);
        for (int y = 0; y < kTargetH; ++y)
            for (int x = 0; x < kTargetW; ++x)
                ASSERT_EQ(TargetAt(x, y), k.inked(x, y) ? k.colour : kUnder) << x << "," << y;
    }
}

// A flood fill inside a closed outline fills only what the outline holds.
TEST_F(WizCommandTest, AClosedFloodFillStaysInsideItsOutline) {
    ImageCommand c = Command(kWizOpNone, kTarget);
    c.given = kWizCmdCoordinates | kWizCmdColour;
    c.colour = 9;
    // Four lines in colour 9 draw the border of the rectangle from (2, 2) to (8, 7).
    const int outline[][4] = {{2, 2, 8, 2}, {8, 2, 8, 7}, {8, 7, 2, 7}, {2, 7, 2, 2}};
    for (const auto& l : outline) {
        c.operation = kWizOpLine;
        c.x1 = l[0];
        c.y1 = l[1];
        c.x2 = l[2];
        c.y2 = l[3];
        ExecuteWizCommand(c);
    }
    c.operation = kWizOpFloodFill;
    c.colour = 11;
    // A fill in colour 11 from (4, 4) must cover only the 5 x 4 interior, x = 3 to 7 and y = 3 to
    // 6, and stop at the colour-9 border.
    c.x1 = c.x2 = 4;
    c.y1 = c.y2 = 4;
    ExecuteWizCommand(c);
    for (int y = 0; y < kTargetH; ++y)
        for (int x = 0; x < kTargetW; ++x) {
            const bool edge =
                (x >= 2 && x <= 8 && (y == 2 || y == 7)) || (y >= 2 && y <= 7 && (x == 2 || x == 8));
            const bool inside = x > 2 && x < 8 && y > 2 && y < 7;
            ASSERT_EQ(TargetAt(x, y), edge ? 9 : inside ? 11 : kUnder) << x << "," << y;
        }
}

TEST_F(WizCommandTest, EditsNeedARawStateAndOnlyTheNewestBuildHasThem) {
    // A 4 x 4 raw image holding 15 bytes: like the run-length image, it is refused by the edits.
    PutGlob(kGlobImages, kSpare, testkit::MakeWizImage(State(0, 4, 4, Bytes(15, 1))));
    for (uint32_t image : {uint32_t(kRle), uint32_t(kSpare)}) {
        ImageCommand c = Command(kWizOpFillRect, image);
        EXPECT_EQ(FatalMessage([&] { ExecuteWizCommand(c); }),
                  "Image " + std::to_string(image) + " state 0 invalid for rendering.");
    }
    // Start places a fresh target. On this build each of the four edits returns without changing
    // it, even with coordinates given.
    Start(BuildId::k90r);
    for (uint32_t op : {kWizOpFillRect, kWizOpLine, kWizOpPixel, kWizOpFloodFill}) {
        ImageCommand c = Command(op, kTarget);
        c.given = kWizCmdCoordinates;
        // Only the second corner is set; the first keeps its default, so the edits still have an
        // area to work on.
        c.x2 = c.y2 = 5;
        ExecuteWizCommand(c);
    }
    EXPECT_EQ(TargetPixels(), Bytes(size_t(kTargetW) * kTargetH, kUnder));
}

}  // namespace
