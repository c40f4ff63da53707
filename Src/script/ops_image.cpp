#include "script/ops_image.h"

#include "core/build_profile.h"
#include "core/error_report.h"
#include "script/script_fetch.h"
#include "script/variables.h"
#include "store/globs.h"
// Upward: the opcodes drive the image drawing and queries.
#include "gfx/wiz_capture.h"
#include "gfx/wiz_draw.h"
#include "gfx/wiz_draw_queue.h"
#include "gfx/wiz_image.h"
#include "gfx/wiz_queries.h"

namespace {

// The bound that, on all four sides, means the whole state.
constexpr int32_t kWholeState = -1;

}  // namespace

// image: queued as a print of state 0.
void OpDrawImage() {
    const int32_t image = PopValue();
    QueueWizDraw(image, 0, 0, 0, kWizFlagPrint);
}

// image, x, y, draw flags: state 0 queued at (x, y).
void OpDrawImageAt() {
    const int32_t flags = PopValue();
    const int32_t y = PopValue();
    const int32_t x = PopValue();
    const int32_t image = PopValue();
    QueueWizDraw(image, 0, x, y, flags);
}

// image, polygon: state 0 queued warped into the polygon (whose number
// goes where the x of a draw goes).
void OpDrawImageInPolygon() {
    const int32_t polygon = PopValue();
    const int32_t image = PopValue();
    QueueWizDraw(image, 0, polygon, polygon, kWizFlagWarp);
}

// image, left, top, right, bottom: screen 0's area captured run-length into
// the image, which is then kept as changed.
void OpCaptureImage() {
    const int32_t bottom = PopValue();
    const int32_t right = PopValue();
    const int32_t top = PopValue();
    const int32_t left = PopValue();
    const int32_t image = PopValue();
    CaptureWizImage(kGlobImages, image, left, top, right, bottom, false, true);
    GLOBMODIFIED(kGlobImages, image);
}

// Sub-opcode byte; each pushes one value.
void OpImageQuery() {
    const int sub = FetchScriptByte();
    switch (sub) {
        case 30:
        case 31: {
            const int32_t state = PopValue();
            const int32_t image = PopValue();
            const Point spot = GetWizSpot(kGlobImages, image, state);
            PushValue(sub == 30 ? spot.x : spot.y);
            return;
        }
        case 32:
        case 33: {
            const int32_t state = PopValue();
            const int32_t image = PopValue();
            PushValue(sub == 32 ? GetWizWidth(image, state) : GetWizHeight(image, state));
            return;
        }
        case 36:
            PushValue(GetWizStateCount(kGlobImages, PopValue()));
            return;
        case 45:
        case 66: {
            const int32_t y = PopValue();
            const int32_t x = PopValue();
            const int32_t state = PopValue();
            const int32_t image = PopValue();
            PushValue(sub == 45 ? WizHitTest(image, state, x, y, 0) : GetWizPixel(image, state, x, y));
            return;
        }
        case 130: {
            if (!Build().hasWizHistogram) break;
            Rect r;
            r.bottom = PopValue();
            r.right = PopValue();
            r.top = PopValue();
            r.left = PopValue();
            const int32_t state = PopValue();
            const int32_t image = PopValue();
            const bool whole = r.left == kWholeState && r.top == kWholeState && r.right == kWholeState &&
                               r.bottom == kWholeState;
            PushValue(GetWizHistogram(image, state, whole ? nullptr : &r));
            return;
        }
        case 139: {
            const int32_t value = PopValue();
            const int32_t image = PopValue();
            PushValue(GetImageInfoStub(image, value));
            return;
        }
        default:
            break;
    }
    DRISKERROR("Unknown sub-opcode %d", sub);
}

void RegisterImageOpcodes(OpcodeHandler* table) {
    static constexpr OpcodeEntry kEntries[] = {BRELT_IMAGE_OPCODES(BRELT_OPCODE_ENTRY)};
    RegisterOpcodes(table, kEntries);
}
