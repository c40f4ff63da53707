/*
 * Converts Latin-1 text to UTF-8 and puts it on SDL's clipboard; null counts as empty.
 */
#include "platform/clipboard.h"

#include <SDL.h>

#include <string>

#include "platform/latin1_text.h"

namespace platform {

bool SetClipboardText(const char* text) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    std::string utf8 = Latin1ToUtf8(text ? text : "");
    return SDL_SetClipboardText(utf8.c_str()) == 0;
}

}  // namespace platform
