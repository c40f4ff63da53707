#include "store/glob_heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kHeapSize = 4096;

class GlobHeapTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(InitHeap(kHeapSize, 1));
        // These tests pin the heap's own layout, so the test setting that
        // repacks on every allocation (perhaps switched on from outside) is off.
        SetCompactOnEveryAllocation(false);
        base = GetHeapBlock(0).address;
    }
    void TearDown() override {
        DeinitHeap();
        SetCompactOnEveryAllocation(false);
    }

    // Every record starts where the previous one ends and they cover the area.
    void ExpectTableCoversArea() {
        uint8_t* expected = base;
        for (int i = 0; i < HeapBlockCount(); ++i) {
            EXPECT_EQ(GetHeapBlock(i).address, expected) << "record " << i;
            expected += GetHeapBlock(i).size;
        }
        EXPECT_EQ(expected, base + kHeapSize);
    }

    uint8_t* base = nullptr;
};

TEST_F(GlobHeapTest, FirstAllocationTakesTheStartAndLeavesTheRestFree) {
    uint8_t* h = nullptr;
    uint8_t* p = HeapAllocBlock(100, HeapOwnerTag(2, 5), &h);
    EXPECT_EQ(p, base);
    ASSERT_EQ(HeapBlockCount(), 2);
    EXPECT_EQ(GetHeapBlock(0).owner, 0x00020005u);
    EXPECT_EQ(GetHeapBlock(0).state, kHeapBlockUsed);
    EXPECT_EQ(GetHeapBlock(1).state, kHeapBlockFree);
    EXPECT_EQ(GetHeapBlock(1).size, kHeapSize - 100);
    EXPECT_EQ(HeapTotalFree(), kHeapSize - 100);
    EXPECT_EQ(HeapLargestFree(), kHeapSize - 100);
}

TEST_F(GlobHeapTest, AllocationTakesTheLastFittingFreeBlock) {
    uint8_t *ha = nullptr, *hb = nullptr, *hc = nullptr, *hd = nullptr;
    uint8_t* a = HeapAllocBlock(200, 1, &ha);
    uint8_t* b = HeapAllocBlock(200, 2, &hb);
    uint8_t* c = HeapAllocBlock(200, 3, &hc);
    HeapFreeBlock(a);  // free: [a 200] [behind c, the rest]
    uint8_t* d = HeapAllocBlock(150, 4, &hd);
    EXPECT_EQ(d, c + 200);  // the last free block, not the first
    (void)b;
    ExpectTableCoversArea();
}

TEST_F(GlobHeapTest, FreeingNeighboursMergesThemIntoOneRecord) {
    uint8_t* h[3] = {};
    uint8_t* a = HeapAllocBlock(100, 1, &h[0]);
    uint8_t* b = HeapAllocBlock(100, 2, &h[1]);
    HeapAllocBlock(100, 3, &h[2]);
    HeapFreeBlock(a);
    HeapFreeBlock(b);
    ASSERT_EQ(HeapBlockCount(), 3);
    EXPECT_EQ(GetHeapBlock(0).state, kHeapBlockFree);
    EXPECT_EQ(GetHeapBlock(0).size, 200);
    EXPECT_EQ(GetHeapBlock(0).owner, 0u);
    EXPECT_EQ(GetHeapBlock(0).handle, nullptr);
    ExpectTableCoversArea();
}

TEST_F(GlobHeapTest, AddressesInsideABlockNameNoBlock) {
    uint8_t* h = nullptr;
    uint8_t* p = HeapAllocBlock(100, 1, &h);
    EXPECT_EQ(HeapBlockSize(p), 100);
    EXPECT_EQ(HeapBlockSize(p + 1), -1);
    HeapFreeBlock(p + 1);
    EXPECT_EQ(HeapBlockSize(p), 100);
    EXPECT_EQ(HeapTotalFree(), kHeapSize - 100);
}

