// Globs of patterned bytes for the tests and benchmarks of the background
// loader: every byte of a glob's payload tells the glob and its place, so
// that a byte read from the wrong place, or not read at all, shows.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "testkit/block_writer.h"

namespace testkit {

class GameBuilder;

// A block of tag whose whole size (header included) is size, its payload
// byte i being (number * 37 + i * 7 + i / 251) & 0xFF.
Bytes PatternedGlob(std::string_view tag, int number, uint32_t size);

// Adds a patterned glob of tag for each number, size bytes each, to the
// data of the given room (0: the first room added). With sizeGiven false the
// index leaves the sizes to the room file.
void AddPatternedGlobs(GameBuilder& game, int globType, std::string_view tag, const std::vector<int>& numbers,
                       uint32_t size, int room = 0, bool sizeGiven = true);

}  // namespace testkit
