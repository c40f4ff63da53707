// The start opcodes run the started script in the caller's own opcode loop,
// and the end opcodes end a script there, where the loop performs opcodes
// inline; with every opcode through the table the same starts run a nested
// loop each. Each program below runs both ways, from a start outside any
// script (the caller itself runs nested) and from a frame's run, and both
// must leave everything alike: the scheduler's saved state (slots, locals,
// nested-run entries, cutscenes), the live value stack, the registers,
// the activity trace and the path a fatal report records, the variables and
// the script globs' ages and clean bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "platform/profile_file.h"
#include "script/opcode_loop.h"
#include "script/opcode_table.h"
#include "script/scheduler.h"
#include "script/script_fetch.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/globs.h"
#include "store/room.h"
#include "testkit/test_env.h"
#include "tests/script/script_machine_env.h"

namespace {

using testkit::FatalText;
using testkit::Global;
using testkit::Local;
using testkit::ScriptAssembler;
using testkit::VarRef;

using Scripts = std::map<int, std::function<void(ScriptAssembler&)>>;

struct Program {
    const char* name;
    Scripts scripts;  // script 1 is started first
    int frames = 2;   // frame runs after the start
};

struct Outcome {
    std::string fatal;
    std::string errorPath;
    std::vector<std::vector<uint8_t>> scheduler;
    std::vector<int32_t> valueStack;
    std::vector<int32_t> registers;
    std::vector<int32_t> globals;
    std::vector<int> globs;

    bool operator==(const Outcome&) const = default;
};

template <typename T>
void PrintValues(const char* name, const std::vector<T>& values, std::ostream* os) {
    *os << " " << name << " {";
    for (const T& v : values) *os << static_cast<int64_t>(v) << ",";
    *os << "}";
}

void PrintTo(const Outcome& o, std::ostream* os) {
    *os << "fatal \"" << o.fatal << "\" path \"" << o.errorPath << "\"";
    PrintValues("registers", o.registers, os);
    PrintValues("globals", o.globals, os);
    PrintValues("globs", o.globs, os);
    for (size_t n = 0; n < o.scheduler.size(); ++n)
        PrintValues(("scheduler region " + std::to_string(n)).c_str(), o.scheduler[n], os);
    PrintValues("value stack", o.valueStack, os);
}

constexpr int kGlobals = 160;  // globals 0..159 compared: the programs use 40.. and the log

class ScriptStartTest : public testenv::ScriptMachineTest {
protected:
    static std::string LastErrorPath() {
        std::string v;
        platform::ProfileRead(testkit::SettingsFilePath(), "MyComputer", "LastErrorPath", &v);
        return v;
    }

    // Runs the program on a fresh machine: script 1 started from outside any
    // script, then the frames; fromFrame: script 1 breaks first, so that
    // the rest of it runs in the first frame's run.
    Outcome Run(const Program& p, bool inlined, bool fromFrame) {
        TearDown();
        SetUp();
        UseInlineOpcodes(inlined);
        std::vector<testkit::Bytes> localScripts;
        for (const auto& [number, code] : p.scripts) {
            ScriptAssembler a;
            if (number == 1 && fromFrame) a.BreakHere();
            code(a);
            if (number >= kFirstLocalScript)
                localScripts.push_back(a.Finish());  // in number order, from 2048
            else
                PutScript(number, a);
        }
        if (!localScripts.empty()) PutRoomWithLocalScripts(localScripts);
        Outcome o;
        o.fatal = FatalText([&] {
            StartScript(1, 0, 0, 0, nullptr);
            for (int f = 0; f < p.frames; ++f) RunScripts();
        });
        UseInlineOpcodes(true);
        if (o.fatal != "<no fatal error>") o.errorPath = LastErrorPath();
        for (int n = 0; n < kNumSchedulerRegions; ++n) {
            std::vector<uint8_t> region(static_cast<size_t>(kSchedulerRegionBytes[n]));
            SaveSchedulerRegion(n, region.data());
            o.scheduler.push_back(region);
        }
        const ScriptRegisters& r = g_scriptRegisters;
        o.registers = {CurrentSlot(),
                       CurrentScriptPC(),
                       CurrentOpcode(),
                       NestedScriptDepth(),
                       TraceDepth(),
                       static_cast<int32_t>(r.pc),
                       static_cast<int32_t>(r.codeSize),
                       r.codeBase != nullptr,
                       GetStackDepth()};
        // The live part of the value stack: the entries above it are spare
        // copies that the inline loop writes at other times than the table.
        o.valueStack = TakeValueStack();
        for (int v = 0; v < kGlobals; ++v) o.globals.push_back(GetGlobalVar(v));
        for (int n = 1; n < testenv::kScriptCount; ++n) {
            const bool resident = GetRawGlobAddr(kGlobScript, n) != nullptr;
            o.globs.push_back(
                resident ? GetGlobAge(kGlobScript, n) * 2 + (ISGLOBCLEAN(kGlobScript, n) ? 1 : 0) : -1);
        }
        return o;
    }

