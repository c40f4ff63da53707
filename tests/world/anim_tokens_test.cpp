/*
 * Tests one step of an animation limb through a token stream, and the per-frame step of an actor
 * wearing a costume. StepLimb is tested for each limb mode (loop, once, script and not moving),
 * for the side effects of tokens on actor variables, conditions and the command queue, and for its
 * fatal messages. AnimateActor is tested for its delay, its redraw flags and how it reads frame
 * tables. The token assembler is tested last. Each case builds a stream with TokenAssembler, reads
 * label offsets back with At, and points limb 0 of actor 3 at them. It then steps once and
 * compares the resting position with the label "rest".
 */
#include "world/anim_tokens.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "script/system_vars.h"
#include "script/variables.h"
#include "sound/sound_layer.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "store/room.h"
#include "testkit/costume_builder.h"
#include "testkit/fatal_text.h"
#include "testkit/game_state.h"
#include "testkit/token_assembler.h"
#include "world/actors.h"
#include "world/animation.h"

// Queued rows print as {kind, actor, a, b}.
void PrintTo(const AnimCommandRow& r, std::ostream* os) {
    *os << "{" << r.kind << ", " << r.actor << ", " << r.a << ", " << r.b << "}";
}

namespace {

using testkit::Bytes;
using testkit::CostumeBuilder;
using testkit::FatalMessage;
using testkit::TokenAssembler;

// Actor 3 is the one stepped, so its number shows up in the expected fatal messages. Actor 5 is
// the target of the tokens that name another actor.
constexpr int kActor = 3;
constexpr int kOther = 5;
constexpr int kRoom = 1;
constexpr int kCostume = 1;

// This copies the whole command queue in order, so a case can compare all its rows at once;
// failures print each row through PrintTo.
std::vector<AnimCommandRow> QueuedRows() {
    std::vector<AnimCommandRow> rows;
    for (int i = 0; i < AnimQueueCount(); ++i) rows.push_back(GetAnimQueueRow(i));
    return rows;
}

// SetUp and TearDown both reset the game state, so no test sees another test's actors, variables
// or queues.
class AnimTokensTest : public testing::Test {
protected:
    void SetUp() override {
        testkit::ResetGameState();
        AllocateScriptVariables(200, 0);
    }
    void TearDown() override { testkit::ResetGameState(); }

