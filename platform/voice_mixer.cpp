#include "platform/voice_mixer.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace platform {

bool AudioFormat::IsValid() const {
    return (bits == 8 || bits == 16) && (channels == 1 || channels == 2) && rate > 0 && rate <= kMaxAudioRate;
}

namespace {

// Frames handed to a voice's converter at a time. SDL's stream keeps a
// resampling tail that only its staging buffer (512 frames) gives back on a
// flush; data put in larger pieces bypasses it and the tail is lost.
constexpr uint32_t kFeedFrames = 256;

SDL_AudioFormat SdlSourceFormat(const AudioFormat& f) {
    return f.bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
}
SDL_AudioFormat SdlOutputFormat(const AudioFormat& f) {
    return f.bits == 8 ? AUDIO_U8 : AUDIO_S16SYS;
}

// Holds a mixer's lock for a scope.
class MixerLock {
public:
    explicit MixerLock(VoiceMixer* mixer) : mixer_(mixer) { mixer_->Lock(); }
    ~MixerLock() { mixer_->Unlock(); }
    MixerLock(const MixerLock&) = delete;
    MixerLock& operator=(const MixerLock&) = delete;

private:
    VoiceMixer* mixer_;
};

}  // namespace

struct VoiceMixer::Voice {
    VoiceId id = 0;
    AudioFormat format;
    std::vector<uint8_t> data;
    SDL_AudioStream* stream = nullptr;
    bool playing = false;
    bool loop = false;
    bool flushed = false;   // the whole of a once-played voice is in the converter
    uint32_t position = 0;  // while stopped
    uint32_t feed = 0;      // while playing: the next byte for the converter

    ~Voice() {
        if (stream) SDL_FreeAudioStream(stream);
    }
};

VoiceMixer::VoiceMixer(const AudioFormat& output) : output_(output) {}

VoiceMixer::~VoiceMixer() = default;

VoiceMixer::Voice* VoiceMixer::Find(VoiceId voice) const {
    for (const auto& v : voices_)
        if (v->id == voice) return v.get();
    return nullptr;
}

VoiceId VoiceMixer::CreateVoice(const AudioFormat& format, const uint8_t* data, size_t size) {
    if (!format.IsValid() || !output_.IsValid() || (size && !data)) return 0;
    auto v = std::make_unique<Voice>();
    v->format = format;
    const size_t block = format.BlockAlign();
    const size_t kept = std::min<size_t>(size, UINT32_MAX) / block * block;
    v->data.assign(data, data + kept);
    v->stream = SDL_NewAudioStream(SdlSourceFormat(format), static_cast<Uint8>(format.channels),
                                   static_cast<int>(format.rate), SdlOutputFormat(output_),
                                   static_cast<Uint8>(output_.channels), static_cast<int>(output_.rate));
    if (!v->stream) return 0;
    MixerLock lock(this);
    v->id = nextId_++;
    if (nextId_ == 0) nextId_ = 1;
    voices_.push_back(std::move(v));
    return voices_.back()->id;
}

void VoiceMixer::DestroyVoice(VoiceId voice) {
    std::unique_ptr<Voice> gone;
    {
        MixerLock lock(this);
        auto it = std::find_if(voices_.begin(), voices_.end(), [&](const auto& v) { return v->id == voice; });
        if (it == voices_.end()) return;
        gone = std::move(*it);
        voices_.erase(it);
    }
}

// Where the output has got to in a playing voice's data: the next byte for
// the converter less what the converter still holds, in source bytes.
static uint32_t PlayedPosition(const AudioFormat& in, const AudioFormat& out, SDL_AudioStream* stream,
                               uint32_t feed, uint32_t size, bool loop) {
    const uint64_t outFrames = static_cast<uint64_t>(SDL_AudioStreamAvailable(stream)) / out.BlockAlign();
    const uint64_t pending = outFrames * in.rate / out.rate * in.BlockAlign();
    if (size == 0) return 0;
    if (pending <= feed) return static_cast<uint32_t>(feed - pending);
    if (!loop) return 0;
    return static_cast<uint32_t>((feed + size - pending % size) % size);
}

void VoiceMixer::Drop(Voice& v) {
    v.position =
        PlayedPosition(v.format, output_, v.stream, v.feed, static_cast<uint32_t>(v.data.size()), v.loop);
    v.playing = false;
    SDL_AudioStreamClear(v.stream);
}

bool VoiceMixer::Play(VoiceId voice, bool loop) {
    MixerLock lock(this);
    Voice* v = Find(voice);
    if (!v) return false;
    v->loop = loop;
    if (v->playing) return true;
    if (v->position >= v->data.size()) v->position = 0;
    v->feed = v->position;
    v->flushed = false;
    SDL_AudioStreamClear(v->stream);
    v->playing = true;
    return true;
}

void VoiceMixer::Stop(VoiceId voice) {
    MixerLock lock(this);
    Voice* v = Find(voice);
    if (v && v->playing) Drop(*v);
}

bool VoiceMixer::IsPlaying(VoiceId voice) const {
    auto* self = const_cast<VoiceMixer*>(this);
    MixerLock lock(self);
    Voice* v = Find(voice);
    return v && v->playing;
}

bool VoiceMixer::IsLooping(VoiceId voice) const {
    auto* self = const_cast<VoiceMixer*>(this);
    MixerLock lock(self);
    Voice* v = Find(voice);
    return v && v->loop;
}

uint32_t VoiceMixer::Position(VoiceId voice) const {
    auto* self = const_cast<VoiceMixer*>(this);
    MixerLock lock(self);
    Voice* v = Find(voice);
    if (!v) return 0;
    if (!v->playing) return v->position;
    return PlayedPosition(v->format, output_, v->stream, v->feed, static_cast<uint32_t>(v->data.size()),
                          v->loop);
}

