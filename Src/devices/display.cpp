// The display: the choice of the back end at start, the logical palette, the
// back buffer that the screen copy fills and the presenter, which shows it in
// the main window (or keeps it, headless).
//
// Every back end here copies the screens into a top-down back buffer: the
// engine never draws into it directly, so that screen 2 and a moved band
// reach the window as they are. The back ends differ only in what the choice
// records; the presenter serves the DIB-section and the stretched-bits ones.
#include "devices/display.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/build_profile.h"
#include "core/error_report.h"
#include "core/time_base.h"
#include "devices/display_mode.h"
#include "devices/main_window.h"
#include "devices/screen_copy.h"
#include "devices/script_windows.h"
#include "gfx/palettes.h"
#include "gfx/virtual_screens.h"
#include "platform/presenter.h"
#include "system/dialogs.h"
#include "system/settings.h"

namespace {

constexpr int kPaletteBytes = 768;
constexpr int kColours = 256;
// A screen of 16 colours ends the start unless the settings ignore it.
constexpr int kSixteenColours = 16;
// What the back-end choice answers when it chose none, so that the stretched
// bits remain.
constexpr int kNoBackEndChosen = 0;
constexpr char kMachineSection[] = "MyComputer";
constexpr char kNotPaletteMessage[] = "Video card not in 256-color mode -- you may notice video slowdowns.";
constexpr int kNoColoursDialog = 103;
constexpr int kVideoModeDialog = 119;
// Flags of a logical palette entry: the game's colour (reserved) or a colour
// the system keeps.
constexpr uint8_t kEntryReserved = 1;
constexpr uint8_t kEntryNoCollapse = 4;
// The speed test copies for this long.
constexpr uint32_t kSpeedTestMs = 1000;
// Without a started display there is nothing to time: the count of a machine
// well above the warning's threshold.
constexpr int kUnmeasuredPasses = 60;

struct DisplayState {
    uint8_t palette[kPaletteBytes] = {};  // the game's colours as last handed over
    uint8_t logical[kColours][4] = {};    // red, green, blue, flags
    int handOvers = 0;
    uint8_t back[kBackBufferWidth * kBackBufferHeight] = {};
    uint16_t back16[kBackBufferWidth * kBackBufferHeight] = {};
    bool started = false;
    int displayApi = kDisplayApiNone;
};

DisplayState g_display;

bool HasPaletteDevice(const platform::DisplaySystem& s) {
    return s.paletteSize >= 1 && s.paletteSize <= kColours && s.reservedColours > 0 && s.colourCount >= 1 &&
           s.colourCount <= kColours;
}

// The first contents of the logical palette: ramps of 64 levels of grey,
// red, green and blue.
void FillLogicalPalette() {
    for (int i = 0; i < 64; ++i) {
        const uint8_t v = static_cast<uint8_t>(i);
        const uint8_t ramps[4][3] = {{v, v, v}, {v, 0, 0}, {0, v, 0}, {0, 0, v}};
        for (int r = 0; r < 4; ++r) {
            uint8_t* e = g_display.logical[64 * r + i];
            std::memcpy(e, ramps[r], 3);
            e[3] = kEntryNoCollapse;
        }
    }
}

// The logical palette as RGB triples, as the presenter and the smoothing
// tables take them.
void LogicalColours(uint8_t* colours) {
    for (int i = 0; i < kColours; ++i) std::memcpy(colours + 3 * i, g_display.logical[i], 3);
}

void SmoothingFromSettings() {
    const bool on = GetIniInt("SmoothHiColor", 0) != 0;
    if (!on) {
        SetSmoothing(false, false, kDefaultDarkThreshold, kDefaultSmoothMulA, kDefaultSmoothMulB);
        return;
    }
    SetSmoothing(true, GetIniInt("SmoothDarkColors", 0) != 0,
                 GetIniInt("DarkThreshold", kDefaultDarkThreshold),
                 GetIniInt("SmoothMulA", kDefaultSmoothMulA), GetIniInt("SmoothMulB", kDefaultSmoothMulB));
}

bool StartBackEnd(int api) {
    return platform::ScreenDisplaySystem().starts[api];
}

// The chosen back end when it starts, else kDisplayApiNone.
int Started(int api) {
    return StartBackEnd(api) ? api : kDisplayApiNone;
}

// The back end by the choice's order; kNoBackEndChosen when the loop chose
// none and the stretched bits remain. kDisplayApiNone: the chosen one did
// not start.
int ChooseBackEnd(int api) {
    const platform::DisplaySystem sys = platform::ScreenDisplaySystem();
    // Builds without DrawDib try WinG before the DIB sections.
    const bool winGFirst = !Build().hasDrawDib;
    const auto asked = [&api](int backEnd) { return api == kDisplayApiAny || api == backEnd; };
    for (;;) {
        const bool winG = sys.winG && asked(kDisplayApiWinG) && !SmoothingOn();
        if (winGFirst && winG) return Started(kDisplayApiWinG);
        if (sys.dibSections && asked(kDisplayApiDibSection)) return Started(kDisplayApiDibSection);
        if (!winGFirst && winG) return Started(kDisplayApiWinG);
        if (Build().hasDrawDib && sys.drawDib && asked(kDisplayApiDrawDib)) {
            if (StartBackEnd(kDisplayApiDrawDib)) return kDisplayApiDrawDib;
            if (api == kDisplayApiAny) return kNoBackEndChosen;
            // DrawDib was asked for and failed: the choice again, of any.
            api = kDisplayApiAny;
            continue;
        }
        return kNoBackEndChosen;
    }
}

BackBuffer CurrentBackBuffer() {
    if (SmoothingOn()) return BackBuffer{nullptr, g_display.back16, false};
    return BackBuffer{g_display.back, nullptr, false};
}

}  // namespace

