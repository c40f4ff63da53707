#include "sound/sound_layer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/build_profile.h"
#include "core/error_report.h"
#include "engine/engine.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "system/setting_keys.h"
#include "system/settings.h"
#include "testkit/fake_sound_backend.h"
#include "testkit/fatal_text.h"
#include "testkit/script_assembler.h"
#include "testkit/sound_builder.h"
#include "tests/world/builder_game_test.h"
#include "world/actors.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testkit::Bytes;
using testkit::DigiSound;
using testkit::ExtendedSound;
using testkit::FakeSoundBackEnd;
using testkit::FatalMessage;
using testkit::GameBuilder;
using testkit::Global;
using testkit::Local;
using testkit::MakeBlock;
using testkit::MakeContainer;
using testkit::MakeDigiSound;
using testkit::MakeExtendedSound;
using testkit::MakeSoundHeader;
using testkit::ScriptAssembler;

constexpr const char* kBase = "soundgame";
constexpr int kCallbackScript = 20;
// The callback script keeps every callback as two more decimal digits:
// trace = trace * 100 + sound * 10 + callback id.
constexpr int kTraceVar = 210;

// The sounds of the game. Numbers 8..11 exist in the index but not on disk
// (tests put globs of their own there); 12 and up are streamed.
constexpr int kTalkie = 1;
constexpr int kLoud = 2;          // priority 10, one second at 11025 Hz
constexpr int kQuiet = 3;         // priority 0
constexpr int kListed = 4;        // priority 10, command list, 16-bit stereo at 22050 Hz
constexpr int kExtended = 5;      // "XSOU", priority 5 from "XSH2"
constexpr int kNoRate = 6;        // rate 0
constexpr int kExtendedLong = 7;  // "XSOU" without "XSH2": priority 128; frames beyond "XDAT"
constexpr int kSpare = 8;
constexpr int kSoundCount = 12;

class SoundLayerTest : public BuilderGameTest {
protected:
    SoundLayerTest() : BuilderGameTest("soundlayer") {}

    void TearDown() override {
        out.reset();
        BuilderGameTest::TearDown();
    }

    void Start(BuildId build = BuildId::k99r) {
        SelectBuild(build);
        ASSERT_TRUE(InitClock());
        GameBuilder g(kBase, folder);
        g.Maxs().sounds = kSoundCount;
        g.AddRoom(1, "room");
        g.AddScript(1, ScriptAssembler().EndScript().Finish());
        ScriptAssembler callback;
        callback.PushVariable(Global(kTraceVar)).PushValue(100).Mul();
        callback.PushVariable(Local(0)).PushValue(10).Mul().Add();
        callback.PushVariable(Local(1)).Add().WriteVariable(Global(kTraceVar)).EndScript();
        g.AddScript(kCallbackScript, callback.Finish());
        g.AddSound(kTalkie, MakeDigiSound({.tag = "TALK"}));
        g.AddSound(kLoud, MakeDigiSound({.priority = 10, .samples = Bytes(11025, 128)}));
        g.AddSound(kQuiet, MakeDigiSound({}));
        g.AddSound(kListed, MakeDigiSound({.priority = 10,
                                           .rate = 22050,
                                           .bits = 16,
                                           .channels = 2,
                                           .samples = Bytes(2000, 128),
                                           .commandList = Bytes(6, 0),
                                           .waveFormat = Bytes(18, 0)}));
        g.AddSound(kExtended, MakeExtendedSound({.rate = 22050, .header2 = {{1, 5}}}));
        g.AddSound(kNoRate, MakeDigiSound({.rate = 0}));
        g.AddSound(kExtendedLong, MakeExtendedSound({.frames = 5000, .bits = 16, .channels = 2}));
        StartGame(g, kBase, 1 << 20);
        out.emplace();
        SetGlobalVar(kVarSoundCallbackScript, kCallbackScript);
    }

    // A sound glob of the test's own, in memory.
    static void PutSound(int number, const Bytes& block) {
        uint8_t* p = AllocateGlob(kGlobSound, number, static_cast<int32_t>(block.size()));
        std::memcpy(p, block.data(), block.size());
    }

    // Starts the sound on the channel through the queue, as a frame's end does.
    static void Play(int sound, int channel, int flags = 0, int offset = 0) {
        StartSound(sound, offset, channel, 255, flags);
        ProcessSoundQue();
    }

    static std::vector<int32_t> QueuedSounds() {
        std::vector<int32_t> sounds;
        for (int i = 0; i < SoundQueCount(); ++i) sounds.push_back(GetSoundQueRow(i).sound);
        return sounds;
    }

