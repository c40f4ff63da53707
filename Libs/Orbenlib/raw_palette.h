// 256-colour palettes: red, green, blue of 8 bits each, entry 0 first.
#pragma once

#include <array>
#include <cstdint>

struct RawPalette {
    uint8_t rgb[256 * 3];
};

// A new palette with all 768 bytes 0, or none.
RawPalette* RAWPAL_New();
void RAWPAL_Free(RawPalette* p);
// Copies the built-in default palette into p: the colours of pictures that
// carry no palette of their own.
void RAWPAL_SetDefault(RawPalette* p);

// The built-in default palette, 768 bytes (default_palette.cpp).
extern const std::array<uint8_t, 768> kDefaultPalette;
