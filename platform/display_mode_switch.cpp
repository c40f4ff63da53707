#include "platform/display_mode_switch.h"

#include "platform/sdl_window.h"
#include "platform/window.h"

namespace platform {

namespace {

FakeDisplayModeSwitch* g_fake = nullptr;

}  // namespace

bool DisplayModeSwitchAvailable() {
    if (g_fake) return g_fake->available;
    return !Headless() && MainSdlWindow() != nullptr;
}

bool EnterExclusiveDisplayMode(int width, int height) {
    if (g_fake) {
        g_fake->log.push_back("enter " + std::to_string(width) + "x" + std::to_string(height));
        return g_fake->ok;
    }
    SDL_Window* window = MainSdlWindow();
    if (!window) return false;
    const int display = SDL_GetWindowDisplayIndex(window);
    SDL_DisplayMode wanted{};
    wanted.w = width;
    wanted.h = height;
    SDL_DisplayMode mode;
    // Only the exact size will do: a larger mode would show the picture in a
    // corner of the screen.
    if (!SDL_GetClosestDisplayMode(display < 0 ? 0 : display, &wanted, &mode) || mode.w != width ||
        mode.h != height)
        return false;
    if (SDL_SetWindowDisplayMode(window, &mode) != 0) return false;
    if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0) return false;
    SDL_PumpEvents();
    return true;
}

bool LeaveExclusiveDisplayMode() {
    if (g_fake) {
        g_fake->log.push_back("leave");
        return g_fake->ok;
    }
    SDL_Window* window = MainSdlWindow();
    if (!window) return false;
    if (SDL_SetWindowFullscreen(window, 0) != 0) return false;
    SDL_PumpEvents();
    return true;
}

void UseFakeDisplayModeSwitch(FakeDisplayModeSwitch* fake) {
    g_fake = fake;
}

}  // namespace platform
