// Network play of the interpreter: loading the companion (each way it can
// fail, and the real one), the providers, connections, session scans, joins,
// hosting and players over the in-memory hub, and what each answers when
// the companion or the network fails.
#include "net/net_play.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "net/companion/companion.h"
#include "testkit/free_port.h"
#include "testkit/net_hub.h"

namespace {

using testkit::HubFault;
using testkit::NetHub;

// Fixture for the tests over the in-memory hub: each test starts with a reset hub attached as the
// companion, and ends by checking that deinitialising released every object the hub counts as
// live.
class NetPlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Reset comes before attaching, so providers, sessions, faults and counters left by the
        // previous test cannot reach the table handed to AttachNetCompanion.
        NetHub::Get().Reset();
        ASSERT_EQ(AttachNetCompanion(NetHub::Get().Table()), 1);
    }
    void TearDown() override {
        // Deinit runs before the count is read; a nonzero liveObjects afterwards means some path
        // created a hub object and never released it.
        PN_DeinitNetSubSystem();
        EXPECT_EQ(NetHub::Get().liveObjects, 0);
    }
    static NetHub& Hub() { return NetHub::Get(); }
    // Enumerates, then selects the first provider; a failing ASSERT returns from this helper only,
    // not from the calling test.
    static void Connect() {
        ASSERT_GE(PN_EnumConnections(), 1);
        ASSERT_EQ(PN_SelectConnection(0), 1);
    }
    static std::string ConnectionName(int index) {
        char name[kNetNameSize];
        return PN_GetConnectionName(index, name, sizeof name) < 0 ? "<none>" : std::string(name);
    }
};

// Gives each index a distinct GUID by writing the text "provider i" into its bytes; g is zeroed
// first and snprintf stops at the array size, so the unused tail stays zero.
NetGuid Provider(int i) {
    NetGuid g{};
    std::snprintf(reinterpret_cast<char*>(g.bytes), sizeof g.bytes, "provider %d", i);
    return g;
}

// Provider i is installed as "Net" i with version i.(10 - i), so the third lists as "Net2 2.8";
// with 20 installed only the first 16 are listed, and index 16 answers as past the end.
TEST_F(NetPlayTest, ProvidersListedUpToSixteenWithTheirVersions) {
    struct Case {
        int installed;
        int listed;
    } cases[] = {{0, 0}, {1, 1}, {16, 16}, {20, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.installed);
        // Cleared per case so each enumeration sees only this case's providers, not the previous
        // case's.
        Hub().providers.clear();
        for (int i = 0; i < c.installed; ++i)
            Hub().providers.push_back({Provider(i), "Net" + std::to_string(i), i, 10 - i});
        EXPECT_EQ(PN_EnumConnections(), c.listed);
        for (int i = 0; i < c.listed; ++i)
            EXPECT_EQ(ConnectionName(i), "Net" + std::to_string(i) + " " + std::to_string(i) + "." +
                                             std::to_string(10 - i));
        // The slot just after the listed ones, e.g. index 16 when 20 are installed, must answer
        // negative.
        EXPECT_EQ(ConnectionName(c.listed), "<none>");
    }
}

