#include "world/lzss.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/module_reset.h"
#include "store/block_finder.h"
#include "testkit/aux_encoders.h"

namespace {

using testkit::Bytes;

// Decodes the streams of a block written by the test writer into a buffer of
// capacity bytes; answers the output, or nothing with ok false.
Bytes Decode(const Bytes& block, size_t capacity, bool& ok) {
    // "LZSS", "LZHD" (8 + 8 bytes), then "DATA" whose payload starts at 32.
    const uint8_t* data = block.data() + 32;
    const uint8_t* end = block.data() + block.size();
    const uint32_t literals = ReadLE32(data), tokens = ReadLE32(data + 4);
    Bytes out(capacity);
    const uint8_t* last =
        DecodeLZSS(out.data(), out.data() + capacity, {data + 8, data + literals, data + tokens, end});
    ok = last != nullptr;
    out.resize(ok ? static_cast<size_t>(last - out.data()) : 0);
    return out;
}

TEST(LzssTest, CopiesComeFromARingThatLastsFromOneDecodeToTheNext) {
    ResetLzssRing();
    bool ok = false;
    // Literals, then a copy of the first four (ring position 1 on); 20 copies
    // of 2 bytes each pass the ring's 17 first bytes, so a copy that wraps is
    // needed to read back position 4095.
    const Bytes first = testkit::LzssWriter().Literals({'a', 'b', 'c', 'd'}).Copy(1, 4).Build(8);
    EXPECT_EQ(Decode(first, 8, ok), (Bytes{'a', 'b', 'c', 'd', 'a', 'b', 'c', 'd'}));
    EXPECT_TRUE(ok);

    // The next decode starts writing at position 1 again but reads what the
    // last one left.
    const Bytes second = testkit::LzssWriter().Copy(5, 3).Literal('z').Copy(1, 2).Build(6);
    EXPECT_EQ(Decode(second, 6, ok), (Bytes{'a', 'b', 'c', 'z', 'a', 'b'}));

    // A copy from position 4095 wraps to position 0, which nothing wrote.
    const Bytes wrap = testkit::LzssWriter().Copy(4095, 2).Build(2);
    EXPECT_EQ(Decode(wrap, 2, ok), (Bytes{0, 0}));

    // Once reset, on its own or with every module (a restart), the ring
    // holds zeros.
    for (void (*reset)() : {ResetLzssRing, ResetAllModules}) {
        Decode(first, 8, ok);
        reset();
        EXPECT_EQ(Decode(second, 6, ok), (Bytes{0, 0, 0, 'z', 0, 0}));
    }
}

TEST(LzssTest, OutputPastItsRoomOrStreamsThatRunOutGiveNoResult) {
    ResetLzssRing();
    bool ok = true;
    const Bytes block = testkit::LzssWriter().Literals({1, 2, 3}).Copy(1, 3).Build(6);
    Decode(block, 5, ok);
    EXPECT_FALSE(ok);
    Decode(block, 2, ok);
    EXPECT_FALSE(ok);
    // Without its ending token.
    Bytes cut = block;
    cut.resize(cut.size() - 2);
    Decode(cut, 6, ok);
    EXPECT_FALSE(ok);
}

}  // namespace
