/*
 * Prints one 8-bit picture on one page of a chosen printer, with the printer set-up dialog that
 * picks the destination. PrintBitmap and PrintDIB turn a top-down picture with RGB triples into a
 * bottom-up one with a 40-byte header and BGR entries. PrintJob reads that header back, falls back
 * to the default printer when none is chosen, opens the device and centres the picture with
 * PrintPageRect. It then draws the whole page as one band through PrintBand while the modeless
 * "Printing..." dialog can set the cancel flag. The file-wide g_printing holds the chosen printer,
 * that flag and the two settings; PrintSetupDialog replaces the choice on OK and SavePrintSettings
 * forgets it.
 */
#include "devices/printing.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "devices/display_mode.h"
#include "devices/help_file.h"
#include "devices/main_window.h"
#include "devices/sound_out/mixer.h"
#include "platform/dialog_sink.h"
#include "platform/printer.h"
#include "platform/window.h"
#include "system/dialog_resources.h"
#include "system/dialogs.h"
#include "system/setting_keys.h"
#include "system/settings.h"

namespace {

constexpr char kPrintOrientationKey[] = "PrintOrientation";
constexpr char kPrintBandingKey[] = "PrintBanding";
constexpr int kDefaultOrientation = 2;
constexpr int kDefaultBanding = 0;
constexpr char kDocumentName[] = "Vorlitane Entertainment";
// kCancelControl is both the command that sets the cancel flag and the close control of the
// "Printing..." and set-up dialogs.
constexpr int kAbortDialog = 4070;
constexpr int kCancelControl = 2;
// Any scaling other than these two leaves the picture filling the whole page.
constexpr int kScaleToFit = 1;
constexpr int kScaleByFactors = 3;
// Below this many colour bits a printer gets the grey header.
constexpr int kMinColourBits = 2;
// Colour entries of exactly this grey in all three channels are turned to pure white before a
// header is made grey.
constexpr uint8_t kNearWhite = 251;

struct PrintingState {
    // DefaultPrinterStep fills an empty choice on first use; a non-empty one stays for the rest of
    // the run until SavePrintSettings or ResetPrinting clears it.
    platform::PrinterChoice choice;  // empty name: none chosen yet
    // Cleared at the start and end of every job that opens a device; set only by the dialog's
    // Cancel.
    bool aborted = false;
    int orientation = kDefaultOrientation;
    int banding = kDefaultBanding;
};
PrintingState g_printing;

// Little-endian writes and reads, so the header layout does not depend on the host's byte order.
void PutU16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
    PutU16(p, v);
    PutU16(p + 2, v >> 16);
}
uint32_t GetU16(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}
uint32_t GetU32(const uint8_t* p) {
    return GetU16(p) | GetU16(p + 2) << 16;
}

// The rows of a bottom-up picture lie at the width rounded up to 4 bytes.
int64_t RowStride(int32_t width) {
    // For example, width 641 gives 644 and 640 stays 640; 64 bits keep a width near the int32
    // limit from overflowing.
    return (static_cast<int64_t>(width) + 3) & ~int64_t{3};
}

