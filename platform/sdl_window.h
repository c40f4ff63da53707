// The SDL window behind the main window, for the other SDL parts of the
// platform layer (the presenter). Not for the engine.
#pragma once

#include <SDL.h>

namespace platform {

// nullptr headless or without a window.
SDL_Window* MainSdlWindow();
// The window's surface, marked as the way the window is painted; nullptr
// when there is none.
SDL_Surface* MainWindowSurface();

}  // namespace platform
