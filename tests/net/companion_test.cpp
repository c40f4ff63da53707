// The network companion over real loopback sockets, several sessions in one
// process (and, where a peer must die, a second process): providers,
// discovery, joining, players, sends and receives, and what it does with
// frames a peer should never have sent.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/companion/companion.h"
#include "net/companion/net_wire.h"
#include "net/companion/retransmit_bound.h"
#include "net/net_abi.h"
#include "testkit/free_port.h"
#include "testkit/udp_fault_proxy.h"

// Declared for posix_spawn below, which hands the peer process this process's environment, so
// net_peer sees the BRELT_NET_PORT and BRELT_NET_LOOPBACK_ONLY that SetUp set.
extern char** environ;

namespace {

// The application id every session of these tests hosts and filters its enumeration by; kOtherApp
// differs from it, so a host of that id must neither answer a kApp query nor admit a kApp join.
const NetGuid kApp = {{'c', 'o', 'm', 'p', 'a', 'n', 'i', 'o', 'n', ' ', 't', 'e', 's', 't', 0, 1}};
const NetGuid kOtherApp = {{'o', 't', 'h', 'e', 'r', ' ', 'g', 'a', 'm', 'e', 0, 0, 0, 0, 0, 2}};
// net_peer's own application id.
const NetGuid kPeerApp = {{'n', 'e', 't', '_', 'p', 'e', 'e', 'r', ' ', 't', 'e', 's', 't', 0, 0, 1}};

// Milliseconds on the steady clock; its epoch means nothing, so only differences of two values are
// used.
long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Polls until the condition holds or the bound has passed; answers the condition.
bool PollUntil(const std::function<bool()>& done, int boundMs = 3000) {
    // The condition gets one last try after the bound passes, so a condition that came true during
    // the final sleep still counts; with the default 3000 ms and 5 ms sleeps that is several
    // hundred tries.
    const long long until = NowMs() + boundMs;
    while (!done()) {
        if (NowMs() >= until) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Only the address, not the port; the zeroed buffer leaves an empty string if inet_ntop fails.
std::string AddressText(const sockaddr_in& a) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return text;
}

// One entry of EnumPlayers; the defaulted equality lets whole lists, in order, be compared with
// EXPECT_EQ.
struct PlayerSeen {
    int32_t id;
    std::string name;
    bool host;
    bool operator==(const PlayerSeen&) const = default;
};

// One received message; to is the receiving player, so a send to everyone (to 0) arrives as one
// Message per receiving player, each naming that player.
struct Message {
    int32_t from, to;
    std::string text;
    bool operator==(const Message&) const = default;
};

// Lets gtest print a Message readably in failure output instead of dumping its bytes.
void PrintTo(const Message& m, std::ostream* os) { *os << "{" << m.from << "->" << m.to << " \"" << m.text << "\"}"; }

// One session object, made as the interpreter makes it.
class Session {
public:
    // The object's reference is dropped once the session interface is held; the interface then
    // keeps the object alive. If creation fails, s stays null and the destructor does nothing.
    Session(const NetEntryTable& table, const NetGuid& provider = netc::kLoopbackProvider) {
        NetObject* object = nullptr;
        EXPECT_EQ(table.create(&provider, &object, nullptr), NET_OK);
        if (!object) return;
        EXPECT_EQ(object->fn->QueryInterface(object, NET_SESSION_INTERFACE_VERSION, &s), NET_OK);
        object->fn->Release(object);
    }
    // Closes the session before giving up the reference taken in the constructor.
    ~Session() {
        if (!s) return;
        s->fn->Close(s);
        s->fn->Release(s);
    }
    NetSession* operator->() const { return s; }
    NetSession* get() const { return s; }

    // size tells the companion which layout of NetSessionDesc it is given; snprintf cuts a long
    // name to fit d.name with its terminator.
    NetResult Host(const std::string& name, const NetGuid& app = kApp, int32_t maxPlayers = 16) {
        NetSessionDesc d{};
        d.size = sizeof d;
        d.application = app;
        d.maxPlayers = maxPlayers;
        std::snprintf(d.name, sizeof d.name, "%s", name.c_str());
        return s->fn->Open(s, &d, NET_OPEN_CREATE);
    }
    // The instance GUID in the answer is what enumeration replies carry and what Join needs.
    NetSessionDesc Desc() {
        NetSessionDesc d{};
        uint32_t size = sizeof d;
        EXPECT_EQ(s->fn->GetSessionDesc(s, &d, &size), NET_OK);
        return d;
    }
    // The callback stores each reply and counts the one call flagged NET_ENUM_TIMEDOUT; returning
    // 1 asks for more. Exactly one timed-out call is expected, marking the end after timeoutMs.
    std::vector<NetSessionDesc> Enumerate(const NetGuid& app = kApp, uint32_t timeoutMs = 300) {
        NetSessionDesc filter{};
        filter.size = sizeof filter;
        filter.application = app;
        struct Seen {
            std::vector<NetSessionDesc> list;
            int timedOut = 0;
        } seen;
        EXPECT_EQ(s->fn->EnumSessions(
                      s, &filter, timeoutMs,
                      [](const NetSessionDesc* d, uint32_t flags, void* ctx) -> int32_t {
                          auto* v = static_cast<Seen*>(ctx);
                          if (flags & NET_ENUM_TIMEDOUT)
                              ++v->timedOut;
                          else
                              v->list.push_back(*d);
                          return 1;
                      },
                      &seen),
                  NET_OK);
        EXPECT_EQ(seen.timedOut, 1);
        return seen.list;
    }
    // Only an instance that an earlier Enumerate on this session found can be joined; an unseen
    // one answers NET_ERR_NOSESSION.
    NetResult Join(const NetGuid& instance, const NetGuid& app = kApp) {
        NetSessionDesc d{};
        d.size = sizeof d;
        d.application = app;
        d.instance = instance;
        return s->fn->Open(s, &d, NET_OPEN_JOIN);
    }
    // The name serves as both of CreatePlayer's names; id starts at 0 so a failed creation that
    // writes nothing answers 0.
    int32_t Player(const char* name) {
        int32_t id = 0;
        EXPECT_EQ(s->fn->CreatePlayer(s, &id, name, name), NET_OK);
        return id;
    }
    // Kept in the order EnumPlayers reports, which the tests expect to be creation order across
    // all sessions.
    std::vector<PlayerSeen> Players() {
        std::vector<PlayerSeen> list;
        s->fn->EnumPlayers(
            s,
            [](int32_t id, const char* name, uint32_t flags, void* ctx) -> int32_t {
                static_cast<std::vector<PlayerSeen>*>(ctx)->push_back({id, name, (flags & NET_CAPS_ISHOST) != 0});
                return 1;
            },
            &list);
        return list;
    }
    // to 0 addresses every player but the sender; unguaranteed sends pass flags 0.
    NetResult Send(int32_t from, int32_t to, const std::string& text, bool guaranteed = true) {
        return s->fn->Send(s, from, to, guaranteed ? NET_SEND_GUARANTEED : 0, text.data(), uint32_t(text.size()));
    }
    // Player 0 counts every queued message; a player id counts only those addressed to that player
    // (4, 3, 1 and 0 in the receive test).
    uint32_t Count(int32_t player = 0) {
        uint32_t n = 0;
        s->fn->GetMessageCount(s, player, &n);
        return n;
    }
    // Everything queued, in order.
    std::vector<Message> Drain() {
        // Takes the head again and again into a buffer of the largest message size, so no message
        // can be too big; the first non-OK answer, an empty queue among them, ends it.
        std::vector<Message> all;
        for (;;) {
            char buf[NET_MAX_MESSAGE];
            uint32_t size = sizeof buf;
            int32_t from = 0, to = 0;
            if (s->fn->Receive(s, &from, &to, NET_RECEIVE_ALL, 0, buf, &size) != NET_OK) return all;
            all.push_back({from, to, std::string(buf, size)});
        }
    }

private:
    // Null when the constructor could not get the session interface.
    NetSession* s = nullptr;
};

class CompanionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fresh UDP port per test keeps each test's discovery apart from other tests' hosts;
        // loopback-only keeps every socket on the loopback network.
        setenv("BRELT_NET_PORT", std::to_string(testkit::FreeUdpPort()).c_str(), 1);
        setenv("BRELT_NET_LOOPBACK_ONLY", "1", 1);
        table.size = sizeof table;
        // Init answers 1 and fills create and enumerate only when table.size matches exactly.
        ASSERT_EQ(InitBreltNetSubSystem(&table), 1);
        // A one-second peer time-out lets a killed peer vanish well inside the 6000 ms polls
        // below; TearDown sets 5000 again.
        netc::testing::SetPeerTimeoutMs(1000);
    }
    void TearDown() override {
        DeinitBreltNetSubSystem();
        netc::testing::SetPeerTimeoutMs(5000);
    }

