#include "frontend/common/sound_player.h"

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "frontend/common/host_paths.h"
#include "platform/file_io.h"
#include "platform/miles.h"
#include "platform/voice_mixer.h"

namespace frontend {
namespace {

struct SoundState {
    std::unique_ptr<platform::VoiceMixer> mixer;
    bool opened = false;  // the output was tried
    platform::VoiceId voice = 0;
};

SoundState g_sound;

// The whole file, when it is a regular file of at most kLargestSoundFile
// bytes that can be read.
bool ReadSoundFile(std::string_view file, std::vector<uint8_t>* bytes) {
    const std::string host = HostPathOf(WindowsText(file));
    if (host.empty()) return false;
    // Opened without waiting: a FIFO of the sound's name is refused.
    const int fd = platform::FileOpen(host, platform::FileOpenMode::kRead);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) <= kLargestSoundFile;
    if (ok) {
        bytes->resize(static_cast<size_t>(st.st_size));
        int error = 0;
        const int64_t got = platform::FileRead(fd, bytes->data(), bytes->size(), &error);
        ok = got >= 0;
        bytes->resize(ok ? static_cast<size_t>(got) : 0);
    }
    platform::FileClose(fd);
    return ok;
}

platform::VoiceMixer* Output() {
    if (!g_sound.opened) {
        g_sound.opened = true;
        // CD quality; the sound system converts it to what the device plays,
        // and the mixer converts each file's rate to it.
        const platform::AudioFormat format{44100, 2, 16};
        g_sound.mixer = platform::OpenVoiceMixer(&format);
    }
    return g_sound.mixer.get();
}

}  // namespace

bool PlaySoundFile(std::string_view file, bool loop) {
    StopSound();
    std::vector<uint8_t> bytes;
    platform::WaveImage wave;
    if (!ReadSoundFile(file, &bytes) || !platform::ReadWaveImage(bytes.data(), bytes.size(), &wave))
        return false;
    platform::VoiceMixer* mixer = Output();
    if (!mixer) return false;
    g_sound.voice = mixer->CreateVoice(wave.format, bytes.data() + wave.dataOffset, wave.dataSize);
    return g_sound.voice != 0 && mixer->Play(g_sound.voice, loop);
}

void StopSound() {
    if (g_sound.mixer && g_sound.voice) g_sound.mixer->DestroyVoice(g_sound.voice);
    g_sound.voice = 0;
}

bool SoundPlaying() {
    return g_sound.mixer && g_sound.voice && g_sound.mixer->IsPlaying(g_sound.voice);
}

void CloseSoundOutput() {
    StopSound();
    g_sound.mixer.reset();
    g_sound.opened = false;
}

}  // namespace frontend
