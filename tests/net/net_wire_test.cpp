// The companion's parsers of network input, and the host's and a member's
// decisions, apart from any socket.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/companion/net_wire.h"
#include "net/companion/session_logic.h"

namespace {

using netc::Bytes;

// kApp and kOther hold the same bytes in reverse order, so the two differ; kInstance is 42
// followed by zeros.
const NetGuid kApp = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
const NetGuid kOther = {{16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}};
const NetGuid kInstance = {{42}};

// Takes the bytes by value and changes one byte of the copy; at() throws std::out_of_range for an
// offset past the end.
Bytes Patched(Bytes b, size_t at, uint8_t value) {
    b.at(at) = value;
    return b;
}

// A query is read only when its size is exactly the encoding's: one byte short, one extra, byte 0
// zeroed, byte 4 set to 9 or an empty buffer each give no value. When read, the application and
// nonce 77 come back as encoded.
TEST(NetWire, DiscoveryQueriesAreReadOnlyWhenWhole) {
    const Bytes good = netc::EncodeQuery({kApp, 77});
    Bytes longer = good;
    longer.push_back(0);
    const struct Case {
        const char* what;
        Bytes bytes;
        bool read;
    } cases[] = {
        {"whole", good, true},
        {"short", Bytes(good.begin(), good.end() - 1), false},
        {"long", longer, false},
        {"wrong magic", Patched(good, 0, 0), false},
        {"wrong version", Patched(good, 4, 9), false},
        {"empty", {}, false},
    };
    for (const Case& c : cases) {
        const auto q = netc::ParseQuery(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(q.has_value(), c.read) << c.what;
        if (q) {
            EXPECT_TRUE(netc::SameGuid(q->application, kApp));
            EXPECT_EQ(q->nonce, 77u);
        }
    }
}

// A reply is its fixed part followed by the name bytes to the end of the datagram. The name stops
// at its first zero or at 127 bytes, so "al\0pha" reads as "al" and 200 bytes as 127; one byte
// short of the fixed part, byte 3 zeroed or byte 4 set to 2 is not read. The numeric fields come
// back as encoded.
TEST(NetWire, ReplyNamesAreCutAtTheirZeroAndTo127Bytes) {
    netc::DiscoveryReply r{kApp, 5, kInstance, 4000, 3, 16, 1234, ""};
    const Bytes fixed = netc::EncodeReply(r);
    // Appends the name with no terminator, since a std::string's iterators do not include its
    // trailing zero.
    auto withName = [&](const std::string& name) {
        Bytes b = fixed;
        b.insert(b.end(), name.begin(), name.end());
        return b;
    };
    const struct Case {
        const char* what;
        Bytes bytes;
        bool read;
        std::string name;
    } cases[] = {
        {"no name", fixed, true, ""},
        {"a name without a terminator", withName("alpha"), true, "alpha"},
        {"a name with a zero inside", withName(std::string("al\0pha", 6)), true, "al"},
        {"a name of 200 bytes", withName(std::string(200, 'n')), true, std::string(127, 'n')},
        {"short of the fixed part", Bytes(fixed.begin(), fixed.end() - 1), false, ""},
        {"wrong magic", Patched(fixed, 3, 0), false, ""},
        {"wrong version", Patched(fixed, 4, 2), false, ""},
    };
    for (const Case& c : cases) {
        const auto got = netc::ParseReply(c.bytes.data(), c.bytes.size());
        ASSERT_EQ(got.has_value(), c.read) << c.what;
        if (!got) continue;
        EXPECT_EQ(got->name, c.name) << c.what;
        EXPECT_EQ(got->port, 4000);
        EXPECT_EQ(got->currentPlayers, 3);
        EXPECT_EQ(got->maxPlayers, 16);
        EXPECT_EQ(got->firstPlayer, 1234);
        EXPECT_TRUE(netc::SameGuid(got->instance, kInstance));
    }
}

// A frame is read only when its length fields agree with its size: a data payload of
// NET_MAX_MESSAGE bytes is read and one more byte is not, and a join one byte short, a removal one
// byte long, kinds 0 and 0x55 and data missing its ids are dropped.
TEST(NetWire, FramesWhoseLengthsDisagreeWithTheirSizeAreDropped) {
    const uint8_t data[] = {1, 2, 3};
    const std::vector<uint8_t> full(NET_MAX_MESSAGE, 7);
    const std::vector<uint8_t> over(NET_MAX_MESSAGE + 1, 7);
    Bytes longName = netc::EncodePlayerAdded({5, false, ""});
    // The encoding of an empty name ends with its length byte; raising it to 200 and appending 200
    // bytes keeps the frame consistent, and dropping its last byte makes the length claim one byte
    // more than the frame holds.
    longName.back() = 200;  // the name's length byte
    longName.insert(longName.end(), 200, 'x');
    Bytes accept17 = netc::EncodeAccept(kInstance, 16, "s", std::vector<netc::PlayerInfo>(16, {1, false, "p"}));
    const Bytes accept16 = accept17;
    // 1 + 16 + 4 + 1 + 1 = 23; setting 17 there claims one player more than the 16 encoded.
    accept17[1 + 16 + 4 + 1 + 1] = 17;  // the player count
    const struct Case {
        const char* what;
        Bytes bytes;
        bool read;
    } cases[] = {
        {"data", netc::EncodeData(1, 2, data, sizeof data), true},
        {"data of 1032 bytes", netc::EncodeData(1, 2, full.data(), full.size()), true},
        {"data of 1033 bytes", netc::EncodeData(1, 2, over.data(), over.size()), false},
        {"data without its ids", Bytes{uint8_t(netc::FrameKind::kData), 1, 0, 0}, false},
        {"an unknown kind", Bytes{0x55, 0, 0, 0, 0}, false},
        {"kind zero", Bytes{0}, false},
        {"a join one byte short", [] { Bytes b = netc::EncodeJoin(kApp, kInstance); b.pop_back(); return b; }(),
         false},
        {"a removal with a byte more", [] { Bytes b = netc::EncodePlayerRemoved(3); b.push_back(0); return b; }(),
         false},
        {"a name longer than its frame", Bytes(longName.begin(), longName.end() - 1), false},
        {"a name of 200 bytes", longName, true},
        {"an accept of 16 players", accept16, true},
        {"an accept claiming 17", accept17, false},
    };
    for (const Case& c : cases) {
        const auto f = netc::ParseFrame(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(f.has_value(), c.read) << c.what;
        // Any name read must already be cut to kMaxName.
        if (f && !f->players.empty()) {
            EXPECT_LE(f->players[0].name.size(), netc::kMaxName) << c.what;
        }
    }
    const auto named = netc::ParseFrame(longName.data(), longName.size());
    ASSERT_TRUE(named);
    // The accepted 200-byte name is kept as its first 127 bytes.
    EXPECT_EQ(named->players[0].name, std::string(127, 'x'));
}

// A join is admitted only for this host's application and instance with room left; a host for 2
// players already holding 2 local ones refuses as full. Either way exactly one frame is sent: an
// accept listing the host's players, or a reject whose value is the reason, with the connection
// also marked for disconnect.
TEST(HostLogic, JoinsAreAdmittedOrRefusedWithTheirReason) {
    const struct Case {
        const char* what;
        NetGuid app, instance;
        int32_t maxPlayers;
        int localPlayers;
        uint32_t reason;  // 0: admitted
    } cases[] = {
        {"admitted", kApp, kInstance, 16, 1, 0},
        {"another application", kOther, kInstance, 16, 1, netc::kRejectApplication},
        {"another instance", kApp, kOther, 16, 1, netc::kRejectInstance},
        {"at its maximum", kApp, kInstance, 2, 2, netc::kRejectFull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The last argument is the first player id the host hands out, as the id test shows with
        // 500.
        netc::HostLogic host(kApp, kInstance, "s", c.maxPlayers, 10);
        netc::Effects fx;
        for (int i = 0; i < c.localPlayers; ++i) host.CreateLocalPlayer("h", fx);
        // Connection 7 opens at time 0; the join frame follows on it.
        host.OnConnect(7, 0);
        netc::Effects out;
        const Bytes join = netc::EncodeJoin(c.app, c.instance);
        host.OnFrame(7, join.data(), join.size(), true, out);
        ASSERT_EQ(out.sends.size(), 1u);
        const auto answer = netc::ParseFrame(out.sends[0].bytes.data(), out.sends[0].bytes.size());
        ASSERT_TRUE(answer);
        if (c.reason == 0) {
            EXPECT_EQ(answer->kind, netc::FrameKind::kAccept);
            EXPECT_EQ(answer->players.size(), size_t(c.localPlayers));
            EXPECT_TRUE(host.IsJoined(7));
            EXPECT_TRUE(out.disconnects.empty());
        } else {
            EXPECT_EQ(answer->kind, netc::FrameKind::kReject);
            EXPECT_EQ(answer->value, c.reason);
            EXPECT_EQ(out.disconnects, std::vector<uint32_t>{7});
        }
    }
}

// Connection 1 opens at 1000 and never joins, while connection 2 joins: at 2999 nothing has
// expired, at 3000, 2000 ms on, connection 1 has, and at 9000 it is not reported again. The joined
// connection is never listed.
TEST(HostLogic, AConnectionWithoutAJoinIsDroppedAfterTwoSeconds) {
    netc::HostLogic host(kApp, kInstance, "s", 16, 10);
    host.OnConnect(1, 1000);
    host.OnConnect(2, 1500);
    netc::Effects fx;
    const Bytes join = netc::EncodeJoin(kApp, kInstance);
    host.OnFrame(2, join.data(), join.size(), true, fx);
    const struct Case {
        uint32_t now;
        std::vector<uint32_t> expired;
    } steps[] = {{2999, {}}, {3000, {1}}, {9000, {}}};
    for (const auto& s : steps) EXPECT_EQ(host.ExpiredJoins(s.now), s.expired) << s.now;
    // A frame from the dropped connection is not heard.
    host.OnFrame(1, join.data(), join.size(), true, fx);
    // After its expiry, connection 1's join is ignored, so it stays unjoined.
    EXPECT_FALSE(host.IsJoined(1));
}

// With base 500 the first two local players get 500 and 501; after 501 is destroyed the next gets
// 502, so a freed id is not handed out again.
TEST(HostLogic, IdsRiseFromTheBaseAndAreNeverGivenAgain) {
    netc::HostLogic host(kApp, kInstance, "s", 16, 500);
    netc::Effects fx;
    const int32_t a = host.CreateLocalPlayer("a", fx);
    const int32_t b = host.CreateLocalPlayer("b", fx);
    EXPECT_EQ(a, 500);
    EXPECT_EQ(b, 501);
    EXPECT_TRUE(host.DestroyLocalPlayer(b, fx));
    EXPECT_EQ(host.CreateLocalPlayer("c", fx), 502);
}

}  // namespace
