// The image game of the end-to-end tests: the sample room with four images
// drawn by scripts. The room's entry code draws image 1 (run-length) with
// opcode 206 while the room is redrawn, so the draw waits for the background;
// a frame later the boot script draws image 2 (raw, no "TRNS") mirrored and
// image 3 (run-length) through its fixed "RMAP", and warps image 4 (raw)
// into a polygon with opcode 172. Pixels of the transparent
// colour (system variable 117) let the room show through. The boot script
// then writes "drawn" into "<game>.log", holds for the seconds asked and
// quits.
#pragma once

#include <cstdint>
#include <string>

#include "testkit/block_writer.h"

namespace testkit {

// The room's palette: the sample room's with the images' colours.
Bytes ImageGamePalette();
// The palette index the window shows at (x, y) once the images are drawn.
uint8_t ImageGameColourAt(int x, int y);
// Writes the game into folder with its companion, defaults file (a window
// at zoom 1) and a link to program.
void WriteImageGame(const std::string& folder, const std::string& game, const std::string& program,
                    int holdSeconds);

// The image file game: the sample room, in which, once it is drawn, the boot script
// draws image 1 (opaque) with opcode 206, captures that area into image 5,
// saves image 5 to "copy.awiz" in the game's folder, loads the file (named
// "COPY.AWIZ") into image 6 and draws image 6 elsewhere, all through the
// image command. It writes "copied" into "<game>.log" when the save and the
// load both reported 0, else "failed", and quits.
void WriteImageFileGame(const std::string& folder, const std::string& game, const std::string& program);
// The palette index the window shows at (x, y) at the end.
uint8_t ImageFileGameColourAt(int x, int y);

}  // namespace testkit
