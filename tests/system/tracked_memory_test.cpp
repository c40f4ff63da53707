#include "system/tracked_memory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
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

// Kept blocks: a block freed while keeping comes back for the next
// allocation of its exact size, guarded, cleared for PM_calloc and filled as
// a fresh block is for PM_malloc (so that a read before a write sees no
// zeros a fresh block would not have); any other size, a block under the
// minimum, or a block freed while not keeping goes to the system.
TEST_F(TrackedMemoryTest, KeptBlocksComeBackForTheirExactSize) {
    struct Case {
        size_t freedSize;
        bool keeping;
        size_t askedSize;
        bool calloc;
        bool sameBlock;
    };
    const Case cases[] = {
        {kPMKeptBlockMinimum, true, kPMKeptBlockMinimum, false, true},
        {kPMKeptBlockMinimum, true, kPMKeptBlockMinimum, true, true},
        {1 << 20, true, 1 << 20, false, true},
        {1 << 20, true, 1 << 20, true, true},
        {1 << 20, true, (1 << 20) + 1, false, false},
        {kPMKeptBlockMinimum - 1, true, kPMKeptBlockMinimum - 1, false, false},
        {1 << 20, false, 1 << 20, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.freedSize << (c.keeping ? " kept" : " not kept") << " then "
                                        << c.askedSize << (c.calloc ? " calloc" : " malloc"));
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
        uint8_t* again = static_cast<uint8_t*>(c.calloc ? PM_calloc(c.askedSize, 1, "again")
                                                        : PM_malloc(c.askedSize, "again"));
        ASSERT_NE(again, nullptr);
        if (c.sameBlock) EXPECT_EQ(again, first);
        if (c.sameBlock || c.calloc) {
            const uint8_t fill = c.calloc ? 0 : 0xbe;
            for (size_t i = 0; i < c.askedSize; ++i)
                if (again[i] != fill) FAIL() << "byte " << i << " is " << int{again[i]};
        }
        EXPECT_EQ(PM_size(again), static_cast<int32_t>(c.askedSize));
        EXPECT_EQ(ReadLE32(again - 4), c.askedSize);
        EXPECT_EQ(ReadLE32(again + c.askedSize), c.askedSize);
        PM_free(again);
        PM_dropKeptBlocks();
        EXPECT_TRUE(testkit::Dialogs().empty());
    }
}

// The address index against the table it indexes. Random sequences of
// allocations (the table filled to 512 now and then, sizes around the kept-
// block minimum while keeping, so freed addresses come back), frees and
// labelled frees of live, stale, interior, raw, foreign and null addresses,
// damaged blocks, size queries and whole-table frees; each operation finds
// its block through the index or, at random, by scanning the table. A model
// of the table kept by the test predicts every result and message; after
// each step the table, the count and the budget are compared with it, every
// live block's size is asked for through the index, and stale and interior
// addresses through both lookups.
class TableModel {
public:
    struct Row {
        bool inUse = false;
        uint8_t* start = nullptr;
        uint32_t size = 0;
        const char* label = nullptr;
        bool damaged = false;
    };
    Row rows[kPMTableSize];
    std::unordered_map<const void*, int> live;  // user start -> row
    int64_t budget = kPMStartBudget;
    std::vector<std::string> messages;  // expected since the last step

    int Find(const void* address) const {
        auto it = live.find(address);
        return it == live.end() ? -1 : it->second;
    }
    int LowestFree() const {
        for (int n = 0; n < kPMTableSize; ++n)
            if (!rows[n].inUse) return n;
        return -1;
    }
    void Take(int n, uint8_t* start, uint32_t size, const char* label) {
        rows[n] = Row{true, start, size, label, false};
        live[start] = n;
        budget -= size;
    }
    void Release(int n) {
        Row& r = rows[n];
        if (r.damaged)
            messages.push_back("PM_free():Allocation " + Pointer(r.start) + " failed integrity check! (" +
                               (r.label ? r.label : "") + ")");
        live.erase(r.start);
        budget += r.size;
        r = Row{};
    }
    void NotFound(const void* address) {
        messages.push_back("PM_free():Unable to find " + Pointer(address) + " in list!");
    }
};

