// What the GUI tests of the sample game share: the game written into a
// folder of its own, the X pixel value of a colour of the sample palette,
// and where the pixels of one colour lie.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>

#include "testkit/game_files.h"
#include "testkit/test_env.h"

namespace guitest {

// A new temporary folder named name holding the sample game as game (linked
// to the brelt99r program) and an empty settings folder "windows"; answers
// the folder.
inline std::string WriteSampleGameFolder(const std::string& name, const std::string& game) {
    const std::string folder = testkit::MakeTempDir(name);
    std::filesystem::create_directories(folder + "/windows");
    testkit::WriteSampleGame(folder, game, std::string(BRELT_PROGRAM_DIR) + "/brelt99r");
    return folder;
}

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
