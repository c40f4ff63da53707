#include "script/ops_system.h"

#include "SrcPWin/display.h"
#include "SrcPWin/main_window.h"
#include "SrcPWin/restart_request.h"
#include "SrcPWin/system_helpers.h"
#include "core/error_report.h"
#include "script/script_fetch.h"
#include "script/variables.h"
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

}  // namespace

void OpSystemCommand() {
    const int subop = FetchScriptByte();
    switch (subop) {
        case kRestart:
            // Upward: the platform side asks and sets the restart flag.
            RequestRestart(0, 0);
            break;
        case kRestartWithText: {
            char text[kCommandTextSize + 1];
            PopString(text, kCommandTextSize);
            RequestRestart(0, 0);
            break;
        }
        case kQuitWithQuestion:
            // Upward: the orderly exit belongs to the main window.
            ExitGame(1);
            break;
        case kQuit:
            ExitGame(0);
            break;
        case kEmptyDrawQueue:
            // Upward: the draw queue is the world's object table's.
            ClearDrawObjectQueue();
            break;
        case kRefreshScreen:
            // Upward: the whole room is shown again by the display.
            RefreshScreen();
            break;
        case kRunProgram: {
            char commandLine[kCommandTextSize + 1];
            PopString(commandLine, kCommandTextSize);
            // Upward: starting a program is the platform side's. It starts
            // without a shell and is not waited for; a failure goes unsaid.
            RunProgram(commandLine);
            break;
        }
        default:
            break;  // other sub-opcodes do nothing
    }
}

void RegisterSystemOpcodes(OpcodeHandler* table) {
    static constexpr OpcodeEntry kEntries[] = {BRELT_SYSTEM_OPCODES(BRELT_OPCODE_ENTRY)};
    RegisterOpcodes(table, kEntries);
}
