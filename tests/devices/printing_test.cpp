// Printing on the fake printer: where the picture goes on the page, which
// rows of it each band takes, the grey colours of a printer without colour,
// the bottom-up picture handed over, and the job's steps when it runs, fails
// or is cancelled from the "Printing..." dialog.
#include "devices/printing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devices/display_mode.h"
#include "devices/main_window.h"
#include "devices/sound_out/mixer.h"
#include "devices/sound_out/own_mixer.h"
#include "platform/display_mode_switch.h"
#include "platform/profile_file.h"
#include "platform/window.h"
#include "shell/window_events.h"
#include "system/setting_keys.h"
#include "system/settings.h"
#include "testkit/fake_printer.h"
#include "testkit/fake_wave_out.h"
#include "testkit/game_state.h"
#include "testkit/print_server.h"
#include "testkit/test_env.h"

namespace {

using platform::PrintRect;
using Steps = std::vector<std::string>;

// Ids as ShownDialog::id and the dialog's control ids carry them: the "Printing..." dialog, and
// its Cancel control, which the failure test's scripted presses use.
constexpr int kAbortDialog = 4070;
constexpr int kCancel = 2;

// Rectangles are compared field by field; Show formats one as "(x,y wxh)" so that a failed check
// prints the rectangle that was really drawn.
bool SameRect(const PrintRect& a, const PrintRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

std::string Show(const PrintRect& r) {
    return "(" + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height) + ")";
}

// A bottom-up 8-bit picture as the system lays it out, written byte by byte:
// the 40-byte header, 256 entries of blue, green, red, 0, and rows of the
// width rounded up to 4.
struct Dib {
    // The header is the 40-byte header followed by the 1024-byte colour table, the shape PrintBand
    // reads. The bits hold the rows at the padded stride, bottom row first.
    std::vector<uint8_t> header;
    std::vector<uint8_t> bits;
};

// Stores value little-endian, lowest byte first: 0x01020304 written at 4 puts 04 03 02 01 in bytes
// 4 to 7. The caller keeps at + 4 within the vector; nothing here checks it.
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Fills only the fields the tests rely on: size 40 at offset 0, width at 4, a positive height at 8
// (so the rows are bottom-up), one plane at 12 and 8 bits per pixel at 14; all other fields stay
// zero. Colours come in as red, green, blue and are stored blue, green, red with a zero fourth
// byte. Entries past rgb's size, or past 256, stay black.
Dib MakeDib(int width, int height, const std::vector<std::array<uint8_t, 3>>& rgb) {
    Dib d;
    d.header.assign(40 + 1024, 0);
    Put32(d.header, 0, 40);
    Put32(d.header, 4, static_cast<uint32_t>(width));
    Put32(d.header, 8, static_cast<uint32_t>(height));
    d.header[12] = 1;
    d.header[14] = 8;
    for (size_t i = 0; i < rgb.size() && i < 256; ++i) {
        d.header[40 + 4 * i] = rgb[i][2];
        d.header[40 + 4 * i + 1] = rgb[i][1];
        d.header[40 + 4 * i + 2] = rgb[i][0];
    }
    // The stride is the width rounded up to a multiple of 4: 61 gives 64 and 4 stays 4. Every
    // pixel starts as palette index 0.
    d.bits.assign(static_cast<size_t>((width + 3) & ~3) * static_cast<size_t>(height), 0);
    return d;
}

class PrintingTest : public testing::Test {
protected:
    // Each test starts from a reset game and main window under a section of its own. Palette entry
    // i is (i, 255 − i, i / 2), so its three channels differ and a swapped channel order shows up.
    // For example, entry 10 is 10, 245, 5.
    void SetUp() override {
        testkit::ResetGameState();
        ResetMainWindowState();
        SetGameSection("printtest");
        SetDefaultGeometry();
        colours_.fill(0);
        for (int i = 0; i < 256; ++i) {
            colours_[3 * i] = static_cast<uint8_t>(i);
            colours_[3 * i + 1] = static_cast<uint8_t>(255 - i);
            colours_[3 * i + 2] = static_cast<uint8_t>(i / 2);
        }
    }
    // Resets the same state as SetUp, in reverse order, so that no dialog, setting or window mode
    // carries over into the next test.
    void TearDown() override {
        ResetMainWindowState();
        testkit::ResetGameState();
    }

