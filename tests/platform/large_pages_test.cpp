#include "platform/large_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// A block starts on a large page and holds its size rounded up to whole large
// pages, every byte of which can be written (the sanitizer checks the ends).
TEST(LargePagesTest, ABlockIsAlignedAndHoldsItsRoundedSize) {
    constexpr size_t kPage = platform::kLargePageBytes;
    const struct {
        size_t asked, held;
    } cases[] = {{1, kPage}, {kPage - 1, kPage}, {kPage, kPage}, {kPage + 1, 2 * kPage}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(platform::LargePageRounded(c.asked), c.held);
        const platform::LargePageBlock block = platform::AllocateLargePageBlock(c.asked);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block.get()) % kPage, 0u);
        std::memset(block.get(), 0x5A, c.held);
        EXPECT_EQ(block.get()[c.held - 1], 0x5A);
    }
}

}  // namespace
