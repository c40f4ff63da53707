/*
 * Builds two test games around the sample room and gives, for each, the palette index every window
 * pixel should show once the scripts have run. Each image is described once, as a Placed box plus
 * a pixel function of image-local coordinates. Pixels turns that into row-major bytes for the
 * glob. The ColourAt functions map a window pixel back into the same function, applying the
 * mirror, remap or warp the script asks for, so the built image and the expected screen come from
 * one source. Pixels equal to kTransparent fall back to SampleRoomColourAt.
 */
#include "testkit/image_game.h"

#include <vector>

#include "store/globs.h"
#include "testkit/game_builder.h"
#include "testkit/game_files.h"
#include "testkit/script_assembler.h"
#include "testkit/wiz_builder.h"

namespace testkit {

namespace {

// The boot scripts store this index in global 117, and the run-length encoder takes it as its
// transparent key. None of the pixel functions' opaque colours equals it, so only the pixels
// marked with it let the room show.
constexpr uint8_t kTransparent = 5;

// A box in window pixels: top-left corner (x, y) and the image's width and height.
struct Placed {
    int x, y, w, h;
};
constexpr Placed kQueued{40, 40, 24, 16};     // image 1, drawn by the entry code
constexpr Placed kMirrored{100, 60, 16, 10};  // image 2, flag 0x400
constexpr Placed kRemapped{200, 90, 20, 12};  // image 3, flag 2
// Image 4 (raw, 12 x 8) is warped into polygon 7, which covers twice its
// size turned half round: each pixel becomes a 2 x 2 block, and the image's
// corner pixels land at the polygon's corners in their order.
constexpr Placed kWarped{420, 120, 12, 8};
constexpr int kWarpPolygon = 7;
constexpr int kRemapShift = 10;

// Checkerboard of 4 x 4 cells: (0, 0) is opaque and (4, 0) is transparent. Opaque cells are 20
// left of column 12 and 21 from column 12 on.
uint8_t QueuedPixel(int x, int y) {
    if ((x / 4 + y / 4) % 2) return kTransparent;
    return x < 12 ? 20 : 21;
}
// Colour 30 + x makes every column distinct, so a mirrored draw can be told from a plain one.
// Pixels on every third diagonal are transparent, e.g. (1, 2).
uint8_t MirroredPixel(int x, int y) {
    return (x + y) % 3 == 0 ? kTransparent : static_cast<uint8_t>(30 + x);
}
// Columns 6 and 13 are transparent. The others run from 40 to 44 (19 / 5 + 1 at most), which the
// remap shifts to 50 to 54.
uint8_t RemappedPixel(int x, int y) {
    return x % 7 == 6 ? kTransparent : static_cast<uint8_t>(40 + x / 5 + (y & 1));
}
// Distinct corners; transparent dots inside.
uint8_t WarpedPixel(int x, int y) {
    // Corners are tested first and get 50 (top left), 51 (top right), 52 (bottom left) and 53
    // (bottom right). Inside, pixels with (x * y) % 5 == 4 are transparent, e.g. (2, 2); the rest
    // cycle through 24 to 27.
    const int r = kWarped.w - 1, b = kWarped.h - 1;
    if ((x == 0 || x == r) && (y == 0 || y == b)) return static_cast<uint8_t>(50 + (x ? 1 : 0) + (y ? 2 : 0));
    return (x * y) % 5 == 4 ? kTransparent : static_cast<uint8_t>(24 + (x + y) % 4);
}

// Row-major bytes with p.w per row, the layout both the raw state and the run-length encoder take.
std::vector<uint8_t> Pixels(const Placed& p, uint8_t (*pixel)(int, int)) {
    std::vector<uint8_t> out;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) out.push_back(pixel(x, y));
    return out;
}

// A raw state of the placed image's pixels.
WizStateSpec RawState(const Placed& p, uint8_t (*pixel)(int, int)) {
    // Compression 0 stores the pixels unencoded.
    WizStateSpec s;
    s.compression = 0;
    s.width = p.w;
    s.height = p.h;
    const std::vector<uint8_t> pixels = Pixels(p, pixel);
    s.data = Bytes(pixels.begin(), pixels.end());
    return s;
}

// Half-open box: column p.x + p.w is already outside.
bool Inside(const Placed& p, int x, int y) {
    return x >= p.x && x < p.x + p.w && y >= p.y && y < p.y + p.h;
}
// The warp target covers twice the image's width and height: 24 x 16 pixels from (420, 120).
bool InsideWarped(int x, int y) {
    return x >= kWarped.x && x < kWarped.x + 2 * kWarped.w && y >= kWarped.y && y < kWarped.y + 2 * kWarped.h;
}

// Draws image at (x, y) with the flags through opcode 206.
void DrawAt(ScriptAssembler& a, int image, const Placed& p, int flags) {
    // Pushes image, x, y and flags in that order, then emits the opcode.
    a.PushValue(image).PushValue(p.x).PushValue(p.y).PushValue(flags).Emit(206);
}

}  // namespace

