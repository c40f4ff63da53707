// The back end over the outside audio library's quick interface, against a
// fake library that logs every call: the lookup of the twelve entries by
// their settings, start-up, a handle's start from "XDAT", its end types,
// pause and resume at the saved positions, and shutdown; a sound's end as
// the sound layer sees it, with the fake library and with the built-in one.
#include "devices/sound_out/miles_backend.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/module_reset.h"
#include "platform/miles.h"
#include "platform/sound_module.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "sound/sound_layer.h"
#include "store/globs.h"
#include "system/settings.h"
#include "testkit/script_assembler.h"
#include "testkit/sound_builder.h"
#include "testkit/wave_encoders.h"
#include "tests/world/builder_game_test.h"

namespace {

using platform::MilesHandle;
using testkit::Bytes;
using testkit::ScriptAssembler;

std::vector<std::string> g_log;
int32_t g_startup = 1;
int32_t g_status = platform::kMilesStatusPlaying;
int32_t g_msPosition = 0;
int g_nextHandle = 0;
int g_digitalDriver = 0;

std::string H(MilesHandle h) {
    return std::to_string(reinterpret_cast<uintptr_t>(h));
}
void Log(const std::string& s) {
    g_log.push_back(s);
}

void Shutdown() {
    Log("shutdown");
}
void Unload(MilesHandle h) {
    Log("unload " + H(h));
}
void Halt(MilesHandle h) {
    Log("halt " + H(h));
}
void SetMs(MilesHandle h, int32_t ms) {
    Log("set_ms_position " + H(h) + " " + std::to_string(ms));
}
int32_t Status(MilesHandle) {
    return g_status;
}
int32_t Play(MilesHandle h, uint32_t loops) {
    Log("play " + H(h) + " " + std::to_string(loops));
    return 1;
}
int32_t MsPosition(MilesHandle h) {
    Log("ms_position " + H(h));
    return g_msPosition;
}
MilesHandle LoadMem(const void*, uint32_t size) {
    Log("load_mem " + std::to_string(size));
    return reinterpret_cast<MilesHandle>(static_cast<uintptr_t>(++g_nextHandle));
}
MilesHandle LoadFile(const char*) {
    Log("load");
    return nullptr;
}
int32_t Startup(int32_t digital, int32_t midi, uint32_t rate, int32_t bits, int32_t channels) {
    Log("startup " + std::to_string(digital) + " " + std::to_string(midi) + " " + std::to_string(rate) + " " +
        std::to_string(bits) + " " + std::to_string(channels));
    return g_startup;
}
void Serve() {
    Log("serve");
}
void Handles(void** digital, void** midi, void** dls) {
    *digital = &g_digitalDriver;
    *midi = *dls = nullptr;
}

template <typename Fn>
platform::ModuleEntry E(Fn fn) {
    return reinterpret_cast<platform::ModuleEntry>(fn);
}

platform::SoundModule FakeModule() {
    return {"MSS32.dll",
            {{"_AIL_quick_shutdown@0", E(&Shutdown)},
             {"_AIL_quick_unload@4", E(&Unload)},
             {"_AIL_quick_halt@4", E(&Halt)},
             {"_AIL_quick_set_ms_position@8", E(&SetMs)},
             {"_AIL_quick_status@4", E(&Status)},
             {"_AIL_quick_play@8", E(&Play)},
             {"_AIL_quick_ms_position@4", E(&MsPosition)},
             {"_AIL_quick_load_mem@8", E(&LoadMem)},
             {"_AIL_quick_load@4", E(&LoadFile)},
             {"_AIL_quick_startup@20", E(&Startup)},
             {"_AIL_serve@0", E(&Serve)},
             {"_AIL_quick_handles@12", E(&Handles)},
             {"OtherPlay", E(&Play)}}};
}

constexpr int kExtended = 2;  // "XSOU", 300 bytes of "XDAT"
constexpr int kPlain = 3;     // "DIGI": nothing to load
constexpr int kSpare = 4;     // in the index, not on disk: tests put globs there
constexpr int kCallbackScript = 20;

class MilesTest : public BuilderGameTest {
protected:
    MilesTest() : BuilderGameTest("miles") {}

