// Opcode 105, the system-window command: scripts select one of their windows
// and set its image, position, script, visibility, flags, extra values and
// title. Builds without script windows read the operands and do nothing.
#include "commands/ops_system.h"
#include "core/build_profile.h"
#include "core/error_report.h"
#include "devices/script_windows.h"
#include "script/script_fetch.h"
#include "script/variables.h"

namespace {

// Sub-opcode bytes read after opcode 105. Every case except select, reset and nothing takes its
// operand from the stack; the title takes a text.
constexpr int kSelect = 57;
constexpr int kSetImage = 63;
constexpr int kSetPosition = 65;
constexpr int kMoveBy = 44;
constexpr int kSetScript = 58;
constexpr int kShow = 59;
constexpr int kSetFlags = 54;
constexpr int kClearFlags = 40;
constexpr int kSetExtra1 = 32;
constexpr int kSetExtra2 = 33;
constexpr int kSetTitle = 243;
constexpr int kResetWindow = 217;
constexpr int kNothing = 255;

// The selected window lives on between opcodes. It starts at 0 and returns to 0 only through
// ResetSystemWindowOpcode.
struct SystemWindowOpState {
    int selected = 0;
};

SystemWindowOpState g_swOp;

}  // namespace

void OpSystemWindow() {
    const int subop = FetchScriptByte();
    // The windows are the platform side's.
    const bool apply = Build().hasScriptWindows;
    // The window is read before the switch, so a select takes effect from the next system-window
    // opcode on.
    const int w = g_swOp.selected;
    switch (subop) {
        case kSelect: {
            // Operands are popped even when apply is false, so the stack stays balanced in builds
            // without script windows.
            const int32_t window = PopValue();
            if (apply) g_swOp.selected = window;
            break;
        }
        case kSetImage: {
            const int32_t image = PopValue();
            if (apply) PSWNDWIN_SetImage(w, image);
            break;
        }
        case kSetPosition:
        case kMoveBy: {
            // Y comes off first because the script pushes x, then y.
            const int32_t y = PopValue();
            const int32_t x = PopValue();
            if (!apply) break;
            if (subop == kSetPosition)
                PSWNDWIN_SetPosition(w, x, y);
            else
                PSWNDWIN_MoveBy(w, x, y);
            break;
        }
        case kSetScript: {
            const int32_t script = PopValue();
            if (apply) PSWNDWIN_SetScript(w, script);
            break;
        }
        case kShow: {
            const int32_t shown = PopValue();
            if (apply) PSWNDWIN_Show(w, shown);
            break;
        }
        case kSetFlags:
        case kClearFlags: {
            const auto bits = static_cast<uint32_t>(PopValue());
            // One call serves both sub-opcodes: the last argument is true only for kSetFlags.
            if (apply) PSWNDWIN_SetFlags(w, bits, subop == kSetFlags);
            break;
        }
        case kSetExtra1:
        case kSetExtra2: {
            const int32_t value = PopValue();
            if (!apply) break;
            if (subop == kSetExtra1)
                PSWNDWIN_SetExtra1(w, value);
            else
                PSWNDWIN_SetExtra2(w, value);
            break;
        }
        case kSetTitle: {
            char title[kScriptWindowTitleSize + 1];
            PopString(title, kScriptWindowTitleSize);
            if (apply) PSWNDWIN_SetTitle(w, title);
            break;
        }
        case kResetWindow:
            if (apply) PSWNDWIN_ResetWindow(w);
            break;
        // Pops nothing and touches no window.
        case kNothing:
            break;
        default:
            // Any other byte is reported, whether or not the build has script windows.
            DRISKERROR("Illegal system-window subopcode %d", subop);
    }
}

int SelectedScriptWindow() {
    return g_swOp.selected;
}

// Puts the selection back to window 0.
void ResetSystemWindowOpcode() {
    g_swOp = SystemWindowOpState{};
}
