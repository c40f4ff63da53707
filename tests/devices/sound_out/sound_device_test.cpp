// The sound system's start over a fake sound system: the back-end chain, the
// device choice, the DMA probe on a fake device that plays as the clock runs,
// the clamps of the settings and the sound card options of the .INF file.
#include "devices/sound_out/sound_device.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "core/build_profile.h"
#include "devices/sound_out/mixer.h"
#include "devices/sound_out/own_mixer.h"
#include "engine/engine.h"
#include "platform/direct_sound.h"
#include "platform/profile_file.h"
#include "platform/sound_module.h"
#include "script/restart_request.h"
#include "script/variables.h"
#include "system/setting_keys.h"
#include "system/settings.h"
#include "testkit/fake_clock.h"
#include "testkit/fake_wave_out.h"
#include "testkit/fatal_text.h"
#include "testkit/game_state.h"
#include "testkit/test_env.h"

namespace {

using mixer::State;

// Devices by capability; each open hands out a fake device that plays chunk
// bytes at a time.
class FakeSystem final : public WaveOutSystem {
public:
    std::vector<platform::WaveOutCaps> devices;
    platform::WaveOutCaps mapper{0, 0, 0, "Mapper", platform::kWaveFormatAll, 2, 0};
    uint32_t chunk = 2048;
    int openResult = platform::kWaveOutOk;
    int opened = -2;  // the device last asked for
    testkit::FakeWaveOut* device = nullptr;

    int DeviceCount() override { return static_cast<int>(devices.size()); }
    bool Caps(int d, platform::WaveOutCaps* caps) override {
        if (d == platform::kWaveMapper) {
            *caps = mapper;
            return true;
        }
        if (d < 0 || d >= DeviceCount()) return false;
        *caps = devices[d];
        return true;
    }
    std::unique_ptr<platform::WaveOutDevice> Open(int d, int* result) override {
        opened = d;
        *result = openResult;
        if (openResult != platform::kWaveOutOk) return nullptr;
        auto fake = std::make_unique<testkit::FakeWaveOut>(chunk);
        device = fake.get();
        return fake;
    }
};

class SoundDeviceTest : public testing::Test {
protected:
    void SetUp() override {
        testkit::ResetGameState();
        system_.devices = {{0, 0, 0, "Card", platform::kWaveFormatAll, 2, 0}};
        SetWaveOutSystem(&system_);
    }
    void TearDown() override {
        clock_.AutoAdvance(false);
        SetWaveOutSystem(nullptr);
        SelectBuild(BuildId::k99r);
        testkit::ResetGameState();
    }

    // The fake device plays one chunk every period ms of the clock.
    void PlayEvery(uint32_t period) {
        clock_.AutoAdvance(true, [this, period](uint32_t now) {
            if (system_.device && now % period == 0) system_.device->PlayChunks(1);
        });
    }

    static int Machine(const char* key) { return ReadProfileInt(nullptr, kMachineSection, key, -99); }

