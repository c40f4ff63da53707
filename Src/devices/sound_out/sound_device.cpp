/*
 * Brings up the sound back end at start and, for the own mixer, picks a wave-out device, measures
 * how much silent data its driver has consumed by the time its first header finishes, reads the
 * tuning settings and sizes the wave buffers before InitMixerOutput creates them. InitSoundSystem
 * walks the back-end chain. InitMyMixer calls ChooseDevice, opens the device through the
 * replaceable g_system and runs ProbeDmaBufferSize unless a negative DMABufferGuess gives the
 * size; settings may then override rate, size and count. ApplySoundCardOption copies a numbered
 * option set from the .INF file into the settings and rereads the mixer options.
 */
#include "devices/sound_out/sound_device.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "core/build_profile.h"
#include "devices/main_window.h"
#include "devices/sound_out/direct_sound_backend.h"
#include "devices/sound_out/miles_backend.h"
#include "devices/sound_out/mixer.h"
#include "devices/sound_out/own_mixer.h"
#include "platform/clock.h"
#include "script/restart_request.h"
#include "system/data_file_names.h"
#include "system/dialogs.h"
#include "system/setting_keys.h"
#include "system/settings.h"

namespace {

// Values of the MixerType setting; InitSoundSystem falls from Miles to DirectSound to the own
// mixer.
constexpr int kOwnMixer = 1;
constexpr int kDirectSound = 2;
constexpr int kMiles = 3;

constexpr int kDialogCannotOpen = 105;
constexpr int kDialogProbeCannotPrepare = 107;
constexpr int kDialogProbeCannotRestart = 108;
constexpr int kDialogProbeWriteRefused = 109;
constexpr int kDialogNoSoundCard = 110;
constexpr int kDialogNoDmaProgress = 4081;
constexpr int kDialogProbeCannotUnprepare = 4082;

constexpr char kKeyLastSoundCardName[] = "LastSoundCardName";
constexpr char kKeyTestedDMASamplesCount[] = "TestedDMASamplesCount";
constexpr char kKeyDMABufferGuess[] = "DMABufferGuess";
constexpr char kKeySearchForSoundCard[] = "SearchForSoundCard";
constexpr char kKeyDumpSoundCardInfo[] = "DumpSoundCardInfo";

// The probe queues 64 headers of 64 bytes, 4096 bytes in all.
constexpr int kProbeHeaders = 64;
constexpr int kProbeBytes = 64;
// WaitForHeader reads the clock only once in this many polls, so a timeout can be noticed up to
// 255 polls late.
constexpr int kPollsPerClockRead = 256;
constexpr uint32_t kFirstHeaderWaitMs = 5000;
constexpr uint32_t kLastHeaderWaitMs = 2000;
constexpr int kSmallestBuffer = 1024;
constexpr int kLargestBuffer = 4096;
constexpr int kDefaultBuffer = 2048;
constexpr int kLongestOption = 255;

// The default system calls the platform's wave-out functions; SetWaveOutSystem points g_system
// elsewhere, and nullptr points it back here.
WaveOutSystem g_sdlSystem;
WaveOutSystem* g_system = &g_sdlSystem;

// The format bits a device's capabilities name, with the key of each.
struct FormatFlag {
    uint32_t bit;
    const char* key;
};
// Bits of WaveOutCaps::formats, each tested by DumpFormatFlags and written as YES or NO under the
// device's section.
constexpr FormatFlag kFormatFlags[] = {
    {1, "8-bit mono at 11.025 kHz"},   {2, "8-bit stereo at 11.025 kHz"},
    {4, "16-bit mono at 11.025 kHz"},  {8, "16-bit stereo at 11.025 kHz"},
    {16, "8-bit mono at 22.05 kHz"},   {32, "8-bit stereo at 22.05 kHz"},
    {64, "16-bit mono at 22.05 kHz"},  {128, "16-bit stereo at 22.05 kHz"},
    {256, "8-bit mono at 44.1 kHz"},   {512, "8-bit stereo at 44.1 kHz"},
    {1024, "16-bit mono at 44.1 kHz"}, {2048, "16-bit stereo at 44.1 kHz"},
};

// Reads key from the machine section of the default settings file.
int MachineInt(const char* key, int defaultValue) {
    return ReadProfileInt(nullptr, kMachineSection, key, defaultValue);
}

void DumpFormatFlags(const platform::WaveOutCaps& caps) {
    std::vector<ProfileValue> values;
    for (const FormatFlag& f : kFormatFlags) values.push_back({f.key, (caps.formats & f.bit) ? "YES" : "NO"});
    WriteProfileStrings(nullptr, DeviceSectionName(caps.name).c_str(), values);
}

void DumpCapabilityNumbers(const platform::WaveOutCaps& caps) {
    // The strings live in a named array so that the pointers in values stay valid until
    // WriteProfileStrings returns.
    const std::string numbers[] = {std::to_string(caps.manufacturerId), std::to_string(caps.productId),
                                   std::to_string(caps.driverVersion),  std::to_string(caps.formats),
                                   std::to_string(caps.channels),       std::to_string(caps.support)};
    const ProfileValue values[] = {{"wMid", numbers[0].c_str()},           {"wPid", numbers[1].c_str()},
                                   {"vDriverVersion", numbers[2].c_str()}, {"dwFormats", numbers[3].c_str()},
                                   {"wChannels", numbers[4].c_str()},      {"dwSupport", numbers[5].c_str()}};
    WriteProfileStrings(nullptr, DeviceSectionName(caps.name).c_str(), values);
}

// A line break would end the value in the settings file.
void WriteCardName(const std::string& name) {
    std::string value;
    for (char c : name)
        if (c != '\n' && c != '\r') value += c;
    WriteProfileString(nullptr, kMachineSection, kKeyLastSoundCardName, value.c_str());
}

// The device to open: the wave mapper, or with SearchForSoundCard the last
// device that plays 8-bit mono at 11.025 kHz.
int ChooseDevice(int count) {
    const int dump = GetIniInt(kKeyDumpSoundCardInfo, 0);
    // SearchForSoundCard in the machine section wins; the general setting is only its default.
    const int search = MachineInt(kKeySearchForSoundCard, GetIniInt(kKeySearchForSoundCard, 0));
    int chosen = platform::kWaveMapper;
    platform::WaveOutCaps caps;
    const bool haveMapper = g_system->Caps(platform::kWaveMapper, &caps);
    // The mapper's name is recorded first, so without a search, or when no device qualifies,
    // LastSoundCardName names the mapper.
    if (haveMapper) WriteCardName(caps.name);
    if (search != 0) {
        if (haveMapper && dump == 1 && !caps.name.empty()) DumpFormatFlags(caps);
        // Each qualifying device overwrites chosen and the recorded name, so the highest-numbered
        // one wins: with devices 0 and 2 both playing 8-bit mono at 11.025 kHz, device 2 is
        // opened.
        for (int d = 0; d < count; ++d) {
            if (!g_system->Caps(d, &caps)) continue;
            if (dump == 1) DumpFormatFlags(caps);
            if (!(caps.formats & platform::kWaveFormatMono8At11k)) continue;
            WriteCardName(caps.name);
            chosen = d;
        }
    }
    // DumpSoundCardInfo 1 writes the format table of every device looked at; 2 writes the raw
    // capability numbers of the chosen device only.
    if (dump == 2 && g_system->Caps(chosen, &caps)) DumpCapabilityNumbers(caps);
    return chosen;
}

// The end of the game after a failed probe step.
void ProbeFailure(int result, int dialog) {
    mixer::SoundCardFailure(result, dialog);
}

void EndWithDialog(int dialog) {
    ShowErrorDialog(dialog, nullptr);
    ExitGame(0);
}

// Waits until header h is done or ms have passed, reading the clock once in
// kPollsPerClockRead polls; whether it is done.
bool WaitForHeader(const platform::WaveHeader& h, uint32_t ms) {
    const uint32_t start = platform::ClockMs();
    for (int polls = 1; !h.IsDone(); ++polls) {
        // Once ms have passed the header is tested once more, so one finishing just then still
        // counts as done.
        if (polls % kPollsPerClockRead == 0 && platform::ClockMs() - start >= ms) return h.IsDone();
    }
    return true;
}

// The probe's memory. Whatever way the probe ends, the device lets go of the
// headers before they are freed.
struct ProbeBlocks {
    explicit ProbeBlocks(platform::WaveOutDevice* d) : device(d) {}
    ~ProbeBlocks() {
        // Only when headers exist can anything be queued; the Reset makes the device drop them
        // before the headers and the silence they point to are freed.
        if (device && headers) device->Reset();
    }
    platform::WaveOutDevice* device;
    std::unique_ptr<platform::WaveHeader[]> headers;
    std::unique_ptr<uint8_t[]> silence;
};

}  // namespace

