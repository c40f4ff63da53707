// The quick interface of the outside audio library that sound back end 3
// talks to, and its stand-in on the voice mixer: a handle is a voice loaded
// from a RIFF WAVE image (PCM only) in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/voice_mixer.h"

namespace platform {

using MilesHandle = void*;

// A handle's status: playing, or done.
inline constexpr int32_t kMilesStatusDone = 2;
inline constexpr int32_t kMilesStatusPlaying = 3;

using AilQuickShutdownFn = void (*)();
using AilQuickUnloadFn = void (*)(MilesHandle handle);
using AilQuickHaltFn = void (*)(MilesHandle handle);
using AilQuickSetMsPositionFn = void (*)(MilesHandle handle, int32_t ms);
using AilQuickStatusFn = int32_t (*)(MilesHandle handle);
// Loop count 0 plays without end, 1 once.
using AilQuickPlayFn = int32_t (*)(MilesHandle handle, uint32_t loops);
using AilQuickMsPositionFn = int32_t (*)(MilesHandle handle);
using AilQuickLoadMemFn = MilesHandle (*)(const void* data, uint32_t size);
using AilQuickLoadFn = MilesHandle (*)(const char* fileName);
using AilQuickStartupFn = int32_t (*)(int32_t digital, int32_t midi, uint32_t rate, int32_t bits,
                                      int32_t channels);
using AilServeFn = void (*)();
using AilQuickHandlesFn = void (*)(void** digital, void** midi, void** dls);

// The stand-in's mixer when digital is the driver that its AIL_quick_handles
// gives (the video library plays clip sound on it); nullptr otherwise.
VoiceMixer* MilesDriverMixer(void* digital);

// The PCM data of a RIFF WAVE image: its format and where its samples lie.
struct WaveImage {
    AudioFormat format;
    size_t dataOffset = 0;
    size_t dataSize = 0;
};
// Reads a RIFF WAVE image of size bytes; false unless it is PCM with a valid
// format and every chunk lies inside the image.
bool ReadWaveImage(const uint8_t* image, size_t size, WaveImage* wave);

}  // namespace platform
