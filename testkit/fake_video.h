// A video library for tests: clips are lists of frames held in memory,
// opened by their file name. Each clip can be told to fail at a frame, to
// claim more frames than it holds, or to come with sound.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/video_clip.h"

namespace testkit {

struct FakeClipFrame {
    std::vector<uint8_t> pixels;   // width x height
    std::vector<uint8_t> palette;  // 256 x (red, green, blue)
};

struct FakeClip {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<FakeClipFrame> frames;
    // The count the clip claims; -1: the frames held.
    int32_t frameCount = -1;
    // The frame whose decoding fails; -1: none.
    int32_t failAt = -1;
    // Sound handed out with each frame, in this format.
    platform::AudioFormat soundFormat;
    std::vector<uint8_t> soundPerFrame;
};

// frames frames of width x height: frame k's pixel (x, y) is (x + y + k) &
// 0xFF; colour c is (c, 255 - c, k >= paletteChangeAt ? 7 : 0) (-1: one
// palette throughout).
FakeClip MakeFakeClip(int32_t width, int32_t height, int frames, int paletteChangeAt = -1);

class FakeVideoLibrary final : public platform::VideoLibrary {
public:
    bool available = true;

    // The clip opened by a path whose last part is name.
    void AddClip(const std::string& name, FakeClip clip) { clips_[name] = std::move(clip); }
    // Names opened so far (their last part), found or not.
    const std::vector<std::string>& Opened() const { return opened_; }
    // Frames read from sources so far.
    int FramesRead() const { return framesRead_; }

    bool Available() override { return available; }
    std::unique_ptr<platform::ClipSource> Open(const std::string& path) override;

private:
    friend class FakeClipSource;
    std::map<std::string, FakeClip> clips_;
    std::vector<std::string> opened_;
    int framesRead_ = 0;
};

// Installs a fake library for its lifetime.
class ScopedFakeVideo {
public:
    ScopedFakeVideo() { platform::SetVideoLibrary(&library); }
    ~ScopedFakeVideo() { platform::SetVideoLibrary(nullptr); }
    ScopedFakeVideo(const ScopedFakeVideo&) = delete;
    ScopedFakeVideo& operator=(const ScopedFakeVideo&) = delete;
    FakeVideoLibrary library;
};

}  // namespace testkit