    static std::vector<int32_t> ChannelSounds() {
        std::vector<int32_t> sounds;
        for (int c = 0; c < kSoundChannels; ++c) sounds.push_back(GetPlaySoundRecord(c).sound);
        return sounds;
    }

    std::optional<FakeSoundBackEnd> out;
};

// ---- The request queue ----

TEST_F(SoundLayerTest, RequestsQueueUntilTheFrameEndsDuplicatesAndOverflowAreDropped) {
    Start();
    SetGlobalVar(kVarLastSound, 0);
    StartSound(kLoud, 0, -1, 100, 0);
    StartSound(kQuiet, 0, -1, 100, 0);
    StartSound(kLoud, 0, 3, 100, 0);  // dropped, but variable 50 names it
    EXPECT_EQ(GetGlobalVar(kVarLastSound), kLoud);
    StartSound(kLoud, 0, 3, 100, kSoundAllowDuplicate);
    EXPECT_EQ(QueuedSounds(), (std::vector<int32_t>{kLoud, kQuiet, kLoud}));
    EXPECT_TRUE(out->log.empty());

    for (int i = 0; i < 8; ++i) StartSound(100 + i, 0, -1, 0, 0);
    EXPECT_EQ(SoundQueCount(), kSoundQueRows);
    EXPECT_EQ(GetSoundQueRow(kSoundQueRows - 1).sound, 106);
    EXPECT_EQ(GetGlobalVar(kVarLastSound), 107);

    // Queued rows start in order at full volume; streamed numbers without a
    // music table start nothing and say so in variable 119.
    StopSound(-1);
    ProcessSoundQue();
    EXPECT_EQ(SoundQueCount(), 0);
    EXPECT_THAT(out->log,
                ElementsAre("start 3 sound 2 at 38 len 11025 rate 11025 bits 8 ch 1 vol 255 id 3 flags "
                            "0x81 adj 0"));
    EXPECT_EQ(GetGlobalVar(kVarFailureFlag), 0);
    StartSound(50, 0, 4, 255, 0);
    ProcessSoundQue();
    EXPECT_EQ(GetGlobalVar(kVarFailureFlag), -1);
    EXPECT_EQ(ChannelSounds(), (std::vector<int32_t>{0, 0, 0, kLoud, 0, 0, 0, 0}));
}

TEST_F(SoundLayerTest, DisableMixerSystemIsReadAtTheFirstRequestOnly) {
    for (int setting : {1, 0}) {
        SCOPED_TRACE(setting);
        Start();
        PutIniInt("DisableMixerSystem", setting);
        SetGlobalVar(kVarLastSound, 0);
        StartSound(kQuiet, 0, -1, 255, 0);
        PutIniInt("DisableMixerSystem", 1 - setting);
        StartSound(kLoud, 0, -1, 255, kSoundStartNow);
        EXPECT_EQ(SoundQueCount(), setting ? 0 : 1);
        EXPECT_EQ(GetGlobalVar(kVarLastSound), setting ? 0 : kLoud);
        EXPECT_EQ(out->starts.size(), setting ? 0u : 1u);
        Reset();
    }
}

TEST_F(SoundLayerTest, VolumeRequestsChangeThePlayingSoundOnly) {
    Start();
    Play(kLoud, 2);
    out->log.clear();
    struct Case {
        int sound;
        const char* expected;  // nullptr: nothing changes
    };
    const Case cases[] = {
        {kLoud, "volume 2 77 kind 1"},
        {kQuiet, nullptr},  // not playing
        {10005, "volume 5 77 kind 1"},
        {10007, "volume 7 77 kind 1"},
        {10008, nullptr},  // no such channel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sound);
        out->log.clear();
        StartSound(c.sound, 0, -1, 77, kSoundSetVolume);
        ProcessSoundQue();
        if (c.expected)
            EXPECT_THAT(out->log, ElementsAre(c.expected));
        else
            EXPECT_TRUE(out->log.empty());
    }
    EXPECT_EQ(GetPlaySoundRecord(2).sound, kLoud);
}

// ---- Channels ----

