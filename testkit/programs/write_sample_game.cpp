// Writes the sample game into a folder: write_sample_game <folder> [game]
// (game "sample" by default), beside a link named after it that starts the
// brelt99r program of that folder.
#include <cstdio>
#include <exception>
#include <string>

#include "testkit/game_files.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [game]\n", argv[0]);
        return 2;
    }
    std::string game = argc > 2 ? argv[2] : "sample";
    try {
        testkit::WriteSampleGame(argv[1], game, "brelt99r");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
