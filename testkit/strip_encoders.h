// Test-only encoders for the strip formats of room and object pictures,
// written from the format description: the LSB-first bit stream, the byte
// run-length, delta, run and step codes, and the run-length code of depth
// planes; and the "SMAP", "ZP0n" and "TMSK" blocks that hold them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testkit/block_writer.h"

namespace testkit {

// Writes bits least significant first into bytes, byte after byte.
class BitWriter {
public:
    // The lowest k bits of v, its lowest bit first.
    void Put(uint32_t v, int k);
    void Bit(int b) { Put(static_cast<uint32_t>(b), 1); }
    Bytes Finish() const { return bytes_; }

private:
    Bytes bytes_;
    int used_ = 8;  // bits used in the last byte
};

// Pixels of a strip in the order its method walks them: rows (left to
// right, top to bottom) or columns (down each of the 8 columns).
std::vector<uint8_t> StripPixelsInRows(const std::vector<uint8_t>& rowMajor);
std::vector<uint8_t> StripPixelsInColumns(const std::vector<uint8_t>& rowMajor, int height);

// Each encoder takes the pixels in the method's order and returns the
// strip's data without its method byte.
Bytes EncodeByteRle(const std::vector<uint8_t>& pixels);
// n colour bits; every colour that is not reached by a step must fit them.
Bytes EncodeDelta(const std::vector<uint8_t>& pixels, int n);
Bytes EncodeRunCodec(const std::vector<uint8_t>& pixels, int n);
Bytes EncodeStepCodec(const std::vector<uint8_t>& pixels, int n);
// Depth-plane strip: one byte per row.
Bytes EncodeMaskRle(const std::vector<uint8_t>& rows);

// A strip: its method byte and data.
Bytes Strip(uint8_t method, const Bytes& data);
// "SMAP": u32 offsets from the block's first byte, then the strips.
Bytes MakeSmap(const std::vector<Bytes>& strips);
// "ZP01".."ZP04" (plane 1..4) and "TMSK": u16 offsets, then each strip's
// mask data.
Bytes MakeMaskBlock(const std::string& tag, const std::vector<Bytes>& strips);
Bytes MakeDepthPlane(int plane, const std::vector<Bytes>& strips);
// An object picture's state block: "IM" and the state in two upper-case
// hexadecimal digits, holding the children.
Bytes MakeObjectStateImage(int state, const std::vector<Bytes>& children);

}  // namespace testkit
