// Streamed music: the music table, streamed starts through the sound layer
// and the own mixer's streamed channels, heard through the fake wave-out
// device.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "devices/sound_out/mixer.h"
#include "devices/sound_out/own_mixer.h"
#include "platform/file_io.h"
#include "platform/profile_file.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "sound/sound_commands.h"
#include "sound/sound_layer.h"
#include "sound/speech_music.h"
#include "store/background_loader.h"
#include "store/globs.h"
#include "system/file_handles.h"
#include "system/settings.h"
#include "testkit/fake_sound_backend.h"
#include "testkit/fake_wave_out.h"
#include "testkit/fatal_text.h"
#include "testkit/masked_file.h"
#include "testkit/script_assembler.h"
#include "testkit/sound_builder.h"
#include "testkit/speech_music_builder.h"
#include "tests/world/builder_game_test.h"

namespace {

using testing::HasSubstr;
using testkit::Bytes;
using testkit::FatalMessage;
using testkit::Global;
using testkit::Local;
using testkit::MakeBlock;
using testkit::MakeContainer;
using testkit::MakeStreamedSound;
using testkit::MusicEntry;
using testkit::MusicFile;
using testkit::ScriptAssembler;

constexpr const char* kBase = "streamgame";
constexpr int kCallbackScript = 20;
// The callback script: trace = trace * 10 + channel, per callback.
constexpr int kTraceVar = 210;
constexpr int kBuffer = 2048;
constexpr int kDigi = 2;    // 30000 samples of 60
constexpr int kSilent = 3;  // 5000 samples of silence
// Streamed sounds: any number from the sound count on.
constexpr int kStreamA = 4001;
constexpr int kStreamB = 4002;
constexpr int kStreamC = 4003;

// Samples with a long period and no silence among them, so that a stale
// byte of the ring or a byte played twice shows.
Bytes Pattern(size_t n, int seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(20 + ((i * 131 + seed) ^ (i >> 9)) % 100);
    return b;
}

Bytes WithRamp(Bytes b, int count) {
    for (int i = 0; i < count && i < static_cast<int>(b.size()); ++i)
        b[i] = static_cast<uint8_t>((b[i] - 128) * i / count + 128);
    return b;
}

class StreamedMusicTest : public BuilderGameTest {
protected:
    StreamedMusicTest() : BuilderGameTest("streamed") {}

    void TearDown() override {
        if (!oldDirectory_.empty()) std::filesystem::current_path(oldDirectory_);
        BuilderGameTest::TearDown();
    }

    // Writes the game and the music file (its loose files into the game's
    // folder), starts the engine and the own mixer over a fake device, and
    // reads the music table unless told not to.
    void Start(const MusicFile& music, int ramp = 0, bool loadTable = true, uint32_t deviceChunk = kBuffer) {
        ASSERT_TRUE(InitClock());
        testkit::GameBuilder g(kBase, folder);
        g.Maxs().sounds = 8;
        g.AddRoom(1, "room");
        g.AddScript(1, ScriptAssembler().EndScript().Finish());
        ScriptAssembler callback;
        callback.PushVariable(Global(kTraceVar)).PushValue(10).Mul();
        callback.PushVariable(Local(1)).Add().WriteVariable(Global(kTraceVar)).EndScript();
        g.AddScript(kCallbackScript, callback.Finish());
        g.AddSound(kDigi, testkit::MakeDigiSound({.samples = Bytes(30000, 60)}));
        g.AddSound(kSilent, testkit::MakeDigiSound({.samples = Bytes(5000, 128)}));
        testkit::WritePlainFile(folder + "/" + kBase + ".ZV4", music.bytes);
        for (const auto& [name, bytes] : music.looseFiles)
            testkit::WritePlainFile(folder + "/" + name, bytes);
        StartGame(g, kBase, 2 << 20);
        SetGlobalVar(kVarSoundCallbackScript, kCallbackScript);
        mixer::MixerOptions options;
        options.rampUpSampleCount = ramp;
        mixer::SetMixerOptions(options);
        auto device = std::make_unique<testkit::FakeWaveOut>(deviceChunk);
        device_ = device.get();
        SetMixerType(1);
        ASSERT_EQ(mixer::InitMyMixer(std::move(device)), 1);
        if (loadTable) LoadSpoolingMusicTable();
    }

