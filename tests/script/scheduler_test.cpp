#include "script/scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "script/script_fetch.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "tests/script/script_machine_env.h"
#include "world/object_state.h"

namespace {

using testkit::FatalMessage;
using testkit::Global;
using testkit::Local;
using testkit::ScriptAssembler;

class SchedulerTest : public testenv::ScriptMachineTest {
protected:
    void SetUp() override {
        ScriptMachineTest::SetUp();
        testenv::InstallScriptControlStandIns();
    }

    // A script that logs d, breaks, and starts over: it runs one stretch in
    // every frame in which it is run.
    static void PutLooper(int n, int d) {
        ScriptAssembler a;
        a.Label("top");
        LogDigit(a, d).BreakHere().Jump("top");
        PutScript(n, a);
    }

    static void Frame() {
        FlushDeferredScriptStarts();
        RunScripts();
    }
};

TEST_F(SchedulerTest, StartsFillSlotsInOrderAndFramesRunThemByPassAndSlot) {
    PutLooper(1, 1);
    PutLooper(2, 2);
    PutLooper(3, 3);
    StartScript(1, 0, 0, 2, nullptr);
    StartScript(2, 0, 0, 0, nullptr);  // cycle 0: the default cycle (variable 103)
    StartScript(3, 0, 0, 1, nullptr);
    // Each start ran its first stretch at once.
    EXPECT_EQ(Log(), 123);
    EXPECT_EQ(GetScriptSlot(1).number, 1);
    EXPECT_EQ(GetScriptSlot(2).number, 2);
    EXPECT_EQ(GetScriptSlot(3).number, 3);
    EXPECT_EQ(GetScriptSlot(2).cycle, 1);
    EXPECT_EQ(FindFreeScriptSlot(), 4);
    EXPECT_EQ(CurrentSlot(), kStopMarker);
    EXPECT_EQ(NestedScriptDepth(), 0);

    SetGlobalVar(testenv::kLogVar, 0);
    Frame();  // one pass: cycle 2 does not run
    EXPECT_EQ(Log(), 23);

    SetGlobalVar(testenv::kLogVar, 0);
    SetGlobalVar(kVarScriptPasses, 2);
    Frame();
    EXPECT_EQ(Log(), 231);

    SetGlobalVar(testenv::kLogVar, 0);
    SetGlobalVar(kVarScriptPasses, 0);
    Frame();
    EXPECT_EQ(Log(), 0);
    EXPECT_EQ(GetStackDepth(), 0);
}

TEST_F(SchedulerTest, AFrameRunsTheCyclesInUseUpToThePassCountHoweverLargeItIs) {
    // Slots in the reverse order of their cycles; the largest cycle a
    // variable holds among them.
    PutLooper(1, 3);
    PutLooper(2, 2);
    PutLooper(3, 1);
    StartScript(1, 0, 0, INT32_MAX, nullptr);
    StartScript(2, 0, 0, 7, nullptr);
    StartScript(3, 0, 0, 1, nullptr);
    const struct {
        int32_t passes, log;
    } cases[] = {{INT32_MAX, 123}, {INT32_MAX - 1, 12}, {7, 12}, {6, 1}, {1, 1}, {INT32_MIN, 0}};
    for (const auto& c : cases) {
        SetGlobalVar(testenv::kLogVar, 0);
        SetGlobalVar(kVarScriptPasses, c.passes);
        Frame();
        EXPECT_EQ(Log(), c.log) << c.passes;
    }
}

TEST_F(SchedulerTest, RestartingStopsTheOldInstanceUnlessRecursive) {
    PutLooper(5, 5);
    StartScript(5, 0, 0, 0, nullptr);
    StartScript(5, 0, 0, 0, nullptr);
    EXPECT_EQ(GetScriptSlot(1).number, 5);
    EXPECT_EQ(GetScriptSlot(2).state, kSlotFree);
    StartScript(5, 0, 1, 0, nullptr);
    EXPECT_EQ(GetScriptSlot(2).number, 5);
    EXPECT_EQ(GetScriptSlot(2).recursive, 1);
    EXPECT_EQ(IsScriptRunning(5), 1);
    StopScript(5);
    EXPECT_EQ(IsScriptRunning(5), 0);
    StartScript(0, 0, 0, 0, nullptr);  // number 0 starts nothing
    EXPECT_EQ(FindFreeScriptSlot(), 1);
}

// Stops search only up to the highest slot that may be in use: slots filled
// high and freed from the top, and a slot made running from outside (a saved
// game, a test) must all still be found.
TEST_F(SchedulerTest, StopsFindEverySlotHoweverTheSlotsWereFilled) {
    PutLooper(5, 5);
    PutLooper(6, 6);
    for (int i = 0; i < 6; ++i) StartScript(5, 0, 1, 0, nullptr);  // slots 1..6
    StopScript(5);
    for (int s = 1; s <= 6; ++s) EXPECT_EQ(GetScriptSlot(s).state, kSlotFree) << s;
    StartScript(6, 0, 0, 0, nullptr);
    EXPECT_EQ(GetScriptSlot(1).number, 6);

    ScriptSlot& far = MutableScriptSlot(70);
    far.number = 5;
    far.kind = kKindGlobal;
    far.state = kSlotRunning;
    EXPECT_TRUE(IsScriptInAnySlot(5));
    StartScript(5, 0, 0, 0, nullptr);  // stops the one in slot 70 first
    EXPECT_EQ(GetScriptSlot(70).state, kSlotFree);
    EXPECT_EQ(GetScriptSlot(2).number, 5);
    StopScript(6);
    StopScript(5);
    EXPECT_EQ(IsScriptRunning(5) + IsScriptRunning(6), 0);
    MutableScriptSlot(79).number = 6;
    MutableScriptSlot(79).kind = kKindGlobal;
    MutableScriptSlot(79).state = kSlotSleeping;
    StopScript(6);
    EXPECT_EQ(GetScriptSlot(79).state, kSlotFree);
}

TEST_F(SchedulerTest, StartCopiesArgumentsIntoLocalsAndKeepsLocal24) {
    ScriptAssembler a;
    a.PushVariable(Local(0)).PushVariable(Local(3)).Add().WriteVariable(Global(40)).EndScript();
    PutScript(6, a);
    ScriptLocals(1)[24] = 99;
    StartScriptVarArgs(6, 0, 0, 0, 4, 10, 0, 0, 5);
    EXPECT_EQ(GetGlobalVar(40), 15);
    EXPECT_EQ(ScriptLocals(1)[24], 99);
    StartScriptWithArgs(6, 1, 2, 3, 4);
    EXPECT_EQ(GetGlobalVar(40), 5);
    const int32_t values[30] = {7, 0, 0, 8};
    StartScriptArgArray(6, 0, 0, 0, 30, values);
    EXPECT_EQ(GetGlobalVar(40), 15);
}

// A start makes the slot's record anew from its own values; the sleep and
// the cutscene count stay as the slot's last script left them.
TEST_F(SchedulerTest, AStartedSlotHoldsTheStartsValuesWhateverItHeldBefore) {
    ScriptAssembler a;
    a.BreakHere().EndScript();
    PutScript(6, a);
    SetGlobalVar(kVarDefaultCycle, 2);
    struct Case {
        int freezeResistant, recursive, cycle, wantCycle;
    };
    for (const Case c : {Case{0, 0, 0, 2}, Case{1, 1, 3, 3}}) {
        ScriptSlot& before = MutableScriptSlot(1);
        before = ScriptSlot{.pc = 77, .sleep = 5, .number = 9, .frameWait = 4, .state = kSlotFree,
                            .kind = kKindRoomCode, .freezeResistant = 1, .recursive = 1, .freezeCount = 2,
                            .ranThisFrame = 0, .cutsceneCount = 0, .cycle = 9, .flags = 0};
        StartScript(6, c.freezeResistant, c.recursive, c.cycle, nullptr);
        const ScriptSlot& s = GetScriptSlot(1);
        EXPECT_EQ(s.pc, 9);  // past the block header and the break
        EXPECT_EQ(s.sleep, 5);
        EXPECT_EQ(s.number, 6);
        EXPECT_EQ(s.frameWait, 0);
        EXPECT_EQ(s.state, kSlotRunning);
        EXPECT_EQ(s.kind, kKindGlobal);
        EXPECT_EQ(s.freezeResistant, c.freezeResistant);
        EXPECT_EQ(s.recursive, c.recursive);
        EXPECT_EQ(s.freezeCount, 0);
        EXPECT_EQ(s.ranThisFrame, 1);
        EXPECT_EQ(s.cutsceneCount, 0);
        EXPECT_EQ(s.cycle, c.wantCycle);
        EXPECT_EQ(s.flags, 0);
        StopScript(6);
    }
}

TEST_F(SchedulerTest, AllSlotsTakenIsFatal) {
    PutLooper(1, 1);
    for (int i = 1; i < kNumScriptSlots; ++i) StartScript(1, 0, 1, 0, nullptr);
    EXPECT_EQ(FatalMessage([] { StartScript(1, 0, 1, 0, nullptr); }), "Too many scripts running, 80 max");
}

TEST_F(SchedulerTest, SleepingCountsDownAndFreezingHoldsIt) {
    ScriptAssembler a;
    LogDigit(a, 1).PushValue(3).SleepJiffies();
    LogDigit(a, 2).EndScript();
    PutScript(7, a);
    StartScript(7, 0, 0, 0, nullptr);
    EXPECT_EQ(GetScriptSlot(1).state, kSlotSleeping);
    Frame();
    EXPECT_EQ(Log(), 1);

    FreezeScripts(0);
    EXPECT_EQ(GetScriptSlot(1).state, kSlotSleeping | kSlotFrozenBit);
    CountDownSleepingScripts(15);
    EXPECT_EQ(GetScriptSlot(1).sleep, 3);
    UnfreezeScripts();
    EXPECT_EQ(GetScriptSlot(1).state, kSlotSleeping);

    CountDownSleepingScripts(3);  // 0 left: still asleep
    Frame();
    EXPECT_EQ(Log(), 1);
    CountDownSleepingScripts(1);
    EXPECT_EQ(GetScriptSlot(1).state, kSlotRunning);
    Frame();
    EXPECT_EQ(Log(), 12);
    EXPECT_EQ(GetScriptSlot(1).state, kSlotFree);
}

// A sleeping count from a saved game may be any 32-bit value: the most
// negative one wakes the slot like any count below the jiffies, the largest
// one just counts down.
TEST_F(SchedulerTest, SleepCountsAtTheEdgesOfTheirRange) {
    ScriptAssembler a;
    a.PushValue(3).SleepJiffies();
    a.EndScript();
    PutScript(7, a);
    for (int32_t count : {std::numeric_limits<int32_t>::min(), -1, 0, std::numeric_limits<int32_t>::max()}) {
        SCOPED_TRACE(count);
        StartScript(7, 0, 0, 0, nullptr);
        ASSERT_EQ(GetScriptSlot(1).state, kSlotSleeping);
        MutableScriptSlot(1).sleep = count;
        CountDownSleepingScripts(15);
        if (count < 15) {
            EXPECT_EQ(GetScriptSlot(1).state, kSlotRunning);
            EXPECT_EQ(GetScriptSlot(1).sleep, 0);
        } else {
            EXPECT_EQ(GetScriptSlot(1).state, kSlotSleeping);
            EXPECT_EQ(GetScriptSlot(1).sleep, count - 15);
        }
        MutableScriptSlot(1).state = kSlotFree;
    }
}

TEST_F(SchedulerTest, FreezeLevelsAndFreezeResistance) {
    PutLooper(1, 1);
    PutLooper(2, 2);
    StartScript(1, 0, 0, 0, nullptr);
    StartScript(2, 1, 0, 0, nullptr);  // freeze-resistant
    FreezeScripts(1);
    EXPECT_EQ(GetScriptSlot(1).freezeCount, 1);
    EXPECT_EQ(GetScriptSlot(2).freezeCount, 0);
    FreezeScripts(128);
    EXPECT_EQ(GetScriptSlot(1).freezeCount, 2);
    EXPECT_EQ(GetScriptSlot(2).freezeCount, 1);
    SetGlobalVar(testenv::kLogVar, 0);
    Frame();
    EXPECT_EQ(Log(), 0);
    UnfreezeScripts();
    Frame();
    EXPECT_EQ(Log(), 2);
    UnfreezeScripts();
    UnfreezeScripts();  // one more than needed: stays thawed
    Frame();
    EXPECT_EQ(Log(), 212);
    EXPECT_EQ(GetScriptSlot(1).freezeCount, 0);
}

TEST_F(SchedulerTest, NestedStartRunsAtOnceAndTheCallerResumes) {
    ScriptAssembler caller;
    LogDigit(caller, 1).PushValue(9).PushList({}).StartScriptPlain();
    LogDigit(caller, 3).EndScript();
    ScriptAssembler callee;
    LogDigit(callee, 2).BreakHere();
    LogDigit(callee, 4).EndScript();
    PutScript(8, caller);
    PutScript(9, callee);
    StartScript(8, 0, 0, 0, nullptr);
    EXPECT_EQ(Log(), 123);
    Frame();
    EXPECT_EQ(Log(), 1234);
}

TEST_F(SchedulerTest, AScriptStartedAheadOfTheWalkDoesNotRunTwice) {
    // Script 10 (slot 1) starts the looper 11 in slot 2 during the frame.
    ScriptAssembler a;
    a.Label("top").PushValue(11).PushList({}).StartScriptPlain().BreakHere().Jump("top");
    PutScript(10, a);
    PutLooper(11, 7);
    SetGlobalVar(kVarScriptPasses, 0);
    StartScript(10, 0, 0, 0, nullptr);
    EXPECT_EQ(Log(), 7);  // the start ran its first stretch although no pass runs
    StopScript(11);
    SetGlobalVar(kVarScriptPasses, 1);
    SetGlobalVar(testenv::kLogVar, 0);
    Frame();
    EXPECT_EQ(GetScriptSlot(2).number, 11);
    EXPECT_EQ(Log(), 7);
}

TEST_F(SchedulerTest, ACallerStoppedOrFrozenByItsCalleeDoesNotResume) {
    ScriptAssembler caller;
    LogDigit(caller, 1).PushValue(13).PushList({}).StartScriptPlain();
    LogDigit(caller, 9).EndScript();
    ScriptAssembler stopper;
    LogDigit(stopper, 2).PushValue(12).StopScript().EndScript();
    PutScript(12, caller);
    PutScript(13, stopper);
    StartScript(12, 0, 0, 0, nullptr);
    EXPECT_EQ(Log(), 12);
    EXPECT_EQ(IsScriptRunning(12), 0);

    SetGlobalVar(testenv::kLogVar, 0);
    ScriptAssembler freezer;
    LogDigit(freezer, 2).PushValue(0).FreezeScripts().EndScript();
    PutScript(13, freezer);
    StartScript(12, 0, 0, 0, nullptr);
    EXPECT_EQ(Log(), 12);
    EXPECT_EQ(GetScriptSlot(1).state, kSlotRunning | kSlotFrozenBit);
    UnfreezeScripts();
    Frame();  // continues after its start opcode
    EXPECT_EQ(Log(), 129);
}

TEST_F(SchedulerTest, AScriptThatStopsItselfEndsItsRun) {
    ScriptAssembler a;
    LogDigit(a, 1).PushValue(14).StopScript();
    LogDigit(a, 2).EndScript();
    PutScript(14, a);
    StartScript(14, 0, 0, 0, nullptr);
    EXPECT_EQ(Log(), 1);
    EXPECT_EQ(IsScriptRunning(14), 0);
}

TEST_F(SchedulerTest, SixteenNestedStartsAreFatal) {
    // Script 15 starts itself recursively (local 24 set) before it ends.
    ScriptAssembler a;
    a.PushValue(1).WriteVariable(Local(24)).IncVariable(Global(41)).PushValue(15).PushList({}).StartScriptPlain()
        .EndScript();
    PutScript(15, a);
    EXPECT_EQ(FatalMessage([] { StartScript(15, 0, 0, 0, nullptr); }), "Too many nested scripts");
    EXPECT_EQ(GetGlobalVar(41), 15);
    EXPECT_EQ(NestedScriptDepth(), kMaxNestedScripts);
}

TEST_F(SchedulerTest, DeferredStartsRunAtTheFlushAndAFullQueueDrops) {
    PutLooper(1, 1);
    PutLooper(2, 2);
    const int32_t args[kNumScriptArgs] = {};
    QueueScriptStart(2, 0, 0, 0, args);
    QueueScriptStart(1, 0, 0, 0, nullptr);
    EXPECT_EQ(Log(), 0);
    FlushDeferredScriptStarts();
    EXPECT_EQ(Log(), 21);
    EXPECT_EQ(DeferredStartCount(), 0);
    for (int i = 0; i < kMaxDeferredStarts + 1; ++i) QueueScriptStart(1, 0, 1, 0, nullptr);
    EXPECT_EQ(DeferredStartCount(), kMaxDeferredStarts);
}

// Allocates a temp glob: with the test heap this moves every block, the
// running script's code included.
void AllocatingOpcode() {
    PopValue();
    AllocateGlob(kGlobTemp, 1, 64);
}

TEST_F(SchedulerTest, CodeMovingUnderARunningScriptKeepsItsPlace) {
    ASSERT_TRUE(CompactOnEveryAllocation());
    OpcodeTable[81] = AllocatingOpcode;
    ScriptAssembler a;
    a.Label("top").PushValue(0).Byte(81).PushDword(0x12345678).WriteVariable(Global(42)).BreakHere()
        .IncVariable(Global(43)).Jump("top");
    PutScript(16, a);
    const uint8_t* before = GetRawGlobAddr(kGlobScript, 16);
    StartScript(16, 0, 0, 0, nullptr);
    EXPECT_NE(GetRawGlobAddr(kGlobScript, 16), before);
    EXPECT_EQ(GetGlobalVar(42), 0x12345678);
    SetGlobalVar(42, 0);
    Frame();
    Frame();
    EXPECT_EQ(GetGlobalVar(42), 0x12345678);
    EXPECT_EQ(GetGlobalVar(43), 2);
    EXPECT_EQ(TraceDepth(), 0);
}

// Moves script 16 off the heap and back onto it: its off-heap copy is freed.
void MoveOffAndBackOpcode() {
    PopValue();
    MakeGlobOffHeap(kGlobScript, 16, 1);
    MakeGlobOffHeap(kGlobScript, 16, 0);
}

// Frees script 16 while it runs.
void NukeOwnCodeOpcode() {
    PopValue();
    NukeGlob(kGlobScript, 16);
}

TEST_F(SchedulerTest, OffHeapCodeMovingOrFreedUnderARunningScriptIsSeen) {
    ScriptAssembler a;
    a.PushValue(0).Byte(81).PushDword(0x12345678).WriteVariable(Global(42)).PushValue(0).Byte(82).EndScript();
    PutScript(16, a);
    MakeGlobOffHeap(kGlobScript, 16, 1);
    ASSERT_TRUE(ISGLOBOFFHEAP(kGlobScript, 16));
    OpcodeTable[81] = MoveOffAndBackOpcode;
    OpcodeTable[82] = NukeOwnCodeOpcode;
    // The script keeps its place across the move, then finds its code gone
    // instead of reading freed memory.
    EXPECT_EQ(FatalMessage([] { StartScript(16, 0, 0, 0, nullptr); }), "script 16 undefined");
    EXPECT_EQ(GetGlobalVar(42), 0x12345678);
}

TEST_F(SchedulerTest, RoomLocalScriptsRunFromTheRoomGlob) {
    ScriptAssembler code;
    code.PushValue(55).WriteVariable(Global(44)).EndScript();
    PutRoomWithLocalScript(code.Finish(), 3);

    StartScript(kFirstLocalScript, 0, 0, 0, nullptr);
    EXPECT_EQ(GetGlobalVar(44), 55);
    EXPECT_EQ(FatalMessage([] { StartScript(kFirstLocalScript + 1, 0, 0, 0, nullptr); }),
              "Local script 2049 is not in room 1");
    EXPECT_EQ(FatalMessage([] { StartScript(kFirstLocalScript + 3, 0, 0, 0, nullptr); }),
              "(2)Invalid local script index 3 (min 0, max 2)");
}

TEST_F(SchedulerTest, ObjectCodeNowhereIsFatal) {
    SetCurrentRoom(2);
    AllocateObjectStateTables(64);  // every object owned by nobody, in no room
    EXPECT_EQ(FatalMessage([] { StartObjectScript(5, 1, 0, 0, 0, nullptr); }),
              "Code for object 5 not in room 2");
    StartObjectScript(0, 1, 0, 0, 0, nullptr);  // object 0 starts nothing
}

// Starts and resumes set the code registers without resolving the slot's
// code afresh where they already know it; a check opcode compares what they
// set with a fresh resolution, in the started script and in its caller.
std::vector<std::string> g_registerMismatches;
int g_registerChecks = 0;

void CheckCodeRegistersOpcode() {
    PopValue();
    const ScriptRegisters& r = g_scriptRegisters;
    const uint8_t* base = r.codeBase;
    const uint8_t* const* ref = r.baseRef;
    const uint32_t size = r.codeSize;
    ResolveScriptCodeBase();
    ++g_registerChecks;
    if (base != r.codeBase || ref != r.baseRef || size != r.codeSize)
        g_registerMismatches.push_back("slot " + std::to_string(r.currentSlot) + " pc " + std::to_string(r.pc) +
                                       ": size " + std::to_string(size) + " for " +
                                       std::to_string(r.codeSize));
}

constexpr int kCheckOpcode = 83;
constexpr int kReshapeOpcode = 84;
constexpr int kCallee = 21;

// Script glob n holding code, its block spare bytes longer than its header
// says (negative: the header says more than the block holds).
void PutShapedScript(int n, const testkit::Bytes& code, int spare) {
    const auto header = static_cast<uint32_t>(code.size() + 8);
    uint8_t* p = AllocateGlob(kGlobScript, n, static_cast<int32_t>(header) + std::max(spare, 0));
    std::memcpy(p, "SCRP", 4);
    WriteBigEndianLong(p + 4, header + static_cast<uint32_t>(std::max(-spare, 0)));
    std::memcpy(p + 8, code.data(), code.size());
}

// The callee: a check and its end, then padding bytes that are never run.
testkit::Bytes CalleeCode(int padding) {
    ScriptAssembler a;
    a.PushValue(0).Byte(kCheckOpcode).EndScript();
    testkit::Bytes code = a.Finish();
    code.resize(code.size() + static_cast<size_t>(padding), 0);
    return code;
}

// Puts the callee again in the shape the popped value names: the same code
// size again, longer, in a longer block, with a header saying more than the
// block holds; every allocation moves every block, the caller's included.
void ReshapeCalleeOpcode() {
    struct Shape {
        int padding, spare;
    };
    static constexpr Shape kShapes[] = {{0, 0}, {20, 0}, {0, 40}, {10, -30}, {0, 0}};
    const Shape shape = kShapes[PopValue()];
    PutShapedScript(kCallee, CalleeCode(shape.padding), shape.spare);
}

// Once with the stand-ins, whose starts run a nested loop each, and once with
// the opcode families' start and end, which the loop runs itself.
class SchedulerRegistersTest : public SchedulerTest, public testing::WithParamInterface<bool> {};

TEST_P(SchedulerRegistersTest, StartsAndResumesSetTheRegistersAFreshResolutionSets) {
    if (GetParam()) InitOpcodeTable();
    ASSERT_TRUE(CompactOnEveryAllocation());
    OpcodeTable[kCheckOpcode] = CheckCodeRegistersOpcode;
    OpcodeTable[kReshapeOpcode] = ReshapeCalleeOpcode;
    OpcodeTable[81] = AllocatingOpcode;
    g_registerMismatches.clear();
    g_registerChecks = 0;
    // Script 22 moves every glob, its caller's code included, while it runs.
    ScriptAssembler mover;
    mover.PushValue(0).Byte(81).PushValue(0).Byte(kCheckOpcode).EndScript();
    PutScript(22, mover);
    PutShapedScript(kCallee, CalleeCode(0), 0);
    // The caller starts the callee twice in each shape (the second start
    // finds it measured), then the mover, checking itself after each.
    const auto startAndCheck = [](ScriptAssembler& a, int number) {
        a.PushValue(number).PushList({}).StartScriptPlain().PushValue(0).Byte(kCheckOpcode);
    };
    ScriptAssembler caller;
    caller.PushValue(0).Byte(kCheckOpcode);
    for (int shape = 0; shape < 5; ++shape) {
        caller.PushValue(shape).Byte(kReshapeOpcode);
        startAndCheck(caller, kCallee);
        startAndCheck(caller, kCallee);
        startAndCheck(caller, 22);
    }
    caller.EndScript();
    PutScript(20, caller);
    StartScript(20, 0, 0, 0, nullptr);
    StartScript(kCallee, 0, 0, 0, nullptr);  // from outside any script
    EXPECT_EQ(g_registerChecks, 1 + 5 * (2 * 2 + 2 * 1) + 1);
    EXPECT_TRUE(g_registerMismatches.empty()) << g_registerMismatches.front();
    EXPECT_EQ(NestedScriptDepth(), 0);
    EXPECT_EQ(TraceDepth(), 0);

    // A room-local caller resumes from the room glob.
    ScriptAssembler local;
    local.PushValue(0).Byte(kCheckOpcode);
    startAndCheck(local, kCallee);
    startAndCheck(local, 22);
    local.EndScript();
    PutRoomWithLocalScript(local.Finish(), 1);
    g_registerChecks = 0;
    StartScript(kFirstLocalScript, 0, 0, 0, nullptr);
    EXPECT_EQ(g_registerChecks, 1 + 2 + 2);
    EXPECT_TRUE(g_registerMismatches.empty()) << g_registerMismatches.front();
}
INSTANTIATE_TEST_SUITE_P(StartOpcodes, SchedulerRegistersTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "FamilyStart" : "StandIns";
                         });

