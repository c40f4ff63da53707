#include "platform/voice_mixer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

bool AudioFormat::IsValid() const {
    return (bits == 8 || bits == 16) && (channels == 1 || channels == 2) && rate > 0 && rate <= kMaxAudioRate;
}

namespace {

// Source frames summed and handed to a group's converter at a time. While
// resampling, SDL's converter holds some hundreds of input frames back (its
// filter's look-ahead and a staging buffer) and gives them out as more comes
// in: a group is fed until enough is out, silence after its voices' ends.
constexpr uint32_t kFeedFrames = 256;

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

// Adds count samples of PCM data to sum, as floats of full scale 1.
void AddSamples(float* sum, const uint8_t* data, uint32_t count, uint16_t bits) {
    if (bits == 8) {
        for (uint32_t i = 0; i < count; ++i) sum[i] += static_cast<float>(data[i] - 128) * (1.0f / 128);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        int16_t s;
        std::memcpy(&s, data + 2 * i, 2);
        sum[i] += static_cast<float>(s) * (1.0f / 32768);
    }
}

}  // namespace

// The voices of one rate and channel count: their sum goes through one
// converter to the output's rate and channels.
struct VoiceMixer::Group {
    uint32_t rate = 0;
    uint16_t channels = 0;
    SDL_AudioStream* stream = nullptr;  // floats in, floats out
    // Since the converter was last cleared: frames put in, and output frames
    // taken out. Output frame j stands for input frame j x rate / output rate.
    uint64_t fed = 0;
    uint64_t taken = 0;
    // Input frames after a voice's last one that still carry its sound: the
    // resampler's filter rings out over a few frames of the lower rate.
    uint32_t ringOut = 0;
    int voices = 0;

    // Input frames the output has got past.
    uint64_t Consumed(uint32_t outputRate) const { return taken * rate / outputRate; }

    ~Group() {
        if (stream) SDL_FreeAudioStream(stream);
    }
};

struct VoiceMixer::Voice {
    VoiceId id = 0;
    AudioFormat format;
    std::vector<uint8_t> data;
    uint32_t frames = 0;
    Group* group = nullptr;
    bool playing = false;
    bool loop = false;
    bool ranOut = false;    // played once and its last frame is in the converter
    uint32_t position = 0;  // frame, while stopped
    uint32_t feed = 0;      // frame, while playing: the next one for the converter
    uint64_t joined = 0;    // the group's frame count where its first frame went in
    uint64_t fedTo = 0;     // the group's frame count after its last frame went in
};

VoiceMixer::VoiceMixer(const AudioFormat& output) : output_(output) {}

VoiceMixer::~VoiceMixer() = default;

VoiceMixer::Voice* VoiceMixer::Find(VoiceId voice) const {
    for (const auto& v : voices_)
        if (v->id == voice) return v.get();
    return nullptr;
}

VoiceMixer::Group* VoiceMixer::GroupFor(const AudioFormat& format) {
    for (const auto& g : groups_)
        if (g->rate == format.rate && g->channels == format.channels) return g.get();
    auto g = std::make_unique<Group>();
    g->rate = format.rate;
    g->channels = format.channels;
    g->stream = SDL_NewAudioStream(AUDIO_F32SYS, static_cast<Uint8>(format.channels),
                                   static_cast<int>(format.rate), AUDIO_F32SYS,
                                   static_cast<Uint8>(output_.channels), static_cast<int>(output_.rate));
    if (!g->stream) return nullptr;
    if (format.rate != output_.rate)
        g->ringOut = 8 + static_cast<uint32_t>((uint64_t{8} * format.rate + output_.rate - 1) / output_.rate);
    groups_.push_back(std::move(g));
    return groups_.back().get();
}

