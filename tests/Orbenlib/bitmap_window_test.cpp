// The bitmap window's hold on its surface, without a display: what it frees
// and when, and which windows a palette change repaints. What it draws is
// tested under a real display (tests/Orbenlib/gui).
#include "Libs/Orbenlib/bitmap_window.h"

#include <FL/Fl_Box.H>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Libs/Orbenlib/toolmem.h"

namespace {

// Every surface passed to the free hook, in order. It is cleared per test and per case, so each
// expectation sees only its own frees.
std::vector<const DisplaySurface*> g_freed;

void CountFree(const DisplaySurface* s) {
    g_freed.push_back(s);
}

class BitmapWindowTest : public testing::Test {
protected:
    void SetUp() override {
        // Clearing before installing the hook drops any frees recorded by an earlier test.
        g_freed.clear();
        GDIBM_SetFreeHookForTest(CountFree);
    }
    void TearDown() override {
        GDIBM_SetFreeHookForTest(nullptr);
        // Each test must free the surfaces it created, which is why the cases below free first and
        // second themselves.
        EXPECT_TRUE(TOOLMEM_LiveSources().empty());
    }
};

TEST_F(BitmapWindowTest, FreesOnlyWhatItOwns) {
    enum class Then { Replace, Destroy, SameAgain };
    struct Case {
        const char* what;
        int owned;
        Then then;
        bool firstFreed;
    };
    const Case cases[] = {
        {"owned, replaced", 1, Then::Replace, true},
        {"owned, destroyed", 1, Then::Destroy, true},
        {"not owned, replaced", 0, Then::Replace, false},
        {"not owned, destroyed", 0, Then::Destroy, false},
        {"owned, attached again", 1, Then::SameAgain, false},
        {"not owned, attached again", 0, Then::SameAgain, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_freed.clear();
        DisplaySurface* first = GDIBM_CreateSurface(8, 4, 0);
        DisplaySurface* second = GDIBM_CreateSurface(8, 4, 0);
        ASSERT_TRUE(first && second);
        auto window = std::make_unique<BitmapWnd>(0, 0, 20, 10);
        EXPECT_EQ(GetBitmapWndSurface(window.get()), nullptr);
        EXPECT_EQ(SetBitmapWndSurface(window.get(), first, c.owned), 1);
        EXPECT_EQ(GetBitmapWndSurface(window.get()), first);
        switch (c.then) {
            case Then::Replace:
                EXPECT_EQ(SetBitmapWndSurface(window.get(), second, 0), 1);
                EXPECT_EQ(GetBitmapWndSurface(window.get()), second);
                break;
            case Then::Destroy:
                window.reset();
                break;
            case Then::SameAgain:
                // Whatever the owned flag now says, the same surface changes nothing.
                EXPECT_EQ(SetBitmapWndSurface(window.get(), first, 1 - c.owned), 1);
                // The window's record keeps the owned flag from the first attach.
                EXPECT_EQ(window->Record().owned, c.owned);
                break;
        }
        EXPECT_EQ(g_freed, c.firstFreed ? std::vector<const DisplaySurface*>{first}
                                        : std::vector<const DisplaySurface*>{});
        // A window that still owns first frees it on reset. In the other cases where first was not
        // freed, the test frees it so that no live source remains.
        const bool firstStillHeld = c.then == Then::SameAgain && c.owned == 1;
        window.reset();
        if (!c.firstFreed && !firstStillHeld) GDIBM_FreeSurface(first);
        GDIBM_FreeSurface(second);
    }
}

TEST_F(BitmapWindowTest, OtherWidgetsHoldNoSurface) {
    DisplaySurface* s = GDIBM_CreateSurface(4, 4, 0);
    Fl_Box box(0, 0, 10, 10);
    // An Fl_Box is not a bitmap window, so attaching fails with 0. Although owned is 1, the
    // surface is not freed.
    EXPECT_EQ(SetBitmapWndSurface(&box, s, 1), 0);
    EXPECT_EQ(GetBitmapWndSurface(&box), nullptr);
    EXPECT_EQ(SetBitmapWndSurface(nullptr, s, 1), 0);
    EXPECT_TRUE(g_freed.empty());
    GDIBM_FreeSurface(s);
}

TEST_F(BitmapWindowTest, ApplyingAPaletteRepaintsTheWindowsShowingTheSurface) {
    DisplaySurface* shown = GDIBM_CreateSurface(4, 4, 0);
    DisplaySurface* other = GDIBM_CreateSurface(4, 4, 0);
    BitmapWnd a(0, 0, 4, 4), b(0, 0, 4, 4), c(0, 0, 4, 4);
    SetBitmapWndSurface(&a, shown, 0);
    SetBitmapWndSurface(&b, shown, 0);
    SetBitmapWndSurface(&c, other, 0);
    // Damage from attaching is cleared, so only the palette change counts.
    for (BitmapWnd* w : {&a, &b, &c}) w->clear_damage();
    uint8_t rgb[768] = {};
    GDIBM_SetPalette(shown, rgb, 0);
    EXPECT_FALSE(a.damage()) << "setting a palette without applying it";
    GDIBM_SetPalette(shown, rgb, 1);
    EXPECT_TRUE(a.damage());
    EXPECT_TRUE(b.damage());
    EXPECT_FALSE(c.damage());
    // The surfaces are detached before being freed because the windows live on until the end of
    // the test.
    SetBitmapWndSurface(&a, nullptr, 0);
    SetBitmapWndSurface(&b, nullptr, 0);
    SetBitmapWndSurface(&c, nullptr, 0);
    GDIBM_FreeSurface(shown);
    GDIBM_FreeSurface(other);
}

}  // namespace