TEST_F(SchedulerTest, BadKindIsFatal) {
    MutableScriptSlot(4).kind = 9;
    MutableScriptSlot(4).number = 3;
    SetCurrentSlot(4);
    EXPECT_EQ(FatalMessage([] { ResolveScriptCodeBase(); }),
              "Bad type 9 while getting base address (s=4,n=3)");
}

TEST_F(SchedulerTest, CutsceneNestingAndEndingChecks) {
    ScriptAssembler deep;
    for (int i = 0; i < 5; ++i) deep.PushList({i + 1}).BeginCutscene();
    PutScript(17, deep);
    EXPECT_EQ(FatalMessage([] { StartScript(17, 0, 0, 0, nullptr); }), "Cutscene stack overflow");
    EXPECT_EQ(CutsceneDepth(), 4);

    ResetScheduler();
    testenv::InstallScriptControlStandIns();
    ScriptAssembler none;
    none.EndCutscene();
    PutScript(18, none);
    EXPECT_EQ(FatalMessage([] { StartScript(18, 0, 0, 0, nullptr); }), "Cutscene stack empty");

    ResetScheduler();
    testenv::InstallScriptControlStandIns();
    ScriptAssembler open;
    open.PushList({3}).BeginCutscene().EndScript();
    PutScript(19, open);
    EXPECT_EQ(FatalMessage([] { StartScript(19, 0, 0, 0, nullptr); }),
              "Script 19 ending with active cutscene/override");
}

