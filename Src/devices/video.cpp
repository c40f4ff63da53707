#include "devices/video.h"

#include <memory>

#include "core/build_profile.h"
#include "core/error_report.h"
#include "devices/sound_out/direct_sound_backend.h"
#include "devices/sound_out/miles_backend.h"
#include "gfx/palettes.h"
#include "gfx/virtual_screens.h"
#include "gfx/wiz_capture.h"
#include "gfx/wiz_queries.h"
#include "platform/direct_sound.h"
#include "platform/miles.h"
#include "platform/video_clip.h"
#include "platform/win_path.h"

namespace {

// Parts of the image a clip plays into: palette, hot spot and remap table.
constexpr int32_t kClipImageParts = kRawWizPalette | kRawWizSpot | kRawWizRemap;
constexpr int32_t kClipImageBits = 8;

struct VideoState {
    bool loaded = false;
    std::unique_ptr<platform::VideoClip> clip;
    int32_t flags = 0;
    int32_t mode = 0;
    int32_t image = 0;
    int32_t width = 0;
    int32_t height = 0;
};

VideoState g_video;

// Where the next frame goes, looked up afresh before every frame: the
// buffers and the image may have moved since the last one.
void SetVideoTarget() {
    uint8_t* pixels = nullptr;
    int32_t pitch = 0;
    int32_t width = 0;
    int32_t height = 0;
    if (g_video.mode == kVideoModeImage) {
        BitmapRef bitmap{};
        if (!GetWizRawBitmap(g_video.image, 0, bitmap))
            DRISKERROR("Unable to get raw image %d state %d for write", g_video.image, 0);
        if (bitmap.width != g_video.width || bitmap.height != g_video.height)
            DRISKERROR("Canvas size mismatch (%-4d,%4d) vs (%-4d,%4d)", bitmap.width, bitmap.height,
                       g_video.width, g_video.height);
        pixels = bitmap.pixels;
        pitch = bitmap.width;
        width = bitmap.width;
        height = bitmap.height;
    } else {
        SetCurrentVirtScreen(0);
        const VirtualScreen& screen = GetVirtualScreen(0);
        uint8_t* buffer = g_video.mode == kVideoModeScreen ? ScreenPixels(0) : ScreenBackground(0);
        // The band's width and height from the visible area on: a clip
        // larger than the band is cut to it.
        if (buffer) {
            pixels = buffer + screen.xOffset;
            pitch = kBufferPitch;
            width = static_cast<int32_t>(screen.width);
            height = static_cast<int32_t>(screen.height);
        }
    }
    g_video.clip->ToBuffer(pixels, pitch, width, height);
}

}  // namespace

bool LoadSmackerLibrary() {
    g_video.loaded = Build().hasVideo && platform::GetVideoLibrary().Available();
    if (!g_video.loaded) return true;
    // Clip sound goes to the outside audio library's driver or to the
    // DirectSound object, as a voice of their mixer; the own mixer gets none.
    platform::VoiceMixer* mixer = nullptr;
    if (void* driver = miles::GetMilesDigitalDriver()) {
        mixer = platform::MilesDriverMixer(driver);
    } else if (platform::DirectSound* object = dsound::GetDirectSoundObject()) {
        mixer = platform::DirectSoundMixer(object);
    }
    platform::RouteClipSoundTo(mixer);
    return true;
}

void UnloadSmackerLibrary() {
    CloseVideo();
    g_video.loaded = false;
    platform::RouteClipSoundTo(nullptr);
}

bool IsVideoAvailable() {
    return g_video.loaded;
}

bool IsVideoPlaying() {
    return g_video.loaded && g_video.clip != nullptr;
}

int32_t OpenVideo(const char* name, int32_t flags, int32_t image) {
    if (!g_video.loaded) return -1;
    CloseVideo();
    // The open flags (kVideoNoExtraFlag) ask the library for buffering that
    // the player here does not have.
    g_video.clip = platform::OpenVideoClip(platform::HostPath(name ? name : ""));
    if (!g_video.clip) return -1;
    g_video.width = g_video.clip->Width();
    g_video.height = g_video.clip->Height();
    g_video.flags = flags;
    g_video.image = image;
    if (flags & kVideoToImage) {
        CreateRawWizImage(image, g_video.width, g_video.height, kClipImageParts, kClipImageBits, nullptr);
        g_video.mode = kVideoModeImage;
    } else {
        g_video.mode = (flags & kVideoToScreen) ? kVideoModeScreen : kVideoModeBackground;
    }
    return 0;
}

void CloseVideo() {
    g_video.clip.reset();
    g_video.mode = 0;
}

void UpdateVideo() {
    if (!IsVideoPlaying()) return;
    platform::VideoClip& clip = *g_video.clip;
    SetVideoTarget();
    if (clip.NewPalette()) SetPaletteColors(clip.Palette(), kPaletteColours);
    // A frame that cannot be decoded ends the clip.
    if (!clip.DoFrame()) {
        CloseVideo();
        return;
    }
    // A changed area of the screen or of its background is marked dirty, so
    // that the frame copies it and redraws what stands on it. (Restoring the
    // background over it, as the pixel buffer's changes once were marked,
    // would cover the frame just shown.)
    if (g_video.mode != kVideoModeImage) {
        platform::ClipRect r;
        while (clip.NextChangedRect(&r)) MarkDirtyRect(0, r.x, r.x + r.width - 1, r.y, r.y + r.height, 0);
    }
    // After its last frame the clip ends by itself.
    if (clip.CurrentFrame() != clip.FrameCount() - 1) {
        clip.NextFrame();
    } else {
        CloseVideo();
    }
}

void VideoWait() {}

int32_t GetVideoFrame() {
    if (!g_video.loaded) return 0;
    return g_video.clip ? g_video.clip->CurrentFrame() : -1;
}

int32_t GetVideoFrameCount() {
    return IsVideoPlaying() ? g_video.clip->FrameCount() : 0;
}

int32_t GetVideoImage() {
    return IsVideoPlaying() ? g_video.image : 0;
}

int32_t GetVideoWidth() {
    return IsVideoPlaying() ? g_video.width : 0;
}

int32_t GetVideoHeight() {
    return IsVideoPlaying() ? g_video.height : 0;
}

int32_t GetVideoSummaryItem(int32_t, int32_t) {
    return 0;
}

int32_t GetVideoMode() {
    return g_video.mode;
}

void ResetVideo() {
    g_video.clip.reset();
    g_video = VideoState{};
    platform::RouteClipSoundTo(nullptr);
}