    testkit::FakeClock clock_{1000};
    FakeSystem system_;
};

// The probe's answer from how many headers the first chunk finishes; a
// driver that never finishes one ends the game.
TEST_F(SoundDeviceTest, TheProbeMeasuresTheDmaBuffer) {
    struct Case {
        uint32_t chunk;  // 0: the device never plays
        int disableBadDmaCheck;
        int guess;   // DMABufferGuess written, 0 none
        int dialog;  // 0: the start goes on
    };
    const Case cases[] = {
        {1024, 0, 1088, 0},                     // 16 headers at once
        {512, 0, 1024, 0},                      // 8 at once: 576, clamped
        {8192, 0, 4096, 0},                     // all 64 at once: 4160, clamped
        {0, 0, 0, 4081},    {0, 1, 1024, 110},  // the first wait is let pass, the last one ends it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chunk);
        testkit::ResetGameState();
        WriteProfileInt(nullptr, kMachineSection, "DisableBadDMACheck", c.disableBadDmaCheck);
        system_.chunk = c.chunk ? c.chunk : 64;
        if (c.chunk)
            PlayEvery(10);
        else
            clock_.AutoAdvance(true);
        if (c.dialog) {
            EXPECT_EQ(testkit::FatalMessage([] { mixer::InitMyMixer(); }), "ExitGame");
            ASSERT_EQ(testkit::Dialogs().size(), 1u);
            EXPECT_EQ(testkit::Dialogs()[0].id, c.dialog);
        } else {
            ASSERT_EQ(mixer::InitMyMixer(), 1);
            EXPECT_EQ(State().sampleSize, c.guess);
            EXPECT_EQ(State().device->QueuedBytes(), 0u);
            auto& calls = system_.device->Calls();
            EXPECT_EQ(calls.front(), "Pause");
            EXPECT_EQ(system_.device->CallCount("Prepare"), 64 + 32);  // the probe's, then the mixer's
            EXPECT_EQ(system_.device->CallCount("Write"), 64);
            EXPECT_EQ(system_.device->CallCount("Unprepare"), 64);
            EXPECT_EQ(system_.device->CallCount("Restart"), 1);
        }
        clock_.AutoAdvance(false);
        EXPECT_EQ(ReadProfileInt(nullptr, kMachineSection, "DMABufferGuess", 0), c.guess);
        EXPECT_EQ(Machine("TestedDMASamplesCount"), 64);
    }
}

TEST_F(SoundDeviceTest, ProbeFailuresEndTheGameWithTheirDialog) {
    struct Case {
        const char* call;
        int dialog;
    };
    const Case cases[] = {
        {"Prepare", 107}, {"Write", 109}, {"Restart", 108}, {"Reset", 108}, {"Unprepare", 4082}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        testkit::ResetGameState();
        system_.chunk = 8192;
        PlayEvery(10);
        // The device refuses the call once it is made.
        struct Refusing : WaveOutSystem {
            FakeSystem* base;
            const char* call;
            std::unique_ptr<platform::WaveOutDevice> Open(int d, int* result) override {
                auto device = base->Open(d, result);
                base->device->FailNext(call, 1, platform::kWaveOutNoMemory);
                return device;
            }
            int DeviceCount() override { return base->DeviceCount(); }
            bool Caps(int d, platform::WaveOutCaps* caps) override { return base->Caps(d, caps); }
        } refusing;
        refusing.base = &system_;
        refusing.call = c.call;
        SetWaveOutSystem(&refusing);
        EXPECT_EQ(testkit::FatalMessage([] { mixer::InitMyMixer(); }), "ExitGame");
        ASSERT_EQ(testkit::Dialogs().size(), 1u);
        EXPECT_EQ(testkit::Dialogs()[0].id, c.dialog);
        EXPECT_STREQ(ReadProfileString(nullptr, kMachineSection, "LastSoundErrorString", ""),
                     platform::WaveOutErrorText(platform::kWaveOutNoMemory).c_str());
        SetWaveOutSystem(&system_);
        clock_.AutoAdvance(false);
    }
}

// MixerType picks a back end; a missing library falls back down the chain,
// and a type the build does not know fails the start.
TEST_F(SoundDeviceTest, TheBackEndChainFallsBackToTheOwnMixer) {
    struct Case {
        BuildId build;
        int mixerType;
        int result;
    };
    const Case cases[] = {
        {BuildId::k99r, 3, 1}, {BuildId::k99r, 2, 1}, {BuildId::k99r, 1, 1},
        {BuildId::k99r, 4, 0}, {BuildId::k90r, 1, 1}, {BuildId::k90r, 2, 0},
        {BuildId::k90r, 3, 0}, {BuildId::k80, 3, 1},  {BuildId::k80e, 7, 1},
    };
    // Neither library is there; then both are, but refuse to start.
    const std::vector<const platform::SoundModule*> none;
    const platform::SoundModule bareMiles{"Mss32.DLL", {}};
    const auto refuse = [](const void*, platform::DirectSound**, void*) -> platform::DsResult {
        return platform::kDsErrGeneric;
    };
    const platform::SoundModule refusingDirectSound{
        "DSOUND.DLL", {{"DirectSoundCreate", reinterpret_cast<platform::ModuleEntry>(+refuse)}}};
    const std::vector<const platform::SoundModule*> refusing{&bareMiles, &refusingDirectSound};
    PutIniInt("DMABufferGuess", -2048);
    for (const auto* modules : {&none, &refusing}) {
        platform::SetSoundModules(modules);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.mixerType);
            SelectBuild(c.build);
            mixer::ResetMixer();
            system_.opened = -2;
            PutIniInt("MixerType", c.mixerType);
            EXPECT_EQ(InitSoundSystem(), c.result);
            EXPECT_EQ(IsSoundOutputOn(), c.result == 1);
            EXPECT_EQ(system_.opened, c.result == 1 ? platform::kWaveMapper : -2);
        }
    }
    platform::SetSoundModules(nullptr);
}

