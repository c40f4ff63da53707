/*
 * Routes every sound output call to the back end chosen by one type number: 1 is the own mixer, 2
 * DirectSound, 3 the outside library, and any other number means none. SetMixerType records the
 * number and gives the matching SoundBackEnd to the sound layer, and OwnMixerBackEnd fits the
 * mixer's functions to that interface. Most calls branch on the number themselves, and several act
 * only for the own mixer.
 */
#include "devices/sound_out/mixer.h"

#include "devices/sound_out/direct_sound_backend.h"
#include "devices/sound_out/miles_backend.h"
#include "devices/sound_out/own_mixer.h"
#include "system/sound_output.h"

namespace {

constexpr char kSourceName[] = "mixer.cpp";

constexpr int kOwnMixer = 1;
constexpr int kDirectSound = 2;
constexpr int kMiles = 3;

// No back end is chosen until the start chooses one.
int g_mixerType = 0;

bool IsOwnMixer() {
    return g_mixerType == kOwnMixer;
}

// The own mixer as the sound output's back end. Without a device nothing
// starts, and the layer's timers end the sounds.
class OwnMixerBackEnd final : public SoundBackEnd {
public:
    bool StartChannel(const SoundChannelStart& s) override {
        // The adjustment only counts when its flag is set; otherwise 0 is passed.
        const int32_t endAdjustment = (s.flags & kSoundOutEndAdjust) ? s.endAdjustment : 0;
        return mixer::StartChannel(s.channel, s.globType, s.globNumber, static_cast<int>(s.dataStart),
                                   static_cast<int>(s.length), static_cast<int>(s.rate), s.volume,
                                   s.callbackId, s.flags, endAdjustment) != 0;
    }
    // Goes through this file's StopChannel, which for the own mixer starts the channel with an
    // empty record.
    void StopChannel(int channel) override { ::StopChannel(channel); }
    void SetChannelVolume(int channel, int volume, int kind) override {
        mixer::SetChannelVolume(channel, volume, kind);
    }
    bool MixerIsDisabled() override { return mixer::State().disabled != 0; }
    void RemixQueuedOutput() override { mixer::RemixQueuedSamples(); }
    bool StartSpoolingChannel(int channel, int file, int32_t length, int rate, int volume, int callbackId,
                              uint32_t flags) override {
        return mixer::StartSpoolingChannel(channel, file, length, rate, volume, callbackId, flags) != 0;
    }
    void Prefill() override { mixer::PrefillWaveOut(); }
    void Service() override { mixer::ServiceSound(); }
    void ResetActiveSamples() override { mixer::ResetActiveSamples(); }
    // The own mixer reads sound globs as they play, with a device or without.
    bool IsOn() override { return true; }
};

OwnMixerBackEnd g_ownMixer;

}  // namespace

void SetMixerType(int type) {
    g_mixerType = type;
    // An unknown type, 0 included, leaves the sound layer with no back end.
    SoundBackEnd* backEnd = nullptr;
    if (type == kOwnMixer) backEnd = &g_ownMixer;
    if (type == kDirectSound) backEnd = &dsound::BackEnd();
    if (type == kMiles) backEnd = &miles::BackEnd();
    SetSoundBackEnd(backEnd);
}

void PrefillMixer() {
    if (IsOwnMixer()) mixer::PrefillWaveOut();
}

bool IsSoundOutputOn() {
    // Only the own mixer reads globs while they play, so only it asks the store to keep them.
    return IsOwnMixer();
}

int FillSpoolBuffers() {
    return IsOwnMixer() ? mixer::FillSpoolBuffers() : 0;
}

int SpoolSoundAhead(int ms, int) {
    return IsOwnMixer() ? mixer::SpoolSoundAhead(ms) : 0;
}

void MaxActiveSamples() {
    if (IsOwnMixer()) mixer::MaxActiveSamples();
}

void ResetActiveSamples() {
    if (IsOwnMixer()) mixer::ResetActiveSamples();
}

void ServiceSound() {
    if (IsOwnMixer()) mixer::ServiceSound();
    if (g_mixerType == kDirectSound) dsound::ServiceSound();
    if (g_mixerType == kMiles) miles::ServiceSound();
}

int PauseSound(int pause) {
    if (IsOwnMixer()) return mixer::PauseSound(pause);
    if (g_mixerType == kDirectSound) return dsound::PauseSound(pause);
    if (g_mixerType == kMiles) return miles::PauseSound(pause);
    // With no back end there is nothing to pause, but the answer is still 1.
    return 1;
}

int StopChannel(int channel) {
    // The library back ends take the call first.
    if (g_mixerType == kDirectSound) return dsound::StopChannel(channel);
    if (g_mixerType == kMiles) return miles::StopChannel(channel);
    // With no own mixer, or one without a device, there is nothing to stop and the answer is 0.
    if (!IsOwnMixer() || !mixer::State().device) return 0;
    if (channel < 0 || channel >= mixer::MAX_CHANNELS)
        return mixer::MixerAssert("((0 <= channel) && (MAX_CHANNELS > channel))", kSourceName, __LINE__);
    // Stopping is a start with flags 0. mixer::StartChannel reports the old sound as replaced and
    // installs a record that is not active, so the channel plays silence.
    return mixer::StartChannel(channel, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

void StopAllChannels() {
    // Runs over mixer::MAX_CHANNELS whatever the back end is.
    for (int c = 0; c < mixer::MAX_CHANNELS; ++c) StopChannel(c);
}

int MixerIsDisabled() {
    return IsOwnMixer() ? mixer::State().disabled : 0;
}

void ShutdownSoundSystem() {
    if (IsOwnMixer()) mixer::ShutdownSoundSystem();
    if (g_mixerType == kDirectSound) dsound::ShutdownSoundSystem();
    if (g_mixerType == kMiles) miles::ShutdownSoundSystem();
}

void DumpMixer() {
    if (IsOwnMixer()) mixer::DumpMixerState();
}

void ResetSoundOutput() {
    // Whichever back end a start or a test brought up, also one that is not
    // the chosen back end.
    miles::ResetMiles();
    dsound::ResetDirectSound();
    mixer::ResetMixer();
    SetMixerType(0);
}

int WaveOutFailCount() {
    // Read from the mixer's state whatever back end is chosen.
    return mixer::State().waveOutFailCounter;
}