VoiceId VoiceMixer::CreateVoice(const AudioFormat& format, const uint8_t* data, size_t size) {
    if (!format.IsValid() || !output_.IsValid() || (size && !data)) return 0;
    auto v = std::make_unique<Voice>();
    v->format = format;
    const size_t block = format.BlockAlign();
    const size_t kept = std::min<size_t>(size, UINT32_MAX) / block * block;
    v->data.assign(data, data + kept);
    v->frames = static_cast<uint32_t>(kept / block);
    MixerLock lock(this);
    v->group = GroupFor(format);
    if (!v->group) return 0;
    ++v->group->voices;
    v->id = nextId_++;
    if (nextId_ == 0) nextId_ = 1;
    voices_.push_back(std::move(v));
    return voices_.back()->id;
}

void VoiceMixer::DestroyVoice(VoiceId voice) {
    std::unique_ptr<Voice> gone;
    std::unique_ptr<Group> emptied;
    {
        MixerLock lock(this);
        auto it = std::find_if(voices_.begin(), voices_.end(), [&](const auto& v) { return v->id == voice; });
        if (it == voices_.end()) return;
        gone = std::move(*it);
        voices_.erase(it);
        Group* g = gone->group;
        if (gone->playing) Rewind(*g);
        if (--g->voices == 0) {
            auto at =
                std::find_if(groups_.begin(), groups_.end(), [&](const auto& p) { return p.get() == g; });
            emptied = std::move(*at);
            groups_.erase(at);
        }
    }
}

// Where the output has got to in a playing voice: the next frame for the
// converter less the voice's frames that have not come out of it.
uint32_t VoiceMixer::PlayedFrame(const Voice& v) const {
    const Group& g = *v.group;
    const uint64_t consumed = g.Consumed(output_.rate);
    const uint64_t inFlight = v.fedTo > consumed ? std::min(v.fedTo - consumed, v.fedTo - v.joined) : 0;
    if (v.frames == 0) return 0;
    if (!v.loop) return inFlight >= v.feed ? 0 : static_cast<uint32_t>(v.feed - inFlight);
    return static_cast<uint32_t>((v.feed + v.frames - inFlight % v.frames) % v.frames);
}

// Empties the group's converter; its playing voices go on from where the
// output got to in them.
void VoiceMixer::Rewind(Group& g) {
    for (auto& v : voices_) {
        if (v->group != &g || !v->playing) continue;
        const uint32_t at = PlayedFrame(*v);
        if (v->ranOut && at >= v->frames) {
            v->playing = false;
            v->position = v->frames;
        }
        v->feed = at;
        v->ranOut = false;
        v->joined = v->fedTo = 0;
    }
    SDL_AudioStreamClear(g.stream);
    g.fed = g.taken = 0;
}

bool VoiceMixer::Play(VoiceId voice, bool loop) {
    MixerLock lock(this);
    Voice* v = Find(voice);
    if (!v) return false;
    v->loop = loop;
    if (v->playing) {
        if (loop) v->ranOut = false;
        return true;
    }
    if (v->position >= v->frames) v->position = 0;
    v->feed = v->position;
    v->ranOut = false;
    v->joined = v->fedTo = v->group->fed;
    v->playing = true;
    return true;
}

void VoiceMixer::Stop(VoiceId voice) {
    MixerLock lock(this);
    Voice* v = Find(voice);
    if (!v || !v->playing) return;
    v->position = PlayedFrame(*v);
    v->playing = false;
    v->ranOut = false;
    Rewind(*v->group);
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
    return (v->playing ? PlayedFrame(*v) : v->position) * v->format.BlockAlign();
}

uint32_t VoiceMixer::Size(VoiceId voice) const {
    auto* self = const_cast<VoiceMixer*>(this);
    MixerLock lock(self);
    Voice* v = Find(voice);
    return v ? static_cast<uint32_t>(v->data.size()) : 0;
}

void VoiceMixer::AppendData(VoiceId voice, const uint8_t* data, size_t size) {
    MixerLock lock(this);
    Voice* v = Find(voice);
    if (!v || !data) return;
    const size_t block = v->format.BlockAlign();
    const size_t room = UINT32_MAX - v->data.size();
    const size_t kept = std::min(size, room) / block * block;
    v->data.insert(v->data.end(), data, data + kept);
    v->frames = static_cast<uint32_t>(v->data.size() / block);
    // A voice whose last frame is already in the converter goes on feeding.
    if (kept > 0) v->ranOut = false;
}