    // A host with its players, and members joined with theirs.
    std::unique_ptr<Session> NewHost(const std::string& name, const NetGuid& app = kApp, int32_t maxPlayers = 16) {
        // Hosts under the given application with the given player maximum; the session has no
        // players until Player is called.
        auto s = std::make_unique<Session>(table);
        EXPECT_EQ(s->Host(name, app, maxPlayers), NET_OK);
        return s;
    }
    // A member must find the host before it can join, so enumerations of 100 ms repeat until the
    // host's instance appears or PollUntil's 3000 ms pass; the join is checked either way.
    std::unique_ptr<Session> NewMember(Session& host) {
        auto s = std::make_unique<Session>(table);
        const NetGuid instance = host.Desc().instance;
        PollUntil([&] {
            for (const NetSessionDesc& d : s->Enumerate(kApp, 100))
                if (netc::SameGuid(d.instance, instance)) return true;
            return false;
        });
        EXPECT_EQ(s->Join(instance), NET_OK);
        return s;
    }

    // Filled by InitBreltNetSubSystem in SetUp; size must be set first.
    NetEntryTable table{};
};

// Without loopback-only both providers are listed and both can be created; with it, only Loopback
// is listed and creating LAN fails.
TEST_F(CompanionTest, ProvidersListedWithAndWithoutLoopbackOnly) {
    struct Case {
        bool loopbackOnly;
        std::vector<std::string> names;
        bool lanCreates;
    };
    const Case cases[] = {
        {false, {"LAN 1.0", "Loopback 1.0"}, true},
        {true, {"Loopback 1.0"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loopbackOnly);
        // The variable is set per case before enumerate and create, which read it at call time, as
        // the differing results show.
        if (c.loopbackOnly)
            setenv("BRELT_NET_LOOPBACK_ONLY", "1", 1);
        else
            unsetenv("BRELT_NET_LOOPBACK_ONLY");
        std::vector<std::string> names;
        std::vector<NetGuid> ids;
        struct Ctx {
            std::vector<std::string>* names;
            std::vector<NetGuid>* ids;
        } ctx{&names, &ids};
        EXPECT_EQ(table.enumerate(
                      [](const NetGuid* id, const char* name, int32_t major, int32_t minor, void* p) -> int32_t {
                          auto* c = static_cast<Ctx*>(p);
                          c->names->push_back(std::string(name) + " " + std::to_string(major) + "." +
                                              std::to_string(minor));
                          c->ids->push_back(*id);
                          return 1;
                      },
                      &ctx),
                  NET_OK);
        EXPECT_EQ(names, c.names);
        NetObject* object = nullptr;
        // Compares success, not the exact error code, with what the case expects.
        EXPECT_EQ(table.create(&netc::kLanProvider, &object, nullptr) == NET_OK, c.lanCreates);
        if (object) object->fn->Release(object);
        EXPECT_EQ(table.create(&netc::kLoopbackProvider, &object, nullptr), NET_OK);
        if (object) object->fn->Release(object);
    }
    // Leaves the variable as SetUp set it.
    setenv("BRELT_NET_LOOPBACK_ONLY", "1", 1);
}

TEST_F(CompanionTest, EnumerationStopsWhenTheCallbackSaysSo) {
    // With loopback-only unset two providers exist, so a single callback proves that returning 0
    // stopped the listing.
    unsetenv("BRELT_NET_LOOPBACK_ONLY");
    int calls = 0;
    table.enumerate([](const NetGuid*, const char*, int32_t, int32_t, void* p) -> int32_t {
        ++*static_cast<int*>(p);
        return 0;
    }, &calls);
    setenv("BRELT_NET_LOOPBACK_ONLY", "1", 1);
    EXPECT_EQ(calls, 1);
}

// The size must match exactly: the 32-bit size 12, zero and four bytes more are all refused and
// leave both function pointers null, as is a null table.
TEST_F(CompanionTest, InitRefusesATableOfAnotherSize) {
    struct Case {
        int32_t size;
        int32_t result;
    };
    const Case cases[] = {
        {int32_t(sizeof(NetEntryTable)), 1},
        {12, 0},  // the size of the table on a 32-bit system
        {0, 0},
        {int32_t(sizeof(NetEntryTable)) + 4, 0},
    };
    for (const Case& c : cases) {
        NetEntryTable t{};
        t.size = c.size;
        EXPECT_EQ(InitBreltNetSubSystem(&t), c.result) << c.size;
        EXPECT_EQ(t.create != nullptr, c.result == 1);
        EXPECT_EQ(t.enumerate != nullptr, c.result == 1);
    }
    EXPECT_EQ(InitBreltNetSubSystem(nullptr), 0);
}

// An unknown provider id answers UNKNOWNPROVIDER and leaves object null; a non-null outer pointer
// answers INVALIDPARAMS; any version but NET_SESSION_INTERFACE_VERSION answers NOINTERFACE.
TEST_F(CompanionTest, TheObjectHandsOutTheSessionInterfaceByVersion) {
    const NetGuid unknown = {{9}};
    NetObject* object = nullptr;
    EXPECT_EQ(table.create(&unknown, &object, nullptr), NET_ERR_UNKNOWNPROVIDER);
    EXPECT_EQ(object, nullptr);
    int outer = 0;
    EXPECT_EQ(table.create(&netc::kLoopbackProvider, &object, &outer), NET_ERR_INVALIDPARAMS);
    ASSERT_EQ(table.create(&netc::kLoopbackProvider, &object, nullptr), NET_OK);
    for (int32_t version : {0, 1, 3}) {
        // Preset to a non-null pointer so the check proves a refused query writes null.
        NetSession* s = reinterpret_cast<NetSession*>(&outer);
        EXPECT_EQ(object->fn->QueryInterface(object, version, &s), NET_ERR_NOINTERFACE);
        EXPECT_EQ(s, nullptr);
    }
    NetSession* s = nullptr;
    ASSERT_EQ(object->fn->QueryInterface(object, NET_SESSION_INTERFACE_VERSION, &s), NET_OK);
    // Released in the interpreter's order: the second interface, then the first.
    EXPECT_EQ(s->fn->Release(s), 1u);
    // Create gives one reference and the query a second; releasing the session leaves 1 and the
    // object 0, so both interfaces share one count.
    EXPECT_EQ(object->fn->Release(object), 0u);
}

TEST_F(CompanionTest, LoopbackSocketsStayOnTheLoopbackNetwork) {
    // Read before any session exists; the discovery socket and the query target are expected on
    // this port.
    const uint16_t port = netc::DiscoveryPort();
    auto host = NewHost("bound");
    auto member = NewMember(*host);
    struct Case {
        const char* what;
        sockaddr_in address;
        std::string expected;
        int expectedPort;  // -1: any
    };
    const Case cases[] = {
        {"host session", netc::testing::SessionAddress(host->get()), "127.0.0.1", -1},
        {"host discovery", netc::testing::DiscoveryAddress(host->get()), "127.255.255.255", port},
        {"member session", netc::testing::SessionAddress(member->get()), "127.0.0.1", -1},
        {"enumeration socket", netc::testing::LastQuerySource(), "127.0.0.1", -1},
        {"query sent to", netc::testing::LastQueryTarget(), "127.255.255.255", port},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.address.sin_family, AF_INET);
        EXPECT_EQ(AddressText(c.address), c.expected);
        // For -1 any port passes, but the socket must be bound to one (non-zero).
        if (c.expectedPort >= 0)
            EXPECT_EQ(ntohs(c.address.sin_port), c.expectedPort);
        else
            EXPECT_NE(ntohs(c.address.sin_port), 0);
    }
}

