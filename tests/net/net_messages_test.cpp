// Messages between the players of a session, over the in-memory network on
// the fake clock: a game of brelt90r has joined a session hosted by "Ann"
// on another machine, where "Cy" plays too, and plays as "Bob". What the game
// sends is read from the other machines' queues; what a peer sends is
// queued for the game and handled by the poll, whose scripts leave their
// arguments and counts in global variables.
#include "net/net_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "net/net_play.h"
#include "platform/dialog_sink.h"
#include "script/arrays.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/heap_check.h"
#include "testkit/fatal_text.h"
#include "testkit/net_hub.h"
#include "tests/world/builder_game_test.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testkit::Global;
using testkit::Local;
using testkit::NetHub;
using testkit::ScriptAssembler;

constexpr char kBase[] = "netmsg";
constexpr int kLocalMachine = 0, kHostMachine = 99, kOtherMachine = 98;

// The game's scripts: 20 copies its 24 arguments to globals 200..223, counts
// its runs in 230 and leaves the sum of its first two arguments; 21 only
// counts its runs in 231 and leaves nothing; 22 keeps the array it is handed
// in 232 and counts its runs in 233.
constexpr int kStartScript = 20, kSilentScript = 21, kArrayScript = 22;
constexpr int kArgsVar = 200, kStartRuns = 230, kSilentRuns = 231, kArrayHanded = 232, kArrayRuns = 233;
// Scratch array variables, and the first of those that fill the array table
// (of 15 arrays).
constexpr int kArrayVar = 240, kOtherArrayVar = 241, kFillVar = 150;
constexpr int kArrayCount = 16;

Bytes Message(int32_t type, uint32_t stamp, const std::vector<int32_t>& values = {}) {
    Bytes b(8 + 4 * values.size());
    WriteLE32(b.data(), static_cast<uint32_t>(type));
    WriteLE32(b.data() + 4, stamp);
    for (size_t i = 0; i < values.size(); ++i) WriteLE32(b.data() + 8 + 4 * i, static_cast<uint32_t>(values[i]));
    return b;
}

int32_t Field(const Bytes& b, size_t offset) {
    return static_cast<int32_t>(ReadLE32(b.data() + offset));
}

std::vector<std::string> g_warnings;
int WarningSink(const platform::DialogRequest& r) {
    g_warnings.emplace_back(r.text);
    return r.defaultAnswer;
}

class NetMessagesTest : public BuilderGameTest {
protected:
    NetMessagesTest() : BuilderGameTest("net_messages") {}

    void SetUp() override {
        BuilderGameTest::SetUp();
        SelectBuild(BuildId::k90r);
        testkit::GameBuilder g(kBase, folder);
        g.Maxs().arrays = kArrayCount;
        g.AddRoom(1, "hall");
        ScriptAssembler boot;
        boot.EndScript();
        g.AddScript(1, boot.Finish());
        ScriptAssembler start;
        for (int i = 0; i < kNetArgumentCount; ++i) start.PushVariable(Local(i)).WriteVariable(Global(kArgsVar + i));
        start.IncVariable(Global(kStartRuns)).PushVariable(Local(0)).PushVariable(Local(1)).Add().EndScript();
        g.AddScript(kStartScript, start.Finish());
        ScriptAssembler silent;
        silent.IncVariable(Global(kSilentRuns)).EndScript();
        g.AddScript(kSilentScript, silent.Finish());
        ScriptAssembler array;
        array.PushVariable(Local(0)).WriteVariable(Global(kArrayHanded)).IncVariable(Global(kArrayRuns)).EndScript();
        g.AddScript(kArrayScript, array.Finish());
        StartGame(g, kBase, 1 << 20);

        NetHub& hub = NetHub::Get();
        hub.Reset();
        hub.HostSession(NetApplicationId(), "alpha", {"Ann"}, kHostMachine);
        hub.sessions[0].players.push_back({hub.nextPlayerId++, "Cy", false, kOtherMachine});
        ASSERT_EQ(AttachNetCompanion(hub.Table()), 1);
        ASSERT_EQ(PN_EnumConnections(), 1);
        ASSERT_EQ(PN_SelectConnection(0), 1);
        ASSERT_EQ(PN_ScanSessions(), 1);
        ASSERT_EQ(PN_JoinSession(0), 1);
        ASSERT_EQ(PN_CreatePlayer("Bob"), 1);
        ann = hub.sessions[0].players[0].id;
        cy = hub.sessions[0].players[1].id;
        bob = PN_GetLocalPlayer();
        // A wait lets the fake clock run on.
        hub.onWait = [this](uint32_t ms) { clock->Advance(ms); };
        SetGlobalVar(kVarRemoteStartScript, kStartScript);
        SetGlobalVar(kVarReceiveArrayScript, kArrayScript);
        g_warnings.clear();
        previousSink = platform::SetDialogSink(WarningSink);
    }
    void TearDown() override {
        platform::SetDialogSink(previousSink);
        PN_DeinitNetSubSystem();
        EXPECT_EQ(NetHub::Get().liveObjects, 0);
        NetHub::Get().Reset();
        BuilderGameTest::TearDown();
    }

