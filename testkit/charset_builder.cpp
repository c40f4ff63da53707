/*
 * Packs glyph pixels and lays out a "CHAR" block. MakeCharset reserves a 4-byte header and the 256
 * four-byte offsets, appends each glyph and patches its slot. It then puts six zero bytes and the
 * colour table in front.
 */
#include "testkit/charset_builder.h"

#include <algorithm>

#include "testkit/wiz_builder.h"

namespace testkit {

Bytes PackGlyphBits(const std::vector<uint8_t>& pixels, int bits) {
    // Deeper than a byte: a byte a pixel.
    if (bits > 8) return Bytes(pixels.begin(), pixels.end());
    Bytes out;
    // used starts at 8 so the first pixel opens a byte. A pixel never spans two bytes: with 2
    // bits, pixels 1, 2, 3 give 0x6C; with 3 bits, the third pixel starts a new byte.
    int used = 8;
    for (uint8_t v : pixels) {
        if (used + bits > 8) {
            out.push_back(0);
            used = 0;
        }
        out.back() |= static_cast<uint8_t>((v & ((1 << bits) - 1)) << (8 - used - bits));
        used += bits;
    }
    return out;
}

Bytes MakeCharset(const CharsetSpec& spec) {
    // The payload from the bits-per-pixel byte on: glyph offsets count from it.
    Bytes body(4 + 4 * 256, 0);
    body[0] = spec.bits;
    body[1] = spec.lineHeight;
    for (const GlyphSpec& g : spec.glyphs) {
        const auto at = static_cast<uint32_t>(body.size());
        body.push_back(g.width);
        body.push_back(g.height);
        body.push_back(static_cast<uint8_t>(g.xOffset));
        body.push_back(static_cast<uint8_t>(g.yOffset));
        if (g.data) {
            Append(body, *g.data);
        } else if (spec.bits == 0 || spec.bits == 8) {
            Append(body, EncodeRleRowsForTest(g.pixels.data(), g.width, g.height, 0));
        } else {
            Append(body, PackGlyphBits(g.pixels, spec.bits));
        }
        // Offsets count from body[0], the bits byte. A later glyph with the same code (mod 256)
        // overwrites the earlier one's slot.
        const uint32_t offset = g.offset ? static_cast<uint32_t>(*g.offset) : at;
        for (int i = 0; i < 4; ++i)
            body[4 + 4 * (g.code & 0xFF) + i] = static_cast<uint8_t>(offset >> (8 * i));
    }
    // The prefix does not shift the body, so offsets measured inside it stay valid.
    Bytes payload(6 + spec.colours.size(), 0);
    std::copy(spec.colours.begin(), spec.colours.end(), payload.begin() + 6);
    Append(payload, body);
    return MakeBlock("CHAR", payload);
}

}  // namespace testkit
