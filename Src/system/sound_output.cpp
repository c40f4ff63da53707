#include "system/sound_output.h"

namespace {

// A machine without sound output: nothing starts, so nothing ever ends
// here; the layer's timers end the sounds it was asked to play.
class NoSoundDevice final : public SoundBackEnd {
public:
    bool StartChannel(const SoundChannelStart&) override { return false; }
    void StopChannel(int) override {}
    void SetChannelVolume(int, int, int) override {}
    bool MixerIsDisabled() override { return false; }
    void RemixQueuedOutput() override {}
};

NoSoundDevice g_noDevice;
SoundBackEnd* g_backEnd = &g_noDevice;

}  // namespace

void SetSoundBackEnd(SoundBackEnd* backEnd) {
    g_backEnd = backEnd != nullptr ? backEnd : &g_noDevice;
}

SoundBackEnd& SoundOutput() {
    return *g_backEnd;
}
