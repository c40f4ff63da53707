// The print game of the end-to-end tests: the sample room, in which the boot
// script prints image 1 (61 x 45 pixels, raw) with the image command's print
// draw, then writes "printed" into "<game>.log" and quits. The image is
// twelve blocks of distinct colours of the room's palette, four across and
// three down; one of the inner ones is (251, 251, 251), which a printer
// without colour prints white.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace testkit {

inline constexpr int kPrintGameWidth = 61;
inline constexpr int kPrintGameHeight = 45;

// A block of the image: its columns [left, right) and rows [top, bottom) and
// its colour as red, green, blue.
struct PrintBlock {
    int left, top, right, bottom;
    std::array<uint8_t, 3> rgb;
};
std::array<PrintBlock, 12> PrintGameBlocks();

void WritePrintGame(const std::string& folder, const std::string& game, const std::string& program);

}  // namespace testkit
