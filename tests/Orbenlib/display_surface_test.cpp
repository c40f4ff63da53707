/*
 * Tests the 8-bit display surface. Creation fills a 256-entry palette from the screen the platform
 * reports: the screen's own colours with reserved ends, all black, or four 64-entry ramps.
 * SetPalette and ApplyPalette then replace the entries that are not reserved. Shown reads each
 * colour three ways (the palette entry, the rgb triple, and the pixel GDIBM_ConvertRow makes
 * through the lookup), so all three must agree. Tests put in a fake display system, screen palette
 * and settings source, and TearDown puts the real ones back and checks that no allocation is left
 * live.
 */
#include "Libs/Orbenlib/display_surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Libs/Orbenlib/toolini.h"
#include "Libs/Orbenlib/toolmem.h"
#include "platform/presenter.h"
#include "testkit/test_env.h"

namespace {

struct Rgb {
    uint8_t r, g, b;
    // A defaulted equality lets EXPECT_EQ compare whole triples and print the index that failed.
    bool operator==(const Rgb&) const = default;
};

// A palette screen's colours and a picture's, each entry told apart from
// every other and from the other palette.
std::vector<uint8_t> ScreenColours() {
    // Screen entry i is (i, 255 - i, 17): red alone names the index, and blue 17 sets it apart
    // from the picture's blue 201. For example, entry 10 is (10, 245, 17).
    std::vector<uint8_t> p(768);
    for (int i = 0; i < 256; ++i) {
        p[3 * i] = uint8_t(i);
        p[3 * i + 1] = uint8_t(255 - i);
        p[3 * i + 2] = 17;
    }
    return p;
}
std::vector<uint8_t> PictureColours() {
    std::vector<uint8_t> p(768);
    for (int i = 0; i < 256; ++i) {
        // Picture entry i is (3i mod 256, i, 201): green names the index, and red wraps, so entry
        // 100 is (44, 100, 201).
        p[3 * i] = uint8_t(i * 3);
        p[3 * i + 1] = uint8_t(i);
        p[3 * i + 2] = 201;
    }
    return p;
}

Rgb At(const std::vector<uint8_t>& p, int i) {
    // Entry i of a packed palette of 3 bytes an entry.
    return {p[3 * i], p[3 * i + 1], p[3 * i + 2]};
}

// The colour a surface starts with when no screen palette is used. i / 64 picks a grey, red, green
// or blue band, and 4 * (i % 64) runs from 0 to 252. For example, i = 127 is band 1 with v = 4 *
// 63 = 252, giving (252, 0, 0).
Rgb Ramp(int i) {
    const auto v = uint8_t(4 * (i % 64));
    switch (i / 64) {
        case 0:
            return {v, v, v};
        case 1:
            return {v, 0, 0};
        case 2:
            return {0, v, 0};
        default:
            return {0, 0, v};
    }
}

// What the surface shows for entry i: its palette entry, its rgb triple and
// the screen pixel a row of that index converts to must all agree.
Rgb Shown(DisplaySurface* s, int i) {
    const PaletteEntry& e = s->palette[i];
    EXPECT_EQ((Rgb{s->rgb[3 * i], s->rgb[3 * i + 1], s->rgb[3 * i + 2]}), (Rgb{e.red, e.green, e.blue}))
        << "rgb out of step at " << i;
    // This overwrites the surface's first pixel, so any check that the bits start at zero must run
    // before Shown.
    s->bits[0] = uint8_t(i);
    uint32_t pixel = 0;
    GDIBM_ConvertRow(s, 0, 0, 1, &pixel);
    uint8_t bytes[4];
    std::memcpy(bytes, &pixel, 4);
    // The first three bytes of the converted pixel in memory are expected to be red, green and
    // blue.
    EXPECT_EQ((Rgb{bytes[0], bytes[1], bytes[2]}), (Rgb{e.red, e.green, e.blue})) << "lookup of " << i;
    return {e.red, e.green, e.blue};
}

class DisplaySurfaceTest : public testing::Test {
protected:
    // Each test starts with no surface, which GDIBM_SurfaceMode reports as kSurfaceModeNone.
    void SetUp() override { GDIBM_ResetForTest(); }
    // The fakes are dropped before the reset, and the final check makes sure no allocation
    // outlives the test.
    void TearDown() override {
        platform::UseDisplaySystem(nullptr);
        GDIBM_UseScreenPaletteForTest(nullptr);
        TOOLINI_SetSourceForTest("", "");
        GDIBM_ResetForTest();
        EXPECT_TRUE(TOOLMEM_LiveSources().empty());
    }
};

TEST_F(DisplaySurfaceTest, IdentityPaletteAgainstTheScreen) {
    const std::vector<uint8_t> screenColours = ScreenColours(), picture = PictureColours();
    const std::string dir = testkit::MakeTempDir("surface");
    const std::string ini = dir + "/orben.ini";
    // The settings file turns ForceWindowsSystemPalette off under [Lib]. Only the forceOff case
    // points the library at it.
    if (FILE* f = std::fopen(ini.c_str(), "w")) {
        std::fputs("[Lib]\nForceWindowsSystemPalette=0\n", f);
        std::fclose(f);
    }
    enum class Form { System, Zero, Ramps };
    struct Case {
        const char* what;
        bool realScreen;
        int size, reserved;
        bool forceOff;  // ForceWindowsSystemPalette=0 in the library's settings
        Form form;
    };
    // Only a 256-entry screen with 20 reserved colours, and the setting left alone, gives the
    // screen's own colours. A screen without a palette gives black. Every other case, including
    // the real screen, gives the ramps.
    const Case cases[] = {
        {"256 entries, 20 reserved", false, 256, 20, false, Form::System},
        {"a display without a palette, 20 reserved", false, 0, 20, false, Form::Zero},
        {"nothing reserved", false, 256, 0, false, Form::Ramps},
        {"more than 256 entries", false, 300, 20, false, Form::Ramps},
        {"the system palette not forced", false, 256, 20, true, Form::Ramps},
        {"the real screen", true, 0, 0, false, Form::Ramps},
    };
    const uint8_t flags = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reset runs inside the loop because each case creates its own surface and expects the
        // mode to be None before it does.
        GDIBM_ResetForTest();
        TOOLINI_SetSourceForTest(c.forceOff ? ini : "", c.forceOff ? "Lib" : "");
        platform::DisplaySystem screen;
        screen.paletteSize = c.size;
        screen.reservedColours = c.reserved;
        platform::UseDisplaySystem(c.realScreen ? nullptr : &screen);
        GDIBM_UseScreenPaletteForTest(c.realScreen ? nullptr : screenColours.data());

        EXPECT_EQ(GDIBM_SurfaceMode(), kSurfaceModeNone);
        DisplaySurface* s = GDIBM_CreateSurface(8, 2, flags);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(GDIBM_SurfaceMode(), kSurfaceModeDib);
        EXPECT_TRUE(std::all_of(s->bits, s->bits + 16, [](uint8_t p) { return p == 0; }));
        for (int i = 0; i < 256; ++i) {
            // The 20 reserved colours are split between the ends: entries 0 to 9 and 246 to 255.
            const bool reserved = c.form == Form::System && (i < 10 || i >= 246);
            EXPECT_EQ(s->reserved[i], reserved ? 1 : 0) << i;
            const Rgb before = c.form == Form::System  ? At(screenColours, i)
                               : c.form == Form::Ramps ? Ramp(i)
                                                       : Rgb{0, 0, 0};
            EXPECT_EQ(Shown(s, i), before) << i;
            // The flags passed to creation show on every entry that is neither reserved nor in the
            // all-black form.
            EXPECT_EQ(s->palette[i].flags, reserved || c.form == Form::Zero ? 0 : flags) << i;
        }
        // With apply set, the new colours reach the lookup at once, but the reserved ends keep the
        // screen's colours.
        GDIBM_SetPalette(s, picture.data(), 1);
        for (int i = 0; i < 256; ++i) {
            const bool reserved = c.form == Form::System && (i < 10 || i >= 246);
            EXPECT_EQ(Shown(s, i), reserved ? At(screenColours, i) : At(picture, i)) << i;
        }
        GDIBM_FreeSurface(s);
    }
}

