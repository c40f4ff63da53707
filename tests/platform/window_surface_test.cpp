// How the main window's surface is backed: by the window system's own
// framebuffer, without SDL's OpenGL probe, unless the environment asks SDL
// for a texture behind it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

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

// With no display to open and no driver named, SDL falls back to a driver
// without a screen: the window system runs headless then, as with the
// dummy driver named, so that the game's frames run.
TEST(WindowSurfaceTest, NoDisplayAndNoDriverNamedIsHeadless) {
    struct Saved {
        const char* name;
        std::string value;
        bool set;
    };
    std::vector<Saved> saved;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* value = std::getenv(name);
        saved.push_back({name, value ? value : "", value != nullptr});
        unsetenv(name);
    }
    platform::CloseWindowSystem();
    platform::OpenWindowSystem();
    EXPECT_TRUE(platform::Headless());
    EXPECT_TRUE(platform::CreateMainWindow("no display"));
    EXPECT_TRUE(platform::MainWindowHasFocus());
    platform::CloseWindowSystem();
    for (const Saved& s : saved)
        if (s.set) setenv(s.name, s.value.c_str(), 1);
}

}  // namespace
