// Speech lines: read from the speech file (or a loose file of project mode)
// into sound glob 1 and queued as the talkie on the speech channel.
#include "sound/speech_lines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/profile_file.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "sound/sound_layer.h"
#include "store/globs.h"
#include "store/room_files.h"
#include "system/command_line.h"
#include "system/data_file_names.h"
#include "system/file_handles.h"
#include "testkit/fake_sound_backend.h"
#include "testkit/fatal_text.h"
#include "testkit/masked_file.h"
#include "testkit/script_assembler.h"
#include "testkit/sound_builder.h"
#include "testkit/speech_music_builder.h"
#include "tests/world/builder_game_test.h"

namespace {

using testkit::Bytes;
using testkit::FatalMessage;
using testkit::MakeDigiSound;

constexpr const char* kBase = "speechgame";
constexpr int kSpeechChannel = 2;  // variable 51 after the reset

class SpeechLinesTest : public BuilderGameTest {
protected:
    SpeechLinesTest() : BuilderGameTest("speech") {}

    void TearDown() override {
        out.reset();
        BuilderGameTest::TearDown();
    }

    // Two lines of different lengths in the speech file; the game itself has
    // a sound 1 of its own, which the lines replace.
    void Start(bool withSpeechFile = true, bool projectMode = false) {
        speech = testkit::MakeSpeechFile({MakeDigiSound({.tag = "TALK", .samples = Bytes(3000, 90)}),
                                          MakeDigiSound({.tag = "TALK", .samples = Bytes(500, 170)})});
        if (withSpeechFile) testkit::WritePlainFile(folder + "/" + kBase + ".ZV2", speech.bytes);
        testkit::GameBuilder g(kBase, folder);
        g.Maxs().sounds = 8;
        g.AddRoom(1, "room");
        g.AddScript(1, testkit::ScriptAssembler().EndScript().Finish());
        g.AddSound(kTalkieSound, MakeDigiSound({.tag = "TALK", .samples = Bytes(100, 1)}));
        if (projectMode) {
            const char* argv[] = {"program", "-d"};
            ParseCommandLine(2, argv);
            ASSERT_TRUE(
                platform::ProfileWrite(testkit::SettingsFilePath(), kBase, "TLKPath", folder + "/talk/"));
        }
        StartGame(g, kBase, 1 << 20);
        out.emplace();
    }

    // The first sample of sound glob 1.
    static uint8_t TalkieSample() {
        const uint8_t* glob = GetGlobAddr(kGlobSound, kTalkieSound);
        return glob[8 + 22 + 8];
    }