int WaveOutSystem::DeviceCount() {
    return platform::WaveOutDeviceCount();
}

bool WaveOutSystem::Caps(int device, platform::WaveOutCaps* caps) {
    return platform::GetWaveOutCaps(device, caps);
}

std::unique_ptr<platform::WaveOutDevice> WaveOutSystem::Open(int device, int* result) {
    return platform::OpenWaveOut(device, result);
}

void SetWaveOutSystem(WaveOutSystem* system) {
    g_system = system ? system : &g_sdlSystem;
}

int LoadMilesLibrary() {
    return miles::LoadMilesLibrary();
}

int LoadDirectSound() {
    return dsound::LoadDirectSound();
}

int InitSoundSystem() {
    const BuildProfile& build = Build();
    // Builds that do not read MixerType always use the own mixer.
    int t = build.readsMixerType ? GetIniInt("MixerType", kOwnMixer) : kOwnMixer;
    for (;;) {
        SetMixerType(t);
        if (t == kOwnMixer) return mixer::InitMyMixer();
        // A back end the build lacks, or an unknown type, lands in the last branch: the type
        // becomes 0 and the start fails, so MixerType 3 without Miles fails without trying
        // DirectSound.
        if (t == kMiles && build.hasMiles) {
            if (LoadMilesLibrary()) return 1;
            // A failed Miles start tries DirectSound, and a failed DirectSound start tries the own
            // mixer, whose result is returned as it is.
            t = kDirectSound;
        } else if (t == kDirectSound && build.hasDirectSound) {
            if (LoadDirectSound()) return 1;
            t = kOwnMixer;
        } else {
            SetMixerType(0);
            return 0;
        }
    }
}

