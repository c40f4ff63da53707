/*
 * Tests picture creation and release under failing allocations, the tracking allocator's
 * block-size limit and source names, the default palette's colours, and the ini integer reader.
 * TOOLMEM_FailAfter and TOOLMEM_LimitBlockSize are process-wide settings, so each test sets them
 * back to 0 as soon as the guarded call returns. The tests have no fixture; each checks
 * TOOLMEM_LiveSources itself to prove that nothing it allocated is left behind.
 */
#include "Libs/Orbenlib/raw_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Libs/Orbenlib/toolini.h"
#include "Libs/Orbenlib/toolmem.h"
#include "testkit/test_env.h"

namespace {

using Rgb = std::array<int, 3>;

Rgb Entry(const RawPalette& p, int i) {
    // The palette is 768 bytes, three consecutive components per entry for 256 entries.
    return {p.rgb[i * 3], p.rgb[i * 3 + 1], p.rgb[i * 3 + 2]};
}

std::string Text(const Rgb& c) {
    return "(" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + ")";
}

// Each allocation of RAWPICT_New failed in turn gives none and leaves
// nothing allocated; the first run without a failure gives a whole picture.
TEST(RawPictureTest, EveryFailedAllocationLeavesNothing) {
    int failures = 0;
    RawPicture* pic = nullptr;
    // Fails allocation 1, then 2, and so on, stopping at the first run that builds a picture; 16
    // tries bound the loop.
    for (int n = 1; n <= 16 && !pic; ++n) {
        TOOLMEM_FailAfter(n);
        pic = RAWPICT_New(33, 17);
        // Reset at once so the leak check and later allocations run without injected failures.
        TOOLMEM_FailAfter(0);
        if (!pic) {
            ++failures;
            EXPECT_EQ(TOOLMEM_LiveSources(), std::vector<std::string>{}) << "allocation " << n << " failed";
        }
    }
    ASSERT_NE(pic, nullptr);
    EXPECT_GE(failures, 3);  // the record, the palette, the bitmap at the least
    EXPECT_EQ(pic->bitmap->width, 33);
    EXPECT_EQ(pic->bitmap->height, 17);
    EXPECT_TRUE(std::all_of(pic->palette->rgb, pic->palette->rgb + 768, [](uint8_t v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(pic->bitmap->pixels, pic->bitmap->pixels + pic->bitmap->size,
                            [](uint8_t v) { return v == 0; }));
    RAWPICT_Free(pic);
    // A zero width is refused without leaving any allocation behind.
    EXPECT_EQ(RAWPICT_New(0, 10), nullptr);
    EXPECT_EQ(TOOLMEM_LiveSources(), std::vector<std::string>{});
}

TEST(RawPictureTest, ABlockSizeLimitFailsOnlyLargerBlocks) {
    // The limit is inclusive: a 1000-byte block succeeds and 1001 bytes fail, through both Malloc
    // and Calloc.
    TOOLMEM_LimitBlockSize(1000);
    void* limit = TOOLMEM_Malloc(1000, "t");
    EXPECT_NE(limit, nullptr);
    EXPECT_EQ(TOOLMEM_Malloc(1001, "t"), nullptr);
    EXPECT_EQ(TOOLMEM_Calloc(1001, 1, "t"), nullptr);
    // count x size past the address space is larger than any limit.
    EXPECT_EQ(TOOLMEM_Calloc(SIZE_MAX / 2, 4, "t"), nullptr);
    // The 40 x 40 bitmap needs 1,600 one-byte pixels, more than the 1000-byte limit, so the whole
    // picture fails.
    RawPicture* big = RAWPICT_New(40, 40);  // 1,600 pixels
    EXPECT_EQ(big, nullptr);
    // A limit of 0 removes it, and the same picture then succeeds.
    TOOLMEM_LimitBlockSize(0);
    big = RAWPICT_New(40, 40);
    EXPECT_NE(big, nullptr);
    RAWPICT_Free(big);
    TOOLMEM_Free(limit);
    EXPECT_EQ(TOOLMEM_LiveSources(), std::vector<std::string>{});
}

TEST(RawPictureTest, FromPartsTakesThePartsOrLeavesThem) {
    RawBitmap* bitmap = RAWBITM_New(4, 4);
    RawPalette* palette = RAWPAL_New();
    // The first allocation, for the picture record, fails, so the call returns null and the bitmap
    // and palette stay with the caller.
    TOOLMEM_FailAfter(1);
    EXPECT_EQ(RAWPICT_FromParts(bitmap, palette), nullptr);
    TOOLMEM_FailAfter(0);
    // Still the caller's: taken over now, freed with the picture.
    RawPicture* pic = RAWPICT_FromParts(bitmap, palette);
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->bitmap, bitmap);
    EXPECT_EQ(pic->palette, palette);
    RAWPICT_Free(pic);
    // Null parts are accepted, and freeing such a picture leaves nothing live.
    RawPicture* bare = RAWPICT_FromParts(nullptr, nullptr);
    ASSERT_NE(bare, nullptr);
    RAWPICT_Free(bare);
    EXPECT_EQ(TOOLMEM_LiveSources(), std::vector<std::string>{});
}

TEST(RawPictureTest, TheSourceNameOfALiveBlockIsKept) {
    void* a = TOOLMEM_Malloc(10, "PCXLOADR");
    void* b = TOOLMEM_Calloc(2, 3, "TOOLIFF");
    std::vector<std::string> live = TOOLMEM_LiveSources();
    // One name is listed per live block in no set order, hence the sort before comparing.
    std::sort(live.begin(), live.end());
    EXPECT_EQ(live, (std::vector<std::string>{"PCXLOADR", "TOOLIFF"}));
    TOOLMEM_Free(a);
    TOOLMEM_Free(b);
    // Freeing null is accepted and changes nothing.
    TOOLMEM_Free(nullptr);
    EXPECT_EQ(TOOLMEM_LiveSources(), std::vector<std::string>{});
}

// The default palette's groups by their given end points; the inner ends of
// groups that share a range appear in order inside it.
TEST(RawPictureTest, DefaultPaletteAnchors) {
    RawPalette* p = RAWPAL_New();
    RAWPAL_SetDefault(p);
    struct Anchor {
        int entry;
        Rgb colour;
    };
    const Anchor anchors[] = {
        {0, {0, 0, 0}},        {1, {0, 0, 168}},       {4, {168, 0, 0}},      {6, {168, 84, 0}},
        {7, {168, 168, 168}},  {8, {84, 84, 84}},      {9, {84, 84, 252}},    {14, {252, 252, 84}},
        {15, {252, 252, 252}}, {16, {236, 236, 236}},  {31, {32, 32, 32}},    {32, {252, 0, 0}},
        {47, {64, 0, 0}},      {48, {252, 216, 216}},  {55, {252, 0, 0}},     {56, {252, 168, 92}},
        {63, {156, 76, 0}},    {64, {252, 252, 216}},  {87, {96, 156, 0}},    {88, {216, 252, 216}},
        {111, {4, 64, 0}},     {112, {216, 252, 252}}, {127, {0, 64, 64}},    {128, {92, 188, 252}},
        {159, {0, 0, 64}},     {160, {240, 216, 252}}, {191, {64, 0, 64}},    {192, {252, 232, 220}},
        {223, {40, 32, 12}},   {224, {0, 0, 0}},       {231, {0, 0, 0}},      {232, {196, 40, 40}},
        {254, {196, 40, 40}},  {255, {252, 252, 252}},
    };
    for (const Anchor& a : anchors) EXPECT_EQ(Entry(*p, a.entry), a.colour) << "entry " << a.entry;
    // Entries 224 to 231 are all black, not only the two ends given as anchors.
    for (int i = 224; i <= 231; ++i) EXPECT_EQ(Entry(*p, i), (Rgb{0, 0, 0})) << "entry " << i;

    struct InOrder {
        int first, last;
        std::vector<Rgb> colours;
    };
    const InOrder groups[] = {
        {64, 87, {{252, 252, 216}, {64, 64, 0}, {208, 252, 92}, {96, 156, 0}}},
        {88, 111, {{216, 252, 216}, {0, 252, 0}, {0, 252, 0}, {4, 64, 0}}},
        {112, 127, {{216, 252, 252}, {0, 252, 252}, {0, 228, 228}, {0, 64, 64}}},
        {128, 159, {{92, 188, 252}, {0, 92, 156}, {216, 216, 252}, {0, 4, 252}, {0, 0, 252}, {0, 0, 64}}},
        {160, 191, {{240, 216, 252}, {40, 0, 64}, {252, 216, 252}, {252, 0, 252}, {224, 0, 228}, {64, 0, 64}}},
        // The hue circle passes its named colours in order.
        {232, 254, {{196, 40, 40}, {196, 196, 40}, {40, 196, 48}, {40, 168, 196}, {44, 40, 196},
                    {196, 40, 172}, {196, 40, 40}}},
    };
    for (const InOrder& g : groups) {
        int at = g.first;
        for (const Rgb& c : g.colours) {
            while (at <= g.last && Entry(*p, at) != c) ++at;
            EXPECT_LE(at, g.last) << Text(c) << " not found in order in " << g.first << "-" << g.last;
        }
    }
    // Every component is a multiple of 4, like 84, 168 and 252 above.
    for (int i = 0; i < 768; ++i) EXPECT_EQ(p->rgb[i] % 4, 0) << "component " << i;
    RAWPAL_Free(p);
}

TEST(RawPictureTest, ToolIniGetIntAnswersTheDefaultWhenAnythingIsMissing) {
    const std::string dir = testkit::MakeTempDir("toolini");
    const std::string file = dir + "/orben.ini";
    {
        FILE* f = std::fopen(file.c_str(), "w");
        // Delay has digits followed by text, Word has no digits, and Negative has a sign.
        std::fputs("[Menu]\nDelay=250ms\nWord=fast\nNegative=-12\n", f);
        std::fclose(f);
    }
    struct Case {
        const char* what;
        std::string file, section;
        const char* key;
        int defaultValue, expected;
    };
    const Case cases[] = {
        {"the programs' empty names", "", "", "Delay", 7, 7},
        {"a missing file", dir + "/none.ini", "Menu", "Delay", 7, 7},
        {"a missing section", file, "Other", "Delay", -3, -3},
        {"a missing key", file, "Menu", "Speed", 41, 41},
        {"a leading number", file, "Menu", "Delay", 7, 250},
        {"no leading number", file, "Menu", "Word", 7, 0},
        {"a negative number", file, "Menu", "Negative", 7, -12},
        {"keys without regard to case", file, "menu", "DELAY", 7, 250},
    };
    for (const Case& c : cases) {
        // Points the reader at the given file and section, replacing whatever the previous case
        // set.
        TOOLINI_SetSourceForTest(c.file, c.section);
        EXPECT_EQ(TOOLINI_GetInt(c.key, c.defaultValue), c.expected) << c.what;
    }
    // Restores the empty names so later tests do not read this temporary file.
    TOOLINI_SetSourceForTest("", "");
}

}  // namespace
