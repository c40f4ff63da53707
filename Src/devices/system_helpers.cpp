/*
 * Platform helpers: formatted debug text to standard error, the local calendar fields of a moment,
 * and starting a program named by a Windows command line.
 */
#include "devices/system_helpers.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/process.h"
#include "platform/win_path.h"

namespace {

constexpr size_t kDebugTextSize = 256;

}  // namespace

void DebugPrintf(const char* format, ...) {
    char text[kDebugTextSize];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts longer text to 255 characters plus the terminator.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::fputs(text, stderr);
    std::fflush(stderr);
}

void DateTimeAt(std::time_t moment, int* second, int* minute, int* hour, int* day, int* month, int* year) {
    std::tm t{};
    // localtime_r fills the caller's own struct rather than shared static storage.
    localtime_r(&moment, &t);
    *second = t.tm_sec;
    *minute = t.tm_min;
    *hour = t.tm_hour;
    *day = t.tm_mday;
    *month = t.tm_mon;
    *year = t.tm_year;
}

void GetDateTime(int* second, int* minute, int* hour, int* day, int* month, int* year) {
    DateTimeAt(platform::WallClockNow(), second, minute, hour, day, month, year);
}

bool RunProgram(const char* commandLine) {
    std::vector<std::string> args = platform::SplitWindowsCommandLine(commandLine ? commandLine : "");
    // A null or empty command line starts nothing.
    if (args.empty()) return false;
    // A bare name is looked up on PATH; one with a folder is a Windows path.
    if (args[0].find_first_of("\\/:") != std::string::npos) args[0] = platform::HostPath(args[0]);
    // Only a positive result from StartProgram counts as started.
    return platform::StartProgram(args) > 0;
}