std::string GetInfFilePath() {
    const char* file = GetIniString("INFFile", nullptr);
    if (file) return file;
    return std::string(BasePath()) + ".inf";
}

std::string DeviceSectionName(const std::string& name) {
    std::string out;
    for (char c : name)
        if (c != ']' && c != '=' && c != '\n' && c != '\r') out += c;
    return out;
}

void ApplySoundCardOption(int n) {
    // -1 means no option set is chosen.
    if (!IsSoundOutputOn() || n == -1) return;
    const std::string file = GetInfFilePath();
    char section[32];
    std::snprintf(section, sizeof section, "SoundCardOption%d", n);
    PutIniInt("LastSoundCardOption", n);
    // Keys run OptionA, OptionB and on, stopping at the first missing letter, so OptionC is never
    // read when OptionB is absent.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        char key[16];
        std::snprintf(key, sizeof key, "Option%c", letter);
        const char* text = ReadProfileString(file.c_str(), section, key, nullptr);
        if (!text) break;
        // An option is cut to 255 characters and split at the first '=': "Foo=1=2" stores Foo as
        // "1=2".
        std::string option(text, std::min<size_t>(std::strlen(text), kLongestOption));
        const size_t equals = option.find('=');
        if (equals == std::string::npos) continue;  // no key and value
        PutIniString(option.substr(0, equals).c_str(), option.substr(equals + 1).c_str());
    }
    const char* restart = ReadProfileString(file.c_str(), section, "Restart", nullptr);
    // Only a Restart value of "Restart", in any case, asks for a restart.
    if (restart && strcasecmp(restart, "Restart") == 0) RequestRestart(1, 0);
    // The copied settings may include the tuning keys, so the options are read again.
    mixer::ReadMixerOptions();
}