TEST_F(TrackedMemoryTest, IndexedLookupsMatchTheTableThroughRandomSequences) {
    static const char* const kLabels[] = {"AllocateGlob()", "MakeGlobOffHeap()", "strdup", nullptr};
    static uint8_t foreign[64];
    for (const uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        PM_init();
        testkit::ClearDialogs();
        std::mt19937 rng(seed);
        auto pick = [&rng](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
        TableModel model;
        std::vector<uint8_t*> handedOut;  // every user start so far, live or not
        bool keeping = false;

        // A row in use, or -1 when none is.
        auto randomLive = [&]() {
            const int n = static_cast<int>(pick(kPMTableSize));
            for (int k = 0; k < kPMTableSize; ++k)
                if (model.rows[(n + k) % kPMTableSize].inUse) return (n + k) % kPMTableSize;
            return -1;
        };
        // An address to free or size: mostly a live block's start, else a
        // start handed out before (perhaps freed, perhaps taken again), an
        // address inside or just behind a live block, its raw block, memory
        // the table never saw, or nullptr.
        auto address = [&]() -> uint8_t* {
            const uint32_t kind = pick(16);
            const int live = randomLive();
            if (kind < 8 && live >= 0) return model.rows[live].start;
            if (kind < 11 && !handedOut.empty()) return handedOut[pick(static_cast<uint32_t>(handedOut.size()))];
            if (kind < 14 && live >= 0) {
                const TableModel::Row& r = model.rows[live];
                const uint32_t offsets[] = {1, r.size / 2 + 1, r.size, r.size + 4, r.size + 8};
                return kind == 13 ? r.start - 8 : r.start + offsets[pick(5)];
            }
            return kind == 14 ? foreign + pick(48) : nullptr;
        };

        for (int step = 0; step < 4000; ++step) {
            SCOPED_TRACE(testing::Message() << "step " << step);
            PM_usePlainLookups(pick(2) == 0);
            // Phases that fill the table to its end and that empty it.
            const bool filling = step % 1000 < 700;
            const uint32_t op = filling ? pick(100) : 50 + pick(50);
            if (op < 62) {
                static const size_t kSizes[] = {0, 1, 7, 16, 40, 4095, 4096, 4097, 8192};
                const size_t size = kSizes[pick(9)];
                const char* label = kLabels[pick(4)];
                const int n = model.LowestFree();
                uint8_t* p = static_cast<uint8_t*>(PM_malloc(size, label));
                if (n < 0) {
                    ASSERT_EQ(p, nullptr);
                } else {
                    ASSERT_NE(p, nullptr);
                    ASSERT_EQ(model.Find(p), -1);
                    ASSERT_EQ(ReadLE32(p - 8), MakeId("TURD"));
                    ASSERT_EQ(ReadLE32(p + size + 4), MakeId("TURD"));
                    model.Take(n, p, static_cast<uint32_t>(size), label);
                    handedOut.push_back(p);
                }
            } else if (op < 66) {
                const int n = randomLive();
                if (n >= 0) {
                    // A second flip mends the block again.
                    model.rows[n].start[model.rows[n].size] ^= 0x5A;
                    model.rows[n].damaged = !model.rows[n].damaged;
                }
            } else if (op < 88) {
                uint8_t* a = address();
                const int n = model.Find(a);
                if (pick(3) == 0) {
                    const char* asked = kLabels[pick(3)];
                    PM_freeLabelled(a, asked);
                    if (n >= 0 && model.rows[n].label && std::strcmp(model.rows[n].label, asked) == 0)
                        model.Release(n);
                    else
                        model.NotFound(a);
                } else {
                    PM_free(a);
                    if (n >= 0)
                        model.Release(n);
                    else
                        model.NotFound(a);
                }
            } else if (op < 97) {
                uint8_t* a = address();
                const int n = model.Find(a);
                ASSERT_EQ(PM_size(a), n < 0 ? -1 : static_cast<int32_t>(model.rows[n].size));
            } else if (op < 99 || pick(2) == 0) {
                keeping = !keeping;
                PM_keepFreedBlocks(keeping);
            } else if (pick(4) == 0) {
                PM_freeAll();
                for (int n = 0; n < kPMTableSize; ++n)
                    if (model.rows[n].inUse) model.Release(n);
            } else {
                PM_dropKeptBlocks();
            }

            std::vector<std::string> shown;
            for (const testkit::ShownDialog& d : testkit::Dialogs()) shown.push_back(d.text);
            ASSERT_EQ(shown, model.messages);
            testkit::ClearDialogs();
            model.messages.clear();
            for (int n = 0; n < kPMTableSize; ++n) {
                const PM_AllocationRecord& r = PM_record(n);
                const TableModel::Row& m = model.rows[n];
                const bool same = r.inUse == m.inUse &&
                                  (!m.inUse || (r.userStart == m.start && r.raw == m.start - 8 &&
                                                r.userEnd == m.start + m.size - 1 && r.size == m.size &&
                                                r.label == m.label));
                if (!same) FAIL() << "record " << n << " in use " << r.inUse << " at " << Pointer(r.userStart);
            }
            ASSERT_EQ(PM_liveCount(), static_cast<int>(model.live.size()));
            ASSERT_EQ(PM_budget(), model.budget);
            PM_usePlainLookups(false);
            for (const auto& [start, n] : model.live)
                if (PM_size(start) != static_cast<int32_t>(model.rows[n].size)) FAIL() << "record " << n;
            for (int k = 0; k < 4; ++k) {
                uint8_t* a = address();
                const int n = model.Find(a);
                const int32_t expected = n < 0 ? -1 : static_cast<int32_t>(model.rows[n].size);
                ASSERT_EQ(PM_size(a), expected);
                PM_usePlainLookups(true);
                ASSERT_EQ(PM_size(a), expected);
                PM_usePlainLookups(false);
            }
        }
        PM_keepFreedBlocks(false);
        PM_freeAll();
        PM_dropKeptBlocks();
        testkit::ClearDialogs();
    }
}

}  // namespace
