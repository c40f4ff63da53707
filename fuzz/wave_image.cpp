// Reads arbitrary bytes as a RIFF WAVE image, as the library stand-in's
// memory loader does: an accepted PCM image must name samples inside the
// input; a compressed one (IMA ADPCM, Microsoft ADPCM, mu-law, A-law, MP3)
// decodes through libavcodec to 16-bit PCM within the decoded size's bound,
// or to nothing. Either way the voice made from it plays through the mixer.
#include <cstdint>
#include <cstdlib>

#include "platform/miles.h"
#include "platform/voice_mixer.h"

namespace {

void Play(const platform::AudioFormat& format, const uint8_t* data, size_t size) {
    static platform::VoiceMixer mixer({44100, 2, 16});
    const platform::VoiceId voice = mixer.CreateVoice(format, data, size);
    // The converter refuses rates it cannot handle (beyond its range).
    if (!voice) return;
    mixer.Play(voice, false);
    static uint8_t out[4096];
    mixer.Render(out, sizeof out);
    mixer.DestroyVoice(voice);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::WaveContainer container;
    if (platform::ReadWaveContainer(data, size, &container) &&
        (container.dataOffset > size || container.dataSize > size - container.dataOffset ||
         container.extraOffset > size || container.extraSize > size - container.extraOffset))
        __builtin_trap();
    platform::WaveImage wave;
    if (platform::ReadWaveImage(data, size, &wave)) {
        if (wave.dataOffset > size || wave.dataSize > size - wave.dataOffset || !wave.format.IsValid())
            __builtin_trap();
        Play(wave.format, data + wave.dataOffset, wave.dataSize);
        return 0;
    }
    platform::DecodedWave decoded;
    const size_t most = platform::MaxDecodedWaveBytes(size);
    if (!platform::DecodeCompressedWave(data, size, most, &decoded)) return 0;
    if (decoded.pcm.empty() || decoded.pcm.size() > most || !decoded.format.IsValid() ||
        decoded.format.bits != 16 || decoded.pcm.size() % decoded.format.BlockAlign() != 0)
        __builtin_trap();
    Play(decoded.format, decoded.pcm.data(), decoded.pcm.size());
    return 0;
}
