/*
 * Builds a plain-text machine and game report and shows it in a dialog. BuildSystemInfo writes the
 * report one "\r\n"-ended line at a time through AppendFormat, taking values from the program
 * path, the display, the settings file's "MyComputer" section, the memory and version queries, the
 * sound failure counters and the user-info array. ShowSystemInfo builds that text into a
 * kSystemInfoSize buffer, takes dialog 124 from the resource companion, puts the text into its
 * report control and shows it. Its OK button ends the dialog and its copy button puts the same
 * text on the clipboard.
 */
#include "shell/system_info.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "devices/display.h"
#include "devices/sound_out/mixer.h"
#include "platform/clipboard.h"
#include "platform/memory_status.h"
#include "platform/os_version.h"
#include "platform/program_identity.h"
#include "script/arrays.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "sound/sound_layer.h"
#include "store/glob_heap.h"
#include "system/data_file_names.h"
#include "system/dialog_resources.h"
#include "system/dialogs.h"
#include "system/settings.h"

namespace {

// Ids of the companion's dialog and of its controls; they must match that dialog's template.
constexpr int kSystemInfoDialog = 124;
constexpr int kReport = 1009;
constexpr int kOk = 1007;
constexpr int kCopyText = 1008;

constexpr char kMyComputer[] = "MyComputer";

// A number of "MyComputer", -1 when missing.
int Measured(const char* key) {
    return ReadProfileInt(nullptr, kMyComputer, key, -1);
}

}  // namespace

// The search for the current end is bounded by size - 1. For example, with size 10 and "abcdef" in
// the buffer, used is 6 and room is 3, so a piece "ghijk" adds only "ghi" and the zero goes in the
// last byte. A buffer with no zero yet gets one at size - 1 and keeps its text.
void AppendFormat(char* buffer, size_t size, const char* format, ...) {
    if (size == 0) return;
    char piece[kAppendFormatSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(piece, sizeof piece, format, args);
    va_end(args);
    const size_t used = strnlen(buffer, size - 1);
    const size_t room = size - 1 - used;
    const size_t length = std::min(std::strlen(piece), room);
    std::memcpy(buffer + used, piece, length);
    buffer[used + length] = '\0';
}

void BuildSystemInfo(char* buffer, size_t size) {
    if (size == 0) return;
    // A larger buffer is used only up to its first kSystemInfoSize bytes.
    size = std::min(size, kSystemInfoSize);
    buffer[0] = '\0';
    AppendFormat(buffer, size, "Program: %s\r\n", platform::ProgramPath().c_str());
    AppendFormat(buffer, size, "Data file basename: %s\r\n", BaseName());
    AppendFormat(buffer, size, "Video mode: %d\r\n", GetDisplayColorCount());
    // A missing setting reads as -1 and so shows as 0.
    AppendFormat(buffer, size, "Sound mode: %d\r\n",
                 ReadProfileInt(nullptr, nullptr, "LastSoundCardOption", -1) + 1);
    AppendFormat(buffer, size, "Sound card: <unknown>\r\n");
    AppendFormat(buffer, size, "Sample count: %d\r\n", Measured("TestedDMASamplesCount"));
    AppendFormat(buffer, size, "Buffer guess: %d\r\n", Measured("DMABufferGuess"));
    AppendFormat(buffer, size, "Video speed: %d\r\n", Measured("LastVideoSpeedResult"));
    // Keys such as "DriveDBufferingTestResult"; only drives with a stored result get a line.
    for (char drive = 'C'; drive <= 'Z'; ++drive) {
        char key[32];
        std::snprintf(key, sizeof key, "Drive%cBufferingTestResult", drive);
        const int speed = Measured(key);
        if (speed != -1) AppendFormat(buffer, size, "Drive %c buffering speed: %d\r\n", drive, speed);
    }
    // Shown as the system's 32-bit count, held at its largest value.
    const uint64_t memory = std::min<uint64_t>(platform::PhysicalMemoryBytes(), INT_MAX);
    AppendFormat(buffer, size, "Physical memory: %d\r\n", static_cast<int>(memory));
    AppendFormat(buffer, size, "Heap size: %d\r\n", HeapTotalSize());
    int major = 0, minor = 0;
    platform::SystemVersion(&major, &minor);
    AppendFormat(buffer, size, "Windows version: %d.%d\r\n", major, minor);
    AppendFormat(buffer, size, "Pcount: %d\r\n", ReadProfileInt(nullptr, kMyComputer, "Pcount", 0));
    const int refused = WaveOutFailCount(), timedOut = TimedOutSoundCount();
    if (refused != 0 || timedOut != 0)
        AppendFormat(buffer, size, "Sound failure %d %d\r\n", refused, timedOut);
    // The line appears only while the variable holds an array handle.
    const int32_t userInfo = GetGlobalVar(kVarUserInfo);
    if (IsArrayHandle(userInfo)) {
        std::vector<char> text(kAppendFormatSize);
        // One byte is kept back so that the text and its terminator fit the vector.
        ArrayToCString(userInfo, text.data(), static_cast<int>(text.size() - 1));
        AppendFormat(buffer, size, "User info: '%s'\r\n", text.data());
    }
}

void ShowSystemInfo(int ownerId) {
    std::vector<char> report(kSystemInfoSize);
    BuildSystemInfo(report.data(), report.size());
    // Without dialog 124 in the companion, nothing is shown.
    const DialogTemplate* t = CompanionDialog(kSystemInfoDialog);
    if (!t) return;
    std::vector<platform::DialogControlState> controls = TemplateControls(*t);
    platform::DialogControlState& text = DialogControlById(controls, kReport);
    text.kind = platform::DialogControlKind::kReport;
    text.text = report.data();
    platform::DialogRequest request{
        .id = kSystemInfoDialog, .title = t->caption, .text = report.data(), .defaultAnswer = 0};
    request.controls = controls;
    request.headlessPress = kOk;
    request.closeControl = kOk;
    request.ownerId = ownerId;
    request.place = CenterDialog;
    // Any control other than OK leaves the dialog open by returning an empty command.
    request.onCommand = [&report](int control) -> platform::DialogCommand {
        if (control == kOk) return {.end = true, .answer = 0};
        // Failures of the clipboard are of no matter.
        if (control == kCopyText) platform::SetClipboardText(report.data());
        return {};
    };
    platform::ShowDialog(request);
}
