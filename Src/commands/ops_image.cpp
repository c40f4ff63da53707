/*
 * Runs the image opcodes around one file-scope ImageCommand record. The image command's
 * sub-opcodes pop operands into the record's fields and set bits in its given mask. Sub-opcode 57
 * starts a command by clearing the operation, mask, draw flags and remap count, and 255 hands the
 * record to ExecuteWizCommand. The direct draw, capture and query opcodes work without the record.
 * Every draw that can carry the print flag is followed by a drain of the printed pictures.
 */
#include "commands/ops_image.h"

#include <algorithm>

#include "core/build_profile.h"
#include "core/error_report.h"
#include "devices/printing.h"
#include "gfx/wiz_capture.h"
#include "gfx/wiz_draw.h"
#include "gfx/wiz_draw_queue.h"
#include "gfx/wiz_image.h"
#include "gfx/wiz_queries.h"
#include "script/script_fetch.h"
#include "script/text_operand.h"
#include "script/variables.h"
#include "store/globs.h"
#include "system/tracked_memory.h"

namespace {

// The bound that, on all four sides, means the whole state.
constexpr int32_t kWholeState = -1;

// The image command record that scripts fill; kept between opcodes until a
// new command starts.
ImageCommand g_command;

// The rectangle operands: left, top, right, bottom in push order.
void PopCommandRect(ImageCommand& c) {
    // The bottom bound is on top of the stack, so left, which was pushed first, pops last.
    c.bottom = PopValue();
    c.right = PopValue();
    c.top = PopValue();
    c.left = PopValue();
}

// The byte value and the coordinate operands of the raw-image edits.
void PopEditColour(ImageCommand& c, uint32_t operation) {
    // The colour is popped before the coordinates, and only its low byte is kept, so 261 becomes
    // 5. Both mask bits are set here, and the callers then pop the coordinates.
    c.colour = static_cast<uint8_t>(PopValue());
    c.operation = operation;
    c.given |= kWizCmdColour | kWizCmdCoordinates;
}

void PopFileName(ImageCommand& c) {
    // Passing one less than the buffer size leaves room for the terminator, as with the file
    // opcodes' paths.
    PopTextOperand(c.fileName.data(), kWizCmdFileNameSize - 1);
    c.given |= kWizCmdFileName;
}

// A remap of one colour index: the first of a command clears the index list.
void AddRemap(ImageCommand& c, int32_t oldColour, int32_t newColour) {
    // remapIndexes records changed indexes in order, while remapValues is indexed by the old
    // colour itself. A colour remapped twice is therefore listed twice but keeps only its last
    // value. An old colour of 300 is cut to index 44. The error is raised once the count has
    // reached kWizCmdMaxRemaps - 1, before adding.
    c.operation = kWizOpRemap;
    c.given |= kWizCmdRemap;
    if (c.remapCount == 0) c.remapIndexes.fill(0);
    if (c.remapCount >= kWizCmdMaxRemaps - 1) DRISKERROR("Too many remap operations.\n");
    const auto index = static_cast<uint8_t>(oldColour);
    c.remapIndexes[c.remapCount++] = index;
    c.remapValues[index] = static_cast<uint8_t>(newColour);
}

}  // namespace

// The queue is taken whole, and each pixel buffer is freed right after its print.
void PrintDrawnPictures() {
    for (WizPrintPicture& p : TakeWizPrintPictures()) {
        PrintBitmap(p.pixels, p.colours.data(), p.width, p.height);
        PM_free(p.pixels);
    }
}