// Blocks are looked up by halving the address-ordered table, trying the
// last finds first, and the free totals are kept as blocks come and go
// instead of being summed: every block start, asked in any order, must give
// its record's size, addresses between starts, before the area or past it
// nothing, and the totals must equal those of the table, while allocations,
// frees, compactions and the test setting's repacking reshape it.
TEST_F(GlobHeapTest, LookupsAndTotalsAgreeWithTheTableThroughAllocationsAndFrees) {
    for (const bool repack : {false, true}) {
        SCOPED_TRACE(repack ? "repacking on every allocation" : "plain");
        ASSERT_TRUE(InitHeap(kHeapSize, 1));
        SetCompactOnEveryAllocation(repack);
        base = GetHeapBlock(0).address;
        std::vector<uint8_t*> handles(64, nullptr);
        uint32_t seed = 12345;
        const auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return seed >> 16;
        };
        for (int step = 0; step < 600; ++step) {
            uint8_t*& h = handles[next() % handles.size()];
            if (h != nullptr) {
                HeapFreeBlock(h);
                h = nullptr;
            } else {
                HeapAllocBlock(static_cast<int32_t>(1 + next() % 150), 1, &h);
            }
            if (step % 97 == 0) HeapCompactAll();
            if (step % 89 == 0) HeapCompact(static_cast<int32_t>(next() % 1000));
            const int count = HeapBlockCount();
            int32_t total = 0, largest = 0;
            for (int i = 0; i < count; ++i) {
                const HeapBlock& b = GetHeapBlock(i);
                if (b.state != kHeapBlockFree) continue;
                total += b.size;
                largest = std::max(largest, b.size);
            }
            ASSERT_EQ(HeapTotalFree(), total) << "step " << step;
            ASSERT_EQ(HeapLargestFree(), largest) << "step " << step;
            for (int k = 0; k < count; ++k) {
                const HeapBlock& b = GetHeapBlock(static_cast<int>(next() % static_cast<uint32_t>(count)));
                ASSERT_EQ(HeapBlockSize(b.address), b.size) << "step " << step;
                if (b.size > 1) {
                    ASSERT_EQ(HeapBlockSize(b.address + b.size / 2), -1) << "step " << step;
                }
            }
            const uint8_t outside = 0;
            ASSERT_EQ(HeapBlockSize(&outside), -1);
            ASSERT_EQ(HeapBlockSize(base + kHeapSize), -1);
        }
        ExpectTableCoversArea();
    }
}

TEST_F(GlobHeapTest, SplitFreeSpaceIsCompactedForALargerRequest) {
    // Layout: [A 100][B 1900][C 100][D 1896][E 100]..., then free B' pieces so
    // that two free blocks of 100 remain and nothing else.
    uint8_t* h[6] = {};
    uint8_t* a = HeapAllocBlock(100, 1, &h[0]);
    uint8_t* b = HeapAllocBlock(1900, 2, &h[1]);
    uint8_t* c = HeapAllocBlock(100, 3, &h[2]);
    uint8_t* d = HeapAllocBlock(kHeapSize - 2100 - 100, 4, &h[3]);
    uint8_t* e = HeapAllocBlock(100, 5, &h[4]);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(HeapTotalFree(), 0);
    for (int i = 0; i < 5; ++i) h[i] = GetHeapBlock(i).address;
    std::memset(b, 0xB2, 1900);
    std::memset(d, 0xD4, static_cast<size_t>(kHeapSize - 2200));
    HeapFreeBlock(a);
    HeapFreeBlock(c);
    ASSERT_EQ(HeapLargestFree(), 100);
    ASSERT_EQ(HeapTotalFree(), 200);

    uint8_t* f = HeapAllocBlock(150, 6, &h[5]);
    ASSERT_NE(f, nullptr);
    // B slid down over A and its handle was rewritten; the two free blocks
    // met behind it, which was enough, so D stayed where it was.
    EXPECT_EQ(h[1], base);
    EXPECT_EQ(h[1][0], 0xB2);
    EXPECT_EQ(h[1][1899], 0xB2);
    EXPECT_EQ(HeapBlockSize(h[1]), 1900);
    EXPECT_EQ(h[3], base + 2100);
    EXPECT_EQ(h[3][0], 0xD4);
    EXPECT_EQ(f, base + 1900);
    EXPECT_EQ(HeapTotalFree(), 50);
    ExpectTableCoversArea();
}

TEST_F(GlobHeapTest, RequestAboveTheTotalFreeSpaceMovesNothing) {
    uint8_t* h[3] = {};
    uint8_t* a = HeapAllocBlock(100, 1, &h[0]);
    uint8_t* b = HeapAllocBlock(100, 2, &h[1]);
    HeapAllocBlock(kHeapSize - 300, 3, &h[2]);
    HeapFreeBlock(a);
    h[1] = b;
    EXPECT_EQ(HeapAllocBlock(250, 4, nullptr), nullptr);
    EXPECT_EQ(h[1], b);
    EXPECT_EQ(HeapBlockSize(b), 100);
    EXPECT_EQ(HeapAllocBlock(-1, 4, nullptr), nullptr);
}