// With a buffer the answer is the number of characters copied, e.g. 7 for "Loopbac" in 8 bytes and
// 0 for size 0; with a null buffer it is the full length, 12, and nothing is written. An index
// outside the two providers answers -1. The 300-character name reads back as 127 'x' with no
// version text.
TEST_F(NetPlayTest, ConnectionNameCopiesAtMostTheBufferLessOne) {
    Hub().providers = {{Provider(0), "Loopback", 1, 0}, {Provider(1), std::string(300, 'x'), 2, 5}};
    ASSERT_EQ(PN_EnumConnections(), 2);
    struct Case {
        int index;
        int size;
        bool buffer;
        int result;
        std::string text;  // what the buffer holds afterwards
    } cases[] = {
        {-1, 32, true, -1, "untouched"},
        {2, 32, true, -1, "untouched"},
        {0, 32, true, 12, "Loopback 1.0"},
        {0, 8, true, 7, "Loopbac"},
        {0, 0, true, 0, "untouched"},
        {0, 0, false, 12, "untouched"},
        // A name that does not fit the record is cut to 127 characters.
        {1, 200, true, 127, std::string(127, 'x')},
        {1, 200, false, 127, "untouched"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << "/" << c.size << "/" << c.buffer);
        // 256 bytes hold the largest copy, 127 characters and a terminator, though the size passed
        // claims 200.
        char buffer[256];
        // Preloaded so each case can tell whether the call wrote anything.
        std::strcpy(buffer, "untouched");
        EXPECT_EQ(PN_GetConnectionName(c.index, c.buffer ? buffer : nullptr, c.size), c.result);
        EXPECT_EQ(std::string(buffer), c.text);
    }
}

// Sessions are hosted in hub order with 1 + i % 3 players, so session 4 has 2. Only the first 16
// of this application are kept, in that order, and the other application's session never appears.
// The scan must advance the hub's fake clock by exactly 1500 ms, must join nothing and leaves no
// session to create a player in.
TEST_F(NetPlayTest, ScanKeepsSixteenSessionsWithTheirPlayersOnTheFakeClock) {
    // Seventeen sessions of this game, one of another game, with 1 to 3
    // players each; session 3's name fills its field without a terminator.
    std::vector<NetGuid> instances;
    for (int i = 0; i < 17; ++i) {
        std::vector<std::string> players(size_t(1 + i % 3), "p");
        // 128 'n' fill the whole name field with no terminator; the record must still read back as
        // 127 characters.
        const std::string name = i == 3 ? std::string(128, 'n') : "game " + std::to_string(i);
        instances.push_back(Hub().HostSession(NetApplicationId(), name, players));
    }
    // Zero apart from its first byte; the session hosted under it must not be among the 16
    // records.
    NetGuid other{};
    other.bytes[0] = 7;
    Hub().HostSession(other, "other game", {"o"});
    // Recorded first so the end of the test can show the scan added no player to any session.
    std::vector<size_t> playersBefore;
    for (const testkit::HubSession& s : Hub().sessions) playersBefore.push_back(s.players.size());
    Connect();
    const uint64_t before = Hub().clockMs;
    ASSERT_EQ(PN_EnumSessions(), 16);
    // The scan's wait is measured on the hub's clock, not real time, so the difference is exact.
    EXPECT_EQ(Hub().clockMs - before, 1500u);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        // Record i matches hub session i because hosting and scanning both keep order and the
        // other game's session was hosted last.
        const NetSessionRecord& r = Net().sessions[i];
        const testkit::HubSession& s = Hub().sessions[size_t(i)];
        EXPECT_EQ(std::string(r.name), i == 3 ? std::string(127, 'n') : "game " + std::to_string(i));
        EXPECT_EQ(std::memcmp(r.instance.bytes, instances[size_t(i)].bytes, 16), 0);
        EXPECT_EQ(r.currentPlayers, 1 + i % 3);
        EXPECT_EQ(r.firstPlayer, s.players.front().id);
        char name[8];
        // An 8-byte buffer takes at most 7 characters: "game 0" answers 6, while "game 10" and the
        // 127-character name both answer 7.
        EXPECT_EQ(PN_GetSessionName(i, name, sizeof name), std::min<int>(int(std::strlen(r.name)), 7));
        EXPECT_EQ(std::string(name), std::string(r.name).substr(0, 7));
    }
    // Indexes outside 0..15 answer -1 whatever the buffer.
    EXPECT_EQ(PN_GetSessionName(-1, nullptr, 0), -1);
    EXPECT_EQ(PN_GetSessionName(16, nullptr, 0), -1);
    // The scan left no session open and added no player.
    ASSERT_EQ(Hub().sessions.size(), playersBefore.size());
    for (size_t i = 0; i < playersBefore.size(); ++i) EXPECT_EQ(Hub().sessions[i].players.size(), playersBefore[i]);
    // The scan only read the sessions, so no session is joined and creating a player answers 0.
    EXPECT_EQ(PN_CreatePlayer("Ann"), 0);
}

