#include "devices/display_fade.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "devices/screen_copy.h"
#include "gfx/virtual_screens.h"
#include "platform/presenter.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/globs.h"
#include "testkit/fatal_text.h"
#include "tests/gfx/gfx_test_env.h"
#include "world/camera.h"

namespace {

using testkit::FatalMessage;

constexpr int kWholeBand = 640 * 480;

class DisplayFadeTest : public testenv::ScreenLayoutTest {};

TEST_F(DisplayFadeTest, FadeBlanksScreen0OnlyWhenAFadeIsNeeded) {
    SetGlobalVar(kVarFadeColour, 9);
    struct Case {
        bool needed;
        int type;
        bool blanked;
    };
    // The first: right after start-up, before any room was shown.
    const Case cases[] = {{false, 1, false}, {true, 0, false}, {true, 1, true}, {false, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.needed << " " << c.type);
        std::memset(Pixels(), 7, kWholeBand);
        SetAllStripBounds(0, 3, 40);
        if (c.needed) SetFadeNeeded(0);
        EXPECT_EQ(IsFadeNeeded(), c.needed);
        DoFade(c.type);
        EXPECT_FALSE(IsFadeNeeded());
        EXPECT_TRUE(AllBytesAre(Pixels(), kWholeBand, c.blanked ? 9 : 7));
        // A blank screen is copied to the window at once, which cleans the
        // strips; without one the old room's strips are dropped.
        ExpectAllStrips(0, 480, 0);
        if (c.blanked) {
            EXPECT_TRUE(AllBytesAre(platform::PresentedPicture(), kWholeBand, 9));
        }
    }
    // A smoothed window is worked out from the pixels: they are blanked even
    // when only the window is asked to show the fade.
    SetSmoothing(true, false, 48, 24, 10);
    std::memset(Pixels(), 7, kWholeBand);
    SetFadeNeeded(0);
    DoFade(1, FadeBlank::kWindowOnly);
    EXPECT_TRUE(AllBytesAre(Pixels(), kWholeBand, 9));
    SetSmoothing(false, false, 48, 24, 10);
    for (int type : {-1, 2})
        EXPECT_EQ(FatalMessage([&] { DoFade(type); }), "Illegal fade type (min 0, max 1)");

    // The camera counts as not moved since the fade.
    PlaceCameraForRoomEntry();
    ASSERT_NE(GetCameraPreviousX(), GetCameraX());
    DoFade(0);
    EXPECT_EQ(GetCameraPreviousX(), GetCameraX());
}

// A load's fade between a layout over the whole screen and the band's own:
// when the band's layout fills again all that the fade blanks, the fade that
// blanks only the window leaves every buffer (extra rows too), the screens
// and the window as the fade that blanks screen 0's pixels does.
TEST_F(DisplayFadeTest, WindowOnlyFadeBeforeARefillingLayoutLeavesWhatThePlainFadeLeaves) {
    struct Shown {
        std::vector<std::vector<uint8_t>> buffers;
        std::vector<uint8_t> picture;
        std::vector<uint32_t> screens;
    };
    // The screens of a loaded game laid out over top..bottom, their buffers
    // holding what the old game left; then the load's layouts and fade.
    auto load = [&](int top, int bottom, FadeBlank blank, bool* refills) {
        SetGlobalVar(kVarDefaultTextColour, 7);
        SetupVirtualScreens(0, top, 640, bottom);
        for (int b = 1; b < GlobCount(kGlobBuffer); ++b)
            if (uint8_t* p = GetGlobAddr(kGlobBuffer, b))
                for (int i = 0; i < GetGlobHeapSize(kGlobBuffer, b); ++i)
                    p[i] = static_cast<uint8_t>(i * b + 1);
        SetGlobalVar(kVarDefaultTextColour, 3);
        SetGlobalVar(kVarFadeColour, 9);
        SetupVirtualScreens(0, 0, 640, 480, ScreenFill::kUnfilled);
        *refills = LayoutRefillsFadedPixels(top, bottom);
        SetFadeNeeded(0);
        DoFade(1, blank);
        SetupVirtualScreens(0, top, 640, bottom);
        Shown shown;
        for (int b = 1; b < GlobCount(kGlobBuffer); ++b) {
            const uint8_t* p = GetGlobAddr(kGlobBuffer, b);
            shown.buffers.emplace_back(p, p + (p ? GetGlobHeapSize(kGlobBuffer, b) : 0));
        }
        shown.picture.assign(platform::PresentedPicture(), platform::PresentedPicture() + kWholeBand);
        for (int n = 0; n < kNumVirtualScreens; ++n) {
            const VirtualScreen& vs = GetVirtualScreen(n);
            shown.screens.insert(shown.screens.end(), {vs.top, vs.height, vs.bufferSize, vs.xOffset});
        }
        return shown;
    };
    const struct {
        int top, bottom;
        bool refills;
    } cases[] = {{0, 480, true}, {40, 440, false}, {0, 400, false}, {80, 480, false}, {0, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.top << ".." << c.bottom);
        bool refills = false;
        const Shown plain = load(c.top, c.bottom, FadeBlank::kScreenPixels, &refills);
        EXPECT_EQ(refills, c.refills);
        if (!refills) continue;
        const Shown windowOnly = load(c.top, c.bottom, FadeBlank::kWindowOnly, &refills);
        EXPECT_EQ(windowOnly.buffers, plain.buffers);
        EXPECT_EQ(windowOnly.picture, plain.picture);
        EXPECT_TRUE(AllBytesAre(windowOnly.picture.data(), kWholeBand, 9));
        EXPECT_EQ(windowOnly.screens, plain.screens);
    }
}

}  // namespace
