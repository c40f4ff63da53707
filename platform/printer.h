// The printer a print job draws on. A page is a cairo PDF page of the paper
// in the chosen orientation; the picture is embedded once at its own size and
// placed where the job's rectangle says. The real back end sends the page to
// a CUPS destination; with BRELT_PRINT_FILE set the page goes to that file
// instead (A4 at 300 dpi, no margins, colour), which needs no print server.
// Tests install a back end of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The chosen printer: a CUPS destination (its name and instance) and the page
// orientation, 1 portrait or 2 landscape.
struct PrinterChoice {
    std::string name;
    std::string instance;
    int orientation = 1;
};

inline constexpr int kPortrait = 1;
inline constexpr int kLandscape = 2;

// What the printer offers: the printable area in device pixels, its pixels
// per inch and its colour bits (planes x bits per pixel).
struct PrinterCaps {
    int pageWidth = 0;
    int pageHeight = 0;
    int dpiX = 0;
    int dpiY = 0;
    int colourBits = 0;
};

// A rectangle in device pixels or in picture pixels.
struct PrintRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// An 8-bit (or smaller) bottom-up picture: rows of stride bytes, the bottom
// row first, and its colour entries as blue, green, red, 0.
struct DibView {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 8;
    int stride = 0;
    const uint8_t* bits = nullptr;
    const uint8_t* colours = nullptr;  // 4 bytes per entry
    int colourCount = 0;
};

// The abort procedure: asked while the printer works; false stops the job.
using PrintAbortProc = std::function<bool()>;

// A printer opened for one job. The steps answer as the system's printer
// calls do: a negative number for a failure. Destroying a device whose
// document was started and not ended cancels the job.
class PrinterDevice {
public:
    virtual ~PrinterDevice() = default;
    virtual PrinterCaps Caps() const = 0;
    virtual int SetAbortProc(PrintAbortProc proc) = 0;
    virtual int StartDoc(std::string_view documentName) = 0;
    virtual int StartPage() = 0;
    // Draws source (picture pixels, y counted from the bottom row) of the
    // picture into dest (device pixels, clipped to dest), colour on colour.
    // False on failure.
    virtual bool StretchDib(const PrintRect& dest, const PrintRect& source, const DibView& picture) = 0;
    virtual int EndPage() = 0;
    virtual int EndDoc() = 0;
};

// Where the printers come from.
struct PrinterBackend {
    // The default destination; false when there is none. The orientation is
    // left as it is.
    bool (*defaultPrinter)(PrinterChoice* choice);
    // Opens the chosen printer; nullptr when it cannot be opened.
    std::unique_ptr<PrinterDevice> (*open)(const PrinterChoice& choice);
    // Every destination there is (their orientation left as it is); none
    // when there is no server.
    std::vector<PrinterChoice> (*list)();
};

// The back end in use: the file one when BRELT_PRINT_FILE names a file, else
// CUPS, unless a test installed its own.
const PrinterBackend& Printers();
// Replaces the back end; nullptr restores the one chosen by the environment.
// Returns the previous one.
const PrinterBackend* SetPrinterBackend(const PrinterBackend* backend);

// The back ends themselves.
const PrinterBackend& CupsPrinters();
// The file back end writing to path.
std::unique_ptr<PrinterDevice> OpenFilePrinter(const std::string& path, int orientation);
// The same page written into out instead of a file (benchmarks).
std::unique_ptr<PrinterDevice> OpenMemoryPrinter(std::vector<uint8_t>* out, int orientation);

}  // namespace platform