TEST_F(SchedulerTest, CutsceneScriptsGetTheListAndTheLevelsFirstArgument) {
    // The start and end scripts write their first argument to variables.
    ScriptAssembler startScript;
    startScript.PushVariable(Local(0)).WriteVariable(Global(45)).EndScript();
    ScriptAssembler endScript;
    endScript.PushVariable(Local(0)).WriteVariable(Global(46)).PushVariable(Local(1)).WriteVariable(Global(47))
        .EndScript();
    PutScript(20, startScript);
    PutScript(21, endScript);
    SetGlobalVar(kVarCutsceneStartScript, 20);
    SetGlobalVar(kVarCutsceneEndScript, 21);
    ScriptAssembler a;
    a.PushList({6, 60}).BeginCutscene().PushList({7, 70}).BeginCutscene().EndCutscene().EndCutscene().EndScript();
    PutScript(22, a);
    StartScript(22, 0, 0, 0, nullptr);
    EXPECT_EQ(GetGlobalVar(45), 7);
    EXPECT_EQ(GetGlobalVar(46), 6);   // the outer level's first argument
    EXPECT_EQ(GetGlobalVar(47), 70);  // the rest of the last list
    EXPECT_EQ(CutsceneDepth(), 0);
}

TEST_F(SchedulerTest, TakingAnOverrideRunsTheSkippedJump) {
    ScriptAssembler a;
    a.BeginOverride("done");
    LogDigit(a, 1).BreakHere();
    LogDigit(a, 2).Label("done").EndOverride();
    LogDigit(a, 3).EndScript();
    PutScript(23, a);

    TakeOverride();  // outside an override: nothing
    EXPECT_EQ(GetGlobalVar(kVarOverrideTaken), 0);

    StartScript(23, 0, 0, 0, nullptr);
    EXPECT_EQ(Log(), 1);
    EXPECT_EQ(GetScriptSlot(1).cutsceneCount, 1);
    TakeOverride();
    EXPECT_EQ(GetGlobalVar(kVarOverrideTaken), 1);
    EXPECT_EQ(GetScriptSlot(1).cutsceneCount, 0);
    Frame();
    EXPECT_EQ(Log(), 13);
    EXPECT_EQ(GetScriptSlot(1).state, kSlotFree);
}

