/*
 * Reads RIFF WAVE images and serves the quick interface on one shared VoiceMixer, exported as a
 * SoundModule table under decorated names. QuickStartup creates the mixer and must come before any
 * load. Each load returns a heap Handle holding a voice id, which QuickUnload destroys and
 * deletes. The other entry points take a null handle, or a handle left after QuickShutdown, as
 * voice 0 and do nothing. MilesDriverMixer gives the mixer back only for the pointer QuickHandles
 * hands out.
 */
#include "platform/miles.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/direct_sound.h"
#include "platform/sound_module.h"

namespace platform {

namespace {

// p[3] is widened before the shift so that a set top bit does not overflow int.
uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

bool ReadWaveContainer(const uint8_t* image, size_t size, WaveContainer* wave) {
    if (!image || size < 12 || std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0)
        return false;
    // The RIFF size may not reach beyond the image.
    const size_t end = std::min<size_t>(size, size_t{Le32(image + 4)} + 8);
    bool haveFormat = false, haveData = false;
    WaveContainer w;
    size_t at = 12;
    while (at + 8 <= end) {
        const uint8_t* chunk = image + at;
        const size_t length = Le32(chunk + 4);
        // Writing it as a subtraction avoids overflow for huge lengths; the loop test keeps at + 8
        // <= end.
        if (length > end - at - 8) return false;
        const uint8_t* body = chunk + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16) return false;
            w.formatTag = Le16(body);
            w.channels = Le16(body + 2);
            w.rate = Le32(body + 4);
            w.blockAlign = Le16(body + 12);
            w.bits = Le16(body + 14);
            // The extra bytes: as many as the size field at 16 says, within
            // the chunk.
            w.extraOffset = at + 8 + 18;
            w.extraSize = length >= 18 ? std::min<size_t>(Le16(body + 16), length - 18) : 0;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0 && !haveData) {
            w.dataOffset = at + 8;
            w.dataSize = length;
            haveData = true;
        }
        // Chunks are padded to even length: a length of 5 moves on 14 bytes.
        at += 8 + length + (length & 1);
    }
    if (!haveFormat || !haveData) return false;
    if (w.extraSize == 0) w.extraOffset = 0;
    *wave = w;
    return true;
}

bool ReadWaveImage(const uint8_t* image, size_t size, WaveImage* wave) {
    WaveContainer c;
    if (!ReadWaveContainer(image, size, &c) || c.formatTag != kWaveFormatPcm) return false;
    const AudioFormat format{c.rate, c.channels, c.bits};
    // The block size in the file must equal the one the format computes.
    if (!format.IsValid() || c.blockAlign != format.BlockAlign()) return false;
    *wave = {format, c.dataOffset, c.dataSize};
    return true;
}