bool FitsInt32(int64_t v) {
    return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// When no printer is chosen yet: the default destination, turned to the
// orientation setting.
void DefaultPrinterStep() {
    // An existing choice, from the set-up dialog or an earlier default, is never replaced here.
    if (!g_printing.choice.name.empty()) return;
    platform::PrinterChoice choice;
    // With no default or an unnamed one the choice stays empty and PrintJob returns false.
    if (!platform::Printers().defaultPrinter(&choice) || choice.name.empty()) return;
    // Only the default destination takes the orientation setting; a choice from the set-up dialog
    // carries the orientation the player ticked.
    choice.orientation = g_printing.orientation;
    g_printing.choice = choice;
}

// Treats rectangles as half-open; for example {0,0,100,100} and {50,50,100,100} give
// {50,50,50,50}, and no overlap gives an empty rectangle.
platform::PrintRect Intersect(const platform::PrintRect& a, const platform::PrintRect& b) {
    const int left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    const int right = std::min(a.x + a.width, b.x + b.width), bottom = std::min(a.y + a.height, b.y + b.height);
    if (right <= left || bottom <= top) return {};
    return {left, top, right - left, bottom - top};
}

// Hands the waiting events to their windows, the "Printing..." dialog's to it.
void PumpPrintMessages() {
    PumpWaitingMessages();
}

// The abort procedure: while the flag is clear the job goes on.
bool AbortProc() {
    // The device calls this during the job; pumping lets a Cancel click reach the dialog, and
    // false tells the device to stop.
    if (!g_printing.aborted) PumpPrintMessages();
    return !g_printing.aborted;
}

// The "Printing..." dialog while a job runs; its Cancel sets the flag.
class AbortDialog {
public:
    // Returns false without a template, and PrintJob then prints nothing; only the first text
    // control's text becomes the dialog's text.
    bool Open(int ownerId) {
        const DialogTemplate* t = CompanionDialog(kAbortDialog);
        if (!t) return false;
        controls_ = TemplateControls(*t);
        title_ = t->caption;
        for (const platform::DialogControlState& c : controls_)
            if (c.kind == platform::DialogControlKind::kText && text_.empty()) text_ = c.text;
        platform::DialogRequest request{.id = kAbortDialog,
                                        .title = title_,
                                        .text = text_,
                                        .defaultAnswer = 0,
                                        .controls = controls_,
                                        .onCommand = [](int control) {
                                            // Writes the file-wide flag instead of capturing
                                            // anything; the empty command keeps the dialog open.
                                            if (control == kCancelControl) g_printing.aborted = true;
                                            return platform::DialogCommand{};
                                        },
                                        .closeControl = kCancelControl,
                                        .ownerId = ownerId,
                                        .place = CenterDialog};
        // The destructor closes the dialog only when this open succeeded.
        open_ = platform::OpenModelessDialog(request);
        return open_;
    }
    ~AbortDialog() {
        if (open_) platform::CloseModelessDialog(kAbortDialog);
    }

private:
    std::vector<platform::DialogControlState> controls_;
    std::string title_;
    std::string text_;
    bool open_ = false;
};

// Around the job's dialog: the display mode left and recovered.
class DialogBoxScope {
public:
    // Copying is deleted so that RecoverFromDialogBox runs once for each PrepareForDialogBox.
    DialogBoxScope() { PrepareForDialogBox(&saved_); }
    ~DialogBoxScope() { RecoverFromDialogBox(saved_); }
    DialogBoxScope(const DialogBoxScope&) = delete;
    DialogBoxScope& operator=(const DialogBoxScope&) = delete;

private:
    int saved_ = kNoSavedWindowMode;
};

uint8_t GreyOf(uint8_t blue, uint8_t green, uint8_t red) {
    const int luma = (11 * blue + 59 * green + 30 * red) / 100;
    const int grey = luma >= 32 ? MulDiv(luma - 32, 128, 223) + 127 : MulDiv(luma, 127, 31);
    return static_cast<uint8_t>(std::clamp(grey, 0, 255));
}

}  // namespace

// Always succeeds; a missing key reads as its default.
bool LoadPrintSettings() {
    g_printing.orientation = ReadProfileInt(nullptr, kMachineSection, kPrintOrientationKey, kDefaultOrientation);
    g_printing.banding = ReadProfileInt(nullptr, kMachineSection, kPrintBandingKey, kDefaultBanding);
    return true;
}

void SavePrintSettings() {
    WriteProfileInt(nullptr, kMachineSection, kPrintOrientationKey, g_printing.orientation);
    WriteProfileInt(nullptr, kMachineSection, kPrintBandingKey, g_printing.banding);
    // The orientation written is the setting itself, which the set-up dialog never changes, since
    // it only sets the choice's orientation.
    g_printing.choice = {};
}

