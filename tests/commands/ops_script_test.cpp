/*
 * Tests the script-control opcodes: starting, chaining, ending and stopping scripts, object code,
 * freezes, sleeps and waits, cutscenes and overrides, sentences and timers. In this fixture Run
 * starts the code as script 1, and Frame flushes deferred starts and then runs scripts, so each
 * Frame call stands for one later frame. LogDigit appends a digit to the log variable in the order
 * the scripts run, so Log() reading 712 means digits 7, 1 and 2 were logged in that order. Most
 * tests are tables whose cases end with ResetScheduler, so each case starts with no scripts, and
 * helper scripts are stored again per case where needed.
 */
#include "commands/ops_script.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/time_base.h"
#include "testkit/fake_clock.h"
#include "tests/script/script_machine_env.h"
#include "world/object_state.h"

namespace {

using testkit::Global;
using testkit::Local;
using testkit::ScriptAssembler;

class OpsScriptTest : public testenv::ScriptMachineTest {
protected:
    // Deferred starts are flushed first, so a script started by an opcode in an earlier pass runs
    // in this pass.
    static void Frame() {
        FlushDeferredScriptStarts();
        RunScripts();
    }

    // A script that logs d, breaks, and starts over.
    static void PutLooper(int n, int d) {
        ScriptAssembler a;
        a.Label("top");
        // Because it breaks on each pass and jumps back, the looper keeps its slot until something
        // stops it, so the tests can count or look for its instances.
        LogDigit(a, d).BreakHere().Jump("top");
        PutScript(n, a);
    }

    // The slots 1..79 that run script n.
    static std::vector<int> SlotsOf(int n) {
        std::vector<int> slots;
        for (int s = 1; s < kNumScriptSlots; ++s)
            if (GetScriptSlot(s).state != kSlotFree && GetScriptSlot(s).number == n) slots.push_back(s);
        return slots;
    }

