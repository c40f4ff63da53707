// Walk-box sets as a room holds them: "BOXD" with the boxes (box 0 first)
// and "BOXM" with one row of routes per box.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "testkit/block_writer.h"

namespace testkit {

// A walk box of "BOXD": corners upper-left, upper-right, lower-right,
// lower-left; depth mask, flags and scale (255 = full size; bit 15 names a
// room scale table).
struct BoxSpec {
    std::array<std::pair<int16_t, int16_t>, 4> corners{};
    uint8_t mask = 0;
    uint8_t flags = 0;
    uint16_t scale = 255;
};

// One entry of a "BOXM" row: toward boxes low..high, enter box next.
struct BoxRoute {
    uint8_t low = 0, high = 0, next = 0;
};

// An axis-aligned box from (left, top) to (right, bottom).
BoxSpec RectBox(int16_t left, int16_t top, int16_t right, int16_t bottom);

// "BOXD": the count, then the boxes.
Bytes MakeBoxd(const std::vector<BoxSpec>& boxes);
// "BOXM": the rows, each routes then 0xFF; leadingEnd puts the optional
// 0xFF before the first row.
Bytes MakeBoxm(const std::vector<std::vector<BoxRoute>>& matrix, bool leadingEnd = false);

}  // namespace testkit