namespace {

constexpr int kSetupDialog = 1538;
constexpr int kOkControl = 1;
constexpr int kPrinterList = 1000;
constexpr int kPortraitRadio = 1056;
constexpr int kLandscapeRadio = 1057;
constexpr int kHelpControl = 1038;

// How a destination reads in the list.
std::string DestinationText(const platform::PrinterChoice& d) {
    // For example, name "P" with instance "2" reads "P/2"; without an instance the name alone.
    return d.instance.empty() ? d.name : d.name + "/" + d.instance;
}

}  // namespace

bool PrintSetupDialog(int ownerId, const char* helpFile, int) {
    // Run first so that the default printer is already selected in the list.
    DefaultPrinterStep();
    const DialogTemplate* t = ProgramDialog(kSetupDialog);
    if (!t) return false;
    const std::vector<platform::PrinterChoice> destinations = platform::Printers().list();
    std::vector<platform::DialogControlState> controls = TemplateControls(*t);
    const platform::PrinterChoice& current = g_printing.choice;
    platform::DialogControlState& list = DialogControlById(controls, kPrinterList);
    list.kind = platform::DialogControlKind::kList;
    for (const platform::PrinterChoice& d : destinations) {
        // The last matching destination is selected; without a match the list keeps the selection
        // its template gives.
        if (d.name == current.name && d.instance == current.instance)
            list.selected = static_cast<int>(list.items.size());
        list.items.push_back(DestinationText(d));
    }
    // Without a chosen printer the set-up shows the orientation setting; otherwise the choice's
    // own.
    const int orientation = current.name.empty() ? g_printing.orientation : current.orientation;
    DialogControlById(controls, kLandscapeRadio).checked = orientation == platform::kLandscape;
    DialogControlById(controls, kPortraitRadio).checked = orientation != platform::kLandscape;
    // The help button shows only for a non-empty help file name.
    DialogControlById(controls, kHelpControl).hidden = !helpFile || !*helpFile;
    const std::string title = t->caption;
    // A null help file becomes an empty name, so OpenHelpFile never gets a null pointer.
    const std::string help = helpFile ? helpFile : "";
    platform::DialogRequest request{.id = kSetupDialog, .title = title, .text = {}, .defaultAnswer = 0};
    request.controls = controls;
    request.headlessPress = kOkControl;
    request.closeControl = kCancelControl;
    request.ownerId = ownerId;
    request.place = CenterDialog;
    request.onCommand = [&](int control) -> platform::DialogCommand {
        switch (control) {
            case kOkControl: {
                // The choice holds for the rest of the run. With nothing
                // selected (no destination at all) none is chosen.
                const int selected = DialogControlById(controls, kPrinterList).selected;
                platform::PrinterChoice choice;
                // A selection outside the destination list, such as -1, leaves the choice without
                // a name.
                if (selected >= 0 && selected < static_cast<int>(destinations.size()))
                    choice = destinations[static_cast<size_t>(selected)];
                choice.orientation = DialogControlById(controls, kLandscapeRadio).checked ? platform::kLandscape
                                                                                         : platform::kPortrait;
                // Resets the orientation too, so an unnamed choice reads as none chosen and the
                // next job falls back to the default printer.
                if (choice.name.empty()) choice = {};
                g_printing.choice = choice;
                return {.end = true, .answer = 1};
            }
            case kCancelControl:
                return {.end = true, .answer = 0};
            case kHelpControl:
                // A topic cannot be opened in such a file here, so every
                // context opens the file itself.
                OpenHelpFile(help.c_str());
                return {};
            default:
                return {};
        }
    };
    // True only for OK's answer 1; Cancel and closing answer 0.
    return platform::ShowDialog(request) == 1;
}

