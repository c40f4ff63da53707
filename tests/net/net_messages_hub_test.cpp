// The in-memory network's message queue against a plain double-ended queue:
// the same pushes, takes from the front and from the middle, and clears, in
// a random order that makes the ring wrap and grow while wrapped.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <random>
#include <vector>

#include "testkit/net_hub.h"

namespace {

using testkit::HubMessage;
using testkit::HubQueue;

void ExpectSame(const HubQueue& ring, const std::deque<HubMessage>& plain) {
    ASSERT_EQ(ring.size(), plain.size());
    ASSERT_EQ(ring.empty(), plain.empty());
    for (size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(ring[i].from, plain[i].from) << i;
        EXPECT_EQ(ring[i].to, plain[i].to) << i;
        EXPECT_EQ(ring[i].flags, plain[i].flags) << i;
        EXPECT_EQ(ring[i].bytes, plain[i].bytes) << i;
    }
}

TEST(HubQueueTest, KeepsTheOrderOfAPlainQueue) {
    std::mt19937 random(80);
    HubQueue ring;
    std::deque<HubMessage> plain;
    int32_t next = 1;
    for (int step = 0; step < 20000; ++step) {
        const unsigned op = random() % 100;
        if (op < 55) {
            // Lengths from none to the largest message, a new one each time,
            // so that a reused buffer's old bytes would show.
            std::vector<uint8_t> bytes(random() % 3 == 0 ? 0 : random() % 1033);
            for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
            const auto flags = static_cast<uint32_t>(random() % 2);
            ring.push_back(next, -next, flags, bytes.data(), static_cast<uint32_t>(bytes.size()));
            plain.push_back({next, -next, flags, bytes});
            ++next;
        } else if (op < 90) {
            if (plain.empty()) continue;
            ring.pop_front();
            plain.pop_front();
        } else if (op < 99) {
            if (plain.empty()) continue;
            const size_t at = random() % plain.size();
            ring.erase(at);
            plain.erase(plain.begin() + static_cast<std::ptrdiff_t>(at));
        } else {
            ring.clear();
            plain.clear();
        }
        ExpectSame(ring, plain);
        if (HasFailure()) FAIL() << "at step " << step;
    }
}

}  // namespace
