// The kludge opcode: the plug-in command, the math commands and the list
// checks on the script machine alone; then the statement form in a running
// game, under each build: every command it defines, with its effect on the
// world, the screen, the input and the store.
#include "commands/ops_kludge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commands/math_helpers.h"
#include "core/error_report.h"
#include "devices/input.h"
#include "gfx/room_redraw.h"
#include "gfx/sprite_tables.h"
#include "gfx/virtual_screens.h"
#include "gfx/wiz_draw.h"
#include "net/net_play.h"
#include "script/arrays.h"
#include "script/plugin_host.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/room.h"
#include "system/setting_keys.h"
#include "testkit/fatal_text.h"
#include "testkit/net_hub.h"
#include "tests/script/script_machine_env.h"
#include "tests/world/builder_game_test.h"
#include "world/actors.h"
#include "world/aux_frames.h"
#include "world/object_state.h"
#include "world/room_change.h"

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
    g_calls.push_back({block, command, count, std::vector<int32_t>(arguments, arguments + std::max(0, count))});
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
        AttachPlugin({});
        ScriptMachineTest::TearDown();
    }

    static void AttachRecorder() {
        AttachPlugin({.library = &g_block, .block = &g_block, .dispatch = RecordDispatch});
    }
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

    // The command alone: command 0 and count -1, told from a list (2001, 0).
    EXPECT_EQ(Kludge({2001}, true), std::vector<int32_t>({1}));
    EXPECT_EQ(Kludge({2001, 0}, true), std::vector<int32_t>({1}));
    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(g_calls[1].command, 0);
    EXPECT_EQ(g_calls[1].count, -1);
    EXPECT_EQ(g_calls[2].command, 0);
    EXPECT_EQ(g_calls[2].count, 0);

    // The longest list: 27 arguments after the command.
    std::vector<int32_t> longest{2001, 7};
    for (int i = 0; i < 27; ++i) longest.push_back(100 + i);
    EXPECT_EQ(Kludge(longest, true), std::vector<int32_t>({8}));
    ASSERT_EQ(g_calls.size(), 4u);
    EXPECT_EQ(g_calls[3].count, 27);
    EXPECT_EQ(g_calls[3].arguments.back(), 126);
}