// Sub-opcode byte; operands in push order.
void OpImageCommand() {
    // Fields that a sub-opcode does not touch keep earlier values, even from a previous command.
    // Sub-opcode 57 resets only the operation, mask, draw flags and remap count.
    ImageCommand& c = g_command;
    const int sub = FetchScriptByte();
    switch (sub) {
        case 57:
            c.image = static_cast<uint32_t>(PopValue());
            c.operation = kWizOpNone;
            c.given = 0;
            c.drawFlags = 0;
            c.remapCount = 0;
            return;
        // This form skips the record's execute step. It stores the draw operands in push order
        // image, x, y, state, flags, queues the draw at once and drains any prints.
        case 56:
            c.drawFlags = PopValue();
            c.state = static_cast<uint32_t>(PopValue());
            c.y = PopValue();
            c.x = PopValue();
            c.image = static_cast<uint32_t>(PopValue());
            QueueWizDraw(static_cast<int>(c.image), static_cast<int>(c.state), c.x, c.y, c.drawFlags);
            PrintDrawnPictures();
            return;
        case 48:
            c.operation = kWizOpDraw;
            return;
        // Push order: compression, left, top, right, bottom, with the rectangle on top.
        case 51:
            PopCommandRect(c);
            c.compression = static_cast<uint32_t>(PopValue());
            c.operation = kWizOpCapture;
            c.given |= kWizCmdCompression | kWizCmdRect;
            return;
        case 49:
            PopFileName(c);
            c.operation = kWizOpLoad;
            return;
        // Push order: file kind, then the name, which pops first.
        case 50:
            PopFileName(c);
            c.fileKind = static_cast<uint32_t>(PopValue());
            c.operation = kWizOpSave;
            return;
        case 249: {
            const int32_t newColour = PopValue();
            const int32_t oldColour = PopValue();
            AddRemap(c, oldColour, newColour);
            return;
        }
        // Push order: compression, polygon, second polygon.
        case 131:
            c.secondPolygon = static_cast<uint32_t>(PopValue());
            c.polygon = static_cast<uint32_t>(PopValue());
            c.compression = static_cast<uint32_t>(PopValue());
            c.operation = kWizOpPolygonCapture;
            c.given |= kWizCmdSecondPolygon | kWizCmdCompression | kWizCmdPolygon;
            return;
        case 217:
            c.operation = kWizOpCreate;
            return;
        // Push order: x1, y1, x2, y2, colour. 133 fills the rectangle and 134 draws a line.
        case 133:
        case 134:
            PopEditColour(c, sub == 133 ? kWizOpFillRect : kWizOpLine);
            c.y2 = PopValue();
            c.x2 = PopValue();
            c.y1 = PopValue();
            c.x1 = PopValue();
            return;
        // Push order: x, y, colour. Both corners are set to the one point.
        case 135:
        case 136:
            PopEditColour(c, sub == 135 ? kWizOpPixel : kWizOpFloodFill);
            c.y1 = c.y2 = PopValue();
            c.x1 = c.x2 = PopValue();
            return;
        // 47 stores the rectangle without setting kWizCmdRect in the mask, whereas 67 sets it.
        case 47:
            PopCommandRect(c);
            return;
        case 67:
            PopCommandRect(c);
            c.given |= kWizCmdRect;
            return;
        case 65:
        case 154:
            c.y = PopValue();
            c.x = PopValue();
            c.given |= kWizCmdPosition;
            return;
        case 52:
            c.state = static_cast<uint32_t>(PopValue());
            c.given |= kWizCmdState;
            return;
        // Flags are OR-ed into those already set, so several 54s add up until a 57 clears them.
        case 54:
            c.drawFlags |= PopValue();
            c.given |= kWizCmdDrawFlags;
            return;
        case 246: {
            // Drawn warped into the polygon, whose number goes where the
            // position goes.
            const int32_t polygon = PopValue();
            c.polygon = static_cast<uint32_t>(polygon);
            c.x = c.y = polygon;
            c.given |= kWizCmdPosition | kWizCmdPolygon | kWizCmdDrawFlags;
            c.drawFlags |= kWizFlagWarp;
            return;
        }
        case 32:
            c.width = static_cast<uint32_t>(PopValue());
            c.given |= kWizCmdWidth;
            return;
        case 33:
            c.height = static_cast<uint32_t>(PopValue());
            c.given |= kWizCmdHeight;
            return;
        case 53:
            c.angle = PopValue();
            c.given |= kWizCmdAngle;
            return;
        case 92:
            c.scale = static_cast<uint32_t>(PopValue());
            c.given |= kWizCmdScale;
            return;
        case 98:
            c.shadowImage = static_cast<uint32_t>(PopValue());
            c.given |= kWizCmdShadow;
            return;
        case 62:
            c.sourceImage = static_cast<uint32_t>(PopValue());
            c.given |= kWizCmdSourceImage;
            return;
        case 86:
            c.palette = static_cast<uint32_t>(PopValue());
            c.given |= kWizCmdPalette;
            return;
        case 137:
            c.targetImage = static_cast<uint32_t>(PopValue());
            c.given |= kWizCmdTargetImage;
            return;
        // 46 pops one value and discards it.
        case 46:
            PopValue();
            return;
        // With image 0 nothing executes, but the print queue is still drained.
        case 255:
            if (c.image != 0) ExecuteWizCommand(c);
            PrintDrawnPictures();
            return;
        // Unknown sub-opcodes pop nothing and are ignored, unlike unknown image queries.
        default:
            return;
    }
}