// Entries 20 to 59 get distinct colours, e.g. entry 20 becomes (80, 195, 40) and entry 21 becomes
// (84, 192, 200). All other entries stay the sample room's.
Bytes ImageGamePalette() {
    Bytes palette = SampleRoomPalette();
    for (int c = 20; c < 60; ++c) {
        palette[3 * c] = static_cast<uint8_t>(c * 4);
        palette[3 * c + 1] = static_cast<uint8_t>(255 - c * 3);
        palette[3 * c + 2] = static_cast<uint8_t>(c % 2 ? 200 : 40);
    }
    return palette;
}

uint8_t ImageGameColourAt(int x, int y) {
    uint8_t p = kTransparent;
    // The warp halves the offset and flips both axes. Window (420, 120) reads image pixel (11, 7),
    // corner colour 53, and window (443, 135) reads (0, 0), colour 50.
    if (InsideWarped(x, y)) {
        p = WarpedPixel(kWarped.w - 1 - (x - kWarped.x) / 2, kWarped.h - 1 - (y - kWarped.y) / 2);
    } else if (Inside(kRemapped, x, y)) {
        p = RemappedPixel(x - kRemapped.x, y - kRemapped.y);
        // Only opaque pixels are shifted, matching the remap table's c + 10. Transparent ones stay
        // kTransparent, so the room shows through.
        if (p != kTransparent) p = static_cast<uint8_t>(p + kRemapShift);
    } else if (Inside(kMirrored, x, y)) {
        // Mirroring flips only x: window column 100 reads image column 15.
        p = MirroredPixel(kMirrored.w - 1 - (x - kMirrored.x), y - kMirrored.y);
    } else if (Inside(kQueued, x, y)) {
        p = QueuedPixel(x - kQueued.x, y - kQueued.y);
    }
    return p == kTransparent ? SampleRoomColourAt(x, y) : p;
}