int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
    if (c == 0) return -1;
    const int64_t product = static_cast<int64_t>(a) * b;
    // For example, 5 x 1 / 2 gives q 2 and r 1; 2 x 1 >= 2 rounds up to 3, and -5 x 1 / 2 likewise
    // rounds down to -3.
    int64_t q = product / c;
    const int64_t r = product % c;
    // Halves away from zero.
    if (2 * (r < 0 ? -r : r) >= (c < 0 ? -static_cast<int64_t>(c) : c)) q += (product < 0) != (c < 0) ? -1 : 1;
    return FitsInt32(q) ? static_cast<int32_t>(q) : -1;
}

platform::PrintRect PrintPageRect(const platform::PrinterCaps& caps, int32_t w, int32_t h, int scaling,
                                  int xFactor, int yFactor) {
    int64_t width = caps.pageWidth, height = caps.pageHeight;
    // Fits the picture's inch-scaled extent into the page keeping its aspect. For example, a 4800
    // x 6600 page at 600 dpi with a 640 x 480 picture gives width min(4800, 8800) = 4800 and
    // height min(6600, 3600) = 3600, placed at y = 1500.
    if (scaling == kScaleToFit) {
        const int64_t wide = static_cast<int64_t>(caps.dpiX) * w, high = static_cast<int64_t>(caps.dpiY) * h;
        // On overflow the rectangle is empty, and PrintBand then draws nothing.
        if (!FitsInt32(wide) || !FitsInt32(high)) return {};
        width = std::min<int64_t>(caps.pageWidth, MulDiv(static_cast<int32_t>(wide), caps.pageHeight,
                                                         static_cast<int32_t>(high)));
        height = std::min<int64_t>(caps.pageHeight, MulDiv(static_cast<int32_t>(high), caps.pageWidth,
                                                           static_cast<int32_t>(wide)));
    } else if (scaling == kScaleByFactors) {
        // The factors multiply the picture's pixels into device units.
        width = static_cast<int64_t>(xFactor) * w;
        height = static_cast<int64_t>(yFactor) * h;
        if (!FitsInt32(width) || !FitsInt32(height)) return {};
    }
    platform::PrintRect r;
    r.width = static_cast<int32_t>(width);
    r.height = static_cast<int32_t>(height);
    // Centred; the offsets turn negative when a factored picture is larger than the page.
    r.x = static_cast<int32_t>((caps.pageWidth - width) / 2);
    r.y = static_cast<int32_t>((caps.pageHeight - height) / 2);
    return r;
}

// Follows the Windows bitmap info header layout: size, width, height, planes at 12, bit count at
// 14 and compression at 16, which must be 0.
bool ReadDibHeader(const uint8_t* header, DibInfo* info) {
    if (!header || GetU32(header) != kDibHeaderSize) return false;
    const auto width = static_cast<int32_t>(GetU32(header + 4));
    const auto height = static_cast<int32_t>(GetU32(header + 8));
    const int bits = static_cast<int>(GetU16(header + 14));
    if (width <= 0 || height <= 0 || bits != 8 || GetU32(header + 16) != 0) return false;
    const int64_t stride = RowStride(width);
    // The whole pixel block must fit 32 bits, so later offsets cannot overflow.
    if (!FitsInt32(stride * height)) return false;
    info->width = width;
    info->height = height;
    info->bitsPerPixel = bits;
    // Always 256, since only 8 bits per pixel pass.
    info->colourCount = 1 << bits;
    info->stride = static_cast<int>(stride);
    return true;
}

