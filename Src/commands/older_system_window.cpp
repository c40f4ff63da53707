/*
 * Reads the sub-opcode byte after opcode 105 and acts on it. Sub-opcode 57 pops a window number
 * into the file's one shared selection, and 58 and 60 later pass that number, with their popped
 * operands, to handlers that keep nothing. Sub-opcodes 59 and 61 only pop their operand, so it
 * does not stay on the stack. 217 makes no window, and any other byte is fatal.
 */
#include "commands/older_system_window.h"

#include "core/error_report.h"
#include "script/script_fetch.h"
#include "script/variables.h"

namespace {

constexpr int kSelect = 57;
constexpr int kSetValue = 58;
constexpr int kSetValue59 = 59;
constexpr int kSetList = 60;
constexpr int kSetValue61 = 61;
constexpr int kCreate = 217;
constexpr int kMaxListValues = 32;

struct OlderSystemWindowState {
    // Window number set by sub-opcode 57; it stays 0 until one is chosen, and a reset sets it back
    // to 0.
    int selected = 0;
};

OlderSystemWindowState g_olderSysWin;

}  // namespace

void OpOlderSystemWindow() {
    OlderSystemWindowState& s = g_olderSysWin;
    const int subop = FetchScriptByte();
    switch (subop) {
        case kSelect:
            s.selected = PopValue();
            break;
        case kSetValue:
            SysWinSetValueStub(s.selected, PopValue());
            break;
        case kSetValue59:
        case kSetValue61:
            PopValue();
            break;
        case kSetList: {
            int32_t values[kMaxListValues];
            const int count = PopList(values, kMaxListValues);
            SysWinSetListStub(s.selected, values, count);
            break;
        }
        case kCreate:
            // Creating makes no window: every slot stays empty.
            break;
        default:
            DRISKERROR("Illegal system-window subopcode %d", subop);
    }
}

void SysWinSetValueStub(int, int32_t) {}

void SysWinSetListStub(int, const int32_t*, int) {}

uintptr_t GetSysWinHandle(int) {
    return 0;
}

int OlderSelectedSystemWindow() {
    return g_olderSysWin.selected;
}

void ResetOlderSystemWindow() {
    g_olderSysWin = OlderSystemWindowState{};
}
