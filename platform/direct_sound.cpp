/*
 * Emulates a sound object and its secondary buffers on top of a VoiceMixer, and offers the create
 * function as the export of a sound module. CreateSoundBuffer checks a PCM format and makes a
 * buffer that owns its bytes; callers Lock to write into them, and each Unlock turns the bytes
 * into a fresh mixer voice, which Play, Stop and the position calls then drive. Buffers keep the
 * raw mixer pointer that the object owns.
 */
#include "platform/direct_sound.h"

#include <memory>
#include <vector>

#include "platform/sound_module.h"
#include "platform/voice_mixer.h"

namespace platform {

// Reads the 18-byte little-endian layout at fixed offsets; the caller must supply all 18 bytes.
// Example: bytes 0x44, 0xAC, 0, 0 at offset 4 give samplesPerSec 44100.
WaveFormatEx ReadWaveFormatEx(const uint8_t* b) {
    auto u16 = [&](int at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); };
    auto u32 = [&](int at) {
        return static_cast<uint32_t>(u16(at) | (static_cast<uint32_t>(u16(at + 2)) << 16));
    };
    WaveFormatEx f;
    f.formatTag = u16(0);
    f.channels = u16(2);
    f.samplesPerSec = u32(4);
    f.avgBytesPerSec = u32(8);
    f.blockAlign = u16(12);
    f.bitsPerSample = u16(14);
    f.cbSize = u16(16);
    return f;
}

namespace {

// A secondary buffer: its bytes, and a voice made from them at each unlock.
class StandInBuffer final : public DirectSoundBuffer {
public:
    // Starts as silence: unsigned 8-bit PCM centres on 0x80, wider samples on 0.
    StandInBuffer(VoiceMixer* mixer, const AudioFormat& format, uint32_t bytes)
        : mixer_(mixer), format_(format), bytes_(bytes, format.bits == 8 ? 0x80 : 0) {}

    // Hands out one contiguous region and never wraps, so part2 is always empty; a range past the
    // end is refused. Example: a 1000-byte buffer with offset 900 and 200 bytes fails, since 200 >
    // 1000 - 900. Comparing against size - offset avoids overflowing offset + bytes.
    DsResult Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
                  uint32_t* bytes2, uint32_t flags) override {
        if (!part1 || !bytes1) return kDsErrInvalidParam;
        if (flags & kDsbLockEntireBuffer) {
            offset = 0;
            bytes = static_cast<uint32_t>(bytes_.size());
        }
        if (offset > bytes_.size() || bytes > bytes_.size() - offset) return kDsErrInvalidParam;
        *part1 = bytes_.data() + offset;
        *bytes1 = bytes;
        if (part2) *part2 = nullptr;
        if (bytes2) *bytes2 = 0;
        return kDsOk;
    }
    // Each unlock builds a new voice from the current bytes and carries over the old voice's
    // position, playing and looping, so writes take effect mid-play.
    DsResult Unlock(void*, uint32_t, void*, uint32_t) override {
        const bool playing = voice_ && mixer_->IsPlaying(voice_);
        const bool loop = voice_ && mixer_->IsLooping(voice_);
        const uint32_t position = voice_ ? mixer_->Position(voice_) : 0;
        if (voice_) mixer_->DestroyVoice(voice_);
        voice_ = mixer_->CreateVoice(format_, bytes_.data(), bytes_.size());
        // The old voice is already destroyed here, so after a failure the buffer has no voice
        // until a later Unlock succeeds.
        if (!voice_) return kDsErrGeneric;
        mixer_->SetPosition(voice_, position);
        if (playing) mixer_->Play(voice_, loop);
        return kDsOk;
    }
    DsResult SetCurrentPosition(uint32_t position) override {
        if (voice_) mixer_->SetPosition(voice_, position);
        return kDsOk;
    }
    // Before the first Unlock there is no voice, so Play fails while Stop and SetCurrentPosition
    // do nothing.
    DsResult Play(uint32_t, uint32_t, uint32_t flags) override {
        if (!voice_) return kDsErrGeneric;
        mixer_->Play(voice_, (flags & kDsbPlayLooping) != 0);
        return kDsOk;
    }
    DsResult Stop() override {
        if (voice_) mixer_->Stop(voice_);
        return kDsOk;
    }
    DsResult GetStatus(uint32_t* status) override {
        if (!status) return kDsErrInvalidParam;
        *status = 0;
        if (voice_ && mixer_->IsPlaying(voice_))
            *status = kDsbStatusPlaying | (mixer_->IsLooping(voice_) ? kDsbStatusLooping : 0);
        return kDsOk;
    }
    // The mixer gives one position, so the play and write cursors are reported as the same.
    DsResult GetCurrentPosition(uint32_t* play, uint32_t* write) override {
        const uint32_t at = voice_ ? mixer_->Position(voice_) : 0;
        if (play) *play = at;
        if (write) *write = at;
        return kDsOk;
    }
    DsResult Restore() override { return kDsOk; }
    // No reference count: the first Release deletes the buffer and its voice, and the private
    // destructor makes Release the only way to free it.
    uint32_t Release() override {
        if (voice_) mixer_->DestroyVoice(voice_);
        delete this;
        return 0;
    }

private:
    ~StandInBuffer() override = default;

