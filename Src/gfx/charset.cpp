#include "gfx/charset.h"

namespace {

// Every character advances by the same width until charsets are loaded.
constexpr int kFixedGlyphWidth = 8;

}  // namespace

// The charset module takes this over and answers from the current charset.
int GetGlyphWidth(int character) {
    return character == 0 ? 0 : kFixedGlyphWidth;
}

// No text is shown until charsets are loaded, so no rectangle meets it.
int RectOverlapsText(int, int, int, int) {
    return 0;
}
