/*
 * Decodes an 8-bit, one-plane PCX from its bytes. Width and height come from the header's bounds.
 * Each row is read run by run until it holds at least width pixels, and a run that overshoots is
 * flagged. The byte after the rows is checked for the palette marker, and everything after it is
 * kept as the palette. Every read goes through vector::at, so a short file throws
 * std::out_of_range.
 */
#include "testkit/pcx_reader.h"

#include <fstream>
#include <iterator>

namespace testkit {
namespace {

constexpr size_t kHeaderSize = 128;

// Little-endian 16-bit word at offset at.
int Word(const std::vector<uint8_t>& file, size_t at) {
    return file.at(at) | (file.at(at + 1) << 8);
}

}  // namespace

PCXPicture DecodePCX(const std::vector<uint8_t>& file) {
    PCXPicture p;
    // The bounds are inclusive: xmin 0 and xmax 319 give a width of 320.
    p.width = Word(file, 8) - Word(file, 4) + 1;
    p.height = Word(file, 10) - Word(file, 6) + 1;
    size_t at = kHeaderSize;
    for (int y = 0; y < p.height; ++y) {
        int x = 0;
        // Rows are exactly width pixels. The bytes-per-line field at 66 is not read.
        while (x < p.width) {
            const uint8_t b = file.at(at++);
            int count = 1;
            uint8_t value = b;
            if ((b & 0xC0) == 0xC0) {
                // A count byte of 0xC3 repeats the following byte 3 times.
                count = b & 0x3F;
                value = file.at(at++);
            }
            if (x + count > p.width) p.runCrossesRow = true;
            // The whole run is appended, so after an overshooting run the pixels hold more than
            // width x height and the next row starts right after it.
            p.pixels.insert(p.pixels.end(), static_cast<size_t>(count), value);
            x += count;
        }
    }
    p.paletteMarked = file.at(at) == 12;
    // The palette is whatever follows the marker, of any length, and is empty when the marker is
    // the last byte.
    p.palette.assign(file.begin() + static_cast<long>(at) + 1, file.end());
    return p;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A stream that failed to open yields no characters, so the vector is empty.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace testkit
