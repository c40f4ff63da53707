// PCX capture: the row coding, the file's layout read back by a small reader
// of our own, and the capture of screen 0 with a band shorter than the screen.
#include "gfx/pcx.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/palettes.h"
#include "gfx/virtual_screens.h"
#include "script/system_vars.h"
#include "testkit/fatal_text.h"
#include "testkit/pcx_reader.h"
#include "testkit/test_env.h"
#include "tests/gfx/gfx_test_env.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Codes one row into a stack buffer of the write cache's size and returns only the bytes written.
Bytes Encode(const Bytes& row) {
    uint8_t out[kPCXWriteCacheSize];
    const int length = EncodePCXRow(row.data(), static_cast<int>(row.size()), out);
    return Bytes(out, out + length);
}

// Reads a little-endian 16-bit field of the file.
int Word(const Bytes& file, size_t at) {
    return file[at] | (file[at + 1] << 8);
}

// Every decoded file must have no run crossing a row end and must have a marked palette.
testkit::PCXPicture Decode(const std::string& path) {
    const testkit::PCXPicture d = testkit::DecodePCX(testkit::ReadFileBytes(path));
    EXPECT_FALSE(d.runCrossesRow);
    EXPECT_TRUE(d.paletteMarked);
    return d;
}

class PcxTest : public testenv::GraphicsTest {
protected:
    // Each test gets its own temporary folder for the files it writes.
    void SetUp() override {
        GraphicsTest::SetUp();
        folder_ = testkit::MakeTempDir("pcx");
    }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    std::string folder_;
};

TEST_F(PcxTest, RowsAreCodedAsRunsOfAtMost63AndSingleLowBytes) {
    struct Case {
        const char* what;
        Bytes row;
        Bytes code;
    };
    Bytes sevens;
    // Worked: 640 equal bytes code as ten full runs of 63 (count byte 0xC0|63 = 0xFF) and a last
    // run of 10 (0xCA), since 10*63 + 10 = 640.
    for (int i = 0; i < 10; ++i) sevens.insert(sevens.end(), {0xFF, 7});
    sevens.insert(sevens.end(), {0xCA, 7});
    const Case cases[] = {
        {"640 equal bytes", Bytes(640, 7), sevens},
        {"a single high byte", {0xC5}, {0xC1, 0xC5}},
        {"a single low byte", {0x40}, {0x40}},
        {"0xBF is the highest plain byte", {0xBF, 0xC0}, {0xBF, 0xC1, 0xC0}},
        {"64 equal bytes", Bytes(64, 0), {0xFF, 0, 0xC1, 0}},
        {"runs and singles", {1, 2, 2, 3, 0xD0, 0xD0, 4}, {1, 0xC2, 2, 3, 0xC2, 0xD0, 4}},
    };
    for (const Case& c : cases) EXPECT_EQ(Encode(c.row), c.code) << c.what;

    // The widest code of a 640-pixel row: every byte high and unlike its
    // neighbours, two bytes each.
    Bytes worst(640);
    for (size_t i = 0; i < worst.size(); ++i) worst[i] = static_cast<uint8_t>(0xC0 + i % 2);
    // Alternating 0xC0 and 0xC1 gives no runs, and each high byte costs a count byte, so 640
    // pixels code to 1280 bytes.
    EXPECT_EQ(Encode(worst).size(), 1280u);
    // A row that cannot fit the write cache is fatal.
    Bytes wide(1100);
    for (size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<uint8_t>(0xC0 + i % 2);
    // 1100 such bytes would need 2200 bytes, more than the 2048-byte cache, so the coder stops
    // with a fatal error.
    EXPECT_EQ(testkit::FatalMessage([&] { Encode(wide); }), "PCX save write cache overflow size 2048");
}

TEST_F(PcxTest, FileHasTheHeaderTheRowsAndThePaletteAndReadsBack) {
    constexpr int kWidth = 70, kHeight = 3;
    Bytes pixels(kWidth * kHeight);
    // The first two rows (140 bytes) are all 9, so they code as runs; the last row varies.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i < 140 ? 9 : i * 7);
    Bytes palette(kPCXPaletteSize);
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i * 3);
    ASSERT_EQ(WritePCXFile(Path("small.pcx").c_str(), {pixels.data(), kWidth, kHeight}, palette.data()), 1);

    const Bytes file = testkit::ReadFileBytes(Path("small.pcx"));
    ASSERT_GT(file.size(), size_t{kPCXHeaderSize + 1 + kPCXPaletteSize});
    // The manufacturer, version, coding and bit-depth bytes are 10, 5, 1 and 8; the window runs
    // from 0,0 to width-1, height-1.
    EXPECT_EQ((Bytes(file.begin(), file.begin() + 4)), (Bytes{10, 5, 1, 8}));
    EXPECT_EQ(Word(file, 4), 0);
    EXPECT_EQ(Word(file, 6), 0);
    EXPECT_EQ(Word(file, 8), kWidth - 1);
    EXPECT_EQ(Word(file, 10), kHeight - 1);
    EXPECT_EQ(Word(file, 12), kWidth);
    EXPECT_EQ(Word(file, 14), kHeight);
    // The header's 16-colour area holds the first 48 bytes of the palette.
    EXPECT_EQ((Bytes(file.begin() + 16, file.begin() + 64)), (Bytes(palette.begin(), palette.begin() + 48)));
    EXPECT_EQ(file[64], 0);
    EXPECT_EQ(file[65], 1);
    EXPECT_EQ(Word(file, 66), kWidth);
    EXPECT_EQ(Word(file, 68), 0);
    // After the reserved byte and one plane, the bytes per line equal the width, and the rest of
    // the 128-byte header is zeros.
    EXPECT_EQ((Bytes(file.begin() + 70, file.begin() + 128)), Bytes(58, 0));
    // The 256-colour palette fills the last 768 bytes, so its marker is the 769th byte from the
    // end.
    EXPECT_EQ(file[file.size() - 769], kPCXPaletteMarker);

    // Two rows of 70 nines code as runs cut at the row's end.
    const testkit::PCXPicture d = Decode(Path("small.pcx"));
    EXPECT_EQ(d.pixels, pixels);
    EXPECT_EQ(d.palette, palette);

    // A path whose folder does not exist makes the writer return 0.
    EXPECT_EQ(
        WritePCXFile(Path("no/such/folder/x.pcx").c_str(), {pixels.data(), kWidth, kHeight}, palette.data()),
        0);
}