namespace {

// The library's state: the mixer while started; it is also the digital
// driver handed to the video library.
std::unique_ptr<VoiceMixer> g_mixer;

struct Handle {
    VoiceId voice = 0;
};

VoiceId VoiceOf(MilesHandle h) {
    return h && g_mixer ? static_cast<Handle*>(h)->voice : 0;
}

// The result is whole frames times BlockAlign: 1500 ms at 22050 Hz is 33075 frames.
uint32_t BytesPerMs(VoiceId v, uint32_t ms) {
    const AudioFormat f = g_mixer->Format(v);
    return static_cast<uint32_t>(uint64_t{ms} * f.rate / 1000) * f.BlockAlign();
}

// The first two arguments are ignored. A second startup keeps the first mixer and its format, and
// returns 1.
int32_t QuickStartup(int32_t, int32_t, uint32_t rate, int32_t bits, int32_t channels) {
    if (g_mixer) return 1;
    const AudioFormat format{rate, static_cast<uint16_t>(channels), static_cast<uint16_t>(bits)};
    g_mixer = OpenVoiceMixer(&format);
    return g_mixer ? 1 : 0;
}

void QuickShutdown() {
    g_mixer.reset();
}

// PCM images play as they stand; compressed ones are decoded first, and
// what cannot be decoded makes no handle.
MilesHandle QuickLoadMem(const void* data, uint32_t size) {
    if (!g_mixer) return nullptr;
    const auto* image = static_cast<const uint8_t*>(data);
    VoiceId v = 0;
    WaveImage wave;
    DecodedWave decoded;
    // Plain PCM is tried first; other images are decoded, capped by MaxDecodedWaveBytes, and a
    // voice id of 0 means failure.
    if (ReadWaveImage(image, size, &wave))
        v = g_mixer->CreateVoice(wave.format, image + wave.dataOffset, wave.dataSize);
    else if (DecodeCompressedWave(image, size, MaxDecodedWaveBytes(size), &decoded))
        v = g_mixer->CreateVoice(decoded.format, decoded.pcm.data(), decoded.pcm.size());
    if (!v) return nullptr;
    return new Handle{v};
}

// Files are not read by this stand-in.
MilesHandle QuickLoad(const char*) {
    return nullptr;
}

void QuickUnload(MilesHandle h) {
    if (!h) return;
    // After shutdown only the wrapper is deleted.
    if (g_mixer) g_mixer->DestroyVoice(static_cast<Handle*>(h)->voice);
    delete static_cast<Handle*>(h);
}

void QuickHalt(MilesHandle h) {
    if (const VoiceId v = VoiceOf(h)) g_mixer->Stop(v);
}

int32_t QuickPlay(MilesHandle h, uint32_t loops) {
    const VoiceId v = VoiceOf(h);
    // Only whether loops is 0 is passed on, so any count above 1 acts like 1.
    return v && g_mixer->Play(v, loops == 0) ? 1 : 0;
}

int32_t QuickStatus(MilesHandle h) {
    const VoiceId v = VoiceOf(h);
    return v && g_mixer->IsPlaying(v) ? kMilesStatusPlaying : kMilesStatusDone;
}

int32_t QuickMsPosition(MilesHandle h) {
    const VoiceId v = VoiceOf(h);
    if (!v) return 0;
    const AudioFormat f = g_mixer->Format(v);
    // Bytes become frames, then ms: 88200 bytes with BlockAlign 4 at 44100 Hz is 22050 frames, or
    // 500 ms.
    return static_cast<int32_t>(uint64_t{g_mixer->Position(v) / f.BlockAlign()} * 1000 / f.rate);
}

void QuickSetMsPosition(MilesHandle h, int32_t ms) {
    if (const VoiceId v = VoiceOf(h))
        g_mixer->SetPosition(v, BytesPerMs(v, static_cast<uint32_t>(std::max(ms, 0))));
}

void Serve() {}

void QuickHandles(void** digital, void** midi, void** dls) {
    // The digital driver is the mixer pointer itself, null before startup; midi and dls are always
    // null.
    if (digital) *digital = g_mixer.get();
    if (midi) *midi = nullptr;
    if (dls) *dls = nullptr;
}

}  // namespace

VoiceMixer* MilesDriverMixer(void* digital) {
    // A null or stale pointer gives nullptr.
    return digital && digital == g_mixer.get() ? g_mixer.get() : nullptr;
}

namespace {

template <typename Fn>
ModuleEntry Entry(Fn fn) {
    // All entries share one pointer type, so callers must cast back to the matching Ail...Fn type
    // before calling.
    return reinterpret_cast<ModuleEntry>(fn);
}

}  // namespace

const SoundModule& MilesModule() {
    // The @N suffix is the stdcall argument size in bytes: startup's five 4-byte arguments give
    // @20.
    static const SoundModule module{"Mss32.DLL",
                                    {{"_AIL_quick_shutdown@0", Entry(&QuickShutdown)},
                                     {"_AIL_quick_unload@4", Entry(&QuickUnload)},
                                     {"_AIL_quick_halt@4", Entry(&QuickHalt)},
                                     {"_AIL_quick_set_ms_position@8", Entry(&QuickSetMsPosition)},
                                     {"_AIL_quick_status@4", Entry(&QuickStatus)},
                                     {"_AIL_quick_play@8", Entry(&QuickPlay)},
                                     {"_AIL_quick_ms_position@4", Entry(&QuickMsPosition)},
                                     {"_AIL_quick_load_mem@8", Entry(&QuickLoadMem)},
                                     {"_AIL_quick_load@4", Entry(&QuickLoad)},
                                     {"_AIL_quick_startup@20", Entry(&QuickStartup)},
                                     {"_AIL_serve@0", Entry(&Serve)},
                                     {"_AIL_quick_handles@12", Entry(&QuickHandles)}}};
    return module;
}

}  // namespace platform
