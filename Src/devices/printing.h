// Printing a picture on one page of the chosen printer, scaled to fit, with
// the "Printing..." dialog that can cancel the job; the printer set-up.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/printer.h"

// Settings PrintOrientation (default 2, landscape) and PrintBanding (default
// 0: 0 automatic, 1 always, 2 never) of "MyComputer", read at start and
// written back unchanged at shutdown, which also forgets the printer chosen.
bool LoadPrintSettings();
void SavePrintSettings();

// The printer set-up dialog over the dialog ownerId (0: the main window);
// true when the player chose OK.
bool PrintSetupDialog(int ownerId, const char* helpFile, int helpContext);

// Prints an 8-bit top-down picture of width x height bytes with its 256 RGB
// colour triples on one page of the chosen printer, the mixer queueing all
// it may meanwhile.
void PrintBitmap(const uint8_t* pixels, const uint8_t* colours, int32_t width, int32_t height);

// Makes a bottom-up picture of the top-down one (the header and its colour
// entries, then rows at a stride of the width rounded up to 4) and prints it
// with the document name "Vorlitane Entertainment". Only 8 bits per pixel.
bool PrintDIB(int ownerId, const uint8_t* pixels, const uint8_t* colours, int32_t width, int32_t height,
              int bitsPerPixel, int scaling, int xFactor, int yFactor);

// Prints a bottom-up picture (header: the 40-byte header and its colour
// entries; bits: its rows) on one page: scaling 1 fits it with its aspect,
// 3 multiplies it by the factors, any other fills the page.
bool PrintJob(int ownerId, const uint8_t* bits, uint8_t* header, int scaling, int xFactor, int yFactor,
              const char* documentName);

// ---- The pieces of a job ----
// a x b / c from a 64-bit product, rounded to the nearest with halves away
// from zero; -1 for a zero divisor or a result beyond 32 bits.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

// Where a w x h picture goes on the page, centred.
platform::PrintRect PrintPageRect(const platform::PrinterCaps& caps, int32_t w, int32_t h, int scaling,
                                  int xFactor, int yFactor);

// The header's 40 bytes, as PrintDIB writes them.
inline constexpr int kDibHeaderSize = 40;
// A picture's header read back: its size and bits per pixel, and its colour
// entry count; false when it is not one PrintDIB makes.
struct DibInfo {
    int32_t width = 0;
    int32_t height = 0;
    int bitsPerPixel = 0;
    int colourCount = 0;
    int stride = 0;
};
bool ReadDibHeader(const uint8_t* header, DibInfo* info);

// The header for a printer without colour: the picture's (251, 251, 251)
// entries are first made white in header itself; the new 8-bit header has
// every entry grey by its luma, entry 0 black and entry 255 white.
std::vector<uint8_t> GreyHeader(uint8_t* header);

// Prints band of the page rectangle page on device; a band without graphics
// or outside the page succeeds without drawing. False when the drawing fails
// or the job was cancelled.
bool PrintBand(platform::PrinterDevice& device, const uint8_t* bits, uint8_t* header, const platform::PrintRect& page,
               const platform::PrintRect& band, bool graphics);

// The job's cancel flag, set by the "Printing..." dialog's Cancel.
bool PrintAborted();

// Tests: the printer chosen (empty name: none yet) and the settings.
const platform::PrinterChoice& PrinterChoiceInUse();
int PrintOrientationSetting();
int PrintBandingSetting();
// Forgets the choice and the settings (tests and restart).
void ResetPrinting();
