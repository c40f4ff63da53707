// The DirectSound back end against a fake library that logs every call: the
// load chain, a buffer's start, its end types, pause and resume at the saved
// cursor, and shutdown.
#include "devices/sound_out/direct_sound_backend.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/build_profile.h"
#include "core/byte_order.h"
#include "devices/sound_out/mixer.h"
#include "devices/sound_out/sound_device.h"
#include "engine/module_reset.h"
#include "platform/sound_module.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "sound/sound_layer.h"
#include "store/block_finder.h"
#include "store/globs.h"
#include "system/settings.h"
#include "testkit/script_assembler.h"
#include "testkit/sound_builder.h"
#include "tests/world/builder_game_test.h"

namespace {

using platform::DsResult;
using testkit::Bytes;
using testkit::MakeDigiSound;
using testkit::ScriptAssembler;

// Every fake call appends one line, so tests can compare the full call order.
std::vector<std::string> g_log;
// The status every FakeBuffer reports. Tests set it to 0 (finished) or to buffer-lost to steer
// ServiceSound.
uint32_t g_status = platform::kDsbStatusPlaying;
// Returned by Play. Buffer-lost here drives the restore path on resume.
DsResult g_playResult = platform::kDsOk;
// Returned by SetCooperativeLevel. A failure makes the load release the object.
DsResult g_cooperativeResult = platform::kDsOk;
// The play cursor reported by GetCurrentPosition, which pause saves.
uint32_t g_playCursor = 0;
// A copy of the buffer at the last Unlock, i.e. what the back end wrote into it.
std::vector<uint8_t> g_lastBytes;
platform::WaveFormatEx g_lastFormat;
uint32_t g_lastDescFlags = 0;

class FakeBuffer final : public platform::DirectSoundBuffer {
public:
    // Starts filled with 0xEE, so bytes the back end leaves unwritten differ from both sample data
    // and silence.
    explicit FakeBuffer(uint32_t bytes) : bytes_(bytes, 0xEE) {}
    // Ignores the offset and size and hands out the whole buffer as the first region.
    DsResult Lock(uint32_t, uint32_t, void** p1, uint32_t* n1, void**, uint32_t*, uint32_t flags) override {
        g_log.push_back("Lock " + std::to_string(flags));
        *p1 = bytes_.data();
        *n1 = static_cast<uint32_t>(bytes_.size());
        return platform::kDsOk;
    }
    DsResult Unlock(void*, uint32_t, void*, uint32_t) override {
        g_log.push_back("Unlock");
        g_lastBytes = bytes_;
        return platform::kDsOk;
    }
    DsResult SetCurrentPosition(uint32_t at) override {
        g_log.push_back("SetCurrentPosition " + std::to_string(at));
        return platform::kDsOk;
    }
    DsResult Play(uint32_t, uint32_t, uint32_t flags) override {
        g_log.push_back("Play " + std::to_string(flags));
        return g_playResult;
    }
    DsResult Stop() override {
        g_log.push_back("Stop");
        return platform::kDsOk;
    }
    DsResult GetStatus(uint32_t* status) override {
        *status = g_status;
        return platform::kDsOk;
    }
    DsResult GetCurrentPosition(uint32_t* play, uint32_t*) override {
        g_log.push_back("GetCurrentPosition");
        *play = g_playCursor;
        return platform::kDsOk;
    }
    DsResult Restore() override {
        g_log.push_back("Restore");
        return platform::kDsOk;
    }
    // Deletes itself, so log entries after "Release" never come from this buffer.
    uint32_t Release() override {
        g_log.push_back("Release");
        delete this;
        return 0;
    }

private:
    std::vector<uint8_t> bytes_;
};

class FakeDirectSound final : public platform::DirectSound {
public:
    DsResult SetCooperativeLevel(void*, uint32_t level) override {
        g_log.push_back("SetCooperativeLevel " + std::to_string(level));
        return g_cooperativeResult;
    }
    DsResult CreateSoundBuffer(const platform::DsBufferDesc* desc, platform::DirectSoundBuffer** out,
                               void*) override {
        // Logs the descriptor size (36 in these tests) and the buffer's byte count.
        g_log.push_back("CreateSoundBuffer " + std::to_string(desc->size) + " " +
                        std::to_string(desc->bufferBytes));
        g_lastFormat = *desc->format;
        g_lastDescFlags = desc->flags;
        *out = new FakeBuffer(desc->bufferBytes);
        return platform::kDsOk;
    }
    uint32_t Release() override {
        g_log.push_back("Release object");
        delete this;
        return 0;
    }
};

// Exposed in the module table under DirectSoundCreate; logs the call and returns a new
// FakeDirectSound.
DsResult FakeCreate(const void*, platform::DirectSound** out, void*) {
    g_log.push_back("DirectSoundCreate");
    *out = new FakeDirectSound;
    return platform::kDsOk;
}

// A module named dsound.dll with one entry, reached by LoadDirectSound through SetSoundModules.
const platform::SoundModule kFakeModule{
    "dsound.dll", {{"DirectSoundCreate", reinterpret_cast<platform::ModuleEntry>(&FakeCreate)}}};
const std::vector<const platform::SoundModule*> kModules{&kFakeModule};

constexpr int kSound = 2;
constexpr int kLooped = 3;
constexpr int kStereo = 4;       // 16-bit stereo with a stored format
constexpr int kShortFormat = 5;  // a "WFEX" of 16 bytes, too short to be read
constexpr int kExtended = 6;     // "XSOU", 16-bit stereo, a command list after its samples
constexpr int kCallbackScript = 20;

class DirectSoundTest : public BuilderGameTest {
protected:
    DirectSoundTest() : BuilderGameTest("dsound") {}