TEST_F(OpsKludgeTest, UserCodeCommandAnswersZeroWithoutAPlugin) {
    EXPECT_EQ(Kludge({2001, 1003, 5}, true), std::vector<int32_t>({0}));
    // A plug-in without the command entry answers the same.
    AttachPlugin({.library = &g_block});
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

namespace {

using testkit::GameBuilder;
using testkit::ScriptAssembler;

constexpr const char* kBase = "kludgegame";
constexpr int kActor = 3;

class KludgeOpcodesTest : public BuilderGameTest {
protected:
    KludgeOpcodesTest() : BuilderGameTest("kludgeops") {}

    void Start(BuildId build) {
        Reset();
        SelectBuild(build);
        ForgetKludgeSettings();
        GameBuilder g(kBase, folder);
        g.AddRoom(1, "hall");
        ScriptAssembler boot;
        boot.EndScript();
        g.AddScript(1, boot.Finish());
        StartGame(g, kBase, 2 << 20);
        EnterRoom(1, 0, 0);
    }

    static void Kludge(const std::vector<int32_t>& list) {
        ScriptAssembler a;
        a.PushList(list).Kludge();
        RunCode(a);
        EXPECT_EQ(GetStackDepth(), 0);
    }
    static std::string KludgeFatal(const std::vector<int32_t>& list) {
        return testkit::FatalMessage([&] { Kludge(list); });
    }
    static int32_t KludgeFunction(const std::vector<int32_t>& list) {
        ScriptAssembler a;
        a.PushList(list).KludgeFunction();
        RunCode(a);
        return GetStackDepth() == 1 ? PopValue() : -12345;
    }
};

TEST_F(KludgeOpcodesTest, StatementCommandsUnderEachBuild) {
    for (BuildId build : kAllBuilds) {
        const BuildProfile& p = ProfileFor(build);
        SCOPED_TRACE(p.name);
        Start(build);

        // 1: the screen run-length command (its own suite tests it whole),
        // inert where the build has none.
        if (p.hasScreenRunLength) {
            const int32_t array = KludgeFunction({1, 0, 0, 10, 10});
            EXPECT_TRUE(IsArrayHandle(array));
            Kludge({1, array, 20, 0, 30, 10});
        } else {
            Kludge({1, 0, 0, 10, 10, 0});
            EXPECT_EQ(KludgeFunction({1, 0, 0, 10, 10}), 1);
        }

        Kludge({10});
        EXPECT_STREQ(LastReportText(), "Preload KLUDGE not working.  Use command.");

        // 20 queues the actor's pending aux rectangle for erasing, 26 resets it.
        MutableActorRecord(kActor).aux = AuxState{1, 10, 20, 30, 40};
        Kludge({20, kActor});
        ASSERT_EQ(AuxEraseQueueCount(), 1);
        EXPECT_EQ(GetAuxEraseRow(0).actor, kActor);
        EXPECT_EQ(GetAuxEraseRow(0).bottom, 40);
        Kludge({26, kActor});
        const AuxState& aux = GetActorRecord(kActor).aux;
        EXPECT_EQ(std::vector<int32_t>({aux.left, aux.top, aux.right, aux.bottom}),
                  std::vector<int32_t>({0, -1, 0, -2}));
        for (int command : {20, 26, 1969}) {
            for (int actor : {0, 62, -1}) {
                EXPECT_EQ(KludgeFatal({command, actor, 1}),
                          "Actor " + std::to_string(actor) + " out of range (min 1, max 61)");
            }
        }

        Kludge({21});
        EXPECT_TRUE(IsObjectDrawingOff());
        Kludge({22});
        EXPECT_FALSE(IsObjectDrawingOff());

        // 23: text mask cleared, full redraw, every actor drawn again.
        ASSERT_GE(ZPlaneCount(), 1);
        GetGlobAddr(kGlobBuffer, kTextMaskBuffer)[ZPlaneOffset(0) + 5] = 0xFF;
        ClearFullRedraw();
        MutableActorRecord(kActor).redraw = 0;
        Kludge({23});
        EXPECT_EQ(GetGlobAddr(kGlobBuffer, kTextMaskBuffer)[ZPlaneOffset(0) + 5], 0);
        EXPECT_TRUE(IsFullRedraw());
        EXPECT_NE(GetActorRecord(kActor).redraw, 0);

        Kludge({24});
        EXPECT_TRUE(IsActorDrawingStopped());
        Kludge({25});
        EXPECT_FALSE(IsActorDrawingStopped());

        // 27: each argument goes into the key buffer.
        while (KeyBufferHasKeys()) KeyBufferPop();
        Kludge({27, 'a', 'b', 13});
        EXPECT_EQ(KeyBufferPop(), 13);
        EXPECT_EQ(KeyBufferPop(), 'b');
        EXPECT_EQ(KeyBufferPop(), 'a');
        EXPECT_FALSE(KeyBufferHasKeys());

        Rect clip{};
        Kludge({42, 5, 6, 300, 200});
        ASSERT_TRUE(GetWizClipRect(&clip));
        EXPECT_EQ(std::vector<int32_t>({clip.left, clip.top, clip.right, clip.bottom}),
                  std::vector<int32_t>({5, 6, 300, 200}));
        Kludge({43});
        EXPECT_FALSE(GetWizClipRect(&clip));

        // 714 moves a glob off the heap and back; the function form asks.
        ASSERT_NE(GetGlobAddr(kGlobScript, 1), nullptr);
        Kludge({714, kGlobScript, 1, 1});
        EXPECT_TRUE(ISGLOBOFFHEAP(kGlobScript, 1));
        EXPECT_EQ(KludgeFunction({714, kGlobScript, 1}), 1);
        Kludge({714, kGlobScript, 1, 0});
        EXPECT_FALSE(ISGLOBOFFHEAP(kGlobScript, 1));
        EXPECT_EQ(KludgeFunction({714, kGlobScript, 1}), 0);

        // 1942 belongs to the sprites; the older builds have none.
        Kludge({1942, 5, 1});
        if (p.hasSprites) {
            EXPECT_EQ(GetSpriteDrawToBackground(5), 1);
            Kludge({1942, 5, 0});
            EXPECT_EQ(GetSpriteDrawToBackground(5), 0);
            EXPECT_THAT(KludgeFatal({1942, 0, 1}), testing::HasSubstr("Invalid sprite 0"));
        }

        Kludge({1969, kActor, 0x00050000});
        EXPECT_EQ(GetActorUserConditions(kActor), KludgeFunction({1969, kActor}));
        EXPECT_EQ(GetActorUserConditions(kActor), 0x00050000u);
        EXPECT_EQ(testkit::FatalMessage([] {
                      KludgeFunction({1969, 0});
                  }),
                  "Actor 0 out of range (min 1, max 61)");  // the function form checks too

        // 1975: every strip of screen 0 dirty from its top to its bottom.
        const VirtualScreen& screen = GetVirtualScreen(0);
        SetAllStripBounds(0, static_cast<int>(screen.height), 0);
        Kludge({1975});
        for (int s = 0; s < kNumStrips; ++s) {
            EXPECT_EQ(screen.dirtyTop[s], 0u) << s;
            EXPECT_EQ(screen.dirtyBottom[s], screen.height) << s;
        }

        EXPECT_EQ(KludgeFatal({1997}), "Sprite kludge commands disabled");
        EXPECT_EQ(testkit::FatalMessage([] { KludgeFunction({1997}); }), "Sprite kludge commands disabled");

        // 2001 without a plug-in: nothing happens.
        Kludge({2001, 1003, 5, 0});
    }
}

// The text of a character array, up to its first zero.
std::string ArrayString(int32_t handle) {
    int64_t size = 0;
    const uint8_t* bytes = ArrayElementBytes(handle, &size);
    if (!bytes) return "<no array>";
    return std::string(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes), size_t(size)));
}

