// What the host decides about connections that have not finished their
// handshake, on a clock of the test's own.
#include "net/companion/pending_connections.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using netc::kHandshakeDeadlineMs;
using netc::kPendingPerAddress;
using netc::PendingConnections;
using Keys = std::vector<uint64_t>;

constexpr uint32_t kA = 0x0100007f, kB = 0x0200007f;

TEST(PendingConnections, OneAddressHoldsAFewAndTheRestOfItsRequestsWait) {
    PendingConnections p;
    for (uint64_t k = 1; k <= kPendingPerAddress; ++k) {
        EXPECT_TRUE(p.Admits(kA));
        p.Seen(k, kA, 100);
    }
    EXPECT_FALSE(p.Admits(kA));
    // Another address is not touched by the first one's crowd.
    EXPECT_TRUE(p.Admits(kB));
    p.Seen(100, kB, 100);
    // Seen again, a known one neither counts twice nor moves its deadline.
    p.Seen(1, kA, 1500);
    EXPECT_EQ(p.Count(), kPendingPerAddress + 1);
    // One that finished frees its place.
    p.Forget(3);
    EXPECT_TRUE(p.Admits(kA));
    p.Seen(50, kA, 200);
    EXPECT_FALSE(p.Admits(kA));
    // At the deadline the burst's ones go, and the address is admitted again.
    EXPECT_EQ(p.Expired(100 + kHandshakeDeadlineMs), (Keys{1, 2, 4, 100}));
    EXPECT_TRUE(p.Admits(kA));
    EXPECT_EQ(p.Expired(200 + kHandshakeDeadlineMs), Keys{50});
}

TEST(PendingConnections, TheDeadlineDropsEachOnceAcrossTheClocksWrap) {
    struct Case {
        const char* name;
        uint32_t start;
    };
    for (const Case c : {Case{"plain", 1000}, Case{"across the wrap", 0xFFFFFF00u}}) {
        SCOPED_TRACE(c.name);
        PendingConnections p;
        p.Seen(1, kA, c.start);
        p.Seen(2, kB, c.start + 500);
        EXPECT_EQ(p.Expired(c.start + kHandshakeDeadlineMs - 1), Keys{});
        EXPECT_EQ(p.Expired(c.start + kHandshakeDeadlineMs), Keys{1});
        EXPECT_EQ(p.Expired(c.start + kHandshakeDeadlineMs + 499), Keys{});
        EXPECT_EQ(p.Expired(c.start + kHandshakeDeadlineMs + 500), Keys{2});
        EXPECT_EQ(p.Count(), 0u);
    }
}

TEST(PendingConnections, ConnectionsThatWentAreForgotten) {
    PendingConnections p;
    for (uint64_t k = 1; k <= 3; ++k) p.Seen(k, kA, 0);
    p.Keep({1, 3});
    EXPECT_EQ(p.Count(), 2u);
    EXPECT_EQ(p.Expired(kHandshakeDeadlineMs), (Keys{1, 3}));
}

}  // namespace
