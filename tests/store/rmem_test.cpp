/*
 * Checks the tagged block allocator. RMEM_alloc returns zeroed memory whose header, eight bytes
 * before the pointer, begins with the tag text. RMEM_sizeof and RMEM_clear rely on that header,
 * and an untagged pointer or a negative size ends in a fatal report. PM_init and PM_freeAll
 * bracket the test.
 */
#include "store/rmem.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/error_report.h"
#include "system/tracked_memory.h"
#include "testkit/fatal_text.h"

namespace {

using testkit::FatalText;

TEST(RmemTest, TaggedBlocksAreZeroedSizedAndChecked) {
    PM_init();
    auto* p = static_cast<uint8_t*>(RMEM_alloc(12, "MasterObjectClassList"));
    for (int i = 0; i < 12; ++i) EXPECT_EQ(p[i], 0);
    EXPECT_EQ(std::memcmp(p - 8, "RMEM", 4), 0);
    EXPECT_EQ(RMEM_sizeof(p), 12);
    std::memset(p, 0xAB, 12);
    RMEM_clear(p);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(p[i], 0);
    RMEM_free(p);
    EXPECT_EQ(PM_liveCount(), 0);

    EXPECT_EQ(FatalText([] {
                  static int32_t notTagged[8];
                  // notTagged + 4 points 16 bytes into a zeroed array, so the eight bytes before
                  // it hold no tag.
                  RMEM_sizeof(notTagged + 4);
              }),
              "[0,-1] RMEM_sizeof pointer mis-match");
    EXPECT_EQ(FatalText([] {
                  void* plain = PM_malloc(16, "plain");
                  RMEM_clear(static_cast<uint8_t*>(plain) + 8);
              }),
              "[0,-1] RMEM_sizeof pointer mis-match");
    EXPECT_EQ(FatalText([] { RMEM_alloc(-4, "bad"); }), "[0,-1] Out of memory for array alloc of size -4");
    PM_freeAll();
}

}  // namespace
