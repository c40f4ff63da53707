#include "SrcPWin/mixer.h"

#include "SrcPWin/own_mixer.h"

namespace {

constexpr char kSourceName[] = "mixer.cpp";

constexpr int kOwnMixer = 1;

// No back end is chosen until the start chooses one.
int g_mixerType = 0;

bool IsOwnMixer() {
    return g_mixerType == kOwnMixer;
}

}  // namespace

void SetMixerType(int type) {
    g_mixerType = type;
}

int GetMixerType() {
    return g_mixerType;
}

void PrefillMixer() {
    if (IsOwnMixer()) mixer::PrefillWaveOut();
}

bool IsSoundOutputOn() {
    return IsOwnMixer();
}

// Streamed sounds are read ahead by the spooler, which does not exist yet.
int FillSpoolBuffers() {
    return 0;
}

void MaxActiveSamples() {
    if (IsOwnMixer()) mixer::MaxActiveSamples();
}

void ResetActiveSamples() {
    if (IsOwnMixer()) mixer::ResetActiveSamples();
}

void ServiceSound() {
    if (IsOwnMixer()) mixer::ServiceSound();
}

int PauseSound(int pause) {
    if (IsOwnMixer()) return mixer::PauseSound(pause);
    return 1;
}

int StopChannel(int channel) {
    if (!IsOwnMixer() || !mixer::State().device) return 0;
    if (channel < 0 || channel >= mixer::MAX_CHANNELS)
        return mixer::MixerAssert("((0 <= channel) && (MAX_CHANNELS > channel))", kSourceName, __LINE__);
    return mixer::StartChannel(channel, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

void StopAllChannels() {
    for (int c = 0; c < mixer::MAX_CHANNELS; ++c) StopChannel(c);
}

int MixerIsDisabled() {
    return IsOwnMixer() ? mixer::State().disabled : 0;
}

void ShutdownSoundSystem() {
    if (IsOwnMixer()) mixer::ShutdownSoundSystem();
}

void DumpMixer() {
    if (IsOwnMixer()) mixer::DumpMixerState();
}

// The sound card options of the game's .INF file come with the device
// selection, which does not exist yet.
void ApplySoundCardOption(int) {}

void ResetSoundOutput() {
    mixer::ResetMixer();
    g_mixerType = 0;
}

int WaveOutFailCount() {
    return mixer::State().waveOutFailCounter;
}