TEST_F(DisplaySurfaceTest, RampsHoldTheirEnds) {
    // No fake display is set here, so this checks the ramps on the real screen.
    DisplaySurface* s = GDIBM_CreateSurface(4, 1, 0);
    ASSERT_NE(s, nullptr);
    struct Case {
        int entry;
        Rgb colour;
    };
    // Each case is a band's end. Entry 63 is the brightest grey (252), and entry 64 starts the red
    // band at 0.
    for (const Case& c : {Case{0, {0, 0, 0}}, Case{63, {252, 252, 252}}, Case{64, {0, 0, 0}},
                          Case{127, {252, 0, 0}}, Case{191, {0, 252, 0}}, Case{255, {0, 0, 252}}})
        EXPECT_EQ(Shown(s, c.entry), c.colour) << c.entry;
    GDIBM_FreeSurface(s);
}

TEST_F(DisplaySurfaceTest, SetPaletteWithoutApplyLeavesTheLookup) {
    DisplaySurface* s = GDIBM_CreateSurface(4, 1, 0);
    ASSERT_NE(s, nullptr);
    const std::vector<uint8_t> picture = PictureColours();
    uint32_t before[256];
    // The 256 lookup words are copied, to show that SetPalette without apply leaves them alone.
    std::memcpy(before, s->lookup, sizeof before);
    GDIBM_SetPalette(s, picture.data(), 0);
    EXPECT_EQ(std::memcmp(before, s->lookup, sizeof before), 0);
    // The palette entry itself changes at once. Only the lookup waits for ApplyPalette.
    EXPECT_EQ((Rgb{s->palette[9].red, s->palette[9].green, s->palette[9].blue}), At(picture, 9));
    GDIBM_ApplyPalette(s);
    EXPECT_EQ(Shown(s, 9), At(picture, 9));
    GDIBM_FreeSurface(s);
}

