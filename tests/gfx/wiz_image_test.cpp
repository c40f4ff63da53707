#include "gfx/wiz_image.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/build_profile.h"
#include "gfx/pixel_kernels.h"
#include "script/system_vars.h"
#include "store/block_finder.h"
#include "testkit/fatal_text.h"
#include "testkit/wiz_builder.h"
#include "wiz_image_env.h"

namespace {

using testkit::Bytes;
using testkit::FatalMessage;
using testkit::MakeBlock;
using testkit::WizStateSpec;

Bytes Palette(uint8_t seed) {
    Bytes p(768);
    for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(seed + i);
    return p;
}

WizStateSpec RawState(uint32_t w, uint32_t h, uint8_t first) {
    WizStateSpec s;
    s.compression = 0;
    s.width = w;
    s.height = h;
    for (uint32_t i = 0; i < w * h; ++i) s.data.push_back(uint8_t(first + i));
    return s;
}

using ImageContainerTest = WizImageTest;

TEST_F(ImageContainerTest, OneStateGivesItsBlocksToEveryQuery) {
    WizStateSpec s = RawState(3, 2, 10);
    s.palette = Palette(1);
    s.remapStamp = 0x76543210;
    s.spot = {{-4, 7}};
    s.opaque = true;
    Install(kGlobImages, 1, testkit::MakeWizImage(s, Bytes(65536, 3)));

    EXPECT_EQ(GetWizStateCount(kGlobImages, 1), 1);
    WizHeader h;
    ASSERT_TRUE(ReadWizHeader(kGlobImages, 1, 0, h));
    EXPECT_EQ(h.compression, 0);
    EXPECT_EQ(h.width, 3);
    EXPECT_EQ(h.height, 2);
    const uint8_t* pixels = GetWizRawPixels(kGlobImages, 1, 0);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(Bytes(pixels, pixels + 6), s.data);
    EXPECT_EQ(GetWizPalette(kGlobImages, 1, 0)[8], 1);
    EXPECT_EQ(ReadLE32(GetWizRemap(kGlobImages, 1, 0) + 8), kWizFixedRemapStamp);
    Point spot = GetWizSpot(kGlobImages, 1, 0);
    EXPECT_EQ(spot.x, -4);
    EXPECT_EQ(spot.y, 7);
    EXPECT_TRUE(HasWizOpaqueBlock(kGlobImages, 1, 0));
    ASSERT_NE(GetWizXMap(kGlobImages, 1), nullptr);
    EXPECT_EQ(GetWizXMap(kGlobImages, 1)[8], 3);
}

TEST_F(ImageContainerTest, MultiStatesTakeTheirOwnBlocksThenTheShared) {
    WizStateSpec a = RawState(2, 2, 1);
    WizStateSpec b = RawState(4, 1, 50);
    b.spot = {{9, 8}};
    b.palette = Palette(100);
    WizStateSpec c;  // header only: shares the data block
    c.compression = 1;
    c.width = 5;
    c.height = 1;
    c.noData = true;
    Bytes spot;
    testkit::PutLE32(spot, 1);
    testkit::PutLE32(spot, 2);
    const std::vector<Bytes> shared = {MakeBlock("SPOT", spot), MakeBlock("RGBS", Palette(7)),
                                       MakeBlock("WIZD", Bytes{2, 0, 0x11, 0})};
    Install(kGlobImages, 2, testkit::MakeMultiWizImage(shared, {a, b, c}, Bytes(65536, 5)));

    EXPECT_EQ(GetWizStateCount(kGlobImages, 2), 3);
    WizHeader h;
    ASSERT_TRUE(ReadWizHeader(kGlobImages, 2, 1, h));
    EXPECT_EQ(h.width, 4);
    EXPECT_EQ(GetWizSpot(kGlobImages, 2, 0).x, 1);  // from "DEFA"
    EXPECT_EQ(GetWizSpot(kGlobImages, 2, 1).x, 9);  // its own
    EXPECT_EQ(GetWizPalette(kGlobImages, 2, 0)[8], 7);
    EXPECT_EQ(GetWizPalette(kGlobImages, 2, 1)[8], 100);
    EXPECT_EQ(GetWizRawPixels(kGlobImages, 2, 1)[0], 50);
    EXPECT_EQ(BlockSize(GetWizData(kGlobImages, 2, 2)), 12u);
    EXPECT_EQ(GetWizRemap(kGlobImages, 2, 0), nullptr);
    EXPECT_FALSE(HasWizOpaqueBlock(kGlobImages, 2, 2));
    EXPECT_EQ(GetWizXMap(kGlobImages, 2)[8], 5);
    EXPECT_EQ(FatalMessage([] { GetWizHeader(kGlobImages, 2, 3); }).rfind("findWrappedBlock(", 0), 0u);

    // A "MULT" whose index is empty counts one state; a plain image has no "XMAP".
    Install(kGlobImages, 3, testkit::MakeMultiWizImage({}, {}));
    EXPECT_EQ(GetWizStateCount(kGlobImages, 3), 1);
    Install(kGlobImages, 4, testkit::MakeWizImage(a));
    EXPECT_EQ(GetWizXMap(kGlobImages, 4), nullptr);
    EXPECT_EQ(GetWizSpot(kGlobImages, 4, 0).y, 0);
}

// Every block is checked against the glob and its own fields before use.
TEST_F(ImageContainerTest, ShortBlocksAndBlocksPastTheGlobAreFatal) {
    auto withBlock = [](const char* tag, size_t payload) {
        std::vector<Bytes> blocks = testkit::WizStateBlocks(RawState(2, 2, 1));
        blocks.push_back(MakeBlock(tag, Bytes(payload, 0)));
        return testkit::MakeContainer("AWIZ", blocks);
    };
    struct Case {
        Bytes image;
        std::function<void()> query;
        const char* message;
    };
    const Case cases[] = {
        {testkit::MakeContainer("AWIZ", {MakeBlock("WIZH", Bytes(8, 0))}),
         [] { GetWizHeader(kGlobImages, 1, 0); }, "images 1 state 0 has a bad WIZH block (size 16)"},
        {withBlock("RGBS", 767), [] { GetWizPalette(kGlobImages, 1, 0); },
         "images 1 state 0 has a bad RGBS block (size 775)"},
        {withBlock("RMAP", 259), [] { GetWizRemap(kGlobImages, 1, 0); },
         "images 1 state 0 has a bad RMAP block (size 267)"},
        {withBlock("SPOT", 4), [] { GetWizSpot(kGlobImages, 1, 0); },
         "images 1 state 0 has a bad SPOT block (size 12)"},
        {withBlock("XMAP", 100), [] { GetWizXMap(kGlobImages, 1); },
         "images 1 has a bad XMAP block (size 108)"},
    };
    for (const Case& c : cases) {
        Install(kGlobImages, 1, c.image);
        EXPECT_EQ(FatalMessage(c.query), c.message);
    }

    // Raw data shorter than width x height counts as no data.
    Bytes shortRaw = testkit::MakeWizImage(RawState(3, 3, 0));
    shortRaw.pop_back();
    WriteBigEndianLong(shortRaw.data() + 4, uint32_t(shortRaw.size()));
    WriteBigEndianLong(shortRaw.data() + 8 + 20 + 4, 8 + 8);
    Install(kGlobImages, 1, shortRaw);
    EXPECT_EQ(GetWizRawPixels(kGlobImages, 1, 0), nullptr);

    // A top block that claims more than the glob holds.
    Bytes image = testkit::MakeWizImage(RawState(2, 2, 1));
    WriteBigEndianLong(image.data() + 4, uint32_t(image.size() + 1));
    Install(kGlobImages, 1, image);
    EXPECT_EQ(FatalMessage([] { GetWizHeader(kGlobImages, 1, 0); }),
              "images 1 has a bad image block (size " + std::to_string(image.size() + 1) + " in " +
                  std::to_string(image.size()) + " bytes)");
    // A child block that runs past its container.
    image = testkit::MakeWizImage(RawState(2, 2, 1));
    WriteBigEndianLong(image.data() + 8 + 4, 200);
    Install(kGlobImages, 1, image);
    EXPECT_NE(FatalMessage([] { GetWizHeader(kGlobImages, 1, 0); }).find("runs past its container"),
              std::string::npos);

    // An image glob that is not on disk is reported by the store; other glob
    // types holding images may simply be absent.
    EXPECT_EQ(FatalMessage([] { GetWizHeader(kGlobImages, 5, 0); }), "images 5 undefined");
    EXPECT_EQ(FatalMessage([] { GetWizHeader(kGlobBuffer, 3, 0); }), "buffer 3 missing");
}

// A raw state is drawn with system variable 117 as its transparent colour,
// unless it has "TRNS": then every pixel of its rectangle is drawn.
TEST_F(ImageContainerTest, TrnsMakesARawStateOpaque) {
    SetGlobalVar(kVarTransparentColour, 5);
    WizStateSpec s = RawState(4, 3, 0);
    s.data = {5, 1, 5, 2, 3, 5, 5, 4, 5, 5, 6, 7};
    Install(kGlobImages, 1, testkit::MakeWizImage(s));
    s.opaque = true;
    Install(kGlobImages, 2, testkit::MakeWizImage(s));

    for (int number : {1, 2}) {
        std::vector<uint8_t> screen(6 * 5, 0xEE);
        const int32_t transparent = GetWizRawTransparentColour(kGlobImages, number, 0);
        BitmapRef dst{screen.data(), 6, 5};
        BitmapRef src{GetWizRawPixels(kGlobImages, number, 0), 4, 3};
        if (transparent < 0)
            BlitRawRect(dst, Point{1, 1}, src, Rect{0, 0, 3, 2});
        else
            BlitRawRectTransparent(dst, Point{1, 1}, src, Rect{0, 0, 3, 2}, transparent);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                const uint8_t p = s.data[y * 4 + x];
                const uint8_t want = (number == 1 && p == 5) ? 0xEE : p;
                EXPECT_EQ(screen[(y + 1) * 6 + x + 1], want) << "image " << number << " at " << x << "," << y;
            }
    }
}

TEST(ImageCompressions, TheOlderNetworkBuildDrawsOnlyRawAndRunLength) {
    for (BuildId id : kAllBuilds) {
        SelectBuild(id);
        EXPECT_TRUE(IsDrawableWizCompression(0));
        EXPECT_TRUE(IsDrawableWizCompression(1));
        EXPECT_EQ(IsDrawableWizCompression(2), id != BuildId::k90r);
        EXPECT_EQ(IsDrawableWizCompression(3), id != BuildId::k90r);
        EXPECT_FALSE(IsDrawableWizCompression(7));
        EXPECT_FALSE(IsDrawableWizCompression(4));
    }
    SelectBuild(BuildId::k99r);
}

}  // namespace
