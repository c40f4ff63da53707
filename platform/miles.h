// The quick interface of the outside audio library that sound back end 3
// talks to, and its stand-in on the voice mixer: a handle is a voice loaded
// from a RIFF WAVE image in memory, of PCM samples or of IMA ADPCM, Microsoft
// ADPCM, mu-law, A-law or MP3 data, which libavcodec decodes into the voice's
// PCM as the handle is loaded.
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

// The WAVE format tags of the compressed data that the stand-in decodes (PCM
// is 1, kWaveFormatPcm).
inline constexpr uint16_t kWaveFormatMsAdpcm = 0x0002;
inline constexpr uint16_t kWaveFormatALaw = 0x0006;
inline constexpr uint16_t kWaveFormatMuLaw = 0x0007;
inline constexpr uint16_t kWaveFormatImaAdpcm = 0x0011;
inline constexpr uint16_t kWaveFormatMp3 = 0x0055;

// A RIFF WAVE image's "fmt " chunk as it stands, and where its codec's extra
// bytes (those after the chunk's extra size field, at most that many) and its
// "data" chunk lie in the image.
struct WaveContainer {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t blockAlign = 0;
    uint16_t bits = 0;
    size_t extraOffset = 0;
    size_t extraSize = 0;
    size_t dataOffset = 0;
    size_t dataSize = 0;
};
// Reads the chunks of a RIFF WAVE image of size bytes; false unless it has a
// "fmt " chunk of at least 16 bytes and a "data" chunk, and every chunk lies
// inside the image. The format's fields are not checked.
bool ReadWaveContainer(const uint8_t* image, size_t size, WaveContainer* wave);

// A sound decoded from a compressed WAVE image: 16-bit PCM and its format.
struct DecodedWave {
    AudioFormat format;
    std::vector<uint8_t> pcm;
};
// The most PCM bytes that the memory loader lets a compressed image of size
// bytes decode to: beyond what any of the codecs makes of real data (MP3 at
// its lowest bit rates about 100 times its size), and never more than about
// twenty-five minutes of 44100 Hz 16-bit stereo.
size_t MaxDecodedWaveBytes(size_t imageSize);
// Decodes a RIFF WAVE image of IMA ADPCM, Microsoft ADPCM, mu-law, A-law or
// MP3 data with libavcodec into 16-bit PCM of its rate and 1 or 2 channels.
// False (out untouched) when the image is none of these, libavcodec cannot be
// loaded or refuses the format, a packet does not decode, nothing decodes,
// the stream changes its format midway or its PCM would pass maxBytes.
bool DecodeCompressedWave(const uint8_t* image, size_t size, size_t maxBytes, DecodedWave* out);

}  // namespace platform