    void SetUp() override {
        BuilderGameTest::SetUp();
        g_log.clear();
        g_status = platform::kDsbStatusPlaying;
        g_playResult = g_cooperativeResult = platform::kDsOk;
        platform::SetSoundModules(&kModules);
        testkit::GameBuilder g("dsgame", folder);
        // Seven sounds, so ids up to 6 fit.
        g.Maxs().sounds = 7;
        g.AddRoom(1, "room");
        g.AddScript(1, ScriptAssembler().EndScript().Finish());
        g.AddScript(kCallbackScript, ScriptAssembler().EndScript().Finish());
        Bytes samples;
        for (int i = 0; i < 100; ++i) samples.push_back(static_cast<uint8_t>(i));
        g.AddSound(kSound, MakeDigiSound({.samples = samples}));
        g.AddSound(kLooped, MakeDigiSound({}));
        // The stored format record, 18 bytes long; kShortFormat takes only its first 16.
        Bytes wfex{1, 0, 2, 0, 0x22, 0x56, 0, 0, 0x88, 0x58, 1, 0, 4, 0, 16, 0, 0, 0};
        g.AddSound(
            kStereo,
            MakeDigiSound(
                {.rate = 22050, .bits = 16, .channels = 2, .samples = Bytes(40, 1), .waveFormat = wfex}));
        g.AddSound(kShortFormat, MakeDigiSound({.samples = Bytes(60, 2),
                                                .waveFormat = Bytes(wfex.begin(), wfex.begin() + 16)}));
        g.AddSound(kExtended, testkit::MakeExtendedSound({.frames = 10,
                                                          .bits = 16,
                                                          .channels = 2,
                                                          .samples = Bytes(40, 3),
                                                          .commandList = Bytes(24, 0x55)}));
        StartGame(g, "dsgame", 1 << 20);
        SetGlobalVar(kVarSoundCallbackScript, kCallbackScript);
    }

    void TearDown() override {
        // Resumes any pause before shutdown so paused buffers are also freed, then clears the
        // module list.
        dsound::PauseSound(0);
        dsound::ShutdownSoundSystem();
        platform::SetSoundModules(nullptr);
        BuilderGameTest::TearDown();
    }

    // Builds a start whose data offset runs from the glob's start to just past the sample block's
    // header. It uses 11025 Hz, 8-bit mono unless the test changes it.
    static SoundChannelStart Start(int sound, int channel, uint32_t length,
                                   uint32_t flags = kSoundOutActive) {
        uint8_t* glob = GetGlobAddr(kGlobSound, sound);
        // XSOU globs keep their samples in XDAT; other globs keep them in SDAT.
        const uint8_t* sdat = FindBlockHook(MakeId(BlockId(glob) == MakeId("XSOU") ? "XDAT" : "SDAT"), glob);
        SoundChannelStart s;
        s.channel = channel;
        s.globType = kGlobSound;
        s.globNumber = sound;
        s.dataStart = static_cast<uint32_t>(sdat + kBlockHeaderSize - glob);
        s.length = length;
        s.rate = 11025;
        s.bits = 8;
        s.channelCount = 1;
        s.flags = flags;
        return s;
    }