    // Runs the program every way; the inline runs must end as the table
    // runs do, and the fatal report is the one expected (empty: none).
    void Check(const Program& p, const std::string& fatal = "") {
        for (bool fromFrame : {false, true}) {
            SCOPED_TRACE(std::string(p.name) + (fromFrame ? ", from a frame" : ", from outside"));
            const Outcome table = Run(p, false, fromFrame);
            const Outcome inlined = Run(p, true, fromFrame);
            EXPECT_EQ(inlined, table);
            const size_t prefixEnd = inlined.fatal.find("] ");
            const std::string message =
                prefixEnd == std::string::npos ? inlined.fatal : inlined.fatal.substr(prefixEnd + 2);
            // The expected report begins the message (where the PC differs).
            EXPECT_EQ(message.substr(0, fatal.empty() ? std::string::npos : fatal.size()),
                      fatal.empty() ? "<no fatal error>" : fatal);
        }
    }

    static int32_t Log() { return GetGlobalVar(testenv::kLogVar); }
};

// The start of a script that ends at once the first time it runs (global
// 56 counts) and runs the rest of its code from the second time on.
ScriptAssembler& SecondTime(ScriptAssembler& a) {
    static int label = 0;
    const std::string go = "second" + std::to_string(label++);
    a.PushVariable(Global(56)).JumpIfTrue(go).IncVariable(Global(56)).EndScript();
    return a.Label(go);
}

// Code that starts script n with the list, by the plain start.
std::function<void(ScriptAssembler&)> Starts(int n, std::initializer_list<int32_t> list = {}) {
    return [=](ScriptAssembler& a) { a.PushValue(n).PushList(list).StartScriptPlain(); };
}

TEST_F(ScriptStartTest, StartsRunTheStartedScriptAndResumeTheCallerAlike) {
    const Program programs[] = {
        {"start, end, resume",
         {{1,
           [](ScriptAssembler& a) {
               LogDigit(a, 1).PushValue(2).PushList({}).StartScriptPlain();
               LogDigit(a, 3).EndScript();
           }},
          {2, [](ScriptAssembler& a) { LogDigit(a, 2).EndScript(); }}}},
        {"every start form with arguments",
         {{1,
           [](ScriptAssembler& a) {
               a.PushValue(2).PushList({5, 6}).StartScript(testkit::kStartPlain);
               a.PushValue(3).PushList({7}).StartScript(testkit::kStartRecursive);
               a.PushValue(4).PushList({}).StartScript(testkit::kStartFreezeResistant);
               a.PushValue(5).PushList({8, 9, 10}).StartScript(testkit::kStartRecursiveFreezeResistant);
               a.PushValue(6).PushList({-1, INT32_MIN, INT32_MAX}).StartScriptRecursive();
               std::vector<int32_t> all;
               for (int i = 0; i < kNumScriptArgs; ++i) all.push_back(100 + i);
               a.PushValue(7).PushValue(3).PushList(all).StartScriptCycle(testkit::kStartPlain);
               a.PushValue(8).PushValue(0).PushList({1}).StartScriptCycle(
                   testkit::kStartRecursiveFreezeResistant);
               a.EndScript();
           }},
          // Each yields, so that its slot keeps what the start put in it.
          {2, [](ScriptAssembler& a) { a.BreakHere().EndScript(); }},
          {3, [](ScriptAssembler& a) { a.BreakHere().EndScript(); }},
          {4, [](ScriptAssembler& a) { a.BreakHere().EndScript(); }},
          {5, [](ScriptAssembler& a) { a.BreakHere().EndScript(); }},
          {6, [](ScriptAssembler& a) { a.BreakHere().EndScript(); }},
          {7, [](ScriptAssembler& a) { a.BreakHere().EndScript(); }},
          {8, [](ScriptAssembler& a) { a.BreakHere().EndScript(); }}},
         1},
        {"script 0 starts nothing",
         {{1,
           [](ScriptAssembler& a) {
               a.PushValue(0).PushList({4}).StartScriptPlain();
               LogDigit(a, 1).EndScript();
           }}}},
        {"a started script yields and its caller resumes",
         {{1,
           [](ScriptAssembler& a) {
               LogDigit(a, 1).PushValue(2).PushList({}).StartScriptPlain();
               LogDigit(a, 3).EndScript();
           }},
          {2,
           [](ScriptAssembler& a) {
               LogDigit(a, 2).BreakHere();
               LogDigit(a, 4).EndScript();
           }}}},
        {"a started script stops its caller",
         {{1,
           [](ScriptAssembler& a) {
               LogDigit(a, 1).PushValue(2).PushList({}).StartScriptPlain();
               LogDigit(a, 9).EndScript();
           }},
          {2, [](ScriptAssembler& a) { LogDigit(a, 2).PushValue(1).StopScript().EndScript(); }}}},
        {"a started script freezes its caller",
         {{1,
           [](ScriptAssembler& a) {
               LogDigit(a, 1).PushValue(2).PushList({}).StartScriptPlain();
               LogDigit(a, 9).EndScript();
           }},
          {2, [](ScriptAssembler& a) { LogDigit(a, 2).PushValue(1).FreezeScripts().EndScript(); }}}},
        {"a script starting itself stops itself first",
         {{1,
           [](ScriptAssembler& a) {
               LogDigit(a, 1).PushVariable(Global(40)).JumpIfTrue("done").IncVariable(Global(40));
               a.PushValue(1).PushList({}).StartScriptPlain();
               a.Label("done");
               LogDigit(a, 2).EndScript();
           }}}},
        {"three deep, each logging before and after its start",
         {{1,
           [](ScriptAssembler& a) {
               LogDigit(a, 1).PushValue(2).PushList({1}).StartScriptPlain();
               LogDigit(a, 6).EndScript();
           }},
          {2,
           [](ScriptAssembler& a) {
               LogDigit(a, 2).PushValue(3).PushList({2}).StartScript(testkit::kStartPlain);
               LogDigit(a, 5).EndScript();
           }},
          {3,
           [](ScriptAssembler& a) {
               LogDigit(a, 3).PushVariable(Local(0)).WriteVariable(Global(41));
               LogDigit(a, 4).EndScript();
           }}}},
        {"the end opcodes",
         {{1,
           [](ScriptAssembler& a) {
               a.PushValue(2).PushList({}).StartScriptPlain().PushValue(3).PushList({}).StartScriptPlain();
               LogDigit(a, 1).EndScriptAlt();
           }},
          {2, [](ScriptAssembler& a) { LogDigit(a, 2).EndScriptAlt(); }},
          {3, [](ScriptAssembler& a) { LogDigit(a, 3).Byte(189); }}}},
        {"a started script that owns an array ends through the table",
         {{1,
           [](ScriptAssembler& a) {
               a.PushValue(2).PushList({}).StartScriptPlain();
               LogDigit(a, 1).EndScript();
           }},
          {2,
           [](ScriptAssembler& a) {
               a.PushValue(10)
                   .DimArray(7, {Global(42)})
                   .PushVariable(Global(42))
                   .ArrayScriptOwned()
                   .EndScript();
           }}}},
        {"the code moves under the caller while the started script runs",
         {{1,
           [](ScriptAssembler& a) {
               for (int i = 0; i < 3; ++i)
                   a.PushValue(2).PushList({i}).StartScriptPlain().IncVariable(Global(43));
               a.EndScript();
           }},
          {2, [](ScriptAssembler& a) { a.PushValue(4).DimArray(7, {Global(44)}).EndScript(); }}}},
        {"a room-local script",
         {{1,
           [](ScriptAssembler& a) {
               a.PushValue(kFirstLocalScript).PushList({3}).StartScriptPlain();
               LogDigit(a, 1).EndScript();
           }},
          {kFirstLocalScript,
           [](ScriptAssembler& a) { a.PushVariable(Local(0)).WriteVariable(Global(45)).EndScript(); }}}},
        {"a start in a loop, the started script ending each time",
         {{1,
           [](ScriptAssembler& a) {
               a.PushValue(0).WriteVariable(Local(0)).Label("top");
               a.PushVariable(Local(0)).PushValue(50).Less().JumpIfFalse("done");
               a.PushValue(2).PushList({}).StartScriptPlain();
               a.PushVariable(Local(0)).PushValue(1).Add().WriteVariable(Local(0)).Jump("top");
               a.Label("done").EndScript();
           }},
          {2, [](ScriptAssembler& a) { a.IncVariable(Global(46)).EndScript(); }}}},
    };
    for (const Program& p : programs) Check(p);
}

// A caller that comes back from a started script goes on with the variable
// windows and the array row it left with only where nothing could have
// changed them: each program below changes them under the caller in
// another way and the caller reads them again after its start.
TEST_F(ScriptStartTest, ACallerComesBackToWhatTheStartedScriptChanged) {
    // Dimension selectors: 32-bit elements, bytes, the undim.
    constexpr int kDimLong = 6;
    constexpr int kDimBytes = 7;
    constexpr int kUndim = 204;
    constexpr int kRedimBytes = 4;
    // Caller: a[3] = 7 in an array of 10 of 32 bits, read inline (its row
    // kept), the start, the read again into global 52. An array dimmed
    // again in bytes where it was lies elsewhere in its row.
    // Script 2 is started once before, ending at once (global 56 tells it),
    // so that its glob is fetched after the last allocation and the start
    // under test takes only its common steps.
    const auto caller = [](std::function<void(ScriptAssembler&)> beforeStart) {
        return [=](ScriptAssembler& a) {
            a.PushValue(10).DimArray(kDimLong, {Global(50)});
            a.PushValue(3).PushValue(7).WriteArray(Global(50));
            a.PushValue(2).PushList({}).StartScriptPlain();
            a.PushValue(3).ReadArray(Global(50)).WriteVariable(Global(51));
            beforeStart(a);
            a.PushValue(3).ReadArray(Global(50)).WriteVariable(Global(52));
            a.PushVariable(Local(0)).WriteVariable(Global(53)).EndScript();
        };
    };
    const auto noMore = [](ScriptAssembler&) {};
    struct Case {
        Program program;
        std::string fatal;  // empty: none
    };
    const Case cases[] = {
        {{"the started script dims the caller's array again",
          {{1, caller([](ScriptAssembler& a) { a.PushValue(2).PushList({}).StartScriptPlain(); })},
           {2,
            [](ScriptAssembler& a) {
                SecondTime(a).DimArray(kUndim, {Global(50)}).PushValue(40).DimArray(kDimBytes, {Global(50)});
                a.PushValue(3).PushValue(9).WriteArray(Global(50)).EndScript();
            }}}},
         ""},
        {{"the started script re-dimensions the caller's array in bytes",
          {{1, caller([](ScriptAssembler& a) { a.PushValue(2).PushList({}).StartScriptPlain(); })},
           {2,
            [](ScriptAssembler& a) {
                SecondTime(a).PushValue(0).PushValue(43).RedimArray(kRedimBytes, {Global(50)});
                a.PushValue(3).PushValue(9).WriteArray(Global(50)).EndScript();
            }}}},
         ""},
        {{"the started script frees the caller's array",
          {{1, caller([](ScriptAssembler& a) { a.PushValue(2).PushList({}).StartScriptPlain(); })},
           {2, [](ScriptAssembler& a) { SecondTime(a).DimArray(kUndim, {Global(50)}).EndScript(); }}}},
         "Read from zeroed array pointer 50"},
        {{"two deep, the inner script dims the array again",
          {{1, caller([](ScriptAssembler& a) { a.PushValue(2).PushList({}).StartScriptPlain(); })},
           {2,
            [](ScriptAssembler& a) {
                SecondTime(a).PushValue(3).PushList({}).StartScriptPlain().EndScript();
            }},
           {3,
            [](ScriptAssembler& a) {
                a.DimArray(kUndim, {Global(50)}).PushValue(40).DimArray(kDimBytes, {Global(50)});
                a.PushValue(3).PushValue(4).WriteArray(Global(50)).EndScript();
            }}}},
         ""},
        // Script 3 dims the array and owns it, then yields; the caller's
        // second start of script 3 stops it, which frees the array, and the
        // new script 3 ends at once without a call of its own.
        {{"the start stops the script that owns the caller's array",
          {{1,
            [](ScriptAssembler& a) {
                a.PushValue(3).PushList({}).StartScriptPlain();
                a.PushValue(3).PushValue(7).WriteArray(Global(50));
                a.PushValue(3).ReadArray(Global(50)).WriteVariable(Global(51));
                a.PushValue(1).WriteVariable(Global(54));
                // A recursive start stops nothing: it only fetches the glob.
                a.PushValue(3).PushList({}).StartScriptRecursive();
                a.PushValue(3).PushList({}).StartScriptPlain();
                a.PushValue(3).ReadArray(Global(50)).WriteVariable(Global(52)).EndScript();
            }},
           {3,
            [](ScriptAssembler& a) {
                a.PushVariable(Global(54)).JumpIfTrue("quick");
                a.PushValue(10).DimArray(kDimLong, {Global(50)}).PushVariable(Global(50)).ArrayScriptOwned();
                a.BreakHere().EndScript();
                a.Label("quick").EndScript();
            }}}},
         "Missing array (1,50,1) reference"},
        {{"a quiet start and end, the caller's row and locals still good",
          {{1, caller([](ScriptAssembler& a) { a.PushValue(2).PushList({5}).StartScriptPlain(); })},
           {2,
            [](ScriptAssembler& a) {
                SecondTime(a)
                    .IncVariable(Global(55))
                    .PushVariable(Local(0))
                    .WriteVariable(Local(1))
                    .EndScript();
            }}}},
         ""},
        {{"the caller reads again without a second start",
          {{1, caller(noMore)}, {2, [](ScriptAssembler& a) { SecondTime(a).EndScript(); }}}},
         ""},
    };
    for (const Case& c : cases) Check(c.program, c.fatal);
}

// A start made again from the same place, with nothing called out of the
// loop since the first one, takes the first one's findings: each program
// below repeats starts in a loop and changes, between them, what such a
// repeat must still take anew (the arguments, the started script's locals
// and PC, the default cycle, the caller's place, the mode) or what must stop
// it from being a repeat (a table call that allocates and so ages the
// started script's glob, a started script that stays, a start from another
// caller at the same depth).
TEST_F(ScriptStartTest, RepeatedStartsRunAlike) {
    // while (local 0 < n) { body; local 0 += 1 }
    const auto loop = [](int n, std::function<void(ScriptAssembler&)> body) {
        return [=](ScriptAssembler& a) {
            a.PushValue(0).WriteVariable(Local(0)).Label("top");
            a.PushVariable(Local(0)).PushValue(n).Less().JumpIfFalse("done");
            body(a);
            a.PushVariable(Local(0)).PushValue(1).Add().WriteVariable(Local(0)).Jump("top");
            a.Label("done").EndScript();
        };
    };
    // global g += local l
    const auto sum = [](ScriptAssembler& a, int g, int l) {
        a.PushVariable(Global(g)).PushVariable(Local(l)).Add().WriteVariable(Global(g));
    };
    const Program programs[] = {
        {"arguments from the loop and none, the started script changing its locals",
         {{1, loop(6,
                   [](ScriptAssembler& a) {
                       a.PushValue(2).PushVariable(Local(0)).PushValue(1).StartScriptPlain();
                       a.PushValue(2).PushList({}).StartScriptPlain();
                       a.PushValue(2).PushVariable(Local(0)).PushValue(3).PushVariable(Local(0)).PushValue(3)
                           .StartScriptPlain();
                   })},
          {2,
           [&](ScriptAssembler& a) {
               sum(a, 60, 0);
               sum(a, 61, 2);
               sum(a, 62, 5);
               a.PushValue(7).WriteVariable(Local(5)).PushValue(9).WriteVariable(Local(0)).EndScript();
           }}}},
        {"the default cycle changing between starts",
         {{1, loop(4,
                   [](ScriptAssembler& a) {
                       a.PushVariable(Local(0)).PushValue(2).Add().WriteVariable(Global(kVarDefaultCycle));
                       a.PushValue(2).PushValue(0).PushList({}).StartScriptCycle();
                   })},
          {2, [](ScriptAssembler& a) { a.IncVariable(Global(60)).EndScript(); }}},
         1},
        // The last start at the first place yields, so that its slot keeps
        // what that start wrote (both starts are recursive: the second one
        // stops nothing).
        {"two places and two modes, the started script starting another each time",
         {{1, loop(4,
                   [](ScriptAssembler& a) {
                       a.PushValue(2).PushVariable(Local(0)).PushValue(1).StartScript(testkit::kStartRecursive);
                       LogDigit(a, 1);
                       a.PushValue(2).PushList({9}).StartScript(testkit::kStartRecursiveFreezeResistant);
                       LogDigit(a, 2);
                   })},
          {2,
           [](ScriptAssembler& a) {
               a.PushVariable(Local(0)).PushValue(3).Equal().JumpIfFalse("on").BreakHere().Label("on");
               a.PushValue(3).PushVariable(Global(60)).PushValue(1).StartScriptPlain();
               a.IncVariable(Global(60)).EndScript();
           }},
          {3, [&](ScriptAssembler& a) { sum(a, 61, 0); a.EndScript(); }}}},
        {"a table call that allocates between starts, a started script that stays",
         {{1, loop(5,
                   [](ScriptAssembler& a) {
                       a.PushValue(2).PushList({}).StartScript(testkit::kStartRecursive);
                       a.PushVariable(Local(0)).PushValue(2).Equal().JumpIfFalse("skip");
                       a.PushValue(4).DimArray(7, {Global(63)});
                       a.Label("skip");
                   })},
          {2,
           [](ScriptAssembler& a) {
               a.IncVariable(Global(60)).PushVariable(Global(60)).PushValue(3).Equal().JumpIfFalse("end");
               a.BreakHere();
               a.Label("end").EndScript();
           }}}},
        {"the started script starts another only on some of its runs",
         {{1, loop(4,
                   [](ScriptAssembler& a) {
                       a.PushValue(2).PushVariable(Local(0)).PushValue(1).StartScriptPlain();
                   })},
          {2,
           [](ScriptAssembler& a) {
               a.PushVariable(Local(0)).PushValue(2).Mod().JumpIfTrue("end");
               a.PushValue(3).PushList({}).StartScriptPlain();
               a.Label("end").EndScript();
           }},
          {3, [](ScriptAssembler& a) { a.IncVariable(Global(60)).EndScript(); }}}},
        {"two callers at the same depth start the same script",
         {{1, loop(4,
                   [](ScriptAssembler& a) {
                       a.PushValue(2).PushList({}).StartScriptPlain();
                       a.PushValue(3).PushList({}).StartScriptPlain();
                   })},
          {2, [](ScriptAssembler& a) { a.PushValue(4).PushList({2}).StartScriptPlain().EndScript(); }},
          {3,
           [](ScriptAssembler& a) {
               a.PushValue(4).PushList({3}).StartScriptPlain();
               LogDigit(a, 3).EndScript();
           }},
          {4,
           [&](ScriptAssembler& a) {
               sum(a, 60, 0);
               LogDigit(a, 4).EndScript();
           }}}},
        // Room-local scripts share their room's code: the second one, in the
        // slot the first had, is another caller all the same.
        {"two room-local scripts in one slot start the same script",
         {{1,
           [](ScriptAssembler& a) {
               a.PushValue(2).PushList({}).StartScriptPlain();
               a.PushValue(kFirstLocalScript).PushList({}).StartScriptPlain();
               a.PushValue(kFirstLocalScript + 1).PushList({}).StartScriptPlain();
               LogDigit(a, 9).EndScript();
           }},
          {2, [](ScriptAssembler& a) { a.IncVariable(Global(60)).EndScript(); }},
          {kFirstLocalScript,
           [](ScriptAssembler& a) { LogDigit(a.PushValue(2).PushList({}).StartScriptPlain(), 1).EndScript(); }},
          {kFirstLocalScript + 1,
           [](ScriptAssembler& a) { LogDigit(a.PushValue(2).PushList({}).StartScriptPlain(), 2).EndScript(); }}}},
        // The last repeat's script stays; a recursive start after the loop
        // must find its slot taken.
        {"a repeated start's script stays and another starts beside it",
         {{1,
           [&](ScriptAssembler& a) {
               loop(3, [](ScriptAssembler& b) {
                   b.PushValue(2).PushVariable(Local(0)).PushValue(1).StartScriptPlain();
               })(a);
           }},
          {2,
           [](ScriptAssembler& a) {
               a.PushVariable(Local(0)).PushValue(2).Equal().JumpIfFalse("end").BreakHere();
               a.PushValue(3).PushList({}).StartScriptRecursive();
               a.Label("end").EndScript();
           }},
          {3, [](ScriptAssembler& a) { a.PushValue(2).PushList({7}).StartScriptRecursive().EndScript(); }}},
         1},
    };
    for (const Program& p : programs) Check(p);
}

TEST_F(ScriptStartTest, StartsThatFailReportAlike) {
    const auto startWith = [](std::function<void(ScriptAssembler&)> pushes) {
        return Scripts{{1, [=](ScriptAssembler& a) {
                            pushes(a);
                            a.StartScriptPlain().EndScript();
                        }}};
    };
    Check({"a list longer than the arguments", startWith([](ScriptAssembler& a) {
               std::vector<int32_t> list(kNumScriptArgs + 1, 1);
               a.PushValue(2).PushList(list);
           })},
          "Too many items in stack list");
    Check({"the start last in the code runs off its end",
           {{1, [](ScriptAssembler& a) { a.PushValue(2).PushList({}).StartScript(testkit::kStartPlain); }},
            {2, [](ScriptAssembler& a) { LogDigit(a, 2).EndScript(); }}}},
          "Script PC");
    Check({"a negative count", startWith([](ScriptAssembler& a) { a.PushValue(2).PushValue(-1); })},
          "Negative count in stack list");
    Check(
        {"a list deeper than the stack", startWith([](ScriptAssembler& a) { a.PushValue(5).PushValue(3); })},
        "Value stack underflow");
    Check({"no number under the list", startWith([](ScriptAssembler& a) { a.PushValue(0); })},
          "Value stack underflow");
    Check({"a script that is not there", startWith([](ScriptAssembler& a) { a.PushValue(30).PushList({}); })},
          "script 30 undefined");
    Check({"division by zero three deep",
           {{1, Starts(2)},
            {2, Starts(3)},
            {3, [](ScriptAssembler& a) { a.PushValue(1).PushValue(0).Div(); }}}},
          "Divide by zero");
    Check({"an end with a cutscene begun",
           {{1, Starts(2)}, {2, [](ScriptAssembler& a) { a.PushList({}).BeginCutscene().EndScript(); }}}},
          "Script 2 ending with active cutscene/override");
    Check({"recursive starts past the nesting limit",
           {{1, Starts(3)},
            {3,
             [](ScriptAssembler& a) {
                 a.IncVariable(Global(41)).PushValue(3).PushList({}).StartScriptRecursive().EndScript();
             }}}},
          "Too many nested scripts");
    Check({"every slot taken",
           {{1,
             [](ScriptAssembler& a) {
                 a.Label("top").PushValue(2).PushList({}).StartScriptRecursive().Jump("top");
             }},
            {2, [](ScriptAssembler& a) { a.BreakHere().EndScript(); }}}},
          "Too many scripts running, 80 max");
}

}  // namespace