TEST_F(CompanionTest, ThreeHostsAreFoundAndAnotherGameIsNeitherListedNorAdmitted) {
    struct HostCase {
        std::string name;
        std::vector<const char*> players;
    };
    // Three hosts with 1, 2 and 0 players, so the listed player counts and first-player ids differ
    // per host.
    const HostCase hostCases[] = {{"first", {"a"}}, {"second", {"b", "c"}}, {"third", {}}};
    std::vector<std::unique_ptr<Session>> hosts;
    for (const HostCase& c : hostCases) {
        hosts.push_back(NewHost(c.name));
        for (const char* p : c.players) hosts.back()->Player(p);
    }
    auto stranger = NewHost("stranger", kOtherApp);
    stranger->Player("x");

    Session looker(table);
    std::vector<NetSessionDesc> found;
    // Hosts may answer across several enumerations, so 200 ms enumerations repeat until at least
    // three replies arrive.
    PollUntil([&] {
        found = looker.Enumerate(kApp, 200);
        return found.size() >= 3;
    });
    ASSERT_EQ(found.size(), 3u);
    for (size_t i = 0; i < hosts.size(); ++i) {
        SCOPED_TRACE(hostCases[i].name);
        const NetSessionDesc own = hosts[i]->Desc();
        const auto it = std::find_if(found.begin(), found.end(), [&](const NetSessionDesc& d) {
            return netc::SameGuid(d.instance, own.instance);
        });
        ASSERT_NE(it, found.end());
        EXPECT_STREQ(it->name, hostCases[i].name.c_str());
        EXPECT_EQ(it->currentPlayers, int32_t(hostCases[i].players.size()));
        EXPECT_EQ(it->maxPlayers, 16);
        const std::vector<PlayerSeen> players = hosts[i]->Players();
        // firstPlayer is the id of the first player in the host's own list, or 0 for "third",
        // which has none.
        EXPECT_EQ(it->firstPlayer, players.empty() ? 0 : players.front().id);
        EXPECT_TRUE(netc::SameGuid(it->application, kApp));
    }
    // The stranger answers only its own game; joined with our id, it refuses.
    const std::vector<NetSessionDesc> other = looker.Enumerate(kOtherApp, 200);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_STREQ(other[0].name, "stranger");
    // The stranger's instance joined under kApp is refused, and the stranger still has only its
    // own player.
    EXPECT_EQ(looker.Join(other[0].instance, kApp), NET_ERR_REJECTED);
    EXPECT_EQ(stranger->Players().size(), 1u);
    // A session that was never found cannot be joined.
    EXPECT_EQ(looker.Join(NetGuid{{7, 7, 7}}), NET_ERR_NOSESSION);
}

// Players made on the host and both members, interleaved, get positive, distinct ids; every
// session lists all of them in creation order, with the host flag only on the host's.
TEST_F(CompanionTest, PlayersHaveUniqueIdsTheHostFlagAndCreationOrder) {
    auto host = NewHost("players");
    auto a = NewMember(*host);
    auto b = NewMember(*host);
    struct Step {
        Session* who;
        const char* name;
        bool isHost;
    };
    const Step steps[] = {{host.get(), "h1", true}, {a.get(), "a1", false}, {host.get(), "h2", true},
                          {b.get(), "b1", false},   {a.get(), "a2", false}};
    std::vector<PlayerSeen> expected;
    for (const Step& s : steps) {
        const int32_t id = s.who->Player(s.name);
        EXPECT_GT(id, 0) << s.name;
        for (const PlayerSeen& p : expected) EXPECT_NE(p.id, id) << s.name;
        expected.push_back({id, s.name, s.isHost});
    }
    for (Session* s : {host.get(), a.get(), b.get()}) {
        // Members learn of the other sessions' players over the network, so each list is polled
        // until it matches.
        EXPECT_TRUE(PollUntil([&] { return s->Players() == expected; }));
        for (const PlayerSeen& p : expected) {
            // Preset to 99 so the check shows GetPlayerCaps writes 0 for a member's player.
            uint32_t caps = 99;
            EXPECT_EQ((*s)->fn->GetPlayerCaps(s->get(), p.id, &caps), NET_OK);
            EXPECT_EQ(caps, p.host ? NET_CAPS_ISHOST : 0u) << p.name;
        }
    }
    // A member's description counts all five players and names h1 as first.
    const NetSessionDesc d = a->Desc();
    EXPECT_EQ(d.currentPlayers, 5);
    EXPECT_EQ(d.firstPlayer, expected[0].id);
    EXPECT_STREQ(d.name, "players");
    // A player leaves everyone's list; its id is not given again.
    EXPECT_EQ((*a)->fn->DestroyPlayer(a->get(), expected[1].id), NET_OK);
    expected.erase(expected.begin() + 1);
    // Every session's list must drop a1; expected now reads h1, h2, b1, a2.
    for (Session* s : {host.get(), a.get(), b.get()}) EXPECT_TRUE(PollUntil([&] { return s->Players() == expected; }));
    const int32_t again = b->Player("b2");
    for (const PlayerSeen& p : expected) EXPECT_NE(p.id, again);
    // A member cannot remove another's player.
    EXPECT_EQ((*a)->fn->DestroyPlayer(a->get(), expected[2].id), NET_ERR_INVALIDPLAYER);
}

// A host with one player and two members: a with two players, b with one.
class SendTest : public CompanionTest {
protected:
    // SetUp waits until all three sessions list the four players, so every send below names
    // players each side already knows.
    void SetUp() override {
        CompanionTest::SetUp();
        host = NewHost("sends");
        a = NewMember(*host);
        b = NewMember(*host);
        h1 = host->Player("h1");
        a1 = a->Player("a1");
        a2 = a->Player("a2");
        b1 = b->Player("b1");
        for (Session* s : {host.get(), a.get(), b.get()})
            ASSERT_TRUE(PollUntil([&] { return s->Players().size() == 4; }));
    }
    // Any id that is neither h1 nor b1 is taken as a's, which covers a1 and a2.
    Session* Owner(int32_t player) { return player == h1 ? host.get() : player == b1 ? b.get() : a.get(); }

