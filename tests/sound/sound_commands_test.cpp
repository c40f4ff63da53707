// Sound command programs, the sound variables, the data append and the
// sound opcodes: every command in both operand modes, lists fired against
// the play position and variable 84, lists that do not hold together, the
// variables seen from scripts and from the talk, the merge of command lists
// and the ring of samples, and the opcodes run by scripts.
#include "sound/sound_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "script/system_vars.h"
#include "script/variables.h"
#include "sound/sound_append.h"
#include "sound/sound_layer.h"
#include "store/block_finder.h"
#include "store/globs.h"
#include "testkit/fake_sound_backend.h"
#include "testkit/fatal_text.h"
#include "testkit/script_assembler.h"
#include "testkit/sound_builder.h"
#include "tests/world/builder_game_test.h"

namespace {

using testing::ElementsAre;
using testkit::Bytes;
using testkit::DigiSound;
using testkit::FakeSoundBackEnd;
using testkit::FatalMessage;
using testkit::GameBuilder;
using testkit::Global;
using testkit::MakeDigiSound;
using testkit::MakeSoundCommandList;
using testkit::MakeSoundProgram;
using testkit::ScriptAssembler;
using testkit::SoundCommand;
using testkit::SoundCommandRecord;

// Base name of the game that Start builds in the test folder.
constexpr const char* kBase = "soundcmdgame";
constexpr int kTalkie = 1;  // sets variable 19 to 7 at trigger -1
constexpr int kListed = 2;  // on disk; records at 0, 0 and 1000
constexpr int kPlain = 3;   // no list
constexpr int kTarget = 4;
constexpr int kSourceA = 5;
constexpr int kSourceB = 6;
constexpr int kSpare = 7;
// Passed to the builder as the number of sound slots, so sounds 1 to 7 and the -1 cases below all
// fall in range of a game with ten sounds.
constexpr int kSoundCount = 10;
// First of six global variables that the query opcode test writes its results into, 160 to 165.
constexpr int kResult = 160;

// Samples played after ms milliseconds at 11025 Hz.
constexpr int32_t SamplesAt(int ms) {
    // Integer division truncates: 90 ms gives 992250 / 1000 = 992 samples, 91 ms gives 1003, and
    // 10 ms gives 110, which the trigger tests compare against the record at 1000.
    return ms * 11025 / 1000;
}

// Fixture for the command interpreter, scheduling and opcode tests; each test calls Start first,
// and the append tests derive from it to reuse the built game and the PutSound and Payload
// helpers.
class SoundCommandsTest : public BuilderGameTest {
protected:
    SoundCommandsTest() : BuilderGameTest("soundcmds") {}

    void TearDown() override {
        // The fake back end is destroyed before the base class tears the game down, the reverse of
        // the order Start sets them up in.
        out.reset();
        BuilderGameTest::TearDown();
    }

    // Builds and starts a game with one room, an empty script and three sounds: the talkie, whose
    // one record at trigger -1 sets variable 19 to 7; the listed sound, whose records at 0 set
    // variable 0 to 2, at 0 multiply it by 3, and at 1000 set variable 1 to 1; and the plain
    // sound, with no list.
    void Start() {
        GameBuilder g(kBase, folder);
        g.Maxs().sounds = kSoundCount;
        g.AddRoom(1, "room");
        g.AddScript(1, ScriptAssembler().EndScript().Finish());
        g.AddSound(
            kTalkie,
            MakeDigiSound({.tag = "TALK",
                           .commandList = MakeSoundCommandList({{-1, MakeSoundProgram({{0x0100, {7}}})}})}));
        g.AddSound(kListed, MakeDigiSound({.commandList = MakeSoundCommandList({
                                               {0, MakeSoundProgram({{0x0200, {0, 2}}})},
                                               {0, MakeSoundProgram({{0x0400, {0, 3}}})},
                                               {1000, MakeSoundProgram({{0x0200, {1, 1}}})},
                                           })}));
        g.AddSound(kPlain, MakeDigiSound({}));
        StartGame(g, kBase, 1 << 20);
        // The fake back end is created only after the game has started; its log is what the append
        // tests read to count remixes.
        out.emplace();
    }

