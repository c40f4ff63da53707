/*
 * Builds the script-window test game. The boot script opens two system windows from
 * kScriptWindowGameWindows, sends both windows' events to kEventScript, and logs "opened". The
 * event script logs each event as five numbers and ends the game on event 102 in window 2. Image
 * draws each window's picture with ImagePixel, and ScriptWindowGameColourAt answers from the same
 * function, so a test can compare screen pixels with the palette indices it expects. Both scripts
 * write through the file handle in kLog, which the boot script opens before any window exists.
 */
#include "testkit/script_window_game.h"

#include <vector>

#include "store/globs.h"
#include "testkit/game_builder.h"
#include "testkit/game_files.h"
#include "testkit/image_game.h"
#include "testkit/script_assembler.h"
#include "testkit/wiz_builder.h"

namespace testkit {

namespace {

// Both windows are pointed at this script number, and the event script is added under it.
constexpr int kEventScript = 10;
constexpr int kSystemWindow = 105;
constexpr int kCursorImage = 3;
// EncodeRleRowsForTest skips this index as transparent. ImagePixel never yields it, because its
// values start at 20, so no pixel is skipped.
constexpr uint8_t kTransparent = 5;
const VarRef kLog = Global(100);

// Window n shows image n: stripes of colours 20..29 (window 1) or 30..39
// (window 2), every pixel drawn.
uint8_t ImagePixel(int window, int x, int y) {
    // For window 1 at (13, 17), 13 / 6 + 17 / 8 = 4, giving colour 24. Window 2 parses as ((x + y)
    // / 5) % 10, so (7, 4) gives 30 + 2 = 32.
    return window == 1 ? static_cast<uint8_t>(20 + (x / 6 + y / 8) % 10)
                       : static_cast<uint8_t>(30 + (x + y) / 5 % 10);
}

// The window must be 1 or 2, since it indexes the spec table at window - 1. Pixels go row by row,
// width * height of them: 61 * 40 for window 1.
Bytes Image(int window) {
    const ScriptWindowSpec& s = kScriptWindowGameWindows[window - 1];
    std::vector<uint8_t> pixels;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) pixels.push_back(ImagePixel(window, x, y));
    WizStateSpec state;
    state.width = static_cast<uint32_t>(s.width);
    state.height = static_cast<uint32_t>(s.height);
    state.data = EncodeRleRowsForTest(pixels.data(), s.width, s.height, kTransparent);
    return MakeWizImage(state);
}

// Writes local n as four decimal digits (its magnitude below 10000).
void EmitWriteNumber(ScriptAssembler& a, int local) {
    // Each digit is |value| / divisor % 10 + '0'. So 357 logs "0357" and -12 logs "0012". A
    // magnitude of 12345 keeps only its last four digits, "2345".
    for (int divisor : {1000, 100, 10, 1}) {
        // The handle is pushed first so that it lies beneath the digit that WriteFile takes.
        a.PushVariable(kLog);
        a.PushVariable(Local(local)).Abs().PushValue(divisor).Div().PushValue(10).Mod();
        a.PushValue('0').Add().WriteFile(kWriteByte);
    }
}

}  // namespace

// Window 1 is 61 wide, so in a client area rounded up to 64, columns 61..63 give 0.
uint8_t ScriptWindowGameColourAt(int window, int x, int y) {
    // The columns beyond the image's width keep colour 0.
    return x < kScriptWindowGameWindows[window - 1].width ? ImagePixel(window, x, y) : 0;
}

void WriteScriptWindowGame(const std::string& folder, const std::string& game, const std::string& program,
                           int holdSeconds) {
    ScriptAssembler boot;
    boot.PushByte(1).WriteVariable(Global(2));
    EmitOpenForWriting(boot, kLog, game + ".log");
    boot.PushValue(1).LoadRoom();
    // The script yields for a frame after loading room 1, before it sets up the cursor and
    // windows.
    boot.BreakHere();
    // The game's cursor, shown: image 3 in colour.
    boot.PushValue(kCursorImage).CursorCommand(20).CursorCommand(144);
    for (int window = 1; window <= 2; ++window) {
        const ScriptWindowSpec& s = kScriptWindowGameWindows[window - 1];
        // For each window, the sub-commands take what is pushed before them: the window number,
        // the frame position from its spec, the event script, the window number again and the
        // title.
        boot.PushValue(window).Op(kSystemWindow, 57).Op(kSystemWindow, 217);
        boot.PushValue(s.x).PushValue(s.y).Op(kSystemWindow, 65);
        boot.PushValue(kEventScript).Op(kSystemWindow, 58);
        boot.PushValue(window).Op(kSystemWindow, 63);
        boot.PushStringArgument(s.title).Op(kSystemWindow, 243);
    }
    EmitWriteText(boot, kLog, "opened\n");
    // With holdSeconds of 0 or less, the game quits as soon as both windows are open. The seconds
    // are pushed as a byte.
    if (holdSeconds > 0) boot.PushByte(holdSeconds).SleepSeconds();
    EmitQuit(boot);
    boot.EndScript();

    // Locals 0..4: window, event, x, y, modifiers.
    ScriptAssembler events;
    // A window-2 event 102 at (10, 5) with no modifiers logs "0002 0102 0010 0005 0000".
    for (int local = 0; local < 5; ++local) {
        EmitWriteNumber(events, local);
        events.PushVariable(kLog).PushValue(local < 4 ? ' ' : '\n').WriteFile(kWriteByte);
    }
    // Any other window or event jumps to "done" and only ends the script, so the log stays open
    // for the next event.
    events.PushVariable(Local(0)).PushValue(2).Equal().JumpIfFalse("done");
    events.PushVariable(Local(1)).PushValue(102).Equal().JumpIfFalse("done");
    EmitWriteText(events, kLog, "released\n");
    EmitClose(events, kLog);
    EmitQuit(events);
    events.Label("done").EndScript();

    // Image n is stored as image glob n for window n, and the cursor is image glob 3.
    GameBuilder builder(game, folder);
    AddSampleRoom(builder, 1, "study");
    builder.Room(1).Palettes({ImageGamePalette()});
    builder.AddScript(1, boot.Finish());
    builder.AddScript(kEventScript, events.Finish());
    builder.AddGlob(kGlobImages, 1, Image(1));
    builder.AddGlob(kGlobImages, 2, Image(2));
    // The cursor is an uncompressed, opaque 32 by 32 image whose pixel i has colour 20 + i % 7.
    WizStateSpec cursor;
    cursor.compression = 0;
    cursor.width = kScriptWindowGameCursorSide;
    cursor.height = kScriptWindowGameCursorSide;
    cursor.opaque = true;
    for (int i = 0; i < kScriptWindowGameCursorSide * kScriptWindowGameCursorSide; ++i)
        cursor.data.push_back(static_cast<uint8_t>(20 + i % 7));
    builder.AddGlob(kGlobImages, kCursorImage, MakeWizImage(cursor));
    builder.Write();
    WriteDefaultsFile(folder, game, {{"MainWindowStyle", "3"}, {"MainWindowZoom", "1"}});
    WriteCompanion(folder, game);
    LinkProgram(folder, game, program);
}

}  // namespace testkit
