// Writes charsets ("CHAR") as the format describes them, for tests, fuzz
// seeds and the sample game: the colour table, bits per pixel, line height,
// 256 glyph offsets counted from the bits-per-pixel byte, then the glyphs
// (width, height, signed x and y offsets, pixels). Packed depths (1, 2, 4 and
// any other below 8) write one MSB-first bit stream with no row padding;
// depths 0 and 8 write run-length rows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "testkit/block_writer.h"

namespace testkit {

struct GlyphSpec {
    int code = 0;  // character code 0..255
    uint8_t width = 0, height = 0;
    int8_t xOffset = 0, yOffset = 0;
    // width x height pixel values, row after row; 0 is transparent.
    std::vector<uint8_t> pixels{};
    // Written as the glyph's offset instead of where the builder puts it.
    std::optional<int32_t> offset{};
    // Written instead of the encoded pixels.
    std::optional<Bytes> data{};
};

struct CharsetSpec {
    std::array<uint8_t, 15> colours{};  // colour indexes of glyph colours 1..15
    uint8_t bits = 1;
    uint8_t lineHeight = 8;
    std::vector<GlyphSpec> glyphs{};  // codes without one have offset 0
};

// The whole "CHAR" block, header included.
Bytes MakeCharset(const CharsetSpec& spec);
// The glyph pixels packed bits to a pixel, MSB first, no row padding; a
// byte a pixel for depths above 8.
Bytes PackGlyphBits(const std::vector<uint8_t>& pixels, int bits);

}  // namespace testkit