// The input header is changed in place, its near-white entries made white, before the grey copy is
// built; the copy always has 256 entries with the fourth byte 0.
std::vector<uint8_t> GreyHeader(uint8_t* header) {
    DibInfo info;
    if (!ReadDibHeader(header, &info)) return {};
    uint8_t* colours = header + kDibHeaderSize;
    std::vector<uint8_t> grey(kDibHeaderSize + 4 * 256, 0);
    std::memcpy(grey.data(), header, kDibHeaderSize);
    PutU16(grey.data() + 14, 8);
    for (int i = 0; i < info.colourCount; ++i) {
        uint8_t* e = colours + 4 * i;
        if (e[0] == kNearWhite && e[1] == kNearWhite && e[2] == kNearWhite) e[0] = e[1] = e[2] = 255;
        const uint8_t g = GreyOf(e[0], e[1], e[2]);
        uint8_t* out = grey.data() + kDibHeaderSize + 4 * i;
        out[0] = out[1] = out[2] = g;
    }
    // Entry 0 and entry 255 are forced to black and white whatever the picture's colours are.
    uint8_t* first = grey.data() + kDibHeaderSize;
    first[0] = first[1] = first[2] = 0;
    uint8_t* last = grey.data() + kDibHeaderSize + 4 * 255;
    last[0] = last[1] = last[2] = 255;
    return grey;
}

bool PrintBand(platform::PrinterDevice& device, const uint8_t* bits, uint8_t* header, const platform::PrintRect& page,
               const platform::PrintRect& band, bool graphics) {
    DibInfo info;
    if (!ReadDibHeader(header, &info)) return false;
    if (!graphics) return true;
    platform::PrintRect q = Intersect(page, band);
    if (q.width <= 0 || q.height <= 0) return true;
    std::vector<uint8_t> grey;
    const uint8_t* colours = header + kDibHeaderSize;
    // The grey vector must outlive StretchDib, since colours then points into it.
    if (device.Caps().colourBits < kMinColourBits) {
        grey = GreyHeader(header);
        colours = grey.data() + kDibHeaderSize;
    }
    // Lets a Cancel arrive before the drawing starts.
    PumpPrintMessages();
    // A band one row high is drawn two rows high.
    if (q.height == 1) q.height = 2;
    const int32_t w = info.width, h = info.height;
    // Maps the band back to picture pixels; with the band equal to a 4800 x 3600 page and a 640 x
    // 480 picture, the source is the whole picture, 0, 0, 640, 480.
    const int32_t sourceX = MulDiv(q.x - page.x, w, page.width);
    const int32_t sourceY = MulDiv(q.y - page.y, h, page.height);
    const int32_t sourceWidth = MulDiv(q.width, w, page.width);
    const int32_t sourceHeight = MulDiv(q.height, h, page.height);
    platform::DibView picture{.width = w,
                              .height = h,
                              .bitsPerPixel = info.bitsPerPixel,
                              .stride = info.stride,
                              .bits = bits,
                              .colours = colours,
                              .colourCount = info.colourCount};
    // Rows are stored bottom-up, so the source y counts from the bottom: h - sourceHeight -
    // sourceY, 0 for the whole picture.
    const bool drawn =
        device.StretchDib(q, {sourceX, h - sourceHeight - sourceY, sourceWidth, sourceHeight}, picture);
    // A Cancel during the drawing makes the band fail even when the device drew it.
    return drawn && !g_printing.aborted;
}

bool PrintJob(int ownerId, const uint8_t* bits, uint8_t* header, int scaling, int xFactor, int yFactor,
              const char* documentName) {
    // 1.
    if (!bits || !header) return false;
    DibInfo info;
    if (!ReadDibHeader(header, &info)) return false;
    // 2, 3. The printer.
    DefaultPrinterStep();
    // With no printer at all the job fails before any dialog opens.
    if (g_printing.choice.name.empty()) return false;
    std::unique_ptr<platform::PrinterDevice> device = platform::Printers().open(g_printing.choice);
    if (!device) return false;
    // 4. Where the picture goes.
    g_printing.aborted = false;
    const platform::PrinterCaps caps = device->Caps();
    const platform::PrintRect page = PrintPageRect(caps, info.width, info.height, scaling, xFactor, yFactor);
    bool ok = false;
    {
        // 5. The "Printing..." dialog. Declared before it, the display mode
        // is recovered after it closes, whatever ends the job.
        DialogBoxScope dialogBox;
        AbortDialog dialog;
        // The conditions are evaluated in order: if the dialog does not open, no abort procedure
        // is set and no document starts, and ok stays false.
        if (dialog.Open(ownerId) && device->SetAbortProc(AbortProc) >= 0 &&
            device->StartDoc(documentName ? documentName : "") >= 0) {
            // 8, 9. This printer offers no band escapes: the page is one
            // band, whatever PrintBanding asks for.
            if (device->StartPage() > 0 && PrintBand(*device, bits, header, page, page, true))
                ok = device->EndPage() >= 0;
            // 10. A job cancelled or failed is not ended: the device cancels
            // it when it is let go.
            if (ok && !g_printing.aborted) ok = device->EndDoc() >= 0;
            if (g_printing.aborted) ok = false;
        }
        // Cleared once the job is over, so PrintAborted reads false between jobs.
        g_printing.aborted = false;
    }
    // Released after the dialog scope has closed the dialog and recovered the display mode.
    device.reset();
    return ok;
}

