// Writers of the picture files the front ends load, for the forms no tool
// writes (a PCX with padded rows or a run across a row's end, chunky IFF
// pictures, mask planes, ByteRun1's no-op code, chunks out of order or of
// odd sizes). Written from the formats:
//  - PCX: a 128-byte header (manufacturer 10, version 5, encoding 1, bits a
//    pixel, xmin, ymin, xmax, ymax as little-endian 16-bit words at 4-11,
//    planes at 65, bytes per line at 66), the rows run-length coded (a byte
//    of 0xC0 or more: its low 6 bits count the next byte's repeats), a byte
//    12 and 256 red, green, blue triples;
//  - IFF: big-endian chunks (tag, size, data padded to an even length) in a
//    "FORM" of a type; "BMHD" of 20 bytes, "CMAP" of red, green, blue
//    triples, "BODY" of rows, each row of ILBM the plane rows of 16-bit
//    words, plane 0 the lowest bit, then a mask row with masking 1;
//    ByteRun1 codes n 0-127 for n + 1 literals, 257 - n repeats for 129-255.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace testkit {

using Bytes = std::vector<uint8_t>;

struct PcxHeader {
    int xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    int bytesPerLine = 0;
    int planes = 1;
    int bitsPerPixel = 8;
};

// A PCX file of the header, the coded rows as given, the marker 12 and the
// palette (768 bytes).
Bytes PcxFile(const PcxHeader& header, const Bytes& body, const Bytes& palette);
// Rows of pixels (width x height) coded for PCX, each padded to
// bytesPerLine with zeros; runs end at each row's end.
Bytes PcxRows(const Bytes& pixels, int width, int height, int bytesPerLine);

// A chunk, its data padded to an even length.
Bytes IffChunk(std::string_view tag, const Bytes& data);
// A FORM of the type holding the chunks.
Bytes IffForm(std::string_view type, const std::vector<Bytes>& chunks);
// The 20 bytes of a "BMHD".
Bytes Bmhd(int width, int height, int planes, int masking, int compression);
// One row packed with ByteRun1 (runs of 3 or more repeat, the rest literal).
Bytes ByteRun1(const Bytes& row);

struct IffBodyLayout {
    bool chunky = false;  // "PBM ": a byte a pixel; else bit-planes
    int planes = 8;
    bool mask = false;    // a mask row after each row
    bool pack = false;    // ByteRun1 rows
};
// The BODY data of pixels (width x height) in the given form. A mask row is
// all ones.
Bytes IffBody(const Bytes& pixels, int width, int height, const IffBodyLayout& layout);

}  // namespace testkit
