// The DirectSound interface the sound back end talks to, and its stand-in on
// the voice mixer: each secondary buffer is a voice holding a copy of the
// buffer's bytes. Volume, pan and frequency controls are accepted and unused.
#pragma once

#include <cstdint>
#include <memory>

namespace platform {

class VoiceMixer;

using DsResult = int32_t;
inline constexpr DsResult kDsOk = 0;
inline constexpr DsResult kDsErrGeneric = static_cast<DsResult>(0x80004005u);
inline constexpr DsResult kDsErrInvalidParam = static_cast<DsResult>(0x80070057u);
inline constexpr DsResult kDsErrBufferLost = static_cast<DsResult>(0x88780096u);

inline constexpr uint32_t kDsSclNormal = 1;
inline constexpr uint32_t kDsbPlayLooping = 1;
inline constexpr uint32_t kDsbLockEntireBuffer = 2;
inline constexpr uint32_t kDsbStatusPlaying = 1;
inline constexpr uint32_t kDsbStatusBufferLost = 2;
inline constexpr uint32_t kDsbStatusLooping = 4;
inline constexpr uint16_t kWaveFormatPcm = 1;

// The stored wave format (18 bytes on disk, little-endian).
struct WaveFormatEx {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t cbSize = 0;
};
inline constexpr uint32_t kWaveFormatExBytes = 18;
// Reads the 18 stored bytes.
WaveFormatEx ReadWaveFormatEx(const uint8_t* bytes);

struct DsBufferDesc {
    uint32_t size = 0;
    uint32_t flags = 0;
    uint32_t bufferBytes = 0;
    uint32_t reserved = 0;
    const WaveFormatEx* format = nullptr;
};

class DirectSoundBuffer {
public:
    virtual DsResult Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
                          uint32_t* bytes2, uint32_t flags) = 0;
    virtual DsResult Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) = 0;
    virtual DsResult SetCurrentPosition(uint32_t position) = 0;
    virtual DsResult Play(uint32_t reserved, uint32_t priority, uint32_t flags) = 0;
    virtual DsResult Stop() = 0;
    virtual DsResult GetStatus(uint32_t* status) = 0;
    virtual DsResult GetCurrentPosition(uint32_t* play, uint32_t* write) = 0;
    virtual DsResult Restore() = 0;
    // Drops the caller's reference; the last one frees the buffer.
    virtual uint32_t Release() = 0;

protected:
    virtual ~DirectSoundBuffer() = default;
};

class DirectSound {
public:
    virtual DsResult SetCooperativeLevel(void* window, uint32_t level) = 0;
    virtual DsResult CreateSoundBuffer(const DsBufferDesc* desc, DirectSoundBuffer** buffer, void* outer) = 0;
    virtual uint32_t Release() = 0;

protected:
    virtual ~DirectSound() = default;
};

class VoiceMixer;
// The stand-in object's mixer (the video library plays clip sound on it);
// nullptr for any other object.
VoiceMixer* DirectSoundMixer(DirectSound* object);

// The module's entry "DirectSoundCreate".
using DirectSoundCreateFn = DsResult (*)(const void* device, DirectSound** out, void* outer);

// The stand-in object over a mixer of the caller's, as the stand-in's
// "DirectSoundCreate" makes it over the device's mixer: benchmarks and tests
// call the mixer's Render themselves.
DirectSound* NewStandInDirectSound(std::unique_ptr<VoiceMixer> mixer);

}  // namespace platform