TEST_F(SoundDeviceTest, SettingsAreClamped) {
    struct Case {
        const char* key;
        int value;
        int sampleSize, maxSamples, rate, ramp;
    };
    const Case cases[] = {
        {"DMABufferGuess", -3000, 3000, 32, 11025, 64},
        {"DMABufferGuess", -500, 1024, 32, 11025, 64},
        {"DMABufferGuess", -9000, 4096, 32, 11025, 64},
        {"MixerOutputSampleSize", 100, 1024, 32, 11025, 64},
        {"MixerOutputSampleSize", 5000, 4096, 32, 11025, 64},
        {"MixerOutputSampleCount", 100, 2048, 64, 11025, 64},
        {"MixerOutputSampleCount", 1, 2048, 4, 11025, 64},
        {"MixerOutputSampleRate", 8000, 2048, 32, 11025, 64},
        {"MixerOutputSampleRate", 48000, 2048, 32, 44100, 64},
        {"MixerOutputSampleRate", 22050, 2048, 32, 22050, 64},
        {"RampUpSampleCount", -5, 2048, 32, 11025, 0},
        {"RampUpSampleCount", 5000, 2048, 32, 11025, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.value));
        testkit::ResetGameState();
        PutIniInt("DMABufferGuess", -2048);
        PutIniInt(c.key, c.value);
        ASSERT_EQ(mixer::InitMyMixer(), 1);
        EXPECT_EQ(system_.device->CallCount("Pause"), 0);  // no probe
        EXPECT_EQ(State().sampleSize, c.sampleSize);
        EXPECT_EQ(State().maxSamples, c.maxSamples);
        EXPECT_EQ(State().available.count, c.maxSamples);
        EXPECT_EQ(State().wanted, c.maxSamples / 4);
        EXPECT_EQ(State().sampleRate, c.rate);
        EXPECT_EQ(State().options.rampUpSampleCount, c.ramp);
    }
}

TEST_F(SoundDeviceTest, MixerOptionsReadWithTheirDefaults) {
    PutIniInt("DMABufferGuess", -2048);
    PutIniInt("LeadingSilenceSize", 300);
    ASSERT_EQ(mixer::InitMyMixer(), 1);
    const mixer::MixerOptions& o = State().options;
    EXPECT_EQ(o.noResetOnMix, 0);
    EXPECT_EQ(o.dmaAheadSampleCount, 1);
    EXPECT_EQ(o.pauseAndRestartOnMix, 0);
    EXPECT_EQ(o.resetBeforeFirstMix, 1);
    EXPECT_EQ(o.allowSoftRemix, 1);
    EXPECT_EQ(o.leadingSilenceSize, 0);  // only read with NoResetOnMix
    EXPECT_EQ(State().spoolChunkCount, 3);
    PutIniInt("NoResetOnMix", 1);
    mixer::ReadMixerOptions();
    EXPECT_EQ(o.leadingSilenceSize, 300);
    PutIniInt("NoResetOnMix", 0);
    mixer::ReadMixerOptions();
    EXPECT_EQ(o.leadingSilenceSize, 0);
}