    // Puts a sound block straight into memory under the given number, replacing whatever glob was
    // there, so a test can play or append data that was never written to disk.
    static void PutSound(int number, const Bytes& block) {
        uint8_t* p = AllocateGlob(kGlobSound, number, static_cast<int32_t>(block.size()));
        std::memcpy(p, block.data(), block.size());
    }
    static void Play(int sound, int channel) {
        // Offset 0, volume 255 and the duplicate flag let the same sound start on a second
        // channel; processing the queue at once makes the sound playing on that channel before the
        // helper returns.
        StartSound(sound, 0, channel, 255, kSoundAllowDuplicate);
        ProcessSoundQue();
    }
    // The payload of the sound glob's child block.
    static Bytes Payload(int sound, const char* tag) {
        // The four-character tag is read as a little-endian 32-bit id to find the child block; the
        // returned bytes skip the block header and end at the size the block records.
        uint8_t* glob = GetGlobAddr(kGlobSound, sound);
        const uint8_t* block = FindBlockHook(ReadLE32(tag), glob);
        return Bytes(block + kBlockHeaderSize, block + BlockSize(block));
    }
    static int32_t PayloadPosition(int sound, const char* tag) {
        uint8_t* glob = GetGlobAddr(kGlobSound, sound);
        // An offset from the start of the glob, not an address, so it can be compared with a
        // channel's commandPosition even after the glob moves.
        return static_cast<int32_t>(FindBlockHook(ReadLE32(tag), glob) - glob + kBlockHeaderSize);
    }

