// The clipboard, over SDL2.
#pragma once

namespace platform {

// Puts text (Latin-1) on the clipboard; false when there is no clipboard
// (headless) or it refuses.
bool SetClipboardText(const char* text);

}  // namespace platform
