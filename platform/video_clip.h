// Video clips: the player the video playback talks to, shaped like the video
// library it stands in for. A clip is opened from a file, shows one frame per
// call in order into an 8-bit buffer of the caller's (cut to that buffer),
// reports its palette when it differs from the previous frame's and the
// rectangles that changed since the previous frame, and hands its sound to the
// mixer it was routed to.
//
// The frames come from a source: the real one decodes the file with
// libavformat and libavcodec on a thread of its own, one frame ahead of the
// caller; tests install a library of fake sources. libav's libraries are
// loaded when the first clip opens, not at the start.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/voice_mixer.h"

namespace platform {

class DirectSound;

inline constexpr int kClipPaletteBytes = 768;

struct ClipRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const ClipRect&) const = default;
};

// The decoded frames of one clip, in order.
class ClipSource {
public:
    virtual ~ClipSource() = default;
    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    virtual int32_t FrameCount() const = 0;
    // The next frame: its pixels (width x height bytes, rows width apart)
    // replace those of pixels, and its 256 colours (red, green, blue) fill
    // palette. False on a decoding error or when no frame is left.
    virtual bool ReadFrame(std::vector<uint8_t>& pixels, uint8_t* palette) = 0;
    // The sound decoded so far that was not taken yet, appended to out; false
    // when the clip has no sound. Its format stays the same for the clip.
    virtual bool TakeSound(AudioFormat* format, std::vector<uint8_t>& out) { return false; }
};

// Where the sound of clips opened from now on goes: nowhere (nullptr), or a
// voice of a mixer.
void RouteClipSoundTo(VoiceMixer* mixer);
VoiceMixer* ClipSoundRoute();

class VideoClip {
public:
    explicit VideoClip(std::unique_ptr<ClipSource> source);
    ~VideoClip();
    VideoClip(const VideoClip&) = delete;
    VideoClip& operator=(const VideoClip&) = delete;

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t FrameCount() const { return frameCount_; }
    // The frame that the next DoFrame shows, 0 first.
    int32_t CurrentFrame() const { return current_; }

    // Whether the current frame's colours differ from those of the frame
    // before it (always for frame 0), and the colours.
    bool NewPalette();
    const uint8_t* Palette();

    // The buffer the next frames go to: rows pitch bytes apart, of which the
    // frame fills at most width x height.
    void ToBuffer(uint8_t* pixels, int32_t pitch, int32_t width, int32_t height);
    // Copies the current frame into the buffer and finds what changed since
    // the previous frame; false when the frame could not be decoded.
    bool DoFrame();
    // The next rectangle that the last DoFrame changed, inside the part that
    // reached the buffer; false when there is none left.
    bool NextChangedRect(ClipRect* rect);
    // Moves on to the next frame.
    void NextFrame();

private:
    bool Fetch();
    void FindChangedRects(int32_t width, int32_t height);
    void PassSoundOn();

    std::unique_ptr<ClipSource> source_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t frameCount_ = 0;
    int32_t current_ = 0;
    bool fetched_ = false;
    bool fetchFailed_ = false;
    bool newPalette_ = false;
    bool hasPrevious_ = false;
    std::vector<uint8_t> frame_;
    std::vector<uint8_t> previous_;
    uint8_t palette_[kClipPaletteBytes] = {};
    uint8_t previousPalette_[kClipPaletteBytes] = {};

    uint8_t* target_ = nullptr;
    int32_t pitch_ = 0;
    int32_t targetWidth_ = 0;
    int32_t targetHeight_ = 0;

    std::vector<ClipRect> rects_;
    size_t nextRect_ = 0;

    VoiceMixer* soundMixer_ = nullptr;
    VoiceId voice_ = 0;
    std::vector<uint8_t> sound_;
};

// What opens clips: the libav library, or a fake of the tests.
class VideoLibrary {
public:
    virtual ~VideoLibrary() = default;
    // Whether clips can be played at all.
    virtual bool Available() = 0;
    // The clip's source; nullptr when the file is missing or cannot be read
    // as a clip of 8-bit frames with a palette.
    virtual std::unique_ptr<ClipSource> Open(const std::string& path) = 0;
};

// The library over libavformat and libavcodec: it opens any clip whose video
// libav decodes into 8-bit frames with a palette. The first clip loads libav's
// libraries; it is available until that load fails (a library or a function
// is missing, or the Smacker decoders and demuxer are not there), and no clip
// opens after such a failure.
VideoLibrary& LibavVideoLibrary();

// The library in use; SetVideoLibrary(nullptr) goes back to libav's.
VideoLibrary& GetVideoLibrary();
void SetVideoLibrary(VideoLibrary* library);

// Opens a clip through the library in use; nullptr when it cannot.
std::unique_ptr<VideoClip> OpenVideoClip(const std::string& path);

// Loads libav's libraries if that was not tried yet; whether they are loaded
// with the Smacker video and audio decoders and "smk" demuxer.
bool LibavHasSmackerDecoders();

// The file names libav's libraries are loaded by: by default the sonames of
// the versions whose headers the back end was built with. Tests name a
// missing library to see a failed load; naming them (with no clip open)
// forgets the outcome of the last load, so that the next clip loads again.
struct LibavLibraryNames {
    std::string util;
    std::string codec;
    std::string format;
};
LibavLibraryNames InstalledLibavLibraryNames();
void SetLibavLibraryNames(const LibavLibraryNames& names);

}  // namespace platform
