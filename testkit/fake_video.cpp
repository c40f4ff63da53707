/*
 * Open strips the path to its last part, records that name, and hands out a FakeClipSource holding
 * its own copy of the named clip. Each source reads frames in order, counting every read in the
 * library. The clip's per-frame sound builds up until TakeSound hands it out.
 */
#include "testkit/fake_video.h"

namespace testkit {

FakeClip MakeFakeClip(int32_t width, int32_t height, int frames, int paletteChangeAt) {
    FakeClip clip;
    clip.width = width;
    clip.height = height;
    for (int k = 0; k < frames; ++k) {
        FakeClipFrame f;
        // The uint8_t cast wraps the value: x 200, y 50, k 10 gives 260, stored as 4.
        f.pixels.resize(static_cast<size_t>(width) * height);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                f.pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(x + y + k);
        f.palette.resize(platform::kClipPaletteBytes);
        for (int c = 0; c < 256; ++c) {
            f.palette[3 * c] = static_cast<uint8_t>(c);
            f.palette[3 * c + 1] = static_cast<uint8_t>(255 - c);
            // Blue is 7 from frame paletteChangeAt onwards; with -1 it stays 0 in every frame.
            f.palette[3 * c + 2] = paletteChangeAt >= 0 && k >= paletteChangeAt ? 7 : 0;
        }
        clip.frames.push_back(std::move(f));
    }
    return clip;
}

class FakeClipSource final : public platform::ClipSource {
public:
    FakeClipSource(FakeVideoLibrary* library, const FakeClip& clip) : library_(library), clip_(clip) {}

    int32_t Width() const override { return clip_.width; }
    int32_t Height() const override { return clip_.height; }
    int32_t FrameCount() const override {
        return clip_.frameCount >= 0 ? clip_.frameCount : static_cast<int32_t>(clip_.frames.size());
    }
    bool ReadFrame(std::vector<uint8_t>& pixels, uint8_t* palette) override {
        const int32_t n = next_++;
        ++library_->framesRead_;
        // failAt fails only that one read, while next_ still advances, so the following read
        // returns the next frame. Reads past the held frames fail even when frameCount claims
        // more. Failed reads count in framesRead_ too.
        if (n == clip_.failAt || n >= static_cast<int32_t>(clip_.frames.size())) return false;
        pixels = clip_.frames[n].pixels;
        // The palette buffer must hold as many bytes as the frame's palette, which is
        // kClipPaletteBytes for MakeFakeClip frames.
        std::copy(clip_.frames[n].palette.begin(), clip_.frames[n].palette.end(), palette);
        sound_.insert(sound_.end(), clip_.soundPerFrame.begin(), clip_.soundPerFrame.end());
        return true;
    }
    bool TakeSound(platform::AudioFormat* format, std::vector<uint8_t>& out) override {
        // A clip without per-frame sound reports none and leaves format untouched.
        if (clip_.soundPerFrame.empty()) return false;
        *format = clip_.soundFormat;
        out.insert(out.end(), sound_.begin(), sound_.end());
        sound_.clear();
        return true;
    }

private:
    FakeVideoLibrary* library_;
    FakeClip clip_;
    int32_t next_ = 0;
    std::vector<uint8_t> sound_;
};

std::unique_ptr<platform::ClipSource> FakeVideoLibrary::Open(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    opened_.push_back(name);
    auto it = clips_.find(name);
    if (it == clips_.end()) return nullptr;
    return std::make_unique<FakeClipSource>(this, it->second);
}

}  // namespace testkit
