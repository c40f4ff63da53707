// How the main window's surface is backed: by the window system's own
// framebuffer, without SDL's OpenGL probe, unless the environment asks SDL
// for a texture behind it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/window.h"

namespace {

TEST(WindowSurfaceTest, NoTextureProbeUnlessTheEnvironmentAsks) {
    struct Case {
        const char* environment;  // nullptr: unset
        const char* expected;
    };
    for (const Case& c : {Case{nullptr, "0"}, Case{"1", "1"}, Case{"0", "0"}}) {
        if (c.environment)
            setenv(SDL_HINT_FRAMEBUFFER_ACCELERATION, c.environment, 1);
        else
            unsetenv(SDL_HINT_FRAMEBUFFER_ACCELERATION);
        platform::CloseWindowSystem();
        SDL_ResetHints();
        platform::OpenWindowSystem();
        const char* hint = SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
        ASSERT_NE(hint, nullptr) << (c.environment ? c.environment : "unset");
        EXPECT_STREQ(hint, c.expected) << (c.environment ? c.environment : "unset");
    }
    unsetenv(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    platform::CloseWindowSystem();
}

}  // namespace