// "alpha" with Ann is joined and Bob added: the hub lists Ann then Bob, the local id is Bob's and
// not Ann's, and the short and long names both take the one name passed. Destroying the player
// leaves Ann alone, and closing the session keeps the selected connection, so a new scan still
// answers 1.
TEST_F(NetPlayTest, JoinAndCreatePlayerAmongTheOthers) {
    Hub().HostSession(NetApplicationId(), "alpha", {"Ann"});
    Connect();
    ASSERT_EQ(PN_ScanSessions(), 1);
    ASSERT_EQ(PN_JoinSession(0), 1);
    EXPECT_STREQ(Net().sessionName, "alpha");
    ASSERT_EQ(PN_CreatePlayer("Bob"), 1);
    const testkit::HubSession* s = Hub().FindSession("alpha");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->players.size(), 2u);
    EXPECT_EQ(s->players[1].name, "Bob");
    EXPECT_EQ(PN_GetLocalPlayer(), s->players[1].id);
    EXPECT_NE(PN_GetLocalPlayer(), s->players[0].id);
    EXPECT_STREQ(Net().playerShortName, "Bob");
    EXPECT_STREQ(Net().playerLongName, "Bob");
    ASSERT_EQ(PN_DestroyPlayer(), 1);
    EXPECT_EQ(Hub().FindSession("alpha")->players.size(), 1u);
    EXPECT_EQ(PN_CloseSession(), 1);
    // Closing the session leaves the connection.
    EXPECT_EQ(PN_ScanSessions(), 1);
}

// Hosting with a 300-character name creates a hub session named by its first 127 characters, for
// 16 players, under this application's id; the first player created in it is marked host, and
// closing removes the session and resets the local player id to 0.
TEST_F(NetPlayTest, HostAndCloseSession) {
    Connect();
    const std::string longName(300, 'h');
    ASSERT_EQ(PN_CreateSession(longName.c_str()), 1);
    const testkit::HubSession* s = Hub().FindSession(std::string(127, 'h'));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->maxPlayers, 16);
    EXPECT_EQ(std::memcmp(s->application.bytes, NetApplicationId().bytes, 16), 0);
    ASSERT_EQ(PN_CreatePlayer("Ann"), 1);
    EXPECT_TRUE(Hub().FindSession(std::string(127, 'h'))->players[0].host);
    EXPECT_EQ(PN_CloseSession(), 1);
    EXPECT_TRUE(Hub().sessions.empty());
    EXPECT_EQ(PN_GetLocalPlayer(), 0);
}

// With one provider and one session, index 1 is already out of range, like -1, 16 and 1000; each
// must answer 0 and leave the open connection and both counts as they were.
TEST_F(NetPlayTest, BadNumbersAnswerZeroAndChangeNothing) {
    Hub().HostSession(NetApplicationId(), "alpha", {"Ann"});
    Connect();
    ASSERT_EQ(PN_ScanSessions(), 1);
    // Kept so a refused selection can be shown not to drop or replace the connection already open.
    NetSession* connection = Net().session;
    for (int index : {-1, 1, 16, 1000}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(PN_SelectConnection(index), 0);
        EXPECT_EQ(PN_JoinSession(index), 0);
        EXPECT_EQ(Net().session, connection);
        EXPECT_EQ(Net().providerCount, 1);
        EXPECT_EQ(Net().sessionCount, 1);
    }
}

