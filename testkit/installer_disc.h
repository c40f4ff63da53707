// Installer discs for the installer's tests, written into a folder at run
// time: a link named after the game to the installer program, its options
// file with required and optional groups and a start-up picture, files of
// several sizes (one large and incompressible, whose copy lasts about a
// second), and the game itself: "<game>.a32" linked to an interpreter
// beside the sample game's files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testkit/block_writer.h"

namespace testkit {

// The start-up picture: 320 x 200, all 256 colours in bands, over a palette
// whose entries all differ.
inline constexpr int kStartupPictureW = 320;
inline constexpr int kStartupPictureH = 200;
uint8_t StartupColourAt(int x, int y);
Bytes StartupPalette();
Bytes StartupPicturePcx();

// A file of the disc: its path below the disc (with "/"), its key and its
// size; the bytes come from InstallerDiscBytes.
struct InstallerDiscFile {
    std::string name;
    std::string key;
    uint64_t size;
};

struct InstallerDiscGroup {
    std::string name;
    std::string description;
    std::vector<InstallerDiscFile> files;
};

struct InstallerDisc {
    std::string game = "sample";
    std::string installer;    // "<game>.exe" links to it
    std::string interpreter;  // "<game>.a32" links to it, beside the sample game's files
    std::string basicTitle = "Install the Sample Game";
    std::string advancedTitle = "Install the Sample Game: Components";
    std::string basicInstruction = "Choose where the game goes, then press OK.";
    std::string advancedInstruction = "Choose the components and where they go, then press OK.";
    std::vector<InstallerDiscGroup> required;
    std::vector<InstallerDiscGroup> optional;
    std::string picture = "pics/start.pcx";  // [StartupOptions] Bitmap; none when empty
};

// The disc the installer's program tests use: a required group of small
// and medium files ending with a large file of largeSize bytes, and an
// optional group of extras.
InstallerDisc StandardInstallerDisc(const std::string& installer, const std::string& interpreter,
                                    uint64_t largeSize);

// The bytes of a disc file: a pattern of its name for small files; for
// files of 1 MB and more, random (incompressible) blocks of 1 MB.
Bytes InstallerDiscBytes(const InstallerDiscFile& file);

// Writes the disc into folder (created when missing).
void WriteInstallerDisc(const std::string& folder, const InstallerDisc& disc);

}  // namespace testkit
