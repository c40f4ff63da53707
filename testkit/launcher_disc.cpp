/*
 * Writes a game disc for the start menu's and setup's tests, and supplies the pictures and sound a
 * test may put into its files map. MenuColourAt defines each picture once, and MenuPcx and MenuWiz
 * encode the same pixels with the same MenuPalette, so both formats carry one image.
 * WriteLauncherDisc lays out the links, the options text, the installed game and the extra files,
 * skipping each program whose path is empty.
 */
#include "testkit/launcher_disc.h"

#include <filesystem>
#include <fstream>

#include "testkit/disc_files.h"
#include "testkit/game_files.h"
#include "testkit/picture_writers.h"
#include "testkit/sound_builder.h"
#include "testkit/wiz_builder.h"

namespace testkit {
namespace {

namespace fs = std::filesystem;

Bytes MenuPixels(int width, int height, int variant) {
    Bytes pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(y) * width + x] = MenuColourAt(x, y, variant);
    return pixels;
}

}  // namespace

// Each variant adds 85, so variants 0, 1 and 2 differ at every pixel, e.g. (4, 2) gives 17, 102
// and 187.
uint8_t MenuColourAt(int x, int y, int variant) {
    // Bands 4 pixels wide and 2 high, so that a picture off by one pixel
    // either way shows.
    return static_cast<uint8_t>(x / 4 + 16 * (y / 2) + 85 * variant);
}

Bytes MenuPalette(int variant) {
    Bytes palette(768);
    for (int i = 0; i < 256; ++i) {
        palette[3 * i] = static_cast<uint8_t>(i);
        // Green shifts by 64 per variant, so the variants' palettes differ as well.
        palette[3 * i + 1] = static_cast<uint8_t>(i * 7 + 64 * variant);
        palette[3 * i + 2] = static_cast<uint8_t>(255 - i);
    }
    return palette;
}

Bytes MenuPcx(int width, int height, int variant) {
    PcxHeader header;
    header.xmax = width - 1;
    header.ymax = height - 1;
    // Rows are rounded up to an even byte count: width 5 gives 6, and width 320 stays 320.
    header.bytesPerLine = (width + 1) & ~1;
    return PcxFile(header, PcxRows(MenuPixels(width, height, variant), width, height, header.bytesPerLine),
                   MenuPalette(variant));
}

Bytes MenuWiz(int width, int height, int variant) {
    WizStateSpec state = RawWizState(MenuPixels(width, height, variant), static_cast<uint32_t>(width),
                                     static_cast<uint32_t>(height));
    state.palette = MenuPalette(variant);
    return MakeWizFileImage({state});
}

Bytes MenuWave(uint32_t samples) {
    Bytes data(samples);
    // Samples switch between 224 and 32 every 25 samples, a period of 50 samples, about 220 Hz at
    // 11025 Hz.
    for (uint32_t i = 0; i < samples; ++i) data[i] = (i / 25) % 2 ? 224 : 32;
    return MakeWaveImage(11025, 1, 8, data);
}

void WriteLauncherDisc(const std::string& folder, const LauncherDisc& disc) {
    const fs::path root(folder);
    fs::create_directories(root);
    if (!disc.menuProgram.empty()) LinkDiscFile(root / (disc.game + ".exe"), disc.menuProgram);
    // The options text is written verbatim into a created or replaced file.
    std::ofstream(root / (disc.game + ".inf"), std::ios::trunc) << disc.options;
    if (!disc.setupProgram.empty()) LinkDiscFile(root / "setup" / "setup.exe", disc.setupProgram);
    if (!disc.interpreter.empty()) WriteInstalledGame(folder, disc.game, disc.interpreter);
    // Extra files are written last, after the links and the game.
    for (const auto& [path, bytes] : disc.files) WriteDiscFile(root / path, bytes);
}

void WriteInstalledGame(const std::string& folder, const std::string& game, const std::string& interpreter) {
    fs::create_directories(folder);
    WriteSampleGame(folder, game, interpreter);
    // The interpreter takes the game's name from its own file name, without
    // the extension.
    std::error_code ec;
    // Errors are ignored, so having no file named after the game is not a failure.
    fs::remove(fs::path(folder) / game, ec);
    LinkDiscFile(fs::path(folder) / (game + ".a32"), interpreter);
}

}  // namespace testkit