// Every operation that needs the second interface, and what it answers
// without one.
struct Operation {
    const char* name;
    // A plain function pointer, so the captureless lambdas below convert to it; player ids are
    // cast to int to share the signature.
    int (*call)();
};
// Shared by the tests that expect each of these to answer 0 when no session interface is held; the
// arguments are valid ones, so the 0 comes from the missing interface.
const Operation kSessionOperations[] = {
    {"EnumSessions", [] { return PN_EnumSessions(); }},
    {"ScanSessions", [] { return PN_ScanSessions(); }},
    {"JoinSession", [] { return PN_JoinSession(0); }},
    {"CreateSession", [] { return PN_CreateSession("alpha"); }},
    {"CloseSession", [] { return PN_CloseSession(); }},
    {"CreatePlayer", [] { return PN_CreatePlayer("Ann"); }},
    {"DestroyPlayer", [] { return PN_DestroyPlayer(); }},
    {"GetLocalPlayer", [] { return int(PN_GetLocalPlayer()); }},
    {"GetRemotePlayer", [] { return int(PN_GetRemotePlayer()); }},
};

// Three ways to end up with no session interface: never selecting a connection, closing it after a
// scan, and having the interface query refused. In each, every operation in the table answers 0
// and "alpha" still has only Ann, so none of them reached the hub.
TEST_F(NetPlayTest, EveryOperationWithoutASecondInterfaceAnswersZero) {
    Hub().HostSession(NetApplicationId(), "alpha", {"Ann"});
    struct Setup {
        const char* name;
        void (*prepare)();
    } setups[] = {
        {"never connected", [] {}},
        {"connection closed", [] {
             Connect();
             ASSERT_EQ(PN_ScanSessions(), 1);
             ASSERT_EQ(PN_CloseConnection(), 1);
         }},
        {"second interface refused", [] {
             // Only the interface query is faulted, so enumeration answers 1 while selection
             // answers 0; clearing the fault afterwards makes the operations below fail for lack
             // of an interface, not from a live fault.
             Hub().faults = {HubFault::kQueryInterface};
             ASSERT_EQ(PN_EnumConnections(), 1);
             ASSERT_EQ(PN_SelectConnection(0), 0);
             Hub().faults.clear();
         }},
    };
    for (const Setup& s : setups) {
        SCOPED_TRACE(s.name);
        // Each setup starts from its own attach; the deinit at the end of the loop undoes it and
        // checks the live count before the next setup.
        ASSERT_EQ(AttachNetCompanion(Hub().Table()), 1);
        s.prepare();
        EXPECT_EQ(Net().session, nullptr);
        for (const Operation& op : kSessionOperations) {
            SCOPED_TRACE(op.name);
            EXPECT_EQ(op.call(), 0);
        }
        // Ann still alone in "alpha" shows no operation reached the hub.
        EXPECT_EQ(Hub().FindSession("alpha")->players.size(), 1u);
        PN_DeinitNetSubSystem();
        EXPECT_EQ(Hub().liveObjects, 0);
    }
}