bool InitDisplay() {
    if (g_display.started) return true;
    g_display.started = true;
    LoadDirectDraw();
    LoadVideoModeChange();
    int api = ReadProfileInt(nullptr, kMachineSection, "DisplayAPI", kDisplayApiAny);

    const platform::DisplaySystem sys = platform::ScreenDisplaySystem();
    const int colours = GetDisplayColorCount();
    if (colours == kSixteenColours && GetIniInt("Ignore16ColorError", 0) == 0) {
        ShowErrorDialog(kNoColoursDialog, nullptr);
        return false;
    }
    if (colours != kColours && GetIniInt("DontWarnAboutVideoMode", 0) == 0 &&
        ShowErrorDialog(kVideoModeDialog, nullptr) > 0)
        PutIniInt("DontWarnAboutVideoMode", 1);

    if (HasPaletteDevice(sys))
        SetSmoothing(false, false, kDefaultDarkThreshold, kDefaultSmoothMulA, kDefaultSmoothMulB);
    else
        SmoothingFromSettings();
    if (IsNonPaletteDisplay())
        WriteProfileString(nullptr, kMachineSection, "VideoColorMsg", kNotPaletteMessage);

    // The logical palette and the display palette made from it.
    FillLogicalPalette();
    uint8_t ramps[kPaletteBytes];
    LogicalColours(ramps);
    platform::SetPresenterPalette(ramps, 0, kColours - 1);

    // Screens of fewer colours try DrawDib first.
    if (colours < kColours && api == kDisplayApiAny) api = kDisplayApiDrawDib;
    int chosen = ChooseBackEnd(api);
    if (chosen == kDisplayApiNone) return false;
    if (chosen == kNoBackEndChosen) {
        if (!StartBackEnd(kDisplayApiStretchedBits)) return false;
        chosen = kDisplayApiStretchedBits;
    }
    std::memset(g_display.back, 0, sizeof g_display.back);
    std::memset(g_display.back16, 0, sizeof g_display.back16);
    g_display.displayApi = chosen;
    WriteProfileInt(nullptr, kMachineSection, "GDIAPI", chosen);
    return true;
}

void DeinitDisplay() {
    if (!g_display.started) return;
    g_display.started = false;
    g_display.displayApi = kDisplayApiNone;
    ReleaseDirectDraw();
    ReleaseVideoModeChange();
}

int DisplayApi() {
    return g_display.displayApi;
}

int GetDisplayColorCount() {
    const platform::DisplaySystem s = platform::ScreenDisplaySystem();
    // Deep screens count as 2^24 colours: the shift stays within an int.
    const int bits = std::clamp(s.planes, 0, 24) * std::clamp(s.bitsPerPixel, 0, 24);
    return 1 << std::min(bits, 24);
}

bool IsNonPaletteDisplay() {
    return SmoothingOn() || !HasPaletteDevice(platform::ScreenDisplaySystem());
}

int RunDisplaySpeedPasses() {
    if (!g_display.started) return kUnmeasuredPasses;
    const VirtualScreen& vs = GetVirtualScreen(0);
    int passes = 0;
    const uint32_t start = GetClockMs();
    do {
        SetAllStripBounds(0, 0, static_cast<int>(vs.height));
        ClearDirtyRects();
        CopyBuffersToVideo();
        ++passes;
    } while (GetClockMs() - start < kSpeedTestMs);
    return passes;
}