    // The messages waiting on a machine, taken off its queue.
    static std::vector<testkit::HubMessage> Take(int machine) {
        testkit::HubQueue& q = NetHub::Get().queues[machine];
        std::vector<testkit::HubMessage> out;
        for (size_t i = 0; i < q.size(); ++i) out.push_back(q[i]);
        q.clear();
        return out;
    }
    // A peer's message for the game.
    void FromPeer(int32_t from, const Bytes& bytes) const { ASSERT_TRUE(NetHub::Get().Deliver(from, bob, bytes)); }
    static std::vector<int32_t> Arguments() {
        std::vector<int32_t> v;
        for (int i = 0; i < kNetArgumentCount; ++i) v.push_back(GetGlobalVar(kArgsVar + i));
        return v;
    }
    static size_t Waiting(int machine) { return NetHub::Get().queues[machine].size(); }

    // A new array in variable var of that type and bounds, its bytes counting
    // up from seed.
    static int32_t MakeArray(int var, int type, int32_t firstLow, int32_t firstHigh, int32_t secondLow,
                             int32_t secondHigh, uint8_t seed = 1) {
        const int32_t handle = DimArray(var, type, firstLow, firstHigh, secondLow, secondHigh);
        int64_t size = 0;
        uint8_t* bytes = ArrayElementBytes(handle, &size);
        for (int64_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
        return handle;
    }
    static Bytes Stored(int32_t handle) {
        int64_t size = 0;
        const uint8_t* bytes = ArrayElementBytes(handle, &size);
        return Bytes(bytes - ArrayHeaderSize(), bytes + size);
    }

    int32_t ann = 0, cy = 0, bob = 0;
    platform::DialogSink previousSink = nullptr;
};

// A start sent by the game and handed back to it as a peer's: the whole
// values, at most 24 of them, reach the start script; the rest read 0.
TEST_F(NetMessagesTest, StartsDeliverAtMost24Arguments) {
    for (int count : {0, 1, 24, 30}) {
        SCOPED_TRACE(count);
        for (int i = 0; i < kNetArgumentCount; ++i) SetGlobalVar(kArgsVar + i, -7);
        std::vector<int32_t> values, expected(kNetArgumentCount, 0);
        for (int i = 0; i < count; ++i) values.push_back(1000 + i);
        for (int i = 0; i < std::min(count, kNetArgumentCount); ++i) expected[size_t(i)] = 1000 + i;
        PN_RemoteStartScript(kNetTargetPlayer, ann, 0, count, values.data());
        const std::vector<testkit::HubMessage> sent = Take(kHostMachine);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].bytes.size(), size_t(8 + 4 * count));
        EXPECT_EQ(Field(sent[0].bytes, 0), NETMSG_REMOTE_START);
        EXPECT_EQ(ReadLE32(sent[0].bytes.data() + 4), clock->Now());
        const int runs = GetGlobalVar(kStartRuns);
        FromPeer(ann, sent[0].bytes);
        PN_PollNetwork(100);
        EXPECT_EQ(GetGlobalVar(kStartRuns), runs + 1);
        EXPECT_EQ(Arguments(), expected);
        EXPECT_EQ(GetStackDepth(), 0);
        EXPECT_EQ(PN_GetRemotePlayer(), ann);
        EXPECT_EQ(Net().receivingPlayer, bob);
    }
    // The count's top two bits are not part of it.
    const int32_t two[] = {5, 6};
    PN_RemoteStartScript(kNetTargetPlayer, ann, 0, 2 | int32_t(0xC0000000), two);
    EXPECT_EQ(Take(kHostMachine).at(0).bytes.size(), 16u);
}

