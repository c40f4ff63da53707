/*
 * Builds an installer disc in a folder: the options file the installer reads, a PCX start-up
 * picture, each group's data files and, optionally, the game linked to an interpreter.
 * StandardInstallerDisc fills in the description and WriteInstallerDisc writes it, calling
 * InstallerDiscBytes for each file. Those bytes depend only on the file's name and size, so within
 * one run the same content can be rebuilt to compare an installed copy.
 */
#include "testkit/installer_disc.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "testkit/disc_files.h"
#include "testkit/game_files.h"
#include "testkit/picture_writers.h"

namespace testkit {
namespace {

namespace fs = std::filesystem;

// Files of this size and more are random; their bytes repeat a random
// block of this size, each copy marked with its number.
constexpr uint64_t kRandomFrom = 1u << 20;
// Equal to kRandomFrom, so every random file holds at least one whole block; a 3 MiB file holds
// three copies.
constexpr size_t kRandomBlock = 1u << 20;

// Writes one section: the group count, then 1-based keys per group and per file, e.g.
// PC-Group1File2Name= for a group's second file.
void WriteGroups(std::ostream& out, const char* section, const std::vector<InstallerDiscGroup>& groups) {
    out << "[" << section << "]\nPC-GroupCount=" << groups.size() << "\n";
    for (size_t i = 0; i < groups.size(); ++i) {
        const std::string g = "PC-Group" + std::to_string(i + 1);
        out << g << "Name=" << groups[i].name << "\n" << g << "Desc=" << groups[i].description << "\n";
        out << g << "FileCount=" << groups[i].files.size() << "\n";
        for (size_t j = 0; j < groups[i].files.size(); ++j) {
            const std::string f = g + "File" + std::to_string(j + 1);
            out << f << "Name=" << groups[i].files[j].name << "\n"
                << f << "Key=" << groups[i].files[j].key << "\n";
        }
    }
}

}  // namespace

// Bands of 4 x 2 pixels, wrapping in 8 bits: (8, 2) gives 2 + 16 = 18, and row 32 starts again at
// 0.
uint8_t StartupColourAt(int x, int y) {
    return static_cast<uint8_t>(x / 4 + 16 * (y / 2));
}

// Red equals the index, so all 256 entries differ; green (7i + 40) wraps in 8 bits.
Bytes StartupPalette() {
    Bytes palette(768);
    for (int i = 0; i < 256; ++i) {
        palette[3 * i] = static_cast<uint8_t>(i);
        palette[3 * i + 1] = static_cast<uint8_t>(i * 7 + 40);
        palette[3 * i + 2] = static_cast<uint8_t>(255 - i);
    }
    return palette;
}

Bytes StartupPicturePcx() {
    Bytes pixels(size_t(kStartupPictureW) * kStartupPictureH);
    for (int y = 0; y < kStartupPictureH; ++y)
        for (int x = 0; x < kStartupPictureW; ++x)
            pixels[size_t(y) * kStartupPictureW + x] = StartupColourAt(x, y);
    PcxHeader header;
    header.xmax = kStartupPictureW - 1;
    header.ymax = kStartupPictureH - 1;
    // 320 is even, so rows need no padding and bytes per line equals the width.
    header.bytesPerLine = kStartupPictureW;
    return PcxFile(header, PcxRows(pixels, kStartupPictureW, kStartupPictureH, kStartupPictureW),
                   StartupPalette());
}

InstallerDisc StandardInstallerDisc(const std::string& installer, const std::string& interpreter,
                                    uint64_t largeSize) {
    InstallerDisc disc;
    disc.installer = installer;
    disc.interpreter = interpreter;
    // The large file comes last in the required group. The medium file is 3 MiB, so its bytes are
    // random too.
    disc.required = {{"Game files",
                      "What the game needs to run.",
                      {{"data/small.dat", "SmallFile", 1000},
                       {"data/medium.dat", "MediumFile", 3u << 20},
                       {"movies/intro.big", "IntroFile", largeSize}}}};
    disc.optional = {{"Extras",
                      "Notes and pictures to look at.",
                      {{"extras/notes.txt", "NotesFile", 5000}, {"extras/art.dat", "ArtFile", 70000}}}};
    return disc;
}

Bytes InstallerDiscBytes(const InstallerDiscFile& file) {
    Bytes bytes(file.size);
    if (file.size >= kRandomFrom) {
        // Random blocks, each one's first bytes its number, so that no two
        // blocks are alike.
        std::mt19937_64 random(std::hash<std::string>{}(file.name));
        Bytes block(kRandomBlock);
        // Fills the block 8 bytes at a time, least significant byte first. Seeding from the name's
        // hash repeats the bytes for the same name within a run.
        for (size_t i = 0; i + 8 <= block.size(); i += 8) {
            const uint64_t v = random();
            for (int b = 0; b < 8; ++b) block[i + b] = static_cast<uint8_t>(v >> (8 * b));
        }
        // Copy n has its first bytes, up to 8, XOR-ed with n's bytes. Copy 0 is the plain block
        // and copy 1 differs in its first byte. The last copy is cut to count bytes when the size
        // is not a whole number of blocks.
        for (size_t at = 0, n = 0; at < bytes.size(); at += block.size(), ++n) {
            const size_t count = std::min(block.size(), bytes.size() - at);
            std::copy_n(block.begin(), count, bytes.begin() + static_cast<std::ptrdiff_t>(at));
            for (size_t b = 0; b < 8 && b < count; ++b) bytes[at + b] ^= static_cast<uint8_t>(n >> (8 * b));
        }
    } else {
        // Small files repeat the name, adding 1 on each pass: for the name "ab", byte 3 is 'b' +
        // 1.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(file.name[i % file.name.size()] + i / file.name.size());
    }
    return bytes;
}

void WriteInstallerDisc(const std::string& folder, const InstallerDisc& disc) {
    const fs::path root(folder);
    fs::create_directories(root);
    if (!disc.installer.empty()) LinkDiscFile(root / (disc.game + ".exe"), disc.installer);
    // INI-style text: [General] holds the dialog titles and instructions, followed by [Required]
    // and [Optional].
    std::ofstream options(root / (disc.game + ".inf"), std::ios::trunc);
    options << "[General]\nBasDlgTitle=" << disc.basicTitle << "\nAdvDlgTitle=" << disc.advancedTitle
            << "\nBasInstruct=" << disc.basicInstruction << "\nAdvInstruct=" << disc.advancedInstruction
            << "\n";
    WriteGroups(options, "Required", disc.required);
    WriteGroups(options, "Optional", disc.optional);
    // An empty picture name leaves out both the [StartupOptions] section and the picture file.
    if (!disc.picture.empty()) {
        options << "[StartupOptions]\nBitmap=" << disc.picture << "\n";
        WriteDiscFile(root / disc.picture, StartupPicturePcx());
    }
    options.close();
    for (const auto* groups : {&disc.required, &disc.optional})
        for (const InstallerDiscGroup& group : *groups)
            for (const InstallerDiscFile& file : group.files)
                WriteDiscFile(root / file.name, InstallerDiscBytes(file));
    if (!disc.interpreter.empty()) {
        WriteSampleGame(folder, disc.game, disc.interpreter);
        // The interpreter takes the game's name from its own file name.
        std::error_code ec;
        // Errors are ignored, so having no file named after the game is not a failure.
        fs::remove(root / disc.game, ec);
        LinkDiscFile(root / (disc.game + ".a32"), disc.interpreter);
    }
}

}  // namespace testkit