// Each case reaches the faulted call with the steps before it succeeding, sets only that fault and
// expects 0; the live count afterwards shows the failure left nothing unreleased. The player,
// destroy and close cases join, and create a player, inside their call, after the fault is set.
TEST_F(NetPlayTest, FailingCompanionCallsAnswerZero) {
    struct Case {
        HubFault fault;
        const char* name;
        int (*call)();
    } cases[] = {
        {HubFault::kEnumerate, "enumerate", [] { return PN_EnumConnections(); }},
        {HubFault::kCreate, "create", [] { return PN_SelectConnection(0); }},
        {HubFault::kQueryInterface, "query", [] { return PN_SelectConnection(0); }},
        {HubFault::kEnumSessions, "scan", [] { return PN_ScanSessions(); }},
        {HubFault::kJoin, "join", [] { return PN_JoinSession(0); }},
        {HubFault::kCreateSession, "host", [] { return PN_CreateSession("beta"); }},
        {HubFault::kCreatePlayer, "player", [] {
             PN_JoinSession(0);
             return PN_CreatePlayer("Bob");
         }},
        {HubFault::kDestroyPlayer, "destroy", [] {
             PN_JoinSession(0);
             PN_CreatePlayer("Bob");
             return PN_DestroyPlayer();
         }},
        {HubFault::kCloseSession, "close", [] {
             PN_JoinSession(0);
             return PN_CloseSession();
         }},
    };
    Hub().HostSession(NetApplicationId(), "alpha", {"Ann"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(AttachNetCompanion(Hub().Table()), 1);
        // Prerequisites stop just before the step under test: no enumeration for the enumerate
        // fault, no selection for the create and query faults, and no scan for the scan fault.
        if (c.fault != HubFault::kEnumerate) {
            ASSERT_EQ(PN_EnumConnections(), 1);
            if (c.fault != HubFault::kCreate && c.fault != HubFault::kQueryInterface) {
                ASSERT_EQ(PN_SelectConnection(0), 1);
                if (c.fault != HubFault::kEnumSessions) ASSERT_EQ(PN_ScanSessions(), 1);
            }
        }
        // Joining and creating happen before the fault where the case needs them.
        if (c.fault == HubFault::kDestroyPlayer || c.fault == HubFault::kCloseSession ||
            c.fault == HubFault::kCreatePlayer) {
            Hub().faults.clear();
            Hub().faults.insert(c.fault);
        } else {
            Hub().faults = {c.fault};
        }
        EXPECT_EQ(c.call(), 0);
        // Cleared before deinit, so the releases are not faulted and the live count reflects only
        // what the failed call left behind.
        Hub().faults.clear();
        PN_DeinitNetSubSystem();
        EXPECT_EQ(Hub().liveObjects, 0);
    }
}

// Loading the companion from a file.
class NetCompanionLoadTest : public ::testing::Test {
protected:
    // No hub here; deinit alone returns to the unloaded state after each load attempt.
    void TearDown() override { PN_DeinitNetSubSystem(); }
};

// Five companions that fail: a path with no file, a text file, and three builds from the variant
// directory. After each, init answers 0, network play is unavailable, and enumeration, selection
// and every session operation answer 0.
TEST_F(NetCompanionLoadTest, EachFailingCompanionLeavesNetworkPlayUnavailable) {
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "net_companion_load";
    std::filesystem::create_directories(folder);
    // Carries the companion extension but holds plain text, so loading fails on its content rather
    // than its absence.
    const std::string text = (folder / "text.x32").string();
    std::ofstream(text) << "not a library\n";
    // A path supplied by the build, where the variant companions are placed.
    const std::string dir = BRELT_NET_VARIANT_DIR;
    const std::string cases[] = {
        (folder / "missing.x32").string(), text, dir + "/net_variant_noexport.x32",
        dir + "/net_variant_refuse.x32", dir + "/net_variant_empty.x32",
    };
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(PN_InitNetSubSystemFrom(path), 0);
        EXPECT_EQ(NetPlayAvailable(), 0);
        EXPECT_EQ(PN_EnumConnections(), 0);
        EXPECT_EQ(PN_SelectConnection(0), 0);
        for (const Operation& op : kSessionOperations) {
            SCOPED_TRACE(op.name);
            EXPECT_EQ(op.call(), 0);
        }
    }
}

TEST_F(NetCompanionLoadTest, TheBuiltCompanionListsItsLoopbackProvider) {
    // The test requires its environment to set this variable and stops otherwise.
    ASSERT_NE(std::getenv("BRELT_NET_LOOPBACK_ONLY"), nullptr);
    ASSERT_EQ(PN_InitNetSubSystemFrom(BRELT_NET_MODULE), 1);
    EXPECT_EQ(NetPlayAvailable(), 1);
    ASSERT_EQ(PN_EnumConnections(), 1);
    char name[kNetNameSize];
    // 12 is the length of "Loopback 1.0", which fits the kNetNameSize buffer whole.
    ASSERT_EQ(PN_GetConnectionName(0, name, sizeof name), 12);
    EXPECT_STREQ(name, "Loopback 1.0");
    EXPECT_EQ(PN_SelectConnection(0), 1);
    // Deinit answers 1 after a successful load and makes network play unavailable again.
    EXPECT_EQ(PN_DeinitNetSubSystem(), 1);
    EXPECT_EQ(NetPlayAvailable(), 0);
}

