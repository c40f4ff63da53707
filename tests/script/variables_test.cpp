/*
 * Tests how script variable references, the string stack, the value stack and counted lists
 * behave. A reference with bit 14 goes to the current slot's locals, bit 15 to room locals, and
 * otherwise to globals; bits 12 and 13 reach none of these. SetUp makes kSlot the current slot, so
 * local references land in ScriptLocals(kSlot). Each fatal path is checked by the exact text
 * FatalMessage captures. The last tests pop a string through an array handle, which also leaves
 * that handle in kVarScratchArray.
 */
#include "script/variables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "script/arrays.h"
#include "script/scheduler.h"
#include "script/system_vars.h"
#include "tests/script/array_test_env.h"

namespace {

using testkit::FatalMessage;

// The slot whose locals the bit-14 references resolve to.
constexpr int kSlot = 3;

class VariablesTest : public testenv::ScriptStateTest {
protected:
    void SetUp() override {
        ScriptStateTest::SetUp();
        SetCurrentSlot(kSlot);
    }

    // The length passed counts the terminating zero, so "abc" moves the string stack top by 4,
    // from 1 to 5.
    static void PushText(const char* text) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(text);
        PushStringBytes(bytes, static_cast<int>(std::strlen(text)) + 1);
    }

    // The buffer has one byte beyond capacity, so a text of exactly capacity bytes, such as
    // "abcde" with Pop(5), still has room for its zero.
    static std::string Pop(int capacity = 100) {
        std::vector<char> buffer(static_cast<size_t>(capacity) + 1, 'x');
        PopString(buffer.data(), capacity);
        return buffer.data();
    }
};

TEST_F(VariablesTest, ReferenceKindsReadTheirTables) {
    ScriptLocals(kSlot)[5] = 55;
    WriteVariable(0x8000 | 256, 256256);
    WriteVariable(7, 77);

    EXPECT_EQ(ReadVariable(0x4000 | 5), 55);
    EXPECT_EQ(ReadVariable(0x4000 | 0x8000 | 5), 55);  // bit 14 wins over bit 15
    EXPECT_EQ(ReadVariable(0x8000 | 256), 256256);
    EXPECT_EQ(ReadVariable(7), 77);
    EXPECT_EQ(GetGlobalVar(7), 77);

    WriteVariable(0x4000 | 0x8000 | 6, 66);
    EXPECT_EQ(ScriptLocals(kSlot)[6], 66);
    // The write with bits 14 and 15 went to local 6, so room local 6 is still 0.
    EXPECT_EQ(ReadVariable(0x8000 | 6), 0);
}

TEST_F(VariablesTest, Bits12And13NameNoVariable) {
    for (int reference : {0x1000 | 7, 0x2000 | 7, 0x3000}) {
        WriteVariable(reference, 99);
        EXPECT_EQ(ReadVariable(reference), 0) << reference;
    }
    // None of the three writes reached global 7 or room local 7.
    EXPECT_EQ(GetGlobalVar(7), 0);
    EXPECT_EQ(ReadVariable(0x8000 | 7), 0);
}

TEST_F(VariablesTest, OutOfRangeReferencesAreFatalWithTheirBounds) {
    struct Case {
        std::function<void()> call;
        std::string message;
    };
    // The reported upper bound for globals is the last valid index, one below the count.
    const int maxGlobal = testenv::kVariableCount - 1;
    const Case cases[] = {
        {[] { ReadVariable(0x4000 | 25); }, "Local variable 25 out of range(r) (min 0, max 24)"},
        {[] { WriteVariable(0x4000 | 25, 1); }, "Local variable 25 out of range(w) (min 0, max 24)"},
        {[] { ReadVariable(0x8000 | 257); }, "Room local variable 257 out of range(r) (min 0, max 256)"},
        {[] { WriteVariable(0x8000 | 257, 1); }, "Room local variable 257 out of range(w) (min 0, max 256)"},
        {[] { ReadVariable(testenv::kVariableCount); },
         "Variable 200 out of range(r) (min 0, max " + std::to_string(maxGlobal) + ")"},
        {[] { WriteVariable(testenv::kVariableCount, 1); },
         "Variable 200 out of range(w) (min 0, max " + std::to_string(maxGlobal) + ")"},
    };
    for (const Case& c : cases) EXPECT_EQ(FatalMessage(c.call), c.message);
}

TEST_F(VariablesTest, StringsPopInReverseOrderAndTheTopReturnsToOne) {
    EXPECT_EQ(StringStackTop(), 1);
    PushText("abc");
    EXPECT_EQ(StringStackTop(), 5);
    PushText("de");
    // Each pop first takes a value from the value stack. Here -1 selects the string stack, while
    // an array handle makes the pop read that array instead, as the handle test below shows.
    PushValue(-1);
    PushValue(-1);
    // The last string pushed comes off first, and the top drops by its 3 bytes ("de" plus zero),
    // from 8 to 5.
    EXPECT_EQ(Pop(), "de");
    EXPECT_EQ(StringStackTop(), 5);
    EXPECT_EQ(Pop(), "abc");
    EXPECT_EQ(StringStackTop(), 1);
}

TEST_F(VariablesTest, EmptyStringPopsEmpty) {
    PushText("");
    PushValue(-1);
    EXPECT_EQ(Pop(), "");
    EXPECT_EQ(StringStackTop(), 1);
}

