// Video playback: one clip at a time, one frame per engine frame, into screen
// 0's pixel buffer (in front of everything), its background buffer (as the
// room background) or an image. The clip's palette becomes the game palette
// whenever it changes, the changed areas of the screen are marked for the
// display, and the clip closes itself after its last frame. Without the video
// library there is no video: every call is a no-op and OpenVideo answers -1.
#pragma once

#include <cstdint>

// Clip flags of OpenVideo.
inline constexpr int32_t kVideoToScreen = 1;      // screen 0's pixel buffer
inline constexpr int32_t kVideoToImage = 2;       // an image made for the clip
inline constexpr int32_t kVideoDefaultFlags = 4;  // no target flag: the background
inline constexpr int32_t kVideoNoExtraFlag = 16;  // open without the extra open flag

// Target modes.
inline constexpr int32_t kVideoModeScreen = 1;
inline constexpr int32_t kVideoModeImage = 2;
inline constexpr int32_t kVideoModeBackground = 3;

// Platform start: finds the video library and routes clip sound to the sound
// back end that can take it. True always: without the library there is no video.
bool LoadSmackerLibrary();
// Platform shutdown: closes the clip and forgets the library.
void UnloadSmackerLibrary();

// The library is there (the reset keeps it in system variable 118).
bool IsVideoAvailable();
// The library is there and a clip is open.
bool IsVideoPlaying();

// Closes an open clip and opens the file: 0, or -1 without the library or
// when the file cannot be played (nothing else changes then).
int32_t OpenVideo(const char* name, int32_t flags, int32_t image);
void CloseVideo();
// One frame of the open clip.
void UpdateVideo();
// The idle pass's wait for the clip: nothing to wait for here.
void VideoWait();

// Queries, 0 without the library or a clip; the frame number is -1 without
// a clip.
int32_t GetVideoFrame();
int32_t GetVideoFrameCount();
int32_t GetVideoImage();
int32_t GetVideoWidth();
int32_t GetVideoHeight();
// The library's summary of the clip: nothing of it is kept here, every item
// answers 0.
int32_t GetVideoSummaryItem(int32_t ignored, int32_t item);

// The target mode of the open clip, 0 without one (tests).
int32_t GetVideoMode();

// Forgets the clip and the library (tests).
void ResetVideo();
