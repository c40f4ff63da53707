/*
 * Tests the block walkers over tagged containers, where each block is a four-byte tag and then a
 * four-byte big-endian length that counts its own 8-byte header, and a container's children follow
 * that header. findBlock starts a walk when given a container and continues it when given null,
 * while a nested walk keeps a separate position, so the two can interleave. Bad child lengths and
 * cut-off headers end in fatal reports that carry the current room. WRAP containers are indexed
 * through their offset table, and MULT containers look in a per-state block before their DEFA
 * block.
 */
#include "store/block_finder.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/error_report.h"
#include "store/room.h"
#include "testkit/block_writer.h"
#include "testkit/fatal_text.h"

namespace {

using testkit::Bytes;
using testkit::FatalText;
using testkit::MakeBlock;
using testkit::MakeContainer;

// Ids are built from the tag text at compile time, so MakeId must be constexpr.
constexpr uint32_t kAAAA = MakeId("AAAA");
constexpr uint32_t kCCCC = MakeId("CCCC");

class BlockFinderTest : public testing::Test {
protected:
    void SetUp() override {
        // Runs before every test; resetting the room state makes tests that never call
        // SetCurrentRoom report room 0 in their fatal text.
        InstallBlockFinders();
        ResetRoomState();
    }
};

// Ids are the tag's four bytes read as a little-endian word, while block lengths use the
// big-endian helpers; both byte orders are checked on the same buffer.
TEST_F(BlockFinderTest, IdsAreLittleEndianWordsOfTheTag) {
    EXPECT_EQ(MakeId("WRAP"), 0x50415257u);
    uint8_t b[4];
    WriteBigEndianLong(b, 0x01020304);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(ReadBigEndianLong(b), 0x01020304u);
    EXPECT_EQ(ReadLE32(b), 0x04030201u);
    WriteLE16(b, 0xBEEF);
    EXPECT_EQ(ReadLE16(b), 0xBEEF);
}

TEST_F(BlockFinderTest, EmptyContainerYieldsNone) {
    Bytes c = MakeContainer("ROOT", {});
    // A container with no children gives null at once.
    EXPECT_EQ(findBlock(kAAAA, c.data()), nullptr);
    // A null container continues the walk that just ended, and an exhausted walk keeps giving
    // null.
    EXPECT_EQ(findBlock(kAAAA, nullptr), nullptr);  // continuation after none
}

TEST_F(BlockFinderTest, FindsFirstThenNextMatches) {
    Bytes c = MakeContainer("ROOT", {MakeBlock("BBBB", {1}), MakeBlock("AAAA", {2}), MakeBlock("CCCC"),
                                     MakeBlock("AAAA", {3, 4})});
    uint8_t* a = findBlock(kAAAA, c.data());
    ASSERT_NE(a, nullptr);
    // The container header is 8 bytes and "BBBB" with one payload byte takes 8 + 1 = 9, so the
    // first "AAAA" starts at offset 17 and its payload at +8.
    EXPECT_EQ(a - c.data(), 8 + 9);
    EXPECT_EQ(a[8], 2);
    uint8_t* next = findBlock(kAAAA, nullptr);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next[8], 3);
    // The length counts the header: 8 + 2 payload bytes = 10.
    EXPECT_EQ(BlockSize(next), 10u);
    // Asking again after the last match keeps giving null rather than restarting.
    EXPECT_EQ(findBlock(kAAAA, nullptr), nullptr);
    EXPECT_EQ(findBlock(kAAAA, nullptr), nullptr);
}

TEST_F(BlockFinderTest, NestedWalkLeavesOuterPositionAlone) {
    Bytes inner = MakeContainer("AAAA", {MakeBlock("CCCC", {7}), MakeBlock("CCCC", {8})});
    Bytes c = MakeContainer("ROOT", {inner, MakeBlock("BBBB"), inner});
    uint8_t* first = FindBlockHook(kAAAA, c.data());
    ASSERT_NE(first, nullptr);
    int seen = 0;
    // The nested walk goes through both "CCCC" children of the first inner "AAAA" without moving
    // the main walk's position.
    for (uint8_t* cc = FindBlockNestedHook(kCCCC, first); cc; cc = FindBlockNestedHook(kCCCC, nullptr))
        ++seen;
    EXPECT_EQ(seen, 2);
    uint8_t* second = FindBlockHook(kAAAA, nullptr);
    // The main walk resumes after the first inner container: 8 for the root header, inner.size()
    // for the first inner container and 8 for the empty "BBBB".
    EXPECT_EQ(second - c.data(), static_cast<long>(8 + inner.size() + 8));
    // And the other way round: a main walk inside a nested walk.
    uint8_t* n1 = FindBlockNestedHook(kAAAA, c.data());
    EXPECT_NE(FindBlockHook(kCCCC, n1), nullptr);
    EXPECT_EQ(FindBlockNestedHook(kAAAA, nullptr), second);
}