    // Loose files are found from the current folder outside project mode.
    void EnterGameFolder() {
        oldDirectory_ = std::filesystem::current_path();
        std::filesystem::current_path(folder);
    }

    static void Play(int sound, int channel, int offset = 0) {
        StartSound(sound, offset, channel, 255, 0);
        ProcessSoundQue();
    }

    // The device plays a buffer's worth, the clock follows, and the idle
    // pass runs: the streams read ahead, the mixer queues its output.
    void Pass() {
        device_->PlayChunks(1);
        clock->Advance(kBuffer * 1000 / 11025);
        SpoolSoundAhead(20, 1);
        ServiceSound();
    }

    Bytes Heard(size_t from, size_t n) {
        const auto& c = device_->Captured();
        return {c.begin() + static_cast<std::ptrdiff_t>(from),
                c.begin() + static_cast<std::ptrdiff_t>(from + n)};
    }

    testkit::FakeWaveOut* device_ = nullptr;
    std::filesystem::path oldDirectory_;
};

MusicFile OneStream(const Bytes& samples, uint32_t sound = kStreamA) {
    return testkit::MakeMusicFile({{.sound = sound, .digi = MakeStreamedSound(samples), .name = "a"}});
}

// A stream longer than two whole rings is heard byte for byte after the
// ramp, although its ring is refilled many times and an actor sound that
// starts meanwhile rewinds it; its end is reported once, after the end of
// the actor sound.
TEST_F(StreamedMusicTest, TheDeviceHearsTheStreamAcrossRingWrapsWithOneEnd) {
    const Bytes samples = Pattern(450000, 3);
    Start(OneStream(samples), 64);
    Play(kStreamA, 2);
    EXPECT_EQ(GetGlobalVar(kVarFailureFlag), 0);
    EXPECT_EQ(IsSoundRunning(kStreamA), kStreamA);
    EXPECT_EQ(GetPlaySoundRecord(2).endTime, 0);
    for (int i = 0; i < 60; ++i) Pass();
    // The ring is filled after the queued buffers were mixed; the actor
    // sound's start rewinds the stream to one of them, but not its reading.
    FillSpoolBuffers();
    const int32_t read = mixer::State().channels[2].sd.nextFileReadPos;
    StartSound(kSilent, 0, 5, 255, kSoundActor);
    ProcessSoundQue();
    EXPECT_EQ(mixer::State().channels[2].sd.nextFileReadPos, read);
    for (int i = 0; i < 200 && GetGlobalVar(kTraceVar) < 10; ++i) Pass();
    for (int i = 0; i < 5; ++i) Pass();
    EXPECT_EQ(GetGlobalVar(kTraceVar), 52);
    EXPECT_EQ(IsSoundRunning(kStreamA), 0);
    ASSERT_GT(device_->Captured().size(), samples.size());
    EXPECT_EQ(Heard(0, samples.size()), WithRamp(samples, 64));
    const Bytes rest = Heard(samples.size(), device_->Captured().size() - samples.size());
    EXPECT_TRUE(std::all_of(rest.begin(), rest.end(), [](uint8_t v) { return v == 128; }));
}

// During a long operation no idle pass comes: the mixer reads what a
// stream is short of itself, while it mixes.
TEST_F(StreamedMusicTest, TheMixerReadsAStreamShortOfDataItself) {
    const Bytes samples = Pattern(200000, 5);
    Start(OneStream(samples));
    Play(kStreamA, 1);
    MaxActiveSamples();
    for (int i = 0; i < 100; ++i) {
        device_->PlayChunks(1);
        MaxActiveSamples();
    }
    ResetActiveSamples();
    ASSERT_GE(device_->Captured().size(), samples.size());
    EXPECT_TRUE(Heard(0, samples.size()) == samples);
}

// A start offset skips that many samples; at length - 1 one sample plays,
// at the length or below 0 the start is fatal.
TEST_F(StreamedMusicTest, StartOffsetsWithinTheStream) {
    const Bytes samples = Pattern(3000, 1);
    Start(OneStream(samples));
    Play(kStreamA, 1, 2999);
    Pass();
    Bytes one(kBuffer, 128);
    one[0] = samples[2999];
    EXPECT_EQ(Heard(0, kBuffer), one);
    Play(kStreamA, 1, 1000);
    Pass();
    Bytes rest(samples.begin() + 1000, samples.end());
    rest.resize(kBuffer, 128);
    EXPECT_EQ(Heard(kBuffer, kBuffer), rest);
    for (int offset : {3000, -1})
        EXPECT_EQ(FatalMessage([&] { StartSoundNow(kStreamA, offset, 1, 0); }),
                  "Invalid offset " + std::to_string(offset) + " for sound 4001 (song size 3000)");
}

// The read-ahead's short reads and a lost ring are fatal, each with its
// number: read at once when short of data (6 single, 4 and 5 the parts
// around the ring's end), read before a long operation (1 single, 2 and 4
// the parts).
TEST_F(StreamedMusicTest, ShortReadsOfTheStreamAreFatal) {
    struct Case {
        int chunks;         // SPOOL_CHUNK_COUNT
        int32_t fileBytes;  // of the stream's file
        int32_t played;     // the channel's play position
        int32_t read;       // its next file read position
        bool fill;          // FillSpoolBuffers, else a read-ahead of 600 ms
        const char* message;
    };
    const Case cases[] = {
        {3, 100000, 60000, 65536, false, "Music read failure 6 at 65536 wanted 65536 bytes got 34464"},
        {4, 255000, 230000, 250000, false, "Music read failure 4 at 250000 wanted 77680 bytes got 5000"},
        {4, 270000, 230000, 250000, false, "Music read failure 5 at 262144 wanted 77680 bytes got 7856"},
        {3, 100000, 0, 65536, true, "Music read failure 1 at 65536 wanted 131071 bytes got 34464"},
        {3, 195000, 70000, 190000, true, "Music read failure 2 at 190000 wanted 6608 bytes got 5000"},
        {3, 200000, 70000, 190000, true,
         "Music read failure 4 at 196608 wanted 65535 bytes got 3392 (72143,6608)"},
    };
    Start(MusicFile{});
    const std::string path = folder + "/stream.raw";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        testkit::WritePlainFile(path, Pattern(static_cast<size_t>(c.fileBytes), 0));
        const int file = PF_Open(path.c_str(), "rb", 0);
        mixer::State().spoolChunkCount = c.chunks;
        ASSERT_EQ(mixer::StartSpoolingChannel(0, file, 400000, 11025, 255, 0, 1), 1);
        // The queued output goes: the channel's own position counts.
        device_->Reset();
        mixer::FlushDoneWaveOutSamples();
        mixer::MixerChannel& ch = mixer::State().channels[0];
        ch.nextReadPosition = c.played;
        ch.sd.nextFileReadPos = c.read;
        ch.flags |= mixer::kChannelReading;
        ch.sd.untilFileReadPos = (c.read / 65536 + c.chunks / 2) * 65536;
        EXPECT_EQ(FatalMessage([&] { c.fill ? mixer::FillSpoolBuffers() : mixer::SpoolSoundAhead(600); }),
                  c.message);
        PF_Close(file);
    }
    mixer::State().channels[0].nextReadPosition = mixer::State().channels[0].sd.nextFileReadPos;
    NukeGlob(kGlobSpoolBuffer, 1);
    EXPECT_EQ(FatalMessage([] { mixer::SpoolSoundAhead(0); }), "Lost music buffer channel 0");
}