TEST_F(SchedulerTest, SentenceScriptWaitsForItsEarlierInstanceAndDropsSameObjects) {
    ScriptAssembler sentence;
    sentence.PushVariable(Local(0)).PushValue(100).Mul().PushVariable(Local(1)).Add().WriteVariable(Global(48))
        .BreakHere().EndScript();
    PutScript(24, sentence);
    SetGlobalVar(kVarSentenceScript, 24);
    PushSentence(3, 5, 5);  // both objects equal: dropped
    PushSentence(2, 7, 0);
    RunSentenceScript();
    EXPECT_EQ(GetGlobalVar(48), 207);
    EXPECT_EQ(SentenceTop(), 0);
    RunSentenceScript();  // the earlier instance still runs
    EXPECT_EQ(SentenceTop(), 0);
    Frame();              // it ends
    RunSentenceScript();
    EXPECT_EQ(SentenceTop(), kSentenceStackEmpty);
    EXPECT_EQ(GetGlobalVar(48), 207);

    for (int i = 0; i < kNumSentences; ++i) PushSentence(1, i + 1, 0);
    EXPECT_EQ(FatalMessage([] { PushSentence(1, 9, 0); }), "Sentence stack overflow");
    FreezeScripts(0);
    EXPECT_EQ(GetSentence(0).freezeLevel, 1);
    ClearSentences();
    EXPECT_EQ(SentenceTop(), kSentenceStackEmpty);
}

}  // namespace