TEST_F(VariablesTest, StringStackLimits) {
    PushValue(-1);
    // The string stack is still empty at this point.
    EXPECT_EQ(FatalMessage([] { Pop(); }), "String stack underflow");

    PushText("abcdef");
    PushValue(-1);
    // "abcdef" is 6 bytes, one more than the capacity of 5.
    EXPECT_EQ(FatalMessage([] { Pop(5); }), "String too long to pop");

    ResetScriptStacks();
    PushText("abcde");
    PushValue(-1);
    EXPECT_EQ(Pop(5), "abcde");  // exactly the capacity fits

    ResetScriptStacks();
    std::string chunk(999, 'q');
    // Each 999-byte chunk plus its zero takes 1000 bytes: 1 + 4 × 1000 = 4001, and a fifth chunk
    // does not fit.
    for (int i = 0; i < 4; ++i) PushText(chunk.c_str());  // top 4001
    EXPECT_EQ(StringStackTop(), 4001);
    EXPECT_EQ(FatalMessage([&] { PushText(chunk.c_str()); }), "String stack overflow");
}

TEST_F(VariablesTest, StringPushRefusesTextWithoutTerminator) {
    const uint8_t bytes[] = {'a', 'b'};
    // No zero lies within the 2 bytes given, so the push is refused.
    EXPECT_EQ(FatalMessage([&] { PushStringBytes(bytes, 2); }), "String runs past the end of the script");
}

TEST_F(VariablesTest, ValueStackPushesAndPops) {
    PushValue(1);
    PushValue(2);
    EXPECT_EQ(GetStackDepth(), 2);
    EXPECT_EQ(PopValue(), 2);
    EXPECT_EQ(PopValue(), 1);
    EXPECT_EQ(FatalMessage([] { PopValue(); }), "Value stack underflow");
    // This fills the stack to exactly kValueStackSize entries, so one more push overflows.
    for (int i = 0; i < kValueStackSize; ++i) PushValue(i);
    EXPECT_EQ(FatalMessage([] { PushValue(0); }), "Value stack overflow");
    EmptyValueStack();
    EXPECT_EQ(GetStackDepth(), 0);
}

TEST_F(VariablesTest, CountedListsKeepPushOrderAndZeroFill) {
    int32_t buffer[4] = {9, 9, 9, 9};
    // With a count of 0 on top, nothing else is popped and every buffer slot is zeroed.
    PushValue(0);
    EXPECT_EQ(PopList(buffer, 4), 0);
    EXPECT_EQ(GetStackDepth(), 0);
    for (int32_t v : buffer) EXPECT_EQ(v, 0);

    PushValue(42);  // below the list: stays on the stack
    PushValue(10);
    PushValue(20);
    // The count sits on top with the items below it, and the buffer receives them in push order.
    PushValue(2);
    EXPECT_EQ(PopList(buffer, 4), 2);
    EXPECT_EQ(buffer[0], 10);
    EXPECT_EQ(buffer[1], 20);
    EXPECT_EQ(buffer[2], 0);
    EXPECT_EQ(buffer[3], 0);
    EXPECT_EQ(PopValue(), 42);

    PushValue(1);
    PushValue(2);
    PushValue(3);
    PushValue(3);
    // A count of 3 is more than the buffer's 2 slots.
    EXPECT_EQ(FatalMessage([&] { PopList(buffer, 2); }), "Too many items in stack list");
    EmptyValueStack();

    // A list that fills the buffer, and one that leaves the rest untouched.
    for (int32_t v : {1, 2, 3, 4, 4}) PushValue(v);
    EXPECT_EQ(PopList(buffer, 4), 4);
    EXPECT_EQ(std::vector<int32_t>(buffer, buffer + 4), (std::vector<int32_t>{1, 2, 3, 4}));
    for (int32_t v : {7, 1}) PushValue(v);
    // PopListOnly writes only the counted entries, leaving buffer[1..3] as they were.
    EXPECT_EQ(PopListOnly(buffer, 4), 1);
    EXPECT_EQ(std::vector<int32_t>(buffer, buffer + 4), (std::vector<int32_t>{7, 2, 3, 4}));
    EXPECT_EQ(GetStackDepth(), 0);

    // A count beyond what the stack holds pops what there is and then
    // reports the underflow, one entry at a time.
    PushValue(5);
    PushValue(3);
    // Popping fills the last counted slot first, so the lone 5 reaches buffer[2] before the next
    // pop fails.
    EXPECT_EQ(FatalMessage([&] { PopList(buffer, 4); }), "Value stack underflow");
    EXPECT_EQ(buffer[2], 5);
}

TEST_F(VariablesTest, PopStringReadsAnArrayHandleThroughVariableZero) {
    StringToArray(20, "hello");
    // Global 20 holds the handle that StringToArray stored.
    int32_t handle = ReadVariable(20);
    SetGlobalVar(kVarScratchArray, 0);
    PushValue(handle);
    EXPECT_EQ(Pop(), "hello");
    EXPECT_EQ(GetGlobalVar(kVarScratchArray), handle);

    PushValue(handle);
    // The array path keeps the same limit: "hello" is 5 bytes against a capacity of 4.
    EXPECT_EQ(FatalMessage([] { Pop(4); }), "String too long to pop");
}

TEST_F(VariablesTest, ClearingAndSizing) {
    WriteVariable(3, 33);
    WriteVariable(0x8000 | 2, 22);
    // Clearing zeroes both globals and room locals.
    EXPECT_EQ(VariableCount(), testenv::kVariableCount);
    ClearScriptVariables();
    EXPECT_EQ(ReadVariable(3), 0);
    EXPECT_EQ(ReadVariable(0x8000 | 2), 0);
}

}  // namespace
