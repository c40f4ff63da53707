// The input record's key buffer and the frame's key taken from it.
#include "script/input_state.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class InputRecordTest : public testing::Test {
protected:
    void SetUp() override { ResetInputRecord(); }
    void TearDown() override { ResetInputRecord(); }
};

TEST_F(InputRecordTest, KeyBufferIsLastInFirstOutAndDropsPushesWhenFull) {
    ASSERT_TRUE(KeyBufferInit());
    for (int i = 1; i <= kKeyBufferSize + 1; ++i) KeyBufferPush(i);
    EXPECT_EQ(KeyBufferPop(), kKeyBufferSize);  // the 65th push was dropped
    EXPECT_EQ(KeyBufferPop(), kKeyBufferSize - 1);
    KeyBufferDeinit();
    EXPECT_FALSE(KeyBufferHasKeys());
    EXPECT_EQ(KeyBufferPop(), 0);

    struct Case {
        std::vector<int> pushed;
        int key;
    };
    const Case cases[] = {
        {{}, 0},
        {{'a', 'b'}, 'a'},    // the earliest key typed; 'b' is lost
        {{65, 0}, 256 + 65},  // 0 then a code: the code from the second page
        {{0}, 256},           // a 0 alone: nothing follows it
        {{'q', 0, 'r'}, 256 + 'q'},
    };
    for (const Case& c : cases) {
        for (int code : c.pushed) KeyBufferPush(code);
        EXPECT_EQ(ScriptKeyCode(), c.key) << c.pushed.size();
        EXPECT_FALSE(KeyBufferHasKeys());
    }
}

}  // namespace
