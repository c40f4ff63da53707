#include "platform/display_mode_switch.h"

#include <cstdio>
#include <cstdlib>

#include "platform/sdl_window.h"
#include "platform/window.h"

namespace platform {

namespace {

FakeDisplayModeSwitch* g_fake = nullptr;
// The display is in the exclusive mode now: the program's end gives the
// desktop its mode back if nothing else did.
bool g_exclusive = false;
bool g_exitGuard = false;

// The file that BRELT_DISPLAY_MODE_LOG names, or null: a harness's record of
// the steps asked of the switch in a real program. While it is named the
// display itself is never switched and every step succeeds.
const char* RecordFile() {
    const char* path = std::getenv("BRELT_DISPLAY_MODE_LOG");
    return path && *path ? path : nullptr;
}

void Record(const char* path, const std::string& step) {
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", step.c_str());
        std::fclose(f);
    }
}

void LeaveAtExit() {
    if (g_exclusive) LeaveExclusiveDisplayMode();
}

bool EnterForReal(int width, int height) {
    if (const char* path = RecordFile()) {
        Record(path, "enter " + std::to_string(width) + "x" + std::to_string(height));
        return true;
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

bool LeaveForReal() {
    if (const char* path = RecordFile()) {
        Record(path, "leave");
        return true;
    }
    SDL_Window* window = MainSdlWindow();
    if (!window) return false;
    if (SDL_SetWindowFullscreen(window, 0) != 0) return false;
    SDL_PumpEvents();
    return true;
}

}  // namespace

bool DisplayModeSwitchAvailable() {
    if (g_fake) return g_fake->available;
    if (RecordFile()) return true;
    return !Headless() && MainSdlWindow() != nullptr;
}

bool EnterExclusiveDisplayMode(int width, int height) {
    if (g_fake) {
        g_fake->log.push_back("enter " + std::to_string(width) + "x" + std::to_string(height));
        return g_fake->ok;
    }
    if (!EnterForReal(width, height)) return false;
    g_exclusive = true;
    // A program that ends without closing its window (an exit on the way
    // out, a fatal report met while closing) still gives the mode back.
    if (!g_exitGuard) g_exitGuard = std::atexit(LeaveAtExit) == 0;
    return true;
}

bool LeaveExclusiveDisplayMode() {
    if (g_fake) {
        g_fake->log.push_back("leave");
        return g_fake->ok;
    }
    g_exclusive = false;
    return LeaveForReal();
}

void UseFakeDisplayModeSwitch(FakeDisplayModeSwitch* fake) {
    g_fake = fake;
}

}  // namespace platform