    // Sends a guaranteed mark from `from` to all, waits until everyone else
    // has it, and answers what each session then holds before the mark.
    std::map<Session*, std::vector<Message>> SettleAfter(int32_t from) {
        // A guaranteed mark to everyone: once it is in, earlier sends of the case have had their
        // chance to arrive before it.
        EXPECT_EQ(Owner(from)->Send(from, 0, "mark"), NET_OK);
        std::map<Session*, std::vector<Message>> held;
        for (Session* s : {host.get(), a.get(), b.get()}) {
            std::vector<Message>& got = held[s];
            // Marks expected per session: one per receiving player other than the sender. a holds
            // two players, host and b one each; from h1 that is host 0, a 2, b 1; from a1 it is
            // host 1, a 1, b 1.
            const size_t marks = s == host.get() || s == b.get() ? (Owner(from) == s ? 0 : 1)
                                                                 : (Owner(from) == s ? 1 : 2);
            PollUntil([&] {
                for (Message& m : s->Drain()) got.push_back(m);
                return size_t(std::count_if(got.begin(), got.end(), [](const Message& m) { return m.text == "mark"; })) >=
                       marks;
            });
            // The marks are removed, leaving only what the case itself delivered.
            std::erase_if(got, [](const Message& m) { return m.text == "mark"; });
        }
        return held;
    }

    std::unique_ptr<Session> host, a, b;
    int32_t h1 = 0, a1 = 0, a2 = 0, b1 = 0;
};