    // Gives writable access to kActor's record, or to another actor's record when a number is
    // passed.
    static ActorRecord& Actor(int actor = kActor) { return MutableActorRecord(actor); }
};

// ---- One step of a limb ----

// A limb of actor 3 on the run t writes: loop start "start", end "end",
// resting on "at" (else on "start") before the step. The step must rest on
// "rest" with the result, the queued commands and the actor variables given,
// or end in the fatal message.
struct StepCase {
    std::string name;
    // The limb mode written to limbs.type[0]: 2 is loop, 3 is once, 6 is script, and 7 is a mode
    // that does not move.
    uint8_t mode;
    std::function<void(TokenAssembler&)> run;
    // Pairs of actor variable and value, written before the step.
    std::vector<std::pair<int, int32_t>> vars = {};
    // The expected value from StepLimb: 1 when the picture changed, 0 when it did not.
    int result = 1;
    // Every row the queue must hold afterwards, in the order they were queued.
    std::vector<AnimCommandRow> queued = {};
    // Only the variables listed here are checked after the step.
    std::vector<std::pair<int, int32_t>> varsAfter = {};
    // When set, only this fatal message is compared, and the result, resting position and queue
    // are ignored.
    const char* fatal = nullptr;
    // Runs after the record has its defaults, so it can override them before the step.
    std::function<void()> setUp = nullptr;
    // Runs last, for checks the other fields cannot express.
    std::function<void()> check = nullptr;
};

// The queued row of actor 3.
AnimCommandRow Cmd(int kind, int32_t a, int32_t b = 0) {
    // The second operand defaults to 0, as it does for the commands that use only one.
    return {kind, kActor, a, b};
}

// At throws std::invalid_argument for a label the stream never defined. That lets a case leave out
// "end" or "at" and fall back to "start".
uint16_t LabelOr(const TokenAssembler& t, const char* label, const char* fallback) {
    try {
        return t.At(label);
    } catch (const std::invalid_argument&) {
        return t.At(fallback);
    }
}

// Resets the state itself because many cases share one test body, and leftover queue rows or
// variables would leak into the next case.
void RunStepCase(const StepCase& c) {
    SCOPED_TRACE(c.name);
    testkit::ResetGameState();
    AllocateScriptVariables(200, 0);
    TokenAssembler t;
    c.run(t);
    const Bytes aksq = t.Finish();
    ActorRecord& a = MutableActorRecord(kActor);
    a.limbs.type[0] = c.mode;
    a.limbs.loopStart[0] = t.At("start");
    a.limbs.end[0] = LabelOr(t, "end", "start");
    a.limbs.position[0] = LabelOr(t, "at", "start");
    // Conditions start with only bit 0 set, so a case can tell whether a token touched them.
    a.conditions = 1;
    // Sound entry n holds sound 100 + n, so entry 2 queues sound 102 and entry 4 queues sound 104.
    for (int s = 0; s < kNumActorSounds; ++s) a.sounds[s] = static_cast<uint32_t>(100 + s);
    for (const auto& [var, value] : c.vars) a.vars[var] = value;
    if (c.setUp) c.setUp();
    if (c.fatal != nullptr) {
        // There is no frame table (empty span, count 0), so any computed jump here would be fatal.
        EXPECT_EQ(FatalMessage([&] { StepLimb(kActor, 0, aksq, {}, 0); }), c.fatal);
        return;
    }
    EXPECT_EQ(StepLimb(kActor, 0, aksq, {}, 0), c.result);
    // Every case places "rest" where the step must stop.
    EXPECT_EQ(a.limbs.position[0], t.At("rest"));
    EXPECT_EQ(QueuedRows(), c.queued);
    for (const auto& [var, value] : c.varsAfter) EXPECT_EQ(a.vars[var], value) << "var " << var;
    if (c.check) c.check();
}

TEST_F(AnimTokensTest, StepsByModeAndToken) {
    std::vector<StepCase> cases = {
        // Loop mode: one cel on, and past the end back to the first token.
        {"loop moves to the next cel", 2,
         [](TokenAssembler& t) { t.Label("start").Cel(1).Label("rest").Cel(2).Label("end").Cel(3); }},
        {"loop rests on the token at its end", 2,
         [](TokenAssembler& t) {
             // The limb starts on cel 2. The next token sits where "end" is, so the step rests
             // there without wrapping.
             t.Label("start").Cel(1).Label("at").Cel(2).Label("rest").Label("end").Cel(3);
         }},
        {"loop wraps past its end onto the first token", 2,
         [](TokenAssembler& t) {
             // The limb starts on the cel 300 at its end. Moving past "end" wraps back to the
             // first token, where "rest" marks cel 1.
             t.Label("start").Label("rest").Cel(1).Cel(2).Label("end").Label("at").Cel(300);
         }},
        {"loop runs continuing tokens on its way",
         2,
         [](TokenAssembler& t) {
             // Each 0xC060 passed on the way adds 1 to var 0, taking it from 40 to 42.
             t.Label("start").Cel(1).Token(0xC060).Token(0xC060).Label("rest").Cel(2).Label("end").Cel(3);
         },
         {{0, 40}},
         1,
         {},
         {{0, 42}}},
        // Once mode: at its end it stays; a cel there still counts as a change.
        {"once moves to the next cel", 3,
         [](TokenAssembler& t) { t.Label("start").Cel(1).Label("rest").Label("end").Cel(2); }},
        {"once at its end stays on its cel", 3,
         [](TokenAssembler& t) { t.Label("start").Cel(1).Label("rest").Label("end").Label("at").Cel(2); }},
        {"once at its end on a resting token is unchanged",
         3,
         [](TokenAssembler& t) {
             // The limb already rests at its end on a resting token and nothing moves, so the
             // result is 0.
             t.Label("start").Cel(1).Label("rest").Label("end").Label("at").Token(0xC001);
         },
         {},
         0},
        {"a mode that does not move rests where it is", 7,
         [](TokenAssembler& t) { t.Label("start").Label("rest").Cel(9).Cel(1); }},
        // Script mode: tokens passed over by their script sizes, with their
        // side effects, while a failed test skips up to 0xC09F.
        {"script skip passes tokens with their side effects",
         6,
         [](TokenAssembler& t) {
             // Var 2 holds 4, not 5, so this test fails and the step passes everything up to
             // 0xC09F. The expected queue still holds aux frame 7, yet var 3 stays 0 and
             // conditions stay 1. After 0xC09F, the 0xC010 sets var 4 to 9 before the step rests
             // on cel 4.
             t.Label("start").Cel(1).Token(0xC090, 5, 2).Token(0xC08E, 7).Cel(200).Token(0xC047, 4);
             t.MultiCel({{1, 2, 3}, {4, 5, 300}}).MovedMultiCel(1, 1, {{0, 0, 7}}).Token(0xC010, 1, 3);
             t.Token(0xC09F).Token(0xC010, 9, 4).Label("rest").Cel(4).Label("end");
         },
         {{2, 4}, {3, 0}, {4, 0}},
         1,
         {Cmd(kAnimCommandAuxFrame, 7)},
         {{3, 0}, {4, 9}},
         nullptr,
         nullptr,
         [] { EXPECT_EQ(GetActorRecord(kActor).conditions, 1u); }},
        {"script test that holds runs on and rests on the aux frame",
         6,
         [](TokenAssembler& t) {
             // Here var 2 holds 5, so the test holds and the step stops on the aux-frame token
             // without queuing it.
             t.Label("start").Cel(1).Token(0xC090, 5, 2).Label("rest").Token(0xC08E, 7).Cel(2).Token(0xC09F);
         },
         {{2, 5}}},
        {"script pass over a length-byte token changes the picture", 6,
         [](TokenAssembler& t) {
             // The only difference from the next case is the token passed. Passing the length-byte
             // token 0xC046 on the way back to the start reports a change.
             t.Label("start").Label("rest").Token(0xC001).Token(0xC046, 1, 6).Token(0xC030, "start");
         }},
        {"script pass over a plain token back to the start is no change",
         6,
         [](TokenAssembler& t) {
             // Passing the plain 0xC050 back to the start token reports no change.
             t.Label("start").Label("rest").Token(0xC001).Token(0xC050).Token(0xC030, "start");
         },
         {},
         0},
        {"0xC0A4 passes as four bytes", 6,
         [](TokenAssembler& t) {
             // No actor talks, so 0xC0A4 is not taken. It is passed as the token word plus a
             // two-byte target, which lands on cel 5.
             t.Label("start").Token(0xC001).Token(0xC0A4, "start").Label("rest").Cel(5);
         }},
        {"0xC0A5 passes as four bytes",
         6,
         [](TokenAssembler& t) {
             // Actor 9 is talking, so 0xC0A5 is not taken and is likewise passed as four bytes.
             t.Label("start").Token(0xC001).Token(0xC0A5, "start").Label("rest").Cel(5);
         },
         {},
         1,
         {},
         {},
         nullptr,
         [] { SetGlobalVar(kVarTalkingActor, 9); }},
        // Jumps rest on their target without running it.
        {"0xC030 rests on its target",
         2,
         [](TokenAssembler& t) {
             // The jump lands on 0xC060 but does not run it, so var 0 stays 0.
             t.Label("start")
                 .Cel(1)
                 .Token(0xC030, "rest")
                 .Cel(2)
                 .Label("rest")
                 .Token(0xC060)
                 .Label("end")
                 .Cel(3);
         },
         {},
         1,
         {},
         {{0, 0}}},
        {"0xC031 with its variable set clears it and jumps",
         6,
         [](TokenAssembler& t) {
             // Var 4 holds 7, so the token clears it to 0 and goes to "rest".
             t.Label("start").Cel(1).Token(0xC031, "rest", 4).Cel(2).Label("rest").Cel(3);
         },
         {{4, 7}},
         1,
         {},
         {{4, 0}}},
        {"0xC031 with its variable clear falls through", 6,
         [](TokenAssembler& t) {
             // Var 4 is 0, so the step does not jump to "far" and stops on the next cel.
             t.Label("start").Cel(1).Token(0xC031, "far", 4).Label("rest").Cel(2).Label("far").Cel(3);
         }},
        {"0xC0A1 jumps while the actor talks",
         6,
         [](TokenAssembler& t) {
             // The actor is talking: 0xC0A1 goes to "rest", and 0xC0A2 after it is never reached.
             t.Label("start").Cel(1).Token(0xC0A1, "rest").Token(0xC0A2, "start").Cel(2).Label("rest").Cel(3);
         },
         {},
         1,
         {},
         {},
         nullptr,
         [] { MutableActorRecord(kActor).talking = 1; }},
        {"0xC0A2 jumps while it does not", 6,
         [](TokenAssembler& t) {
             // The actor is silent: 0xC0A1 falls through, and 0xC0A2 jumps.
             t.Label("start").Cel(1).Token(0xC0A1, "start").Token(0xC0A2, "rest").Cel(2).Label("rest").Cel(3);
         }},
        {"0xC0A4 jumps while someone talks",
         6,
         [](TokenAssembler& t) { t.Label("start").Cel(1).Token(0xC0A4, "rest").Cel(2).Label("rest").Cel(3); },
         {},
         1,
         {},
         {},
         nullptr,
         [] { SetGlobalVar(kVarTalkingActor, 9); }},
        {"0xC0A5 jumps while no one does", 6,
         [](TokenAssembler& t) {
             // No talking actor is set, so 0xC0A4 falls through and 0xC0A5 jumps.
             t.Label("start").Cel(1).Token(0xC0A4, "start").Token(0xC0A5, "rest").Cel(2).Label("rest").Cel(3);
         }},
        {"0xC0A6 of a talking actor jumps to the target at +4",
         6,
         [](TokenAssembler& t) {
             // The talk target follows the token word, the length byte and the count byte, which
             // puts it at +4. Here it is "rest"; the choices "start" are ignored.
             t.Label("start").Cel(1).Token(0xC0A6, "rest", "start", "start").Cel(2).Label("rest").Cel(3);
         },
         {},
         1,
         {},
         {},
         nullptr,
         [] { MutableActorRecord(kActor).talking = 1; }},
        {"0xC0A6 of a silent actor picks a target at random",
         6,
         [](TokenAssembler& t) {
             // With a single choice, the random pick must be index 0. The check expects that index
             // to replace the 55 in kVarLastRandom.
             t.Label("start").Cel(1).Token(0xC0A6, "start", "rest").Cel(2).Label("rest").Cel(3);
         },
         {},
         1,
         {},
         {},
         nullptr,
         [] { SetGlobalVar(kVarLastRandom, 55); },
         [] { EXPECT_EQ(GetGlobalVar(kVarLastRandom), 0); }},
        {"0xC0A7 of a silent actor jumps", 6,
         [](TokenAssembler& t) {
             // For 0xC0A7, the first operand is the target taken by a silent actor.
             t.Label("start").Cel(1).Token(0xC0A7, "rest", "start").Cel(2).Label("rest").Cel(3);
         }},
        {"0xC0A7 of a talking actor picks a target at random",
         6,
         [](TokenAssembler& t) {
             // For a talking actor, the single choice "rest" is the random pick.
             t.Label("start").Cel(1).Token(0xC0A7, "start", "rest").Cel(2).Label("rest").Cel(3);
         },
         {},
         1,
         {},
         {},
         nullptr,
         [] { MutableActorRecord(kActor).talking = 1; }},
        // Nothing plays, so the running tests fall through and the stopped
        // ones jump.
        {"sound tests while no sound plays",
         6,
         [](TokenAssembler& t) {
             // Var 4 holds 1. The running tests 0xC016 (through var 4) and 0xC018 (entry 2) fall
             // through, and the stopped test 0xC017 jumps to "rest".
             t.Label("start").Cel(1).Token(0xC016, "start", 4).Token(0xC018, "start", 2);
             t.Token(0xC017, "rest", 4).Cel(2).Label("rest").Cel(3);
         },
         {{4, 1}}},
        {"0xC019 jumps while the entry's sound is silent", 6,
         [](TokenAssembler& t) {
             // Entry 2's sound, 102, is not queued, so the silent test jumps.
             t.Label("start").Cel(1).Token(0xC019, "rest", 2).Cel(2).Label("rest").Cel(3);
         }},
        // Variables and conditions.
        {"variables set, added and counted",
         6,
         [](TokenAssembler& t) {
             // 0xC010 sets var 2 to -7, and 0xC040 then brings it to -9. Adding 1 to 0x7FFFFFFF in
             // var 5 wraps it to INT32_MIN. 0xC060 counts var 0 from 9 to 10.
             t.Label("start").Cel(1).Token(0xC010, -7, 2).Token(0xC040, 1, 5).Token(0xC040, -2, 2);
             t.Token(0xC060).Label("rest").Cel(2);
         },
         {{0, 9}, {5, 0x7FFFFFFF}},
         1,
         {},
         {{0, 10}, {2, -9}, {5, INT32_MIN}}},
        {"0xC082 stores its random number in the variable and global 5",
         6,
         [](TokenAssembler& t) { t.Label("start").Cel(1).Token(0xC082, -4, -4, 6).Label("rest").Cel(2); },
         {},
         1,
         {},
         {{6, -4}},
         nullptr,
         nullptr,
         [] { EXPECT_EQ(GetGlobalVar(kVarLastRandom), -4); }},
        {"conditions set and read",
         6,
         [](TokenAssembler& t) {
             // 0xC048 reads condition results back into vars 7 and 8. The expected conditions no
             // longer include the starting bit 0.
             t.Label("start").Cel(1).Token(0xC045, 3, 1).Token(0xC046, 3, 2).Token(0xC047, 5);
             t.Token(0xC048, 5, 7).Token(0xC048, 1, 8).Label("rest").Cel(2);
         },
         {{1, 6}},
         1,
         {},
         {{2, 1}, {7, 1}, {8, 0}},
         nullptr,
         nullptr,
         [] { EXPECT_EQ(GetActorRecord(kActor).conditions, (1u << 4) | (1u << 18)); }},
        {"0xC085 sets another actor's variable and 0xC08A the flip",
         6,
         [](TokenAssembler& t) {
             // Var 1 holds kOther, so 0xC085 names actor 5 through var 1 and writes -300 into its
             // var 9. 0xC08A then sets kActor's flip.
             t.Label("start").Cel(1).Token(0xC085, 1, 9, -300).Token(0xC08A, 1).Label("rest").Cel(2);
         },
         {{1, kOther}},
         1,
         {},
         {},
         nullptr,
         nullptr,
         [] {
             EXPECT_EQ(GetActorRecord(kOther).vars[9], -300);
             EXPECT_EQ(GetActorRecord(kActor).flip, 1);
         }},
        // Commands queued for after the actor pass.
        {"commands are queued, not run",
         6,
         [](TokenAssembler& t) {
             // Each expected row traces to the sound table or to the variables. Var 1 holds 4, so
             // the variable forms reach sound 104 and talkie 4. Var 2 holds 11 for the chores, and
             // var 3 names actor 5 for the chore of another actor. 0xC089, 0xC08B, 0xC08C and
             // 0xC050 add no rows.
             t.Label("start").Cel(1).Token(0xC015, 2).Token(0xC061).Token(0xC08D, 1).Token(0xC042, 3);
             t.Token(0xC044, 1).Token(0xC080, 7).Token(0xC081, 2).Token(0xC083, 4).Token(0xC084, 3, 2);
             t.Token(0xC086)
                 .Token(0xC087, -5, 6)
                 .Token(0xC0A0, 2)
                 .Token(0xC0A3, 1)
                 .Token(0xC089)
                 .Token(0xC08B);
             t.Token(0xC08C).Token(0xC050).Label("rest").Cel(2);
         },
         {{1, 4}, {2, 11}, {3, kOther}},
         1,
         {Cmd(kAnimCommandSound, 102),
          Cmd(kAnimCommandSound, 100),
          Cmd(kAnimCommandSound, 104),
          Cmd(kAnimCommandSoundFlag4, 103),
          Cmd(kAnimCommandSoundFlag4, 104),
          Cmd(kAnimCommandChore, 7),
          Cmd(kAnimCommandChore, 11),
          Cmd(kAnimCommandZPlane, 4),
          {kAnimCommandChore, kOther, 11, 0},
          Cmd(kAnimCommandPutNowhere, 0),
          Cmd(kAnimCommandOffset, -5, 6),
          Cmd(kAnimCommandTalkie, 2),
          Cmd(kAnimCommandTalkie, 4)}},
        // Bad tokens and steps that never rest.
        {"0xC0FF",
         6,
         [](TokenAssembler& t) { t.Label("start").Cel(1).Token(0xC0FF).Cel(2); },
         {},
         1,
         {},
         {},
         "No ending condition for actor (3)"},
        {"an undefined token names its offset",
         6,
         [](TokenAssembler& t) { t.Label("start").Cel(1).Token(0xC060).Token(0xC0FE).Cel(2); },
         {},
         1,
         {},
         {},
         "UNDEFINED AKOS TOKEN(0xc0fe):Offset = 0x00000003?"},
        {"0xC000 is undefined",
         2,
         [](TokenAssembler& t) { t.Label("start").Cel(1).Token(0xC000).Label("end"); },
         {},
         1,
         {},
         {},
         "UNDEFINED AKOS TOKEN(0xc000):Offset = 0x00000001?"},
        {"0xC100 is undefined",
         2,
         [](TokenAssembler& t) { t.Label("start").Cel(1).Token(0xC100).Label("end"); },
         {},
         1,
         {},
         {},
         "UNDEFINED AKOS TOKEN(0xc100):Offset = 0x00000001?"},
        {"once mode at its end on a continuing token",
         3,
         [](TokenAssembler& t) { t.Label("start").Cel(1).Label("end").Label("at").Token(0xC060); },
         {},
         1,
         {},
         {},
         "No ending condition for actor (3)"},
        {"a mode that does not move on a continuing token",
         7,
         [](TokenAssembler& t) { t.Label("start").Token(0xC050).Cel(1); },
         {},
         1,
         {},
         {},
         "No ending condition for actor (3)"},
        {"a loop of continuing tokens",
         2,
         [](TokenAssembler& t) { t.Label("start").Token(0xC060).Label("end").Token(0xC060).Cel(1); },
         {},
         1,
         {},
         {},
         "No ending condition for actor (3)"},
        {"a looping skip without 0xC09F",
         2,
         [](TokenAssembler& t) { t.Label("start").Cel(9).Token(0xC090, 1, 0).Cel(1).Label("end").Cel(2); },
         {},
         1,
         {},
         {},
         "No ending condition for actor (3)"},
        {"a skip in script mode without 0xC09F runs off the stream",
         6,
         [](TokenAssembler& t) { t.Label("start").Cel(1).Token(0xC090, 1, 0).Cel(1).Cel(2); },
         {},
         1,
         {},
         {},
         "Actor 3 costume 0 limb 0 token at 8 runs past AKSQ limit 8"},
        {"a token whose operands run past the stream",
         6,
         [](TokenAssembler& t) {
             // A 0xC070 with only three of its operand bytes. The token starts at offset 1 of a
             // stream 6 bytes long.
             t.Label("start").Cel(1).Raw({0xC0, 0x70, 0x05, 0x00, 0x01});
         },
         {},
         1,
         {},
         {},
         "Actor 3 costume 0 limb 0 token at 1 runs past AKSQ limit 6"},
        {"a script pass over a multi-cel cut short",
         6,
         [](TokenAssembler& t) {
             // A 0xC020 multi-cel claims more bytes than remain. It is met at offset 2 of the 10
             // bytes.
             t.Label("start").Token(0xC001).Label("at").Raw({0xC0, 0x20, 0x03, 0, 0, 0, 0, 1});
         },
         {},
         1,
         {},
         {},
         "Actor 3 costume 0 limb 0 token at 2 runs past AKSQ limit 10"},
        {"a zero length byte never moves on",
         6,
         [](TokenAssembler& t) {
             // The 0x00 after 0xC047 is its length byte. A zero length keeps the scan on the same
             // token until the step gives up.
             t.Label("start").Token(0xC001).Raw({0xC0, 0x47, 0x00, 0x01});
         },
         {},
         1,
         {},
         {},
         "No ending condition for actor (3)"},
        {"a variable out of range",
         6,
         [](TokenAssembler& t) { t.Label("start").Cel(1).Token(0xC010, 1, 27); },
         {},
         1,
         {},
         {},
         "Actor 3 var 27 out of range"},
        {"a sound entry out of range",
         6,
         [](TokenAssembler& t) { t.Label("start").Cel(1).Token(0xC015, 32); },
         {},
         1,
         {},
         {},
         "GetActorSoundEntry():index 32 out of range (min 0, max 31)"},
        {"another actor out of range",
         6,
         [](TokenAssembler& t) { t.Label("start").Cel(1).Token(0xC085, 1, 0, 5); },
         {{1, 62}},
         1,
         {},
         {},
         "Actor 62 out of range (min 1, max 61)"},
    };
    // The six signed comparisons, as jumps and as skips: var 1 against 1.
    const char* const names[] = {"==", "!=", "<", "<=", ">", ">="};
    // Jumps are 0xC070 + k and skips are 0xC090 + k, each comparing var 1 with 1. For example, var
    // 1 = -1 with "<" holds: the jump rests on cel 3 at "far", and the skip rests on cel 2 right
    // after it.
    for (int k = 0; k < 6; ++k) {
        for (const int32_t var : {-1, 1, 2}) {
            const bool holds = k == 0   ? var == 1
                               : k == 1 ? var != 1
                               : k == 2 ? var < 1
                               : k == 3 ? var <= 1
                               : k == 4 ? var > 1
                                        : var >= 1;
            const auto jump = static_cast<uint16_t>(0xC070 + k);
            const auto skip = static_cast<uint16_t>(0xC090 + k);
            // Each comparison adds two cases with the same name, one jump and one skip.
            const std::string name = "var 1 = " + std::to_string(var) + " " + names[k] + " 1";
            cases.push_back({name,
                             6,
                             [jump, holds](TokenAssembler& t) {
                                 t.Label("start").Cel(1).Token(jump, "far", 1, 1);
                                 // A jump that fails falls through to cel 2, and one that holds
                                 // lands on cel 3.
                                 if (!holds) t.Label("rest");
                                 t.Cel(2).Label("far");
                                 if (holds) t.Label("rest");
                                 t.Cel(3);
                             },
                             {{1, var}}});
            cases.push_back({name,
                             6,
                             [skip, holds](TokenAssembler& t) {
                                 t.Label("start").Cel(1).Token(skip, 1, 1);
                                 // A skip that holds continues onto cel 2. One that fails passes
                                 // 0xC09F and rests on cel 3.
                                 if (holds) t.Label("rest");
                                 t.Cel(2).Token(0xC09F);
                                 if (!holds) t.Label("rest");
                                 t.Cel(3);
                             },
                             {{1, var}}});
        }
    }
    // The four sound tests, with the sound of entry 1 queued (running) and
    // with only the sound of entry 4 queued. The variable forms name entry 1
    // through variable 4, the direct forms name it as 1; variable 1 holds 4,
    // so reading the operand the wrong way tests the sound of entry 4.
    struct SoundTest {
        uint16_t token;
        // A variable number for the variable forms 0xC016 and 0xC017, or an entry number for the
        // direct forms.
        uint8_t operand;
        // Whether the token jumps while entry 1's sound, 101, is running.
        bool jumpsWhileRunning;
    };
    for (const SoundTest s : {SoundTest{0xC016, 4, true}, SoundTest{0xC017, 4, false}, SoundTest{0xC018, 1, true},
                              SoundTest{0xC019, 1, false}}) {
        for (const bool running : {false, true}) {
            // For example, 0xC017 jumps only when 101 is silent, that is, when only sound 104 is
            // queued.
            const bool jumps = running == s.jumpsWhileRunning;
            char name[64];
            std::snprintf(name, sizeof name, "0x%04X with entry 1's sound %s", s.token,
                          running ? "running" : "silent");
            cases.push_back({name,
                             6,
                             [s, jumps](TokenAssembler& t) {
                                 t.Label("start").Cel(1).Token(s.token, "far", s.operand);
                                 if (!jumps) t.Label("rest");
                                 t.Cel(2).Label("far");
                                 if (jumps) t.Label("rest");
                                 t.Cel(3);
                             },
                             {{4, 1}, {1, 4}},
                             1,
                             {},
                             {},
                             nullptr,
                             [running] { QueueSoundRequest(running ? 101 : 104, 0, 0, 255, 0); }});
        }
    }
    // Every case, fixed or generated, runs from a freshly reset state.
    for (const StepCase& c : cases) RunStepCase(c);
}

TEST_F(AnimTokensTest, ComputedJumpTakesTheFrameTableEntryOfTheVariable) {
    TokenAssembler t;
    // 0xC088 reads var 2 and jumps through the frame table passed to StepLimb.
    t.Label("start").Cel(1).Token(0xC088, 2).Cel(2).Label("a").Cel(3).Label("b").Cel(4);
    const Bytes aksq = t.Finish();
    // Two entries after two bytes of another table.
    Bytes akfo = {0xEE, 0xEE};
    testkit::Append(akfo, t.FrameTable({"a", "b"}));
    const std::span<const uint8_t> table(akfo.data() + 2, akfo.size() - 2);
    ActorRecord& a = Actor();
    auto step = [&](int32_t var, std::span<const uint8_t> frameTable, uint32_t count) {
        a.limbs.type[0] = kLimbModeScript;
        a.limbs.position[0] = 0;
        a.vars[2] = var;
        return StepLimb(kActor, 0, aksq, frameTable, count);
    };
    // Var 2 selects entry 1, "b", and var 1 selects entry 0, "a". Any value outside 1 to 2 is
    // fatal.
    EXPECT_EQ(step(2, table, 2), 1);
    EXPECT_EQ(a.limbs.position[0], t.At("b"));
    EXPECT_EQ(step(1, table, 2), 1);
    EXPECT_EQ(a.limbs.position[0], t.At("a"));

    // A computed jump with no frame table at all is fatal.
    EXPECT_EQ(FatalMessage([&] { step(1, {}, 0); }), "AKOS:NO CEL GOTO OFFSET TABLE!");
    // Both 0 and 3 fall outside the two entries, and so do the two extremes of int32_t.
    for (const int32_t var : {0, 3, INT32_MIN, INT32_MAX})
        EXPECT_EQ(FatalMessage([&] { step(var, table, 2); }),
                  "AKOS:GOTO VAR TO INVALID FRAME! (min 0, max 1)")
            << var;
    // A count that reaches past the end of "AKFO".
    EXPECT_EQ(FatalMessage([&] { step(3, table, 3); }), "Actor 3 costume 0 limb 0 frame 2 runs past AKFO");
}

// ---- The per-frame step of an actor ----

class AnimateActorTest : public AnimTokensTest {
protected:
    void SetUp() override {
        AnimTokensTest::SetUp();
        // The costume lives in a glob on a 1 MiB heap, so the heap and the costume glob type are
        // set up before any Install.
        ASSERT_TRUE(InitHeap(1 << 20, 1));
        RegisterGlobType(kGlobCostume, 4);
        SetCurrentRoom(kRoom);
        ActorRecord& a = Actor();
        a.room = kRoom;
        a.costume = kCostume;
        // The actor sits in the current room wearing kCostume, with chore slot c holding c + 1.
        for (int c = 0; c < kNumActorChores; ++c) a.chores[c] = static_cast<uint8_t>(c + 1);
    }