// Without SearchForSoundCard the mapper is used; with it the last device
// that plays 8-bit mono at 11.025 kHz. Names become section names without
// "]", "=" and line breaks.
TEST_F(SoundDeviceTest, TheDeviceChoiceAndItsDump) {
    PutIniInt("DMABufferGuess", -2048);
    system_.devices = {{1, 2, 3, "First [a]=b", platform::kWaveFormatAll, 2, 4},
                       {5, 6, 7, "Second\nline", platform::kWaveFormatAll, 1, 8},
                       {9, 9, 9, "Stereo only", 0x2, 2, 0}};
    ASSERT_EQ(mixer::InitMyMixer(), 1);
    EXPECT_EQ(system_.opened, platform::kWaveMapper);
    EXPECT_STREQ(ReadProfileString(nullptr, kMachineSection, "LastSoundCardName", ""), "Mapper");

    mixer::ResetMixer();
    PutIniInt("SearchForSoundCard", 1);  // the game's value is the default
    PutIniInt("DumpSoundCardInfo", 1);
    ASSERT_EQ(mixer::InitMyMixer(), 1);
    EXPECT_EQ(system_.opened, 1);
    EXPECT_STREQ(ReadProfileString(nullptr, kMachineSection, "LastSoundCardName", ""), "Secondline");
    EXPECT_STREQ(ReadProfileString(nullptr, "First [ab", "8-bit mono at 11.025 kHz", ""), "YES");
    EXPECT_STREQ(ReadProfileString(nullptr, "Stereo only", "8-bit mono at 11.025 kHz", ""), "NO");
    EXPECT_STREQ(ReadProfileString(nullptr, "Stereo only", "8-bit stereo at 11.025 kHz", ""), "YES");
    EXPECT_STREQ(ReadProfileString(nullptr, "Mapper", "16-bit stereo at 44.1 kHz", ""), "YES");

    mixer::ResetMixer();
    WriteProfileInt(nullptr, kMachineSection, "SearchForSoundCard", 0);  // the machine's value wins
    PutIniInt("DumpSoundCardInfo", 2);
    ASSERT_EQ(mixer::InitMyMixer(), 1);
    EXPECT_EQ(system_.opened, platform::kWaveMapper);
    EXPECT_STREQ(ReadProfileString(nullptr, "Mapper", "dwFormats", ""), "4095");
    EXPECT_STREQ(ReadProfileString(nullptr, "Mapper", "wChannels", ""), "2");

    mixer::ResetMixer();
    WriteProfileInt(nullptr, kMachineSection, "SearchForSoundCard", 1);
    ASSERT_EQ(mixer::InitMyMixer(), 1);
    EXPECT_STREQ(ReadProfileString(nullptr, "Secondline", "wMid", ""), "5");
    EXPECT_STREQ(ReadProfileString(nullptr, "Secondline", "dwSupport", ""), "8");
}