// The allocation that only takes a free block as it is: where one holds the
// request (granule, size 0 and the full table included) it takes what
// HeapAllocBlock takes, at the same place with the same table after; where
// none does, even when compacting would make room, it leaves the heap alone.
TEST_F(GlobHeapTest, InPlaceAllocationTakesWhatTheAllocationTakesOrNothing) {
    struct Record {
        ptrdiff_t at;
        int32_t size;
        uint32_t owner;
        uint32_t state;
        bool operator==(const Record&) const = default;
    };
    static uint8_t* handles[kHeapMaxBlocks + 1];
    // Free blocks of 60, 200 and 90 bytes between used ones and the rest
    // free behind them; or a full table whose one free block is whole.
    auto build = [&](int32_t granule, bool fullTable) {
        if (fullTable) {
            EXPECT_TRUE(InitHeap(kHeapMaxBlocks * 4, granule));
            for (int i = 0; i < kHeapMaxBlocks - 1; ++i) HeapAllocBlock(1, 1, &handles[i]);
        } else {
            EXPECT_TRUE(InitHeap(kHeapSize, granule));
            const int32_t sizes[] = {60, 100, 200, 100, 90, 100};
            uint8_t* blocks[6] = {};
            for (int i = 0; i < 6; ++i)
                blocks[i] = HeapAllocBlock(sizes[i], static_cast<uint32_t>(i + 1), &handles[i]);
            for (int i : {0, 2, 4}) HeapFreeBlock(blocks[i]);
        }
        base = GetHeapBlock(0).address;
    };
    auto table = [&] {
        std::vector<Record> records;
        for (int i = 0; i < HeapBlockCount(); ++i) {
            const HeapBlock& b = GetHeapBlock(i);
            records.push_back({b.address - base, b.size, b.owner, b.state});
        }
        return records;
    };
    const struct {
        int32_t granule;
        bool fullTable;
        int32_t size;
        bool fits;
    } cases[] = {
        // Free: 60, 200, 90 and 3446 bytes (3796 in all).
        {1, false, 0, true},
        {1, false, 1, true},
        {1, false, 60, true},
        {1, false, 61, true},
        {1, false, 3446, true},
        {1, false, 3447, false},  // compacting would make room
        {1, false, 4000, false},  // nothing would
        // Free: 64, 208, 96 and 3392 bytes.
        {16, false, 55, true},
        {16, false, 3392, true},
        {16, false, 3393, false},
        {1, true, 1, true},
        {1, true, 2, true},
        {1, true, kHeapMaxBlocks * 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.granule << " " << c.fullTable << " " << c.size);
        build(c.granule, c.fullTable);
        const std::vector<Record> before = table();
        const int32_t freeBefore = HeapTotalFree();
        uint8_t* handle = nullptr;
        uint8_t* inPlace = HeapAllocBlockInPlace(c.size, 77, &handle);
        EXPECT_EQ(inPlace != nullptr, c.fits);
        const std::vector<Record> afterInPlace = table();
        const int32_t freeInPlace = HeapTotalFree();
        if (!inPlace) {
            EXPECT_EQ(afterInPlace, before);
            EXPECT_EQ(freeInPlace, freeBefore);
            continue;
        }
        const ptrdiff_t inPlaceAt = inPlace - base;
        build(c.granule, c.fullTable);
        uint8_t* plain = HeapAllocBlock(c.size, 77, &handle);
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(plain - base, inPlaceAt);
        EXPECT_EQ(table(), afterInPlace);
        EXPECT_EQ(HeapTotalFree(), freeInPlace);
        EXPECT_EQ(HeapLargestFree(), [&] {
            int32_t largest = 0;
            for (const Record& r : afterInPlace)
                if (r.state == kHeapBlockFree) largest = std::max(largest, r.size);
            return largest;
        }());
    }
}