TEST_F(KludgeOpcodesTest, NetworkCommandsUnderEachBuild) {
    testkit::NetHub& hub = testkit::NetHub::Get();
    const int32_t netCommands[] = {1493, 1494, 1495, 1496, 1497, 1498, 1499, 1500, 1501, 1502, 1503, 1504, 1505, 1506, 1507, 1508, 1510};
    constexpr int kTextVar = 250;
    for (BuildId build : kAllBuilds) {
        const BuildProfile& p = ProfileFor(build);
        SCOPED_TRACE(p.name);
        hub.Reset();
        hub.HostSession(NetApplicationId(), "alpha", {"Ann"});
        // The companion is there for every build: only brelt90r uses it.
        ASSERT_EQ(AttachNetCompanion(hub.Table()), 1);
        Start(build);
        EXPECT_EQ(GetGlobalVar(kVarNetworkAvailable), p.hasNetworkPlay ? 1 : 0);
        // The statement form does nothing.
        for (int32_t command : netCommands) Kludge({command, 1});
        EXPECT_EQ(Net().providerCount, 0);
        EXPECT_EQ(Net().session, nullptr);
        if (!p.hasNetworkPlay) {
            for (int32_t command : netCommands) EXPECT_EQ(KludgeFunction({command, 1}), -12345) << command;
            // The message commands do nothing in either form (1509 would
            // report its bad array handle).
            for (int32_t command : {1492, 1509}) {
                Kludge({command, 1, 0, 1, 1, 2});
                EXPECT_EQ(KludgeFunction({command, 1, 0, 1, 1, 2}), -12345) << command;
            }
            PN_DeinitNetSubSystem();
            continue;
        }
        // Headless, every wizard dialog is cancelled.
        for (int32_t wizard : {1493, 1494, 1495, 1496}) EXPECT_EQ(KludgeFunction({wizard}), 0) << wizard;
        EXPECT_EQ(Net().session, nullptr);
        // Numbers count from 1; a bad number answers 0 or an empty text.
        EXPECT_EQ(KludgeFunction({1497}), 1);
        EXPECT_EQ(ArrayString(KludgeFunction({1498, 1})), "Loopback 1.0");
        EXPECT_EQ(ArrayString(GetGlobalVar(0)), "Loopback 1.0");
        for (int32_t bad : {0, 2, -1}) {
            EXPECT_EQ(ArrayString(KludgeFunction({1498, bad})), "") << bad;
            EXPECT_EQ(KludgeFunction({1499, bad}), 0) << bad;
        }
        EXPECT_EQ(Net().session, nullptr);
        EXPECT_EQ(KludgeFunction({1499, 1}), 1);
        EXPECT_EQ(KludgeFunction({1501}), 1);
        EXPECT_EQ(ArrayString(KludgeFunction({1502, 1})), "alpha");
        EXPECT_EQ(ArrayString(KludgeFunction({1502, 2})), "");
        EXPECT_EQ(KludgeFunction({1504, 2}), 0);
        EXPECT_EQ(KludgeFunction({1504, 0}), 0);
        EXPECT_EQ(KludgeFunction({1504, 1}), 1);
        StringToArray(kTextVar, "Bob");
        EXPECT_EQ(KludgeFunction({1506, GetGlobalVar(kTextVar)}), 1);
        const testkit::HubSession* alpha = hub.FindSession("alpha");
        ASSERT_NE(alpha, nullptr);
        ASSERT_EQ(alpha->players.size(), 2u);
        EXPECT_EQ(alpha->players[1].name, "Bob");
        EXPECT_EQ(KludgeFunction({1510}), alpha->players[1].id);
        EXPECT_EQ(KludgeFunction({1508}), 0);
        EXPECT_EQ(KludgeFunction({1507}), 1);
        EXPECT_EQ(hub.FindSession("alpha")->players.size(), 1u);
        EXPECT_EQ(KludgeFunction({1505}), 1);
        // A text of 200 characters in an array: the first 127 name the session.
        StringToArray(kTextVar, std::string(200, 'b').c_str());
        EXPECT_EQ(KludgeFunction({1503, GetGlobalVar(kTextVar)}), 1);
        EXPECT_NE(hub.FindSession(std::string(127, 'b')), nullptr);
        EXPECT_EQ(KludgeFunction({1505}), 1);
        // A value that is no array gets the array layer's report.
        const std::string report = testkit::FatalMessage([] {
            char text[128];
            ArrayToCString(5, text, 127);
        });
        EXPECT_FALSE(report.empty());
        EXPECT_EQ(testkit::FatalMessage([] { KludgeFunction({1506, 5}); }), report);
        Start(build);
        EXPECT_EQ(KludgeFunction({1500}), 1);
        EXPECT_EQ(Net().session, nullptr);
        PN_DeinitNetSubSystem();
        EXPECT_EQ(hub.liveObjects, 0);
    }
}

TEST_F(KludgeOpcodesTest, OffHeapCommandObeysTheSettingReadOnce) {
    Start(BuildId::k99r);
    PutIniInt("DisableOffHeapGlobs", 1);
    Kludge({714, kGlobScript, 1, 1});
    EXPECT_FALSE(ISGLOBOFFHEAP(kGlobScript, 1));
    // The setting was read at the first command and is kept.
    PutIniInt("DisableOffHeapGlobs", 0);
    Kludge({714, kGlobScript, 1, 1});
    EXPECT_FALSE(ISGLOBOFFHEAP(kGlobScript, 1));
}

}  // namespace