// image: queued as a print of state 0.
void OpDrawImage() {
    // The image's state 0 is queued at position (0, 0) with only the print flag.
    const int32_t image = PopValue();
    QueueWizDraw(image, 0, 0, 0, kWizFlagPrint);
    PrintDrawnPictures();
}

// image, x, y, draw flags: state 0 queued at (x, y).
void OpDrawImageAt() {
    const int32_t flags = PopValue();
    const int32_t y = PopValue();
    const int32_t x = PopValue();
    const int32_t image = PopValue();
    QueueWizDraw(image, 0, x, y, flags);
    PrintDrawnPictures();
}

// image, polygon: state 0 queued warped into the polygon (whose number
// goes where the x of a draw goes).
void OpDrawImageInPolygon() {
    // Only kWizFlagWarp is passed, and this opcode does not drain the print queue.
    const int32_t polygon = PopValue();
    const int32_t image = PopValue();
    QueueWizDraw(image, 0, polygon, polygon, kWizFlagWarp);
}

// image, left, top, right, bottom: screen 0's area captured run-length into
// the image, which is then kept as changed.
void OpCaptureImage() {
    // The image is pushed first, so it pops last, after the rectangle.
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
    // 30 and 31 give the spot's x and y. Width and height (32, 33) take no glob kind.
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
            // In builds without the histogram this breaks to the unknown-sub-opcode report, with
            // the six operands still on the stack.
            if (!Build().hasWizHistogram) break;
            Rect r;
            r.bottom = PopValue();
            r.right = PopValue();
            r.top = PopValue();
            r.left = PopValue();
            const int32_t state = PopValue();
            const int32_t image = PopValue();
            // Only all four bounds at -1 pass a null rectangle. A mix such as -1, -1, -1, 0 is
            // passed as a rectangle as given.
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
    // This is reached from the default branch and from 130 in builds without the histogram.
    DRISKERROR("Unknown sub-opcode %d", sub);
}

const ImageCommand& ScriptImageCommand() {
    return g_command;
}

void ResetImageOpcodes() {
    // Unlike sub-opcode 57, this reset also clears the image, file name, rectangle and every other
    // field.
    g_command = ImageCommand{};
}

void RegisterImageOpcodes(OpcodeHandler* table) {
    static constexpr OpcodeEntry kEntries[] = {BRELT_IMAGE_OPCODES(BRELT_OPCODE_ENTRY)};
    RegisterOpcodes(table, kEntries);
    // In a build without the image command this overwrites the registered entry, so no sub-opcode
    // of it runs there.
    if (!Build().hasImageCommand) table[kOpImageCommand] = OpNotBuilt;
}
