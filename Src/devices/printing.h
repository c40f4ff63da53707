// Printing a picture and the printer set-up.
#pragma once

#include <cstdint>
#include <vector>

// The printer set-up dialog over the dialog ownerId (0: the main window);
// true when the player chose OK.
bool PrintSetupDialog(int ownerId, const char* helpFile, int helpContext);

// Prints an 8-bit top-down picture of width x height bytes with its 256 RGB
// colour triples on one page.
void PrintBitmap(const uint8_t* pixels, const uint8_t* colours, int32_t width, int32_t height);

// What the pictures handed to PrintBitmap were, while no printer is offered:
// the count, and the last one's size, pixels and colours.
struct PrintedPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> colours;
};
int PrintedPictureCount();
const PrintedPicture& LastPrintedPicture();
// Forgets them (tests and restart).
void ResetPrinting();
