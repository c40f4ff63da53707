#include "script/ops_kludge.h"

#include <gtest/gtest.h>

#include <vector>

#include "script/math_helpers.h"
#include "script/plugin_host.h"
#include "tests/script/script_machine_env.h"

namespace {

using testkit::ScriptAssembler;

// What the plug-in's command entry was called with.
struct DispatchCall {
    void* block;
    int32_t command;
    int32_t count;
    std::vector<int32_t> arguments;
};
std::vector<DispatchCall> g_calls;
int g_block;

int32_t RecordDispatch(void* block, int32_t command, int32_t count, int32_t* arguments) {
    g_calls.push_back({block, command, count, std::vector<int32_t>(arguments, arguments + count)});
    return command + 1;
}

class OpsKludgeTest : public testenv::ScriptMachineTest {
protected:
    void SetUp() override {
        ScriptMachineTest::SetUp();
        testenv::InstallScriptControlStandIns();
        g_calls.clear();
    }
    void TearDown() override {
        AttachUserCode({});
        ScriptMachineTest::TearDown();
    }

    static void AttachRecorder() { AttachUserCode({&g_block, &g_block, RecordDispatch}); }
    // The statement form (201) or the function form (200) with the list.
    static std::vector<int32_t> Kludge(const std::vector<int32_t>& list, bool function = false) {
        ScriptAssembler a;
        a.PushList(list);
        if (function)
            a.KludgeFunction();
        else
            a.Kludge();
        return Run(a);
    }
};

TEST_F(OpsKludgeTest, UserCodeCommandGoesToThePluginWithTheArgumentsAfterIt) {
    AttachRecorder();
    EXPECT_TRUE(Kludge({2001, 1003, 5, 0}).empty());  // the statement form drops the answer
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].block, &g_block);
    EXPECT_EQ(g_calls[0].command, 1003);
    EXPECT_EQ(g_calls[0].count, 2);
    EXPECT_EQ(g_calls[0].arguments, std::vector<int32_t>({5, 0}));

    // The command alone: command 0 and no arguments, never a count of -1.
    EXPECT_EQ(Kludge({2001}, true), std::vector<int32_t>({1}));
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[1].command, 0);
    EXPECT_EQ(g_calls[1].count, 0);

    // The longest list: 27 arguments after the command.
    std::vector<int32_t> longest{2001, 7};
    for (int i = 0; i < 27; ++i) longest.push_back(100 + i);
    EXPECT_EQ(Kludge(longest, true), std::vector<int32_t>({8}));
    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(g_calls[2].count, 27);
    EXPECT_EQ(g_calls[2].arguments.back(), 126);
}

TEST_F(OpsKludgeTest, UserCodeCommandAnswersZeroWithoutAPlugin) {
    EXPECT_EQ(Kludge({2001, 1003, 5}, true), std::vector<int32_t>({0}));
    // A plug-in without the command entry answers the same.
    AttachUserCode({&g_block, nullptr, nullptr});
    EXPECT_EQ(Kludge({2001, 1003, 5}, true), std::vector<int32_t>({0}));
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(OpsKludgeTest, MathCommandsEqualTheMathHelpers) {
    struct Case {
        std::vector<int32_t> list;
        int32_t expected;
    } cases[] = {
        {{1001, 30}, IntSin(30)},
        {{1001, -450}, IntSin(-450)},
        {{1002, 60}, IntCos(60)},
        {{1002, 2147483647}, IntCos(2147483647)},
        {{1003, 1000000}, IntSqrt(1000000)},
        {{1003, -4}, IntSqrt(-4)},
        {{1004, 3, 4, -9, 20}, IntDistance(3, 4, -9, 20)},
        {{1004, 0, 0, 60000, 60000}, IntDistance(0, 0, 60000, 60000)},
        {{1005, -7, 3}, IntAtan2Degrees(-7, 3)},
        {{1005, 0, 0}, IntAtan2Degrees(0, 0)},
        {{1006, 10, 10, 10, -40}, IntAngleBetween(10, 10, 10, -40)},
        {{1006}, IntAngleBetween(0, 0, 0, 0)},  // missing arguments read as 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list[0]);
        EXPECT_EQ(Kludge(c.list, true), std::vector<int32_t>({c.expected}));
    }
}

TEST_F(OpsKludgeTest, UndefinedCommandsDoNothingAndPushNothing) {
    // Function form: commands it does not define, statement-only ones
    // among them, leave the stack as it was.
    for (int32_t command : {0, 2, 21, 999, 1942, 3000, -1}) {
        SCOPED_TRACE(command);
        ScriptAssembler a;
        a.PushByte(9).PushList({command, 4, 5}).KludgeFunction();
        EXPECT_EQ(Run(a), std::vector<int32_t>({9}));
    }
    // Statement form: a command it does not define, a function-only one.
    for (int32_t command : {0, 999, 1003, -1}) {
        SCOPED_TRACE(command);
        EXPECT_TRUE(Kludge({command, 4, 5}).empty());
    }
    EXPECT_TRUE(Kludge({}).empty());
}

TEST_F(OpsKludgeTest, ListsOverTwentyNineValuesAreRefused) {
    std::vector<int32_t> list(30, 1001);
    EXPECT_EQ(RunFatalAndRecover([&](ScriptAssembler& a) { a.PushList(list).Kludge(); }),
              "Too many items in stack list");
    list.pop_back();
    EXPECT_EQ(Kludge(list, true), std::vector<int32_t>({IntSin(1001)}));
}

}  // namespace