    // Puts code (an end-script is appended) in script 1 and starts it.
    static void Run(ScriptAssembler a) { StartAsScript1(std::move(a)); }
};

// Mode 195 marks the new instance recursive and 199 marks it freeze-resistant; 200 does both,
// while 0 and 196 do neither. A recursive start adds a second instance of script 5. Any other
// start leaves a single instance, and that instance holds the new list. Without a pushed cycle,
// the cycle is 1.
TEST_F(OpsScriptTest, StartOpcodesDecodeTheirModeAndCycle) {
    struct Case {
        const char* name;
        std::function<void(ScriptAssembler&)> start;  // the stack holds 5 (and the cycle), then the list
        bool withCycle;
        int instances;  // of script 5 afterwards (one ran before)
        int32_t freezeResistant, recursive, cycle;
    };
    const Case cases[] = {
        {"mode 0", [](ScriptAssembler& a) { a.StartScript(0); }, false, 1, 0, 0, 1},
        {"mode 195 recursive", [](ScriptAssembler& a) { a.StartScript(195); }, false, 2, 0, 1, 1},
        {"mode 199 freeze-resistant", [](ScriptAssembler& a) { a.StartScript(199); }, false, 1, 1, 0, 1},
        {"mode 200 both", [](ScriptAssembler& a) { a.StartScript(200); }, false, 2, 1, 1, 1},
        {"mode 196 neither", [](ScriptAssembler& a) { a.StartScript(196); }, false, 1, 0, 0, 1},
        {"plain", [](ScriptAssembler& a) { a.StartScriptPlain(); }, false, 1, 0, 0, 1},
        {"recursive", [](ScriptAssembler& a) { a.StartScriptRecursive(); }, false, 2, 0, 1, 1},
        {"cycle 3, mode 199", [](ScriptAssembler& a) { a.StartScriptCycle(199); }, true, 1, 1, 0, 3},
        {"cycle 3, mode 195", [](ScriptAssembler& a) { a.StartScriptCycle(195); }, true, 2, 0, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PutLooper(5, 5);
        // A first instance is already running, so each case can show whether the opcode adds a
        // second one or replaces it.
        StartScript(5, 0, 0, 0, nullptr);
        ScriptAssembler a;
        a.PushValue(5);
        if (c.withCycle) a.PushValue(3);
        a.PushList({11, 12});
        c.start(a);
        Run(a);
        const std::vector<int> slots = SlotsOf(5);
        ASSERT_EQ(static_cast<int>(slots.size()), c.instances);
        // The newest instance holds the list in its locals.
        const int s = slots.back();
        EXPECT_EQ(ScriptLocals(s)[0], 11);
        EXPECT_EQ(ScriptLocals(s)[1], 12);
        // The two-item list fills locals 0 and 1 only; local 2 reads 0.
        EXPECT_EQ(ScriptLocals(s)[2], 0);
        EXPECT_EQ(GetScriptSlot(s).freezeResistant, c.freezeResistant);
        EXPECT_EQ(GetScriptSlot(s).recursive, c.recursive);
        EXPECT_EQ(GetScriptSlot(s).cycle, c.cycle);
        ResetScheduler();
    }
}

// The start opcode rejects a list of 25 items with the same message that overlap gives for 33.
TEST_F(OpsScriptTest, StartListsAboveTwentyFourAreFatal) {
    const std::vector<int32_t> twentyFive(25, 1);
    ScriptAssembler a;
    a.PushValue(5).PushList(twentyFive).StartScriptPlain();
    EXPECT_EQ(RunFatal(a), "Too many items in stack list");
}

// Log 16 shows that script 1 logged 1 and that the chained script 6 then logged 6, while the 9
// after the chain never ran. Global 45 reading 42 shows that the list reached the new script's
// local 0.
TEST_F(OpsScriptTest, ChainingEndsTheChainerBeforeTheNewScriptRuns) {
    struct Case {
        const char* name;
        std::function<void(ScriptAssembler&)> chain;
        bool withCycle;
        int32_t recursive, cycle;
    };
    const Case cases[] = {
        {"chain", [](ScriptAssembler& a) { a.ChainScript(0); }, false, 0, 1},
        {"chain recursive", [](ScriptAssembler& a) { a.ChainScript(195); }, false, 1, 1},
        {"chain with cycle 2", [](ScriptAssembler& a) { a.ChainScriptCycle(0); }, true, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetGlobalVar(testenv::kLogVar, 0);
        ScriptAssembler chained;
        // BreakHere keeps script 6 in its slot after the run, so its recursive and cycle fields
        // can still be read.
        LogDigit(chained, 6).PushVariable(Local(0)).WriteVariable(Global(45)).BreakHere().EndScript();
        PutScript(6, chained);
        ScriptAssembler a;
        LogDigit(a, 1).PushValue(6);
        if (c.withCycle) a.PushValue(2);
        a.PushList({42});
        c.chain(a);
        LogDigit(a, 9);  // never reached
        Run(a);
        EXPECT_EQ(Log(), 16);
        EXPECT_EQ(GetGlobalVar(45), 42);
        EXPECT_TRUE(SlotsOf(1).empty());
        ASSERT_EQ(SlotsOf(6).size(), 1u);
        EXPECT_EQ(GetScriptSlot(SlotsOf(6)[0]).recursive, c.recursive);
        EXPECT_EQ(GetScriptSlot(SlotsOf(6)[0]).cycle, c.cycle);
        EXPECT_EQ(CurrentSlot(), kStopMarker);
        EXPECT_EQ(NestedScriptDepth(), 0);
        ResetScheduler();
    }
}

// Log 71 means the looper logged 7, then script 1 logged 1 and ended; 712 means script 1 stopped
// script 7 and went on to log 2. Raw bytes 101 and 189 end the script just as EndScript does.
// Stopping 0 or 1 ends the caller, since Run starts it as script 1.
TEST_F(OpsScriptTest, EndingAndStopping) {
    struct Case {
        const char* name;
        std::function<void(ScriptAssembler&)> code;
        bool looperStopped;
    };
    const Case cases[] = {
        {"end script", [](ScriptAssembler& a) { a.EndScript(); }, false},
        {"end script 101", [](ScriptAssembler& a) { a.Byte(101); }, false},
        {"end script 189", [](ScriptAssembler& a) { a.Byte(189); }, false},
        {"stop script 0 ends itself", [](ScriptAssembler& a) { a.PushValue(0).StopScript(); }, false},
        {"stop script 1 ends itself", [](ScriptAssembler& a) { a.PushValue(1).StopScript(); }, false},
        {"stop another script", [](ScriptAssembler& a) { a.PushValue(7).StopScript(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetGlobalVar(testenv::kLogVar, 0);
        PutLooper(7, 7);
        StartScript(7, 0, 0, 0, nullptr);
        ScriptAssembler a;
        LogDigit(a, 1);
        c.code(a);
        LogDigit(a, 2);  // reached only after stopping another script
        Run(a);
        EXPECT_EQ(Log(), c.looperStopped ? 712 : 71);
        EXPECT_TRUE(SlotsOf(1).empty());
        EXPECT_EQ(SlotsOf(7).empty(), c.looperStopped);
        EXPECT_EQ(CurrentSlot(), kStopMarker);
        ResetScheduler();
    }
}

TEST_F(OpsScriptTest, ObjectCodeOpcodes) {
    // Object code that lives nowhere cannot start; object 0 starts nothing.
    SetCurrentRoom(2);
    AllocateObjectStateTables(64);  // every object owned by nobody, in no room
    ScriptAssembler a;
    // Object 30 is owned by nobody and lies in no room, so starting its code is fatal while room 2
    // is current.
    a.PushValue(30).PushValue(1).PushList({}).StartObjectScript(0);
    EXPECT_EQ(RunFatal(a), "Code for object 30 not in room 2");
    ResetScheduler();
    ScriptAssembler b;
    b.PushValue(0).PushValue(1).PushList({}).StartObjectScriptRecursive();
    Run(b);
    // Slot 1 is still free, so starting object 0 took no slot.
    EXPECT_EQ(FindFreeScriptSlot(), 1);

    // A slot running room object code 30 (kind 1) and one running inventory
    // object code 31 (kind 0).
    MutableScriptSlot(10) = {};
    MutableScriptSlot(10).number = 30;
    MutableScriptSlot(10).kind = kKindRoomCode;
    MutableScriptSlot(10).state = kSlotRunning | kSlotFrozenBit;
    MutableScriptSlot(11) = {};
    MutableScriptSlot(11).number = 31;
    MutableScriptSlot(11).kind = kKindInventoryObject;
    MutableScriptSlot(11).state = kSlotSleeping;
    ScriptAssembler q;
    q.PushValue(30).IsObjectCodeRunning().WriteVariable(Global(40));
    q.PushValue(31).IsObjectCodeRunning().WriteVariable(Global(41));
    q.PushValue(30).IsScriptRunning().WriteVariable(Global(42));
    q.PushValue(31).StopObjectScript();
    Run(q);
    EXPECT_EQ(GetGlobalVar(40), 1);
    // Room code counts even when frozen, as slot 10 shows; inventory code never counts, even while
    // sleeping.
    EXPECT_EQ(GetGlobalVar(41), 0);  // only room object code counts
    EXPECT_EQ(GetGlobalVar(42), 0);  // object code is no script
    EXPECT_EQ(GetScriptSlot(11).state, kSlotFree);
    // Stopping object 31 freed slot 11 and left slot 10, which runs object 30, untouched.
    EXPECT_EQ(GetScriptSlot(10).number, 30);
}

TEST_F(OpsScriptTest, IsScriptRunningCountsEveryLiveState) {
    PutLooper(5, 5);
    PutLooper(6, 6);
    StartScript(5, 0, 0, 0, nullptr);
    StartScript(6, 0, 0, 0, nullptr);
    FreezeScripts(1);
    MutableScriptSlot(2).state = kSlotSleeping;
    ScriptAssembler a;
    for (int n : {5, 6, 8}) a.PushValue(n).IsScriptRunning();
    // The three 0-or-1 answers are summed by two Adds, so the stored 2 counts the live scripts
    // among 5, 6 and 8.
    a.Add().Add().WriteVariable(Global(40));
    Run(a);
    EXPECT_EQ(GetGlobalVar(40), 2);  // 5 frozen and 6 sleeping count; 8 does not run
}

// Level 1 and level 127 freeze only the plain script. Level 128 also freezes the freeze-resistant
// one. Each 0 undoes one freeze: after 1, 1, 0 the plain script stays frozen, and after 128, 1, 0,
// 0 neither is frozen. A 0 with nothing frozen changes nothing.
TEST_F(OpsScriptTest, FreezeLevels) {
    PutLooper(5, 5);
    PutLooper(6, 6);
    const auto frozen = [](int slot) { return (GetScriptSlot(slot).state & kSlotFrozenBit) != 0; };
    struct Case {
        std::vector<int32_t> levels;  // pushed to the freeze opcode in turn
        bool plainFrozen, resistantFrozen;
    };
    const Case cases[] = {
        {{1}, true, false},       {{127}, true, false},           {{128}, true, true}, {{1, 0}, false, false},
        {{1, 1, 0}, true, false}, {{128, 1, 0, 0}, false, false}, {{0}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.levels));
        StartScript(5, 0, 0, 0, nullptr);  // slot 1
        StartScript(6, 1, 0, 0, nullptr);  // slot 2, freeze-resistant
        ScriptAssembler a;
        for (int32_t level : c.levels) a.PushValue(level).FreezeScripts();
        Run(a);
        EXPECT_EQ(frozen(1), c.plainFrozen);
        EXPECT_EQ(frozen(2), c.resistantFrozen);
        ResetScheduler();
    }
}

// Pushing 2 sleeps for 2 jiffies, 2 seconds for 120 jiffies (60 a second) or 2 minutes for 7200.
// Counting down by exactly that many still leaves the script asleep; one more jiffy wakes it, and
// it logs 2.
TEST_F(OpsScriptTest, SleepsCountInJiffies) {
    struct Case {
        const char* name;
        std::function<void(ScriptAssembler&)> sleep;
        int32_t jiffies;
    };
    const Case cases[] = {
        {"jiffies", [](ScriptAssembler& a) { a.SleepJiffies(); }, 2},
        {"seconds", [](ScriptAssembler& a) { a.SleepSeconds(); }, 120},
        {"minutes", [](ScriptAssembler& a) { a.SleepMinutes(); }, 7200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetGlobalVar(testenv::kLogVar, 0);
        ScriptAssembler a;
        LogDigit(a, 1).PushValue(2);
        c.sleep(a);
        LogDigit(a, 2);
        Run(a);
        EXPECT_EQ(GetScriptSlot(1).state, kSlotSleeping);
        EXPECT_EQ(GetScriptSlot(1).sleep, c.jiffies);
        CountDownSleepingScripts(c.jiffies);
        Frame();
        EXPECT_EQ(Log(), 1);  // not below 0 yet
        CountDownSleepingScripts(1);
        Frame();
        EXPECT_EQ(Log(), 12);
        ResetScheduler();
    }
}

// For n of 0 or less the script goes on within Run itself, so it needs no frames; otherwise it
// needs exactly n Frame calls. The cap of 10 stops a hung case from looping for ever. A stack
// depth of 0 shows that the count was popped.
TEST_F(OpsScriptTest, WaitFramesContinuesThatManyFramesLater) {
    for (int32_t n : {-2, 0, 1, 3}) {
        SCOPED_TRACE(n);
        SetGlobalVar(testenv::kLogVar, 0);
        ScriptAssembler a;
        a.PushValue(n).WaitFrames();
        LogDigit(a, 1);
        Run(a);
        int frames = 0;
        while (Log() == 0 && frames < 10) {
            Frame();
            ++frames;
        }
        EXPECT_EQ(frames, n > 0 ? n : 0);
        EXPECT_EQ(GetStackDepth(), 0);
        ResetScheduler();
    }
}

// Sub-opcode 169 waits while kVarMessageActive is set. Sub-opcode 171 waits while a sentence is
// queued or the sentence script is running. Neither 170, with the camera at rest, nor the unknown
// 5 holds the script, and 5 is not fatal.
TEST_F(OpsScriptTest, WaitForMessageCameraAndSentence) {
    struct Case {
        const char* name;
        int subop;
        std::function<void()> hold;
        std::function<void()> release;
        bool held;
    };
    const Case cases[] = {
        {"message", 169, [] { SetGlobalVar(kVarMessageActive, 1); },
         [] { SetGlobalVar(kVarMessageActive, 0); }, true},
        {"sentence waiting", 171, [] { PushSentence(1, 5, 0); }, [] { ClearSentences(); }, true},
        {"sentence script running", 171,
         [] {
             SetGlobalVar(kVarSentenceScript, 9);
             StartScript(9, 0, 0, 0, nullptr);
         },
         [] { StopScript(9); }, true},
        // A frozen sentence holds nobody while the sentence script is idle.
        {"frozen sentence", 171,
         [] {
             PushSentence(1, 5, 0);
             FreezeScripts(1);
         },
         [] {}, false},
        {"camera at rest", 170, [] {}, [] {}, false},
        {"unknown sub-opcode", 5, [] {}, [] {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Script 9 is stored as a looper that logs 9, so the checks look only at the last digit of
        // the log.
        PutLooper(9, 9);
        c.hold();
        SetGlobalVar(testenv::kLogVar, 0);
        ScriptAssembler a;
        a.WaitFor(c.subop);
        LogDigit(a, 1);
        Run(a);
        Frame();
        EXPECT_EQ(Log() % 10 != 1, c.held);
        c.release();
        Frame();
        EXPECT_EQ(Log() % 10, 1);
        ResetScheduler();
        SetGlobalVar(kVarSentenceScript, 0);
    }
}

// Actor 3 passes, and the script goes on to log 1 without jumping back. Actors 0 and 62 lie
// outside 1..61 and are fatal.
TEST_F(OpsScriptTest, WaitForActorChecksTheActorAndSkipsTheWordWhenItStands) {
    SetGlobalVar(testenv::kLogVar, 0);
    ScriptAssembler a;
    a.Label("again").PushValue(3).WaitForActor("again");
    LogDigit(a, 1);
    Run(a);
    EXPECT_EQ(Log(), 1);
    for (int actor : {0, 62}) {
        ResetScheduler();
        ScriptAssembler b;
        b.Label("again").PushValue(actor).WaitForActor("again");
        EXPECT_EQ(RunFatal(b), "Actor " + std::to_string(actor) + " out of range (min 1, max 61)");
    }
}

TEST_F(OpsScriptTest, CutscenesAndOverridesThroughTheOpcodes) {
    ScriptAssembler start;
    start.PushVariable(Local(0)).WriteVariable(Global(45)).EndScript();
    PutScript(20, start);
    // Beginning a cutscene runs script 20 with the cutscene's list as its locals, so global 45
    // receives the list's first item, 6.
    SetGlobalVar(kVarCutsceneStartScript, 20);

    // The overridable stretch breaks once; taking the override resumes at the
    // skipped jump.
    ScriptAssembler a;
    a.PushList({6, 60}).BeginCutscene().BeginOverride("done");
    LogDigit(a, 1).BreakHere();
    LogDigit(a, 2).Label("done").EndOverride().EndCutscene();
    LogDigit(a, 3);
    Run(a);
    EXPECT_EQ(GetGlobalVar(45), 6);
    EXPECT_EQ(CutsceneDepth(), 1);
    EXPECT_EQ(GetScriptSlot(1).cutsceneCount, 2);
    TakeOverride();
    Frame();
    // Taking the override skips LogDigit 2, so the log reads 1 then 3, the cutscene closes and
    // script 1 ends.
    EXPECT_EQ(Log(), 13);
    EXPECT_EQ(CutsceneDepth(), 0);
    EXPECT_TRUE(SlotsOf(1).empty());

    // Resetting the cutscenes lets a script end that began one.
    ResetScheduler();
    ScriptAssembler b;
    b.PushList({1}).BeginCutscene().PushList({2}).BeginCutscene().ResetCutscenes();
    Run(b);
    EXPECT_EQ(CutsceneDepth(), 0);
    EXPECT_TRUE(SlotsOf(1).empty());
}

TEST_F(OpsScriptTest, StackLimitsAreRefusedWithoutWritingPastThem) {
    // A fifth nested cutscene would need a sixth level.
    ScriptAssembler cutscenes;
    // kNumCutsceneLevels begins are pushed; the last one overflows, and the depth stays at one
    // less than that.
    for (int i = 0; i < kNumCutsceneLevels; ++i) cutscenes.PushList({i + 1}).BeginCutscene();
    EXPECT_EQ(RunFatal(cutscenes), "Cutscene stack overflow");
    EXPECT_EQ(CutsceneDepth(), kNumCutsceneLevels - 1);

    // A seventh sentence does not fit.
    ResetScheduler();
    ScriptAssembler sentences;
    // One more push than kNumSentences. The last entry still holding index + 10 shows that the
    // refused push wrote nothing into it.
    for (int i = 0; i <= kNumSentences; ++i)
        sentences.PushValue(1).PushValue(i + 10).PushValue(99).PushValue(0).PushSentence();
    EXPECT_EQ(RunFatal(sentences), "Sentence stack overflow");
    EXPECT_EQ(SentenceTop(), kNumSentences - 1);
    EXPECT_EQ(GetSentence(kNumSentences - 1).firstObject, kNumSentences - 1 + 10);
}

TEST_F(OpsScriptTest, PushSentenceDropsItsThirdValueAndClearSentencesEmpties) {
    PutLooper(9, 9);
    SetGlobalVar(kVarSentenceScript, 9);
    StartScript(9, 0, 0, 0, nullptr);
    ScriptAssembler a;
    // Each sentence pops four values: verb, first object, a value that is dropped (99 here) and
    // second object. A nonzero second object sets hasSecondObject, and 0 leaves it clear.
    a.PushValue(3).PushValue(7).PushValue(99).PushValue(8).PushSentence();
    a.PushValue(4).PushValue(5).PushValue(99).PushValue(0).PushSentence();
    Run(a);
    ASSERT_EQ(SentenceTop(), 1);
    const SentenceEntry& first = GetSentence(0);
    EXPECT_EQ(first.verb, 3);
    EXPECT_EQ(first.firstObject, 7);
    EXPECT_EQ(first.secondObject, 8);
    EXPECT_EQ(first.hasSecondObject, 1);
    EXPECT_EQ(GetSentence(1).hasSecondObject, 0);
    EXPECT_EQ(GetStackDepth(), 0);

    ScriptAssembler clear;
    clear.ClearSentences();
    Run(clear);
    EXPECT_EQ(SentenceTop(), kSentenceStackEmpty);
    EXPECT_TRUE(SlotsOf(9).empty());  // the sentence script is stopped
}

class OpsScriptTimerTest : public OpsScriptTest {
protected:
    void SetUp() override {
        OpsScriptTest::SetUp();
        // Starts a fake clock at 5000 before the time base is reset and initialised; InitClock
        // must succeed or the test stops.
        clock.emplace(5000);
        ResetTimeBase();
        ASSERT_TRUE(InitClock());
    }
    void TearDown() override {
        ResetTimeBase();
        clock.reset();
        OpsScriptTest::TearDown();
    }
    std::optional<testkit::FakeClock> clock;
};

TEST_F(OpsScriptTimerTest, TimersRestartAndRead) {
    ScriptAssembler a;
    // Sub-opcode 158 restarts timer 3 once the clock has advanced 100; after the break, 250 more
    // units pass before the reads.
    a.PushValue(3).Timer(158).BreakHere();
    a.PushValue(3).ReadTimer(10).WriteVariable(Global(40));
    a.PushValue(3).ReadTimer(11).WriteVariable(Global(41));
    a.PushValue(99).ReadTimer(0).WriteVariable(Global(42));  // not read: no range check
    clock->Advance(100);
    Run(a);
    clock->Advance(250);
    // Globals 41 and 42 are set to -1 just before the reads, so their 0 afterwards shows that the
    // reads wrote them.
    SetGlobalVar(41, -1);
    SetGlobalVar(42, -1);
    Frame();
    EXPECT_EQ(GetGlobalVar(40), 250);
    EXPECT_EQ(GetGlobalVar(41), 0);
    EXPECT_EQ(GetGlobalVar(42), 0);
    EXPECT_EQ(GetStackDepth(), 0);
}

// A raw timer byte 89 with sub-opcode 1 is rejected with its own message. Timer numbers outside
// 1..15 are fatal for both restarting and reading.
TEST_F(OpsScriptTimerTest, BadTimerCommandsAreFatal) {
    struct Case {
        const char* name;
        std::function<void(ScriptAssembler&)> code;
        std::string message;
    };
    const Case cases[] = {
        {"timer sub-opcode 1", [](ScriptAssembler& a) { a.PushValue(3).Byte(89).Byte(1); },
         "TIMER command 1?\n"},
        {"restart timer 0", [](ScriptAssembler& a) { a.PushValue(0).Timer(158); },
         "Timer 0 out of range (min 1, max 15)"},
        {"read timer 16", [](ScriptAssembler& a) { a.PushValue(16).ReadTimer(10); },
         "Timer 16 out of range (min 1, max 15)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each aborted run is cleared by the resets below, so the next case starts with no scripts
        // and empty stacks.
        EXPECT_EQ(RunFatal(c.code), c.message);
        ResetScheduler();
        ResetScriptStacks();
    }
}

}  // namespace