    // A 61 x 44 picture: pixel (x, y) is x + 2y.
    std::vector<uint8_t> Pixels(int width = 61, int height = 44) {
        // Values wrap through the byte cast. At the default size the largest is 60 + 2 × 43 = 146,
        // so none of them wrap.
        std::vector<uint8_t> p(static_cast<size_t>(width * height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) p[static_cast<size_t>(y * width + x)] = static_cast<uint8_t>(x + 2 * y);
        return p;
    }

    // Prints a fresh picture of the given size with colours_ and returns PrintDIB's answer. Each
    // call is a whole job on the fake printer.
    bool Print(int width = 61, int height = 44) {
        std::vector<uint8_t> p = Pixels(width, height);
        return PrintDIB(0, p.data(), colours_.data(), width, height, 8, 1, 0, 0);
    }

    // Returns the first shown dialog that has the abort dialog's id, or nullptr. The pointer is
    // into Dialogs() and is only good until that list is cleared.
    const testkit::ShownDialog* AbortDialogShown() {
        for (const testkit::ShownDialog& d : testkit::Dialogs())
            if (d.id == kAbortDialog) return &d;
        return nullptr;
    }

    // The 256 palette entries as red, green, blue triples, 768 bytes in all, filled by SetUp.
    std::array<uint8_t, 768> colours_{};
};

// MulDiv gives a × b / c rounded to the nearest whole number, with halves rounded away from zero.
// It works in 64 bits, so 65536 × 65536 does not overflow. A zero divisor, or a result outside 32
// bits, answers −1. For example, 16 × 127 = 2032 and 2032 / 31 = 65.55, which rounds to 66; −7 × 3
// / −2 = 10.5, which rounds to 11.
TEST_F(PrintingTest, MulDivRoundsHalvesAwayFromZeroAndRefusesWhatDoesNotFit) {
    struct Case {
        int32_t a, b, c, result;
    };
    const Case cases[] = {
        {16, 127, 31, 66},          // 65.55
        {1, 1, 2, 1},               // 0.5 up
        {-1, 1, 2, -1},             // -0.5 away from zero
        {7, -1, 2, -4},             // -3.5
        {-7, 3, -2, 11},            // 10.5
        {10, 1, 4, 3},              // 2.5
        {9, 1, 4, 2},               // 2.25
        {65536, 65536, 65536, 65536},  // the product needs 64 bits
        {5, 5, 0, -1},              // no divisor
        {INT32_MAX, 2, 1, -1},      // beyond 32 bits
        {INT32_MIN, 1, 1, INT32_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.result) << c.a << " " << c.b << " " << c.c;
}

// The portrait page, 4800 dots wide, fits 640 × 480 to 4800 × 3600, leaving (6600 − 3600) / 2 =
// 1500 dots above. The landscape page fits the height instead: 4800 high by 6400 wide, leaving 100
// at each side. With scaling 3 the size is the pixels times the factors, 640 × 2 by 480 × 3,
// centred at (4800 − 1280) / 2 = 1760. An odd margin truncates: (4801 − 640) / 2 = 2080. Scalings
// 0 and 2 take the whole page whatever the factors.
TEST_F(PrintingTest, ThePictureFitsTheCentreOfThePage) {
    struct Case {
        const char* what;
        platform::PrinterCaps caps;
        int w, h, scaling, xFactor, yFactor;
        PrintRect rect;
    };
    const Case cases[] = {
        {"portrait, fitted to the width", {4800, 6600, 600, 600, 24}, 640, 480, 1, 0, 0, {0, 1500, 4800, 3600}},
        {"landscape, fitted to the height", {6600, 4800, 600, 600, 24}, 640, 480, 1, 0, 0, {100, 0, 6400, 4800}},
        {"pixels taller than wide", {2400, 6600, 300, 600, 24}, 640, 480, 1, 0, 0, {0, 1500, 2400, 3600}},
        {"by the factors", {4800, 6600, 600, 600, 24}, 640, 480, 3, 2, 3, {1760, 2580, 1280, 1440}},
        {"centred with truncation", {4801, 6601, 600, 600, 24}, 640, 480, 3, 1, 1, {2080, 3060, 640, 480}},
        {"scaling 0: the page", {4800, 6600, 600, 600, 24}, 640, 480, 0, 2, 3, {0, 0, 4800, 6600}},
        {"scaling 2: the page", {4800, 6600, 600, 600, 24}, 640, 480, 2, 2, 3, {0, 0, 4800, 6600}},
    };
    for (const Case& c : cases) {
        const PrintRect r = PrintPageRect(c.caps, c.w, c.h, c.scaling, c.xFactor, c.yFactor);
        EXPECT_TRUE(SameRect(r, c.rect)) << c.what << ": " << Show(r);
    }
}

// PrintBand draws only the part of the picture that a band overlaps. The destination is the band
// cut to the page, and the source is the matching share of the 61 × 44 picture, rounded, with y
// counted from the bottom row. A band that misses the page, or a band without graphics, draws
// nothing but still answers true.
TEST_F(PrintingTest, EachBandTakesTheRowsItCovers) {
    const PrintRect page{100, 1500, 4800, 3600};
    struct Case {
        const char* what;
        PrintRect band;
        bool graphics;
        bool drawn;
        PrintRect dest, source;  // source y counted from the bottom row
    };
    // The right band starts 2400 dots into the page: 2400 × 61 / 4800 = 30.5 rounds to column 31,
    // and the remaining 2400 dots give 31 columns. The one-dot band lies 500 dots below the page
    // top, about 500 × 44 / 3600 = 6 rows down, which is row 38 from the bottom. It takes zero
    // source rows and draws a two-dot destination.
    const Case cases[] = {
        {"the page", page, true, true, page, {0, 0, 61, 44}},
        // Rows 15 to 43 of 44 from the top: 14.67 and 29.33 rounded.
        {"the lower part", {0, 2700, 6600, 3900}, true, true, {100, 2700, 4800, 2400}, {0, 0, 61, 29}},
        // Columns 0..15.25 and 30.5..61.
        {"the left part", {0, 0, 1300, 6600}, true, true, {100, 1500, 1200, 3600}, {0, 0, 15, 44}},
        {"the right part", {2500, 0, 9999, 6600}, true, true, {2500, 1500, 2400, 3600}, {31, 0, 31, 44}},
        {"one row made two", {0, 2000, 6600, 1}, true, true, {100, 2000, 4800, 2}, {0, 38, 61, 0}},
        {"outside the page", {0, 0, 50, 50}, true, false, {}, {}},
        {"without graphics", page, false, false, {}, {}},
    };
    // Palette entry 0 is red 1, green 2, blue 3, stored blue first. Byte 2 of the drawn table is
    // therefore 1 only if the colours reach the printer as they are.
    Dib dib = MakeDib(61, 44, {{1, 2, 3}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case clears the fake printer's record and opens a new device, so the stretch list
        // holds only this band's drawing.
        testkit::ResetFakePrinter();
        auto device = testkit::FakePrinterBackend().open({"fake", "", 1});
        ASSERT_TRUE(device);
        EXPECT_TRUE(PrintBand(*device, dib.bits.data(), dib.header.data(), page, c.band, c.graphics));
        const auto& stretches = testkit::FakePrinterRecord().stretches;
        ASSERT_EQ(stretches.size(), c.drawn ? 1u : 0u);
        if (!c.drawn) continue;
        EXPECT_TRUE(SameRect(stretches[0].dest, c.dest)) << Show(stretches[0].dest);
        EXPECT_TRUE(SameRect(stretches[0].source, c.source)) << Show(stretches[0].source);
        EXPECT_EQ(stretches[0].colours[2], 1);  // the picture's own colours on a colour printer
    }
}

// On a printer with one colour bit, the band turns each palette entry into a grey from its luma,
// on two scales. Luma up to 31 maps onto 0..127 as luma × 127 / 31. Luma from 32 maps onto
// 127..255 as (luma − 32) × 128 / 223 + 127. A grey of 251 is made white first, while 250 is not.
// Entry 0 comes out black and entry 255 white, whatever their colours.
TEST_F(PrintingTest, APrinterWithoutColourGetsGreysByLuma) {
    struct Case {
        int index;
        std::array<uint8_t, 3> rgb;
        uint8_t grey;
    };
    const Case cases[] = {
        {1, {0, 0, 0}, 0},
        {2, {31, 31, 31}, 127},      // 31 x 127 / 31
        {3, {32, 32, 32}, 127},      // the upper scale starts at 127
        {4, {100, 100, 100}, 166},   // 68 x 128 / 223 = 39.03, + 127
        {5, {255, 255, 255}, 255},
        {6, {251, 251, 251}, 255},   // made white first, else 253
        {7, {250, 250, 250}, 252},   // 218 x 128 / 223 = 125.1, + 127
        {8, {255, 0, 0}, 152},       // luma 76: 44 x 128 / 223 = 25.3, + 127
        {9, {0, 0, 255}, 115},       // luma 28: 28 x 127 / 31 = 114.7
        {0, {200, 200, 200}, 0},     // entry 0 black
        {255, {0, 0, 0}, 255},       // entry 255 white
    };
    // Entries that no case sets are 40, 40, 40, and only the listed entries are checked.
    std::vector<std::array<uint8_t, 3>> rgb(256, {40, 40, 40});
    for (const Case& c : cases) rgb[static_cast<size_t>(c.index)] = c.rgb;

    // The band asks for the grey header on a one-bit printer and draws with it.
    Dib dib = MakeDib(4, 2, rgb);
    // Setting one colour bit in the fake printer's capabilities is what makes the band convert;
    // the device opened next reports it.
    testkit::FakePrinter().caps.colourBits = 1;
    auto device = testkit::FakePrinterBackend().open({"fake", "", 1});
    ASSERT_TRUE(PrintBand(*device, dib.bits.data(), dib.header.data(), {0, 0, 40, 20}, {0, 0, 40, 20}, true));
    ASSERT_EQ(testkit::FakePrinterRecord().stretches.size(), 1u);
    const std::vector<uint8_t>& drawn = testkit::FakePrinterRecord().stretches[0].colours;
    // The table holds 256 entries of four bytes. Each case checks that blue, green and red all
    // hold the same grey.
    ASSERT_EQ(drawn.size(), 1024u);
    for (const Case& c : cases) {
        const size_t e = 4 * static_cast<size_t>(c.index);
        EXPECT_EQ(drawn[e], c.grey) << c.index;
        EXPECT_EQ(drawn[e + 1], c.grey) << c.index;
        EXPECT_EQ(drawn[e + 2], c.grey) << c.index;
    }
    // The picture's own entry became white.
    EXPECT_EQ(dib.header[40 + 4 * 6], 255);

    // Through the whole job the game's colours stay as they were.
    std::array<uint8_t, 768> game{};
    // The game's palette is kept in its own red, green, blue order, with unlisted entries black. A
    // copy is kept to show that PrintDIB converts the palette without writing to it.
    for (const Case& c : cases)
        for (int k = 0; k < 3; ++k) game[static_cast<size_t>(3 * c.index + k)] = c.rgb[static_cast<size_t>(k)];
    const std::array<uint8_t, 768> before = game;
    // Eight pixels, all entry 6, the grey-251 entry that the band turns white.
    const std::vector<uint8_t> pixels(8, 6);
    testkit::ResetFakePrinter();
    testkit::FakePrinter().caps.colourBits = 1;
    EXPECT_TRUE(PrintDIB(0, pixels.data(), game.data(), 4, 2, 8, 1, 0, 0));
    EXPECT_EQ(game, before);
    ASSERT_EQ(testkit::FakePrinterRecord().stretches.size(), 1u);
    // Entry 6 still reaches the printer as white when it goes through the whole job.
    EXPECT_EQ(testkit::FakePrinterRecord().stretches[0].colours[4 * 6], 255);
}

// PrintDIB takes the picture top row first, in rows exactly as wide as the picture. It hands the
// printer a bottom-up copy at a stride of 64 (the width 61 rounded up to 4). It also turns the
// palette from red, green, blue triples into blue, green, red, 0 quads.
TEST_F(PrintingTest, ThePictureGoesOverBottomUpAtARowStrideOfFour) {
    const std::vector<uint8_t> pixels = Pixels(61, 3);
    ASSERT_TRUE(PrintDIB(0, pixels.data(), colours_.data(), 61, 3, 8, 1, 0, 0));
    ASSERT_EQ(testkit::FakePrinterRecord().stretches.size(), 1u);
    const testkit::FakeStretch& s = testkit::FakePrinterRecord().stretches[0];
    EXPECT_EQ(s.width, 61);
    EXPECT_EQ(s.height, 3);
    EXPECT_EQ(s.bitsPerPixel, 8);
    EXPECT_EQ(s.stride, 64);
    ASSERT_EQ(s.bits.size(), 64u * 3u);
    // Input row y lands at stored row 2 − y, so the top row fills bytes 128 to 188. Bytes 61 to 63
    // of each stored row are padding and are not compared.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 61; ++x)
            ASSERT_EQ(s.bits[static_cast<size_t>((2 - y) * 64 + x)], pixels[static_cast<size_t>(y * 61 + x)])
                << x << "," << y;
    ASSERT_EQ(s.colours.size(), 1024u);
    for (int i = 0; i < 256; ++i) {
        const size_t e = 4 * static_cast<size_t>(i);
        EXPECT_EQ(s.colours[e], colours_[3 * i + 2]) << i;
        EXPECT_EQ(s.colours[e + 1], colours_[3 * i + 1]) << i;
        EXPECT_EQ(s.colours[e + 2], colours_[3 * i]) << i;
        EXPECT_EQ(s.colours[e + 3], 0) << i;
    }
    // Fitted on the portrait page: 61 x 44 pixels wide at 600 dpi.
    EXPECT_TRUE(SameRect(s.dest, PrintPageRect(testkit::FakePrinter().caps, 61, 3, 1, 0, 0)));
}

// PrintDIB refuses a zero or negative size, a 65536 × 65536 picture whose byte count does not fit
// in 32 bits, and 4 bits per pixel, all before anything reaches the printer. PrintJob refuses a
// null pixel pointer or a null header pointer.
TEST_F(PrintingTest, PicturesThatCannotBeMadeAreNotPrinted) {
    struct Case {
        int width, height, bits;
    };
    const Case cases[] = {{0, 4, 8}, {4, 0, 8}, {-4, 4, 8}, {4, -1, 8}, {65536, 65536, 8}, {4, 4, 4}};
    const std::vector<uint8_t> pixels(16, 1);
    for (const Case& c : cases) {
        EXPECT_FALSE(PrintDIB(0, pixels.data(), colours_.data(), c.width, c.height, c.bits, 1, 0, 0))
            << c.width << "x" << c.height << "x" << c.bits;
    }
    EXPECT_TRUE(testkit::FakePrinterRecord().steps.empty());
    Dib dib = MakeDib(4, 4, {});
    EXPECT_FALSE(PrintJob(0, nullptr, dib.header.data(), 1, 0, 0, "x"));
    EXPECT_FALSE(PrintJob(0, dib.bits.data(), nullptr, 1, 0, 0, "x"));
    // Headers PrintDIB does not make.
    for (size_t at : {size_t{0}, size_t{14}, size_t{16}}) {
        // Each header gets 24 written over one field: the header size at 0, the bit count at 14,
        // or the field at 16 that MakeDib leaves zero. ReadDibHeader rejects each of them.
        Dib bad = MakeDib(4, 4, {});
        bad.header[at] = 24;
        DibInfo info;
        EXPECT_FALSE(ReadDibHeader(bad.header.data(), &info)) << at;
    }
    // Not even the header checks opened the printer.
    EXPECT_TRUE(testkit::FakePrinterRecord().steps.empty());
}

// A job opens the printer, sets the abort procedure, starts a document named after the game title,
// sends one page with one stretch, and closes. The modeless "Printing..." dialog, with a Cancel
// control, is up during the job and closed at its end. PrintAborted is false again afterwards.
TEST_F(PrintingTest, AJobRunsItsStepsInOrderUnderThePrintingDialog) {
    ASSERT_TRUE(Print());
    const Steps all = {"open",     "abortproc", "startdoc Vorlitane Entertainment", "startpage", "stretch",
                       "endpage", "enddoc",    "close"};
    EXPECT_EQ(testkit::FakePrinterRecord().steps, all);
    const testkit::ShownDialog* d = AbortDialogShown();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->modeless);
    EXPECT_TRUE(d->closed);
    EXPECT_EQ(d->title, "Vorlitane Entertainment");
    EXPECT_EQ(d->text, "Printing...");
    ASSERT_NE(platform::FindDialogControl(const_cast<testkit::ShownDialog*>(d)->controls, kCancel), nullptr);
    // The band and the abort procedure each pumped once.
    EXPECT_EQ(testkit::ModelessPumps(kAbortDialog), 2);
    EXPECT_FALSE(PrintAborted());
}

// Each case makes the fake printer fail at one step, or scripts a Cancel press on the abort dialog
// at a given pump, then checks the recorded steps. Once a page has begun, the job sends cancel
// before close; earlier failures only close; a failed open sends nothing more and shows no dialog.
// In every case Print answers false, any dialog shown is closed, and the window is back in full
// screen.
TEST_F(PrintingTest, FailuresAndCancelsReleaseEverythingAndAnswerFalse) {
    using testkit::PrinterStep;
    struct Case {
        const char* what;
        bool fails;
        PrinterStep step;
        int cancelAtPump;  // 0: none
        Steps steps;
        bool dialog;
    };
    const std::string doc = "startdoc Vorlitane Entertainment";
    const Case cases[] = {
        {"no printer", true, PrinterStep::kOpen, 0, {"open"}, false},
        {"the abort procedure", true, PrinterStep::kSetAbortProc, 0, {"open", "abortproc", "close"}, true},
        {"StartDoc", true, PrinterStep::kStartDoc, 0, {"open", "abortproc", doc, "close"}, true},
        {"StartPage", true, PrinterStep::kStartPage, 0,
         {"open", "abortproc", doc, "startpage", "cancel", "close"}, true},
        {"the band", true, PrinterStep::kStretch, 0,
         {"open", "abortproc", doc, "startpage", "stretch", "cancel", "close"}, true},
        {"EndPage", true, PrinterStep::kEndPage, 0,
         {"open", "abortproc", doc, "startpage", "stretch", "endpage", "cancel", "close"}, true},
        {"EndDoc", true, PrinterStep::kEndDoc, 0,
         {"open", "abortproc", doc, "startpage", "stretch", "endpage", "enddoc", "cancel", "close"}, true},
        // Cancel while the band pumps: the band fails, no EndPage.
        {"cancel at the first pump", false, PrinterStep::kOpen, 1,
         {"open", "abortproc", doc, "startpage", "stretch", "cancel", "close"}, true},
        // Cancel while the page is sent: no EndDoc.
        {"cancel at the second pump", false, PrinterStep::kOpen, 2,
         {"open", "abortproc", doc, "startpage", "stretch", "endpage", "cancel", "close"}, true},
    };
    // With both settings on, the job leaves full screen while its dialog is up and returns
    // afterwards. The mode checks below rely on this.
    PutIniInt("ChangeResolutionDuringDialogs", 1);
    PutIniInt("RestoreResolutionAfterDialogs", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testkit::ResetFakePrinter();
        testkit::ClearDialogs();
        // Each case gets a fake display switch, put into full screen with DirectDraw loaded. These
        // are released and unhooked at the end of the case, in reverse order.
        platform::FakeDisplayModeSwitch display;
        platform::UseFakeDisplayModeSwitch(&display);
        ResetDisplayModeSwitch();
        SendWindowModeRequest(kSetFullScreen, 0);
        LoadDirectDraw();
        ASSERT_TRUE(IsDirectDrawActive());
        // Static so that the lambda, which captures nothing, can record the window mode when
        // startdoc is reached. It is reset for each case.
        static int modeAtStartDoc;
        modeAtStartDoc = 0;
        testkit::FakePrinter().onStep = [](const std::string& step) {
            if (step.rfind("startdoc", 0) == 0) modeAtStartDoc = WindowMode();
        };
        testkit::FakePrinter().fails = c.fails;
        testkit::FakePrinter().failStep = c.step;
        testkit::FakePrinter().abortProcCalls = 3;
        // Only the cancel cases script a press; cancelAtPump counts the dialog's pumps.
        if (c.cancelAtPump) testkit::ScriptModelessPress(kAbortDialog, kCancel, c.cancelAtPump);

        EXPECT_FALSE(Print());
        EXPECT_EQ(testkit::FakePrinterRecord().steps, c.steps);
        const testkit::ShownDialog* d = AbortDialogShown();
        EXPECT_EQ(d != nullptr, c.dialog);
        if (d) EXPECT_TRUE(d->closed);
        if (c.dialog) {
            // Out of full screen for the dialog, and back after it.
            if (c.step != PrinterStep::kSetAbortProc || !c.fails) EXPECT_EQ(modeAtStartDoc, kWindowModeWindowed);
            EXPECT_EQ(WindowMode(), kWindowModeFullScreen);
        }
        // No further piece was sent after a cancel.
        if (c.cancelAtPump == 2) EXPECT_EQ(testkit::FakePrinterRecord().abortProcAnswers, 1);
        // The aborted flag does not outlast a failed or cancelled job.
        EXPECT_FALSE(PrintAborted());
        ReleaseDirectDraw();
        platform::UseFakeDisplayModeSwitch(nullptr);
        ResetDisplayModeSwitch();
        testkit::ClearDialogScripts();
    }
}

// Whatever the PrintBanding setting, a job here draws one stretch that covers the whole fitted
// page from all 44 source rows.
TEST_F(PrintingTest, EveryBandingSettingPrintsOneBandOfThePage) {
    for (int banding : {0, 1, 2}) {
        SCOPED_TRACE(banding);
        testkit::ResetFakePrinter();
        WriteProfileInt(nullptr, kMachineSection, "PrintBanding", banding);
        LoadPrintSettings();
        ASSERT_TRUE(Print());
        const auto& stretches = testkit::FakePrinterRecord().stretches;
        ASSERT_EQ(stretches.size(), 1u);
        EXPECT_TRUE(SameRect(stretches[0].dest, PrintPageRect(testkit::FakePrinter().caps, 61, 44, 1, 0, 0)));
        EXPECT_TRUE(SameRect(stretches[0].source, {0, 0, 61, 44}));
    }
}

// The default printer is looked up once and reused for later jobs, each opened with the
// orientation setting. After ResetPrinting with no default printer, each job looks again, opens
// nothing, shows no dialog and leaves no choice in use.
TEST_F(PrintingTest, TheDefaultPrinterIsTakenOnceWithTheOrientationSetting) {
    WriteProfileInt(nullptr, kMachineSection, "PrintOrientation", 1);
    LoadPrintSettings();
    ASSERT_TRUE(Print());
    ASSERT_TRUE(Print());
    const testkit::FakePrinterLog& log = testkit::FakePrinterRecord();
    EXPECT_EQ(log.defaultCalls, 1);
    ASSERT_EQ(log.opened.size(), 2u);
    for (const platform::PrinterChoice& c : log.opened) {
        EXPECT_EQ(c.name, "fake");
        EXPECT_EQ(c.orientation, 1);
    }
    // Without a default destination every job asks again, and fails quietly.
    ResetPrinting();
    testkit::ResetFakePrinter();
    testkit::ClearDialogs();
    testkit::FakePrinter().hasDefault = false;
    EXPECT_FALSE(Print());
    EXPECT_FALSE(Print());
    EXPECT_EQ(testkit::FakePrinterRecord().defaultCalls, 2);
    EXPECT_TRUE(testkit::FakePrinterRecord().opened.empty());
    EXPECT_TRUE(testkit::Dialogs().empty());
    EXPECT_TRUE(PrinterChoiceInUse().name.empty());
}

// While the printer works, the mixer asks for one sample short of its maximum, as seen when the
// printer opens. Afterwards it asks for a quarter of the maximum, capped at the maximum − 1. For a
// maximum of 8, that is 7 during the job and 2 after it.
TEST_F(PrintingTest, TheMixerQueuesAllItMayWhileThePrinterWorks) {
    mixer::ResetMixer();
    SetMixerType(1);
    ASSERT_EQ(mixer::InitMyMixer(std::make_unique<testkit::FakeWaveOut>(2048)), 1);
    // Static for the same reason as in the failure test: the step callback captures nothing.
    static int wantedAtOpen;
    wantedAtOpen = 0;
    testkit::FakePrinter().onStep = [](const std::string& step) {
        if (step == "open") wantedAtOpen = mixer::State().wanted;
    };
    const std::vector<uint8_t> pixels = Pixels();
    // The stretch count below shows that the job ran.
    PrintBitmap(pixels.data(), colours_.data(), 61, 44);
    EXPECT_EQ(wantedAtOpen, mixer::State().maxSamples - 1);
    EXPECT_EQ(mixer::State().wanted, std::min(mixer::State().maxSamples / 4, mixer::State().maxSamples - 1));
    EXPECT_EQ(testkit::FakePrinterRecord().stretches.size(), 1u);
    ResetSoundOutput();
    mixer::ResetMixer();
}

// Loading, printing and saving writes the orientation and banding keys back as they were loaded;
// missing keys come back as 2 and 0. Saving also drops the printer choice that the job made.
TEST_F(PrintingTest, TheSettingsAreWrittenBackUnchanged) {
    struct Case {
        const char* orientation;  // nullptr: missing
        const char* banding;
        std::string orientationAfter, bandingAfter;
    };
    const Case cases[] = {
        {nullptr, nullptr, "2", "0"},
        {"1", "2", "1", "2"},
        {"2", "1", "2", "1"},
    };
    for (const Case& c : cases) {
        // Each case starts from a reset game state and writes only the keys it lists straight to
        // the settings file.
        testkit::ResetGameState();
        const std::string file = testkit::SettingsFilePath();
        if (c.orientation) platform::ProfileWrite(file, kMachineSection, "PrintOrientation", c.orientation);
        if (c.banding) platform::ProfileWrite(file, kMachineSection, "PrintBanding", c.banding);
        EXPECT_TRUE(LoadPrintSettings());
        ASSERT_TRUE(Print());
        EXPECT_FALSE(PrinterChoiceInUse().name.empty());
        SavePrintSettings();
        EXPECT_TRUE(PrinterChoiceInUse().name.empty());
        EXPECT_STREQ(ReadProfileString(nullptr, kMachineSection, "PrintOrientation", ""), c.orientationAfter.c_str());
        EXPECT_STREQ(ReadProfileString(nullptr, kMachineSection, "PrintBanding", ""), c.bandingAfter.c_str());
    }
}

}  // namespace

// ---- The printer set-up ----

namespace {

// Ids of the printer set-up dialog and its controls. They are matched against shown dialog and
// control ids and used in scripted steps.
constexpr int kSetupDialog = 1538;
constexpr int kPrinterList = 1000;
constexpr int kLandscapeRadio = 1057;
constexpr int kPortraitRadio = 1056;
constexpr int kHelp = 1038;
constexpr int kOk = 1;

using testkit::DialogStep;

// Returns the first shown set-up dialog, or nullptr. Like AbortDialogShown, it points into
// Dialogs().
const testkit::ShownDialog* SetupShown() {
    for (const testkit::ShownDialog& d : testkit::Dialogs())
        if (d.id == kSetupDialog) return &d;
    return nullptr;
}

// Returns the control with the given id in a shown dialog, or nullptr when the dialog has none.
const platform::DialogControlState* ControlIn(const testkit::ShownDialog& d, int id) {
    for (const platform::DialogControlState& c : d.controls)
        if (c.id == id) return &c;
    return nullptr;
}

// PATH and BRELT_ARG_FILE as they were, whatever ends the test.
class EnvironmentGuard {
public:
    // An unset PATH is saved as an empty string, so in that case the destructor sets it empty
    // rather than leaving it unset. BRELT_ARG_FILE is always removed. Copying is deleted so the
    // restore happens only once.
    EnvironmentGuard() : path_(std::getenv("PATH") ? std::getenv("PATH") : "") {}
    ~EnvironmentGuard() {
        setenv("PATH", path_.c_str(), 1);
        unsetenv("BRELT_ARG_FILE");
    }
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

private:
    std::string path_;
};

// Waits (the viewer is not waited for) for the file the argument writer
// makes; its lines, or none after a while.
std::vector<std::string> ArgumentsWritten(const std::string& path) {
    // Polls every 20 ms for up to 30 seconds. The first time the file opens, its lines are
    // returned; an empty list means the file never appeared.
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);;) {
        std::ifstream in(path);
        if (in) {
            std::vector<std::string> lines;
            for (std::string line; std::getline(in, line);) lines.push_back(line);
            return lines;
        }
        if (std::chrono::steady_clock::now() > end) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Each test gets a private print server with a default colour queue and a mono queue, and this
// process uses it. SetPrinterBackend(nullptr) swaps out the fake backend and returns the old one,
// which TearDown puts back before the server shuts down.
class PrintSetupTest : public PrintingTest {
protected:
    void SetUp() override {
        PrintingTest::SetUp();
        server_ = std::make_unique<testkit::PrintServer>("setup");
        ASSERT_TRUE(server_->Started()) << server_->Error();
        ASSERT_TRUE(server_->AddQueue("colour", true));
        ASSERT_TRUE(server_->AddQueue("mono", false));
        ASSERT_TRUE(server_->SetDefault("colour"));
        server_->UseInThisProcess();
        // The real printers, the private server's.
        previous_ = platform::SetPrinterBackend(nullptr);
    }
    void TearDown() override {
        platform::SetPrinterBackend(previous_);
        server_.reset();
        PrintingTest::TearDown();
    }

    std::unique_ptr<testkit::PrintServer> server_;
    const platform::PrinterBackend* previous_ = nullptr;
};

// Each case loads an orientation setting, runs the set-up dialog with scripted steps, and checks
// the choice it leaves. The list always opens on the default queue, and the landscape radio
// follows the setting. A second set-up opens on the choice. Saving writes back the loaded setting,
// not the chosen orientation. Cancel keeps the default queue with the setting's orientation.
TEST_F(PrintSetupTest, TheChoiceHoldsUntilTheEndAndTheSettingStaysAsItWas) {
    struct Case {
        const char* what;
        int setting;
        std::vector<DialogStep> steps;  // none: the headless OK
        bool answer;
        const char* name;
        int orientation;
    };
    const Case cases[] = {
        {"OK without changes", 1, {}, true, "colour", 1},
        {"OK without changes, landscape setting", 2, {}, true, "colour", 2},
        {"mono, landscape", 1,
         {{DialogStep::kSelect, kPrinterList, "mono"}, {DialogStep::kTick, kLandscapeRadio}, {DialogStep::kPress, kOk}},
         true, "mono", 2},
        {"mono, portrait", 2,
         {{DialogStep::kSelect, kPrinterList, "mono"}, {DialogStep::kTick, kPortraitRadio}, {DialogStep::kPress, kOk}},
         true, "mono", 1},
        {"mono, then Cancel", 1,
         {{DialogStep::kSelect, kPrinterList, "mono"}, {DialogStep::kPress, kCancel}}, false, "colour", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testkit::ResetGameState();
        WriteProfileInt(nullptr, kMachineSection, "PrintOrientation", c.setting);
        LoadPrintSettings();
        if (!c.steps.empty()) testkit::ScriptNextDialog(c.steps);
        EXPECT_EQ(PrintSetupDialog(0, nullptr, 0), c.answer);
        const testkit::ShownDialog* d = SetupShown();
        ASSERT_NE(d, nullptr);
        // The list as it opened: every queue, the default one selected.
        const platform::DialogControlState* list = ControlIn(*d, kPrinterList);
        ASSERT_NE(list, nullptr);
        std::vector<std::string> items = list->items;
        std::sort(items.begin(), items.end());
        EXPECT_EQ(items, (std::vector<std::string>{"colour", "mono"}));
        ASSERT_GE(list->selected, 0);
        EXPECT_EQ(list->items[static_cast<size_t>(list->selected)], "colour");
        EXPECT_EQ(ControlIn(*d, kLandscapeRadio)->checked, c.setting == 2);
        EXPECT_TRUE(ControlIn(*d, kHelp)->hidden);  // no help file

        EXPECT_EQ(PrinterChoiceInUse().name, c.name);
        EXPECT_EQ(PrinterChoiceInUse().orientation, c.orientation);
        // The next set-up starts from the choice.
        testkit::ClearDialogs();
        EXPECT_TRUE(PrintSetupDialog(0, nullptr, 0));
        const platform::DialogControlState* again = ControlIn(*SetupShown(), kPrinterList);
        EXPECT_EQ(again->items[static_cast<size_t>(again->selected)], c.name);
        EXPECT_EQ(ControlIn(*SetupShown(), kLandscapeRadio)->checked, c.orientation == 2);
        EXPECT_EQ(PrinterChoiceInUse().name, c.name);
        SavePrintSettings();
        EXPECT_EQ(ReadProfileInt(nullptr, kMachineSection, "PrintOrientation", 0), c.setting);
    }
}

// The job follows the chosen queue. The server reports one completed job titled with the game
// title, waiting up to 60 seconds, and only the mono queue has output.
TEST_F(PrintSetupTest, AChosenQueueGetsTheJob) {
    testkit::ScriptNextDialog({{DialogStep::kSelect, kPrinterList, "mono"}, {DialogStep::kPress, kOk}});
    ASSERT_TRUE(PrintSetupDialog(0, nullptr, 0));
    ASSERT_TRUE(Print());
    const std::vector<std::string> titles = server_->CompletedJobTitles(1, std::chrono::seconds(60));
    ASSERT_EQ(titles, (std::vector<std::string>{"Vorlitane Entertainment"}));
    EXPECT_TRUE(std::filesystem::exists(server_->OutputFile("mono")));
    EXPECT_FALSE(std::filesystem::exists(server_->OutputFile("colour")));
}

// Moving the server's socket away leaves no server to reach. The set-up still answers true, with
// an empty list and no choice, and a job then fails without showing its dialog. The socket is
// moved back at the end, and any error from that is ignored.
TEST_F(PrintSetupTest, WithoutAServerNothingIsChosenAndAJobFailsQuietly) {
    const std::string socket = server_->Socket();
    std::error_code ec;
    std::filesystem::rename(socket, socket + ".moved", ec);
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_TRUE(PrintSetupDialog(0, nullptr, 0));
    const testkit::ShownDialog* d = SetupShown();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(ControlIn(*d, kPrinterList)->items.empty());
    EXPECT_TRUE(PrinterChoiceInUse().name.empty());
    testkit::ClearDialogs();
    EXPECT_FALSE(Print());
    EXPECT_TRUE(testkit::Dialogs().empty());
    std::filesystem::rename(socket + ".moved", socket, ec);
}

// Help: the help file, through the Windows-path mapping, as the one argument
// of xdg-open (here the argument writer on a PATH of the test's own); a beep
// without a help file, when the file is missing or without a viewer.
TEST_F(PrintingTest, HelpOpensTheHelpFileInTheViewerOrBeeps) {
    const std::string dir = testkit::MakeTempDir("print_help");
    std::ofstream(dir + "/Game Help.HLP") << "help";
    const std::string viewers = testkit::MakeTempDir("print_help_viewers");
    // xdg-open is a symlink to the argument writer in a directory of its own, so PATH decides
    // whether a viewer exists. BRELT_ARG_FILE tells the writer where to write.
    std::filesystem::create_symlink(BRELT_ARG_WRITER, viewers + "/xdg-open");
    const std::string args = dir + "/args.txt";
    const EnvironmentGuard guard;
    setenv("BRELT_ARG_FILE", args.c_str(), 1);
    struct Case {
        const char* what;
        std::string helpFile;  // empty: none
        bool viewer;
        std::vector<std::string> arguments;  // none: a beep instead
    };
    // The help path is given with a backslash and in lower case, yet the viewer gets the file as
    // it is named on disk.
    const Case cases[] = {
        {"a help file", dir + "\\game help.hlp", true, {dir + "/Game Help.HLP"}},
        {"no help file", "", true, {}},
        {"a missing help file", dir + "\\gone.hlp", true, {}},
        {"no viewer", dir + "\\game help.hlp", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(args);
        // PATH is either the viewer directory or the help directory, which holds no xdg-open.
        setenv("PATH", (c.viewer ? viewers : dir).c_str(), 1);
        testkit::ClearDialogs();
        // Help is pressed and then Cancel, so the set-up answers false in every case.
        testkit::ScriptNextDialog({{DialogStep::kPress, kHelp}, {DialogStep::kPress, kCancel}});
        const int beeps = platform::BeepCount();
        EXPECT_FALSE(PrintSetupDialog(0, c.helpFile.empty() ? nullptr : c.helpFile.c_str(), 7));
        EXPECT_EQ(ControlIn(*SetupShown(), kHelp)->hidden, c.helpFile.empty());
        if (c.arguments.empty()) {
            EXPECT_EQ(platform::BeepCount(), beeps + 1);
            // A short wait gives any launched viewer time to write, so an absent file means none
            // ran.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            EXPECT_FALSE(std::filesystem::exists(args));
        } else {
            EXPECT_EQ(ArgumentsWritten(args), c.arguments);
            EXPECT_EQ(platform::BeepCount(), beeps);
        }
    }

}

}  // namespace