namespace mixer {

void ReadMixerOptions() {
    MixerState& m = State();
    MixerOptions& o = m.options;
    int ramp = GetIniInt("RampUpSampleCount", 64);
    // The ramp is at most half a wave buffer: with 2048-byte buffers a setting of 5000 becomes
    // 1024 and a negative one 0.
    o.rampUpSampleCount = std::clamp(ramp, 0, m.sampleSize / 2);
    o.noResetOnMix = GetIniInt("NoResetOnMix", 0);
    o.dmaAheadSampleCount = GetIniInt("DMAAheadSampleCount", 1);
    o.pauseAndRestartOnMix = GetIniInt("PauseAndRestartOnMix", 0);
    o.resetBeforeFirstMix = GetIniInt("ResetBeforeFirstMix", 1);
    o.allowSoftRemix = GetIniInt("AllowSoftRemix", 1);
    // LeadingSilenceSize is read only when NoResetOnMix is set; otherwise it is 0 whatever the
    // setting says.
    o.leadingSilenceSize = o.noResetOnMix ? GetIniInt("LeadingSilenceSize", 1024) : 0;
}

int ProbeDmaBufferSize(platform::WaveOutDevice* device, int disableBadDmaCheck) {
    ProbeBlocks blocks(device);
    blocks.headers.reset(new (std::nothrow) platform::WaveHeader[kProbeHeaders]);
    blocks.silence.reset(new (std::nothrow) uint8_t[kProbeBytes]);
    // Without memory the probe is skipped and the default 2048 returned.
    if (!blocks.headers || !blocks.silence) return kDefaultBuffer;
    platform::WaveHeader* headers = blocks.headers.get();
    std::memset(blocks.silence.get(), platform::kWaveOutSilence, kProbeBytes);

    // Paused, the device takes all 64 headers without playing any, so they start together at
    // Restart.
    device->Pause();
    int written = 0;
    for (int i = 0; i < kProbeHeaders; ++i) {
        headers[i].data = blocks.silence.get();
        headers[i].bufferLength = kProbeBytes;
        int r = device->Prepare(&headers[i]);
        if (r != platform::kWaveOutOk) ProbeFailure(r, kDialogProbeCannotPrepare);
        r = device->Write(&headers[i]);
        if (r != platform::kWaveOutOk) ProbeFailure(r, kDialogProbeWriteRefused);
        // With SetPreparedBit each header is also marked prepared by hand after its write.
        if (State().options.setPreparedBit) headers[i].flags.fetch_or(platform::kWaveHeaderPrepared);
        ++written;
    }
    WriteProfileInt(nullptr, kMachineSection, kKeyTestedDMASamplesCount, written);

    int guess = kDefaultBuffer;
    int r = device->Restart();
    if (r != platform::kWaveOutOk) ProbeFailure(r, kDialogProbeCannotRestart);
    if (written > 1) {
        // When the first header is done, the run of done headers from the start is counted: k done
        // means about (k+1)*64 bytes consumed. k = 20 gives 1344; k = 0 gives 64, raised to 1024;
        // all 64 give 4160, cut to 4096.
        const bool firstDone = WaitForHeader(headers[0], kFirstHeaderWaitMs);
        int k = 0;
        while (k < written && headers[k].IsDone()) ++k;
        // Without DisableBadDMACheck, a first header still unfinished after 5 seconds ends the
        // game with a dialog.
        if (!disableBadDmaCheck && !firstDone) EndWithDialog(kDialogNoDmaProgress);
        guess = std::clamp((k + 1) * kProbeBytes, kSmallestBuffer, kLargestBuffer);
        WriteProfileInt(nullptr, kMachineSection, kKeyDMABufferGuess, guess);
    }
    // The last header must finish within 2 more seconds, or the game ends with the no-sound-card
    // dialog.
    if (written > 0 && !WaitForHeader(headers[written - 1], kLastHeaderWaitMs))
        EndWithDialog(kDialogNoSoundCard);

    r = device->Reset();
    if (r != platform::kWaveOutOk) ProbeFailure(r, kDialogProbeCannotRestart);
    // Headers are unprepared in the reverse order of preparing.
    for (int i = written - 1; i >= 0; --i) {
        r = device->Unprepare(&headers[i]);
        if (r != platform::kWaveOutOk) ProbeFailure(r, kDialogProbeCannotUnprepare);
    }
    // Already reset and unprepared, so the destructor must not reset again.
    blocks.device = nullptr;  // reset and unprepared already
    return guess;
}

int InitMyMixer() {
    MixerState& m = State();
    // DisableMixerSystem 1 starts the mixer without output and marks it disabled; the start still
    // succeeds.
    if (GetIniInt("DisableMixerSystem", 0) == 1) {
        InitMyMixer(nullptr);
        m.disabled = 1;
        return 1;
    }
    m.disabled = 0;
    m.options.setPreparedBit = GetIniInt("SetPreparedBit", 0);
    // NoMixer overrides the 0 just set.
    m.disabled = GetIniInt("NoMixer", 0);
    // PlayBlankSoundAtStart stops whatever system sound is playing; there is
    // none to stop here.
    const int ignoreNoCard = GetIniInt("IgnoreNoSoundCardError", 0);
    const int count = g_system->DeviceCount();
    if (count <= 0) {
        // IgnoreNoSoundCardError turns a missing or unopenable device into a start without output
        // instead of a dialog and failure.
        if (ignoreNoCard) return InitMyMixer(nullptr);
        ShowErrorDialog(kDialogNoSoundCard, nullptr);
        return 0;
    }
    const int chosen = ChooseDevice(count);

    // ReadMixerOptions clamps the ramp to half of sampleSize, so the default size is set before it
    // runs.
    m.sampleSize = kDefaultBuffer;  // the ramp's limit below
    ReadMixerOptions();
    int result = platform::kWaveOutOk;
    std::unique_ptr<platform::WaveOutDevice> device = g_system->Open(chosen, &result);
    if (!device) {
        if (ignoreNoCard) return InitMyMixer(nullptr);
        // The device's error text is kept under LastSoundErrorString for the dialog.
        WriteProfileString(nullptr, kMachineSection, "LastSoundErrorString",
                           platform::WaveOutErrorText(result).c_str());
        ShowErrorDialog(kDialogCannotOpen, nullptr);
        return 0;
    }

    m.sampleRate = platform::kWaveOutRate;
    m.sampleSize = kDefaultBuffer;
    m.maxSamples = 32;
    const int disableBadDmaCheck = MachineInt("DisableBadDMACheck", 0);
    const int setting = GetIniInt(kKeyDMABufferGuess, 0);
    // A negative DMABufferGuess gives the size directly without a probe: -3000 gives 3000. It is
    // negated in 64 bits so the smallest int cannot overflow. Zero or more runs the probe.
    const int64_t guess =
        setting < 0 ? -static_cast<int64_t>(setting) : ProbeDmaBufferSize(device.get(), disableBadDmaCheck);
    // The guess is clamped to 1024..4096, then the MixerOutput settings may override size, rate
    // and count, each clamped again.
    m.sampleSize = static_cast<int>(std::clamp<int64_t>(guess, kSmallestBuffer, kLargestBuffer));
    m.sampleRate =
        std::clamp(GetIniInt("MixerOutputSampleRate", m.sampleRate), platform::kWaveOutRate, 44100);
    m.sampleSize =
        std::clamp(GetIniInt("MixerOutputSampleSize", m.sampleSize), kSmallestBuffer, kLargestBuffer);
    m.maxSamples = std::clamp(GetIniInt("MixerOutputSampleCount", m.maxSamples), 4, 64);
    // A ring of fewer than two chunks leaves no room to read ahead of the
    // chunk being played (and one of none would divide by zero).
    m.spoolChunkCount = std::max(GetIniInt("MusicBufferCacheElements", 3), kMinSpoolChunkCount);
    // A quarter of the buffers is kept queued: 32 buffers keep 8 queued.
    m.wanted = m.maxSamples / 4;
    return InitMixerOutput(std::move(device));
}

}  // namespace mixer