void VoiceMixer::SetPosition(VoiceId voice, uint32_t bytes) {
    MixerLock lock(this);
    Voice* v = Find(voice);
    if (!v) return;
    const uint32_t at = std::min(bytes / v->format.BlockAlign(), v->frames);
    if (v->playing) {
        Rewind(*v->group);
        v->playing = true;  // also when it had just ended
        v->feed = at;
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

// Puts the next kFeedFrames frames of the group's sum into its converter: the
// playing voices from where they are, looping ones wrapped, silence after the
// end of the others. False when the converter refuses them.
bool VoiceMixer::Feed(Group& g) {
    const uint32_t channels = g.channels;
    chunk_.assign(size_t{kFeedFrames} * channels, 0.0f);
    for (auto& v : voices_) {
        if (v->group != &g || !v->playing || v->ranOut) continue;
        const uint32_t block = v->format.BlockAlign();
        uint32_t k = 0;
        while (k < kFeedFrames && v->frames > 0) {
            if (v->feed >= v->frames) {
                if (!v->loop) break;
                v->feed = 0;
            }
            const uint32_t n = std::min(kFeedFrames - k, v->frames - v->feed);
            AddSamples(chunk_.data() + size_t{k} * channels, v->data.data() + size_t{v->feed} * block,
                       n * channels, v->format.bits);
            k += n;
            v->feed += n;
        }
        v->fedTo = g.fed + k;
        // An empty voice ends at once, looping or not.
        if ((!v->loop || v->frames == 0) && v->feed >= v->frames) v->ranOut = true;
    }
    g.fed += kFeedFrames;
    return SDL_AudioStreamPut(g.stream, chunk_.data(), static_cast<int>(chunk_.size() * sizeof(float))) == 0;
}

// Adds frames of the group's converted sum to sum_; once-played voices whose
// last frame has come out end, and a group without playing voices is emptied.
void VoiceMixer::Pull(Group& g, uint32_t frames) {
    const bool any = std::any_of(voices_.begin(), voices_.end(),
                                 [&](const auto& v) { return v->group == &g && v->playing; });
    if (!any) return;
    const int want = static_cast<int>(size_t{frames} * output_.channels * sizeof(float));
    while (SDL_AudioStreamAvailable(g.stream) < want && Feed(g)) {
    }
    const int got = SDL_AudioStreamGet(g.stream, pulled_.data(), want);
    const size_t have = got > 0 ? static_cast<size_t>(got) / sizeof(float) : 0;
    for (size_t i = 0; i < have; ++i) sum_[i] += pulled_[i];
    g.taken += have / output_.channels;
    bool playing = false;
    for (auto& v : voices_) {
        if (v->group != &g || !v->playing) continue;
        if (v->ranOut && g.Consumed(output_.rate) >= v->fedTo + g.ringOut) {
            v->playing = false;
            v->ranOut = false;
            v->position = v->frames;
        }
        playing = playing || v->playing;
    }
    if (!playing) {
        SDL_AudioStreamClear(g.stream);
        g.fed = g.taken = 0;
    }
}

void VoiceMixer::Render(uint8_t* out, uint32_t n) {
    const bool eight = output_.bits == 8;
    n = n / output_.BlockAlign() * output_.BlockAlign();
    const uint32_t frames = n / output_.BlockAlign();
    const uint32_t samples = frames * output_.channels;
    sum_.assign(samples, 0.0f);
    pulled_.resize(samples);
    for (auto& g : groups_) Pull(*g, frames);
    if (eight) {
        for (uint32_t i = 0; i < samples; ++i) {
            const long s = std::lrint(std::clamp(sum_[i] * 128, -128.0f, 127.0f));
            out[i] = static_cast<uint8_t>(s + 128);
        }
    } else {
        for (uint32_t i = 0; i < samples; ++i) {
            const auto s = static_cast<int16_t>(std::lrint(std::clamp(sum_[i] * 32768, -32768.0f, 32767.0f)));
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