TEST_F(PcxTest, ScreenCaptureWritesTheBandAndFillsTheRowsBelowIt) {
    AllocatePalettes(1);
    SetPaletteColor(3, 10, 20, 30);
    SetGlobalVar(kVarDefaultTextColour, 0x1234);  // low byte 0x34
    // The screens are set up only 300 rows high, while the capture is always 640 x 480.
    SetupVirtualScreens(0, 0, 640, 300);          // screen 0: rows 0..299
    uint8_t* screen = ScreenPixels(0);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 640; ++x) screen[y * 640 + x] = static_cast<uint8_t>((x / 8 + y) % 200);

    ASSERT_EQ(SaveScreenPCX(Path("SCREEN.PCX").c_str()), 1);
    const testkit::PCXPicture d = Decode(Path("SCREEN.PCX"));
    ASSERT_EQ(d.width, 640);
    ASSERT_EQ(d.height, 480);
    // Every 13th row and 9th column is sampled. Rows below the band take the low byte of the text
    // colour variable, 0x34.
    for (int y = 0; y < 480; y += 13)
        for (int x = 0; x < 640; x += 9)
            ASSERT_EQ(d.pixels[y * 640 + x], y < 300 ? (x / 8 + y) % 200 : 0x34) << x << "," << y;
    // Colour 3 sits at palette bytes 9..11.
    EXPECT_EQ((Bytes(d.palette.begin() + 9, d.palette.begin() + 12)), (Bytes{10, 20, 30}));
}

TEST_F(PcxTest, CaptureWithoutScreenBufferIsFatal) {
    // Without a screen set up there is no pixel buffer to capture, and the call stops with this
    // message.
    EXPECT_EQ(testkit::FatalMessage([&] { SaveScreenPCX(Path("none.pcx").c_str()); }),
              "No main window bitmap?");
}

}  // namespace
