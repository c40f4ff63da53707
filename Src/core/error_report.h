// Error reporting: the fatal reporter, the warning reporter, the range check,
// the activity trace and the debug print. These are the only ways the engine
// reports trouble.
#pragma once

#include <cstdio>

#include "core/program_end.h"

#define BRELT_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

// Fatal report: records where it happened in "MyComputer" of the settings
// file and ends the program through the program-end handler
// (core/program_end.h) with kFatalExitStatus and the report's full text.
[[noreturn]] void DRISKERROR(const char* format, ...) BRELT_PRINTF(1, 2);

// Warning: shows the warning dialog and returns.
void DRISKWARNING(const char* format, ...) BRELT_PRINTF(1, 2);

// Fatal report of format (one integer placeholder) followed by
// " (min %d, max %d)" when value lies outside minimum..maximum. The test is
// inline: the script machine checks slot numbers on every start.
[[noreturn]] void ReportOutOfRange(const char* format, int value, int minimum, int maximum);
inline void CheckRange(const char* format, int value, int minimum, int maximum) {
    if (value < minimum || value > maximum) [[unlikely]]
        ReportOutOfRange(format, value, minimum, maximum);
}

// Fatal "Illegal subopcode %d,%d" with the current opcode byte.
[[noreturn]] void IllegalSubopcode(int subopcode);

// Debug print; writes nothing in this build.
void xprintf(const char* format, ...) BRELT_PRINTF(1, 2);

// Writes the script slot table as text.
void DumpScriptSlots(FILE* stream);

// Activity trace: codes pushed around long or risky operations.
inline constexpr int kTraceDepth = 50;
void TracePush(int code);
void TracePop();
int TraceDepth();
void ResetTrace();

// Pushes on construction and pops at the end of the scope.
class TraceScope {
public:
    explicit TraceScope(int code) { TracePush(code); }
    ~TraceScope() { TracePop(); }
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;
};

// The text of the last report, prefix included for fatal ones.
const char* LastReportText();