// Before a long operation every stream reads what its ring can take; the
// prefill then queues no further than the buffered data allows, keeping
// 16384 bytes of it back.
TEST_F(StreamedMusicTest, FillAndPrefillFollowTheBufferedData) {
    Start(OneStream(Pattern(400000, 2)));
    Play(kStreamA, 0);
    const mixer::MixerChannel& ch = mixer::State().channels[0];
    EXPECT_EQ(ch.sd.nextFileReadPos, 65536);
    EXPECT_EQ(mixer::State().active.count, 4);
    PrefillMixer();  // (65536 - 8192 - 16384) / 2048 = 20 buffers
    EXPECT_EQ(mixer::State().active.count, 20);
    PrefillMixer();  // 4 more would be allowed: nothing
    EXPECT_EQ(mixer::State().active.count, 20);
    EXPECT_EQ(FillSpoolBuffers(), 1);
    EXPECT_EQ(ch.sd.nextFileReadPos, 3 * 65536 - 1);
    EXPECT_EQ(FillSpoolBuffers(), 0);
}

// Without a reset on a new start (another channel playing on), the buffers
// still queued ahead of the remixed ones hold the channel's former stream,
// far along: the new stream's fill goes by its own play position and takes
// one ring at most.
TEST_F(StreamedMusicTest, AFillAfterARestartWithoutResetStaysInTheRing) {
    Start(testkit::MakeMusicFile(
        {{.sound = kStreamA, .digi = MakeStreamedSound(Pattern(700000, 1)), .name = "a"},
         {.sound = kStreamB, .digi = MakeStreamedSound(Pattern(700000, 2)), .name = "b"},
         {.sound = kStreamC, .digi = MakeStreamedSound(Pattern(700000, 3)), .name = "c"}}));
    mixer::State().options.noResetOnMix = 1;
    mixer::State().options.dmaAheadSampleCount = 2;
    Play(kStreamB, 0);
    Play(kStreamC, 1);
    const mixer::MixerChannel& ch = mixer::State().channels[0];
    for (int i = 0; i < 400 && ch.nextReadPosition < 300000; ++i) Pass();
    ASSERT_GE(ch.nextReadPosition, 300000);
    Play(kStreamA, 0);
    ASSERT_GE(mixer::State().active.head->channels[0].nextReadPosition, 262144);
    ASSERT_EQ(GetPlaySoundRecord(0).sound, kStreamA);
    ASSERT_LT(ch.nextReadPosition, 65536);
    FillSpoolBuffers();
    EXPECT_EQ(ch.sd.nextFileReadPos, 3 * 65536 - 1);
}

