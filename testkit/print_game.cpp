/*
 * Builds a one-room game whose boot script draws image 1 with the print flag, logs "printed" and
 * quits. WritePrintGame paints the rectangles from PrintGameBlocks into a raw 8-bit image and puts
 * their colours into palette slots 60 to 71. Tests can therefore call PrintGameBlocks to learn
 * where each colour should appear.
 */
#include "testkit/print_game.h"

#include <vector>

#include "gfx/wiz_draw.h"
#include "store/globs.h"
#include "testkit/game_builder.h"
#include "testkit/game_files.h"
#include "testkit/script_assembler.h"
#include "testkit/wiz_builder.h"

namespace testkit {
namespace {

// Palette slot of block 0; block i uses slot 60 + i, so the twelve blocks take slots 60 to 71.
constexpr int kFirstColour = 60;
// Column edges: the widths are 15, 15, 15 and 16, and the last edge reaches the image's 61 pixels.
constexpr int kColumns[] = {0, 15, 30, 45, kPrintGameWidth};
constexpr int kRows[] = {0, 15, 30, kPrintGameHeight};
constexpr std::array<std::array<uint8_t, 3>, 12> kColours = {{
    {200, 30, 30}, {30, 160, 40}, {40, 60, 200}, {220, 200, 40},
    {120, 40, 160}, {251, 251, 251}, {30, 30, 30}, {250, 120, 20},
    {20, 180, 180}, {128, 128, 128}, {90, 60, 30}, {180, 90, 140},
}};

// Operands are pushed before the command, in list order.
void ImageCommandOp(ScriptAssembler& a, int sub, std::initializer_list<int32_t> operands = {}) {
    for (const int32_t v : operands) a.PushValue(v);
    a.ImageCommand(sub);
}

}  // namespace

std::array<PrintBlock, 12> PrintGameBlocks() {
    std::array<PrintBlock, 12> blocks{};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column) {
            // Blocks are numbered row by row: row 1, column 2 gives i = 6, with columns [30, 45)
            // and rows [15, 30).
            const int i = row * 4 + column;
            blocks[static_cast<size_t>(i)] = {kColumns[column], kRows[row], kColumns[column + 1], kRows[row + 1],
                                              kColours[static_cast<size_t>(i)]};
        }
    return blocks;
}

void WritePrintGame(const std::string& folder, const std::string& game, const std::string& program) {
    Bytes palette = SampleRoomPalette();
    // Each colour fills three palette bytes: block 5 writes bytes 195 to 197, which is slot 65.
    for (size_t i = 0; i < kColours.size(); ++i)
        for (size_t k = 0; k < 3; ++k) palette[3 * (kFirstColour + i) + k] = kColours[i][k];

    std::vector<uint8_t> pixels(static_cast<size_t>(kPrintGameWidth * kPrintGameHeight));
    const std::array<PrintBlock, 12> blocks = PrintGameBlocks();
    for (size_t i = 0; i < blocks.size(); ++i)
        for (int y = blocks[i].top; y < blocks[i].bottom; ++y)
            for (int x = blocks[i].left; x < blocks[i].right; ++x)
                pixels[static_cast<size_t>(y * kPrintGameWidth + x)] = static_cast<uint8_t>(kFirstColour + i);
    WizStateSpec image;
    image.compression = 0;
    image.width = kPrintGameWidth;
    image.height = kPrintGameHeight;
    image.data = Bytes(pixels.begin(), pixels.end());

    const VarRef log = Global(100);
    ScriptAssembler boot;
    boot.PushByte(1).WriteVariable(Global(2));
    boot.PushValue(1).LoadRoom();
    boot.BreakHere().BreakHere();
    // Image 1 drawn for the printer.
    ImageCommandOp(boot, 57, {1});
    ImageCommandOp(boot, 48);
    ImageCommandOp(boot, 54, {kWizFlagPrint});
    ImageCommandOp(boot, 255);
    EmitOpenForWriting(boot, log, game + ".log");
    EmitWriteText(boot, log, "printed");
    EmitClose(boot, log);
    EmitQuit(boot);
    boot.EndScript();

    GameBuilder builder(game, folder);
    AddSampleRoom(builder, 1, "printroom");
    builder.Room(1).Palettes({palette});
    builder.AddScript(1, boot.Finish());
    builder.AddGlob(kGlobImages, 1, MakeWizImage(image));
    builder.Write();
    WriteDefaultsFile(folder, game, {{"MainWindowStyle", "3"}, {"MainWindowZoom", "1"}});
    WriteCompanion(folder, game);
    LinkProgram(folder, game, program);
}

}  // namespace testkit