void WriteImageGame(const std::string& folder, const std::string& game, const std::string& program,
                    int holdSeconds) {
    ScriptAssembler entry;
    DrawAt(entry, 1, kQueued, 0);
    entry.EndScript();

    const VarRef log = Global(100);
    ScriptAssembler boot;
    boot.PushByte(1).WriteVariable(Global(2));
    // The transparent colour is set before any draw, so the images' kTransparent pixels are
    // skipped from the first draw on.
    boot.PushValue(kTransparent).WriteVariable(Global(117));
    boot.PushValue(1).LoadRoom();
    // Waits one frame, so the room is drawn before the boot script's own draws.
    boot.BreakHere();
    DrawAt(boot, 2, kMirrored, 0x400);
    DrawAt(boot, 3, kRemapped, 2);
    // Polygon 7: the corners of the doubled box from its bottom right.
    const int right = kWarped.x + 2 * kWarped.w - 1, bottom = kWarped.y + 2 * kWarped.h - 1;
    // The polygon id goes first, then four x, y corners: from the bottom right round through
    // bottom left, top left and top right. These are (443, 135), (420, 135), (420, 120) and (443,
    // 120).
    boot.PushValue(kWarpPolygon);
    for (const int v : {right, bottom, kWarped.x, bottom, kWarped.x, kWarped.y, right, kWarped.y})
        boot.PushValue(v);
    boot.Op(251, 246);
    // Image 4, then polygon 7, go on the stack for opcode 172, which uses the polygon defined just
    // above.
    boot.PushValue(4).PushValue(kWarpPolygon).Emit(172);
    // The log line is written only after all four draws have been issued.
    EmitOpenForWriting(boot, log, game + ".log");
    EmitWriteText(boot, log, "drawn");
    EmitClose(boot, log);
    // A 10-jiffy pause follows the log; a holdSeconds of 0 or less skips the extra hold.
    boot.PushByte(10).SleepJiffies();
    if (holdSeconds > 0) boot.PushByte(holdSeconds).SleepSeconds();
    EmitQuit(boot);
    boot.EndScript();

    WizStateSpec queued;
    queued.width = kQueued.w;
    queued.height = kQueued.h;
    // Run-length rows with kTransparent as the key. The queued and remapped images are encoded
    // this way; the mirrored and warped ones are stored raw.
    queued.data =
        EncodeRleRowsForTest(Pixels(kQueued, QueuedPixel).data(), kQueued.w, kQueued.h, kTransparent);
    WizStateSpec remapped;
    remapped.width = kRemapped.w;
    remapped.height = kRemapped.h;
    remapped.data =
        EncodeRleRowsForTest(Pixels(kRemapped, RemappedPixel).data(), kRemapped.w, kRemapped.h, kTransparent);
    remapped.remapStamp = 0x76543210;
    // Each index c maps to c + 10, wrapping in 8 bits, so 250 becomes 4.
    remapped.remap = Bytes(256);
    for (int c = 0; c < 256; ++c) remapped.remap[c] = static_cast<uint8_t>(c + kRemapShift);

    GameBuilder builder(game, folder);
    AddSampleRoom(builder, 1, "gallery");
    // The palette and the entry code both belong to room 1, the room the boot script loads.
    builder.Room(1).Palettes({ImageGamePalette()}).EntryCode(entry.Finish());
    builder.AddScript(1, boot.Finish());
    // Glob numbers match the image numbers the scripts push: 1 queued, 2 mirrored, 3 remapped, 4
    // warped.
    builder.AddGlob(kGlobImages, 1, MakeWizImage(queued));
    builder.AddGlob(kGlobImages, 2, MakeWizImage(RawState(kMirrored, MirroredPixel)));
    builder.AddGlob(kGlobImages, 3, MakeWizImage(remapped));
    builder.AddGlob(kGlobImages, 4, MakeWizImage(RawState(kWarped, WarpedPixel)));
    builder.Write();
    WriteDefaultsFile(folder, game, {{"MainWindowStyle", "3"}, {"MainWindowZoom", "1"}});
    WriteCompanion(folder, game);
    LinkProgram(folder, game, program);
}

namespace {

// Images 5 and 6 get no glob of their own: the script fills 5 by capture and 6 from the file. The
// copy's box has the captured size.
constexpr Placed kCaptured{60, 200, 16, 12};                   // image 1, captured into image 5
constexpr Placed kCopied{300, 260, kCaptured.w, kCaptured.h};  // image 6, loaded from the file

// Values run from 20 to 49 and never equal kTransparent, so the capture takes the image alone,
// e.g. (1, 1) gives 28.
uint8_t CapturedPixel(int x, int y) {
    return static_cast<uint8_t>(20 + (x * 3 + y * 5) % 30);
}

// Sub-opcode of the image command with its operands pushed first.
void ImageCommandOp(ScriptAssembler& a, int sub, std::initializer_list<int32_t> operands = {}) {
    // Pushes the operands in the order given, then emits the sub-opcode.
    for (const int32_t v : operands) a.PushValue(v);
    a.ImageCommand(sub);
}

// Counts a result other than 0 in variable 119 in global 101.
void CountFailure(ScriptAssembler& a) {
    // Computes global 101 + (global 119 != 0) and stores it back, adding 1 only on a non-zero
    // result.
    a.PushVariable(Global(101)).PushVariable(Global(119)).PushValue(0).NotEqual().Add();
    a.WriteVariable(Global(101));
}

}  // namespace

