// Image files in the image library: states of each compression, composites
// (conditions, placement, mirroring, nesting), broken files, and the ".WIZ"
// row of LoadPictureFile. The files come from the test kit's image writer;
// expected pictures are worked out here from the pixels put in.
#include "Libs/Orbenlib/wiz_image_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Libs/Orbenlib/picture_file.h"
#include "Libs/Orbenlib/raw_palette.h"
#include "Libs/Orbenlib/toolmem.h"
#include "testkit/test_env.h"
#include "testkit/wiz_builder.h"

namespace {

using testkit::Bytes;
using testkit::WizCompositeEntry;
using testkit::WizStateSpec;

constexpr uint8_t kBackground = 255;

struct Picture {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> palette;
};

std::optional<Picture> Take(RawPicture* pic) {
    if (!pic) return std::nullopt;
    Picture p{pic->bitmap->width, pic->bitmap->height,
              std::vector<uint8_t>(pic->bitmap->pixels, pic->bitmap->pixels + pic->bitmap->size),
              std::vector<uint8_t>(pic->palette->rgb, pic->palette->rgb + 768)};
    RAWPICT_Free(pic);
    return p;
}

std::optional<Picture> Get(Bytes file, int32_t state) {
    const WizImageFile f{int32_t(file.size()), file.data()};
    return Take(WIZIMAGE_GetPicture(&f, state, kBackground));
}

// The pixels of a w x h target after one WIZIMAGE_DrawState at (0, 0).
std::vector<uint8_t> Draw(Bytes file, int32_t w, int32_t h, int32_t state, uint32_t flags, uint32_t value) {
    RawBitmap* b = RAWBITM_New(w, h);
    RAWBITM_Fill(b, kBackground);
    const WizImageFile f{int32_t(file.size()), file.data()};
    TOOLRECT clip;
    TOOLRECT_FromSize(&clip, w, h);
    WIZIMAGE_DrawState(b, &f, 0, 0, state, &clip, flags, nullptr, value);
    std::vector<uint8_t> out(b->pixels, b->pixels + b->size);
    RAWBITM_Free(b);
    return out;
}

// A w x h picture whose pixels vary and include the background colour (the
// run-length form's transparent colour).
std::vector<uint8_t> Pattern(uint32_t w, uint32_t h, int seed) {
    std::vector<uint8_t> p(size_t(w) * h);
    for (size_t i = 0; i < p.size(); ++i) p[i] = (i * 7 + seed) % 5 == 0 ? kBackground : uint8_t(i * 13 + seed);
    return p;
}

Bytes Palette(int seed) {
    Bytes p(768);
    for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(i * 3 + seed);
    return p;
}

std::vector<uint8_t> DefaultPalette() {
    return {kDefaultPalette.begin(), kDefaultPalette.end()};
}

WizStateSpec Solid(uint32_t w, uint32_t h, uint8_t colour) {
    return testkit::RawWizState(std::vector<uint8_t>(size_t(w) * h, colour), w, h);
}

TEST(WizImageFile, StatesThroughGetPicture) {
    const std::vector<uint8_t> pixels = Pattern(13, 5, 1);
    const std::vector<uint8_t> second = Pattern(4, 3, 2);
    WizStateSpec withPalette = testkit::RleWizState(pixels, 13, 5, kBackground);
    withPalette.palette = Palette(9);
    WizStateSpec noHeader = testkit::RawWizState(pixels, 13, 5);
    noHeader.noHeader = true;
    const Bytes defaults = testkit::MakeBlock("RGBS", Palette(40));
    struct Case {
        const char* name;
        Bytes file;
        int32_t state;
        bool made;
        std::vector<uint8_t> pixels;
        std::vector<uint8_t> palette;
    };
    const Case cases[] = {
        {"plain without RGBS", testkit::MakeWizFileImage({testkit::RawWizState(pixels, 13, 5)}), 0, true, pixels,
         DefaultPalette()},
        {"run-length without RGBS", testkit::MakeWizFileImage({testkit::RleWizState(pixels, 13, 5, kBackground)}),
         0, true, pixels, DefaultPalette()},
        {"run-length with RGBS", testkit::MakeWizFileImage({withPalette}), 0, true, pixels, Palette(9)},
        {"no WIZH", testkit::MakeWizFileImage({noHeader}), 0, false, {}, {}},
        {"compression 2", testkit::MakeWizFileImage({testkit::WizState(2, 6, 2, Bytes(12, 7))}), 0, true,
         std::vector<uint8_t>(12, kBackground), DefaultPalette()},
        {"MULT state 1, palette in DEFA",
         testkit::MakeWizFileImage({testkit::RawWizState(pixels, 13, 5), testkit::RleWizState(second, 4, 3, 255)},
                                   {defaults}),
         1, true, second, Palette(40)},
        {"MULT state 0, palette in DEFA",
         testkit::MakeWizFileImage({testkit::RawWizState(pixels, 13, 5), testkit::RleWizState(second, 4, 3, 255)},
                                   {defaults}),
         0, true, pixels, Palette(40)},
        {"MULT state past the table",
         testkit::MakeWizFileImage({testkit::RawWizState(pixels, 13, 5), testkit::RawWizState(second, 4, 3)}), 2,
         false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Picture> p = Get(c.file, c.state);
        ASSERT_EQ(p.has_value(), c.made);
        if (!p) continue;
        EXPECT_EQ(p->pixels, c.pixels);
        EXPECT_EQ(p->palette, c.palette);
    }
}

// A composite of two entries: sub-image 0 (colour 7) at x 0 always, sub-image
// 1 (colour 9) at x 2 under the condition.
TEST(WizImageFile, CompositeConditions) {
    struct Case {
        const char* name;
        uint32_t condition;
        uint32_t value;
        bool drawn;
    };
    const Case cases[] = {
        {"10, mask 0", 0x80000000u, 0, true},
        {"10, a mask bit set", 0x80000004u, 0x4, false},
        {"10, no mask bit set", 0x80000004u, 0x3, true},
        {"00, mask 0", 0x00000000u, 0xFFFFFFFFu, false},
        {"00, a bit in common", 0x00000006u, 0x2, true},
        {"01, all mask bits set", 0x40000005u, 0x7, true},
        {"01, one mask bit missing", 0x40000005u, 0x6, false},
        {"11, no bit in common", 0xC0000008u, 0x7, false},
        {"11, a bit in common", 0xC0000018u, 0x10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = testkit::MakeWizFileImage(
            {testkit::CompositeWizState(4, 1,
                                        {WizCompositeEntry{.state = 0},
                                         WizCompositeEntry{.condition = c.condition, .state = 1, .at = {{2, 0}}}})},
            {}, {testkit::MakeWizNest({Solid(1, 1, 7), Solid(1, 1, 9)})});
        const std::vector<uint8_t> want = {7, kBackground, c.drawn ? uint8_t(9) : kBackground, kBackground};
        EXPECT_EQ(Draw(file, 4, 1, 0, 0, c.value), want);
    }
}

// Places a w x h sub-image at (x, y) of a W-wide target, flipped by flags,
// skipping its pixels of the background colour when transparent.
void Place(std::vector<uint8_t>& target, int32_t W, const std::vector<uint8_t>& sub, int32_t w, int32_t h,
           int32_t x, int32_t y, uint32_t flags, bool transparent) {
    for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < w; ++c) {
            const int32_t sr = (flags & 0x20) ? h - 1 - r : r, sc = (flags & 0x10) ? w - 1 - c : c;
            const uint8_t v = sub[size_t(sr) * w + sc];
            if (transparent && v == kBackground) continue;
            target[size_t(y + r) * W + x + c] = v;
        }
}

TEST(WizImageFile, CompositeMirrorsEntriesWithoutTheirOwnFlags) {
    constexpr int32_t W = 12, H = 7;
    const std::vector<uint8_t> sub = Pattern(4, 3, 3);
    for (const bool runLength : {false, true})
        for (const uint32_t flags : {0u, 0x10u, 0x20u, 0x30u}) {
            SCOPED_TRACE(testing::Message() << "run-length " << runLength << ", flags " << flags);
            const WizStateSpec s = runLength ? testkit::RleWizState(sub, 4, 3, kBackground)
                                             : testkit::RawWizState(sub, 4, 3);
            const Bytes file = testkit::MakeWizFileImage(
                {testkit::CompositeWizState(
                    W, H,
                    {WizCompositeEntry{.state = 0, .at = {{1, 0}}},
                     WizCompositeEntry{.state = 0, .at = {{7, 4}}, .flags = 0x4}})},  // a bit of no effect
                {}, {testkit::MakeWizNest({s})});
            std::vector<uint8_t> want(size_t(W) * H, kBackground);
            Place(want, W, sub, 4, 3, (flags & 0x10) ? W - 4 - 1 : 1, (flags & 0x20) ? H - 3 - 0 : 0, flags,
                  runLength);
            Place(want, W, sub, 4, 3, 7, 4, 0, runLength);
            EXPECT_EQ(Draw(file, W, H, 0, flags, 0), want);
        }
}

TEST(WizImageFile, NestedCompositeDrawsItsSubImagesSubImages) {
    // The top composite places sub-image 0 at x 1; that one is a composite
    // placing its own sub-image 0 (colour 3) at x 1 and, under value bit 1
    // handed down by the top entry, sub-image 1 (colour 4) at x 2.
    const Bytes inner = testkit::MakeWizNest({Solid(1, 1, 3), Solid(1, 1, 4)});
    const Bytes nest = testkit::MakeWizNest(
        {testkit::CompositeWizState(
            3, 1,
            {WizCompositeEntry{.state = 0, .at = {{1, 0}}},
             WizCompositeEntry{.condition = 0x40000002u, .state = 1, .at = {{2, 0}}}})},
        {}, {inner});
    for (const uint32_t value : {0u, 2u}) {
        const Bytes file = testkit::MakeWizFileImage(
            {testkit::CompositeWizState(5, 1, {WizCompositeEntry{.state = 0, .at = {{1, 0}}, .value = value}})}, {},
            {nest});
        const std::vector<uint8_t> want = {kBackground, kBackground, 3, value ? uint8_t(4) : kBackground,
                                           kBackground};
        EXPECT_EQ(Draw(file, 5, 1, 0, 0, 0), want) << "value " << value;
        const std::optional<Picture> p = Get(file, 0);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->pixels, Draw(file, 5, 1, 0, 0, 0));
    }
}

TEST(WizImageFile, SubImageWithoutHeaderEndsAMirroredComposite) {
    WizStateSpec headless = Solid(1, 1, 6);
    headless.noHeader = true;
    const Bytes file = testkit::MakeWizFileImage(
        {testkit::CompositeWizState(4, 1,
                                    {WizCompositeEntry{.state = 0, .at = {{0, 0}}}, WizCompositeEntry{.state = 1},
                                     WizCompositeEntry{.state = 0, .at = {{2, 0}}}})},
        {}, {testkit::MakeWizNest({Solid(1, 1, 5), headless})});
    // Unmirrored, the sub-image without WIZH draws nothing and the list goes
    // on; mirrored, its size is needed and the list ends there.
    EXPECT_EQ(Draw(file, 4, 1, 0, 0, 0), (std::vector<uint8_t>{5, kBackground, 5, kBackground}));
    EXPECT_EQ(Draw(file, 4, 1, 0, 0x10, 0), (std::vector<uint8_t>{kBackground, kBackground, kBackground, 5}));
}

// A chain of nested composites: the one of level k (in the k-th NEST, drawn
// at x k - 1) draws sub-image 1 of the next level's MULT (colour k + 1) where
// it stands and that level's composite beside it. The chain is cut after
// WIZIMAGE_MAX_NESTING composites, the top one included.
TEST(WizImageFile, NestingIsCut) {
    constexpr int kLevels = 24;
    const std::vector<WizCompositeEntry> entries = {WizCompositeEntry{.state = 1},
                                                    WizCompositeEntry{.state = 0, .at = {{1, 0}}}};
    Bytes nest;
    for (int k = kLevels; k >= 1; --k)
        nest = testkit::MakeWizNest({testkit::CompositeWizState(32, 1, entries), Solid(1, 1, uint8_t(k))}, {},
                                    nest.empty() ? std::vector<Bytes>{} : std::vector<Bytes>{nest});
    const Bytes file =
        testkit::MakeWizFileImage({testkit::CompositeWizState(32, 1, {WizCompositeEntry{.state = 0}})}, {}, {nest});
    std::vector<uint8_t> want(32, kBackground);
    for (int k = 1; k < WIZIMAGE_MAX_NESTING; ++k) want[size_t(k - 1)] = uint8_t(k + 1);
    EXPECT_EQ(Draw(file, 32, 1, 0, 0, 0), want);
}

// Broken files: each draws what lies before the fault, reads
// nothing outside the file image (the sanitizers watch) and never hangs.
TEST(WizImageFile, BrokenFiles) {
    const std::vector<uint8_t> pixels = Pattern(6, 4, 5);
    const Bytes rows = testkit::EncodeRleRowsForTest(pixels.data(), 6, 4, kBackground);
    // The first two rows of the run-length form, as the decoded picture
    // shows them.
    std::vector<uint8_t> twoRows(pixels.begin(), pixels.begin() + 12);
    twoRows.resize(24, kBackground);
    size_t twoRowsBytes = 0;
    for (int r = 0; r < 2; ++r) twoRowsBytes += 2 + (rows[twoRowsBytes] | rows[twoRowsBytes + 1] << 8);
    const auto nest = testkit::MakeWizNest({Solid(1, 1, 7), Solid(1, 1, 8)});
    const auto composite = [&](Bytes list) {
        return testkit::MakeWizFileImage({testkit::WizState(4, 3, 1, std::move(list))}, {}, {nest});
    };
    Bytes longEntry = testkit::WizCompositeList(
        {WizCompositeEntry{.state = 0}, WizCompositeEntry{.state = 1, .at = {{2, 0}}, .length = 40}});
    Bytes shortFields = testkit::WizCompositeList(
        {WizCompositeEntry{.state = 0}, WizCompositeEntry{.state = 1, .at = {{2, 0}}, .length = 7}});
    struct Case {
        const char* name;
        Bytes file;
        std::optional<std::vector<uint8_t>> pixels;  // none: no picture
        size_t compared = SIZE_MAX;                  // the leading pixels compared
    };
    const Case cases[] = {
        {"width 2^31", testkit::MakeWizFileImage({testkit::WizState(1, 0x80000000u, 1, rows)}), std::nullopt},
        {"height 2^32 - 1", testkit::MakeWizFileImage({testkit::WizState(0, 1, 0xFFFFFFFFu, rows)}), std::nullopt},
        {"size past the bitmap limit", testkit::MakeWizFileImage({testkit::WizState(1, 0x10000, 0x8000, rows)}),
         std::nullopt},
        {"plain, WIZD short", testkit::MakeWizFileImage({testkit::WizState(0, 6, 4, Bytes(23, 1))}),
         std::vector<uint8_t>(24, kBackground)},
        {"rows end early", testkit::MakeWizFileImage({testkit::WizState(1, 6, 4, Bytes(rows.begin(), rows.begin() + twoRowsBytes))}),
         twoRows},
        {"last row cut", testkit::MakeWizFileImage({testkit::WizState(1, 6, 4, Bytes(rows.begin(), rows.end() - 1))}),
         pixels, 18},
        {"count past the entries", composite(testkit::WizCompositeList({WizCompositeEntry{.state = 0}}, 500)),
         std::vector<uint8_t>{7, kBackground, kBackground}},
        {"entry runs past the list", composite(longEntry), std::vector<uint8_t>{7, kBackground, kBackground}},
        {"fields past the entry", composite(shortFields), std::vector<uint8_t>{7, kBackground, kBackground}},
        {"list without count", composite(Bytes{1}), std::vector<uint8_t>(3, kBackground)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Picture> p = Get(c.file, 0);
        ASSERT_EQ(p.has_value(), c.pixels.has_value());
        if (p) {
            const size_t n = std::min(c.compared, c.pixels->size());
            ASSERT_EQ(p->pixels.size(), c.pixels->size());
            EXPECT_TRUE(std::equal(c.pixels->begin(), c.pixels->begin() + ptrdiff_t(n), p->pixels.begin()));
        }
        if (!c.pixels) {
            // A refused state draws nothing either.
            std::vector<uint8_t> drawn = Draw(c.file, 4, 4, 0, 0, 0);
            EXPECT_EQ(drawn, std::vector<uint8_t>(16, kBackground));
        }
    }
}

// Every cut of well-formed files, read as far as it goes.
TEST(WizImageFile, EveryPrefixOfAFileIsSafe) {
    const std::vector<uint8_t> pixels = Pattern(7, 3, 4);
    WizStateSpec rle = testkit::RleWizState(pixels, 7, 3, kBackground);
    rle.palette = Palette(1);
    const Bytes files[] = {
        testkit::MakeWizFileImage({rle}),
        testkit::MakeWizFileImage({testkit::RawWizState(pixels, 7, 3), rle}, {testkit::MakeBlock("RGBS", Palette(2))}),
        testkit::MakeWizFileImage(
            {testkit::CompositeWizState(8, 4, {WizCompositeEntry{.state = 0, .at = {{1, 1}}, .flags = 0x30},
                                               WizCompositeEntry{.condition = 0x80000000u, .state = 1}})},
            {}, {testkit::MakeWizNest({rle, testkit::RawWizState(pixels, 7, 3)})}),
    };
    for (const Bytes& whole : files)
        for (size_t n = 0; n <= whole.size(); ++n) {
            Bytes cut(whole.begin(), whole.begin() + ptrdiff_t(n));
            for (int32_t state = 0; state < 3; ++state) Get(cut, state);
            Draw(cut, 9, 5, 0, 0x30, 0xFFFFFFFFu);
        }
    EXPECT_TRUE(TOOLMEM_LiveSources().empty());
}

// Composites of several levels, each level's composite drawing the next
// level's one at fanOut places (k * dx, k * dy), the deepest drawing a solid
// leaf: the shapes of real menus (a row of buttons, a grid as rows of a row,
// a sub-picture reused at a few levels, a background covered many times).
struct Level {
    int fanOut;
    int16_t dx, dy;
};

Bytes FanOutFile(const std::vector<Level>& levels, uint32_t w, uint32_t h, uint32_t leafW, uint32_t leafH) {
    Bytes nest = testkit::MakeWizNest({Solid(leafW, leafH, 6)});
    const auto entries = [](const Level& l) {
        std::vector<WizCompositeEntry> e;
        for (int k = 0; k < l.fanOut; ++k)
            e.push_back(WizCompositeEntry{.state = 0, .at = {{int16_t(k * l.dx), int16_t(k * l.dy)}}});
        return e;
    };
    for (size_t i = levels.size() - 1; i >= 1; --i)
        nest = testkit::MakeWizNest({testkit::CompositeWizState(w, h, entries(levels[i]))}, {}, {nest});
    return testkit::MakeWizFileImage({testkit::CompositeWizState(w, h, entries(levels[0]))}, {}, {nest});
}

// The picture FanOutFile's file should give: the leaf at every sum of the
// levels' offsets.
std::vector<uint8_t> FanOutPicture(const std::vector<Level>& levels, uint32_t w, uint32_t h, uint32_t leafW,
                                   uint32_t leafH) {
    std::vector<uint8_t> out(size_t(w) * h, kBackground);
    const auto paint = [&](auto& self, size_t level, int64_t x, int64_t y) -> void {
        if (level == levels.size()) {
            for (int64_t r = y; r < y + int64_t(leafH); ++r)
                for (int64_t c = x; c < x + int64_t(leafW); ++c)
                    if (r >= 0 && c >= 0 && r < int64_t(h) && c < int64_t(w)) out[size_t(r) * w + size_t(c)] = 6;
            return;
        }
        for (int k = 0; k < levels[level].fanOut; ++k)
            self(self, level + 1, x + k * levels[level].dx, y + k * levels[level].dy);
    };
    paint(paint, 0, 0, 0);
    return out;
}

TEST(WizImageFile, RealCompositesDrawWhole) {
    struct Case {
        const char* name;
        std::vector<Level> levels;
        uint32_t w, h, leafW, leafH;
    };
    const Case cases[] = {
        {"a row of 60 buttons", {{60, 5, 0}}, 320, 20, 4, 8},
        {"a grid: 12 rows of a row of 20", {{12, 0, 9}, {20, 8, 0}}, 170, 110, 7, 8},
        {"a sub-picture reused at three levels", {{6, 0, 20}, {6, 25, 0}, {6, 3, 3}}, 160, 140, 2, 2},
        {"a background covered 40 times", {{40, 0, 0}}, 320, 200, 320, 200},
        {"a chain of single entries as deep as may be",
         std::vector<Level>(WIZIMAGE_MAX_NESTING - 1, Level{1, 1, 1}), 40, 40, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = FanOutFile(c.levels, c.w, c.h, c.leafW, c.leafH);
        const std::optional<Picture> p = Get(file, 0);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->pixels, FanOutPicture(c.levels, c.w, c.h, c.leafW, c.leafH));
    }
}

// Sixteen levels of eight entries each: 8^15 leaf draws from a file of a
// few kilobytes. The load is refused, through LoadPictureFile too, and a
// draw reports that it stopped.
TEST(WizImageFile, FanOutPastTheWorkBoundIsRefused) {
    const std::vector<Level> levels(WIZIMAGE_MAX_NESTING, Level{8, 1, 0});
    const Bytes file = FanOutFile(levels, 64, 8, 2, 2);
    ASSERT_LT(file.size(), 8192u);
    EXPECT_FALSE(Get(file, 0));
    const WizImageFile f{int32_t(file.size()), const_cast<uint8_t*>(file.data())};
    RawBitmap* b = RAWBITM_New(64, 8);
    TOOLRECT clip;
    TOOLRECT_FromSize(&clip, 64, 8);
    EXPECT_FALSE(WIZIMAGE_DrawState(b, &f, 0, 0, 0, &clip, 0, nullptr, 0));
    RAWBITM_Free(b);
    const std::string path = testkit::MakeTempDir("wiz_fan_out") + "/MENU.WIZ";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    EXPECT_FALSE(Take(LoadPictureFile(path.c_str())));
    EXPECT_TRUE(TOOLMEM_LiveSources().empty());
}

TEST(WizImageFile, LoadPictureFileReadsImageFiles) {
    const std::string dir = testkit::MakeTempDir("wiz_pictures");
    const std::vector<uint8_t> pixels = Pattern(9, 4, 6);
    WizStateSpec s = testkit::RleWizState(pixels, 9, 4, kBackground);
    s.palette = Palette(5);
    const Bytes file = testkit::MakeWizFileImage({s});
    const std::string path = dir + "/MENU.wiz";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    const std::optional<Picture> p = Take(LoadPictureFile(path.c_str()));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->width, 9);
    EXPECT_EQ(p->height, 4);
    EXPECT_EQ(p->pixels, pixels);
    EXPECT_EQ(p->palette, std::vector<uint8_t>(s.palette.begin(), s.palette.end()));
    EXPECT_FALSE(Take(LoadPictureFile((dir + "/missing.wiz").c_str())));
    EXPECT_TRUE(TOOLMEM_LiveSources().empty());
}

}  // namespace