// Which players each kind of target reaches; never the sender. The host is
// the first player in the session's order with the host flag, not the first
// player.
TEST_F(NetMessagesTest, TargetsReachTheirPlayersAndNeverTheSender) {
    std::vector<testkit::HubPlayer>& players = NetHub::Get().sessions[0].players;
    std::swap(players[0], players[1]);  // Cy, Ann (host), Bob
    struct Case {
        int32_t kind, id, flags;
        std::set<int32_t> reached;
    };
    const Case cases[] = {
        {kNetTargetPlayer, cy, 1, {cy}},  {kNetTargetGroup, cy, 0, {cy}},  {kNetTargetHost, 0, 0, {ann}},
        {kNetTargetHost, cy, 1, {ann}},
        {0, 0, 0, {ann, cy}},             {5, cy, 1, {ann, cy}},          {-1, 0, 0, {ann, cy}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " id " << c.id);
        const int32_t args[] = {1, 2};
        PN_RemoteStartScript(c.kind, c.id, c.flags, 2, args);
        std::set<int32_t> reached;
        for (int machine : {kHostMachine, kOtherMachine})
            for (const testkit::HubMessage& m : Take(machine)) {
                reached.insert(m.to);
                EXPECT_EQ(m.from, bob);
                EXPECT_EQ(m.flags, c.flags ? NET_SEND_GUARANTEED : 0u);
            }
        EXPECT_EQ(reached, c.reached);
        EXPECT_EQ(Waiting(kLocalMachine), 0u);
    }
}

TEST_F(NetMessagesTest, WithoutAHostPlayerNothingIsSentToTheHost) {
    for (testkit::HubPlayer& p : NetHub::Get().sessions[0].players) p.host = false;
    const uint32_t before = clock->Now();
    const int32_t args[] = {2, 3};
    EXPECT_EQ(PN_RemoteCallScript(kNetTargetHost, 0, 1, -1, 2, args), -1);
    PN_RemoteStartScript(kNetTargetHost, 0, 1, 2, args);
    EXPECT_TRUE(NetHub::Get().sent.empty());
    EXPECT_EQ(clock->Now(), before);
}