void SetDisplayPalette(const uint8_t* colours, int first, int last, int refreshTables) {
    first = std::max(first, 0);
    last = std::min(last, kColours - 1);
    for (int i = first; i <= last; ++i) {
        std::memcpy(g_display.logical[i], colours + 3 * i, 3);
        g_display.logical[i][3] = kEntryReserved;
    }
    if (first <= last)
        std::memcpy(g_display.palette + 3 * first, colours + 3 * first,
                    static_cast<size_t>(3 * (last - first + 1)));
    ++g_display.handOvers;
    uint8_t logical[kPaletteBytes];
    LogicalColours(logical);
    // The window's colours: the presenter's lookup follows the palette.
    platform::SetPresenterPalette(logical, first, last);
    if (refreshTables && SmoothingOn()) BuildSmoothingTables(logical);
    // Without a palette device the colours show only when painted again.
    if (IsNonPaletteDisplay()) RepaintWindow();
    // The script windows follow the palette change.
    PSWNDWIN_RealizePalettes();
}

void ReapplyDisplayPalette() {
    if (!g_display.started) return;
    uint8_t colours[kPaletteBytes];
    std::memcpy(colours, g_display.palette, sizeof colours);
    SetDisplayPalette(colours, 0, kColours - 1, 1);
}

namespace {

// CopyBuffersToVideo, with filledScreen's rectangles filled as
// UpdateBackBuffer fills them.
void CopyToVideo(int filledScreen, uint8_t colour) {
    // A palette that the frame handed over since the last copy shows from
    // this copy on.
    const uint8_t* colours = nullptr;
    int first = 0, last = 0;
    if (TakePaletteHandOver(&colours, &first, &last)) SetDisplayPalette(colours, first, last, 1);
    if (FirstVisibleStrip() != 0) DRISKERROR("Hi-res screen scroll not supported!");
    StripsToRects(0);
    StripsToRects(2);
    const int count = DirtyRectCount();
    if (count == 0) return;
    const BackBuffer back = CurrentBackBuffer();
    UpdateBackBuffer(back, filledScreen, colour);
    platform::PictureRect rects[kMaxDirtyRects];
    for (int i = 0; i < count; ++i) {
        const DirtyRect& r = DirtyRects()[i];
        rects[i] = platform::PictureRect{r.left, r.top, r.right, r.bottom};
    }
    if (back.pixels16)
        platform::PresentRects16(back.pixels16, rects, count, ZoomX(), ZoomY());
    else
        platform::PresentRects(back.pixels8, rects, count, ZoomX(), ZoomY());
}

}  // namespace

void CopyBuffersToVideo() {
    CopyToVideo(-1, 0);
}

bool CopyBuffersToVideoFilled(int screen, uint8_t colour) {
    // The smoothed picture is worked out from the screens' own pixels.
    if (SmoothingOn()) return false;
    CopyToVideo(screen, colour);
    return true;
}

void RefreshScreen() {
    ClearDirtyRects();
    const VirtualScreen& vs = GetVirtualScreen(0);
    RestoreBackgroundRect(0, 0, static_cast<int>(vs.width), static_cast<int>(vs.height));
    UpdatePalette();
    CopyBuffersToVideo();
}

void RepaintWindow() {
    int width = 0, height = 0;
    platform::ClientSize(&width, &height);
    platform::PaintRect(0, 0, width, height, ZoomX(), ZoomY());
}

void WriteWindowPictureOnRequest() {
    if (const char* path = std::getenv("BRELT_WINDOW_PICTURE"); path && *path)
        platform::WritePresentedPicture(path);
}

const uint8_t* LastDisplayPalette() {
    return g_display.palette;
}

int DisplayPaletteHandOvers() {
    return g_display.handOvers;
}

void ResetDisplay() {
    // Field by field: the record is too large for a temporary on the stack.
    std::memset(g_display.palette, 0, sizeof g_display.palette);
    std::memset(g_display.logical, 0, sizeof g_display.logical);
    std::memset(g_display.back, 0, sizeof g_display.back);
    std::memset(g_display.back16, 0, sizeof g_display.back16);
    g_display.handOvers = 0;
    g_display.started = false;
    g_display.displayApi = kDisplayApiNone;
    ResetDisplayModeSwitch();
    ResetScreenCopy();
    platform::ResetPresenter();
}