TEST_F(SoundLayerTest, AutomaticChoiceStartsAtVariable120) {
    Start();
    EXPECT_EQ(GetGlobalVar(kVarFirstAutoChannel), 9);
    struct Case {
        int32_t first;
        std::vector<int> busy;  // started in this order, each with its own serial
        int expected;
        int32_t firstAfter;
    };
    const Case cases[] = {
        {9, {1}, 1, 9},
        {8, {}, 1, 8},
        {-1, {}, 1, 8},
        {3, {3, 4}, 5, 3},
        {6, {7, 6}, 7, 6},  // both busy: the older start
        {0, {0, 1, 2, 3, 4, 5, 6, 7}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        StopAllSounds();
        for (int channel : c.busy) Play(kQuiet, channel, kSoundAllowDuplicate);
        SetGlobalVar(kVarFirstAutoChannel, c.first);
        EXPECT_EQ(PickFreeChannel(), c.expected);
        EXPECT_EQ(GetGlobalVar(kVarFirstAutoChannel), c.firstAfter);
    }
    // Starts at once count no serial: on equal serials the later channel.
    StopAllSounds();
    StartSound(kQuiet, 0, 6, 255, kSoundStartNow);
    StartSound(kQuiet, 0, 7, 255, kSoundStartNow);
    EXPECT_EQ(GetPlaySoundRecord(6).serial, GetPlaySoundRecord(7).serial);
    SetGlobalVar(kVarFirstAutoChannel, 6);
    EXPECT_EQ(PickFreeChannel(), 7);
}

TEST_F(SoundLayerTest, PriorityAndTheTalkieDecideWhoKeepsAChannel) {
    struct Case {
        int held;
        int sound;
        bool replaced;
    };
    const Case cases[] = {
        {kLoud, kQuiet, false},                                  // priority 0 under 10
        {kLoud, kListed, true},                                  // equal priority replaces
        {kQuiet, kLoud, true},         {kTalkie, kLoud, false},  // the talkie stays
        {kLoud, kTalkie, true},                                  // the talkie takes any channel
        {kTalkie, kExtended, true},                              // "XSOU" displaces the talkie
        {kLoud, kExtended, false},                               // "XSOU" priority 5 under 10
        {kLoud, kExtendedLong, true},                            // default priority 128
        {kExtendedLong, kLoud, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.held << " <- " << c.sound);
        Start();
        Play(c.held, 2);
        out->log.clear();
        SetGlobalVar(kTraceVar, 0);
        Play(c.sound, 2);
        EXPECT_EQ(GetPlaySoundRecord(2).sound, c.replaced ? c.sound : c.held);
        // A replaced sound ends with type 1 and its callback, before the new
        // start counts.
        EXPECT_EQ(out->log.size(), c.replaced ? 1u : 0u);
        UpdateSounds();
        EXPECT_EQ(GetGlobalVar(kTraceVar), c.replaced ? c.held * 10 + 2 : 0);
        Reset();
    }
}

// ---- Starting ----

TEST_F(SoundLayerTest, AStartHandsTheDataRangeAndFlagsToTheBackEndAndFillsTheRecord) {
    Start();
    SetGlobalVar(kVarSoundEndAdjust0, 11);
    SetGlobalVar(kVarSoundEndAdjust1, 12);
    SetGlobalVar(kVarSoundEndAdjust2, 13);
    struct Case {
        int sound, channel, flags, offset;
        const char* start;
        int32_t priority, rate, endTime, position;
    };
    // A plain sound's samples begin 38 bytes in: the outer header (8),
    // "HSHD" (22) and the "SDAT" header (8).
    const Case cases[] = {
        {kQuiet, 0, 0, 100,
         "start 0 sound 3 at 138 len 900 rate 11025 bits 8 ch 1 vol 255 id 0 flags 0x81 adj 11", 0, 11025,
         900 * 1000 / 11025 + 2000, -1},
        // An offset at or past the end, or negative (compared unsigned), starts at 0.
        {kQuiet, 1, kSoundLoop, 1000,
         "start 1 sound 3 at 38 len 1000 rate 11025 bits 8 ch 1 vol 255 id 1 flags 0x85 adj 12", 0, 11025, 0,
         -1},
        {kQuiet, 2, kSoundActor, -1,
         "start 2 sound 3 at 38 len 1000 rate 11025 bits 8 ch 1 vol 255 id 2 flags 0x181 adj 13", 0, 11025,
         1000 * 1000 / 11025 + 2000, -1},
        {kListed, 3, 0, 0,
         "start 3 sound 4 at 52 len 2000 rate 22050 bits 16 ch 2 vol 255 id 3 flags 0x81 adj 0", 10, 22050,
         2000 * 1000 / 22050 + 2000, 38},
        // "XSOU": the offset is not used; the length is the frame count.
        {kExtended, 4, 0, 500,
         "start 4 sound 5 at 40 len 1000 rate 22050 bits 8 ch 1 vol 255 id 4 flags 0x81 adj 0", 5, 22050,
         1000 * 1000 / 22050 + 2000, -1},
        // A frame count beyond "XDAT" is held to its 250 frames of 4 bytes.
        {kExtendedLong, 5, 0, 0,
         "start 5 sound 7 at 40 len 250 rate 11025 bits 16 ch 2 vol 255 id 5 flags 0x81 adj 0", 128, 11025,
         250 * 1000 / 11025 + 2000, -1},
        // Without a rate the end is timed at 11025 Hz.
        {kNoRate, 6, 0, 0, "start 6 sound 6 at 38 len 1000 rate 0 bits 8 ch 1 vol 255 id 6 flags 0x81 adj 0",
         0, 0, 1000 * 1000 / 11025 + 2000, -1},
    };
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        out->log.clear();
        Play(c.sound, c.channel, c.flags, c.offset);
        ++serial;
        EXPECT_THAT(out->log, ElementsAre(c.start));
        const PlaySoundRecord& r = GetPlaySoundRecord(c.channel);
        EXPECT_EQ(r.sound, c.sound);
        EXPECT_EQ(r.priority, c.priority);
        EXPECT_EQ(r.rate, c.rate);
        EXPECT_EQ(r.endTime, c.endTime);
        EXPECT_EQ(r.commandPosition, c.position);
        EXPECT_EQ(r.hasCommandList, c.position != -1 ? 1 : 0);
        EXPECT_EQ(r.serial, serial);
        EXPECT_EQ(r.channel, 0);
        EXPECT_EQ(r.commandBase, SoundCommandBase::kSoundGlob);
    }
}

