// The sprite game of the end-to-end tests: the sample room and the sample
// sprites. Once the room shows, the boot script shows the sprites and lets
// the moving ones move for kSpriteGameFrames frames; then it stops them
// (velocity 0, animation off), gives their group an offset and a clip
// rectangle that cuts the third sprite, and a frame later asks for the
// sprites under three points (query 45): the middle of the second sprite in
// the group, the middle of the still sprite in any group, and the clipped-off
// part of the third sprite. It writes "found a b c" with the three answers
// into "<game>.log", waits a few frames and quits.
#pragma once

#include <string>

#include "testkit/game_files.h"

namespace testkit {

inline constexpr int kSpriteGameFrames = 10;
inline constexpr SamplePoint kSpriteGameOffset = {10, 5};
// The group's clip rectangle: the screen left of column kSpriteGameClipRight.
inline constexpr int kSpriteGameClipRight = 147;

// Where moving sprite i (0..2) shows at the end, its top left corner.
SamplePoint SpriteGameFinalPlace(int i);

// Writes the game into folder with its companion, defaults file (a window
// at zoom 1) and a link to program.
void WriteSpriteGame(const std::string& folder, const std::string& game, const std::string& program);

}  // namespace testkit
