#include "store/glob_ages.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Every stamp value, at every position of a vector block and in the tails
// after whole blocks, against the plain loop; random stamps over lengths
// around the vector widths.
TEST(GlobAgesTest, KernelsAgeAsThePlainLoopDoes) {
    struct Kernel {
        const char* name;
        bool available;
        void (*age)(uint8_t*, int);
    };
    const Kernel kernels[] = {
        {"dispatched", true, AgeStamps},
        {"avx2", HasAgeStampsAvx2(), AgeStampsAvx2},
        {"avx512", HasAgeStampsAvx512(), AgeStampsAvx512},
    };
    std::vector<std::vector<uint8_t>> inputs;
    std::vector<uint8_t> every(256 + 64 + 7);
    for (size_t i = 0; i < every.size(); ++i) every[i] = static_cast<uint8_t>(i * 37 + i / 256);
    inputs.push_back(every);
    std::mt19937 random(57);
    for (int length : {0, 1, 31, 32, 33, 63, 64, 65, 127, 200, 1001}) {
        std::vector<uint8_t> v(static_cast<size_t>(length));
        for (uint8_t& b : v) b = static_cast<uint8_t>(random());
        inputs.push_back(v);
    }
    for (const Kernel& k : kernels) {
        if (!k.available) continue;
        SCOPED_TRACE(k.name);
        for (const std::vector<uint8_t>& input : inputs) {
            // A guard byte past the end must stay untouched.
            std::vector<uint8_t> want = input, got = input;
            want.push_back(0x42);
            got.push_back(0x42);
            const int count = static_cast<int>(input.size());
            AgeStampsPlain(want.data(), count);
            k.age(got.data(), count);
            EXPECT_EQ(got, want) << "length " << count;
        }
    }
    // The plain loop itself: 0 and 127 stay, 1..126 grow, the lock bit is kept.
    uint8_t stamps[] = {0, 1, 126, 127, 0x80, 0x81, 0xFE, 0xFF};
    AgeStampsPlain(stamps, 8);
    const uint8_t aged[] = {0, 2, 127, 127, 0x80, 0x82, 0xFF, 0xFF};
    EXPECT_TRUE(std::equal(stamps, stamps + 8, aged));
}

}  // namespace
