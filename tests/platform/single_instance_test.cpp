/*
 * Tests the single-instance calls within one process: a claimed name is found by InstanceExists,
 * RaiseOtherInstance queues a request to its holder, and TakeRaiseRequest drains those requests
 * one at a time. The fixture releases the claim after each test, so every test starts with no name
 * held.
 */
#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

// The raise requests taken within a while: each connection's byte may come
// after the connection has been accepted.
int RequestsTaken() {
    int taken = 0;
    // The fixed 300 ms window makes each call take that long even when nothing comes, and the zero
    // checks rely on no request arriving after it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < end) {
        while (platform::TakeRaiseRequest()) ++taken;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return taken;
}

class SingleInstanceTest : public testing::Test {
protected:
    void TearDown() override { platform::ReleaseInstance(); }
};

TEST_F(SingleInstanceTest, ALookFindsTheHolderWithoutRaisingIt) {
    struct Case {
        std::string name;
        std::string other;
    } cases[] = {
        {"Launcher", "Register"},
        {std::string(platform::kInterpreterInstanceName), "Launcher"},
        // Long names are told apart too.
        {std::string(60, 'a') + "1", std::string(60, 'a') + "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(platform::InstanceExists(c.name));
        platform::ClaimInstance(c.name);
        EXPECT_TRUE(platform::InstanceExists(c.name));
        // Looking twice shows a look neither uses up nor disturbs the claim.
        EXPECT_TRUE(platform::InstanceExists(c.name));
        EXPECT_FALSE(platform::InstanceExists(c.other));
        EXPECT_FALSE(platform::RaiseOtherInstance(c.other));
        // Zero proves that neither the looks nor the failed raise queued anything.
        EXPECT_EQ(RequestsTaken(), 0);
        // A request is taken once for each time it is made.
        EXPECT_TRUE(platform::RaiseOtherInstance(c.name));
        EXPECT_TRUE(platform::InstanceExists(c.name));
        EXPECT_TRUE(platform::RaiseOtherInstance(c.name));
        EXPECT_EQ(RequestsTaken(), 2);
        platform::ReleaseInstance();
        EXPECT_FALSE(platform::InstanceExists(c.name));
        EXPECT_FALSE(platform::TakeRaiseRequest());
    }
}

TEST_F(SingleInstanceTest, OneNameIsHeldAtATime) {
    platform::ClaimInstance("First");
    // While First is held, this second claim leaves First held and Second unclaimed.
    platform::ClaimInstance("Second");
    EXPECT_TRUE(platform::InstanceExists("First"));
    EXPECT_FALSE(platform::InstanceExists("Second"));
}

}  // namespace