    void SetUp() override {
        BuilderGameTest::SetUp();
        g_log.clear();
        g_startup = 1;
        g_status = platform::kMilesStatusPlaying;
        g_nextHandle = 0;
        module_ = FakeModule();
        modules_ = {&module_};
        platform::SetSoundModules(&modules_);
        testkit::GameBuilder g("milesgame", folder);
        g.Maxs().sounds = 6;
        g.AddRoom(1, "room");
        g.AddScript(1, ScriptAssembler().EndScript().Finish());
        g.AddScript(kCallbackScript, ScriptAssembler().EndScript().Finish());
        g.AddSound(kExtended, testkit::MakeExtendedSound({.frames = 300, .samples = Bytes(300, 7)}));
        g.AddSound(kPlain, testkit::MakeDigiSound({}));
        StartGame(g, "milesgame", 1 << 20);
        SetGlobalVar(kVarSoundCallbackScript, kCallbackScript);
    }

    void TearDown() override {
        SetSoundBackEnd(nullptr);
        miles::PauseSound(0);
        miles::ShutdownSoundSystem();
        platform::SetSoundModules(nullptr);
        BuilderGameTest::TearDown();
    }

    static SoundChannelStart Start(int sound, int channel, uint32_t flags = kSoundOutActive) {
        SoundChannelStart s;
        s.channel = channel;
        s.globType = kGlobSound;
        s.globNumber = sound;
        s.flags = flags;
        return s;
    }

    void Load() {
        ASSERT_EQ(miles::LoadMilesLibrary(), 1);
        g_log.clear();
    }

    platform::SoundModule module_;
    std::vector<const platform::SoundModule*> modules_;
};

TEST_F(MilesTest, TheLibraryNeedsEveryEntryAndAStartUp) {
    EXPECT_EQ(miles::GetMilesDigitalDriver(), nullptr);
    PutIniString("MilesDLL", "C:\\GAME\\mss32.DLL");
    ASSERT_EQ(miles::LoadMilesLibrary(), 1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"startup 1 1 44100 16 2"}));
    EXPECT_EQ(miles::GetMilesDigitalDriver(), &g_digitalDriver);
    miles::ShutdownSoundSystem();
    EXPECT_EQ(miles::GetMilesDigitalDriver(), nullptr);

    // A renamed entry is looked up under its new name.
    PutIniString("AIL_quick_play", "NoSuchExport");
    g_log.clear();
    EXPECT_EQ(miles::LoadMilesLibrary(), 0);
    EXPECT_TRUE(g_log.empty());  // no start-up without every entry
    PutIniString("AIL_quick_play", "OtherPlay");
    EXPECT_EQ(miles::LoadMilesLibrary(), 1);
    miles::ShutdownSoundSystem();

    g_startup = 0;
    EXPECT_EQ(miles::LoadMilesLibrary(), 0);
    EXPECT_EQ(miles::GetMilesDigitalDriver(), nullptr);
    g_startup = 1;
    PutIniString("MilesDLL", "mss32.so");
    EXPECT_EQ(miles::LoadMilesLibrary(), 0);
}

TEST_F(MilesTest, OnlyXdatDataPlaysAndEndsAreReported) {
    EXPECT_EQ(miles::StartChannel(Start(kExtended, 1)), 0);  // not loaded
    Load();
    EXPECT_EQ(miles::StartChannel(Start(kPlain, 1)), 0);
    EXPECT_TRUE(g_log.empty());
    ASSERT_EQ(miles::StartChannel(Start(kExtended, 1, kSoundOutActive | kSoundOutLoop)), 1);
    ASSERT_EQ(miles::StartChannel(Start(kExtended, 2)), 1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"load_mem 300", "play 1 0", "load_mem 300", "play 2 1"}));
    g_log.clear();
    // Starting a busy channel ends its handle first.
    ASSERT_EQ(miles::StartChannel(Start(kExtended, 2)), 1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"halt 2", "unload 2", "load_mem 300", "play 3 1"}));
    g_log.clear();
    miles::ServiceSound();
    EXPECT_EQ(g_log, (std::vector<std::string>{"serve"}));
    g_log.clear();
    g_status = platform::kMilesStatusDone;
    miles::ServiceSound();
    EXPECT_EQ(g_log, (std::vector<std::string>{"serve", "halt 1", "unload 1", "halt 3", "unload 3"}));
    g_log.clear();
    ASSERT_EQ(miles::StartChannel(Start(kExtended, 0)), 1);
    g_log.clear();
    EXPECT_EQ(miles::StopChannel(0), 1);
    EXPECT_EQ(miles::StopChannel(0), 1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"halt 4", "unload 4"}));
}

