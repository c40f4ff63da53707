// Game discs for the disc programs' tests, written into a folder at run
// time: the start menu's link named after the game with its options file,
// menu pictures (a PCX as paint tools write it, an image file), PCM wave
// sounds, a setup program and the game itself (the sample game started
// through a link to the interpreter).
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "testkit/block_writer.h"

namespace testkit {

// The menu pictures: a pattern of all 256 colours, each screen (variant) its
// own, over a palette whose 256 entries all differ.
uint8_t MenuColourAt(int x, int y, int variant);
Bytes MenuPalette(int variant);
// The picture as a PCX: 8 bits, one plane, rows padded to an even length.
Bytes MenuPcx(int width, int height, int variant);
// The picture as an image file: one raw state with its palette.
Bytes MenuWiz(int width, int height, int variant);
// An 8-bit mono wave at 11025 Hz: a square tone of samples samples.
Bytes MenuWave(uint32_t samples);

struct LauncherDisc {
    std::string game = "sample";
    std::string menuProgram;    // "<game>.exe" links to it (none when empty)
    std::string options;        // the text of "<game>.inf"
    std::string setupProgram;   // "setup/setup.exe" links to it (none when empty)
    std::string interpreter;    // "<game>.a32" links to it, with the sample game's files (none when empty)
    std::map<std::string, Bytes> files;  // further files, by their path below the disc
};

// Writes the disc into folder (created when missing).
void WriteLauncherDisc(const std::string& folder, const LauncherDisc& disc);

// The sample game's files in folder, started through "<game>.a32", a link to
// interpreter: a copy of the game as an installer leaves it.
void WriteInstalledGame(const std::string& folder, const std::string& game, const std::string& interpreter);

}  // namespace testkit