    // Asserts the load succeeded and clears the log so tests see only their own calls.
    static void Load() {
        ASSERT_EQ(dsound::LoadDirectSound(), 1);
        g_log.clear();
    }
};

TEST_F(DirectSoundTest, TheLibraryIsFoundByFileNameOnly) {
    struct Case {
        const char* path;
        int loaded;
    };
    // The file name is matched without regard to case or directory; another name, or an added
    // suffix, fails.
    for (const Case& c : {Case{"C:\\WINDOWS\\SYSTEM\\DSound.Dll", 1}, Case{"dsound.dll", 1},
                          Case{"/usr/lib/libdsound.so", 0}, Case{"DSOUND.DLL.bak", 0}}) {
        PutIniString("DSoundDLLPath", c.path);
        EXPECT_EQ(dsound::LoadDirectSound(), c.loaded) << c.path;
        EXPECT_EQ(dsound::GetDirectSoundObject() != nullptr, c.loaded == 1) << c.path;
        // Shuts down after each case so the next load starts afresh.
        dsound::ShutdownSoundSystem();
    }
    // A library without the entry, or an object that refuses the level.
    const platform::SoundModule bare{"DSOUND.DLL", {}};
    const std::vector<const platform::SoundModule*> bareModules{&bare};
    platform::SetSoundModules(&bareModules);
    PutIniString("DSoundDLLPath", "DSOUND.DLL");
    // No DirectSoundCreate entry means no load.
    EXPECT_EQ(dsound::LoadDirectSound(), 0);
    platform::SetSoundModules(&kModules);
    g_log.clear();
    // The object is created, its level 1 refused and the object released; none is kept.
    g_cooperativeResult = platform::kDsErrGeneric;
    EXPECT_EQ(dsound::LoadDirectSound(), 0);
    EXPECT_EQ(g_log,
              (std::vector<std::string>{"DirectSoundCreate", "SetCooperativeLevel 1", "Release object"}));
    EXPECT_EQ(dsound::GetDirectSoundObject(), nullptr);
}

TEST_F(DirectSoundTest, AStartCopiesTheDataAndPlaysTheBuffer) {
    Load();
    // 120 bytes asked for, 100 held by the glob: the rest is silence.
    ASSERT_EQ(dsound::StartChannel(Start(kSound, 2, 120)), 1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"CreateSoundBuffer 36 120", "Lock 2", "Unlock",
                                               "SetCurrentPosition 0", "Play 0"}));
    EXPECT_EQ(g_lastDescFlags, 0x40E0u);
    // 8-bit mono at 11025 Hz gives a block align of 1 and 11025 bytes a second.
    EXPECT_EQ(g_lastFormat.blockAlign, 1);
    EXPECT_EQ(g_lastFormat.avgBytesPerSec, 11025u);
    ASSERT_EQ(g_lastBytes.size(), 120u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(g_lastBytes[i], i);
    for (int i = 100; i < 120; ++i) EXPECT_EQ(g_lastBytes[i], 0x80);

    // The stored format wins over the header's numbers. A "DIGI" length
    // counts bytes, an "XSOU" length frames: either way the buffer holds the
    // samples and, where the length asks for more, silence (0 at 16 bits),
    // never the blocks that follow the samples in the glob.
    struct Case {
        int sound;
        uint32_t length;
        uint32_t bufferBytes;
        uint32_t samples;
        uint8_t sample;
    };
    // kStereo has 4-byte frames: 43 rounds down to 40, and 30 to 28 with all 28 taken from
    // samples. kExtended counts frames: 10 gives 40 bytes; 12 gives 48, which is 40 samples and 8
    // zero bytes.
    const Case sizes[] = {
        {kStereo, 40, 40, 40, 1},  // the whole "SDAT"; a "WFEX" follows it
        {kStereo, 43, 40, 40, 1},  // whole frames only
        {kStereo, 30, 28, 28, 1},
        {kExtended, 10, 40, 40, 3},  // ten frames of four bytes; an "SBNG" follows
        {kExtended, 12, 48, 40, 3},
    };
    for (const Case& c : sizes) {
        // Labels the case as sound·1000 + length, for example 4043.
        SCOPED_TRACE(c.sound * 1000 + c.length);
        g_log.clear();
        SoundChannelStart start = Start(c.sound, 3, c.length);
        // XSOU has no stored format, so the header is told 16-bit stereo; kStereo takes these
        // values from its stored format anyway.
        if (c.sound == kExtended) {
            start.bits = 16;
            start.channelCount = 2;
        }
        ASSERT_EQ(dsound::StartChannel(start), 1);
        EXPECT_EQ(g_log[0], "CreateSoundBuffer 36 " + std::to_string(c.bufferBytes));
        EXPECT_EQ(g_lastFormat.channels, 2);
        EXPECT_EQ(g_lastFormat.samplesPerSec, c.sound == kStereo ? 22050u : 11025u);
        Bytes expected(c.samples, c.sample);
        expected.resize(c.bufferBytes, 0);
        EXPECT_EQ(g_lastBytes, expected);
        // Frees channel 3 before the next case starts it again.
        dsound::StopChannel(3);
    }

    // A stored format too short to hold the whole record is ignored.
    g_log.clear();
    // The 16-byte stored format is ignored, so the header's 11025 Hz mono is used.
    ASSERT_EQ(dsound::StartChannel(Start(kShortFormat, 5, 60)), 1);
    EXPECT_EQ(g_log[0], "CreateSoundBuffer 36 60");
    EXPECT_EQ(g_lastFormat.channels, 1);
    EXPECT_EQ(g_lastFormat.samplesPerSec, 11025u);

    // A block align of 0 starts nothing.
    g_log.clear();
    SoundChannelStart silent = Start(kSound, 4, 10);
    // Zero bits give a block align of 0, so the start returns 0 before creating any buffer.
    silent.bits = 0;
    EXPECT_EQ(dsound::StartChannel(silent), 0);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(DirectSoundTest, EndsAreReportedByStopServiceAndLoss) {
    Load();
    // Each start logs five calls, so Play sits at index 4 and 9; the looped start plays with flag
    // 1.
    ASSERT_EQ(dsound::StartChannel(Start(kLooped, 1, 1000, kSoundOutActive | kSoundOutLoop)), 1);
    ASSERT_EQ(dsound::StartChannel(Start(kSound, 2, 100)), 1);
    EXPECT_EQ(g_log[4], "Play 1");
    EXPECT_EQ(g_log[9], "Play 0");
    g_log.clear();
    dsound::ServiceSound();  // both still playing
    EXPECT_TRUE(g_log.empty());
    // A restart of a busy channel ends the old buffer first.
    ASSERT_EQ(dsound::StartChannel(Start(kSound, 2, 100)), 1);
    EXPECT_EQ(std::vector<std::string>(g_log.begin(), g_log.begin() + 3),
              (std::vector<std::string>{"Stop", "Release", "CreateSoundBuffer 36 100"}));
    g_log.clear();
    // With status 0, ServiceSound stops and releases both buffers; the next pass finds none.
    g_status = 0;  // finished
    dsound::ServiceSound();
    EXPECT_EQ(g_log, (std::vector<std::string>{"Stop", "Release", "Stop", "Release"}));
    g_log.clear();
    dsound::ServiceSound();
    EXPECT_TRUE(g_log.empty());

    ASSERT_EQ(dsound::StartChannel(Start(kSound, 0, 100)), 1);
    g_log.clear();
    // A lost buffer is restored, then stopped and released.
    g_status = platform::kDsbStatusBufferLost;
    dsound::ServiceSound();
    EXPECT_EQ(g_log, (std::vector<std::string>{"Restore", "Stop", "Release"}));

    g_status = platform::kDsbStatusPlaying;
    ASSERT_EQ(dsound::StartChannel(Start(kSound, 5, 100)), 1);
    g_log.clear();
    // Both calls return 1, but only the first has a buffer to free.
    EXPECT_EQ(dsound::StopChannel(5), 1);
    EXPECT_EQ(dsound::StopChannel(5), 1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"Stop", "Release"}));
}