// The music table: what each damage of the file does.
TEST_F(StreamedMusicTest, MusicTableReader) {
    const Bytes digi = MakeStreamedSound(Bytes(100, 1));
    auto entry = [](uint32_t sound, const std::string& name) {
        Bytes p;
        testkit::PutLE32(p, sound);
        testkit::PutLE32(p, 0);
        testkit::PutLE32(p, 77);
        p.insert(p.end(), name.begin(), name.end());
        p.push_back(0);
        return MakeBlock("SGEN", p);
    };
    auto header = [](uint32_t count) {
        Bytes p;
        testkit::PutLE32(p, count);
        return MakeBlock("SGHD", p);
    };
    struct Case {
        const char* what;
        Bytes file;
        int count;         // rows after the read
        bool open;         // the music file stays open
        std::string text;  // warning shown, or fatal report
    };
    const std::string name127(127, 'n');
    const std::string name128(128, 'n');
    Bytes unterminated = MakeContainer("SONG", {header(1)});
    testkit::Append(unterminated, {'S', 'G', 'E', 'N', 0, 0, 1, 20, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    unterminated.insert(unterminated.end(), 300, 'x');
    // Entries that the file ends in: numbers cut short, a name without its
    // terminator.
    Bytes cutNumbers = MakeContainer("SONG", {header(2), entry(4001, "a")});
    testkit::Append(cutNumbers, {'S', 'G', 'E', 'N', 0, 0, 0, 20, 0xA2, 0x0F, 0, 0, 1});
    Bytes cutName = MakeContainer("SONG", {header(2), entry(4001, "a")});
    testkit::Append(cutName, {'S', 'G', 'E', 'N', 0, 0, 0, 24, 0xA2, 0x0F, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 'b', 'c'});
    const Case cases[] = {
        {"good", MakeContainer("SONG", {header(2), entry(4001, "a"), entry(4002, name127)}), 2, true, ""},
        {"not SONG", MakeContainer("SANG", {header(1), entry(4001, "a")}), 0, false, "Invalid file '"},
        {"not SGHD", MakeContainer("SONG", {entry(4001, "a")}), 0, false, ""},
        {"count beyond the file", MakeContainer("SONG", {header(1000), entry(4001, "a")}), 0, false, ""},
        {"entries stop", MakeContainer("SONG", {header(3), entry(4001, "a"), digi, entry(4003, "c")}), 3,
         false, ""},
        {"numbers cut short", cutNumbers, 2, false, ""},
        {"name cut short", cutName, 2, false, ""},
        {"name of 128", MakeContainer("SONG", {header(1), entry(4001, name128)}), 0, true,
         "Music name size 129 too big limit 128"},
        {"name unterminated", unterminated, 0, true, "Music name size 261 too big limit 128"},
    };
    Start(MusicFile{}, 0, false);
    const std::string path = folder + "/" + kBase + ".ZV4";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetSpeechMusic();
        PF_DeinitFileSubSystem();
        testkit::ClearDialogs();
        testkit::WritePlainFile(path, c.file);
        const std::string fatal = FatalMessage([] { LoadSpoolingMusicTable(); });
        if (c.text.starts_with("Music name")) {
            EXPECT_EQ(fatal, c.text);
            continue;
        }
        EXPECT_EQ(fatal, "<no fatal error>");
        EXPECT_EQ(SpoolingMusicTableCount(), c.count);
        EXPECT_EQ(MusicFileSlot() != kNoFile, c.open);
        if (c.text.empty()) {
            EXPECT_TRUE(testkit::Dialogs().empty());
        } else {
            ASSERT_EQ(testkit::Dialogs().size(), 1u);
            EXPECT_THAT(testkit::Dialogs()[0].text, HasSubstr(c.text + path));
        }
        if (c.count == 2 && !c.open) {
            // The entry before the cut stays; the cut one makes no row.
            EXPECT_EQ(SpooledSoundSize(4001), 77);
            EXPECT_EQ(SpoolingMusicTable()[1].sound, 0u);
        }
        if (c.count == 3) {
            // The rows that the entries reached; the rest stay empty.
            EXPECT_EQ(SpooledSoundSize(4001), 77);
            EXPECT_EQ(SpoolingMusicTable()[1].sound, 0u);
            EXPECT_EQ(SpooledSoundSize(4003), 0);
        }
    }
    // No music file: no table, no message.
    ResetSpeechMusic();
    testkit::ClearDialogs();
    std::filesystem::remove(path);
    PF_DeinitFileSubSystem();
    LoadSpoolingMusicTable();
    EXPECT_EQ(MusicFileSlot(), kNoFile);
    EXPECT_EQ(SpoolingMusicTableCount(), 0);
    EXPECT_TRUE(testkit::Dialogs().empty());
}

// A table whose entries stop keeps the rows before the stop, but the music
// file is closed: a stream that lies in it does not play, as a number
// without a row does not.
TEST_F(StreamedMusicTest, AStreamOfAClosedMusicFileDoesNotPlay) {
    Start(testkit::MakeMusicFile({{.sound = kStreamA, .digi = MakeStreamedSound(Bytes(100, 1))},
                                  {.sound = kStreamB, .digi = MakeStreamedSound(Bytes(100, 2))}},
                                 {}, 3));
    ASSERT_EQ(SpoolingMusicTableCount(), 3);
    ASSERT_EQ(MusicFileSlot(), kNoFile);
    for (int sound : {kStreamA, kStreamB}) {
        SetGlobalVar(kVarFailureFlag, 0);
        EXPECT_EQ(FatalMessage([&] { Play(sound, 1); }), "<no fatal error>");
        EXPECT_EQ(GetGlobalVar(kVarFailureFlag), -1);
        EXPECT_EQ(GetPlaySoundRecord(1).sound, 0);
    }
}

// A ring larger than the heap starts no output: the channel stays free and
// nothing is reported; the sound layer still records the stream.
TEST_F(StreamedMusicTest, ARingTheHeapCannotHoldStartsNothing) {
    Start(OneStream(Bytes(100, 1)));
    mixer::State().spoolChunkCount = 40;  // 2.5 megabytes, the heap holds 2
    EXPECT_EQ(FatalMessage([] { Play(kStreamA, 1); }), "<no fatal error>");
    EXPECT_EQ(mixer::State().channels[1].flags, 0u);
    EXPECT_EQ(GetRawGlobAddr(kGlobSpoolBuffer, 2), nullptr);
    EXPECT_EQ(GetPlaySoundRecord(1).sound, kStreamA);
}

// What a streamed sound's header must hold.
TEST_F(StreamedMusicTest, StreamedSoundHeaderReader) {
    const Bytes hshd = testkit::MakeSoundHeader(0, 11025, 0, 0);
    const Bytes sdat = MakeBlock("SDAT", Bytes(100, 1));
    Bytes shortSdat = sdat;
    shortSdat[7] = 4;
    struct Case {
        Bytes digi;
        std::string fatal;
    };
    const Case cases[] = {
        {MakeContainer("TALK", {hshd, sdat}), "Illegal spooling sound 4001"},
        {MakeContainer("DIGI", {sdat}), "Illegal spooling sound 4001"},
        {MakeContainer("DIGI", {hshd, MakeBlock("WFEX", {})}), "Illegal spooling sound 4001"},
        {MakeContainer("DIGI", {hshd, shortSdat}), "Illegal spooling sound 4001"},
        {MakeContainer("DIGI", {hshd, MakeBlock("SBNG", Bytes(16377, 0)), sdat}),
         "Spooling sound 4001 code too large"},
        {MakeContainer("DIGI", {hshd, MakeBlock("SBNG", Bytes(16376, 0)), sdat}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fatal);
        Start(testkit::MakeMusicFile({{.sound = kStreamA, .digi = c.digi, .name = "a"}}));
        EXPECT_EQ(FatalMessage([] { StartSoundNow(kStreamA, 0, 1, 0); }),
                  c.fatal.empty() ? "<no fatal error>" : c.fatal);
        Reset();
    }
    // A number without a row starts nothing and says so.
    Start(OneStream(Bytes(100, 1)));
    Play(kStreamB, 1);
    EXPECT_EQ(GetGlobalVar(kVarFailureFlag), -1);
    EXPECT_EQ(GetPlaySoundRecord(1).sound, 0);
}

// A stream's command list runs from its channel's own command buffer, so two
// streams keep their lists apart.
TEST_F(StreamedMusicTest, EachStreamRunsItsOwnCommandList) {
    auto listSetting = [](uint16_t value) {
        return testkit::MakeSoundCommandList(
            {{0, testkit::MakeSoundProgram({{testkit::SoundCommandWord(kSoundCmdSet), {3, value}}})}});
    };
    Start(testkit::MakeMusicFile(
        {{.sound = kStreamA, .digi = MakeStreamedSound(Pattern(9000, 1), listSetting(5)), .name = "a"},
         {.sound = kStreamB, .digi = MakeStreamedSound(Pattern(9000, 2), listSetting(7)), .name = "b"},
         {.sound = kStreamC, .digi = MakeStreamedSound(Pattern(9000, 3)), .name = "c"}}));
    Play(kStreamA, 1);
    Play(kStreamB, 2);
    Play(kStreamC, 3);
    EXPECT_EQ(SoundHasCommandList(kStreamA), 1);
    EXPECT_EQ(SoundHasCommandList(kStreamC), 0);
    clock->Advance(10);
    UpdateSounds();
    EXPECT_EQ(GetSoundVar(kStreamA, 3), 5);
    EXPECT_EQ(GetSoundVar(kStreamB, 3), 7);
}

// A streamed start on a busy channel stops the sound there first: its end
// comes with type 1.
TEST_F(StreamedMusicTest, AStreamedStartStopsTheChannelsSound) {
    Start(OneStream(Pattern(9000, 1)));
    Play(kDigi, 2);
    Pass();
    Play(kStreamA, 2);
    DeliverSoundCallbacks();
    EXPECT_EQ(GetGlobalVar(kTraceVar), 2);
    EXPECT_EQ(GetPlaySoundRecord(2).sound, kStreamA);
    EXPECT_EQ(GetPlaySoundRecord(2).channel, 2);
    bool stopped = false;
    for (const mixer::MixerEvent& e : mixer::State().events)
        if (e.type == mixer::kEventCallback && e.callbackId == 2 && e.callbackType == 1) stopped = true;
    EXPECT_TRUE(stopped);
}

// Loose entries open files of their own: the streams of the music file
// still read it. Names that leave the folder open nothing.
TEST_F(StreamedMusicTest, LooseEntriesHaveTheirOwnFiles) {
    const Bytes a = Pattern(6000, 1), b = Pattern(6000, 2);
    Start(testkit::MakeMusicFile(
        {{.sound = kStreamA, .digi = MakeStreamedSound(a), .name = "a"},
         {.sound = kStreamB, .digi = MakeStreamedSound(b), .name = "b.mus", .loose = true},
         {.sound = kStreamC, .digi = MakeStreamedSound(b), .name = "../b.mus", .loose = true},
         {.sound = 4004, .digi = MakeStreamedSound(b), .name = "c:b.mus", .loose = true},
         {.sound = 4005, .digi = MakeStreamedSound(b), .name = "gone.mus", .loose = true}}));
    EnterGameFolder();
    std::filesystem::remove("gone.mus");
    Play(kStreamB, 1);
    EXPECT_EQ(GetGlobalVar(kVarFailureFlag), 0);
    Play(kStreamA, 2);
    EXPECT_EQ(GetGlobalVar(kVarFailureFlag), 0);
    EXPECT_NE(mixer::State().channels[1].sd.fileHandle, MusicFileSlot());
    EXPECT_EQ(mixer::State().channels[2].sd.fileHandle, MusicFileSlot());
    Pass();
    Bytes both(kBuffer);
    for (int i = 0; i < kBuffer; ++i) both[i] = static_cast<uint8_t>(std::clamp(b[i] + a[i] - 128, 0, 255));
    EXPECT_EQ(Heard(0, kBuffer), both);
    testkit::ClearDialogs();
    for (int sound : {kStreamC, 4004, 4005}) {
        Play(sound, 3);
        EXPECT_EQ(GetGlobalVar(kVarFailureFlag), -1);
    }
    ASSERT_EQ(testkit::Dialogs().size(), 3u);
    EXPECT_THAT(testkit::Dialogs()[0].text, HasSubstr("Can't open music file '../b.mus'"));
    EXPECT_THAT(testkit::Dialogs()[2].text, HasSubstr("Can't open music file 'gone.mus'"));
}

// With DirectSound or the outside library a streamed sound starts no output
// and, with no timed end, stays until it is stopped.
TEST_F(StreamedMusicTest, OtherBackEndsRecordTheStreamButPlayNothing) {
    Start(OneStream(Pattern(9000, 1)));
    testkit::FakeSoundBackEnd out;
    Play(kStreamA, 4);
    EXPECT_EQ(GetGlobalVar(kVarFailureFlag), 0);
    EXPECT_TRUE(out.starts.empty());
    clock->Advance(100000);
    UpdateSounds();
    EXPECT_EQ(IsSoundRunning(kStreamA), kStreamA);
    StopSound(kStreamA);
    EXPECT_EQ(IsSoundRunning(kStreamA), 0);
}

// A slow drive under three streams: every read takes its bytes at the
// drive's speed on the clock while the device plays on. At 60 ms frames the
// streams are heard without a gap, and no byte of their samples is read
// twice.
class SlowDriveTest : public StreamedMusicTest {
protected:
    static constexpr int kFrameMs = 60;
    static constexpr int kFrameWorkMs = 15;
    static constexpr int kDriveSpeed = 150;  // KB a second: 153 bytes a millisecond

    struct Read {
        int fd;
        int64_t at;
        int64_t bytes;
    };

    void SetUp() override {
        StreamedMusicTest::SetUp();
        current_ = this;
        previous_ = platform::SetFileReadObserver(&Observe);
    }
    void TearDown() override {
        platform::SetFileReadObserver(previous_);
        current_ = nullptr;
        StreamedMusicTest::TearDown();
    }

    static void Observe(int fd, int64_t at, int64_t bytes) {
        SlowDriveTest* t = current_;
        t->reads_.push_back({fd, at, bytes});
        if (t->slow_) t->Elapse(static_cast<uint32_t>((bytes + t->speed_ - 1) / t->speed_));
    }

    // Time passes: the device plays what it plays in that time, a byte at a
    // time.
    void Elapse(uint32_t ms) {
        clock->Advance(ms);
        const int64_t due = static_cast<int64_t>(clock->Now() - deviceStart_) * 11025 / 1000;
        device_->PlayChunks(static_cast<int>(due - played_));
        played_ = due;
    }

    // Bytes of the file read more than once, and bytes not read, among
    // [from, from + n), by reads of more than one byte (a touch reads one
    // byte where the next read begins).
    std::pair<int64_t, int64_t> Coverage(int fd, int64_t from, int64_t n) const {
        std::vector<int> times(static_cast<size_t>(n), 0);
        for (const Read& r : reads_) {
            if (r.fd != fd || r.bytes <= 1) continue;
            for (int64_t p = std::max(r.at, from); p < std::min(r.at + r.bytes, from + n); ++p)
                ++times[p - from];
        }
        int64_t twice = 0, never = 0;
        for (int t : times) {
            twice += t > 1;
            never += t == 0;
        }
        return {twice, never};
    }

    static SlowDriveTest* current_;
    platform::FileReadObserver previous_ = nullptr;
    std::vector<Read> reads_;
    bool slow_ = false;
    int64_t speed_ = 0;
    uint32_t deviceStart_ = 0;
    int64_t played_ = 0;
};

SlowDriveTest* SlowDriveTest::current_ = nullptr;

// Samples whose sum of three never clamps.
Bytes QuietPattern(size_t n, int seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(118 + ((i * 37 + seed * 11) ^ (i >> 8)) % 21);
    return b;
}

TEST_F(SlowDriveTest, ThreeStreamsAtSixtyMillisecondFramesNeverUnderrun) {
    constexpr size_t kLength = 300000;
    const Bytes a = QuietPattern(kLength, 1), b = QuietPattern(kLength, 2), c = QuietPattern(kLength, 3);
    const MusicFile music = testkit::MakeMusicFile(
        {{.sound = kStreamA, .digi = MakeStreamedSound(a), .name = "a"},
         {.sound = kStreamB, .digi = MakeStreamedSound(b), .name = "b.mus", .loose = true},
         {.sound = kStreamC, .digi = MakeStreamedSound(c), .name = "c"}});
    // The drive's speed setting, which the loader's set-up reads at start.
    ASSERT_TRUE(platform::ProfileWrite(testkit::SettingsFilePath(), kBase, "CDROMBufferingSpeed",
                                       std::to_string(kDriveSpeed)));
    Start(music, 0, true, 1);
    EnterGameFolder();
    speed_ = QL_DriveSpeed();
    ASSERT_EQ(speed_, 153);
    StartSound(kStreamA, 0, 1, 255, 0);
    StartSound(kStreamB, 0, 2, 255, 0);
    StartSound(kStreamC, 0, 3, 255, 0);
    ProcessSoundQue();
    deviceStart_ = clock->Now();
    slow_ = true;
    for (int frame = 0; frame < 1000 && GetGlobalVar(kTraceVar) != 5123; ++frame) {
        // Midway an actor sound of silence joins: the streams are rewound
        // to a queued buffer and mixed again, and read on where they were.
        if (frame == 200) StartSound(kSilent, 0, 5, 255, kSoundActor);
        const uint32_t frameStart = clock->Now();
        Elapse(kFrameWorkMs);
        UpdateSounds();
        ProcessSoundQue();
        const int32_t left = static_cast<int32_t>(frameStart + kFrameMs - clock->Now());
        SpoolSoundAhead(left - QL_MinMSecNeeded(), 1);
        ServiceSound();
        const int32_t wait = static_cast<int32_t>(frameStart + kFrameMs - clock->Now());
        if (wait > 0) Elapse(static_cast<uint32_t>(wait));
    }
    slow_ = false;
    EXPECT_EQ(GetGlobalVar(kTraceVar), 5123);

    Bytes mix(kLength);
    for (size_t i = 0; i < kLength; ++i) mix[i] = static_cast<uint8_t>(a[i] + b[i] + c[i] - 256);
    ASSERT_GT(device_->Captured().size(), kLength);
    EXPECT_TRUE(Heard(0, kLength) == mix);
    const Bytes rest = Heard(kLength, device_->Captured().size() - kLength);
    EXPECT_TRUE(std::all_of(rest.begin(), rest.end(), [](uint8_t v) { return v == 128; }));

    constexpr int64_t kSamplesAt = 8 + 22 + 8;  // "DIGI", "HSHD", "SDAT" headers
    const int musicFd = PF_SlotInfo(MusicFileSlot()).systemHandle;
    const int looseFd = PF_SlotInfo(mixer::State().channels[2].sd.fileHandle).systemHandle;
    const std::pair<int64_t, int64_t> once{0, 0};
    EXPECT_EQ(Coverage(musicFd, music.offsets[0] + kSamplesAt, kLength), once);
    EXPECT_EQ(Coverage(looseFd, kSamplesAt, kLength), once);
    EXPECT_EQ(Coverage(musicFd, music.offsets[2] + kSamplesAt, kLength), once);
}

}  // namespace