    testkit::SpeechFile speech;
    std::optional<testkit::FakeSoundBackEnd> out;
};

TEST_F(SpeechLinesTest, ALineIsQueuedAsTheTalkieOnTheSpeechChannel) {
    Start();
    const testkit::SpeechLine line = speech.lines[0];
    PlayTalkieLine(line.offset, line.size, 0, 0);
    EXPECT_TRUE(IsTalkieRunning());
    EXPECT_EQ(GetGlobHeapSize(kGlobSound, kTalkieSound), line.size);
    EXPECT_EQ(TalkieSample(), 90);
    EXPECT_EQ(LastTalkieOffset(), line.offset);
    ASSERT_EQ(SoundQueCount(), 1);
    const SoundQueRow row = GetSoundQueRow(0);
    EXPECT_EQ(row.sound, kTalkieSound);
    EXPECT_EQ(row.channel, kSpeechChannel);
    EXPECT_EQ(row.volume, 255);
    EXPECT_EQ(row.flags, 0);
    // A second line while the first is queued: not queued again, but its
    // data is in sound glob 1 already.
    PlayTalkieLine(speech.lines[1].offset, speech.lines[1].size, 0, 0);
    EXPECT_EQ(SoundQueCount(), 1);
    EXPECT_EQ(TalkieSample(), 170);
    // The variable of the last sound requested is not touched, and the
    // speech file stays open for the next line.
    EXPECT_EQ(GetGlobalVar(kVarLastSound), 0);
    EXPECT_NE(SpeechFileSlot(), kNoFile);
    ProcessSoundQue();
    EXPECT_EQ(GetPlaySoundRecord(kSpeechChannel).sound, kTalkieSound);
    EXPECT_TRUE(IsTalkieRunning());
    out->Finish(kSpeechChannel);
    EXPECT_FALSE(IsTalkieRunning());
}

// A token without a line, and any "T" line while NoVoice is set, play
// nothing and leave no talkie running.
TEST_F(SpeechLinesTest, NoLineOrNoVoicePlaysNothing) {
    Start();
    const testkit::SpeechLine line = speech.lines[0];
    struct Case {
        int32_t offset, size;
        int noVoice;
    };
    for (const Case& c : {Case{0, line.size, 0}, Case{line.offset, 0, 0}, Case{line.offset, line.size, 1}}) {
        PlayTalkieLine(line.offset, line.size, 0, 0);
        ProcessSoundQue();
        ASSERT_TRUE(IsTalkieRunning());
        SetGlobalVar(kVarNoVoice, c.noVoice);
        PlayTalkieLine(c.offset, c.size, 0, 0);
        EXPECT_FALSE(IsTalkieRunning());
        EXPECT_EQ(SoundQueCount(), 0);
        SetGlobalVar(kVarNoVoice, 0);
    }
}

TEST_F(SpeechLinesTest, AMissingOrShortSpeechFileIsFatal) {
    Start(false);
    EXPECT_EQ(FatalMessage([] { PlayTalkieLine(16, 100, 0, 0); }),
              std::string("Can't open ") + SpeechFileName());
    testkit::WritePlainFile(folder + "/" + kBase + ".ZV2", Bytes(1000, 0));
    EXPECT_EQ(FatalMessage([] { PlayTalkieLine(900, 300, 0, 0); }),
              "Talkie read failure at 900 wanted 300 bytes got 100");
}

// Stopping the talkie stops sound 1, except from inside the handling of a
// channel's end: the talk that ends with its line then stops it once.
TEST_F(SpeechLinesTest, StopTalkieWaitsOutAChannelsEnd) {
    Start();
    PlayTalkieLine(speech.lines[0].offset, speech.lines[0].size, 0, 0);
    ProcessSoundQue();
    out->log.clear();
    out->Finish(kSpeechChannel);  // the talk ends, and with it StopTalkie
    EXPECT_EQ(SoundCallbackCount(), 1);
    for (const std::string& call : out->log) EXPECT_EQ(call.rfind("stop", 0), std::string::npos) << call;
    PlayTalkieLine(speech.lines[1].offset, speech.lines[1].size, 0, 0);
    ProcessSoundQue();
    StopTalkie();
    EXPECT_EQ(GetPlaySoundRecord(kSpeechChannel).sound, 0);
    EXPECT_FALSE(IsTalkieRunning());
}

// Loose speech files of project mode: a line named B.X lies in the folder B
// of the talkie folder. NoVoice does not hold them back; a file that is not
// there, or a name that leaves the folder, plays nothing.
TEST_F(SpeechLinesTest, LooseLinesOfProjectMode) {
    Start(true, true);
    std::filesystem::create_directories(folder + "/talk/hello");
    testkit::WritePlainFile(folder + "/talk/hello/hello.tlk",
                            MakeDigiSound({.tag = "TALK", .samples = Bytes(700, 33)}));
    SetGlobalVar(kVarNoVoice, 1);
    PlayTalkieFile("hello.tlk", 0, 0);
    EXPECT_TRUE(IsTalkieRunning());
    EXPECT_EQ(TalkieSample(), 33);
    EXPECT_EQ(GetGlobHeapSize(kGlobSound, kTalkieSound), 8 + 22 + 8 + 700 + 8);
    EXPECT_EQ(*CurrentResourceFileVariable(), kNoFile);
    for (const char* name : {"gone.tlk", "../hello/hello.tlk"}) {
        PlayTalkieFile(name, 0, 0);
        EXPECT_FALSE(IsTalkieRunning()) << name;
    }
}

// A first block whose size with its header passes what a glob can hold is
// read as no line: the size must not wrap round to a glob shorter than its
// header.
TEST_F(SpeechLinesTest, LooseLinesWithImpossibleSizesPlayNothing) {
    Start(true, true);
    std::filesystem::create_directories(folder + "/talk/big");
    for (uint32_t size : {0xFFFFFFF8u, 0xFFFFFFFFu, 0x7FFFFFF8u}) {
        Bytes file = {'T',
                      'A',
                      'L',
                      'K',
                      static_cast<uint8_t>(size >> 24),
                      static_cast<uint8_t>(size >> 16),
                      static_cast<uint8_t>(size >> 8),
                      static_cast<uint8_t>(size)};
        file.resize(64, 0);
        testkit::WritePlainFile(folder + "/talk/big/big.tlk", file);
        PlayTalkieFile("big.tlk", 0, 0);
        EXPECT_FALSE(IsTalkieRunning()) << size;
        EXPECT_EQ(SoundQueCount(), 0) << size;
        EXPECT_EQ(*CurrentResourceFileVariable(), kNoFile) << size;
    }
}

TEST_F(SpeechLinesTest, LooseLinesNeedProjectMode) {
    Start();
    PlayTalkieFile("hello.tlk", 0, 0);
    EXPECT_EQ(SoundQueCount(), 0);
    EXPECT_FALSE(IsTalkieRunning());
}

}  // namespace