// Calls with a peer that answers as each case says: the result, the time
// the wait took on the fake clock, and the messages left for the poll.
TEST_F(NetMessagesTest, CallsWaitForTheirReply) {
    enum class Peer { kAnswers, kAnswersBehindAStart, kWrongStamp, kOtherPlayer, kSilent };
    struct Case {
        const char* name;
        Peer peer;
        int32_t timeoutVar;
        int32_t kind;
        int32_t result;
        uint32_t waited;
        size_t left;
    };
    const Case cases[] = {
        {"answers", Peer::kAnswers, 0, kNetTargetPlayer, 5, 0, 0},
        {"answers as host", Peer::kAnswers, 0, kNetTargetHost, 5, 0, 0},
        {"reply behind a start", Peer::kAnswersBehindAStart, 0, kNetTargetPlayer, 5, 0, 1},
        {"wrong stamp", Peer::kWrongStamp, 300, kNetTargetPlayer, -1, 300, 1},
        {"reply from another player", Peer::kOtherPlayer, 300, kNetTargetPlayer, -1, 300, 1},
        {"silent, 300 ms", Peer::kSilent, 300, kNetTargetPlayer, -1, 300, 0},
        {"silent, variable 99 at 0", Peer::kSilent, 0, kNetTargetPlayer, -1, 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetHub& hub = NetHub::Get();
        hub.onSend = [&](const testkit::HubMessage& m) {
            if (Field(m.bytes, 0) != NETMSG_REMOTE_CALL || c.peer == Peer::kSilent) return;
            const uint32_t stamp = ReadLE32(m.bytes.data() + 4) + (c.peer == Peer::kWrongStamp ? 1 : 0);
            const Bytes reply = Message(NETMSG_REPLY, stamp, {Field(m.bytes, 8) + Field(m.bytes, 12)});
            if (c.peer == Peer::kAnswersBehindAStart) FromPeer(ann, Message(NETMSG_REMOTE_START, stamp, {1}));
            FromPeer(c.peer == Peer::kOtherPlayer ? cy : ann, reply);
        };
        SetGlobalVar(kVarReplyTimeout, c.timeoutVar);
        const uint32_t before = clock->Now();
        const int32_t args[] = {2, 3};
        EXPECT_EQ(PN_RemoteCallScript(c.kind, ann, 0, -1, 2, args), c.result);
        EXPECT_EQ(clock->Now() - before, c.waited);
        EXPECT_EQ(Waiting(kLocalMachine), c.left);
        const std::vector<testkit::HubMessage> sent = Take(kHostMachine);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(Field(sent[0].bytes, 0), NETMSG_REMOTE_CALL);
        EXPECT_EQ(PN_GetRemotePlayer(), ann);
        // A received start never runs inside the wait.
        EXPECT_EQ(GetGlobalVar(kStartRuns), 0);
        Take(kLocalMachine);
        hub.onSend = nullptr;
    }
}

// A call to a group or to everybody has nobody to answer it; a start to them
// is sent.
TEST_F(NetMessagesTest, CallsToGroupsAndEverybodyAreFatal) {
    const int32_t args[] = {2, 3};
    EXPECT_EQ(testkit::FatalMessage([&] { PN_RemoteCallScript(kNetTargetGroup, cy, 0, -1, 2, args); }),
              "Cannot return data from group remote-start-script");
    for (int32_t kind : {0, 4, -3})
        EXPECT_EQ(testkit::FatalMessage([&] { PN_RemoteCallScript(kind, 0, 0, -1, 2, args); }),
                  "Cannot return data from all remote-start-script")
            << kind;
    EXPECT_TRUE(NetHub::Get().sent.empty());
    PN_RemoteStartScript(kNetTargetGroup, cy, 0, 2, args);
    PN_RemoteStartScript(0, 0, 0, 2, args);
    EXPECT_EQ(NetHub::Get().sent.size(), 2u);
}

// The game answers a peer's call with its start script's value, guaranteed,
// with the call's stamp; a script that leaves nothing answers 0 and leaves
// the value stack as it was.
TEST_F(NetMessagesTest, ReceivedCallsAreAnswered) {
    struct Case {
        int script;
        int32_t answer;
    };
    for (const Case& c : {Case{kStartScript, 17}, Case{kSilentScript, 0}}) {
        SCOPED_TRACE(c.script);
        SetGlobalVar(kVarRemoteStartScript, c.script);
        PushValue(77);
        FromPeer(ann, Message(NETMSG_REMOTE_CALL, 0xFEDCBA98, {8, 9}));
        FromPeer(cy, Message(NETMSG_REMOTE_START, 1, {4}));
        PN_PollNetwork(100);
        EXPECT_EQ(GetStackDepth(), 1);
        EXPECT_EQ(PopValue(), 77);
        const std::vector<testkit::HubMessage> replies = Take(kHostMachine);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].bytes, Message(NETMSG_REPLY, 0xFEDCBA98, {c.answer}));
        EXPECT_EQ(replies[0].flags, NET_SEND_GUARANTEED);
        EXPECT_EQ(replies[0].to, ann);
        EXPECT_EQ(PN_GetRemotePlayer(), cy);  // the last message's sender
        EXPECT_TRUE(Take(kOtherMachine).empty());
    }
    EXPECT_EQ(GetGlobalVar(kStartRuns), 2);
    EXPECT_EQ(GetGlobalVar(kSilentRuns), 2);
}

// Without a connection every send answers its default at once.
TEST_F(NetMessagesTest, WithoutAConnectionSendsAnswerAtOnce) {
    PN_CloseConnection();
    const uint32_t before = clock->Now();
    const int32_t args[] = {2, 3};
    EXPECT_EQ(PN_RemoteCallScript(kNetTargetPlayer, ann, 1, -4, 2, args), -4);
    PN_RemoteStartScript(kNetTargetPlayer, ann, 1, 2, args);
    PN_SendArray(kNetTargetPlayer, ann, 1, MakeArray(kArrayVar, kArrayByte, 0, 0, 0, 3));
    PN_PollNetwork(100);
    EXPECT_EQ(clock->Now(), before);
    EXPECT_TRUE(NetHub::Get().sent.empty());
}

