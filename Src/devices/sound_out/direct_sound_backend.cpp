#include "devices/sound_out/direct_sound_backend.h"

#include <algorithm>
#include <cstring>

#include "core/byte_order.h"
#include "devices/sound_out/library_backend.h"
#include "platform/sound_module.h"
#include "sound/sound_layer.h"
#include "store/block_finder.h"
#include "store/globs.h"
#include "system/settings.h"

namespace dsound {

namespace {

using sound_out::kEndFinished;
using sound_out::kEndLost;
using sound_out::kEndStopped;

constexpr int kChannels = sound_out::kLibraryChannels;
constexpr uint32_t kWFEX = MakeId("WFEX");
constexpr uint32_t kSDAT = MakeId("SDAT");
constexpr uint32_t kXDAT = MakeId("XDAT");
constexpr uint32_t kXSOU = MakeId("XSOU");
constexpr uint32_t kDescSize = 36;
// Frequency, pan and volume control, sticky focus.
constexpr uint32_t kBufferFlags = 0x40E0;

struct Channel {
    platform::DirectSoundBuffer* buffer = nullptr;
    uint32_t savedPosition = 0;
    uint32_t playFlags = 0;
    uint32_t dataStart = 0;
    int globType = 0;
    int globNumber = 0;
};

struct State {
    const platform::SoundModule* library = nullptr;
    platform::DirectSound* object = nullptr;
    Channel channels[kChannels];
    sound_out::LibraryRun run;
};

State g_directSound;

// The end of the sound's samples in the glob: the end of its "SDAT" (or
// "XDAT") block when that block holds the data start, else the glob's end.
// Nothing after the samples is copied into a buffer.
uint32_t SamplesEnd(uint8_t* glob, uint32_t dataStart) {
    const uint32_t globSize = BlockSize(glob);
    const uint8_t* data = FindBlockHook(BlockId(glob) == kXSOU ? kXDAT : kSDAT, glob);
    if (!data) return globSize;
    const auto begin = static_cast<uint32_t>(data - glob);
    const uint32_t end = begin + BlockSize(data);
    return dataStart >= begin && end <= globSize ? end : globSize;
}

// Frees the channel's buffer, stopped first.
void FreeChannel(Channel& c) {
    c.buffer->Stop();
    c.buffer->Release();
    c = Channel{};
}

// Frees the channel's buffer and reports its end.
void EndChannel(int channel, int type) {
    FreeChannel(g_directSound.channels[channel]);
    SoundChannelEnded(type, channel);
}

void LoseChannel(int channel) {
    g_directSound.channels[channel].buffer->Restore();
    EndChannel(channel, kEndLost);
}

// Every buffer stops at its place, which is kept for the resume.
void StopAllBuffers() {
    for (Channel& c : g_directSound.channels) {
        if (!c.buffer) continue;
        c.buffer->GetCurrentPosition(&c.savedPosition, nullptr);
        c.buffer->Stop();
    }
}

// Every buffer plays on from its kept place; one that was lost ends.
void ResumeAllBuffers() {
    for (int i = 0; i < kChannels; ++i) {
        Channel& c = g_directSound.channels[i];
        if (!c.buffer) continue;
        c.buffer->SetCurrentPosition(c.savedPosition);
        if (c.buffer->Play(0, 0, c.playFlags) == platform::kDsErrBufferLost) LoseChannel(i);
    }
}

// Buffers that were lost or stopped playing end.
void CheckBuffers() {
    for (int c = 0; c < kChannels; ++c) {
        platform::DirectSoundBuffer* buffer = g_directSound.channels[c].buffer;
        uint32_t status = 0;
        if (!buffer || buffer->GetStatus(&status) != platform::kDsOk) continue;
        if (status & platform::kDsbStatusBufferLost)
            LoseChannel(c);
        else if (!(status & platform::kDsbStatusPlaying))
            EndChannel(c, kEndFinished);
    }
}

sound_out::StartStopBackEnd<dsound::StartChannel, dsound::StopChannel, dsound::ServiceSound> g_backEnd;

}  // namespace

int LoadDirectSound() {
    // The library stays "loaded" for the rest of the process, also after a
    // failure; no file is ever opened for it.
    g_directSound.library = platform::LoadSoundModule(GetIniString("DSoundDLLPath", "DSOUND.DLL"));
    if (!g_directSound.library) return 0;
    auto create = reinterpret_cast<platform::DirectSoundCreateFn>(g_directSound.library->Find("DirectSoundCreate"));
    if (!create) return 0;
    platform::DirectSound* object = nullptr;
    if (create(nullptr, &object, nullptr) != platform::kDsOk || !object) return 0;
    if (object->SetCooperativeLevel(nullptr, platform::kDsSclNormal) != platform::kDsOk) {
        for (int c = 0; c < kChannels; ++c)
            if (g_directSound.channels[c].buffer) EndChannel(c, kEndStopped);
        object->Release();
        return 0;
    }
    g_directSound.object = object;
    return 1;
}

int StartChannel(const SoundChannelStart& s) {
    if (s.channel < 0 || s.channel >= kChannels || !g_directSound.object) return 0;
    if (g_directSound.channels[s.channel].buffer) EndChannel(s.channel, kEndStopped);
    uint8_t* glob = GetGlobAddr(s.globType, s.globNumber);
    if (!glob) return 0;

    platform::WaveFormatEx format;
    const uint8_t* wfex = FindBlockHook(kWFEX, glob);
    if (wfex && BlockSize(wfex) >= kBlockHeaderSize + platform::kWaveFormatExBytes) {
        format = platform::ReadWaveFormatEx(wfex + kBlockHeaderSize);
    } else {
        // No usable stored format (a "WFEX" too short to hold one is
        // ignored): PCM as the sound's header gives it.
        format.formatTag = platform::kWaveFormatPcm;
        format.channels = static_cast<uint16_t>(s.channelCount);
        format.samplesPerSec = s.rate;
        format.bitsPerSample = static_cast<uint16_t>(s.bits);
        format.blockAlign = static_cast<uint16_t>(s.bits / 8 * s.channelCount);
        format.avgBytesPerSec = format.blockAlign * s.rate;
    }
    // A block align of 0 would make an empty buffer; refuse it here.
    if (format.blockAlign == 0) return 0;

    platform::DsBufferDesc desc;
    desc.size = kDescSize;
    desc.flags = kBufferFlags;
    // An "XSOU" sound's length counts frames; a "DIGI" or "TALK" sound's
    // counts bytes already, whatever its frames hold, and its buffer is as
    // long as its whole frames.
    const uint64_t bufferBytes = BlockId(glob) == kXSOU
                                     ? uint64_t{s.length} * format.blockAlign
                                     : uint64_t{s.length} / format.blockAlign * format.blockAlign;
    desc.bufferBytes = static_cast<uint32_t>(std::min<uint64_t>(bufferBytes, UINT32_MAX));
    desc.format = &format;
    platform::DirectSoundBuffer* buffer = nullptr;
    if (g_directSound.object->CreateSoundBuffer(&desc, &buffer, nullptr) != platform::kDsOk || !buffer) return 0;

    void* part1 = nullptr;
    uint32_t bytes1 = 0;
    if (buffer->Lock(0, 0, &part1, &bytes1, nullptr, nullptr, platform::kDsbLockEntireBuffer) !=
        platform::kDsOk) {
        buffer->Release();
        return 0;
    }
    // Copy the samples that the glob holds after the data start; the rest
    // is silence.
    const uint32_t samplesEnd = SamplesEnd(glob, s.dataStart);
    const uint32_t held = s.dataStart < samplesEnd ? samplesEnd - s.dataStart : 0;
    const uint32_t copied = std::min(bytes1, held);
    if (copied) std::memcpy(part1, glob + s.dataStart, copied);
    std::memset(static_cast<uint8_t*>(part1) + copied, format.bitsPerSample == 8 ? 0x80 : 0, bytes1 - copied);
    if (buffer->Unlock(part1, bytes1, nullptr, 0) != platform::kDsOk) {
        buffer->Release();
        return 0;
    }

    Channel& c = g_directSound.channels[s.channel];
    c.buffer = buffer;
    c.savedPosition = 0;
    c.playFlags = (s.flags & kSoundOutLoop) ? platform::kDsbPlayLooping : 0;
    c.dataStart = s.dataStart;
    c.globType = s.globType;
    c.globNumber = s.globNumber;
    buffer->SetCurrentPosition(0);
    buffer->Play(0, 0, c.playFlags);
    return 1;
}

int StopChannel(int channel) {
    if (channel >= 0 && channel < kChannels && g_directSound.channels[channel].buffer) EndChannel(channel, kEndStopped);
    return 1;
}

void ServiceSound() {
    sound_out::ServiceLibrary(g_directSound.run, CheckBuffers);
}

int PauseSound(int pause) {
    return sound_out::PauseLibrary(g_directSound.run, pause, StopAllBuffers, ResumeAllBuffers);
}

void ShutdownSoundSystem() {
    if (!g_directSound.object) return;
    for (int c = 0; c < kChannels; ++c)
        if (g_directSound.channels[c].buffer) EndChannel(c, kEndStopped);
    g_directSound.object->Release();
    g_directSound.object = nullptr;
}

void ResetDirectSound() {
    for (Channel& c : g_directSound.channels)
        if (c.buffer) FreeChannel(c);
    if (g_directSound.object) g_directSound.object->Release();
    g_directSound = State{};
}

platform::DirectSound* GetDirectSoundObject() {
    return g_directSound.object;
}

SoundBackEnd& BackEnd() {
    return g_backEnd;
}

}  // namespace dsound