TEST_F(SoundLayerTest, ARefusedDeviceStartStillCountsAsPlayingUntilItsTimer) {
    Start();
    out->refuseStarts = true;
    Play(kQuiet, 3);
    EXPECT_EQ(IsSoundRunning(kQuiet), kQuiet);
    const int32_t end = GetPlaySoundRecord(3).endTime;
    clock->Advance(static_cast<uint32_t>(end));
    UpdateSounds();
    EXPECT_EQ(IsSoundRunning(kQuiet), kQuiet);
    clock->Advance(1);
    UpdateSounds();
    EXPECT_EQ(IsSoundRunning(kQuiet), 0);
    EXPECT_EQ(TimedOutSoundCount(), 1);
}

// A device that tells that a channel still plays holds its timer off: the
// sound ends when the device reports it, however long after its end time.
// A channel that the device does not play still ends by its timer.
TEST_F(SoundLayerTest, ASoundTheDeviceStillPlaysOutlastsItsTimer) {
    Start();
    out->tellsPlaying = true;
    Play(kExtendedLong, 2);
    out->refuseStarts = true;
    Play(kQuiet, 3);
    ASSERT_LT(GetPlaySoundRecord(2).endTime, GetPlaySoundRecord(3).endTime);
    clock->Advance(static_cast<uint32_t>(GetPlaySoundRecord(3).endTime) + 1);
    UpdateSounds();
    EXPECT_EQ(ChannelSounds(), (std::vector<int32_t>{0, 0, kExtendedLong, 0, 0, 0, 0, 0}));
    EXPECT_EQ(TimedOutSoundCount(), 1);
    clock->Advance(60000);
    UpdateSounds();
    EXPECT_EQ(IsSoundRunning(kExtendedLong), kExtendedLong);
    out->Finish(2);
    UpdateSounds();
    EXPECT_EQ(IsSoundRunning(kExtendedLong), 0);
    EXPECT_EQ(TimedOutSoundCount(), 1);
    EXPECT_EQ(GetGlobalVar(kTraceVar), (kQuiet * 10 + 3) * 100 + kExtendedLong * 10 + 2);
}

TEST_F(SoundLayerTest, StartNowBypassesTheQueueForSampledSoundsOnly) {
    Start();
    StartSound(kLoud, 0, -1, 255, kSoundStartNow);
    EXPECT_EQ(GetPlaySoundRecord(1).sound, kLoud);
    EXPECT_EQ(SoundQueCount(), 0);
    const std::pair<std::function<void()>, std::string> refused[] = {
        {[] { StartSound(kQuiet, 0, 8, 255, kSoundStartNow); }, "Channel 8 out of range (min 0, max 7)"},
        {[] { StartSound(kExtended, 0, 2, 255, kSoundStartNow); }, "Can't find SDAT in sound 5"},
        {[] { Play(kQuiet, 9); }, "Channel 9 out of range (min 0, max 7)"},
    };
    for (const auto& [start, message] : refused) EXPECT_EQ(FatalMessage(start), message);
}