TEST_F(DirectSoundTest, PauseSavesTheCursorsAndResumePlaysFromThem) {
    Load();
    ASSERT_EQ(dsound::StartChannel(Start(kLooped, 1, 1000, kSoundOutActive | kSoundOutLoop)), 1);
    g_log.clear();
    // The first pause reads the cursor, 640, and stops the buffer; the second only counts.
    g_playCursor = 640;
    EXPECT_EQ(dsound::PauseSound(1), 1);
    EXPECT_EQ(dsound::PauseSound(1), 1);  // counted, nothing more
    EXPECT_EQ(g_log, (std::vector<std::string>{"GetCurrentPosition", "Stop"}));
    g_log.clear();
    g_status = 0;
    // Nothing is serviced while paused, even with a finished status.
    dsound::ServiceSound();  // nothing while paused
    EXPECT_TRUE(g_log.empty());
    g_playCursor = 0;
    // A single resume clears the two pauses, seeks to the saved 640 and plays looped.
    EXPECT_EQ(dsound::PauseSound(0), 1);  // one resume ends the pause
    EXPECT_EQ(g_log, (std::vector<std::string>{"SetCurrentPosition 640", "Play 1"}));

    // A buffer lost by the time of the resume ends with its loss.
    g_status = platform::kDsbStatusPlaying;
    dsound::PauseSound(1);
    g_log.clear();
    // Play reporting a lost buffer ends it as in ServiceSound: restore, stop, release.
    g_playResult = platform::kDsErrBufferLost;
    dsound::PauseSound(0);
    EXPECT_EQ(g_log,
              (std::vector<std::string>{"SetCurrentPosition 0", "Play 1", "Restore", "Stop", "Release"}));
    g_playResult = platform::kDsOk;

    // Shutdown frees the buffers, then the object.
    ASSERT_EQ(dsound::StartChannel(Start(kSound, 6, 100)), 1);
    g_log.clear();
    // Channel 1 was freed by its loss, so only channel 6's buffer is freed before the object.
    dsound::ShutdownSoundSystem();
    EXPECT_EQ(g_log, (std::vector<std::string>{"Stop", "Release", "Release object"}));
    EXPECT_EQ(dsound::GetDirectSoundObject(), nullptr);
}

