// A small reader of the PCX files the screen capture writes (8 bits a pixel,
// one plane, run-length rows), written from the format and not from our
// writer: tests read the files back with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

struct PCXPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;   // width x height, rows top to bottom
    std::vector<uint8_t> palette;  // what follows the marker byte 12
    bool runCrossesRow = false;    // a run was longer than what was left of its row
    bool paletteMarked = false;    // the byte after the rows was 12
};

// Decodes the file's bytes; throws std::out_of_range when they end early.
PCXPicture DecodePCX(const std::vector<uint8_t>& file);

// The whole file; empty when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::string& path);

}  // namespace testkit