    // Empty until Start has run, and reset again in TearDown.
    std::optional<FakeSoundBackEnd> out;
};

// Builds raw little-endian 16-bit words for programs that MakeSoundProgram would not produce, such
// as ones with a nonzero lead word: Words({1, 0x0600, 3}) gives the bytes 01 00 00 06 03 00.
Bytes Words(std::initializer_list<uint16_t> words) {
    Bytes b;
    for (uint16_t w : words) testkit::PutLE16(b, w);
    return b;
}

// ---- The interpreter ----

TEST_F(SoundCommandsTest, EveryCommandInBothOperandModes) {
    // As the cases show, the 0x0020 bit chooses a variable operand over a literal, 0x0080 turns
    // add into sub and inc into dec, and the top four and low five bits play no part: 0xC31F runs
    // as 0x0300.
    Start();
    Play(kPlain, 0);
    struct Case {
        const char* what;
        Bytes program;
        int variable;
        int32_t expected;
    };
    using P = std::vector<SoundCommand>;
    auto program = [](const P& p) { return MakeSoundProgram(p); };
    // Before each case: v3 = 10, v5 = 4, v6 = 0, v7 = -1, v8 = INT_MIN,
    // v9 = INT_MAX, v10 = -7.
    const Case cases[] = {
        {"0x0320 adds variable 5", program({{0x0320, {3, 5}}}), 3, 14},
        {"0x0300 adds the literal 5", program({{0x0300, {3, 5}}}), 3, 15},
        {"0x0100 sets variable 19", program({{0x0100, {7}}}), 19, 7},
        {"0x0120 still takes a literal", program({{0x0120, {5}}}), 19, 5},
        {"nop takes no operand", program({{0x0000, {}}, {0x0300, {3, 1}}}), 3, 11},
        {"set literal, zero-extended", program({{0x0200, {3, 65535}}}), 3, 65535},
        {"set from variable", program({{0x0220, {3, 5}}}), 3, 4},
        {"variable 26 reads 0 in a program", program({{0x0220, {3, 26}}}), 3, 0},
        {"sub literal", program({{0x0380, {3, 5}}}), 3, 5},
        {"sub variable", program({{0x03A0, {3, 5}}}), 3, 6},
        {"mul literal", program({{0x0400, {3, 5}}}), 3, 50},
        {"mul variable", program({{0x0420, {3, 5}}}), 3, 40},
        {"div literal", program({{0x0500, {3, 4}}}), 3, 2},
        {"div variable", program({{0x0520, {3, 5}}}), 3, 2},
        {"div by literal 0 divides by 1", program({{0x0500, {3, 0}}}), 3, 10},
        {"div by a variable holding 0", program({{0x0520, {3, 6}}}), 3, 10},
        {"div truncates toward zero", program({{0x0500, {10, 2}}}), 10, -3},
        {"div by a negative variable", program({{0x0520, {3, 7}}}), 3, -10},
        {"inc", program({{0x0600, {3}}}), 3, 11},
        {"dec", program({{0x0680, {3}}}), 3, 9},
        {"the other bits are ignored", program({{0xC31F, {3, 5}}}), 3, 15},
        {"commands run in order", program({{0x0200, {3, 1}}, {0x0400, {3, 7}}, {0x0680, {3}}}), 3, 6},
        {"add wraps", program({{0x0600, {9}}}), 9, INT_MIN},
        {"sub wraps", program({{0x0680, {8}}}), 8, INT_MAX},
        {"mul wraps", program({{0x0420, {9, 9}}}), 9, 1},
        {"INT_MIN / -1 is INT_MIN", program({{0x0520, {8, 7}}}), 8, INT_MIN},
        // Programs cut short by their record's end.
        {"no zero lead word: runs to the end", Words({1, 0x0600, 3}), 3, 11},
        {"an operand past the end: not carried out", Words({1, 0x0300, 3}), 3, 10},
        {"a command word past the end", Words({1}), 3, 10},
        {"an odd byte at the end", Bytes{1, 0, 0x00, 0x06, 3}, 3, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from the same values, including variable 19, so no case sees what an
        // earlier one wrote.
        const std::pair<int, int32_t> presets[] = {{3, 10},      {5, 4},       {6, 0},   {7, -1},
                                                   {8, INT_MIN}, {9, INT_MAX}, {10, -7}, {19, 0}};
        for (auto [v, value] : presets) SetSoundVar(kPlain, v, value);
        // Channel 0 plays the plain sound, so the program's variables are that channel's and
        // GetSoundVar reads them back; the end pointer is the record's end, which the cut-short
        // cases rely on.
        RunSoundCommands(kPlain, c.program.data(), c.program.data() + c.program.size(), 0);
        EXPECT_EQ(GetSoundVar(kPlain, c.variable), c.expected);
    }
}

TEST_F(SoundCommandsTest, IllegalCommandsAndVariablesAreFatal) {
    // Opcode errors name the sound whose program ran, variable errors raised inside a program name
    // sound -1, and direct reads and writes name the sound they were given.
    Start();
    Play(kPlain, 0);
    // The reported opcode is the command word shifted right by four bits: 0x0700 gives 112, 0x0F00
    // gives 240 and 0x0080 gives 8.
    const std::pair<SoundCommand, const char*> programs[] = {
        {{0x0700, {}}, "Illegal sound 3 opcode 112"},
        {{0x0F00, {}}, "Illegal sound 3 opcode 240"},
        {{0x0080, {}}, "Illegal sound 3 opcode 8"},
        {{0x0220, {3, 27}}, "Illegal sound -1 variable 27"},
        {{0x0600, {26}}, "Illegal sound -1 variable 26"},  // reads 0, but cannot be written
        {{0x0200, {26, 1}}, "Illegal sound -1 variable 26"},
        {{0x0300, {40, 1}}, "Illegal sound -1 variable 40"},
    };
    for (const auto& [command, message] : programs) {
        const Bytes p = MakeSoundProgram({command});
        EXPECT_EQ(FatalMessage([&] { RunSoundCommands(kPlain, p.data(), p.data() + p.size(), 0); }), message);
    }
    // Valid variables run from 0 to 26, and 26 can only be read: 27 and -1 fail on a read, and 26
    // fails on a write.
    const std::pair<std::function<void()>, const char*> access[] = {
        {[] { GetSoundVar(kPlain, 27); }, "Illegal sound 3 variable 27"},
        {[] { GetSoundVar(kPlain, -1); }, "Illegal sound 3 variable -1"},
        {[] { SetSoundVar(kPlain, 26, 1); }, "Illegal sound 3 variable 26"},
        {[] { SetSoundVar(-1, 30, 1); }, "Illegal sound -1 variable 30"},
    };
    for (const auto& [call, message] : access) EXPECT_EQ(FatalMessage(call), message);
}

TEST_F(SoundCommandsTest, VariablesBelongToTheFirstChannelPlayingTheSound) {
    // Writes go nowhere while the sound is not playing; with the sound on channels 5 and 2, a
    // write lands on channel 2 even though channel 5 began first.
    Start();
    // Before any program ran, -1 names no variables.
    SetSoundVar(-1, 4, 9);
    EXPECT_EQ(GetSoundVar(-1, 4), 0);
    EXPECT_EQ(GetSoundVar(kPlain, 4), 0);
    SetSoundVar(kPlain, 4, 9);  // not playing: ignored
    Play(kPlain, 5);
    EXPECT_EQ(GetSoundVar(kPlain, 4), 0);
    Play(kPlain, 2);
    SetSoundVar(kPlain, 4, 9);
    EXPECT_EQ(GetPlaySoundRecord(2).variables[4], 9);
    EXPECT_EQ(GetPlaySoundRecord(5).variables[4], 0);
    EXPECT_EQ(GetSoundVar(kPlain, 26), 0);

    // -1 names the variables of the program that ran last, also afterwards.
    const Bytes p = MakeSoundProgram({{0x0600, {4}}});
    // The program runs with channel 5's variables, raising that channel's variable 4 from 0 to 1,
    // while reads through the sound number still see channel 2's 9.
    RunSoundCommands(kPlain, p.data(), p.data() + p.size(), 5);
    EXPECT_EQ(GetSoundVar(-1, 4), 1);
    EXPECT_EQ(GetSoundVar(-1, 26), 0);
    EXPECT_EQ(GetSoundVar(kPlain, 4), 9);

    // A new start clears them.
    Play(kPlain, 2);
    EXPECT_EQ(GetSoundVar(kPlain, 4), 0);
}

// ---- Scheduling ----

TEST_F(SoundCommandsTest, RecordsFireOnceThePlayPositionPassesTheirTrigger) {
    // Triggers fire only once the position is strictly greater, so at 0 samples the records at
    // trigger 0 wait and commandPosition stays on the first record.
    Start();
    Play(kListed, 2);
    const int32_t first = GetPlaySoundRecord(2).commandPosition;
    UpdateSounds();  // position 0: not beyond trigger 0
    EXPECT_EQ(GetSoundVar(kListed, 0), 0);
    EXPECT_EQ(GetPlaySoundRecord(2).commandPosition, first);

    // The glob is read again from disk, elsewhere: the base is fetched anew.
    NukeGlob(kGlobSound, kListed);
    clock->Advance(1);
    // One millisecond is 11 samples, past trigger 0, so both records at 0 run in list order: 2 * 3
    // = 6.
    UpdateSounds();  // both records at 0 fire, in order: (0 = 2) * 3
    EXPECT_EQ(GetSoundVar(kListed, 0), 6);
    EXPECT_EQ(GetSoundVar(kListed, 1), 0);

    clock->Advance(89);  // 90 ms: 992 samples
    ASSERT_LE(SamplesAt(90), 1000);
    UpdateSounds();
    EXPECT_EQ(GetSoundVar(kListed, 1), 0);
    clock->Advance(1);
    ASSERT_GT(SamplesAt(91), 1000);
    UpdateSounds();
    EXPECT_EQ(GetSoundVar(kListed, 1), 1);
    // Once the last record has fired, commandPosition becomes -1 while hasCommandList stays 1, and
    // variable 26 then reads 1 where it read 0 before.
    EXPECT_EQ(GetPlaySoundRecord(2).commandPosition, -1);
    EXPECT_EQ(GetPlaySoundRecord(2).hasCommandList, 1);
    EXPECT_EQ(GetSoundVar(kListed, 26), 1);
    EXPECT_EQ(GetSoundVar(kListed, 0), 6);
}

TEST_F(SoundCommandsTest, Variable84MovesThePlayPosition) {
    // Variable 84 is added to the play position before triggers are compared.
    Start();
    // Positive: trigger 0 fires before a sample has played.
    SetGlobalVar(kVarSound84, 1);
    Play(kListed, 2);
    UpdateSounds();
    EXPECT_EQ(GetSoundVar(kListed, 0), 6);
    EXPECT_EQ(GetSoundVar(kListed, 1), 0);
    // 1000 - 110 = 890 is added: at 10 ms the position is 110 + 890 = 1000, not past 1000; at 11
    // ms it is 121 + 890 = 1011, and the record fires.
    SetGlobalVar(kVarSound84, 1000 - SamplesAt(10));
    clock->Advance(10);
    UpdateSounds();
    EXPECT_EQ(GetSoundVar(kListed, 1), 0);
    clock->Advance(1);
    UpdateSounds();
    EXPECT_EQ(GetSoundVar(kListed, 1), 1);

    // Far negative: the position counts as 0, still beyond trigger -1. The
    // talk takes variable 19 of the talkie while it has a list.
    SetGlobalVar(kVarSound84, -100000);
    Play(kTalkie, 1);
    EXPECT_EQ(SoundHasCommandList(kTalkie), 1);
    UpdateSounds();
    EXPECT_EQ(GetSoundVar(kTalkie, kSoundTalkVariable), 7);
}

TEST_F(SoundCommandsTest, ARecordThatDoesNotHoldTogetherEndsTheList) {
    // Each case plays a one-off sound on channel 4 for 10 ms; the list must end with
    // commandPosition at -1 in every case, and variable 0 shows which records ran before the bad
    // one.
    Start();
    using R = std::vector<SoundCommandRecord>;
    const Bytes set1 = MakeSoundProgram({{0x0200, {0, 1}}});
    const Bytes add5 = MakeSoundProgram({{0x0300, {0, 5}}});
    struct Case {
        const char* what;
        Bytes list;
        int32_t v0;  // after the frame
    };
    // Drops the last two bytes, the zero word that ends the list.
    auto withoutEnd = [](const Bytes& list) { return Bytes(list.begin(), list.end() - 2); };
    // A record head is 6 bytes, a 16-bit length and a 32-bit trigger; the third value of a record
    // overrides its length, so 4 is shorter than the head and 200 reaches past the block.
    const Case cases[] = {
        {"a first record of length 0", Bytes(6, 0), 0},
        {"a record shorter than its head", MakeSoundCommandList(R{{0, set1, 4}}), 0},
        {"a record past the block", MakeSoundCommandList(R{{0, set1, 200}}), 0},
        {"a good record, then one past the block", MakeSoundCommandList(R{{0, set1}, {0, add5, 200}}), 1},
        {"a program without its zero lead word",
         MakeSoundCommandList(R{{0, Words({1, 0x0200, 0, 1})}, {0, add5}}), 6},
        {"a list without its end", withoutEnd(MakeSoundCommandList(R{{0, set1}, {0, add5}})), 6},
        {"a record head cut short", Bytes{20, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PutSound(kSpare, MakeDigiSound({.commandList = c.list}));
        Play(kSpare, 4);
        clock->Advance(10);
        UpdateSounds();
        EXPECT_EQ(GetPlaySoundRecord(4).commandPosition, -1);
        EXPECT_EQ(GetSoundVar(kSpare, 0), c.v0);
    }
}

// ---- Appending ----

// Target: a list block with room for 40 bytes and 100 samples of 0.
// Sources: 60 samples of 1 (a record at 10) and of 2 (a record at 20).
class SoundAppendTest : public SoundCommandsTest {
protected:
    // The target list is padded with zeros to 40 bytes, the room the append tests count on; each
    // source record is 8 bytes, a 6-byte head and one zero word.
    void PutSounds(const std::vector<SoundCommandRecord>& targetList) {
        Bytes list = MakeSoundCommandList(targetList);
        list.resize(40, 0);
        PutSound(kTarget, MakeDigiSound({.samples = Bytes(100, 0), .commandList = list}));
        PutSound(kSourceA, MakeDigiSound({.samples = Bytes(60, 1),
                                          .commandList = MakeSoundCommandList({{10, Words({0})}})}));
        PutSound(kSourceB, MakeDigiSound({.samples = Bytes(60, 2),
                                          .commandList = MakeSoundCommandList({{20, Words({0})}})}));
    }
    // The record heads of the target's list: (length, trigger) pairs up to
    // the zero length.
    static std::vector<std::pair<int, int32_t>> TargetRecords() {
        // Walks the records by their 16-bit lengths and stops at a zero length or when fewer than
        // 6 bytes remain for a head.
        const Bytes list = Payload(kTarget, "SBNG");
        std::vector<std::pair<int, int32_t>> heads;
        for (size_t at = 0; at + 6 <= list.size() && ReadLE16(&list[at]) != 0; at += ReadLE16(&list[at]))
            heads.emplace_back(ReadLE16(&list[at]), static_cast<int32_t>(ReadLE32(&list[at + 2])));
        return heads;
    }
};

TEST_F(SoundAppendTest, SamplesFillTheTargetAsARingAndTriggersMoveOnByWhatCameBefore) {
    Start();
    // The target's record at 500 is dropped on the first append because the target is not playing.
    PutSounds({{500, Words({0})}});
    AppendSoundData(kTarget, kSourceA);
    EXPECT_THAT(TargetRecords(), ElementsAre(std::pair{8, 10}));
    // The second source's samples start where the first ended, at 60: they fill 60 to 99 and wrap
    // to fill 0 to 19, leaving 20 to 59 at 1; its trigger 20 becomes 20 + 60 = 80.
    AppendSoundData(kTarget, kSourceB);
    // Not playing: each append replaces the list, its trigger raised by 60.
    EXPECT_THAT(TargetRecords(), ElementsAre(std::pair{8, 80}));
    Bytes expected(100, 2);
    std::fill(expected.begin() + 20, expected.begin() + 60, 1);
    EXPECT_EQ(Payload(kTarget, "SDAT"), expected);
    // Each append adds one remix to the back end's log.
    EXPECT_THAT(out->log, ElementsAre("remix", "remix"));

    // Restarting (source -1) puts the next samples at the start again.
    AppendSoundData(kTarget, -1);
    AppendSoundData(kTarget, kSourceA);
    EXPECT_THAT(TargetRecords(), ElementsAre(std::pair{8, 10}));
    EXPECT_EQ(Payload(kTarget, "SDAT")[59], 1);
    EXPECT_EQ(Payload(kTarget, "SDAT")[60], 2);  // left from before

    // Another target in between starts over too.
    AppendSoundData(kSourceB, kSourceA);
    AppendSoundData(kTarget, kSourceA);
    EXPECT_THAT(TargetRecords(), ElementsAre(std::pair{8, 10}));
    EXPECT_EQ(Payload(kTarget, "SDAT")[60], 2);
}

TEST_F(SoundAppendTest, APlayingTargetKeepsItsRecordsNotFiredYet) {
    Start();
    const Bytes set1 = MakeSoundProgram({{0x0200, {0, 1}}});
    PutSounds({{0, set1}, {5000, Words({0})}});
    // The record at 0 fires within 10 ms; commandPosition then points just past it, 6 head bytes
    // plus the program, at the record for 5000.
    Play(kTarget, 3);
    clock->Advance(10);
    UpdateSounds();  // the first record fired
    ASSERT_EQ(GetSoundVar(kTarget, 0), 1);
    const int32_t listStart = PayloadPosition(kTarget, "SBNG");
    ASSERT_EQ(GetPlaySoundRecord(3).commandPosition, listStart + 6 + static_cast<int32_t>(set1.size()));

    AppendSoundData(kTarget, kSourceA);
    AppendSoundData(kTarget, kSourceB);
    // The record not yet fired moves to the front of the list, and commandPosition moves back to
    // the list's start to match; the new triggers are 10 and 20 + 60 = 80.
    EXPECT_THAT(TargetRecords(), ElementsAre(std::pair{8, 5000}, std::pair{8, 10}, std::pair{8, 80}));
    EXPECT_EQ(GetPlaySoundRecord(3).commandPosition, listStart);

    // A finished list is replaced, and the channel runs the new one.
    SetGlobalVar(kVarSound84, 10000);
    UpdateSounds();
    ASSERT_EQ(GetPlaySoundRecord(3).commandPosition, -1);
    AppendSoundData(kTarget, kSourceA);
    // The finished list is replaced rather than kept, and the trigger 10 is raised by the 120
    // samples the two earlier appends wrote since the restart.
    EXPECT_THAT(TargetRecords(), ElementsAre(std::pair{8, 130}));
    EXPECT_EQ(GetPlaySoundRecord(3).commandPosition, listStart);
}

TEST_F(SoundAppendTest, DataThatTheTargetCannotHoldIsFatal) {
    Start();
    // An empty list fills the target block with 40 zero bytes.
    PutSounds({});
    // 6 + 33 bytes of record and the end: one byte more than the block.
    const std::vector<SoundCommandRecord> big = {{1, Bytes(33, 0)}};
    struct Case {
        const char* what;
        Bytes source;
        const char* message;
    };
    // Errors about room name the target, 4; the error about a source without samples names the
    // source, 7.
    const Case cases[] = {
        {"a list larger than the target's block",
         MakeDigiSound({.samples = Bytes(10, 1), .commandList = MakeSoundCommandList(big)}),
         "Bad sound 4 data"},
        {"more samples than the target holds", MakeDigiSound({.samples = Bytes(101, 1)}), "Bad sound 4 data"},
        {"a source without samples",
         testkit::MakeContainer("DIGI", {testkit::MakeSoundHeader(0, 11025, 8, 1)}), "Bad sound 7 data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PutSound(kSpare, c.source);
        EXPECT_EQ(FatalMessage([] { AppendSoundData(kTarget, kSpare); }), c.message);
    }
    // Exactly the target's size fits.
    PutSound(kSpare, MakeDigiSound({.samples = Bytes(100, 3)}));
    AppendSoundData(kTarget, kSpare);
    EXPECT_EQ(Payload(kTarget, "SDAT"), Bytes(100, 3));
}

// ---- The opcodes ----

TEST_F(SoundCommandsTest, TheSoundCommandBuildsARequestThatLivesOnBetweenOpcodes) {
    Start();
    // No channel is given, so the request takes channel 5 from this global variable.
    SetGlobalVar(kVarSoundDefault, 5);
    ScriptAssembler a;
    // 232 names the sound and starts a new request, 231 sets the offset from the stack, 245, 164
    // and 9 add flags, and 255 queues the request; the 9 pushed for 224 shows up in none of the
    // five fields checked.
    a.PushValue(kPlain).Op(116, 232).PushValue(40).Op(116, 231);
    a.Op(116, 245).Op(116, 164).Op(116, 9).PushValue(9).Op(116, 224).Op(116, 255);
    RunCode(a);
    ASSERT_EQ(SoundQueCount(), 1);
    const SoundQueRow first = GetSoundQueRow(0);
    EXPECT_EQ(std::vector<int32_t>({first.sound, first.offset, first.channel, first.volume, first.flags}),
              std::vector<int32_t>({kPlain, 40, 5, 255, kSoundLoop | kSoundAllowDuplicate | kSoundActor}));
    ProcessSoundQue();

    // 255 without 232 issues the previous request again, without its flags.
    ScriptAssembler b;
    // 255 alone queues the previous sound, offset, channel and volume again, with the flags
    // cleared.
    b.Op(116, 255);
    RunCode(b);
    ASSERT_EQ(SoundQueCount(), 1);
    const SoundQueRow second = GetSoundQueRow(0);
    EXPECT_EQ(
        std::vector<int32_t>({second.sound, second.offset, second.channel, second.volume, second.flags}),
        std::vector<int32_t>({kPlain, 40, 5, 255, 0}));
    ProcessSoundQue();

    // 230 and 56: at once on the channel given.
    ScriptAssembler c;
    // 230 sets channel 6, and with 56 the issue starts the sound on that channel at once instead
    // of queueing it.
    c.PushValue(6).Op(116, 230).Op(116, 56).Op(116, 255);
    RunCode(c);
    EXPECT_EQ(GetPlaySoundRecord(6).sound, kPlain);
    EXPECT_EQ(SoundQueCount(), 0);

    // 23 and 25 name their sound for the next issue; 23 writes a sound
    // variable, 25 asks for a volume change.
    ScriptAssembler d;
    // 23 takes a sound, a variable and a value; the sound it names becomes the one the next 255
    // queues.
    d.PushValue(kListed).PushValue(8).PushValue(1).Op(116, 23).Op(116, 255);
    d.PushValue(kPlain).PushValue(4).PushValue(-3).Op(116, 23);
    // 25 queues its own volume-change row for kTarget at once; the 255 that follows still carries
    // offset 40 and channel 6 from the earlier requests.
    d.PushValue(kTarget).PushValue(77).Op(116, 25).Op(116, 164).Op(116, 255);
    RunCode(d);
    EXPECT_EQ(GetSoundVar(kPlain, 4), -3);
    ASSERT_EQ(SoundQueCount(), 3);
    EXPECT_EQ(GetSoundQueRow(0).sound, kListed);
    const SoundQueRow volume = GetSoundQueRow(1);
    EXPECT_EQ(
        std::vector<int32_t>({volume.sound, volume.offset, volume.channel, volume.volume, volume.flags}),
        std::vector<int32_t>({kTarget, 0, 0, 77, kSoundSetVolume}));
    const SoundQueRow third = GetSoundQueRow(2);
    EXPECT_EQ(std::vector<int32_t>({third.sound, third.offset, third.channel, third.volume, third.flags}),
              std::vector<int32_t>({kTarget, 40, 6, 255, kSoundAllowDuplicate}));
}

TEST_F(SoundCommandsTest, QueryOpcodesAskTheLayer) {
    Start();
    Play(kListed, 2);
    SetSoundVar(kListed, 7, 42);
    // GetSoundPosition reads the clock, so no update is needed: after 100 ms the position is
    // SamplesAt(100) = 1102.
    clock->Advance(100);
    ScriptAssembler a;
    a.PushValue(kListed).IsSoundRunning().WriteVariable(Global(kResult));
    a.PushValue(0).IsSoundRunning().WriteVariable(Global(kResult + 1));
    a.PushValue(kListed).GetSoundPosition().WriteVariable(Global(kResult + 2));
    a.PushValue(kListed).PushValue(7).GetSoundVar().WriteVariable(Global(kResult + 3));
    a.PushValue(kListed).PushValue(26).GetSoundVar().WriteVariable(Global(kResult + 4));
    a.PushValue(kListed).StopSound();
    a.PushValue(kListed).IsSoundRunning().WriteVariable(Global(kResult + 5));
    RunCode(a);
    std::vector<int32_t> results;
    for (int i = 0; i < 6; ++i) results.push_back(GetGlobalVar(kResult + i));
    // A running sound reports its own number and a sound not running reports 0; variable 26 reads
    // 1 here, and the sound reports 0 once stopped.
    EXPECT_THAT(results, ElementsAre(kListed, 0, SamplesAt(100), 42, 1, 0));
}

TEST_F(SoundCommandsTest, SoundDataOpcodeAppendsToItsTarget) {
    Start();
    PutSound(kTarget, MakeDigiSound({.samples = Bytes(100, 0)}));
    PutSound(kSourceA, MakeDigiSound({.samples = Bytes(60, 1)}));
    ScriptAssembler a;
    // In opcode 69, 232 names the target, 27 appends the source's samples, and 217 restarts so the
    // second 27 writes at the start again.
    a.PushValue(kTarget).Op(69, 232).PushValue(kSourceA).Op(69, 27).Op(69, 217).PushValue(kSourceA).Op(69,
                                                                                                       27);
    a.Op(69, 100);  // other sub-opcodes do nothing
    RunCode(a);
    // The restart put the second copy at the start again.
    Bytes expected(100, 0);
    // Both copies land on samples 0 to 59, so 60 to 99 keep their zeros.
    std::fill(expected.begin(), expected.begin() + 60, 1);
    EXPECT_EQ(Payload(kTarget, "SDAT"), expected);
    // One remix for each 27.
    EXPECT_THAT(out->log, ElementsAre("remix", "remix"));
}

TEST_F(SoundCommandsTest, SoundsAreLoadedFromLooseFilesUnlessPlaying) {
    Start();
    const std::string path = folder + "/loose.snd";
    const Bytes block = MakeDigiSound({.samples = Bytes(33, 9)});
    // The block is written as a file in the test folder for opcode 116, 49 to load.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
    auto load = [&](int sound, const std::string& file) {
        ScriptAssembler a;
        // The opcode takes the sound number and then the file name from the script.
        a.PushValue(sound).PushStringArgument(file).Op(116, 49);
        RunCode(a);
    };
    SetGlobalVar(kVarFailureFlag, 5);
    // Sound 0 loads nothing and leaves the failure flag at its preset 5.
    load(0, path);  // nothing for sound 0
    EXPECT_EQ(GetGlobalVar(kVarFailureFlag), 5);
    // A missing file only warns: the flag is untouched and no glob exists, so its heap size reads
    // -1.
    load(kSpare, folder + "/none.snd");  // a warning, nothing read
    EXPECT_EQ(GetGlobalVar(kVarFailureFlag), 5);
    EXPECT_EQ(GetGlobHeapSize(kGlobSound, kSpare), -1);
    load(kSpare, path);
    // A good load clears the failure flag to 0, and the sound's data is the file's 33 samples.
    EXPECT_EQ(GetGlobalVar(kVarFailureFlag), 0);
    EXPECT_EQ(GetSoundDataSize(kSpare), 33);

    Play(kSpare, 3);
    // Loading over a sound that is playing is fatal.
    EXPECT_EQ(FatalMessage([&] { load(kSpare, path); }), "Unable to load sound 7 (was in use).");
}

}  // namespace