TEST_F(MilesTest, PauseSavesPositionsAndResumeSetsThemAllBeforePlaying) {
    Load();
    ASSERT_EQ(miles::StartChannel(Start(kExtended, 1, kSoundOutActive | kSoundOutLoop)), 1);
    ASSERT_EQ(miles::StartChannel(Start(kExtended, 4)), 1);
    g_log.clear();
    g_msPosition = 250;
    miles::PauseSound(1);
    miles::PauseSound(1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"ms_position 1", "halt 1", "ms_position 2", "halt 2"}));
    g_log.clear();
    miles::ServiceSound();  // nothing while paused
    EXPECT_TRUE(g_log.empty());
    miles::PauseSound(0);
    EXPECT_EQ(g_log, (std::vector<std::string>{"set_ms_position 1 250", "set_ms_position 2 250", "play 1 0",
                                               "play 2 1"}));
    g_log.clear();
    miles::ShutdownSoundSystem();
    EXPECT_EQ(g_log, (std::vector<std::string>{"halt 1", "unload 1", "halt 2", "unload 2", "shutdown"}));
}

// The module reset frees the handles and shuts a started library down,
// paused or not; the library is looked up afresh at the next start.
TEST_F(MilesTest, TheModuleResetShutsTheLibraryDown) {
    Load();
    ASSERT_EQ(miles::StartChannel(Start(kExtended, 3, kSoundOutActive | kSoundOutLoop)), 1);
    miles::PauseSound(1);
    g_log.clear();
    ResetAllModules();
    EXPECT_EQ(g_log, (std::vector<std::string>{"halt 1", "unload 1", "shutdown"}));
    EXPECT_EQ(miles::GetMilesDigitalDriver(), nullptr);
    g_log.clear();
    ResetAllModules();  // nothing left to shut down
    EXPECT_TRUE(g_log.empty());
    ASSERT_EQ(miles::LoadMilesLibrary(), 1);
    EXPECT_EQ(miles::GetMilesDigitalDriver(), &g_digitalDriver);
}

// Through the sound layer: a sound whose handle still plays by the library's
// status outlasts its timer, and ends when the service finds it done.
TEST_F(MilesTest, TheLayerTakesASoundsEndFromTheLibrarysStatus) {
    Load();
    SetSoundBackEnd(&miles::BackEnd());
    StartSound(kExtended, 0, 2, 255, 0);
    ProcessSoundQue();
    clock->Advance(static_cast<uint32_t>(GetPlaySoundRecord(2).endTime) + 60000);
    UpdateSounds();
    EXPECT_EQ(IsSoundRunning(kExtended), kExtended);
    g_status = platform::kMilesStatusDone;
    miles::ServiceSound();
    EXPECT_EQ(IsSoundRunning(kExtended), 0);
    EXPECT_EQ(TimedOutSoundCount(), 0);
    // A channel without a handle ends by its timer.
    StartSound(kPlain, 0, 3, 255, 0);
    ProcessSoundQue();
    clock->Advance(static_cast<uint32_t>(GetPlaySoundRecord(3).endTime) + 1);
    UpdateSounds();
    EXPECT_EQ(IsSoundRunning(kPlain), 0);
    EXPECT_EQ(TimedOutSoundCount(), 1);
}

// The built-in library decodes a compressed sound at its start. The end time
// that the layer gives it, from the frames its stored bytes would hold as
// PCM, is about a quarter of its six seconds; the sound plays on past it.
TEST_F(MilesTest, ACompressedSoundPlaysOnPastTheEndTimeOfItsStoredBytes) {
    platform::SetSoundModules(nullptr);
    constexpr uint32_t kRate = 8000;
    constexpr uint32_t kFrames = 6 * kRate;
    const Bytes image =
        testkit::EncodeWave(testkit::WaveCodec::kImaAdpcm, kRate, 1, testkit::MakeTone(kRate, 1, kFrames));
    ASSERT_FALSE(image.empty());
    const Bytes sound = testkit::MakeExtendedSound(
        {.frames = kFrames, .rate = kRate, .bits = 16, .channels = 1, .samples = image});
    std::memcpy(AllocateGlob(kGlobSound, kSpare, static_cast<int32_t>(sound.size())), sound.data(),
                sound.size());
    ASSERT_EQ(miles::LoadMilesLibrary(), 1);
    SetSoundBackEnd(&miles::BackEnd());
    StartSound(kSpare, 0, 2, 255, 0);
    ProcessSoundQue();
    const int32_t endTime = GetPlaySoundRecord(2).endTime;
    EXPECT_LT(endTime, 2000 + 6000 / 2);
    clock->Advance(static_cast<uint32_t>(endTime) + 1);
    UpdateSounds();
    EXPECT_EQ(IsSoundRunning(kSpare), kSpare);
    EXPECT_TRUE(miles::ChannelIsPlaying(2));
    EXPECT_EQ(TimedOutSoundCount(), 0);
}

}  // namespace
