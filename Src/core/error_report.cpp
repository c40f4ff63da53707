/*
 * Formats fatal reports and warnings into one shared message buffer and keeps a bounded stack of
 * activity codes. A fatal report writes the running slot, script, PC, trace path and message to
 * the settings file in one call, then ends the program through EndProgram. A warning shows a
 * dialog and returns. LastReportText gives whichever report came last.
 */
#include "core/error_report.h"

#include <cstdarg>
#include <string>

#include "script/scheduler.h"
#include "store/room.h"
#include "system/dialogs.h"
#include "system/setting_keys.h"
#include "system/settings.h"

namespace {

constexpr int kMessageSize = 1024;

struct ErrorState {
    char message[kMessageSize] = {};
    int trace[kTraceDepth] = {};
    int depth = 0;
};

ErrorState g_err;

[[noreturn]] void Fatal(const char* body) {
    // Upward: the report names the running script and room, which the scheduler and the store keep.
    // The record goes to section "MyComputer" of the shared settings file in
    // one write, so that it never mixes two errors.
    std::string slotText, scriptText, pcText;
    // The record has five entries: three for the running script and two for the path and the
    // message.
    ProfileValue record[5];
    size_t count = 0;
    int32_t slot = CurrentSlot();
    int script = -1;
    // With no running script, script stays -1 and only the path and message are recorded.
    if (slot != kStopMarker) {
        const ScriptSlot& s = GetScriptSlot(slot);
        script = s.number;
        slotText = std::to_string(slot);
        scriptText = std::to_string(s.number);
        pcText = std::to_string(CurrentScriptPC());
        record[count++] = {kKeyLastScriptSlot, slotText.c_str()};
        record[count++] = {kKeyLastScript, scriptText.c_str()};
        record[count++] = {kKeyLastScriptPC, pcText.c_str()};
    }
    // Room 12 with no script and body "bad" gives "[12,-1] bad".
    std::snprintf(g_err.message, sizeof g_err.message, "[%d,%d] %s", CurrentRoom(), script, body);

    std::string path;
    // Each code is followed by a comma, so pushes of 7 then 3 give "7,3,". An empty trace is
    // written as "0".
    for (int i = 0; i < g_err.depth; ++i) path += std::to_string(g_err.trace[i]) + ",";
    if (path.empty()) path = '0';
    record[count++] = {kKeyLastErrorPath, path.c_str()};
    record[count++] = {kKeyLastErrorString, g_err.message};
    WriteProfileStrings(nullptr, kMachineSection, std::span(record, count));

    // EndProgram never returns, so the message buffer still holds this report for LastReportText.
    EndProgram(kFatalExitStatus, g_err.message);
}

}  // namespace

void DRISKERROR(const char* format, ...) {
    char body[kMessageSize - 32];  // room for the "[room,script] " prefix
    va_list args;
    va_start(args, format);
    std::vsnprintf(body, sizeof body, format, args);
    va_end(args);
    Fatal(body);
}

void DRISKWARNING(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // This overwrites the shared buffer, so LastReportText returns the warning from now on.
    std::vsnprintf(g_err.message, sizeof g_err.message, format, args);
    va_end(args);
    ShowErrorDialog(113, g_err.message);
}

void ReportOutOfRange(const char* format, int value, int minimum, int maximum) {
    char text[kMessageSize];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The caller's format must hold exactly one integer placeholder, which receives value.
    std::snprintf(text, sizeof text, format, value);
#pragma GCC diagnostic pop
    DRISKERROR("%s (min %d, max %d)", text, minimum, maximum);
}

void IllegalSubopcode(int subopcode) {
    DRISKERROR("Illegal subopcode %d,%d", CurrentOpcode(), subopcode);
}

void xprintf(const char*, ...) {}

void DumpScriptSlots(FILE* stream) {
    std::fprintf(stream, "----------------------------------------------\n");
    // Upward: the slots are the scheduler's.
    std::fprintf(stream, "current slot = %d\n", CurrentSlot());
    for (int i = 0; i < kNumScriptSlots; ++i) {
        const ScriptSlot& s = GetScriptSlot(i);
        std::fprintf(stream, "%d script %d, state %d, sleep %d, PC %d\n", i, s.number, s.state, s.sleep,
                     s.pc);
    }
}

void TracePush(int code) {
    // Codes pushed beyond kTraceDepth are not stored.
    if (g_err.depth < kTraceDepth) g_err.trace[g_err.depth++] = code;
}

void TracePop() {
    // A pop on an empty trace is ignored.
    if (g_err.depth > 0) --g_err.depth;
}

int TraceDepth() {
    return g_err.depth;
}
void ResetTrace() {
    g_err.depth = 0;
}

const char* LastReportText() {
    return g_err.message;
}