uint32_t VoiceMixer::Size(VoiceId voice) const {
    auto* self = const_cast<VoiceMixer*>(this);
    MixerLock lock(self);
    Voice* v = Find(voice);
    return v ? static_cast<uint32_t>(v->data.size()) : 0;
}

void VoiceMixer::SetPosition(VoiceId voice, uint32_t bytes) {
    MixerLock lock(this);
    Voice* v = Find(voice);
    if (!v) return;
    const uint32_t block = v->format.BlockAlign();
    const uint32_t at = std::min<uint32_t>(bytes, static_cast<uint32_t>(v->data.size())) / block * block;
    if (v->playing) {
        SDL_AudioStreamClear(v->stream);
        v->feed = at;
        v->flushed = false;
    } else {
        v->position = at;
    }
}

AudioFormat VoiceMixer::Format(VoiceId voice) const {
    auto* self = const_cast<VoiceMixer*>(this);
    MixerLock lock(self);
    Voice* v = Find(voice);
    return v ? v->format : AudioFormat{};
}

// Fills pulled_ with up to n converted bytes of v, feeding its converter from
// the data as it needs; a once-played voice that runs dry stops at its end.
void VoiceMixer::Pull(Voice& v, uint32_t n) {
    const uint32_t size = static_cast<uint32_t>(v.data.size());
    while (static_cast<uint32_t>(SDL_AudioStreamAvailable(v.stream)) < n && size > 0) {
        if (v.feed >= size) {
            if (v.loop) {
                v.feed = 0;
            } else {
                if (!v.flushed) SDL_AudioStreamFlush(v.stream);
                v.flushed = true;
                break;
            }
        }
        const uint32_t chunk = std::min(size - v.feed, kFeedFrames * v.format.BlockAlign());
        if (SDL_AudioStreamPut(v.stream, v.data.data() + v.feed, static_cast<int>(chunk)) != 0) break;
        v.feed += chunk;
    }
    const int got = SDL_AudioStreamGet(v.stream, pulled_.data(), static_cast<int>(n));
    const uint32_t have = got > 0 ? static_cast<uint32_t>(got) : 0;
    const uint8_t silence = output_.bits == 8 ? 0x80 : 0;
    std::fill(pulled_.begin() + have, pulled_.begin() + n, silence);
    if (size == 0 || (v.flushed && SDL_AudioStreamAvailable(v.stream) == 0)) {
        v.playing = false;
        v.position = size;
        SDL_AudioStreamClear(v.stream);
    }
}

void VoiceMixer::Render(uint8_t* out, uint32_t n) {
    const bool eight = output_.bits == 8;
    n = n / output_.BlockAlign() * output_.BlockAlign();
    const uint32_t samples = eight ? n : n / 2;
    sum_.assign(samples, 0);
    pulled_.resize(n);
    for (auto& v : voices_) {
        if (!v->playing) continue;
        Pull(*v, n);
        if (eight) {
            for (uint32_t i = 0; i < samples; ++i) sum_[i] += pulled_[i] - 0x80;
        } else {
            for (uint32_t i = 0; i < samples; ++i) {
                int16_t s;
                std::memcpy(&s, pulled_.data() + 2 * i, 2);
                sum_[i] += s;
            }
        }
    }
    if (eight) {
        for (uint32_t i = 0; i < samples; ++i)
            out[i] = static_cast<uint8_t>(std::clamp(sum_[i], -128, 127) + 0x80);
    } else {
        for (uint32_t i = 0; i < samples; ++i) {
            const auto s = static_cast<int16_t>(std::clamp(sum_[i], -32768, 32767));
            std::memcpy(out + 2 * i, &s, 2);
        }
    }
}

namespace {

class SdlVoiceMixer final : public VoiceMixer {
public:
    explicit SdlVoiceMixer(const AudioFormat& output) : VoiceMixer(output) {}
    ~SdlVoiceMixer() override {
        if (id_) SDL_CloseAudioDevice(id_);
        if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool Open() {
        const AudioFormat& f = OutputFormat();
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(f.rate);
        want.format = SdlOutputFormat(f);
        want.channels = static_cast<Uint8>(f.channels);
        want.samples = 1024;
        want.callback = Callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        id_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (id_ == 0) return false;
        SDL_PauseAudioDevice(id_, 0);
        return true;
    }

    void Lock() override {
        if (id_) SDL_LockAudioDevice(id_);
    }
    void Unlock() override {
        if (id_) SDL_UnlockAudioDevice(id_);
    }

    bool subsystem_ = false;

private:
    // SDL's audio thread, with the device lock held.
    static void SDLCALL Callback(void* self, Uint8* stream, int len) {
        static_cast<SdlVoiceMixer*>(self)->Render(stream, static_cast<uint32_t>(len));
    }

    SDL_AudioDeviceID id_ = 0;
};

}  // namespace

std::unique_ptr<VoiceMixer> OpenVoiceMixer(const AudioFormat* want) {
    if (want && !want->IsValid()) return nullptr;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    AudioFormat format{44100, 2, 16};
    if (want) {
        format = *want;
    } else {
        SDL_AudioSpec spec{};
        if (SDL_GetDefaultAudioInfo(nullptr, &spec, 0) == 0 && spec.freq > 0) {
            format.rate = static_cast<uint32_t>(spec.freq);
            format.channels = spec.channels == 1 ? 1 : 2;
            format.bits = SDL_AUDIO_BITSIZE(spec.format) == 8 ? 8 : 16;
        }
    }
    auto mixer = std::make_unique<SdlVoiceMixer>(format);
    mixer->subsystem_ = true;
    if (!mixer->Open()) return nullptr;
    return mixer;
}

}  // namespace platform