// An array sent by the game and handed back to it as a peer's: the largest
// that fits arrives whole in a new array given to the array script.
TEST_F(NetMessagesTest, ArraysArriveInANewArray) {
    struct Case {
        int type;
        int32_t firstLow, firstHigh, secondLow, secondHigh;
    };
    const Case cases[] = {
        {kArrayWord, 1, 2, 10, 258},  // 996 data bytes
        {kArrayByte, 0, 0, 0, 0},
        {kArrayLong, 5, 5, 3, 4},
        {kArrayChar, 3, 8, 0, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        const int32_t handle = MakeArray(kArrayVar, c.type, c.firstLow, c.firstHigh, c.secondLow, c.secondHigh);
        const Bytes stored = Stored(handle);
        PN_SendArray(kNetTargetPlayer, ann, 1, handle);
        const std::vector<testkit::HubMessage> sent = Take(kHostMachine);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].flags, NET_SEND_GUARANTEED);
        EXPECT_EQ(Field(sent[0].bytes, 0), NETMSG_ARRAY);
        EXPECT_EQ(Bytes(sent[0].bytes.begin() + 8, sent[0].bytes.end()), stored);
        const int runs = GetGlobalVar(kArrayRuns);
        FromPeer(ann, sent[0].bytes);
        PN_PollNetwork(100);
        ASSERT_EQ(GetGlobalVar(kArrayRuns), runs + 1);
        const int32_t got = GetGlobalVar(0);
        EXPECT_EQ(GetGlobalVar(kArrayHanded), got);
        EXPECT_NE(got, handle);
        // The same type, bounds and bytes; the row cache starts empty.
        const Bytes arrived = Stored(got);
        ASSERT_EQ(arrived.size(), stored.size());
        EXPECT_EQ(Bytes(arrived.begin(), arrived.begin() + 20), Bytes(stored.begin(), stored.begin() + 20));
        EXPECT_EQ(Bytes(arrived.begin() + 28, arrived.end()), Bytes(stored.begin() + 28, stored.end()));
    }
    EXPECT_EQ(GetArrayByteSize(MakeArray(kArrayVar, kArrayWord, 1, 2, 10, 258)), 1024);
}

