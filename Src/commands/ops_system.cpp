#include "commands/ops_system.h"

#include "commands/ops_cursor.h"
#include "commands/ops_kludge.h"
#include "core/build_profile.h"
#include "core/error_report.h"
#include "devices/display.h"
#include "devices/main_window.h"
#include "devices/system_helpers.h"
#include "commands/older_system_window.h"
#include "script/arrays.h"
#include "script/restart_request.h"
#include "script/script_fetch.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "system/input_dialog.h"
#include "system/settings.h"
#include "world/objects.h"

namespace {

constexpr int kEmptyDrawQueue = 22;
constexpr int kRefreshScreen = 26;
constexpr int kRestart = 158;
constexpr int kQuitWithQuestion = 160;
constexpr int kQuit = 244;
constexpr int kRunProgram = 251;
constexpr int kRestartWithText = 252;

// The texts these commands pop: at most this many characters.
constexpr int kCommandTextSize = 1024;
constexpr int kFileNameSize = 256;
constexpr int kKeySize = 128;
constexpr int kPromptSize = 255;

constexpr int kSetMainWindowTitle = 243;
constexpr int kHeapTotalFree = 11;
constexpr int kHeapLargestFree = 12;
// The settings opcodes' sub-opcodes: an integer or a text.
constexpr int kIniInt = 6;
constexpr int kIniString = 7;

// A text becomes a new string array held in global variable 0, whose
// handle is pushed.
void PushStringArray(const char* text) {
    StringToArray(kVarScratchArray, text);
    PushValue(GetGlobalVar(kVarScratchArray));
}

[[noreturn]] void ReadIniOptionNotImplemented() {
    DRISKERROR("read-ini option not implemented");
}

// File, section and key as a script pushes them for the settings-file
// opcodes: the file first.
struct ProfilePlace {
    char file[kFileNameSize + 1];
    char section[kFileNameSize + 1];
    char key[kFileNameSize + 1];
};

ProfilePlace PopProfilePlace(int nameCapacity) {
    ProfilePlace p;
    PopString(p.key, nameCapacity);
    PopString(p.section, nameCapacity);
    PopString(p.file, kFileNameSize);
    return p;
}

}  // namespace

void OpSystemCommand() {
    const int subop = FetchScriptByte();
    switch (subop) {
        case kRestart:
            RequestRestart(0, 0);
            break;
        case kRestartWithText: {
            char text[kCommandTextSize + 1];
            PopString(text, kCommandTextSize);
            RequestRestart(0, 0);
            break;
        }
        case kQuitWithQuestion:
            // The orderly exit belongs to the main window.
            ExitGame(1);
            break;
        case kQuit:
            ExitGame(0);
            break;
        case kEmptyDrawQueue:
            // The draw queue is the world's object table's.
            ClearDrawObjectQueue();
            break;
        case kRefreshScreen:
            // The whole room is shown again by the display.
            RefreshScreen();
            break;
        case kRunProgram: {
            char commandLine[kCommandTextSize + 1];
            PopString(commandLine, kCommandTextSize);
            // Starting a program is the platform side's. It starts
            // without a shell and is not waited for; a failure goes unsaid.
            RunProgram(commandLine);
            break;
        }
        default:
            break;  // other sub-opcodes do nothing
    }
}

void OpSetWindowTitle() {
    const int subop = FetchScriptByte();
    char title[kCommandTextSize + 1];
    PopString(title, kCommandTextSize);
    // The title is the main window's.
    if (subop == kSetMainWindowTitle) SetWindowTitle(title);
}

void OpInputDialog() {
    char prompt[kPromptSize + 1];
    PopString(prompt, kPromptSize);
    char text[kInputTextSize] = "";
    // The dialog belongs to the platform side. Cancel leaves the
    // text empty.
    InputDialog("Input Dialog", prompt, text, sizeof text);
    PushStringArray(text);
}

void OpGetDateTime() {
    int second, minute, hour, day, month, year;
    GetDateTime(&second, &minute, &hour, &day, &month, &year);
    SetGlobalVar(kVarHour, hour);
    SetGlobalVar(kVarMinute, minute);
    SetGlobalVar(kVarDay, day);
    SetGlobalVar(kVarMonth, month);
    SetGlobalVar(kVarYear, year);
}

void OpHeapInfo() {
    switch (FetchScriptByte()) {
        case kHeapTotalFree:
            PushValue(HeapTotalFree());
            break;
        case kHeapLargestFree:
            PushValue(HeapLargestFree());
            break;
        default:
            break;  // other sub-opcodes push nothing
    }
}

void OpReadIniInt() {
    const int subop = FetchScriptByte();
    char key[kKeySize + 1];
    PopString(key, kKeySize);
    switch (subop) {
        case kIniInt: {
            PushValue(GetIniInt(key, 0));
            break;
        }
        case kIniString: {
            PushStringArray(GetIniString(key, ""));
            break;
        }
        default:
            ReadIniOptionNotImplemented();
    }
}

void OpReadIni() {
    const int subop = FetchScriptByte();
    const ProfilePlace at = PopProfilePlace(kKeySize);
    switch (subop) {
        case kIniInt: {
            PushValue(ReadProfileInt(at.file, at.section, at.key, 0));
            break;
        }
        case kIniString: {
            PushStringArray(ReadProfileString(at.file, at.section, at.key, ""));
            break;
        }
        default:
            ReadIniOptionNotImplemented();
    }
}

// An empty text is written as the key with an empty value: the key stays.
// A write that fails tells the script through the failure-flag variable
// only, and the game goes on.
void OpWriteIni() {
    switch (FetchScriptByte()) {
        case kIniInt: {
            const int32_t value = PopValue();
            char key[kKeySize + 1];
            PopString(key, kKeySize);
            PutIniInt(key, value);
            break;
        }
        case kIniString: {
            char text[kCommandTextSize + 1];
            PopString(text, kCommandTextSize);
            char key[kKeySize + 1];
            PopString(key, kKeySize);
            PutIniString(key, text);
            break;
        }
        default:
            break;  // other sub-opcodes do nothing
    }
}

void OpWriteIniFile() {
    switch (FetchScriptByte()) {
        case kIniInt: {
            const int32_t value = PopValue();
            const ProfilePlace at = PopProfilePlace(kFileNameSize);
            WriteProfileInt(at.file, at.section, at.key, value);
            break;
        }
        case kIniString: {
            char text[kCommandTextSize + 1];
            PopString(text, kCommandTextSize);
            const ProfilePlace at = PopProfilePlace(kFileNameSize);
            WriteProfileString(at.file, at.section, at.key, text);
            break;
        }
        default:
            break;  // other sub-opcodes do nothing
    }
}

void RegisterSystemOpcodes(OpcodeHandler* table) {
    static constexpr OpcodeEntry kEntries[] = {BRELT_SYSTEM_OPCODES(BRELT_OPCODE_ENTRY)};
    RegisterOpcodes(table, kEntries);
    InitKludgeTable();
    // brelt90r's opcode 105 is an older system-window command of its own.
    if (Build().hasOlderSystemWindowOp) table[kOpSystemWindow] = OpOlderSystemWindow;
}
