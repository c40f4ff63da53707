// Reads arbitrary bytes as a RIFF WAVE image, as the library stand-in's
// memory loader does: an accepted image must name samples inside the input,
// and a voice made from them plays through the mixer.
#include <cstdint>
#include <cstdlib>

#include "platform/miles.h"
#include "platform/voice_mixer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static platform::VoiceMixer mixer({44100, 2, 16});
    platform::WaveImage wave;
    if (!platform::ReadWaveImage(data, size, &wave)) return 0;
    if (wave.dataOffset > size || wave.dataSize > size - wave.dataOffset || !wave.format.IsValid())
        __builtin_trap();
    const platform::VoiceId voice = mixer.CreateVoice(wave.format, data + wave.dataOffset, wave.dataSize);
    // The converter refuses rates it cannot handle (beyond its range).
    if (!voice) return 0;
    mixer.Play(voice, false);
    static uint8_t out[4096];
    mixer.Render(out, sizeof out);
    mixer.DestroyVoice(voice);
    return 0;
}
