// Test clips written with libav's own encoders: 8-bit frames with their
// palettes, as PNG or raw pictures in a NUT or AVI file, optionally with
// 8-bit PCM sound. (No encoder exists for the format the games ship their
// clips in; the player opens whatever libav decodes into 8-bit frames.)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

struct ClipWriterFrame {
    std::vector<uint8_t> pixels;   // width x height
    std::vector<uint8_t> palette;  // 256 x (red, green, blue)
};

struct ClipWriterSpec {
    std::string container = "nut";  // "nut" or "avi"
    std::string codec = "png";      // "png" or "rawvideo"
    int width = 0;
    int height = 0;
    int framesPerSecond = 10;
    std::vector<ClipWriterFrame> frames{};
    // 8-bit unsigned mono samples at soundRate, spread over the frames; none
    // when empty.
    std::vector<uint8_t> sound{};
    int soundRate = 11025;
};

// Writes the clip; false when libav refuses any step.
bool WriteClip(const std::string& path, const ClipWriterSpec& spec);

}  // namespace testkit
