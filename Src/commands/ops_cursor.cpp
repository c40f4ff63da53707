/*
 * Runs the cursor command. One sub-opcode byte from the script either sets or steps the
 * cursor-shown or user-input counter, sets an image cursor, picks the charset or sets the text
 * colours. The hard on/off forms force a counter to 1 or 0. The soft forms step it by one, so
 * three soft-offs from 1 leave -2, and only three soft-ons bring it back. The two counters are
 * written to their global variables at the end on every path.
 */
#include "commands/ops_cursor.h"

#include <cstdint>

#include "core/error_report.h"
#include "devices/cursors.h"
#include "devices/input.h"
#include "gfx/charset.h"
#include "gfx/palettes.h"
#include "gfx/print_slots.h"
#include "script/scheduler.h"
#include "script/script_fetch.h"
#include "script/system_vars.h"
#include "script/variables.h"

namespace {

// These are the sub-opcode bytes the switch matches. Any other byte changes nothing except
// rewriting the two counter variables.
constexpr int kCursorOn = 144;
constexpr int kCursorOff = 145;
constexpr int kUserInputOn = 146;
constexpr int kUserInputOff = 147;
constexpr int kCursorSoftOn = 148;
constexpr int kCursorSoftOff = 149;
constexpr int kUserInputSoftOn = 150;
constexpr int kUserInputSoftOff = 151;
constexpr int kMonochromeImageCursor = 19;
constexpr int kColourImageCursor = 20;
constexpr int kCursorFromId = 153;
constexpr int kSelectCharset = 156;
constexpr int kTextColours = 157;

// Image cursors leave colour 5 see-through.
constexpr int kImageCursorTransparent = 5;
// The print slot whose default charset takes the colours.
constexpr int kTextSlot = 1;

// The counters count as 32-bit values do, wrapping at the ends.
int32_t Step(int32_t value, int32_t by) {
    // Adding through uint32_t keeps the sum defined where a signed add would overflow. For
    // example, 2147483647 stepped by 1 gives -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(by));
}

// Pops a list of at most kCharsetColours colour numbers and maps each one through MapColor. It
// then hands the array to the default charset of print slot kTextSlot.
void SetTextColours() {
    int32_t colours[kCharsetColours];
    const int count = PopList(colours, kCharsetColours);
    for (int i = 0; i < count; ++i) colours[i] = MapColor(colours[i]);
    SetCharsetColours(GetPrintSlot(kTextSlot).defaultCharset, colours);
}

}  // namespace

// The counters, the cursors and the input switch are the
// platform side's.
void OpCursorCommand() {
    switch (FetchScriptByte()) {
        case kCursorOn:
            SetCursorShowCount(1);
            break;
        case kCursorOff:
            SetCursorShowCount(0);
            break;
        case kCursorSoftOn:
            SetCursorShowCount(Step(CursorShowCount(), 1));
            // Only the soft step can push the count past 1. The warning names the running script's
            // number, and the raised count is kept.
            if (CursorShowCount() > 1)
                DRISKWARNING("Cursor state greater than 1 in script %d", GetScriptSlot(CurrentSlot()).number);
            break;
        case kCursorSoftOff:
            SetCursorShowCount(Step(CursorShowCount(), -1));
            break;
        case kUserInputOn:
            SetUserInputLevel(1);
            break;
        case kUserInputOff:
            SetUserInputLevel(0);
            break;
        case kUserInputSoftOn:
            SetUserInputLevel(Step(UserInputLevel(), 1));
            break;
        case kUserInputSoftOff:
            SetUserInputLevel(Step(UserInputLevel(), -1));
            break;
        case kMonochromeImageCursor:
            PC_SetImageCursor(PopValue(), kImageCursorTransparent, 0);
            break;
        case kColourImageCursor:
            PC_SetImageCursor(PopValue(), kImageCursorTransparent, 1);
            break;
        case kCursorFromId:
            // The ID form pops no operand, so the stack is left as it was.
            DRISKERROR("Can't set cursors to ID.  Use images.\n");
            break;
        case kSelectCharset:
            SetCharset(PopValue());
            break;
        case kTextColours:
            SetTextColours();
            break;
        default:
            break;  // only the variables below
    }
    // Even the default branch ends here. A counter driven negative by soft-offs is published as
    // that negative number.
    SetGlobalVar(kVarCursorShown, CursorShowCount());
    SetGlobalVar(kVarUserInput, UserInputLevel());
}
