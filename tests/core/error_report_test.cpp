/*
 * Tests error reporting. A fatal report prefixes its text with "[room,script]" and records slot,
 * script, PC, trace path and text under the MyComputer section of the settings file, while a
 * warning only shows a dialog. ClearRecords writes "<missing>" into the five record keys and
 * Setting reads them back, so a test can tell which keys a report overwrote. SetUp and TearDown
 * reset the trace, scheduler and room state so no slot, room or trace entry carries from one test
 * into the next.
 */
#include "core/error_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/profile_file.h"
#include "script/scheduler.h"
#include "store/room.h"
#include "testkit/fatal_text.h"
#include "testkit/test_env.h"

namespace {

using testkit::FatalText;

std::string Setting(const char* key) {
    std::string v;
    // An absent key and one that ClearRecords reset both read as "<missing>", so the two cases
    // compare alike.
    if (!platform::ProfileRead(testkit::SettingsFilePath(), "MyComputer", key, &v)) return "<missing>";
    return v;
}

void ClearRecords() {
    for (const char* key : {"LastScriptSlot", "LastScript", "LastScriptPC", "LastErrorPath", "LastErrorString"})
        platform::ProfileWrite(testkit::SettingsFilePath(), "MyComputer", key, "<missing>");
}

class ErrorReportTest : public testing::Test {
protected:
    void SetUp() override {
        ResetTrace();
        ResetScheduler();
        ResetRoomState();
        ClearRecords();
        testkit::ClearDialogs();
    }
    void TearDown() override {
        ResetTrace();
        ResetScheduler();
        ResetRoomState();
    }
};

TEST_F(ErrorReportTest, FatalOutsideAnyScriptRecordsRoomAndMinusOne) {
    SetCurrentRoom(4);
    // With no current script the second bracketed number is -1 and the path is "0"; the slot and
    // script keys keep their cleared value.
    EXPECT_EQ(FatalText([] { DRISKERROR("Glob %s number %d", "SCRP", 9); }), "[4,-1] Glob SCRP number 9");
    EXPECT_EQ(Setting("LastErrorPath"), "0");
    EXPECT_EQ(Setting("LastErrorString"), "[4,-1] Glob SCRP number 9");
    EXPECT_EQ(Setting("LastScriptSlot"), "<missing>");
    EXPECT_EQ(Setting("LastScript"), "<missing>");
}

TEST_F(ErrorReportTest, FatalInsideAScriptRecordsSlotScriptPcAndTrace) {
    SetCurrentRoom(5);
    // Slot 3 is given script 12 at PC 77 and made current; the two pushed trace codes then come
    // back as "7,19,", each code followed by a comma.
    ScriptSlot& slot = MutableScriptSlot(3);
    slot.number = 12;
    slot.pc = 77;
    SetCurrentSlot(3);
    TracePush(7);
    TracePush(19);
    EXPECT_EQ(FatalText([] { DRISKERROR("boom"); }), "[5,12] boom");
    EXPECT_EQ(Setting("LastScriptSlot"), "3");
    EXPECT_EQ(Setting("LastScript"), "12");
    EXPECT_EQ(Setting("LastScriptPC"), "77");
    EXPECT_EQ(Setting("LastErrorPath"), "7,19,");
}

TEST_F(ErrorReportTest, RangeCheckAppendsBounds) {
    // Both bounds are inclusive: 3 against max 3 and 0 against min 0 pass silently, while 5 and -1
    // fail with " (min 0, max 3)" appended.
    CheckRange("Room %d out of bounds", 3, 0, 3);  // in range: nothing
    CheckRange("Room %d out of bounds", 0, 0, 3);
    EXPECT_EQ(FatalText([] { CheckRange("Room %d out of bounds", 5, 0, 3); }),
              "[0,-1] Room 5 out of bounds (min 0, max 3)");
    EXPECT_EQ(FatalText([] { CheckRange("Room %d out of bounds", -1, 0, 3); }),
              "[0,-1] Room -1 out of bounds (min 0, max 3)");
}

TEST_F(ErrorReportTest, IllegalSubopcodeNamesTheOpcode) {
    SetCurrentOpcode(164);
    // The report joins the current opcode and the rejected sub-opcode with a comma, giving 164,99.
    EXPECT_EQ(FatalText([] { IllegalSubopcode(99); }), "[0,-1] Illegal subopcode 164,99");
}

TEST_F(ErrorReportTest, TraceDepthStaysWithinBounds) {
    // Sixty pushes leave the depth at fifty, so the last ten codes are not kept.
    for (int i = 0; i < 60; ++i) TracePush(i + 1);
    EXPECT_EQ(TraceDepth(), 50);
    // The fiftieth code is the last one recorded.
    FatalText([] { DRISKERROR("x"); });
    std::string path = Setting("LastErrorPath");
    EXPECT_EQ(path.substr(path.size() - 4), ",50,");
    // Sixty pops after fifty entries still end at depth 0, so extra pops stop at zero.
    for (int i = 0; i < 60; ++i) TracePop();
    EXPECT_EQ(TraceDepth(), 0);
    {
        // The scope adds one entry while it lives and removes it when it ends.
        TraceScope scope(8);
        EXPECT_EQ(TraceDepth(), 1);
    }
    EXPECT_EQ(TraceDepth(), 0);
}

TEST_F(ErrorReportTest, WarningReturnsAndLeavesNoTraceInTheNextFatal) {
    // A warning returns to the caller, shows dialog 113 with a "Warning: " prefix, keeps the bare
    // text for LastReportText and writes nothing to LastErrorString.
    DRISKWARNING("careful %d", 1);
    ASSERT_EQ(testkit::Dialogs().size(), 1u);
    EXPECT_EQ(testkit::Dialogs()[0].id, 113);
    EXPECT_EQ(testkit::Dialogs()[0].text, "Warning: careful 1");
    EXPECT_STREQ(LastReportText(), "careful 1");
    EXPECT_EQ(Setting("LastErrorString"), "<missing>");
    EXPECT_EQ(FatalText([] { DRISKERROR("fatal"); }), "[0,-1] fatal");
}

TEST_F(ErrorReportTest, DumpScriptSlotsListsEverySlot) {
    MutableScriptSlot(2).number = 44;
    MutableScriptSlot(2).state = 2;
    MutableScriptSlot(2).sleep = 6;
    MutableScriptSlot(2).pc = 31;
    char* buf = nullptr;
    size_t len = 0;
    // open_memstream collects the dump in a growing buffer; fclose flushes it and sets buf and
    // len, and buf is then released with free.
    FILE* f = open_memstream(&buf, &len);
    DumpScriptSlots(f);
    std::fclose(f);
    std::string text(buf, len);
    free(buf);
    // rfind from position 0 checks that the dump starts with the separator line and the
    // current-slot line.
    EXPECT_EQ(text.rfind("----------------------------------------------\ncurrent slot = 19088161\n", 0), 0u);
    EXPECT_NE(text.find("2 script 44, state 2, sleep 6, PC 31\n"), std::string::npos);
    // An untouched slot such as 79 is still listed, with every field 0.
    EXPECT_NE(text.find("79 script 0, state 0, sleep 0, PC 0\n"), std::string::npos);
}

}  // namespace