TEST_F(BlockFinderTest, BadChildSizesAreFatal) {
    // The room set here shows up both in the bracket prefix and as "007" in the message.
    SetCurrentRoom(7);
    struct Case {
        const char* name;
        uint32_t size;
        std::string message;
    } cases[] = {
        {"zero", 0, "[7,-1] 'AAAA' Not found in 007... illegal block len 0"},
        {"negative", 0xFFFFFFFF, "[7,-1] 'AAAA' Not found in 007... illegal block len -1"},
        {"below header", 4, "[7,-1] 'AAAA' Not found in 007... illegal block len 4"},
        {"past container", 100,
         "[7,-1] 'AAAA' Not found in 007... block len 100 runs past its container (24 bytes left)"},
    };
    // Each case rewrites the length of "BBBB", which sits at offset 8, so its length field is at
    // 12. The container is 8 + 16 + 8 = 32 bytes, so 24 remain from "BBBB" on; lengths 0 and 4 are
    // below the header, 0xFFFFFFFF reads as -1, and 100 overruns.
    for (const Case& k : cases) {
        Bytes c = MakeContainer("ROOT", {MakeBlock("BBBB", {0, 0, 0, 0, 0, 0, 0, 0}), MakeBlock("AAAA")});
        WriteBigEndianLong(c.data() + 12, k.size);
        EXPECT_EQ(FatalText([&] { findBlock(kAAAA, c.data()); }), k.message) << k.name;
    }
    // A header cut off by the end of the container.
    Bytes c = MakeContainer("ROOT", {MakeBlock("BBBB")});
    // Three stray bytes follow "BBBB", and the root length is rewritten to include them (8 + 8 + 3
    // = 19), so the walk meets a partial header with 3 bytes left.
    c.insert(c.end(), {'A', 'A', 'A'});
    WriteBigEndianLong(c.data() + 4, static_cast<uint32_t>(c.size()));
    EXPECT_EQ(FatalText([&] { findBlock(kAAAA, c.data()); }),
              "[7,-1] 'AAAA' Not found in 007... block header runs past its container (3 bytes left)");
}

TEST_F(BlockFinderTest, WrappedEntriesAndTheirBounds) {
    Bytes c = MakeContainer(
        "ROOT", {MakeBlock("XXXX"), testkit::MakeWrap({MakeBlock("E000", {0}), MakeBlock("E001", {1}),
                                                       MakeBlock("E002", {2})})});
    // The count comes from the WRAP's offset table, and indexes run from 0 to count - 1.
    EXPECT_EQ(countWrappedBlocks(c.data()), 3);
    uint8_t* last = findWrappedBlock(c.data(), 2);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(BlockId(last), MakeId("E002"));
    EXPECT_EQ(BlockId(findWrappedBlock(c.data(), 0)), MakeId("E000"));
    // Bytes that no glob holds are named as such (a glob's are named with
    // their place in the data file; see the glob loader's tests).
    EXPECT_EQ(FatalText([&] { findWrappedBlock(c.data(), 3); }),
              "[0,-1] findWrappedBlock(data outside the resources,3) overindex range 0 to 2!\n");
    EXPECT_EQ(FatalText([&] { findWrappedBlock(c.data(), -1); }),
              "[0,-1] findWrappedBlock(data outside the resources,-1) overindex range 0 to 2!\n");

    Bytes plain = MakeContainer("ROOT", {MakeBlock("XXXX")});
    // A container without a WRAP, or with a WRAP that lacks an offset table, gives null and a
    // count of 0, not a fatal report.
    EXPECT_EQ(findWrappedBlock(plain.data(), 0), nullptr);
    EXPECT_EQ(countWrappedBlocks(plain.data()), 0);
    Bytes noOffs = MakeContainer("ROOT", {MakeContainer("WRAP", {MakeBlock("E000")})});
    EXPECT_EQ(findWrappedBlock(noOffs.data(), 0), nullptr);
    EXPECT_EQ(countWrappedBlocks(noOffs.data()), 0);
}