bool PrintDIB(int ownerId, const uint8_t* pixels, const uint8_t* colours, int32_t width, int32_t height,
              int bitsPerPixel, int scaling, int xFactor, int yFactor) {
    // Only 8 bits per pixel are accepted, matching what ReadDibHeader later demands.
    if (!pixels || !colours || width <= 0 || height <= 0 || bitsPerPixel != 8) return false;
    const int64_t stride = RowStride(width);
    // Both the padded block and the unpadded source must fit 32 bits.
    if (!FitsInt32(stride * height) || !FitsInt32(static_cast<int64_t>(width) * height)) return false;
    const int entries = 1 << bitsPerPixel;
    std::vector<uint8_t> header(kDibHeaderSize + 4 * static_cast<size_t>(entries), 0);
    PutU32(header.data(), kDibHeaderSize);
    PutU32(header.data() + 4, static_cast<uint32_t>(width));
    PutU32(header.data() + 8, static_cast<uint32_t>(height));
    // One plane; the compression field stays 0 from the zero fill, as ReadDibHeader requires.
    PutU16(header.data() + 12, 1);
    PutU16(header.data() + 14, static_cast<uint32_t>(bitsPerPixel));
    for (int i = 0; i < entries; ++i) {
        uint8_t* e = header.data() + kDibHeaderSize + 4 * i;
        // RGB triples become BGR entries; the fourth byte of each stays 0.
        e[0] = colours[3 * i + 2];
        e[1] = colours[3 * i + 1];
        e[2] = colours[3 * i];
    }
    // The top row last.
    std::vector<uint8_t> bits(static_cast<size_t>(stride * height), 0);
    // With height 480, source row 0 lands in buffer row 479 and row 479 in row 0.
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(bits.data() + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(stride),
                    pixels + static_cast<size_t>(y) * static_cast<size_t>(width), static_cast<size_t>(width));
    return PrintJob(ownerId, bits.data(), header.data(), scaling, xFactor, yFactor, kDocumentName);
}

void PrintBitmap(const uint8_t* pixels, const uint8_t* colours, int32_t width, int32_t height) {
    // Sound keeps playing while the printer works.
    FillSpoolBuffers();
    MaxActiveSamples();
    // Owner 0 puts the dialogs over the main window; the result is not checked.
    PrintDIB(0, pixels, colours, width, height, 8, kScaleToFit, 0, 0);
    // Runs whether the job printed, failed or was cancelled.
    ResetActiveSamples();
}

bool PrintAborted() {
    return g_printing.aborted;
}

const platform::PrinterChoice& PrinterChoiceInUse() {
    return g_printing.choice;
}

int PrintOrientationSetting() {
    return g_printing.orientation;
}

int PrintBandingSetting() {
    return g_printing.banding;
}

void ResetPrinting() {
    // Back to no printer chosen, orientation 2, banding 0 and the cancel flag clear.
    g_printing = PrintingState{};
}