// Source and copy show the same pattern in their own local coordinates, which is what a lossless
// save and load leaves.
uint8_t ImageFileGameColourAt(int x, int y) {
    if (Inside(kCaptured, x, y)) return CapturedPixel(x - kCaptured.x, y - kCaptured.y);
    if (Inside(kCopied, x, y)) return CapturedPixel(x - kCopied.x, y - kCopied.y);
    return SampleRoomColourAt(x, y);
}

void WriteImageFileGame(const std::string& folder, const std::string& game, const std::string& program) {
    const VarRef log = Global(100);
    ScriptAssembler boot;
    boot.PushByte(1).WriteVariable(Global(2));
    boot.PushValue(kTransparent).WriteVariable(Global(117));
    // The failure count starts at 0 before the first group can raise it.
    boot.PushValue(0).WriteVariable(Global(101));
    boot.PushValue(1).LoadRoom();
    // The room is drawn in the frame after the one that loads it; until then
    // draws wait and the screen holds nothing to capture.
    boot.BreakHere().BreakHere();
    DrawAt(boot, 1, kCaptured, 0);
    // Each image-command group begins with sub-opcode 57 naming the target image and ends with
    // 255. The capture rectangle uses inclusive corners, here (60, 200) to (75, 211).
    ImageCommandOp(boot, 57, {5});
    ImageCommandOp(
        boot, 51,
        {1, kCaptured.x, kCaptured.y, kCaptured.x + kCaptured.w - 1, kCaptured.y + kCaptured.h - 1});
    ImageCommandOp(boot, 255);
    ImageCommandOp(boot, 57, {5});
    boot.PushValue(0).PushStringArgument("copy.awiz").ImageCommand(50);
    ImageCommandOp(boot, 255);
    // The result is counted right after the group ending in 255: once here for the save and once
    // below for the load.
    CountFailure(boot);
    ImageCommandOp(boot, 57, {6});
    boot.PushStringArgument("COPY.AWIZ").ImageCommand(49);
    ImageCommandOp(boot, 255);
    CountFailure(boot);
    ImageCommandOp(boot, 57, {6});
    // Image 6 is drawn at the copy's box, (300, 260).
    ImageCommandOp(boot, 65, {kCopied.x, kCopied.y});
    ImageCommandOp(boot, 48);
    ImageCommandOp(boot, 255);
    EmitOpenForWriting(boot, log, game + ".log");
    // A non-zero failure count jumps past "copied" to write "failed". Both paths meet at "written"
    // to close the log.
    boot.PushVariable(Global(101)).JumpIfTrue("failed");
    EmitWriteText(boot, log, "copied");
    boot.Jump("written");
    boot.Label("failed");
    EmitWriteText(boot, log, "failed");
    boot.Label("written");
    EmitClose(boot, log);
    boot.PushByte(10).SleepJiffies();
    EmitQuit(boot);
    boot.EndScript();

    GameBuilder builder(game, folder);
    AddSampleRoom(builder, 1, "gallery");
    builder.Room(1).Palettes({ImageGamePalette()});
    builder.AddScript(1, boot.Finish());
    builder.AddGlob(kGlobImages, 1, MakeWizImage(RawState(kCaptured, CapturedPixel)));
    builder.Write();
    WriteDefaultsFile(folder, game, {{"MainWindowStyle", "3"}, {"MainWindowZoom", "1"}});
    WriteCompanion(folder, game);
    LinkProgram(folder, game, program);
}

}  // namespace testkit
