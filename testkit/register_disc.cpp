/*
 * WriteRegisterDisc lays out a test disc in one folder and returns the host paths and picture data
 * it wrote. When an interpreter is given, it first writes the sample game, links "<game>.a32" to
 * that interpreter and takes over the game's "<game>.INF" text. It then links a program named
 * after the game to register and optionally writes the licence text and a 256-colour PCX picture.
 * Each of these steps appends its key to one shared options text, so "<game>.inf" is written only
 * at the end, holding the game's sections followed by [StartupOptions].
 */
#include "testkit/register_disc.h"

#include <filesystem>
#include <fstream>

#include "testkit/disc_files.h"
#include "testkit/game_files.h"
#include "testkit/picture_writers.h"

namespace testkit {

namespace fs = std::filesystem;

RegisterDisc WriteRegisterDisc(const std::string& folder, const RegisterDiscSpec& spec) {
    RegisterDisc disc;
    disc.folder = folder;
    fs::create_directories(folder);
    const fs::path root(folder);
    // The game's defaults and register's options share "<game>.inf": each
    // reads its own section.
    std::string inf;
    if (!spec.interpreter.empty()) {
        WriteSampleGame(folder, spec.game, spec.interpreter);
        LinkDiscFile(root / (spec.game + ".a32"), spec.interpreter);
        // The game's defaults are read whole and the uppercase file is removed, so they survive
        // only inside the lowercase options file written at the end.
        std::ifstream in(root / (spec.game + ".INF"), std::ios::binary);
        inf.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        fs::remove(root / (spec.game + ".INF"));
    }
    disc.program = (root / spec.game).string();
    LinkDiscFile(disc.program, spec.registerProgram);

    // Keys come in a fixed order: LicenseTextFile, then Bitmap, then spec.options in the order
    // given.
    inf += "[StartupOptions]\r\n";
    if (!spec.licence.empty()) {
        disc.licenceFile = (root / "docs" / "licence.txt").string();
        fs::create_directories(root / "docs");
        std::ofstream(disc.licenceFile, std::ios::binary) << spec.licence;
        // The key holds a path relative to the folder, with a backslash separator.
        inf += "LicenseTextFile=docs\\licence.txt\r\n";
    }
    if (spec.picture) {
        disc.width = kRegisterPictureWidth;
        disc.height = kRegisterPictureHeight;
        // Bands of colour across, a stripe down every 16 columns: every
        // place of the picture tells where it came from.
        disc.pixels.resize(static_cast<size_t>(disc.width) * disc.height);
        // Example: at x=41, y=17 the index is 16 + 2*8 + 1 = 33, and at x=32 it is 255. Over
        // 240x120 the bands run from 16 to 16 + 14*8 + 5 = 133, so only the stripes use 255.
        for (int y = 0; y < disc.height; ++y)
            for (int x = 0; x < disc.width; ++x)
                disc.pixels[static_cast<size_t>(y) * disc.width + x] =
                    static_cast<uint8_t>(x % 16 == 0 ? 255 : 16 + (y / 8) * 8 + x / 40);
        disc.palette.resize(768);
        for (int i = 0; i < 256; ++i) {
            // The uint8_t casts keep each channel modulo 256; for example, i=40 gives red 280,
            // stored as 24.
            disc.palette[3 * i] = static_cast<uint8_t>(i * 7);
            disc.palette[3 * i + 1] = static_cast<uint8_t>(255 - i);
            disc.palette[3 * i + 2] = static_cast<uint8_t>((i * 13) ^ 0x5a);
        }
        PcxHeader header;
        header.xmax = disc.width - 1;
        header.ymax = disc.height - 1;
        // One byte per pixel with no padding, because the width is used both as bytes per line and
        // as the row stride passed to PcxRows.
        header.bytesPerLine = disc.width;
        const Bytes file = PcxFile(header, PcxRows(disc.pixels, disc.width, disc.height, disc.width), disc.palette);
        disc.pictureFile = (root / "start.pcx").string();
        std::ofstream(disc.pictureFile, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        inf += "Bitmap=start.pcx\r\n";
    }
    for (const auto& [key, value] : spec.options) inf += key + "=" + value + "\r\n";
    disc.optionsFile = (root / (spec.game + ".inf")).string();
    std::ofstream(disc.optionsFile, std::ios::binary) << inf;
    return disc;
}

}  // namespace testkit