    static void Install(const Bytes& costume) {
        // Allocates a costume glob of exactly the byte count and copies the built costume into it.
        uint8_t* p = AllocateGlob(kGlobCostume, kCostume, static_cast<int32_t>(costume.size()));
        std::memcpy(p, costume.data(), costume.size());
    }

    // Costume whose chore 2 (entry 8) loops limb 0 over cels 1, 2, 3 and
    // plays limb 1 once over a resting token then cel 4; chore 3 (entry 12)
    // runs limb 0 as a script whose computed jump takes its frame table.
    // Chore 4 (entry 16) runs limb 0 as a script onto a jump to pastTarget.
    static TokenAssembler Tokens(uint16_t pastTarget = 0) {
        TokenAssembler t;
        t.Label("loop").Cel(1).Cel(2).Label("loopEnd").Cel(3);
        t.Label("once").Token(0xC001).Label("onceEnd").Cel(4);
        t.Label("script").Cel(5).Token(0xC088, 0).Label("x").Cel(6).Label("y").Cel(7);
        // The limb jumps to pastTarget, which lets a test send it to an offset that holds no
        // token.
        t.Label("past").Cel(8).Token(0xC030, pastTarget);
        return t;
    }
    static Bytes Costume(const TokenAssembler& t) {
        CostumeBuilder c;
        // Chore 2 with facing 0 selects sequence entry 8: limb 0 loops from "loop", and limb 1
        // plays once from "once".
        c.Sequence(8, {{0, kLimbModeLoop, t.At("loop"), 2}, {1, kLimbModeOnce, t.At("once"), 2}});
        c.Sequence(12, {{0, kLimbModeScript, t.At("script"), 6}});
        c.Sequence(16, {{0, kLimbModeScript, t.At("past"), 5}});
        c.Tokens(t.Finish());
        c.FrameTables(
            {{t.At("loop"), 0, 0}, {t.At("once"), 0, 0}, {t.At("script"), 2, 2}, {t.At("past"), 6, 0}});
        // The 0xFFFF entry fills the two bytes before the script limb's frame table, which starts
        // two bytes in. So var 0 = 1 selects "y" and var 0 = 2 selects "x".
        c.FrameOffsets(t.FrameTable({0xFFFF, "y", "x"}));
        return c.Build();
    }
};

TEST_F(AnimateActorTest, TheDelayStepsOnEveryNthFrame) {
    const TokenAssembler t = Tokens();
    Install(Costume(t));
    struct Case {
        uint8_t delay;
        std::vector<bool> steps;  // per frame, whether limb 0 moved
    };
    // Delays of 0 and 1 both step on every frame. A delay of 3 steps on every third frame, and
    // animCounter counts the frames since the last step.
    const Case cases[] = {
        {0, {true, true, true, true}},
        {1, {true, true, true, true}},
        {3, {false, false, true, false, false, true}},
    };
    for (const Case& c : cases) {
        ActorRecord& a = Actor();
        a.animDelay = c.delay;
        StartAnim(kActor, 2, 0);
        int counter = 0;
        for (size_t f = 0; f < c.steps.size(); ++f) {
            const uint32_t before = a.limbs.position[0];
            AnimateActor(kActor);
            // The expected counter goes back to 0 on a step and otherwise grows by one.
            counter = c.steps[f] ? 0 : counter + 1;
            EXPECT_EQ(a.limbs.position[0] != before, c.steps[f])
                << "delay " << int{c.delay} << " frame " << f;
            EXPECT_EQ(a.animCounter, counter) << "delay " << int{c.delay} << " frame " << f;
        }
    }
}

TEST_F(AnimateActorTest, StepsEveryRunningLimbAndAsksForARedrawWhenOneChanged) {
    const TokenAssembler t = Tokens();
    Install(Costume(t));
    ActorRecord& a = Actor();
    StartAnim(kActor, 2, 0);
    a.limbs.type[2] = 0;
    // Limb 2 has type 0, so it is never stepped, and its unusual position must stay untouched.
    a.limbs.position[2] = 12345;  // a stopped limb is not stepped, wherever it is
    a.redraw = 0;
    a.restoreBackground = 0;
    AnimateActor(kActor);
    // Cel 1 is a single byte, so the loop limb moves one byte on.
    EXPECT_EQ(a.limbs.position[0], t.At("loop") + 1u);
    // The once limb passes its resting token 0xC001 and stops on cel 4 at "onceEnd".
    EXPECT_EQ(a.limbs.position[1], t.At("onceEnd"));
    EXPECT_EQ(a.redraw, 1);
    EXPECT_EQ(a.restoreBackground, 1);

    // Limb 1 rests at its end on a cel: still a change. With only a resting
    // token left, nothing changes and no redraw is asked for.
    a.limbs.type[0] = 0;
    a.redraw = 0;
    a.restoreBackground = 0;
    AnimateActor(kActor);
    EXPECT_EQ(a.redraw, 1);
    // With both end and position on the resting token, the once limb has nothing to move to.
    a.limbs.end[1] = t.At("once");
    a.limbs.position[1] = t.At("once");
    a.redraw = 0;
    a.restoreBackground = 0;
    AnimateActor(kActor);
    EXPECT_EQ(a.limbs.position[1], t.At("once"));
    EXPECT_EQ(a.redraw, 0);
    EXPECT_EQ(a.restoreBackground, 0);

    // Actor 0 is never stepped.
    MutableActorRecord(0).animCounter = 0;
    // Nothing about actor 0 is set up, and its animCounter must stay at 0.
    AnimateActor(0);
    EXPECT_EQ(GetActorRecord(0).animCounter, 0);
}

TEST_F(AnimateActorTest, TheLimbsFrameTableComesFromAKFO) {
    const TokenAssembler t = Tokens();
    Install(Costume(t));
    ActorRecord& a = Actor();
    // Chore 3 runs limb 0 as a script whose 0xC088 reads var 0.
    StartAnim(kActor, 3, 0);
    a.vars[0] = 1;
    AnimateActor(kActor);
    EXPECT_EQ(a.limbs.position[0], t.At("y"));
    a.limbs.position[0] = t.At("script");
    a.vars[0] = 2;
    AnimateActor(kActor);
    EXPECT_EQ(a.limbs.position[0], t.At("x"));
    // An offset past "AKFO" leaves an empty table.
    a.limbs.position[0] = t.At("script");
    // Offset 1000 lies past "AKFO", so the frame table is empty and var 0 = 2 selects frame 1,
    // which does not exist.
    a.limbs.frameTableOffset[0] = 1000;
    EXPECT_EQ(FatalMessage([] { AnimateActor(kActor); }), "Actor 3 costume 1 limb 0 frame 1 runs past AKFO");
}

TEST_F(AnimateActorTest, ALimbPastTheTokensOrACostumeWithoutThemIsFatal) {
    // The jump goes to the payload's size: the limb would rest on no token.
    const auto size = static_cast<uint16_t>(Tokens().Size());
    Install(Costume(Tokens(size)));
    StartAnim(kActor, 4, 0);
    EXPECT_EQ(FatalMessage([] { AnimateActor(kActor); }),
              "Actor 3 costume 1 limb 0 state " + std::to_string(size) + " limit " + std::to_string(size));

    // This costume has only a zeroed "AKHD" block, so stepping it fails before any limb is read.
    Install(testkit::MakeContainer("AKOS", {testkit::MakeBlock("AKHD", Bytes(12, 0))}));
    EXPECT_EQ(FatalMessage([] { AnimateActor(kActor); }), "Actor 3 costume 1 missing AKSQ block");
}

// ---- The token assembler ----

TEST(TokenAssembler, WritesTokensInTheFormatsWidths) {
    TokenAssembler t;
    // Cel 5 fits in one byte. Cel 0x123 is written as two bytes with 0x80 added to the high byte,
    // so 200 becomes 0x80 0xC8.
    t.Cel(5)
        .Cel(0x123)
        .Label("here")
        .Token(0xC070, "here", 3, -2)
        .Token(0xC047, 4)
        .Token(0xC0A6, "here", 1, 2);
    t.Token(0xC08A, 1).ConditionalMovedMultiCel({7}, 1, -1, {{2, 3, 200}});
    // Operands are little-endian 16-bit values, so 3 is 0x03 0x00 and -2 is 0xFE 0xFF. Labels
    // resolve to byte offsets, which makes "here" equal to 3. A length byte counts the whole
    // token: 4 for 0xC047, 10 for 0xC0A6 and 16 for 0xC022.
    const Bytes expect = {
        0x05, 0x81, 0x23,                                            // cels
        0xC0, 0x70, 0x03, 0x00, 0x03, 0xFE, 0xFF,                    // target, var, value
        0xC0, 0x47, 0x04, 0x04,                                      // length, condition
        0xC0, 0xA6, 0x0A, 0x02, 0x03, 0x00, 0x01, 0x00, 0x02, 0x00,  // length, count, talk target, choices
        0xC0, 0x8A, 0x01, 0x00,                                      // flip, padding
        0xC0, 0x22, 0x10, 0x01, 0x07, 0x01, 0x00, 0xFF, 0xFF,        // length, conditions, displacement
        0x01, 0x02, 0x00, 0x03, 0x00, 0x80, 0xC8,                    // one entry
    };
    EXPECT_EQ(t.Finish(), expect);
    // Frame table entries are two-byte little-endian values, either label offsets or plain
    // numbers.
    EXPECT_EQ(t.FrameTable({"here", 9}), (Bytes{3, 0, 9, 0}));
    // 0xC010 needs two operands, so a call with one is rejected at once.
    EXPECT_THROW(t.Token(0xC010, 1), std::invalid_argument);
    // A jump to a label that is never defined is rejected when Finish resolves the targets.
    EXPECT_THROW(TokenAssembler().Token(0xC030, "nowhere").Finish(), std::invalid_argument);
}

}  // namespace