TEST_F(BlockFinderTest, WrapOffsetPointingOutsideIsFatal) {
    Bytes c = MakeContainer("ROOT", {testkit::MakeWrap({MakeBlock("E000"), MakeBlock("E001")})});
    // Offsets table of the WRAP at container + 8 (WRAP) + 8 (OFFS header).
    for (uint32_t bad : {0x7FFFFFF0u, 4u, static_cast<uint32_t>(c.size())}) {
        Bytes copy = c;
        // Past the root, WRAP and OFFS headers (8 each), +4 is the second little-endian entry, so
        // index 1 is the one made bad. Each value must be rejected as lying outside the WRAP.
        WriteLE32(copy.data() + 8 + 8 + 8 + 4, bad);
        EXPECT_NE(FatalText([&] { findWrappedBlock(copy.data(), 1); }).find("lies outside the WRAP block"),
                  std::string::npos)
            << bad;
    }
}

TEST_F(BlockFinderTest, MultiBlockLooksInStateThenDefaults) {
    Bytes multi =
        testkit::MakeMulti({MakeBlock("RGBS", {9}), MakeBlock("WIZH", {0})},
                           {{MakeBlock("WIZH", {1})}, {MakeBlock("WIZH", {2}), MakeBlock("RGBS", {5})}});
    uint8_t* m = multi.data();
    // The state's own block wins: states 0 and 1 each hold their own "WIZH".
    EXPECT_EQ(findMultiBlock(MakeId("WIZH"), m, 0, true)[8], 1);
    EXPECT_EQ(findMultiBlock(MakeId("WIZH"), m, 1, true)[8], 2);
    EXPECT_EQ(findMultiBlock(MakeId("RGBS"), m, 0, true)[8], 9);  // from DEFA
    EXPECT_EQ(findMultiBlock(MakeId("RGBS"), m, 1, true)[8], 5);
    // With the last argument false a missing tag gives null; with true it is fatal and the message
    // names the container's address.
    EXPECT_EQ(findMultiBlock(MakeId("ZZZZ"), m, 1, false), nullptr);
    char expect[128];
    std::snprintf(expect, sizeof expect, "[0,-1] Unable to find block ZZZZ in %p.", static_cast<void*>(m));
    EXPECT_EQ(FatalText([&] { findMultiBlock(MakeId("ZZZZ"), m, 1, true); }), expect);
    // Two states make index 2 out of range.
    EXPECT_NE(FatalText([&] { findMultiBlock(MakeId("WIZH"), m, 2, true); }).find("overindex range 0 to 1!"),
              std::string::npos);

    // A plain container ignores the state index.
    Bytes plain = MakeContainer("AWIZ", {MakeBlock("WIZH", {4})});
    // A container that is not a MULT is searched directly, whatever state index is passed.
    EXPECT_EQ(findMultiBlock(MakeId("WIZH"), plain.data(), 17, true)[8], 4);

    Bytes empty = MakeContainer("MULT", {MakeBlock("DEFA")});
    // A MULT with only a DEFA block is fatal even when a miss would give null.
    EXPECT_EQ(FatalText([&] { findMultiBlock(MakeId("WIZH"), empty.data(), 0, false); }),
              "[0,-1] Empty multi block?");
}

TEST_F(BlockFinderTest, IdStrings) {
    EXPECT_STREQ(GetIdString(MakeId("RMDA")), "RMDA");
    EXPECT_STREQ(GetIdString(MakeId("IM01")), "IM01");
    // Tags with a space or a dot are printed as the id in hex instead of as text.
    EXPECT_STREQ(GetIdString(MakeId("AB C")), "0x43204241");
    EXPECT_STREQ(GetIdString(MakeId("AB.C")), "0x432e4241");
    // One shared buffer: the second call overwrites the first result.
    const char* first = GetIdString(MakeId("SCRP"));
    GetIdString(MakeId("SOUN"));
    EXPECT_STREQ(first, "SOUN");
}

}  // namespace
