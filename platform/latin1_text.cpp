/*
 * Maps each byte 0x80..0xFF to two UTF-8 bytes, and back. Only lead bytes 0xC2 or 0xC3 with one
 * continuation byte decode; each other sequence above ASCII becomes one '?'.
 */
#include "platform/latin1_text.h"

namespace platform {

std::string Latin1ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            // For example, 0xE9 becomes 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string Utf8ToLatin1(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += text[i++];
            continue;
        }
        // The length the lead byte announces; continuation bytes are 10xxxxxx.
        size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        size_t have = 1;
        // Only continuation bytes actually present are counted, so a cut-short sequence never
        // swallows the next lead byte.
        while (have < length && i + have < text.size() &&
               (static_cast<unsigned char>(text[i + have]) & 0xC0) == 0x80)
            ++have;
        // C3 A9 gives (3 << 6) | 0x29 = 0xE9; leads C0 and C1, and three- or four-byte sequences,
        // give '?'.
        if (length == 2 && have == 2 && c >= 0xC2 && c <= 0xC3)
            out += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F));
        else
            out += '?';
        // A stray continuation byte has length 1 and uses up just itself.
        i += have;
    }
    return out;
}

}  // namespace platform
