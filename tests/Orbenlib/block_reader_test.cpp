#include "Libs/Orbenlib/block_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Src/core/byte_order.h"
#include "testkit/block_writer.h"

namespace {

using testkit::Bytes;
using testkit::MakeBlock;
using testkit::MakeContainer;
using testkit::MakeMulti;

std::span<uint8_t> All(Bytes& b) {
    return {b.data(), b.size()};
}

// The offset of a found block in b, or -1 for none.
long OffsetIn(const Bytes& b, const uint8_t* found) {
    return found ? long(found - b.data()) : -1;
}

TEST(BlockReaderTest, ByteOrders) {
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04};
    EXPECT_EQ(BLOCK_ReadU16LE(bytes), 0x0201);
    EXPECT_EQ(BLOCK_ReadU32LE(bytes), 0x04030201u);
    EXPECT_EQ(BLOCK_ReadU32BE(bytes), 0x01020304u);
}

// A plain container answers its direct children, in order, and not those
// inside a child.
TEST(BlockReaderTest, PlainContainerAnswersItsDirectChildren) {
    const Bytes first = MakeBlock("RGBS", {1, 2, 3});
    const Bytes holder = MakeContainer("WRAP", {MakeBlock("RGBS", {4})});
    const Bytes second = MakeBlock("RGBS", {5, 6});
    Bytes root = MakeContainer("AWIZ", {first, holder, MakeBlock("WIZH", Bytes(12)), second});
    const long atFirst = 8, atSecond = long(8 + first.size() + holder.size() + 20);

    EXPECT_EQ(OffsetIn(root, BLOCK_FindNext(MakeId("RGBS"), root.data(), All(root))), atFirst);
    EXPECT_EQ(OffsetIn(root, BLOCK_FindNext(MakeId("RGBS"), nullptr, All(root))), atSecond);
    EXPECT_EQ(BLOCK_FindNext(MakeId("RGBS"), nullptr, All(root)), nullptr);
    EXPECT_EQ(BLOCK_FindNext(MakeId("RGBS"), nullptr, All(root)), nullptr);  // stays ended
    EXPECT_EQ(OffsetIn(root, BLOCK_FindNext(MakeId("WIZH"), root.data(), All(root))),
              long(8 + first.size() + holder.size()));
    EXPECT_EQ(BLOCK_FindNext(MakeId("SPOT"), root.data(), All(root)), nullptr);
    // Any other container searches its children for every state.
    EXPECT_EQ(OffsetIn(root, BLOCK_FindForState(root.data(), 7, MakeId("RGBS"), All(root))), atFirst);
}

TEST(BlockReaderTest, AContinuedWalkContinuesTheLatestOne) {
    Bytes one = MakeContainer("ROOT", {MakeBlock("AAAA"), MakeBlock("AAAA"), MakeBlock("AAAA")});
    Bytes two = MakeContainer("ROOT", {MakeBlock("BBBB"), MakeBlock("AAAA", {1}), MakeBlock("AAAA", {2, 3})});
    EXPECT_EQ(OffsetIn(one, BLOCK_FindNext(MakeId("AAAA"), one.data(), All(one))), 8);
    EXPECT_EQ(OffsetIn(two, BLOCK_FindNext(MakeId("AAAA"), two.data(), All(two))), 16);
    EXPECT_EQ(OffsetIn(two, BLOCK_FindNext(MakeId("AAAA"), nullptr, All(one))), 25);
    EXPECT_EQ(BLOCK_FindNext(MakeId("AAAA"), nullptr, All(one)), nullptr);
}

class MultTest : public testing::Test {
protected:
    // State 0 has its own RGBS, state 1 has none, state 2 has one after
    // another block.
    void SetUp() override {
        mult_ = MakeMulti({MakeBlock("RGBS", {0xDE, 0xFA})},
                          {{MakeBlock("WIZH", Bytes(12)), MakeBlock("RGBS", {0xA0})},
                           {MakeBlock("WIZH", Bytes(12))},
                           {MakeBlock("SPOT", {1}), MakeBlock("RGBS", {0xA2})}});
    }
    // The first payload byte of the block found for state, or -1.
    int Found(int32_t state, const char (&tag)[5] = "RGBS") {
        const uint8_t* b = BLOCK_FindForState(mult_.data(), state, MakeId(tag), All(mult_));
        return b ? b[8] : -1;
    }
    Bytes mult_;
};

