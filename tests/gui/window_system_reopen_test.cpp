// The window system opened again in one process, as the benchmarks and the
// tests do: each time on the display, never on a driver without a screen
// (SDL's X11 driver fails to come up on every other start of its video).
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/window.h"

namespace {

TEST(WindowSystemReopenTest, EveryOpeningFindsTheDisplay) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    for (int opening = 0; opening < 4; ++opening) {
        SCOPED_TRACE(opening);
        platform::OpenWindowSystem();
        EXPECT_FALSE(platform::Headless());
        EXPECT_TRUE(platform::CreateMainWindow("reopen"));
        platform::CloseWindowSystem();
    }
}

}  // namespace
