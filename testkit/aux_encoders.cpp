/*
 * Builds encoded byte streams for tests: an LZSS container whose flag words, literals and copy
 * tokens sit in separate sections, and three run-length codings of pixels (background rows, a
 * stream after a 32-byte colour table, and a delta stream). Each pixel encoder finds the run at
 * the current position with RunAt, caps it to what the chosen code can hold, emits that code and
 * advances by the capped length, so a longer run becomes several codes. LzssWriter records Literal
 * and Copy calls in order, and Build lays them out without changing the writer.
 */
#include "testkit/aux_encoders.h"

#include <algorithm>

namespace testkit {

namespace {

// Length of the run of equal values from i.
size_t RunAt(const std::vector<int>& v, size_t i) {
    size_t n = 1;
    while (i + n < v.size() && v[i + n] == v[i]) ++n;
    return n;
}

// Only the first 32 table entries are searched, and the first match wins when a colour repeats.
int TableIndex(const Bytes& colours, int colour) {
    for (size_t k = 0; k < colours.size() && k < 32; ++k)
        if (colours[k] == colour) return static_cast<int>(k);
    return -1;
}

// A fill of n (1..256) copies of a colour, as both streams code it.
void PutFill(Bytes& out, size_t n, int colour) {
    // The short form puts n (1 to 31) above tag 6, so n=5 gives 0x2E; longer fills write tag 6
    // alone and then n-1, so 256 becomes 255.
    if (n <= 31) {
        out.push_back(static_cast<uint8_t>(n << 3 | 6));
    } else {
        out.push_back(6);
        out.push_back(static_cast<uint8_t>(n - 1));
    }
    out.push_back(static_cast<uint8_t>(colour));
}

}  // namespace

LzssWriter& LzssWriter::Literal(uint8_t byte) {
    flags_.push_back(true);
    literals_.push_back(byte);
    return *this;
}

LzssWriter& LzssWriter::Literals(const Bytes& bytes) {
    for (uint8_t b : bytes) Literal(b);
    return *this;
}

LzssWriter& LzssWriter::Copy(int position, int length) {
    flags_.push_back(false);
    // The top four bits hold length minus 2 and the low twelve hold the position, so length 5 at
    // position 0x123 gives 0x3123.
    PutLE16(tokens_, static_cast<uint16_t>((length - 2) << 12 | (position & 0x0FFF)));
    return *this;
}

Bytes LzssWriter::Build(uint32_t unpackedSize, uint32_t method) const {
    std::vector<bool> flags = flags_;
    Bytes tokens = tokens_;
    // A copy flag with a zero token ends the stream; it is added to copies, so Build stays const
    // and can be called more than once.
    flags.push_back(false);
    PutLE16(tokens, 0);
    Bytes words;
    for (size_t i = 0; i < flags.size(); i += 16) {
        uint16_t w = 0;
        // Flags pack 16 to a word, least significant bit first, and a set bit marks a literal; 17
        // flags give two words, the second zero-padded.
        for (size_t b = 0; b < 16 && i + b < flags.size(); ++b)
            if (flags[i + b]) w |= static_cast<uint16_t>(1u << b);
        PutLE16(words, w);
    }
    Bytes data;
    // Data starts with two offsets: the literals begin after the 8-byte offset pair and the flag
    // words, and the tokens begin after the literals.
    const uint32_t literalsAt = static_cast<uint32_t>(8 + words.size());
    PutLE32(data, literalsAt);
    PutLE32(data, literalsAt + static_cast<uint32_t>(literals_.size()));
    Append(data, words);
    Append(data, literals_);
    Append(data, tokens);
    Bytes header;
    PutLE32(header, method);
    PutLE32(header, unpackedSize);
    return MakeContainer("LZSS", {MakeBlock("LZHD", header), MakeBlock("DATA", data)});
}

Bytes EncodeAuxBackgroundRows(const std::vector<std::vector<int>>& rows) {
    Bytes out;
    for (const std::vector<int>& row : rows) {
        Bytes codes;
        for (size_t i = 0; i < row.size();) {
            const int v = row[i];
            size_t n = RunAt(row, i);
            // A skip run of up to 127 takes one byte with bit 0 set; a background run of up to 64
            // stores n-1 shifted by two; any other colour uses tag 2 followed by the colour byte.
            if (v == kAuxSkip) {
                n = std::min<size_t>(n, 127);
                codes.push_back(static_cast<uint8_t>(n << 1 | 1));
            } else if (v == kAuxBackground) {
                n = std::min<size_t>(n, 64);
                codes.push_back(static_cast<uint8_t>((n - 1) << 2));
            } else {
                n = std::min<size_t>(n, 64);
                codes.push_back(static_cast<uint8_t>((n - 1) << 2 | 2));
                codes.push_back(static_cast<uint8_t>(v));
            }
            i += n;
        }
        // Each row is prefixed by the byte count of its codes.
        PutLE16(out, static_cast<uint16_t>(codes.size()));
        Append(out, codes);
    }
    return out;
}

Bytes EncodeAuxRle32(const std::vector<int>& pixels, const Bytes& colours) {
    Bytes out(colours.begin(), colours.end());
    // The first 32 bytes of the output hold the table, zero-padded or cut to that size.
    out.resize(32, 0);
    for (size_t i = 0; i < pixels.size();) {
        const int v = pixels[i];
        size_t n = RunAt(pixels, i);
        const int k = v >= 0 ? TableIndex(colours, v) : -1;
        if (v == kAuxSkip) {
            // A skip of 1 to 63 fits one byte as n<<2; a longer one writes 0 and then n-1 in 16
            // bits, capped at 65536.
            if (n <= 63) {
                out.push_back(static_cast<uint8_t>(n << 2));
            } else {
                n = std::min<size_t>(n, 65536);
                out.push_back(0);
                PutLE16(out, static_cast<uint16_t>(n - 1));
            }
        } else if (k >= 0 && n >= 3) {
            n = std::min<size_t>(n, 6);
            out.push_back(static_cast<uint8_t>(k << 3 | (n - 3) << 1 | 1));
        } else if (k >= 0) {
            n = 1;
            out.push_back(static_cast<uint8_t>(k << 3 | 2));
        } else {
            n = std::min<size_t>(n, 256);
            PutFill(out, n, v);
        }
        i += n;
    }
    return out;
}

Bytes EncodeAuxDelta(const std::vector<int>& pixels, const Bytes& colours) {
    Bytes out;
    for (size_t i = 0; i < pixels.size();) {
        const int v = pixels[i];
        size_t n = RunAt(pixels, i);
        const int k = v >= 0 ? TableIndex(colours, v) : -1;
        if (v == kAuxSkip) {
            // A single skip, or a skip longer than 127, takes the long form: tag 1 and then n-1 in
            // 16 bits.
            if (n >= 2 && n <= 127) {
                out.push_back(static_cast<uint8_t>(n << 1 | 1));
            } else {
                n = std::min<size_t>(n, 65536);
                out.push_back(1);
                PutLE16(out, static_cast<uint16_t>(n - 1));
            }
        } else if (v == kAuxBackground) {
            n = std::min<size_t>(n, 64);
            out.push_back(static_cast<uint8_t>((n - 1) << 2));
        } else if (k >= 0 && n == 1) {
            out.push_back(static_cast<uint8_t>(k << 3 | 2));
        } else {
            n = std::min<size_t>(n, 256);
            PutFill(out, n, v);
        }
        i += n;
    }
    return out;
}

}  // namespace testkit
