#include "system/tracked_memory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "core/byte_order.h"
#include "testkit/test_env.h"

namespace {

class TrackedMemoryTest : public testing::Test {
protected:
    void SetUp() override {
        PM_init();
        testkit::ClearDialogs();
    }
    void TearDown() override { PM_freeAll(); }
};

std::string Pointer(const void* p) {
    char t[32];
    std::snprintf(t, sizeof t, "%p", p);
    return t;
}

TEST_F(TrackedMemoryTest, GuardWordsAndSizesSurroundTheBlock) {
    uint8_t* p = static_cast<uint8_t*>(PM_malloc(10, "InitHeap"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::memcmp(p - 8, "TURD", 4), 0);
    EXPECT_EQ(ReadLE32(p - 4), 10u);
    EXPECT_EQ(ReadLE32(p + 10), 10u);
    EXPECT_EQ(std::memcmp(p + 14, "TURD", 4), 0);
    EXPECT_EQ(PM_size(p), 10);
    EXPECT_EQ(PM_size(p - 8), -1);
    EXPECT_EQ(PM_budget(), kPMStartBudget - 10);
    PM_free(p);
    EXPECT_EQ(PM_budget(), kPMStartBudget);
    EXPECT_TRUE(testkit::Dialogs().empty());
}

TEST_F(TrackedMemoryTest, TableHolds512Blocks) {
    std::vector<void*> blocks;
    for (int i = 0; i < kPMTableSize; ++i) {
        void* p = PM_malloc(4, "block");
        ASSERT_NE(p, nullptr);
        std::memset(p, i & 0xFF, 4);
        blocks.push_back(p);
    }
    EXPECT_EQ(PM_malloc(4, "one too many"), nullptr);
    EXPECT_EQ(PM_liveCount(), kPMTableSize);
    for (int i = 0; i < kPMTableSize; ++i) EXPECT_EQ(static_cast<uint8_t*>(blocks[i])[3], i & 0xFF);
    PM_free(blocks[100]);
    EXPECT_NE(PM_malloc(4, "fits again"), nullptr);
    EXPECT_TRUE(testkit::Dialogs().empty());
}

TEST_F(TrackedMemoryTest, DamagedBlockIsReportedWithItsLabelAndStillFreed) {
    uint8_t* p = static_cast<uint8_t*>(PM_malloc(16, "Redirected glob"));
    p[16] ^= 0x5A;  // the byte just behind the last user byte
    PM_free(p);
    ASSERT_EQ(testkit::Dialogs().size(), 1u);
    EXPECT_EQ(testkit::Dialogs()[0].title, "Message");
    EXPECT_EQ(testkit::Dialogs()[0].text,
              "PM_free():Allocation " + Pointer(p) + " failed integrity check! (Redirected glob)");
    EXPECT_EQ(PM_liveCount(), 0);
}

TEST_F(TrackedMemoryTest, FreeingAnUnknownAddressIsReported) {
    void* p = PM_malloc(8, "x");
    PM_free(p);
    PM_free(p);
    PM_free(nullptr);
    ASSERT_EQ(testkit::Dialogs().size(), 2u);
    EXPECT_EQ(testkit::Dialogs()[0].text, "PM_free():Unable to find " + Pointer(p) + " in list!");
    EXPECT_EQ(testkit::Dialogs()[1].text, "PM_free():Unable to find " + Pointer(nullptr) + " in list!");
}

// Random allocations and frees, the table filled now and then: each block
// takes the lowest-numbered free record, and each free finds its record,
// the block taken last as well as any other.
TEST_F(TrackedMemoryTest, BlocksTakeTheLowestFreeRecordAndAreFoundWhenFreed) {
    std::mt19937 rng(512);
    std::vector<void*> model(kPMTableSize, nullptr);  // record n: its block
    int latest = 0;
    for (int step = 0; step < 20000; ++step) {
        if (step % 5000 < 600 || rng() % 2) {
            int lowest = 0;
            while (lowest < kPMTableSize && model[lowest]) ++lowest;
            void* p = PM_malloc(1 + rng() % 40, "block");
            if (lowest == kPMTableSize) {
                ASSERT_EQ(p, nullptr);
                continue;
            }
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(PM_record(lowest).userStart, p) << "step " << step;
            model[lowest] = p;
            latest = lowest;
        } else {
            const int n = rng() % 2 ? latest : static_cast<int>(rng() % kPMTableSize);
            if (!model[n]) continue;
            ASSERT_GT(PM_size(model[n]), 0);
            PM_free(model[n]);
            ASSERT_FALSE(PM_record(n).inUse) << "step " << step;
            model[n] = nullptr;
        }
    }
    int live = 0;
    for (void* p : model) live += p != nullptr;
    EXPECT_EQ(PM_liveCount(), live);
    EXPECT_TRUE(testkit::Dialogs().empty());
}

TEST_F(TrackedMemoryTest, CallocStrdupAndBudget) {
    uint8_t* z = static_cast<uint8_t*>(PM_calloc(3, 5, "zeros"));
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(PM_size(z), 15);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(z[i], 0);
    EXPECT_EQ(PM_calloc(SIZE_MAX / 2, 4, "overflow"), nullptr);
    EXPECT_EQ(PM_malloc(SIZE_MAX - 4, "overflow"), nullptr);

    char* s = PM_strdup("hello");
    EXPECT_STREQ(s, "hello");
    EXPECT_EQ(PM_size(s), 6);

    // The budget is advisory: more than 32 MB in total still succeeds.
    void* big = PM_malloc(40u << 20, "big");
    ASSERT_NE(big, nullptr);
    EXPECT_LT(PM_budget(), 0);
    PM_freeAll();
    EXPECT_EQ(PM_liveCount(), 0);
    EXPECT_EQ(PM_budget(), kPMStartBudget);
    EXPECT_TRUE(testkit::Dialogs().empty());
}

// Kept blocks: a large block freed while keeping comes back for the next
// allocation of its exact size, cleared and guarded; any other size, a small
// block, or a block freed while not keeping goes to the system.
TEST_F(TrackedMemoryTest, KeptBlocksComeBackClearedForTheirExactSize) {
    struct Case {
        size_t freedSize;
        bool keeping;
        size_t askedSize;
        bool sameBlock;
    };
    const Case cases[] = {
        {kPMKeptBlockMinimum, true, kPMKeptBlockMinimum, true},
        {1 << 20, true, 1 << 20, true},
        {1 << 20, true, (1 << 20) + 1, false},
        {kPMKeptBlockMinimum - 1, true, kPMKeptBlockMinimum - 1, false},
        {1 << 20, false, 1 << 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.freedSize << (c.keeping ? " kept" : " not kept") << " then " << c.askedSize);
        // Something in the way, so that the system is unlikely to give the
        // same address back by itself.
        std::vector<uint8_t*> other;
        uint8_t* first = static_cast<uint8_t*>(PM_malloc(c.freedSize, "first"));
        ASSERT_NE(first, nullptr);
        std::memset(first, 0x5a, c.freedSize);
        PM_keepFreedBlocks(c.keeping);
        PM_free(first);
        PM_keepFreedBlocks(false);
        EXPECT_EQ(PM_budget(), kPMStartBudget);
        uint8_t* again = static_cast<uint8_t*>(PM_malloc(c.askedSize, "again"));
        ASSERT_NE(again, nullptr);
        if (c.sameBlock) {
            EXPECT_EQ(again, first);
            for (size_t i = 0; i < c.askedSize; ++i)
                if (again[i] != 0) FAIL() << "byte " << i << " not cleared";
        }
        EXPECT_EQ(PM_size(again), static_cast<int32_t>(c.askedSize));
        EXPECT_EQ(ReadLE32(again - 4), c.askedSize);
        EXPECT_EQ(ReadLE32(again + c.askedSize), c.askedSize);
        PM_free(again);
        PM_dropKeptBlocks();
        EXPECT_TRUE(testkit::Dialogs().empty());
    }
}

}  // namespace
