// Test-only writers for costume aux frames, written from the format
// description: LZSS-packed blocks, background-copy rows, the 32-colour
// stream and the delta stream.
#pragma once

#include <cstdint>
#include <vector>

#include "testkit/block_writer.h"

namespace testkit {

// An "LZSS" block built step by step: literal bytes and copies from ring
// positions (1..4095, lengths 2..17), ended by the position-0 token.
class LzssWriter {
public:
    LzssWriter& Literal(uint8_t byte);
    LzssWriter& Literals(const Bytes& bytes);
    LzssWriter& Copy(int position, int length);
    // The "LZSS" block: "LZHD" (method, unpacked size as given) and "DATA".
    Bytes Build(uint32_t unpackedSize, uint32_t method = 8192) const;

private:
    std::vector<bool> flags_;
    Bytes literals_;
    Bytes tokens_;
};

// Pixel values of the frame writers besides colours 0..255.
inline constexpr int kAuxSkip = -1;        // destination left as it is
inline constexpr int kAuxBackground = -2;  // copied from the background

// Background-copy rows: per row a u16 byte count, then codes.
Bytes EncodeAuxBackgroundRows(const std::vector<std::vector<int>>& rows);
// The 32-colour stream: the colour table, then the codes over the pixels
// (skips and colours; colours in the table are coded by index).
Bytes EncodeAuxRle32(const std::vector<int>& pixels, const Bytes& colours);
// The delta stream over the pixels (skips, background copies and colours).
Bytes EncodeAuxDelta(const std::vector<int>& pixels, const Bytes& colours);

}  // namespace testkit
