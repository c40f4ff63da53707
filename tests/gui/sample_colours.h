// What the GUI tests of the sample game look for in its window: the X pixel
// value of a colour of the sample palette, and where the pixels of one colour
// lie.
#pragma once

#include <algorithm>

#include "testkit/game_files.h"

namespace guitest {

// The 0xRRGGBB value of entry colour of the sample room's palette.
inline unsigned long SampleRgb(int colour) {
    const testkit::Bytes palette = testkit::SampleRoomPalette();
    return (static_cast<unsigned long>(palette[3 * colour]) << 16) |
           (static_cast<unsigned long>(palette[3 * colour + 1]) << 8) | palette[3 * colour + 2];
}

// Pixels of one colour in a picture: how many, and the box around them.
struct ColourArea {
    int count = 0;
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    void Add(int x, int y) {
        ++count;
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
    }
};

}  // namespace guitest
