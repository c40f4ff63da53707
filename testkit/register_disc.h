// A disc of the registration program "register" for the tests: in a folder,
// a link named after the game that starts register, its options file
// "<game>.inf" ([StartupOptions]), a licence text and a start-up picture
// (PCX, 256 colours). The game it starts is the program FileExec names, or by
// default "<game>.a32": the sample game, linked to an interpreter program.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testkit {

struct RegisterDiscSpec {
    std::string game = "sample";
    std::string registerProgram;  // the built register
    // The interpreter that "<game>.a32" starts with the sample game beside
    // it; empty: no sample game.
    std::string interpreter;
    // Longer than every text of the options: each text is cut at the
    // licence file's size. Empty: no licence.
    std::string licence =
        "Licence of the test disc.\r\n\r\n"
        "You may play this game on any computer you own, and show it to your friends.\r\n"
        "You may not sell it, rent it out or pass it off as your own work.\r\n"
        "The game comes as it is, with no promise that it suits any purpose.\r\n";
    bool picture = true;
    // Further keys of [StartupOptions], written after the disc's own
    // (LicenseTextFile, Bitmap): FileExec, texts, RegButtonURL ...
    std::vector<std::pair<std::string, std::string>> options;
};

struct RegisterDisc {
    std::string folder;
    std::string program;      // the link to register
    std::string optionsFile;  // host paths
    std::string licenceFile;
    std::string pictureFile;
    // The picture: width x height palette indices, top row first, and its
    // 256 red, green, blue triples.
    int width = 0, height = 0;
    std::vector<uint8_t> pixels, palette;
};

// The picture's size.
inline constexpr int kRegisterPictureWidth = 240;
inline constexpr int kRegisterPictureHeight = 120;

RegisterDisc WriteRegisterDisc(const std::string& folder, const RegisterDiscSpec& spec);

}  // namespace testkit