// Without a device the start fails with a dialog, or runs silent with
// IgnoreNoSoundCardError; DisableMixerSystem 1 opens nothing.
TEST_F(SoundDeviceTest, NoUsableDevice) {
    struct Case {
        int devices;
        int openResult;
        int ignore;
        int disable;
        int result;
        int dialog;
    };
    const Case cases[] = {
        {0, platform::kWaveOutOk, 0, 0, 0, 110},       {0, platform::kWaveOutOk, 1, 0, 1, 0},
        {1, platform::kWaveOutNoDriver, 0, 0, 0, 105}, {1, platform::kWaveOutNoDriver, 1, 0, 1, 0},
        {1, platform::kWaveOutOk, 0, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        testkit::ResetGameState();
        PutIniInt("DMABufferGuess", -2048);
        system_.devices.resize(c.devices, {0, 0, 0, "Card", platform::kWaveFormatAll, 2, 0});
        system_.openResult = c.openResult;
        system_.opened = -2;
        PutIniInt("IgnoreNoSoundCardError", c.ignore);
        PutIniInt("DisableMixerSystem", c.disable);
        EXPECT_EQ(mixer::InitMyMixer(), c.result);
        EXPECT_EQ(State().device, nullptr);
        EXPECT_EQ(State().disabled, c.disable);
        if (c.openResult != platform::kWaveOutOk && !c.ignore) {
            EXPECT_STREQ(ReadProfileString(nullptr, kMachineSection, "LastSoundErrorString", ""),
                         platform::WaveOutErrorText(c.openResult).c_str());
        }
        EXPECT_EQ(system_.opened, c.devices == 0 || c.disable ? -2 : platform::kWaveMapper);
        if (c.dialog) {
            ASSERT_EQ(testkit::Dialogs().size(), 1u);
            EXPECT_EQ(testkit::Dialogs()[0].id, c.dialog);
        } else {
            EXPECT_TRUE(testkit::Dialogs().empty());
        }
    }
}

TEST_F(SoundDeviceTest, ASoundCardOptionWritesItsKeysAndRereadsTheOptions) {
    const std::string inf = testkit::MakeTempDir("inf") + "/game.inf";
    {
        std::ofstream out(inf);
        out << "[SoundCardOption2]\nOptionA=NoResetOnMix=1\nOptionB=no key here\n"
               "OptionC=RampUpSampleCount=10=x\nOptionE=AllowSoftRemix=0\nRestart=reSTART\n"
               "[SoundCardOption3]\nOptionA=DMAAheadSampleCount=4\nRestart=no\n";
    }
    AllocateScriptVariables(200, 10);  // a restart request tells the system event script
    PutIniString("INFFile", inf.c_str());
    EXPECT_EQ(GetInfFilePath(), inf);
    PutIniInt("DMABufferGuess", -2048);
    SetMixerType(1);
    ASSERT_EQ(mixer::InitMyMixer(), 1);

    ApplySoundCardOption(-1);
    EXPECT_EQ(GetIniInt("LastSoundCardOption", -7), -7);
    ApplySoundCardOption(2);
    EXPECT_EQ(GetIniInt("LastSoundCardOption", -7), 2);
    EXPECT_EQ(GetIniInt("NoResetOnMix", 0), 1);
    EXPECT_STREQ(GetIniString("RampUpSampleCount", ""), "10=x");
    EXPECT_EQ(GetIniInt("AllowSoftRemix", 1), 1);  // after the missing OptionD
    EXPECT_EQ(State().options.noResetOnMix, 1);
    EXPECT_EQ(State().options.leadingSilenceSize, 1024);
    EXPECT_TRUE(RestartRequested());
    ClearRestartRequest();

    ApplySoundCardOption(3);
    EXPECT_EQ(State().options.dmaAheadSampleCount, 4);
    EXPECT_FALSE(RestartRequested());

    SetMixerType(2);  // another back end: nothing
    ApplySoundCardOption(2);
    EXPECT_EQ(GetIniInt("LastSoundCardOption", -7), 3);
}

TEST_F(SoundDeviceTest, TheInfFileDefaultsToTheBasePath) {
    PutIniString("INFFile", "");
    const std::string path = GetInfFilePath();
    ASSERT_GE(path.size(), 4u);
    EXPECT_EQ(path.substr(path.size() - 4), ".inf");
}

}  // namespace

namespace {

// SDL's dummy driver pulls 512 bytes at a time, which finishes eight of the
// probe's 64-byte headers. The probe counts the finished headers once the
// first is done: n pulls by then make the guess (8 n + 1) * 64 bytes,
// clamped to 1024..4096. On an idle machine n is 1 and the guess 1024; a busy
// one can let the audio thread pull again before the count, up to all 64
// headers. The probe's waits for the audio thread (5 s for the first header,
// 2 s for the last) are on a clock that stands still for up to a minute, so
// that they last until the thread has played the headers.
TEST(SoundDeviceSdlTest, TheProbeOnSdlCountsTheHeadersOfWholePulls) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    testkit::ResetGameState();
    ASSERT_GE(platform::WaveOutDeviceCount(), 1);
    platform::WaveOutCaps caps;
    ASSERT_TRUE(platform::GetWaveOutCaps(0, &caps));
    EXPECT_LE(caps.name.size(), platform::kMaxDeviceNameLength);
    EXPECT_EQ(caps.formats, platform::kWaveFormatAll);
    testkit::FakeClock clock;
    clock.StandStillFor(std::chrono::minutes(1));
    ASSERT_EQ(mixer::InitMyMixer(), 1);
    std::vector<int> wholePulls;
    for (int pulls = 1; pulls <= 8; ++pulls)
        wholePulls.push_back(std::clamp((8 * pulls + 1) * 64, 1024, 4096));
    EXPECT_THAT(wholePulls, testing::Contains(State().sampleSize));
    EXPECT_EQ(ReadProfileInt(nullptr, kMachineSection, "TestedDMASamplesCount", 0), 64);
    EXPECT_EQ(ReadProfileInt(nullptr, kMachineSection, "DMABufferGuess", 0), State().sampleSize);
    EXPECT_EQ(State().available.count, 32);
    ShutdownSoundSystem();
    testkit::ResetGameState();
}

}  // namespace