    VoiceMixer* mixer_;
    AudioFormat format_;
    std::vector<uint8_t> bytes_;
    VoiceId voice_ = 0;
};

// The object: the mixer in the device's preferred format.
class StandInDirectSound final : public DirectSound {
public:
    explicit StandInDirectSound(std::unique_ptr<VoiceMixer> mixer) : mixer_(std::move(mixer)) {}

    DsResult SetCooperativeLevel(void*, uint32_t) override { return kDsOk; }
    // Only PCM formats that AudioFormat accepts, with blockAlign matching its own, and a non-zero
    // size make a buffer; *buffer stays null otherwise.
    DsResult CreateSoundBuffer(const DsBufferDesc* desc, DirectSoundBuffer** buffer, void*) override {
        if (!desc || !buffer || !desc->format) return kDsErrInvalidParam;
        *buffer = nullptr;
        const WaveFormatEx& f = *desc->format;
        const AudioFormat format{f.samplesPerSec, f.channels, f.bitsPerSample};
        if (f.formatTag != kWaveFormatPcm || !format.IsValid() || f.blockAlign != format.BlockAlign() ||
            desc->bufferBytes == 0)
            return kDsErrInvalidParam;
        *buffer = new StandInBuffer(mixer_.get(), format, desc->bufferBytes);
        return kDsOk;
    }
    uint32_t Release() override {
        delete this;
        return 0;
    }
    VoiceMixer* Mixer() const { return mixer_.get(); }

private:
    ~StandInDirectSound() override = default;
    std::unique_ptr<VoiceMixer> mixer_;
};

// The create entry ignores the device id and outer pointer and opens the default mixer.
DsResult StandInDirectSoundCreate(const void*, DirectSound** out, void*) {
    if (!out) return kDsErrInvalidParam;
    *out = nullptr;
    auto mixer = OpenVoiceMixer(nullptr);
    if (!mixer) return kDsErrGeneric;
    *out = NewStandInDirectSound(std::move(mixer));
    return kDsOk;
}

}  // namespace

DirectSound* NewStandInDirectSound(std::unique_ptr<VoiceMixer> mixer) {
    return new StandInDirectSound(std::move(mixer));
}

// Null for objects not made by this file.
VoiceMixer* DirectSoundMixer(DirectSound* object) {
    auto* standIn = dynamic_cast<StandInDirectSound*>(object);
    return standIn ? standIn->Mixer() : nullptr;
}

// Built once at first call: the module name with one export bound to the emulated create function.
const SoundModule& DirectSoundModule() {
    static const SoundModule module{
        "DSOUND.DLL", {{"DirectSoundCreate", reinterpret_cast<ModuleEntry>(&StandInDirectSoundCreate)}}};
    return module;
}

}  // namespace platform
