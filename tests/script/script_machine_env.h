// Shared set-up of the scheduler and opcode tests: the variable and array
// state of ScriptStateTest (its heap moves every block on each allocation,
// so code moves under running scripts all the time), a script glob type,
// and a way to put assembled scripts straight into the store.
//
// Opcodes of families that are not built yet are replaced, where a test
// needs them, by small handlers that call the scheduler directly.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "script/opcode_table.h"
#include "script/scheduler.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/globs.h"
#include "store/room.h"
#include "testkit/fatal_text.h"
#include "testkit/script_assembler.h"
#include "tests/script/array_test_env.h"

namespace testenv {

inline constexpr int kScriptCount = 64;
// Global variable that scripts append decimal digits to, to show their order.
inline constexpr int kLogVar = 150;

// Code that a test writes into an assembler.
using ScriptCode = std::function<void(testkit::ScriptAssembler&)>;

// Puts the script-control stand-ins (below) in the opcode table.
inline void InstallScriptControlStandIns();

class ScriptMachineTest : public ScriptStateTest {
protected:
    void SetUp() override {
        ScriptStateTest::SetUp();
        RegisterGlobType(kGlobScript, kScriptCount);
        RegisterGlobType(kGlobRoom, 10);
        RegisterGlobType(kGlobTemp, GetGlobType(kGlobTemp).fixedCount);
        SetGlobalVar(kVarDefaultCycle, 1);
        SetGlobalVar(kVarScriptPasses, 1);
    }
    void TearDown() override {
        ResetRoomState();
        ScriptStateTest::TearDown();
    }

    // Script glob n: the 8-byte "SCRP" header, then the code.
    static void PutScript(int n, const testkit::Bytes& code) {
        const auto size = static_cast<uint32_t>(code.size() + 8);
        uint8_t* p = AllocateGlob(kGlobScript, n, static_cast<int32_t>(size));
        std::memcpy(p, "SCRP", 4);
        WriteBigEndianLong(p + 4, size);
        std::memcpy(p + 8, code.data(), code.size());
    }
    static void PutScript(int n, const testkit::ScriptAssembler& a) { PutScript(n, a.Finish()); }

    // Room 1, current, of a "ROOM" block holding one "LSCR" at offset 8 (the
    // script number byte, then the code at 9) as the first of `count` local
    // scripts: local script 2048.
    static void PutRoomWithLocalScript(const testkit::Bytes& body, int count = 1) {
        PutRoomWithLocalScripts({body}, count);
    }
    // The same with one "LSCR" after the other, local scripts 2048 on, in a
    // table of count entries (all of them by default).
    static void PutRoomWithLocalScripts(const std::vector<testkit::Bytes>& bodies, int count = -1) {
        uint32_t roomSize = 8;
        for (const testkit::Bytes& body : bodies) roomSize += static_cast<uint32_t>(9 + body.size());
        uint8_t* room = AllocateGlob(kGlobRoom, 1, static_cast<int32_t>(roomSize));
        std::memcpy(room, "ROOM", 4);
        WriteBigEndianLong(room + 4, roomSize);
        std::vector<uint32_t> blocks;
        uint32_t at = 8;
        for (size_t i = 0; i < bodies.size(); ++i) {
            const auto lscrSize = static_cast<uint32_t>(9 + bodies[i].size());
            std::memcpy(room + at, "LSCR", 4);
            WriteBigEndianLong(room + at + 4, lscrSize);
            room[at + 8] = static_cast<uint8_t>(i);
            std::memcpy(room + at + 9, bodies[i].data(), bodies[i].size());
            blocks.push_back(at);
            at += lscrSize;
        }
        SetCurrentRoom(1);
        SetLocalScriptCount(count < 0 ? static_cast<int>(bodies.size()) : count);
        for (size_t i = 0; i < blocks.size(); ++i)
            SetLocalScriptEntry(static_cast<int>(i), static_cast<int32_t>(blocks[i]), 9);
    }

    // Puts the code (an end-script is appended) in script 1 and starts it
    // at once.
    static void StartAsScript1(testkit::ScriptAssembler a) {
        a.EndScript();
        PutScript(1, a);
        StartScript(1, 0, 0, 0, nullptr);
    }
    // Pops the whole value stack, bottom first.
    static std::vector<int32_t> TakeValueStack() {
        std::vector<int32_t> stack(static_cast<size_t>(GetStackDepth()));
        for (size_t i = stack.size(); i-- > 0;) stack[i] = PopValue();
        return stack;
    }
    // Runs the code (an end-script is appended) as script 1 at once and
    // returns what it left on the value stack, bottom first.
    static std::vector<int32_t> Run(testkit::ScriptAssembler a) {
        StartAsScript1(std::move(a));
        return TakeValueStack();
    }
    static std::vector<int32_t> Run(const ScriptCode& code) {
        testkit::ScriptAssembler a;
        code(a);
        return Run(std::move(a));
    }
    // The fatal message of running the code.
    static std::string RunFatal(testkit::ScriptAssembler a) {
        return testkit::FatalMessage([&] { Run(std::move(a)); });
    }
    static std::string RunFatal(const ScriptCode& code) {
        return testkit::FatalMessage([&] { Run(code); });
    }
    // The same, and the machine is ready again afterwards: the scheduler,
    // the stand-ins and the stacks are cleared.
    static std::string RunFatalAndRecover(const ScriptCode& code) {
        std::string text = testkit::FatalMessage([&] { Run(code); });
        ResetScheduler();
        InstallScriptControlStandIns();
        ResetScriptStacks();
        return text;
    }

    static int32_t Log() { return GetGlobalVar(kLogVar); }
    // Code that appends digit d to the log variable.
    static testkit::ScriptAssembler& LogDigit(testkit::ScriptAssembler& a, int d) {
        return a.PushVariable(testkit::Global(kLogVar)).PushByte(10).Mul().PushByte(d).Add().WriteVariable(
            testkit::Global(kLogVar));
    }
};

// Stand-ins for opcodes of the script-control family, calling the scheduler
// the way those opcodes do.
inline void TestEndScript() { EndCurrentScript(); }
inline void TestBreak() { YieldScript(); }
inline void TestSleepJiffies() {
    const int32_t n = PopValue();
    ScriptSlot& s = MutableScriptSlot(CurrentSlot());
    s.sleep = n;
    s.state = kSlotSleeping;
    YieldScript();
}
// Stack: number, counted argument list. Starts recursively when local 24
// of the starter is non-zero.
inline void TestStartScript() {
    int32_t args[kNumScriptArgs];
    PopList(args, kNumScriptArgs);
    const int32_t number = PopValue();
    StartScript(number, 0, ScriptLocals(CurrentSlot())[24], 0, args);
}
inline void TestStopScript() { StopScript(PopValue()); }
inline void TestFreezeScripts() { FreezeScripts(PopValue()); }

inline void InstallScriptControlStandIns() {
    OpcodeTable[102] = TestEndScript;
    OpcodeTable[108] = TestBreak;
    OpcodeTable[176] = TestSleepJiffies;
    OpcodeTable[95] = TestStartScript;
    OpcodeTable[124] = TestStopScript;
    OpcodeTable[106] = TestFreezeScripts;
    OpcodeTable[104] = BeginCutscene;
    OpcodeTable[103] = EndCutscene;
    OpcodeTable[149] = BeginOverride;
    OpcodeTable[150] = EndOverride;
}

}  // namespace testenv
