#include "platform/video_clip.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// Changed rectangles are found in bands of this many rows: each band gives
// the columns that changed in any of its rows, and bands of the same columns
// that follow each other make one rectangle.
constexpr int32_t kBandRows = 16;

VoiceMixer* g_soundMixer = nullptr;

// The first column from the left where the rows differ; n when none.
int32_t FirstDifference(const uint8_t* a, const uint8_t* b, int32_t n) {
    int32_t x = 0;
    for (; x + 8 <= n; x += 8) {
        uint64_t wa;
        uint64_t wb;
        std::memcpy(&wa, a + x, 8);
        std::memcpy(&wb, b + x, 8);
        if (wa != wb) break;
    }
    while (x < n && a[x] == b[x]) ++x;
    return x;
}

// The last column where the rows differ; the rows are known to differ.
int32_t LastDifference(const uint8_t* a, const uint8_t* b, int32_t n) {
    int32_t x = n;
    for (; x - 8 >= 0; x -= 8) {
        uint64_t wa;
        uint64_t wb;
        std::memcpy(&wa, a + x - 8, 8);
        std::memcpy(&wb, b + x - 8, 8);
        if (wa != wb) break;
    }
    while (x > 0 && a[x - 1] == b[x - 1]) --x;
    return x - 1;
}

}  // namespace

void RouteClipSoundTo(VoiceMixer* mixer) {
    g_soundMixer = mixer;
}

VoiceMixer* ClipSoundRoute() {
    return g_soundMixer;
}

VideoClip::VideoClip(std::unique_ptr<ClipSource> source) : source_(std::move(source)) {
    width_ = source_->Width();
    height_ = source_->Height();
    frameCount_ = source_->FrameCount();
    soundMixer_ = g_soundMixer;
}

VideoClip::~VideoClip() {
    if (soundMixer_ && voice_) soundMixer_->DestroyVoice(voice_);
    // The source (and its decoding thread) goes before the frames it fills.
    source_.reset();
}

bool VideoClip::Fetch() {
    if (fetched_) return !fetchFailed_;
    fetched_ = true;
    std::swap(previous_, frame_);
    std::memcpy(previousPalette_, palette_, sizeof palette_);
    fetchFailed_ = current_ >= frameCount_ || !source_->ReadFrame(frame_, palette_) ||
                   frame_.size() != static_cast<size_t>(width_) * static_cast<size_t>(height_);
    if (fetchFailed_) return false;
    newPalette_ = current_ == 0 || std::memcmp(palette_, previousPalette_, sizeof palette_) != 0;
    return true;
}

bool VideoClip::NewPalette() {
    return Fetch() && newPalette_;
}

const uint8_t* VideoClip::Palette() {
    Fetch();
    return palette_;
}

void VideoClip::ToBuffer(uint8_t* pixels, int32_t pitch, int32_t width, int32_t height) {
    target_ = pixels;
    pitch_ = pitch;
    targetWidth_ = width;
    targetHeight_ = height;
}

bool VideoClip::DoFrame() {
    rects_.clear();
    nextRect_ = 0;
    if (!Fetch()) return false;
    PassSoundOn();
    const int32_t w = std::clamp(targetWidth_, 0, width_);
    const int32_t h = std::clamp(targetHeight_, 0, height_);
    if (!target_ || w == 0 || h == 0) return true;
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(target_ + static_cast<ptrdiff_t>(y) * pitch_,
                    frame_.data() + static_cast<size_t>(y) * width_, static_cast<size_t>(w));
    FindChangedRects(w, h);
    hasPrevious_ = true;
    return true;
}

void VideoClip::FindChangedRects(int32_t w, int32_t h) {
    // The first frame shown changes all of its part of the buffer.
    if (!hasPrevious_ || previous_.size() != frame_.size()) {
        rects_.push_back({0, 0, w, h});
        return;
    }
    for (int32_t top = 0; top < h; top += kBandRows) {
        const int32_t bottom = std::min(top + kBandRows, h);
        int32_t left = w;
        int32_t right = -1;
        for (int32_t y = top; y < bottom; ++y) {
            const uint8_t* a = frame_.data() + static_cast<size_t>(y) * width_;
            const uint8_t* b = previous_.data() + static_cast<size_t>(y) * width_;
            if (std::memcmp(a, b, static_cast<size_t>(w)) == 0) continue;
            left = std::min(left, FirstDifference(a, b, w));
            right = std::max(right, LastDifference(a, b, w));
        }
        if (right < 0) continue;
        ClipRect band{left, top, right - left + 1, bottom - top};
        ClipRect* last = rects_.empty() ? nullptr : &rects_.back();
        if (last && last->x == band.x && last->width == band.width && last->y + last->height == band.y) {
            last->height += band.height;
        } else {
            rects_.push_back(band);
        }
    }
}

bool VideoClip::NextChangedRect(ClipRect* rect) {
    if (nextRect_ >= rects_.size()) return false;
    *rect = rects_[nextRect_++];
    return true;
}

void VideoClip::NextFrame() {
    ++current_;
    fetched_ = false;
}

// The sound that came with the frames goes to the end of the clip's voice,
// which plays on (or starts again where it ran dry).
void VideoClip::PassSoundOn() {
    AudioFormat format;
    sound_.clear();
    if (!source_->TakeSound(&format, sound_) || !soundMixer_ || sound_.empty()) return;
    if (!voice_) {
        voice_ = soundMixer_->CreateVoice(format, sound_.data(), sound_.size());
        if (!voice_) {
            soundMixer_ = nullptr;  // a format the mixer cannot take: the clip stays silent
            return;
        }
    } else {
        soundMixer_->AppendData(voice_, sound_.data(), sound_.size());
    }
    if (!soundMixer_->IsPlaying(voice_)) soundMixer_->Play(voice_, false);
}

namespace {

VideoLibrary* g_library = nullptr;

}  // namespace

VideoLibrary& GetVideoLibrary() {
    return g_library ? *g_library : LibavVideoLibrary();
}

void SetVideoLibrary(VideoLibrary* library) {
    g_library = library;
}

std::unique_ptr<VideoClip> OpenVideoClip(const std::string& path) {
    VideoLibrary& library = GetVideoLibrary();
    if (!library.Available()) return nullptr;
    std::unique_ptr<ClipSource> source = library.Open(path);
    if (!source) return nullptr;
    return std::make_unique<VideoClip>(std::move(source));
}

}  // namespace platform
