/*
 * Builds glob blocks whose payload bytes follow a formula of the glob's number and byte position,
 * and adds a list of them to a game builder. A size below the 8-byte header throws.
 */
#include "testkit/patterned_globs.h"

#include <stdexcept>

#include "testkit/game_builder.h"

namespace testkit {

Bytes PatternedGlob(std::string_view tag, int number, uint32_t size) {
    if (size < 8) throw std::invalid_argument("a glob holds its 8-byte header");
    Bytes payload(size - 8);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(static_cast<size_t>(number) * 37 + i * 7 + i / 251);
    return MakeBlock(tag, payload);
}

void AddPatternedGlobs(GameBuilder& game, int globType, std::string_view tag, const std::vector<int>& numbers,
                       uint32_t size, int room, bool sizeGiven) {
    for (int n : numbers) game.AddGlob(globType, n, PatternedGlob(tag, n, size), room, sizeGiven);
}

}  // namespace testkit
