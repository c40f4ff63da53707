/*
 * Tests the global object tables, which keep a state, an owner, a room and a 32-bit class word for
 * each object. The fixture allocates four objects, loads them from one buffer of consecutive runs,
 * and clears them after each test, so changes never carry into the next test. The tests read the
 * values back through range-checked getters and setters. Fatal reports are captured as text and
 * compared after their bracketed prefix, so each message's operation name and its minimum and
 * maximum are pinned exactly.
 */
#include "world/object_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/error_report.h"
#include "testkit/fatal_text.h"

namespace {

using testkit::FatalText;

class ObjectStateTest : public testing::Test {
protected:
    void SetUp() override {
        AllocateObjectStateTables(4);
        // Objects 0..3: states, owners, rooms, then class words.
        const uint8_t runs[] = {1, 2, 3, 4, 15,   0, 1, 2,    7, 8, 9, 10,  //
                                0, 0, 0, 0, 0x10, 0, 0, 0x80, 0, 0, 0, 0,  0xFF, 0xFF, 0xFF, 0xFF};
        // The buffer holds four bytes each of state, owner and room, then four little-endian class
        // words; object 1's bytes 0x10, 0, 0, 0x80 read back as 0x80000010, which is classes 5 and
        // 32.
        LoadObjectStateLists(runs, 4);
    }
    void TearDown() override { ResetObjectStates(); }
};

TEST_F(ObjectStateTest, ListsHoldTheLoadedRuns) {
    EXPECT_EQ(GlobalObjectCount(), 4);
    EXPECT_EQ(getState(1), 2);
    EXPECT_EQ(getOwner(0), 15);
    EXPECT_EQ(getRoom(3), 10);
    EXPECT_EQ(getClass(1, -1), static_cast<int32_t>(0x80000010u));
    EXPECT_EQ(getClass(3, -1), -1);
}

TEST_F(ObjectStateTest, ClassNumbersIgnoreBitSeven) {
    // Bit 7 of the class number is masked off before the test, so 0x85 asks for class 5; class c
    // is bit c-1, which is why class 4 is clear in 0x80000010.
    EXPECT_EQ(getClass(1, 5), 1);
    EXPECT_EQ(getClass(1, 0x85), 1);
    EXPECT_EQ(getClass(1, 4), 0);
    EXPECT_EQ(getClass(1, 32), 1);
    // 0x83 becomes class 3, which is bit 2, so the word reads 4.
    putClass(2, 0x83, true);
    EXPECT_EQ(getClass(2, -1), 4);
    putClass(2, 3, false);
    EXPECT_EQ(getClass(2, -1), 0);
}

TEST_F(ObjectStateTest, ClearingEveryClassIsEveryClassPutOff) {
    // Object 1 has classes 5 and 32, object 3 every class.
    for (int object : {1, 3}) {
        const int32_t word = getClass(object, -1);
        // Clearing the classes one at a time gives the plain word, and the next loop puts every
        // original bit back, so ClearClasses then starts from the loaded word.
        for (int c = 1; c <= 32; ++c) putClass(object, c, false);
        const int32_t plain = getClass(object, -1);
        for (int c = 1; c <= 32; ++c) putClass(object, c, ((word >> (c - 1)) & 1) != 0);
        ASSERT_EQ(getClass(object, -1), word);
        // Objects 1 and 3 are each other's xor partner, so ClearClasses must leave the other
        // loaded word as it was.
        const int32_t other = getClass(object ^ 2, -1);
        ClearClasses(object);
        EXPECT_EQ(getClass(object, -1), plain) << object;
        EXPECT_EQ(plain, 0);
        EXPECT_EQ(getClass(object ^ 2, -1), other);
    }
}

TEST_F(ObjectStateTest, PutsStoreWithinTheirRanges) {
    putState(2, 255);
    putOwner(2, 15);
    EXPECT_EQ(getState(2), 255);
    EXPECT_EQ(getOwner(2), 15);
}

TEST_F(ObjectStateTest, OutOfRangeReportsNameTheOperation) {
    struct Case {
        std::function<void()> call;
        const char* message;
    };
    const Case cases[] = {
        {[] { getState(4); }, "object 4 out of range in getState (min 0, max 3)"},
        {[] { getRoom(-1); }, "object -1 out of range in getRoom (min 0, max 3)"},
        {[] { getOwner(9); }, "object 9 out of range in getOwner (min 0, max 3)"},
        {[] { putState(4, 0); }, "object 4 out of range in putState (min 0, max 3)"},
        {[] { putOwner(4, 0); }, "object 4 out of range in putOwner (min 0, max 3)"},
        {[] { getClass(4, 1); }, "object 4 out of range in getClass (min 0, max 3)"},
        {[] { putClass(4, 1, true); }, "object 4 out of range in putClass (min 0, max 3)"},
        {[] { ClearClasses(4); }, "object 4 out of range in putClass (min 0, max 3)"},
        {[] { putState(1, 256); }, "state 256 out of range in putState (min 0, max 255)"},
        {[] { putOwner(1, 16); }, "owner 16 out of range in putOwner (min 0, max 15)"},
        {[] { getClass(1, 0); }, "aclass 0 out of range in getClass (min 1, max 32)"},
        {[] { getClass(1, 33); }, "aclass 33 out of range in getClass (min 1, max 32)"},
        {[] { putClass(1, 0x80, true); }, "aclass 0 out of range in putClass (min 1, max 32)"},
    };
    for (const Case& c : cases) {
        std::string text = FatalText(c.call);
        // Only the text after the first "] " is compared.
        EXPECT_EQ(text.substr(text.find("] ") + 2), c.message);
    }
}

TEST_F(ObjectStateTest, RunsOfAnotherSizeAreRefused) {
    // Seven bytes per object (state, owner, room and four class bytes) for five objects, while
    // SetUp allocated four.
    const uint8_t runs[7 * 5] = {};
    EXPECT_NE(FatalText([&] { LoadObjectStateLists(runs, 5); }).find("do not fit 4 global objects"),
              std::string::npos);
}

}  // namespace