TEST_F(SoundLayerTest, SoundGlobsThatDoNotHoldTogetherAreFatal) {
    Start();
    const Bytes header = MakeSoundHeader(0, 11025, 8, 1);
    const Bytes samples = MakeBlock("SDAT", Bytes(10, 128));
    Bytes oversized = MakeContainer("DIGI", {header, samples});
    oversized[7] += 100;  // the outer size claims bytes past the glob
    Bytes longHeader = MakeContainer("DIGI", {header, samples});
    longHeader[8 + 7] += 40;  // "HSHD" runs into "SDAT" and past the outer block
    struct Case {
        const char* what;
        Bytes glob;
        std::string message;
    };
    const Case cases[] = {
        {"unknown tag", MakeContainer("ABCD", {header, samples}), "Illegal sound 8 type ABCD"},
        {"outer size past the glob", oversized, "Bad sound 8 data"},
        {"only a header", MakeBlock("DIGI"), "Bad sound 8 data"},
        {"short HSHD", MakeContainer("DIGI", {MakeBlock("HSHD", Bytes(13, 0)), samples}), "Bad sound 8 data"},
        {"HSHD past the sound", longHeader, "Bad sound 8 data"},
        {"no SDAT", MakeContainer("TALK", {header}), "Can't find SDAT in sound 8"},
        {"no XSHD", MakeContainer("XSOU", {MakeBlock("XDAT", Bytes(4, 0))}), "Unable to find block XSHD"},
        {"no XDAT", MakeContainer("XSOU", {MakeBlock("XSHD", Bytes(16, 0))}), "Unable to find block XDAT"},
        {"short XSHD", MakeContainer("XSOU", {MakeBlock("XSHD", Bytes(15, 0)), MakeBlock("XDAT")}),
         "Bad sound 8 data"},
        {"empty XSH2",
         MakeContainer("XSOU", {MakeBlock("XSHD", Bytes(16, 0)), MakeBlock("XDAT"), MakeBlock("XSH2")}),
         "Bad sound 8 data"},
        {"XSH2 without its priority",
         MakeContainer("XSOU",
                       {MakeBlock("XSHD", Bytes(16, 0)), MakeBlock("XDAT"), MakeBlock("XSH2", {1, 0, 0, 0})}),
         "Bad sound 8 data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PutSound(kSpare, c.glob);
        EXPECT_THAT(FatalMessage([] { Play(kSpare, 0); }), HasSubstr(c.message));
        StopAllSounds();
    }
    EXPECT_EQ(TraceDepth(), 0);

    // A flag-free "XSH2" keeps the default priority; "XSOU" exists only in brelt99r.
    PutSound(kSpare, MakeContainer("XSOU", {MakeBlock("XSHD", Bytes(16, 0)), MakeBlock("XDAT"),
                                            MakeBlock("XSH2", {0})}));
    Play(kSpare, 0, kSoundLoop);
    EXPECT_EQ(GetPlaySoundRecord(0).priority, 128);
    for (BuildId build : {BuildId::k90r, BuildId::k80, BuildId::k80e}) {
        SelectBuild(build);
        EXPECT_EQ(FatalMessage([] { Play(kExtended, 1); }), "Illegal sound 5 type XSOU");
    }
}

// ---- Stopping ----

TEST_F(SoundLayerTest, StopsEndChannelsAndCancelQueuedRequests) {
    struct Case {
        const char* what;
        int stop;
        std::vector<int32_t> channels;  // sounds on channels 0..7 afterwards
        std::vector<int32_t> queued;    // queued sounds afterwards
        int32_t trace;                  // callbacks: sound * 10 + channel
    };
    // Playing: 3 on channels 0 and 2, 2 on channel 5. Queued: 4 for channel 3,
    // 6 for any channel, 3 for channel 6.
    const Case cases[] = {
        {"a free channel cancels its requests", 10003, {3, 0, 3, 0, 0, 2, 0, 0}, {0, 6, 3}, 0},
        {"a channel stops the first channel with its sound", 10002, {0, 0, 3, 0, 0, 2, 0, 0}, {4, 6, 3}, 30},
        {"a sound stops its first channel and its requests", kQuiet, {0, 0, 3, 0, 0, 2, 0, 0}, {4, 6, 0}, 30},
        {"-1 cancels the requests for any channel", -1, {3, 0, 3, 0, 0, 2, 0, 0}, {4, 0, 3}, 0},
        {"a sound not playing only its requests", kExtended, {3, 0, 3, 0, 0, 2, 0, 0}, {4, 6, 3}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start();
        Play(kQuiet, 0);
        Play(kQuiet, 2);
        Play(kLoud, 5);
        StartSound(kListed, 0, 3, 255, 0);
        StartSound(kNoRate, 0, -1, 255, 0);
        StartSound(kQuiet, 0, 6, 255, 0);
        SetGlobalVar(kTraceVar, 0);
        StopSound(c.stop);
        EXPECT_EQ(ChannelSounds(), c.channels);
        EXPECT_EQ(QueuedSounds(), c.queued);
        UpdateSounds();
        EXPECT_EQ(GetGlobalVar(kTraceVar), c.trace);
        Reset();
    }
}

TEST_F(SoundLayerTest, StopAllSoundsLeavesNothingPlayingOrQueued) {
    Start();
    Play(kQuiet, 0);
    Play(kLoud, 7);
    StartSound(kListed, 0, 3, 255, 0);
    out->log.clear();
    StopAllSounds();
    EXPECT_EQ(ChannelSounds(), std::vector<int32_t>(8, 0));
    EXPECT_EQ(SoundQueCount(), 0);
    EXPECT_EQ(GetSoundQueRow(0).sound, 0);
    EXPECT_THAT(out->log, ElementsAre("stop 0", "stop 7"));
}

// ---- Queries ----

TEST_F(SoundLayerTest, QueriesSeeQueuedAndPlayingSounds) {
    Start();
    Play(kLoud, 2);
    StartSound(kQuiet, 0, 4, 255, 0);
    struct Case {
        int n;
        int expected;
    };
    const Case cases[] = {
        {kLoud, kLoud}, {kQuiet, kQuiet}, {kListed, 0}, {10002, kLoud}, {10004, kQuiet}, {10000, 0}, {0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSoundRunning(c.n), c.expected) << c.n;
    EXPECT_EQ(FatalMessage([] { IsSoundRunning(10008); }),
              "Channel 10008 out of range (min 10000, max 10007)");

    EXPECT_EQ(FindSoundChannel(kLoud), 2);
    EXPECT_EQ(FindSoundChannel(kQuiet), -1);
    clock->Advance(500);
    EXPECT_EQ(GetSoundPosition(kLoud), 500 * 11025 / 1000);
    EXPECT_EQ(GetSoundPosition(kQuiet), 0);
    Play(kListed, 6);
    EXPECT_EQ(SoundHasCommandList(kListed), 1);
    EXPECT_EQ(SoundHasCommandList(kLoud), 0);
    EXPECT_EQ(SoundHasCommandList(kQuiet), 0);

    PutSound(kSpare, MakeContainer("DIGI", {MakeSoundHeader(0, 11025, 8, 1)}));
    const Case sizes[] = {{kLoud, 11025}, {kListed, 2000},  {kExtended, 0},
                          {kSpare, 0},    {kSoundCount, 0}, {0, 0}};
    for (const Case& c : sizes) EXPECT_EQ(GetSoundDataSize(c.n), c.expected) << c.n;
}

// A spool buffer is in use while its channel (buffer n plays on channel
// n - 1) holds a streamed sound, any number from the sound count on, or
// while any streamed sound is queued.
TEST_F(SoundLayerTest, SpoolBuffersAreInUseWhileAStreamedSoundPlaysOrIsQueued) {
    Start();
    struct Case {
        int held;    // the sound of channel 2
        int queued;  // a queued request, 0 for none
        int buffer;
        int inUse;
    };
    const Case cases[] = {
        {kQuiet, 0, 3, 0},           {kSoundCount, 0, 3, 1}, {3999, 0, 3, 1}, {4000, 0, 3, 1},
        {kSoundCount, 0, 2, 0},      {kSoundCount, 0, 9, 0}, {0, kSoundCount - 1, 3, 0},
        {0, kSoundCount, 3, 1},      {0, kSoundCount, 9, 1}, {kQuiet, 4000, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.held << " " << c.queued << " " << c.buffer);
        MutablePlaySoundRecord(2) = PlaySoundRecord{};
        StopAllSounds();  // empties the queue
        MutablePlaySoundRecord(2).sound = c.held;
        if (c.queued) StartSound(c.queued, 0, -1, 255, 0);
        EXPECT_EQ(IsSpoolBufferInUse(c.buffer), c.inUse);
        // What the store asks before it frees a ring.
        if (c.buffer >= 1 && c.buffer <= kSoundChannels)
            EXPECT_EQ(IsGlobInUse(kGlobSpoolBuffer, c.buffer), c.inUse != 0);
    }
}

// ---- Ends and callbacks ----

TEST_F(SoundLayerTest, EndsReachTheCallbackScriptAtTheNextUpdate) {
    Start();
    Play(kLoud, 1);
    Play(kQuiet, 3, kSoundLoop);
    SoundChannelEnded(0, 1);  // not an end type
    SoundChannelEnded(4, 1);
    EXPECT_EQ(GetPlaySoundRecord(1).sound, kLoud);
    out->Finish(1);
    EXPECT_EQ(GetPlaySoundRecord(1).sound, 0);
    EXPECT_EQ(SoundCallbackCount(), 1);
    UpdateSounds();
    EXPECT_EQ(GetGlobalVar(kTraceVar), 21);
    EXPECT_EQ(SoundCallbackCount(), 0);

    // Timed out: more than 2 seconds past the computed length; a looping
    // sound never times out. The end is delivered one update later.
    Play(kLoud, 1);
    clock->Advance(3000);
    UpdateSounds();
    EXPECT_EQ(GetPlaySoundRecord(1).sound, kLoud);
    clock->Advance(1);
    UpdateSounds();
    EXPECT_EQ(ChannelSounds(), (std::vector<int32_t>{0, 0, 0, kQuiet, 0, 0, 0, 0}));
    EXPECT_EQ(TimedOutSoundCount(), 1);
    UpdateSounds();
    EXPECT_EQ(GetGlobalVar(kTraceVar), 2121);

    // Without a callback script the ends are dropped.
    SetGlobalVar(kVarSoundCallbackScript, 0);
    StopSound(10003);
    UpdateSounds();
    EXPECT_EQ(SoundCallbackCount(), 0);
    EXPECT_EQ(GetGlobalVar(kTraceVar), 2121);
}

TEST_F(SoundLayerTest, TheEndOfTheTalkieEndsTheTalk) {
    Start();
    constexpr int kActor = 3;
    for (const std::function<void()>& end : std::vector<std::function<void()>>{
             [this] { out->Finish(2); }, [] { StopSound(kTalkie); }, [] { StopSound(10002); }}) {
        SetGlobalVar(kVarTalkingActor, kActor);
        SetActorTalking(kActor, 1);
        Play(kTalkie, 2);
        end();
        EXPECT_EQ(GetActorRecord(kActor).talking, 0u);
        EXPECT_EQ(GetPlaySoundRecord(2).sound, 0);
        EXPECT_FALSE(IsSoundChannelEndRunning());
    }
}

// A back end without a device whose first Prefill, which a heap move makes
// from inside an allocation, runs the hook.
class PrefillHook final : public SoundBackEnd {
public:
    explicit PrefillHook(std::function<void()> hook) : hook_(std::move(hook)) { SetSoundBackEnd(this); }
    ~PrefillHook() override { SetSoundBackEnd(nullptr); }
    PrefillHook(const PrefillHook&) = delete;
    PrefillHook& operator=(const PrefillHook&) = delete;

    bool StartChannel(const SoundChannelStart&) override { return true; }
    void StopChannel(int) override {}
    void SetChannelVolume(int, int, int) override {}
    bool MixerIsDisabled() override { return false; }
    void RemixQueuedOutput() override {}
    void Prefill() override {
        if (hook_) std::exchange(hook_, nullptr)();
    }

private:
    std::function<void()> hook_;
};

// The talkie ending while a glob is being allocated must not end the talk
// there (that may free globs): the channel is free and the end recorded at
// once, the talk ends at the next UpdateSounds.
TEST_F(SoundLayerTest, ATalkieEndDuringAnAllocationEndsTheTalkAtTheNextUpdate) {
    Start();
    constexpr int kActor = 3;
    SetGlobalVar(kVarTalkingActor, kActor);
    SetActorTalking(kActor, 1);
    Play(kTalkie, 2);
    bool endedInsideAllocation = false;
    {
        PrefillHook hook([&] {
            endedInsideAllocation = IsGlobAllocationInProgress();
            out->Finish(2);
        });
        // Every allocation then moves the heap, and asks for a Prefill first.
        const bool wasOn = CompactOnEveryAllocation();
        SetCompactOnEveryAllocation(true);
        AllocateGlob(kGlobSound, kSpare, 100);
        SetCompactOnEveryAllocation(wasOn);
    }
    ASSERT_TRUE(endedInsideAllocation);
    EXPECT_EQ(GetPlaySoundRecord(2).sound, 0);
    EXPECT_EQ(SoundCallbackCount(), 1);
    EXPECT_EQ(GetActorRecord(kActor).talking, 1u);
    EXPECT_EQ(GetGlobalVar(kVarTalkingActor), kActor);
    UpdateSounds();
    EXPECT_EQ(GetActorRecord(kActor).talking, 0u);
    EXPECT_EQ(GetGlobalVar(kVarTalkingActor), 0);
    // Done once: a later talk is left alone by the next update.
    SetGlobalVar(kVarTalkingActor, kActor);
    SetActorTalking(kActor, 1);
    UpdateSounds();
    EXPECT_EQ(GetActorRecord(kActor).talking, 1u);
}

TEST_F(SoundLayerTest, RepeatedEndsCountAndTheTwentiethPendingEndIsFatal) {
    struct Case {
        BuildId build;
        std::string message;
    };
    const Case cases[] = {
        {BuildId::k99r, "Too many sound callbacks 20 (max 20) type 2"},
        {BuildId::k90r, "Too many sound callbacks 20 (max 20) type 2"},
        {BuildId::k80, "Too many sound callbacks 20 (max 20)"},
        {BuildId::k80e, "Too many sound callbacks 20 (max 20)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Start(c.build);
        UpdateSounds();
        UpdateSounds();
        for (int i = 0; i < 19; ++i) QueueSoundCallback(100 + i, i % 8, 2);
        QueueSoundCallback(100, 0, 3);  // only counted
        QueueSoundCallback(101, 1, 1);
        EXPECT_EQ(SoundCallbackCount(), 19);
        EXPECT_EQ(FatalMessage([] { QueueSoundCallback(7, 7, 2); }), c.message);
        EXPECT_STREQ(ReadProfileString(nullptr, "SoundCallbacks", "Callback-00", ""),
                     "Sound: 100 : Channel  0, Frame        2");
        EXPECT_STREQ(ReadProfileString(nullptr, "SoundCallbacks", "Callback-19", ""),
                     "Sound:   7 : Channel  7, Frame        2");
        EXPECT_EQ(ReadProfileInt(nullptr, "SoundCallbacks", "AllocGlobCount", -1), 0);
        EXPECT_EQ(ReadProfileInt(nullptr, kMachineSection, "InsideQueueCount", -1), 2);
        Reset();
    }
}

TEST_F(SoundLayerTest, ADisabledMixerRecordsNoEnds) {
    Start();
    out->mixerDisabled = true;
    Play(kLoud, 1);
    out->Finish(1);
    EXPECT_EQ(GetPlaySoundRecord(1).sound, 0);
    EXPECT_EQ(SoundCallbackCount(), 0);
}

TEST_F(SoundLayerTest, DumpSoundStateWritesTheQueueAndTheChannels) {
    Start();
    Play(kLoud, 1, 0, 0);
    StartSound(kQuiet, 25, 4, 255, kSoundLoop);
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    DumpSoundState(file);
    std::rewind(file);
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, file)) text += buffer;
    std::fclose(file);
    std::string expected = "SoundQuePointer=1\nSoundQue 0, sound 3, offset 25, channel 4, flags 1\n";
    for (int i = 1; i < kSoundQueRows; ++i)
        expected += "SoundQue " + std::to_string(i) + ", sound 0, offset 0, channel 0, flags 0\n";
    expected += "PlaySounds 0, sound 0, channel 0, type 0, priority 0\n";
    expected += "PlaySounds 1, sound 2, channel 0, type 0, priority 10\n";
    for (int c = 2; c < kSoundChannels; ++c)
        expected += "PlaySounds " + std::to_string(c) + ", sound 0, channel 0, type 0, priority 0\n";
    EXPECT_EQ(text, expected);
}

// ---- The engine's use of the layer ----

TEST_F(SoundLayerTest, TheFrameStartsQueuedSoundsAtItsEndAndDeliversEndsBeforeTheScripts) {
    Start();
    StartSound(kLoud, 0, -1, 255, 0);
    EngineTick();
    EXPECT_EQ(GetPlaySoundRecord(1).sound, kLoud);
    EXPECT_EQ(SoundQueCount(), 0);
    out->Finish(1);
    EngineTick();
    EXPECT_EQ(GetGlobalVar(kTraceVar), 21);

    // A restart stops every sound before the globs go; the reset empties the
    // queue and sets the first automatic channel back to 9.
    Play(kQuiet, 4);
    StartSound(kListed, 0, -1, 255, 0);
    SetGlobalVar(kVarFirstAutoChannel, 3);
    out->log.clear();
    EngineRestart();
    EXPECT_EQ(ChannelSounds(), std::vector<int32_t>(8, 0));
    EXPECT_EQ(SoundQueCount(), 0);
    EXPECT_EQ(out->log.front(), "stop 4");
    EXPECT_EQ(GetGlobalVar(kVarFirstAutoChannel), 9);
}

TEST_F(SoundLayerTest, CostumeSoundsAreQueuedForAnyChannelAtFullVolume) {
    Start();
    QueueAnimCommand(kAnimCommandSound, 3, kLoud, 0);
    QueueAnimCommand(kAnimCommandSoundFlag4, 3, kQuiet, 0);
    ProcessAnimQueue();
    ASSERT_EQ(SoundQueCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const SoundQueRow& row = GetSoundQueRow(i);
        EXPECT_EQ(row.channel, -1);
        EXPECT_EQ(row.volume, 255);
    }
    // The queue runs from the last command to the first.
    EXPECT_EQ(GetSoundQueRow(0).sound, kQuiet);
    EXPECT_EQ(GetSoundQueRow(0).flags, kSoundActor);
    EXPECT_EQ(GetSoundQueRow(1).flags, 0);
}

}  // namespace