TEST_F(DisplaySurfaceTest, ConvertRowReadsTheAskedPlace) {
    DisplaySurface* s = GDIBM_CreateSurface(12, 3, 0);
    ASSERT_NE(s, nullptr);
    // Row-major with width 12: pixel (x, y) holds 64 + 12y + x.
    for (int i = 0; i < 36; ++i) s->bits[i] = uint8_t(64 + i);  // the red ramp
    // Prefilled so that a pixel the call fails to write shows up as a mismatch.
    std::vector<uint32_t> row(9, 0xDEADBEEF);
    GDIBM_ConvertRow(s, 2, 1, 9, row.data());
    // Starting at x = 2 on row 1, pixel i of the output comes from bits[12 + 2 + i], whose value
    // is 64 + 14 + i.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(row[i], s->lookup[64 + 12 + 2 + i]) << i;
    GDIBM_FreeSurface(s);
}

TEST_F(DisplaySurfaceTest, RefusedOrFailedCreationLeavesNothing) {
    struct Case {
        int32_t w, h;
        int failAt;  // the allocation that fails; 0: none
    };
    // Width 0 and negative height are refused. 46341 * 46341 = 2147488281, which is past the
    // 2147483647 an int32 holds. failAt 1 and 2 fail the first or second allocation.
    for (const Case& c :
         {Case{0, 5, 0}, Case{5, -1, 0}, Case{46341, 46341, 0}, Case{16, 16, 1}, Case{16, 16, 2}}) {
        TOOLMEM_FailAfter(c.failAt);
        EXPECT_EQ(GDIBM_CreateSurface(c.w, c.h, 0), nullptr)
            << c.w << " x " << c.h << " failing " << c.failAt;
        // A failure still pending here would mean creation never made the allocation that was set
        // to fail.
        EXPECT_FALSE(TOOLMEM_FailPending());
        TOOLMEM_FailAfter(0);
        EXPECT_TRUE(TOOLMEM_LiveSources().empty());
    }
}

}  // namespace