// The companion's path is the program's path with its extension replaced by ".x32", or ".x32"
// added when it has none; a dot in a directory, as in "v1.2", is not taken as an extension.
TEST(NetCompanionPath, ExtensionReplacedBesideTheProgram) {
    EXPECT_EQ(NetCompanionPath("/games/nethost"), "/games/nethost.x32");
    EXPECT_EQ(NetCompanionPath("/games/v1.2/brelt90r"), "/games/v1.2/brelt90r.x32");
    EXPECT_EQ(NetCompanionPath("/games/mygame.exe"), "/games/mygame.x32");
}

}  // namespace

namespace {

// Over the companion itself and real loopback sockets: a session hosted by
// another object of the companion is scanned, joined and played in.
TEST(NetPlayLoopback, ScanJoinAndCreateAPlayerInAHostedSession) {
    // A free UDP port goes into BRELT_NET_PORT before the companion starts, and is removed at the
    // end, so host and member meet on a port chosen for this run.
    setenv("BRELT_NET_PORT", std::to_string(testkit::FreeUdpPort()).c_str(), 1);
    NetEntryTable table{};
    // The table carries its own size before init fills it.
    table.size = int32_t(sizeof table);
    ASSERT_EQ(InitBreltNetSubSystem(&table), 1);
    NetObject* hostObject = nullptr;
    // The host side is built directly through the table: an object from the loopback provider, its
    // session interface, an open in create mode and a player Ann, all before the play layer
    // attaches to the same table.
    ASSERT_EQ(table.create(&netc::kLoopbackProvider, &hostObject, nullptr), NET_OK);
    NetSession* host = nullptr;
    ASSERT_EQ(hostObject->fn->QueryInterface(hostObject, NET_SESSION_INTERFACE_VERSION, &host), NET_OK);
    NetSessionDesc desc{};
    // The descriptor also carries its own size.
    desc.size = sizeof desc;
    desc.maxPlayers = 16;
    desc.application = NetApplicationId();
    std::strcpy(desc.name, "alpha");
    ASSERT_EQ(host->fn->Open(host, &desc, NET_OPEN_CREATE), NET_OK);
    int32_t ann = 0;
    ASSERT_EQ(host->fn->CreatePlayer(host, &ann, "Ann", "Ann"), NET_OK);

    ASSERT_EQ(AttachNetCompanion(table), 1);
    // Lowered so the scan over real sockets waits 400 ms for replies.
    Net().enumTimeoutMs = 400;
    ASSERT_EQ(PN_EnumConnections(), 1);
    ASSERT_EQ(PN_SelectConnection(0), 1);
    ASSERT_EQ(PN_ScanSessions(), 1);
    EXPECT_STREQ(Net().sessions[0].name, "alpha");
    EXPECT_EQ(Net().sessions[0].currentPlayers, 1);
    // The reply carries the host's first player, so the record shows Ann's id.
    EXPECT_EQ(Net().sessions[0].firstPlayer, ann);
    ASSERT_EQ(PN_JoinSession(0), 1);
    ASSERT_EQ(PN_CreatePlayer("Bob"), 1);
    // Bob's id is nonzero and differs from Ann's, so the host gave the member a new id.
    EXPECT_NE(PN_GetLocalPlayer(), 0);
    EXPECT_NE(PN_GetLocalPlayer(), ann);
    // Cleanup runs member first: its session, then its connection; then the host's session is
    // closed and its interface released before the object it came from.
    EXPECT_EQ(PN_CloseSession(), 1);
    PN_CloseConnection();
    host->fn->Close(host);
    host->fn->Release(host);
    hostObject->fn->Release(hostObject);
    unsetenv("BRELT_NET_PORT");
}

}  // namespace