TEST_F(GlobHeapTest, FullTableHandsOutWholeFreeBlocks) {
    static uint8_t* handles[kHeapMaxBlocks];
    ASSERT_TRUE(InitHeap(kHeapMaxBlocks * 4, 1));
    base = GetHeapBlock(0).address;
    for (int i = 0; i < kHeapMaxBlocks - 1; ++i) ASSERT_NE(HeapAllocBlock(1, 1, &handles[i]), nullptr);
    ASSERT_EQ(HeapBlockCount(), kHeapMaxBlocks);
    uint8_t* p = HeapAllocBlock(1, 2, &handles[kHeapMaxBlocks - 1]);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(HeapBlockCount(), kHeapMaxBlocks);
    EXPECT_EQ(HeapBlockSize(p), kHeapMaxBlocks * 4 - (kHeapMaxBlocks - 1));
    EXPECT_EQ(HeapTotalFree(), 0);
}

TEST_F(GlobHeapTest, ListsOwnerTagsInAddressOrderWithAFilter) {
    uint8_t* h[5] = {};
    HeapAllocBlock(10, HeapOwnerTag(1, 3), &h[0]);
    HeapAllocBlock(10, HeapOwnerTag(2, 4), &h[1]);
    HeapAllocBlock(10, HeapOwnerTag(7, 5), &h[2]);
    HeapAllocBlock(10, HeapOwnerTag(1, 6), &h[3]);
    uint32_t list[8];
    ASSERT_EQ(HeapListBlocks(list, 8, nullptr, 0, 0), 4);
    EXPECT_EQ(list[0], HeapOwnerTag(1, 3));
    EXPECT_EQ(list[3], HeapOwnerTag(1, 6));
    const uint32_t filter[] = {HeapOwnerTag(1, 0), HeapOwnerTag(7, 0)};
    ASSERT_EQ(HeapListBlocks(list, 8, filter, 2, 0xFFFF0000u), 3);
    EXPECT_EQ(list[1], HeapOwnerTag(7, 5));
    EXPECT_EQ(HeapListBlocks(list, 2, filter, 2, 0xFFFF0000u), 2);
}

// Many blocks freed in a pattern, then a full compaction: every live block
// keeps its bytes, its handle names its new place, and all free space ends
// in one block behind them.
TEST_F(GlobHeapTest, CompactAllKeepsContentsAndRewritesEveryHandle) {
    constexpr int kBlocks = 40;
    uint8_t* h[kBlocks] = {};
    for (int i = 0; i < kBlocks; ++i) {
        ASSERT_NE(HeapAllocBlock(50 + i, static_cast<uint32_t>(i + 1), &h[i]), nullptr);
        h[i] = GetHeapBlock(i).address;
        std::memset(h[i], i + 1, static_cast<size_t>(50 + i));
    }
    for (int i = 0; i < kBlocks; i += 3) {
        HeapFreeBlock(h[i]);
        h[i] = nullptr;
    }
    int32_t freeBefore = HeapTotalFree();
    HeapCompactAll();
    EXPECT_EQ(HeapLargestFree(), freeBefore);
    EXPECT_EQ(GetHeapBlock(HeapBlockCount() - 1).state, kHeapBlockFree);
    uint8_t* expected = base;
    for (int i = 0; i < kBlocks; ++i) {
        if (!h[i]) continue;
        EXPECT_EQ(h[i], expected) << "block " << i;
        EXPECT_EQ(HeapBlockSize(h[i]), 50 + i);
        EXPECT_EQ(h[i][0], i + 1);
        EXPECT_EQ(h[i][49 + i], i + 1);
        expected += 50 + i;
    }
    ExpectTableCoversArea();
}

TEST_F(GlobHeapTest, TestSettingMovesEveryBlockOnEveryAllocation) {
    SetCompactOnEveryAllocation(true);
    uint8_t* h[4] = {};
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(HeapAllocBlock(64, static_cast<uint32_t>(i + 1), &h[i]), nullptr);
        h[i] = nullptr;
    }
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < HeapBlockCount(); ++k)
            if (GetHeapBlock(k).owner == static_cast<uint32_t>(i + 1)) h[i] = GetHeapBlock(k).address;
        ASSERT_NE(h[i], nullptr);
        std::memset(h[i], 0x40 + i, 64);
    }
    uint8_t* before[3] = {h[0], h[1], h[2]};
    ASSERT_NE(HeapAllocBlock(32, 9, &h[3]), nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(h[i], before[i]) << "block " << i;
        EXPECT_EQ(h[i][0], 0x40 + i);
        EXPECT_EQ(h[i][63], 0x40 + i);
        EXPECT_EQ(HeapBlockSize(h[i]), 64);
    }
    // The old place of a moved block no longer holds its bytes.
    EXPECT_NE(before[0][0], 0x40);
    ExpectTableCoversArea();
}

}  // namespace