// Each case sends one message and then settles; a send to everyone reaches every player but its
// sender, and a member can send to its own other player.
TEST_F(SendTest, EachSendReachesExactlyItsPlayers) {
    struct Case {
        const char* what;
        int32_t from, to;
        bool guaranteed;
        std::vector<int32_t> reach;
    };
    const Case cases[] = {
        {"member to host", a1, h1, true, {h1}},
        {"member to a member", b1, a2, false, {a2}},
        {"member to its own other player", a1, a2, true, {a2}},
        {"member to all", a1, 0, true, {h1, a2, b1}},
        {"host to all", h1, 0, false, {a1, a2, b1}},
        {"host to a member", h1, b1, true, {b1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = std::string("to ") + c.what;
        ASSERT_EQ(Owner(c.from)->Send(c.from, c.to, text, c.guaranteed), NET_OK);
        std::map<Session*, std::vector<Message>> expected;
        // One copy per reached player, filed under the session that owns that player.
        for (int32_t r : c.reach) expected[Owner(r)].push_back({c.from, r, text});
        auto held = SettleAfter(c.from);
        // operator[] yields an empty list for a session that no copy should reach, so a stray
        // delivery fails too.
        for (Session* s : {host.get(), a.get(), b.get()}) EXPECT_EQ(held[s], expected[s]);
    }
}

TEST_F(SendTest, SendsThatNameNoPlayerOrAnotherSenderFail) {
    struct Case {
        const char* what;
        Session* via;
        int32_t from, to;
        size_t size;
        NetResult result;
    };
    // Larger than every player's id by 1000, so it names none.
    const int32_t unknown = std::max({h1, a1, a2, b1}) + 1000;
    const Case cases[] = {
        {"to an unknown id", a.get(), a1, unknown, 4, NET_ERR_INVALIDPLAYER},
        {"from a player of another member", a.get(), b1, h1, 4, NET_ERR_INVALIDPLAYER},
        {"from an unknown id", host.get(), unknown, a1, 4, NET_ERR_INVALIDPLAYER},
        {"over 1032 bytes", a.get(), a1, h1, NET_MAX_MESSAGE + 1, NET_ERR_INVALIDPARAMS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text(c.size, 'x');
        // A refused send answers its error at once, before anything leaves the session.
        EXPECT_EQ(c.via->Send(c.from, c.to, text), c.result);
    }
    // Nothing of these went anywhere.
    auto held = SettleAfter(a1);
    // The mark from a1 follows anything a could have sent, so every session holding nothing proves
    // none of the refused sends went out.
    for (Session* s : {host.get(), a.get(), b.get()}) EXPECT_EQ(held[s], std::vector<Message>{});
    // A message of exactly 1032 bytes goes.
    EXPECT_EQ(a->Send(a1, h1, std::string(NET_MAX_MESSAGE, 'y')), NET_OK);
    // Exactly NET_MAX_MESSAGE bytes is accepted and arrives whole; the case names this size as
    // 1032 bytes.
    held = SettleAfter(a1);
    ASSERT_EQ(held[host.get()].size(), 1u);
    EXPECT_EQ(held[host.get()][0].text.size(), size_t(NET_MAX_MESSAGE));
}

// Frames built by the wire encoders and sent raw from a's link, past Send's own checks; the host
// must deliver none of them and keep its four players.
TEST_F(SendTest, TheHostDropsFramesAMemberShouldNeverSend) {
    const uint8_t body[] = {'s', 'p', 'o', 'o', 'f'};
    const std::vector<uint8_t> big(NET_MAX_MESSAGE + 1, 'z');
    netc::Bytes overLong = netc::EncodeData(a1, h1, big.data(), big.size());
    netc::Bytes truncated = netc::EncodeData(a1, h1, body, sizeof body);
    // Cut to its first 6 bytes, so it ends inside the frame EncodeData built.
    truncated.resize(6);
    netc::Bytes unknownKind = netc::EncodeData(a1, h1, body, sizeof body);
    // Overwrites the first byte, which the case names as the frame's kind.
    unknownKind[0] = 0x7f;
    netc::Bytes longJoin = netc::EncodeJoin(kApp, host->Desc().instance);
    // One extra zero byte makes this join longer than EncodeJoin builds it, and it comes from a
    // member already joined.
    longJoin.push_back(0);
    const struct Case {
        const char* what;
        netc::Bytes frame;
    } cases[] = {
        {"a spoofed sender", netc::EncodeData(b1, h1, body, sizeof body)},
        {"an unknown receiver", netc::EncodeData(a1, 0x7fff0000, body, sizeof body)},
        {"data over 1032 bytes", overLong},
        {"a truncated frame", truncated},
        {"an unknown kind", unknownKind},
        {"an empty frame", {}},
        {"a host's frame", netc::EncodePlayerAdded({a1 + 500, true, "fake"})},
        {"removing another's player", netc::EncodeDestroyPlayer(b1)},
        {"a second join of odd size", longJoin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each frame goes both reliable and unreliable, so neither channel lets it through.
        for (bool reliable : {true, false}) ASSERT_TRUE(netc::testing::SendRawFrame(a->get(), c.frame, reliable));
        auto held = SettleAfter(a1);
        for (Session* s : {host.get(), a.get(), b.get()}) EXPECT_EQ(held[s], std::vector<Message>{});
        // The host's frame announcing player a1 + 500 added no one, and the destroy of b1 removed
        // no one.
        EXPECT_EQ(host->Players().size(), 4u);
    }
}

// Four messages are queued on one host; the index picks the n-th message, from 0, among those
// matching the filter, and peeked cases leave the queue intact.
TEST_F(CompanionTest, ReceiveTakesTheHeadOrTheIndexthMatchAndPeekLeavesIt) {
    auto host = NewHost("receive");
    const int32_t p = host->Player("p"), q = host->Player("q"), r = host->Player("r");
    // Queued at once: p->q "1", r->q "2", p->r "3", p->q "4".
    ASSERT_EQ(host->Send(p, q, "1"), NET_OK);
    ASSERT_EQ(host->Send(r, q, "2"), NET_OK);
    ASSERT_EQ(host->Send(p, r, "3"), NET_OK);
    ASSERT_EQ(host->Send(p, q, "4"), NET_OK);
    // By receiver: q has "1", "2" and "4", r has "3", p has none.
    ASSERT_EQ(host->Count(), 4u);
    EXPECT_EQ(host->Count(q), 3u);
    EXPECT_EQ(host->Count(r), 1u);
    EXPECT_EQ(host->Count(p), 0u);
    struct Case {
        const char* what;
        uint32_t flags;
        int32_t from, to;
        uint32_t index;
        NetResult result;
        Message got;
    };
    const uint32_t kPeek = NET_RECEIVE_PEEK;
    // Traced: matches from p are "1", "3", "4", so index 1 is "3"; from p to q they are "1", "4",
    // so index 2 is none. Taking "3" leaves "1", "4", so index 1 then gives "4"; "1" and "2"
    // follow as heads, then the queue is empty.
    const Case cases[] = {
        {"all peeks the head", NET_RECEIVE_ALL | kPeek, 0, 0, 0, NET_OK, {p, q, "1"}},
        {"all ignores the index", NET_RECEIVE_ALL | kPeek, 0, 0, 2, NET_OK, {p, q, "1"}},
        {"no flag is all", kPeek, 0, 0, 0, NET_OK, {p, q, "1"}},
        {"from r", NET_RECEIVE_FROMPLAYER | kPeek, r, 0, 0, NET_OK, {r, q, "2"}},
        {"to r", NET_RECEIVE_TOPLAYER | kPeek, 0, r, 0, NET_OK, {p, r, "3"}},
        {"second from p", NET_RECEIVE_FROMPLAYER | kPeek, p, 0, 1, NET_OK, {p, r, "3"}},
        {"second from p to q", NET_RECEIVE_FROMPLAYER | NET_RECEIVE_TOPLAYER | kPeek, p, q, 1, NET_OK, {p, q, "4"}},
        {"third from p to q", NET_RECEIVE_FROMPLAYER | NET_RECEIVE_TOPLAYER | kPeek, p, q, 2, NET_ERR_NOMESSAGES, {}},
        {"to p", NET_RECEIVE_TOPLAYER | kPeek, 0, p, 0, NET_ERR_NOMESSAGES, {}},
        {"take second from p", NET_RECEIVE_FROMPLAYER, p, 0, 1, NET_OK, {p, r, "3"}},
        {"then the second from p is 4", NET_RECEIVE_FROMPLAYER, p, 0, 1, NET_OK, {p, q, "4"}},
        {"take the head", NET_RECEIVE_ALL, 0, 0, 0, NET_OK, {p, q, "1"}},
        {"and the next", NET_RECEIVE_ALL, 0, 0, 0, NET_OK, {r, q, "2"}},
        {"empty", NET_RECEIVE_ALL, 0, 0, 0, NET_ERR_NOMESSAGES, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // from and to carry the filter in and the message's ids out.
        int32_t from = c.from, to = c.to;
        char buf[16] = {};
        uint32_t size = sizeof buf;
        ASSERT_EQ((*host)->fn->Receive(host->get(), &from, &to, c.flags, c.index, buf, &size), c.result);
        // A refused receive fills nothing worth checking.
        if (c.result != NET_OK) continue;
        EXPECT_EQ((Message{from, to, std::string(buf, size)}), c.got);
    }
}

// "twelve bytes" is 12 bytes: a zero size, 11 bytes and a null buffer with a large size are all
// refused, each time the size comes back as 12 and the message stays queued.
TEST_F(CompanionTest, ATooSmallBufferGetsTheSizeAndTheMessageStays) {
    auto host = NewHost("small");
    const int32_t p = host->Player("p"), q = host->Player("q");
    ASSERT_EQ(host->Send(p, q, "twelve bytes"), NET_OK);
    struct Case {
        uint32_t size;
        bool buffer;
    };
    for (const Case& c : {Case{0, true}, Case{11, true}, Case{64, false}}) {
        char buf[64];
        int32_t from = 0, to = 0;
        uint32_t size = c.size;
        EXPECT_EQ((*host)->fn->Receive(host->get(), &from, &to, NET_RECEIVE_ALL, 0, c.buffer ? buf : nullptr, &size),
                  NET_ERR_BUFFERTOOSMALL);
        EXPECT_EQ(size, 12u);
        EXPECT_EQ(host->Count(), 1u);
    }
    EXPECT_EQ(host->Drain(), (std::vector<Message>{{p, q, "twelve bytes"}}));
}

TEST_F(CompanionTest, AFloodBeyondTheQueueBoundIsHeldBackThenDroppedAndCounted) {
    struct Case {
        size_t size;
        size_t sent;
        size_t kept;
    };
    // The host's queue bound is reached by count or by bytes: 1040 messages of 20 bytes keep 1024
    // and drop 16; 1030 of 1032 bytes (1,062,960 bytes) keep 1048576 / 1032 = 1016 and drop 14.
    const Case cases[] = {
        {20, 1040, 1024},                                  // by count
        {NET_MAX_MESSAGE, 1030, (1u << 20) / NET_MAX_MESSAGE},  // by bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // A new host per case, so each flood starts with an empty queue and no drops counted.
        auto host = NewHost("flood");
        auto member = NewMember(*host);
        const int32_t h = host->Player("h");
        const int32_t m = member->Player("m");
        ASSERT_TRUE(PollUntil([&] { return host->Players().size() == 2; }));
        const std::string text(c.size, 'f');
        // Every send is accepted; the bound is applied on the host, not by the sender.
        for (size_t i = 0; i < c.sent; ++i) ASSERT_EQ(member->Send(m, h, text), NET_OK);
        // The host holds the rest back for a second before it drops them, and
        // the sender's resends have backed off by then.
        EXPECT_TRUE(PollUntil([&] { return host->Count() + netc::testing::DroppedMessages(host->get()) == c.sent; },
                              15000));
        // Waits up to 15 s until every message is either queued or counted as dropped.
        EXPECT_EQ(host->Count(), c.kept);
        EXPECT_EQ(netc::testing::DroppedMessages(host->get()), c.sent - c.kept);
    }
}

TEST_F(CompanionTest, TheSeventeenthPlayerIsRefused) {
    auto host = NewHost("full");
    // Fifteen host players plus the member's one make sixteen, the maximum NewHost sets.
    for (int i = 0; i < 15; ++i) host->Player(("h" + std::to_string(i)).c_str());
    auto member = NewMember(*host);
    EXPECT_GT(member->Player("sixteenth"), 0);
    // Preset to 7 so the check shows a refused creation writes 0; the host is refused too.
    int32_t id = 7;
    EXPECT_EQ((*member)->fn->CreatePlayer(member->get(), &id, "17", "17"), NET_ERR_TOOMANYPLAYERS);
    EXPECT_EQ(id, 0);
    EXPECT_EQ((*host)->fn->CreatePlayer(host->get(), &id, "17", "17"), NET_ERR_TOOMANYPLAYERS);
    EXPECT_EQ(host->Players().size(), 16u);
    // The session at its maximum admits no one, but is still listed.
    Session late(table);
    // The full session still answers enumeration and reports its 16 players.
    std::vector<NetSessionDesc> found = late.Enumerate();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].currentPlayers, 16);
    EXPECT_EQ(late.Join(found[0].instance), NET_ERR_REJECTED);
}

// The host's ENet port, asked of its discovery as a member asks.
uint16_t HostPort() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    // The loopback broadcast address, which the loopback test above shows a host's discovery
    // socket bound to.
    to.sin_addr.s_addr = htonl(0x7fffffffu);  // where a loopback host listens
    // The discovery port SetUp put in the environment.
    to.sin_port = htons(uint16_t(std::atoi(std::getenv("BRELT_NET_PORT"))));
    const int one = 1;
    // Sending to a broadcast address needs SO_BROADCAST.
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    // A kApp query with nonce 77; only a reply carrying that nonce is taken.
    const netc::Bytes query = netc::EncodeQuery({kApp, 77});
    // Each receive waits 200 ms, so ten tries give up after about two seconds and answer 0.
    const timeval wait{0, 200000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    uint16_t port = 0;
    for (int tries = 0; tries < 10 && port == 0; ++tries) {
        sendto(fd, query.data(), query.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        uint8_t buf[512];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        // A time-out or an error sends the query again.
        if (n <= 0) continue;
        if (const std::optional<netc::DiscoveryReply> r = netc::ParseReply(buf, size_t(n)); r && r->nonce == 77)
            port = r->port;
    }
    close(fd);
    return port;
}

// 2,000 connect requests from one ENet host that answers none of the
// host's replies (valid checksums, the right version), in batches, then a
// real join from the same address: the forged ones hold their slots only
// briefly, the join goes through (Open waits at most its own bound), and
// the player already in the session keeps sending.
TEST_F(CompanionTest, ABurstOfForgedConnectsKeepsNoPlayerOut) {
    auto host = NewHost("busy");
    const int32_t hostPlayer = host->Player("h");
    auto member = NewMember(*host);
    const int32_t memberPlayer = member->Player("m");
    const uint16_t port = HostPort();
    ASSERT_NE(port, 0);

    // 2000 connects in 20 batches of 100, with 2 ms between batches.
    constexpr int kForged = 2000, kBatch = 100;
    ENetAddress local{htonl(INADDR_LOOPBACK), 0};
    // One peer slot per forged connect, two channels; the forger is never serviced afterwards, so
    // it never answers the host's replies.
    ENetHost* forger = enet_host_create(&local, kForged, 2, 0, 0);
    ASSERT_TRUE(forger);
    // With ENet's CRC32 checksum the host's checksum test passes on every forged packet.
    forger->checksum = enet_crc32;
    const ENetAddress target{htonl(INADDR_LOOPBACK), port};
    for (int sent = 0; sent < kForged; sent += kBatch) {
        // Each connect carries the companion's protocol version as its data.
        for (int i = 0; i < kBatch; ++i) ASSERT_TRUE(enet_host_connect(forger, &target, 2, netc::kProtocolVersion));
        enet_host_flush(forger);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    Session late(table);
    const NetGuid instance = host->Desc().instance;
    ASSERT_TRUE(PollUntil([&] {
        for (const NetSessionDesc& d : late.Enumerate(kApp, 100))
            if (netc::SameGuid(d.instance, instance)) return true;
        return false;
    }));
    const long long start = NowMs();
    EXPECT_EQ(late.Join(instance), NET_OK);
    // Printed for the log only; nothing is checked against the time.
    std::printf("joined %lld ms after the burst\n", NowMs() - start);
    EXPECT_GT(late.Player("late"), 0);
    EXPECT_EQ(member->Send(memberPlayer, hostPlayer, "still here"), NET_OK);
    EXPECT_TRUE(PollUntil([&] { return host->Count(hostPlayer) > 0; }));
    EXPECT_EQ(host->Drain(), (std::vector<Message>{{memberPlayer, hostPlayer, "still here"}}));
    // h, m and late: none of the forged connects became a player.
    EXPECT_EQ(host->Players().size(), 3u);
    enet_host_destroy(forger);
}

// The member learns of the close within 500 ms, below the one-second peer time-out, so it is told,
// not timed out.
TEST_F(CompanionTest, TheHostClosingEndsTheSessionForItsMembers) {
    auto host = NewHost("ending");
    auto member = NewMember(*host);
    const int32_t h = host->Player("h");
    const int32_t m = member->Player("m");
    ASSERT_TRUE(PollUntil([&] { return member->Players().size() == 2; }));
    ASSERT_EQ(host->Send(h, m, "last words"), NET_OK);
    ASSERT_TRUE(PollUntil([&] { return member->Count() == 1; }));
    EXPECT_EQ((*host)->fn->Close(host->get()), NET_OK);
    // Seen at once, not after the time-out.
    EXPECT_TRUE(PollUntil([&] { return member->Players().empty(); }, 500));
    EXPECT_EQ(member->Count(), 0u);
    // The member's own player remains, but sends now answer SESSIONLOST.
    EXPECT_EQ(member->Send(m, h, "anyone?"), NET_ERR_SESSIONLOST);
    // A message that arrived before the close can still be received.
    EXPECT_EQ(member->Drain(), (std::vector<Message>{{h, m, "last words"}}));
    // A new session finds no host any more.
    EXPECT_TRUE(Session(table).Enumerate().empty());
}

NetResult WaitIn(Session& s, uint32_t ms) {
    return s->fn->WaitForMessage(s.get(), ms);
}

// The thread starts before the wait, so its sends may land before or during the wait; a closing
// host ends the wait with NOMESSAGES.
TEST_F(CompanionTest, WaitForMessageAnswersWhatIsQueuedOrArrivesAndEndsWithTheSession) {
    auto host = NewHost("waits");
    auto member = NewMember(*host);
    const int32_t h = host->Player("h");
    const int32_t m = member->Player("m");
    ASSERT_TRUE(PollUntil([&] { return member->Players().size() == 2; }));
    struct Case {
        const char* what;
        std::function<void()> meanwhile;  // on another thread, started before the wait
        uint32_t ms;
        NetResult result;
        std::vector<Message> held;
    };
    const Case cases[] = {
        {"nothing sent", [] {}, 50, NET_ERR_NOMESSAGES, {}},
        {"one message", [&] { host->Send(h, m, "one"); }, 5000, NET_OK, {{h, m, "one"}}},
        {"a burst", [&] { for (int i = 0; i < 3; ++i) host->Send(h, m, "b" + std::to_string(i)); }, 5000, NET_OK,
         {{h, m, "b0"}, {h, m, "b1"}, {h, m, "b2"}}},
        {"the host closes", [&] { (*host)->fn->Close(host->get()); }, 5000, NET_ERR_NOMESSAGES, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::thread other(c.meanwhile);
        EXPECT_EQ(WaitIn(*member, c.ms), c.result);
        other.join();
        std::vector<Message> held;
        // A burst may still be arriving after the wait returned on its first message, so draining
        // goes on until the expected count is held.
        PollUntil([&] {
            for (Message& got : member->Drain()) held.push_back(got);
            return held.size() >= c.held.size();
        });
        EXPECT_EQ(held, c.held);
    }
    // The last case closed the host, so the member's list is empty.
    EXPECT_TRUE(member->Players().empty());
    // A message already queued needs no wait at all.
    auto again = NewHost("queued");
    const int32_t q = again->Player("q");
    const int32_t r = again->Player("r");
    ASSERT_EQ(again->Send(q, r, "here"), NET_OK);
    // A zero wait answers OK at once when a message is already queued.
    EXPECT_EQ(WaitIn(*again, 0), NET_OK);
    EXPECT_EQ(again->Drain(), (std::vector<Message>{{q, r, "here"}}));
}

// Both sides only ever wait in WaitForMessage, so the callers read the
// sockets while the service threads stand aside; meanwhile a third session
// finds the host and joins.
TEST_F(CompanionTest, AnEchoBetweenTwoWaitingThreadsArrivesOnceAndInOrder) {
    auto host = NewHost("echo");
    auto member = NewMember(*host);
    const int32_t h = host->Player("h");
    const int32_t m = member->Player("m");
    ASSERT_TRUE(PollUntil([&] { return member->Players().size() == 2; }));
    // Each round is one request and its echo, sent only after the previous answer came, so order
    // is checked in lockstep.
    constexpr int kRounds = 300;
    // Takes the next message, waiting for it; none when a wait runs out.
    auto next = [](Session& s) -> std::optional<Message> {
        // Up to three waits of 5 s each; a receive failing after the third gives none, ending that
        // thread early.
        for (int waits = 0; waits < 3; ++waits) {
            char buf[NET_MAX_MESSAGE];
            uint32_t size = sizeof buf;
            int32_t from = 0, to = 0;
            if (s->fn->Receive(s.get(), &from, &to, NET_RECEIVE_ALL, 0, buf, &size) == NET_OK)
                return Message{from, to, std::string(buf, size)};
            WaitIn(s, 5000);
        }
        return std::nullopt;
    };
    std::vector<Message> echoed, answered;
    std::thread echo([&] {
        for (int i = 0; i < kRounds; ++i) {
            const std::optional<Message> got = next(*host);
            if (!got) return;
            echoed.push_back(*got);
            // Echoes the text back to whichever player sent it.
            host->Send(h, got->from, got->text);
        }
    });
    std::thread ask([&] {
        for (int i = 0; i < kRounds; ++i) {
            member->Send(m, h, "n" + std::to_string(i));
            const std::optional<Message> got = next(*member);
            if (!got) return;
            answered.push_back(*got);
        }
    });
    // Joins while both threads sit in WaitForMessage, so joining must go on while the service
    // threads stand aside.
    auto late = NewMember(*host);
    const int32_t l = late->Player("late");
    echo.join();
    ask.join();
    std::vector<Message> sent, back;
    for (int i = 0; i < kRounds; ++i) {
        sent.push_back({m, h, "n" + std::to_string(i)});
        back.push_back({h, m, "n" + std::to_string(i)});
    }
    // Each thread writes only its own vector, read here after both are joined.
    EXPECT_EQ(echoed, sent);
    EXPECT_EQ(answered, back);
    EXPECT_NE(l, 0);
    EXPECT_TRUE(PollUntil([&] { return host->Players().size() == 3 && member->Players().size() == 3; }));
}

// A net_peer process in a "stay" role; killed at the end of its test.
class PeerProcess {
public:
    // The peer's stdout goes to the pipe's write end, and the child closes the read end; argv is
    // the peer's path, its role and the module's path.
    explicit PeerProcess(const char* role) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        char* argv[] = {const_cast<char*>(BRELT_NET_PEER), const_cast<char*>(role), const_cast<char*>(BRELT_NET_MODULE),
                        nullptr};
        EXPECT_EQ(posix_spawn(&pid_, BRELT_NET_PEER, &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // Closing the parent's write end lets reads see end of file once the child exits.
        close(fds[1]);
        out_ = fdopen(fds[0], "r");
    }
    ~PeerProcess() {
        Kill();
        if (out_) fclose(out_);
    }
    // The player id after "ready", or 0.
    int32_t Ready() {
        // Blocks until the peer prints "ready <id>"; anything else, or end of output, answers 0.
        int id = 0;
        return out_ && std::fscanf(out_, "ready %d", &id) == 1 ? id : 0;
    }
    void Kill() {
        if (pid_ <= 0) return;
        // SIGKILL gives the peer no chance to leave properly; waitpid reaps it, and pid_ 0 makes
        // the destructor's second Kill do nothing.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
    FILE* out_ = nullptr;
};

TEST_F(CompanionTest, AKilledMemberLeavesTheHostsList) {
    Session host(table);
    // net_peer uses its own application id, so the host and enumeration here use kPeerApp.
    ASSERT_EQ(host.Host("peer session", kPeerApp), NET_OK);
    const int32_t h = host.Player("h");
    PeerProcess member("member-stay");
    const int32_t m = member.Ready();
    ASSERT_GT(m, 0);
    ASSERT_TRUE(PollUntil([&] { return host.Players().size() == 2; }));
    EXPECT_EQ(host.Send(h, m, "are you there"), NET_OK);
    member.Kill();
    // Seen through the peer time-out that SetUp shortened to one second, well inside the 6000 ms
    // bound.
    EXPECT_TRUE(PollUntil([&] { return host.Players().size() == 1; }, 6000));
    // The killed member's player id is no longer valid for sends.
    EXPECT_EQ(host.Send(h, m, "gone"), NET_ERR_INVALIDPLAYER);
}

TEST_F(CompanionTest, AKilledHostClosesTheMembersSession) {
    PeerProcess hostProcess("host-stay");
    const int32_t h = hostProcess.Ready();
    ASSERT_GT(h, 0);
    Session member(table);
    std::vector<NetSessionDesc> found;
    ASSERT_TRUE(PollUntil([&] { return !(found = member.Enumerate(kPeerApp, 100)).empty(); }));
    ASSERT_EQ(member.Join(found[0].instance, kPeerApp), NET_OK);
    const int32_t m = member.Player("m");
    // The host-stay peer sends one message after the join; Drain below expects it as "hi" from h.
    ASSERT_TRUE(PollUntil([&] { return member.Count() == 1; }));
    hostProcess.Kill();
    EXPECT_TRUE(PollUntil([&] { return member.Players().empty(); }, 6000));
    EXPECT_EQ(member.Count(), 0u);
    // Sends fail with SESSIONLOST, but the message that came before the kill can still be
    // received.
    EXPECT_EQ(member.Send(m, h, "hello?"), NET_ERR_SESSIONLOST);
    EXPECT_EQ(member.Drain(), (std::vector<Message>{{h, m, "hi"}}));
}

TEST_F(CompanionTest, ThroughALossyRelayGuaranteedArriveOnceInOrderAndTheRestAtMostOnceIntact) {
    // A link this bad needs the time-out the games have.
    netc::testing::SetPeerTimeoutMs(5000);
    auto host = NewHost("lossy");
    Session member(table);
    const NetSessionDesc own = host->Desc();
    ASSERT_TRUE(PollUntil([&] { return !member.Enumerate(kApp, 100).empty(); }));
    // The handshake itself may lose so much that the host's deadline for a
    // JOIN passes: a game would try again, and so does this test, each time
    // through a relay of its own, so that what the host still sends to an
    // earlier attempt cannot reach the next.
    const uint16_t sessionPort = ntohs(netc::testing::SessionAddress(host->get()).sin_port);
    std::unique_ptr<testkit::UdpFaultProxy> relayed;
    NetResult joined = NET_ERR_GENERIC;
    for (uint32_t attempt = 0; attempt < 5 && joined != NET_OK; ++attempt) {
        // The previous relay is destroyed before the next is made, so what the host still sends to
        // an earlier attempt has nowhere to go.
        relayed.reset();
        // A different seed per attempt gives each relay its own pattern of faults.
        relayed = std::make_unique<testkit::UdpFaultProxy>(sessionPort, testkit::UdpFaults{.seed = 1 + attempt});
        // Points the found session at the relay's port, so the join and all later traffic pass
        // through it.
        ASSERT_TRUE(netc::testing::RedirectFound(member.get(), own.instance, relayed->Port()));
        joined = member.Join(own.instance);
    }
    ASSERT_EQ(joined, NET_OK);
    const testkit::UdpFaultProxy& relay = *relayed;
    const int32_t h = host->Player("h");
    const int32_t m = member.Player("m");
    ASSERT_TRUE(PollUntil([&] { return member.Players().size() == 2; }));

    // 500 guaranteed, then 500 unguaranteed, each run ended by one guaranteed "end".
    constexpr int kCount = 500;
    for (const bool guaranteed : {true, false}) {
        SCOPED_TRACE(guaranteed);
        for (int i = 0; i < kCount; ++i) {
            char text[32];
            // Texts like "g0007-payload": kind, four-digit index and a fixed tail, so a damaged
            // message fails to parse back.
            std::snprintf(text, sizeof text, "%c%04d-payload", guaranteed ? 'g' : 'u', i);
            ASSERT_EQ(member.Send(m, h, text, guaranteed), NET_OK);
        }
        ASSERT_EQ(member.Send(m, h, "end"), NET_OK);
        // "end" goes guaranteed; unguaranteed messages may still overtake it
        // or fall behind it, so it is looked for anywhere in what came.
        std::vector<Message> got;
        const auto isEnd = [](const Message& x) { return x.text == "end"; };
        EXPECT_TRUE(PollUntil([&] {
            for (Message& x : host->Drain()) got.push_back(x);
            return std::any_of(got.begin(), got.end(), isEnd);
        }, 20000));
        // Exactly one "end", then only the numbered messages remain.
        ASSERT_EQ(std::count_if(got.begin(), got.end(), isEnd), 1);
        got.erase(std::remove_if(got.begin(), got.end(), isEnd), got.end());
        std::vector<int> seen;
        for (const Message& x : got) {
            int i = -1;
            char kind = 0;
            char rest[32] = {};
            // All three fields must parse, and the tail must read "payload", so no message arrived
            // altered.
            ASSERT_EQ(std::sscanf(x.text.c_str(), "%c%4d-%31s", &kind, &i, rest), 3) << x.text;
            EXPECT_EQ(kind, guaranteed ? 'g' : 'u');
            EXPECT_STREQ(rest, "payload");
            EXPECT_EQ(x.from, m);
            seen.push_back(i);
        }
        std::vector<int> sorted = seen;
        std::sort(sorted.begin(), sorted.end());
        // After sorting, any index seen twice would sit next to itself.
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a message arrived twice";
        // Guaranteed messages must be all 500, in order; unguaranteed ones may be missing, but not
        // doubled or damaged.
        if (guaranteed) {
            std::vector<int> all(kCount);
            for (int i = 0; i < kCount; ++i) all[i] = i;
            EXPECT_EQ(seen, all);
        }
    }
    // The relay must really have dropped, duplicated and delayed packets, or the run proved
    // nothing.
    EXPECT_GT(relay.Dropped(), 0u);
    EXPECT_GT(relay.Duplicated(), 0u);
    EXPECT_GT(relay.Delayed(), 0u);
}

// ENet's resend timers, bounded: every command in flight is sent again
// within the bound (or the link's own time-out for a new command, when that
// is longer), and the next time-out check falls on the first command due,
// not on the oldest one.
TEST(RetransmitBoundTest, EveryCommandInFlightIsDueWithinTheBound) {
    struct Command {
        uint32_t sentTime, timeout;
    };
    struct Case {
        const char* what;
        uint32_t roundTrip, variance;
        std::vector<Command> inFlight;
        uint32_t nextTimeout;
        std::vector<uint32_t> timeouts;  // after
        uint32_t nextTimeoutAfter;
    };
    // The bound in these cases is 500 when round trip plus four variances is smaller (9 + 4·6 =
    // 33), and that sum when larger (800 + 4·100 = 1200). First case: 1000 + 500 = 1500, 1200 + 33
    // = 1233 and 1210 + 33 = 1243, so the next check is 1233.
    const Case cases[] = {
        {"a backed-off head no longer holds back the commands behind it", 9, 6,
         {{1000, 4000}, {1200, 33}, {1210, 33}}, 5000, {500, 33, 33}, 1233},
        {"the head's own bounded time-out comes first", 9, 6, {{1000, 8000}, {1400, 200}}, 9000, {500, 200}, 1500},
        {"nothing is lengthened", 9, 6, {{1000, 40}, {1010, 33}}, 1040, {40, 33}, 1040},
        {"an earlier check stands", 9, 6, {{1000, 4000}}, 1100, {500}, 1100},
        {"a slow link's own time-out is the bound", 800, 100, {{1000, 4800}, {1100, 1000}}, 5800, {1200, 1000}, 2100},
        {"the clock wraps", 9, 6, {{0xfffffe00u, 4000}, {0xffffff00u, 33}}, 0xfffffe00u + 4000, {500, 33},
         0xffffff21u},
        {"the wrapped sum is the earlier one", 9, 6, {{0xffffff00u, 600}, {0xfffffff0u, 480}}, 0xffffff00u + 600,
         {500, 480}, 0xffffff00u + 500},
    };
    // Further traces: 1500 beats 1600; 0xffffff00 + 33 = 0xffffff21 beats 0xfffffe00 + 500;
    // 0xfffffff0 + 480 wraps to 464, numerically smaller but later in wrapping order than
    // 0xffffff00 + 500, which is kept.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Zero-initialised; only the list, round trip, variance and next time-out are set, which
        // is all the bounding reads in these cases.
        ENetPeer peer{};
        // Makes the list's sentinel point at itself, an empty list, before commands are appended
        // in order.
        enet_list_clear(&peer.sentReliableCommands);
        peer.roundTripTime = c.roundTrip;
        peer.roundTripTimeVariance = c.variance;
        peer.nextTimeout = c.nextTimeout;
        std::vector<ENetOutgoingCommand> commands(c.inFlight.size());
        for (size_t i = 0; i < commands.size(); ++i) {
            commands[i].sentTime = c.inFlight[i].sentTime;
            commands[i].roundTripTimeout = c.inFlight[i].timeout;
            enet_list_insert(enet_list_end(&peer.sentReliableCommands), &commands[i]);
        }
        netc::BoundRetransmits(&peer);
        std::vector<uint32_t> timeouts;
        // The vector holds the commands in list order, so the time-outs compare position by
        // position.
        for (const ENetOutgoingCommand& command : commands) timeouts.push_back(command.roundTripTimeout);
        EXPECT_EQ(timeouts, c.timeouts);
        EXPECT_EQ(peer.nextTimeout, c.nextTimeoutAfter);
    }
    // With nothing in flight the next time-out, 77, must stay as it is.
    ENetPeer idle{};
    enet_list_clear(&idle.sentReliableCommands);
    idle.nextTimeout = 77;
    netc::BoundRetransmits(&idle);
    EXPECT_EQ(idle.nextTimeout, 77u) << "nothing in flight, nothing changed";
}

}  // namespace