TEST_F(MultTest, StatesAndDefaults) {
    struct Case {
        int32_t state;
        int expected;
    };
    for (const Case& c : {Case{0, 0xA0}, Case{1, 0xDE}, Case{2, 0xA2}, Case{3, -1}, Case{-1, -1}, Case{1000, -1}})
        EXPECT_EQ(Found(c.state), c.expected) << "state " << c.state;
    EXPECT_EQ(Found(2, "SPOT"), 1);
    EXPECT_EQ(Found(0, "SPOT"), -1);
    // Without a DEFA, a state that lacks the block gives none.
    Bytes bare = MakeMulti({}, {{MakeBlock("WIZH", Bytes(12))}});
    EXPECT_EQ(BLOCK_FindForState(bare.data(), 0, MakeId("RGBS"), All(bare)), nullptr);
    EXPECT_NE(BLOCK_FindForState(bare.data(), 0, MakeId("WIZH"), All(bare)), nullptr);
}

// Bad sizes and offsets end the search with none; nothing is read outside
// the bytes given (the sanitizers tell).
TEST(BlockReaderTest, BadSizesEndTheSearch) {
    struct Case {
        const char* what;
        uint32_t secondSize;  // written over the size of the second child
    };
    const Case cases[] = {
        {"size 0", 0}, {"size 3", 3}, {"size 7", 7}, {"top bit set", 0x80000010u},
        {"past the container's end", 100}, {"all ones", 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        Bytes root = MakeContainer("ROOT", {MakeBlock("AAAA", {1, 2}), MakeBlock("BBBB", {3}), MakeBlock("CCCC")});
        WriteBigEndianLong(root.data() + 8 + 10 + 4, c.secondSize);
        EXPECT_EQ(OffsetIn(root, BLOCK_FindNext(MakeId("AAAA"), root.data(), All(root))), 8) << c.what;
        EXPECT_EQ(BLOCK_FindNext(MakeId("CCCC"), nullptr, All(root)), nullptr) << c.what;
        EXPECT_EQ(BLOCK_FindNext(MakeId("CCCC"), root.data(), All(root)), nullptr) << c.what;
    }

    // A container that claims more than the bytes given: its children are
    // walked as far as the bytes go, and the last, cut short, is not found.
    Bytes cut = MakeContainer("ROOT", {MakeBlock("AAAA", {1}), MakeBlock("BBBB", {1, 2, 3, 4})});
    const std::span<uint8_t> shorter(cut.data(), cut.size() - 2);
    EXPECT_NE(BLOCK_FindNext(MakeId("AAAA"), cut.data(), shorter), nullptr);
    EXPECT_EQ(BLOCK_FindNext(MakeId("BBBB"), cut.data(), shorter), nullptr);
    // A header cut short.
    EXPECT_EQ(BLOCK_FindNext(MakeId("BBBB"), cut.data(), std::span<uint8_t>(cut.data(), 20)), nullptr);
    EXPECT_EQ(BLOCK_FindNext(MakeId("AAAA"), cut.data(), std::span<uint8_t>(cut.data(), 6)), nullptr);
    EXPECT_EQ(BLOCK_FindForState(cut.data(), 0, MakeId("AAAA"), std::span<uint8_t>(cut.data(), 7)), nullptr);
}

TEST(BlockReaderTest, BadOffsetTablesGiveNone) {
    const auto make = [] {
        return MakeMulti({MakeBlock("RGBS", {0xDE})}, {{MakeBlock("RGBS", {0xA0})}, {MakeBlock("WIZH")}});
    };
    // The MULT holds DEFA (8 + 9 bytes) at 8, WRAP at 25, OFFS at 33 with its
    // two offsets at 41 and 45.
    Bytes good = make();
    ASSERT_EQ(ReadLE32(good.data() + 33), MakeId("OFFS"));
    ASSERT_NE(BLOCK_FindForState(good.data(), 0, MakeId("RGBS"), All(good)), nullptr);
    struct Case {
        const char* what;
        std::function<void(Bytes&)> patch;
    };
    const size_t entry0 = 41, offsSize = 37, entryBlock = 33 + 16;
    const Case cases[] = {
        {"an offset past the MULT's end", [&](Bytes& b) { WriteLE32(b.data() + entry0, 5000); }},
        {"an offset whose header runs past the MULT's end",
         [&](Bytes& b) { WriteLE32(b.data() + entry0, uint32_t(b.size() - 33 - 4)); }},
        {"an offset that wraps", [&](Bytes& b) { WriteLE32(b.data() + entry0, 0xFFFFFFF0u); }},
        {"the entry's size runs past the MULT",
         [&](Bytes& b) { WriteBigEndianLong(b.data() + entryBlock + 4, 0x7FFFFFFF); }},
        {"an OFFS size below 8", [&](Bytes& b) { WriteBigEndianLong(b.data() + offsSize, 6); }},
    };
    for (const Case& c : cases) {
        Bytes b = make();
        c.patch(b);
        EXPECT_EQ(BLOCK_FindForState(b.data(), 0, MakeId("RGBS"), All(b)), nullptr) << c.what;
    }
}

}  // namespace