// The module reset frees what a loaded back end holds, paused or not, and a
// later start loads the library afresh.
TEST_F(DirectSoundTest, TheModuleResetFreesTheBuffersAndTheObject) {
    Load();
    ASSERT_EQ(dsound::StartChannel(Start(kLooped, 1, 1000, kSoundOutActive | kSoundOutLoop)), 1);
    ASSERT_EQ(dsound::StartChannel(Start(kSound, 6, 100)), 1);
    dsound::PauseSound(1);
    g_log.clear();
    // Frees both buffers and then the object, whether paused or not.
    ResetAllModules();
    EXPECT_EQ(g_log, (std::vector<std::string>{"Stop", "Release", "Stop", "Release", "Release object"}));
    EXPECT_EQ(dsound::GetDirectSoundObject(), nullptr);
    g_log.clear();
    ResetAllModules();  // nothing left to free
    EXPECT_TRUE(g_log.empty());
    // Loading again creates the object and sets the level anew.
    ASSERT_EQ(dsound::LoadDirectSound(), 1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"DirectSoundCreate", "SetCooperativeLevel 1"}));
}

TEST_F(DirectSoundTest, TheChainTakesDirectSoundWithoutTheOtherLibrary) {
    // Selects build 99r with MixerType 3; InitSoundSystem then loads DirectSound while the
    // sound-output flag stays off.
    SelectBuild(BuildId::k99r);
    PutIniInt("MixerType", 3);
    ASSERT_EQ(InitSoundSystem(), 1);
    EXPECT_FALSE(IsSoundOutputOn());
    ASSERT_NE(dsound::GetDirectSoundObject(), nullptr);
    // The sound layer's starts and the dispatch now reach the buffers.
    g_log.clear();
    // The sound layer's start reaches a DirectSound buffer; with status 0, ServiceSound ends it
    // with "Release".
    ASSERT_TRUE(SoundOutput().StartChannel(Start(kSound, 1, 100)));
    g_status = 0;
    ServiceSound();
    EXPECT_EQ(g_log.back(), "Release");
    ShutdownSoundSystem();
    EXPECT_EQ(dsound::GetDirectSoundObject(), nullptr);
    // Resets the mixer type so later tests do not inherit it.
    SetMixerType(0);
}

}  // namespace
