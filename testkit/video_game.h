// A game that plays a clip: the sample room, and a 10-frame 320 x 200 clip
// "intro.nut" whose palette changes at frame 5, played by the boot script
// into screen 0 and then into image 5, which the script draws at (320, 240)
// once the clip has ended. The script then writes "clip done" to
// "video.log", waits two seconds and quits.
#pragma once

#include <cstdint>
#include <string>

namespace testkit {

inline constexpr int kVideoGameClipWidth = 320;
inline constexpr int kVideoGameClipHeight = 200;
inline constexpr int kVideoGameClipFrames = 10;
inline constexpr int kVideoGameImage = 5;
inline constexpr int kVideoGameImageX = 320;
inline constexpr int kVideoGameImageY = 240;

// Frame k's pixel (x, y) is (x + y + k) & 0xFF; colour c is (c, 255 - c, 0),
// from frame 5 on (c, 255 - c, 7).
uint8_t VideoGameClipPixel(int x, int y, int frame);

// Writes the game named game and its clip into folder; false when the clip
// cannot be written.
bool WriteVideoGame(const std::string& folder, const std::string& game);

}  // namespace testkit
