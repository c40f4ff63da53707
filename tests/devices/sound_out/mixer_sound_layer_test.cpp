// The own mixer as the sound layer's back end: sounds started by the layer
// are heard through the fake device, and their ends reach the callback
// script once the buffer that holds them has played.
#include <gtest/gtest.h>

#include <memory>

#include "devices/sound_out/mixer.h"
#include "devices/sound_out/own_mixer.h"
#include "gfx/room_strips.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "sound/sound_layer.h"
#include "testkit/fake_wave_out.h"
#include "testkit/script_assembler.h"
#include "testkit/sound_builder.h"
#include "tests/world/builder_game_test.h"
#include "world/room_change.h"

namespace {

using testkit::Bytes;
using testkit::Global;
using testkit::Local;
using testkit::MakeDigiSound;
using testkit::ScriptAssembler;

constexpr const char* kBase = "mixergame";
constexpr int kCallbackScript = 20;
constexpr int kTraceVar = 210;  // trace * 100 + sound * 10 + channel, per callback
constexpr int kShort = 2;       // 3000 samples of 200
constexpr int kLong = 3;        // 30000 samples of 60
constexpr int kBuffer = 2048;

class MixerSoundLayerTest : public BuilderGameTest {
protected:
    MixerSoundLayerTest() : BuilderGameTest("mixerlayer") {}

    void SetUp() override {
        BuilderGameTest::SetUp();
        testkit::GameBuilder g(kBase, folder);
        g.Maxs().sounds = 8;
        g.AddRoom(1, "room");
        g.AddScript(1, ScriptAssembler().EndScript().Finish());
        ScriptAssembler callback;
        callback.PushVariable(Global(kTraceVar)).PushValue(100).Mul();
        callback.PushVariable(Local(0)).PushValue(10).Mul().Add();
        callback.PushVariable(Local(1)).Add().WriteVariable(Global(kTraceVar)).EndScript();
        g.AddScript(kCallbackScript, callback.Finish());
        g.AddSound(1, MakeDigiSound({.tag = "TALK"}));
        g.AddSound(kShort, MakeDigiSound({.samples = Bytes(3000, 200)}));
        g.AddSound(kLong, MakeDigiSound({.samples = Bytes(30000, 60)}));
        StartGame(g, kBase, 1 << 20);
        SetGlobalVar(kVarSoundCallbackScript, kCallbackScript);
        mixer::MixerOptions options;
        options.rampUpSampleCount = 0;
        mixer::SetMixerOptions(options);
        auto device = std::make_unique<testkit::FakeWaveOut>(kBuffer);
        device_ = device.get();
        SetMixerType(1);
        ASSERT_EQ(mixer::InitMyMixer(std::move(device)), 1);
    }

    static void Play(int sound, int channel) {
        StartSound(sound, 0, channel, 255, 0);
        ProcessSoundQue();
    }

    std::vector<uint8_t> Heard(int index) {
        auto& c = device_->Captured();
        return {c.begin() + index * kBuffer, c.begin() + (index + 1) * kBuffer};
    }

    testkit::FakeWaveOut* device_ = nullptr;
};

TEST_F(MixerSoundLayerTest, AnEndReachesTheCallbackScriptAfterItsBufferPlayed) {
    Play(kShort, 3);
    EXPECT_EQ(IsSoundRunning(kShort), kShort);
    device_->PlayChunks(1);
    ServiceSound();
    EXPECT_EQ(GetPlaySoundRecord(3).sound, kShort);
    EXPECT_EQ(Heard(0), Bytes(kBuffer, 200));
    device_->PlayChunks(1);
    ServiceSound();  // the end is collected and reported
    EXPECT_EQ(GetPlaySoundRecord(3).sound, 0);
    EXPECT_EQ(SoundCallbackCount(), 1);
    ServiceSound();  // and delivered by the next pass
    EXPECT_EQ(SoundCallbackCount(), 0);
    EXPECT_EQ(GetGlobalVar(kTraceVar), kShort * 10 + 3);
    Bytes rest(3000 - kBuffer, 200);
    rest.resize(kBuffer, 128);
    EXPECT_EQ(Heard(1), rest);
}

// A new sound on a busy channel: the old one ends with type 1 first, and the
// new one is heard at once.
TEST_F(MixerSoundLayerTest, AReplacedSoundEndsBeforeTheNewOneStarts) {
    Play(kLong, 2);
    device_->PlayChunks(1);
    Play(kShort, 2);
    EXPECT_EQ(GetPlaySoundRecord(2).sound, kShort);
    EXPECT_EQ(SoundCallbackCount(), 1);
    DeliverSoundCallbacks();
    EXPECT_EQ(GetGlobalVar(kTraceVar), kLong * 10 + 2);
    device_->PlayChunks(1);
    EXPECT_EQ(Heard(0), Bytes(kBuffer, 60));
    EXPECT_EQ(Heard(1), Bytes(kBuffer, 200));
    // Stopping it reports its end as well, once.
    StopSound(kShort);
    device_->PlayChunks(2);
    ServiceSound();
    ServiceSound();
    EXPECT_EQ(GetGlobalVar(kTraceVar), (kLong * 10 + 2) * 100 + kShort * 10 + 2);
}

// An actor sound joins the playing output without a reset: the buffer in
// the driver stays as it was, the next one on carries both sounds.
TEST_F(MixerSoundLayerTest, AnActorSoundMixesInWithoutAReset) {
    Play(kLong, 0);
    ServiceSound();
    device_->PlayChunks(1);
    device_->Calls().clear();
    StartSound(kShort, 0, 1, 255, kSoundActor);
    ProcessSoundQue();
    EXPECT_EQ(device_->CallCount("Reset"), 0);
    device_->PlayChunks(3);
    EXPECT_EQ(Heard(1), Bytes(kBuffer, 60));
    EXPECT_EQ(Heard(2), Bytes(kBuffer, 132));  // 60 + 200 - 128
    Bytes third(kBuffer, 60);
    std::fill(third.begin(), third.begin() + (3000 - kBuffer), 132);
    EXPECT_EQ(Heard(3), third);
}

// The whole-room picture takes long to decode: the mixer tops up its queue
// during it, so a buffer that played before the decode is replaced without
// waiting for the idle pass.
TEST_F(MixerSoundLayerTest, TheWholeRoomPictureDecodeTopsUpTheQueue) {
    EnterRoom(1, 0, 0);
    Play(kLong, 0);
    ServiceSound();
    device_->PlayChunks(1);
    const int writes = device_->CallCount("Write");
    DrawRoomBitmap();
    EXPECT_GT(device_->CallCount("Write"), writes);
    EXPECT_EQ(GetPlaySoundRecord(0).sound, kLong);
}

}  // namespace
