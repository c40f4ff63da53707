#include "devices/printing.h"

#include <cstddef>

namespace {

struct PrintingState {
    int printed = 0;
    PrintedPicture last;
};
PrintingState g_printing;

constexpr int kColourBytes = 768;

}  // namespace

// No printer is offered until printing is built.
bool PrintSetupDialog(int, const char*, int) {
    return false;
}

// Until printing is built the picture goes nowhere; what was handed over is
// kept, so that the drawing that made it can be seen.
void PrintBitmap(const uint8_t* pixels, const uint8_t* colours, int32_t width, int32_t height) {
    ++g_printing.printed;
    PrintedPicture& p = g_printing.last;
    p.width = width;
    p.height = height;
    const size_t bytes =
        width > 0 && height > 0 ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
    p.pixels.assign(pixels, pixels + bytes);
    p.colours.assign(colours, colours + kColourBytes);
}

int PrintedPictureCount() {
    return g_printing.printed;
}

const PrintedPicture& LastPrintedPicture() {
    return g_printing.last;
}

void ResetPrinting() {
    g_printing = PrintingState{};
}