TEST_F(NetMessagesTest, ArraysTooLargeOrMissingAreFatal) {
    const int32_t big = MakeArray(kArrayVar, kArrayByte, 0, 9, 0, 99);  // 1000 data bytes
    EXPECT_EQ(testkit::FatalMessage([&] { PN_SendArray(kNetTargetPlayer, ann, 1, big); }),
              "Array " + std::to_string(big) + " too big (1028 bytes) max (1024 bytes)");
    struct Case {
        int32_t handle;
        std::string report;
    };
    const int32_t missing = kArrayHandleTag | 50;
    const Case cases[] = {
        {0x1234, "Illegal array pointer (4,0,4660)"},
        {0, "Illegal array pointer (4,0,0)"},
        {kArrayHandleTag, "Reference to zeroed array pointer"},
        {missing, "Missing array (50," + std::to_string(missing) + ",4) reference"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(testkit::FatalMessage([&] { GetArrayByteSize(c.handle); }), c.report) << c.handle;
        EXPECT_EQ(testkit::FatalMessage([&] { PN_SendArray(kNetTargetPlayer, ann, 1, c.handle); }), c.report);
    }
    EXPECT_TRUE(NetHub::Get().sent.empty());
}

// CopyArrayData wants the same type and the same four bounds.
TEST_F(NetMessagesTest, CopyingNeedsTheSameShape) {
    const Bytes source = Stored(MakeArray(kArrayVar, kArrayWord, 1, 2, 3, 5, 40));
    for (int offset : {kArrayTypeOffset, kArraySecondLowOffset, kArraySecondHighOffset, kArrayFirstLowOffset,
                       kArrayFirstHighOffset}) {
        Bytes destination = source;
        WriteLE32(destination.data() + offset, ReadLE32(destination.data() + offset) + 1);
        EXPECT_EQ(testkit::FatalMessage([&] { CopyArrayData(destination.data(), source.data()); }),
                  "Copy array data size mismatch")
            << offset;
    }
    Bytes destination = Stored(MakeArray(kOtherArrayVar, kArrayWord, 1, 2, 3, 5, 90));
    CopyArrayData(destination.data(), source.data());
    EXPECT_EQ(Bytes(destination.begin() + 28, destination.end()), Bytes(source.begin() + 28, source.end()));
    // With the memory checker on, the copy and the send still pass.
    SetMemoryCheckLevel(3);
    const int32_t handle = MakeArray(kArrayVar, kArrayByte, 0, 0, 0, 995);
    PN_SendArray(kNetTargetPlayer, ann, 1, handle);
    FromPeer(ann, Take(kHostMachine).at(0).bytes);
    PN_PollNetwork(100);
    EXPECT_EQ(Stored(GetGlobalVar(0)).size(), 1024u);
    ResetMemoryChecker();
}

// What the game names no script for, and a full array table, give their
// warning once; later messages are dropped quietly and start nothing.
TEST_F(NetMessagesTest, WarningsShowOnceEach) {
    const Bytes array = [&] {
        PN_SendArray(kNetTargetPlayer, ann, 1, MakeArray(kArrayVar, kArrayByte, 0, 0, 0, 7));
        return Take(kHostMachine).at(0).bytes;
    }();
    struct Case {
        const char* warning;
        Bytes message;
        size_t shown;
    };
    const Case cases[] = {
        {"DRISKVAR_remote_start_script not defined", Message(NETMSG_REMOTE_START, 1, {1}), 1},
        {"DRISKVAR_remote_start_script not defined", Message(NETMSG_REMOTE_CALL, 1, {1}), 0},
        {"DRISKVAR_network_recieve_array_script not defined", array, 1},
        {"Out of array handles in remote recieve array.", array, 1},
    };
    SetGlobalVar(kVarRemoteStartScript, 0);
    SetGlobalVar(kVarReceiveArrayScript, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        if (std::string(c.warning).rfind("Out of", 0) == 0) {
            SetGlobalVar(kVarReceiveArrayScript, kArrayScript);
            for (int var = kFillVar; CountFreeArrays() > 0; ++var) MakeArray(var, kArrayByte, 0, 0, 0, 0);
        }
        g_warnings.clear();
        for (int i = 0; i < 3; ++i) FromPeer(ann, c.message);
        PN_PollNetwork(100);
        EXPECT_EQ(g_warnings, std::vector<std::string>(c.shown, std::string("Warning: ") + c.warning));
        EXPECT_EQ(Waiting(kLocalMachine), 0u);
    }
    EXPECT_EQ(GetGlobalVar(kStartRuns), 0);
    EXPECT_EQ(GetGlobalVar(kArrayRuns), 0);
    EXPECT_TRUE(NetHub::Get().queues[kHostMachine].empty());  // no reply to a call nobody ran
}

// One message per poll with no time to spare; all of them with time enough.
TEST_F(NetMessagesTest, ThePollHandlesWhatItsTimeAllows) {
    for (int i = 0; i < 3; ++i) FromPeer(ann, Message(NETMSG_REMOTE_START, 1, {i}));
    for (int i = 1; i <= 3; ++i) {
        PN_PollNetwork(-1);
        EXPECT_EQ(GetGlobalVar(kStartRuns), i);
        EXPECT_EQ(Waiting(kLocalMachine), size_t(3 - i));
    }
    for (int i = 0; i < 3; ++i) FromPeer(ann, Message(NETMSG_REMOTE_START, 1, {i}));
    PN_PollNetwork(50);
    EXPECT_EQ(GetGlobalVar(kStartRuns), 6);
    EXPECT_EQ(Waiting(kLocalMachine), 0u);
    PN_PollNetwork(50);  // nothing waits: nothing happens
    EXPECT_EQ(GetGlobalVar(kStartRuns), 6);
}

// 100 waiting messages, the first `cheap` of them taking no time and each
// later one `dearMs` on the fake clock (the hub moves it on as the game takes
// the message). A poll that looked at the clock after every message would end
// with the first message that ends past its time, or handle them all. The
// poll looks less often while the pace leaves time: where every message
// costs the same it still ends there; where cheap ones come first it may
// handle at most 7 more.
TEST_F(NetMessagesTest, ThePollEndsWithItsTime) {
    constexpr int kWaiting = 100;
    struct Case {
        const char* name;
        int32_t budget;
        int cheap;
        uint32_t dearMs;
        int laterAtMost;  // messages past where the look after each would end
    };
    const Case cases[] = {
        {"1 ms each, 10 ms", 10, 0, 1, 0},
        {"3 ms each, 10 ms", 10, 0, 3, 0},
        {"2 ms each, no time", -1, 0, 2, 0},
        {"all cheap, 0 ms", 0, kWaiting, 0, 0},
        {"all cheap, the longest time", INT32_MAX, kWaiting, 0, 0},
        {"20 cheap, then 1 ms each, 5 ms", 5, 20, 1, 7},
        {"3 cheap, then 4 ms each, 20 ms", 20, 3, 4, 7},
        {"50 cheap, then 1 ms each, 0 ms", 0, 50, 1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Where a look after every message ends.
        int plain = 0;
        for (uint32_t spent = 0; plain < kWaiting;) {
            spent += plain++ < c.cheap ? 0 : c.dearMs;
            if (c.budget < 0 || int64_t{spent} > c.budget) break;
        }
        Take(kLocalMachine);
        SetGlobalVar(kStartRuns, 0);
        for (int i = 0; i < kWaiting; ++i) FromPeer(ann, Message(NETMSG_REMOTE_START, 1, {i}));
        int taken = 0;
        NetHub::Get().onReceive = [&](const testkit::HubMessage&) {
            if (taken++ >= c.cheap) clock->Advance(c.dearMs);
        };
        PN_PollNetwork(c.budget);
        NetHub::Get().onReceive = nullptr;
        const int handled = GetGlobalVar(kStartRuns);
        EXPECT_GE(handled, plain);
        EXPECT_LE(handled, std::min(plain + c.laterAtMost, kWaiting));
        EXPECT_EQ(Waiting(kLocalMachine), size_t(kWaiting - handled));
        EXPECT_EQ(GetGlobalVar(kArgsVar), handled - 1);  // the last one handled was the last one taken
    }
}

// Malformed messages from a peer: each is taken off the queue and has no
// effect beyond what the table says; none is fatal.
TEST_F(NetMessagesTest, MalformedMessagesAreDropped) {
    const auto arrayMessage = [](int32_t type, int32_t firstLow, int32_t firstHigh, int32_t secondLow,
                                 int32_t secondHigh, size_t dataBytes) {
        Bytes b = Message(NETMSG_ARRAY, 1, {type, secondLow, secondHigh, firstLow, firstHigh, -1, -1});
        b.resize(b.size() + dataBytes, 0x5A);
        return b;
    };
    Bytes tenBytes = Message(NETMSG_REMOTE_START, 1, {11, 12});
    tenBytes.resize(tenBytes.size() + 2, 0xFF);
    struct Case {
        const char* name;
        Bytes message;
        int starts;     // runs of the start script
        int32_t first;  // its first argument then
        int32_t second;
    };
    const Case cases[] = {
        {"4 bytes", Bytes{1, 0, 0, 0}, 0, 0, 0},
        {"head alone, type 0", Message(0, 1), 0, 0, 0},
        {"a reply", Message(NETMSG_REPLY, 1, {5}), 0, 0, 0},
        {"type 5", Message(5, 1, {1}), 0, 0, 0},
        {"type -1", Message(-1, 1, {1}), 0, 0, 0},
        {"type 0x7fffffff", Message(0x7fffffff, 1, {1}), 0, 0, 0},
        {"start of 10 payload bytes", tenBytes, 1, 11, 12},
        {"start of 4 bytes and a half", [] { Bytes b = Message(1, 1, {21}); b.push_back(9); return b; }(), 1, 21, 0},
        {"array of type 0", arrayMessage(0, 0, 0, 0, 0, 8), 0, 0, 0},
        {"array of type 1", arrayMessage(1, 0, 0, 0, 0, 8), 0, 0, 0},
        {"array of type 2", arrayMessage(2, 0, 0, 0, 0, 8), 0, 0, 0},
        {"array of type 7", arrayMessage(7, 0, 0, 0, 0, 8), 0, 0, 0},
        {"reversed rows", arrayMessage(kArrayByte, 3, 1, 0, 0, 8), 0, 0, 0},
        {"reversed elements", arrayMessage(kArrayByte, 0, 0, 5, 0, 8), 0, 0, 0},
        {"negative bound", arrayMessage(kArrayByte, -1, 0, 0, 0, 8), 0, 0, 0},
        {"huge bounds", arrayMessage(kArrayLong, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, 8), 0, 0, 0},
        {"data past the message", arrayMessage(kArrayWord, 0, 0, 0, 9, 19), 0, 0, 0},
        {"header cut short", Message(NETMSG_ARRAY, 1, {kArrayByte, 0, 0, 0}), 0, 0, 0},
    };
    const int freeArrays = CountFreeArrays();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetGlobalVar(kStartRuns, 0);
        SetGlobalVar(kArgsVar, -7);
        SetGlobalVar(kArgsVar + 1, -7);
        SetGlobalVar(0, 0);
        FromPeer(ann, c.message);
        EXPECT_EQ(testkit::FatalMessage([] { PN_PollNetwork(100); }), "<no fatal error>");
        EXPECT_EQ(Waiting(kLocalMachine), 0u);
        EXPECT_EQ(GetGlobalVar(kStartRuns), c.starts);
        if (c.starts) {
            EXPECT_EQ(GetGlobalVar(kArgsVar), c.first);
            EXPECT_EQ(GetGlobalVar(kArgsVar + 1), c.second);
        }
        EXPECT_EQ(GetGlobalVar(kArrayRuns), 0);
        EXPECT_EQ(GetGlobalVar(0), 0);
        EXPECT_EQ(CountFreeArrays(), freeArrays);
        EXPECT_EQ(GetStackDepth(), 0);
        EXPECT_TRUE(NetHub::Get().sent.empty());
        EXPECT_TRUE(g_warnings.empty());
    }
}

// The script commands of brelt90r: 1492 calls (function form) or starts
// (statement form) with the values after the call's head, 1509 sends an
// array.
TEST_F(NetMessagesTest, ScriptCommandsSendAndCall) {
    NetHub::Get().onSend = [this](const testkit::HubMessage& m) {
        if (Field(m.bytes, 0) == NETMSG_REMOTE_CALL)
            FromPeer(ann, Message(NETMSG_REPLY, ReadLE32(m.bytes.data() + 4),
                                  {Field(m.bytes, 8) * Field(m.bytes, 12) + int32_t(m.bytes.size())}));
    };
    const int32_t handle = MakeArray(kArrayVar, kArrayByte, 0, 1, 0, 3);
    ScriptAssembler a;
    a.PushList({1492, kNetTargetPlayer, ann, 1, -1, 6, 7}).KludgeFunction().WriteVariable(Global(250));
    a.PushList({1492, kNetTargetPlayer, ann, 0, 4, 5, 6}).Kludge();
    a.PushList({1509, kNetTargetHost, 0, 1, handle}).Kludge();
    a.PushList({1509, kNetTargetHost, 0, 1, handle}).KludgeFunction();  // no function form: pushes nothing
    RunCode(a);
    EXPECT_EQ(GetGlobalVar(250), 6 * 7 + 16);
    EXPECT_EQ(GetStackDepth(), 0);
    const std::vector<testkit::HubMessage> sent = Take(kHostMachine);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(Field(sent[1].bytes, 0), NETMSG_REMOTE_START);
    ASSERT_EQ(sent[1].bytes.size(), 20u);
    EXPECT_EQ((std::vector<int32_t>{Field(sent[1].bytes, 8), Field(sent[1].bytes, 12), Field(sent[1].bytes, 16)}),
              (std::vector<int32_t>{4, 5, 6}));
    EXPECT_EQ(sent[1].flags, 0u);
    EXPECT_EQ(Bytes(sent[2].bytes.begin() + 8, sent[2].bytes.end()), Stored(handle));
    EXPECT_EQ(sent[2].flags, NET_SEND_GUARANTEED);
}

}  // namespace
