// The start of the start menu as its user sees it: from starting `launcher`
// on a disc whose Startup screen is a 640 x 480 PCX to its window showing the
// picture, found by polling the window's pixels on the X server. Beside it,
// a bare FLTK program (bench/programs/bare_window.cpp) that reads the same
// picture as RGB triples, opens a window of the same size and draws it with
// one fl_draw_image, started and timed the same way; the start menu's
// "vs_bare" counter is its time over the bare window's. Run on an X display
// (xvfb-run); the start menu's sound goes to SDL's dummy audio driver.
//
// The registration program is measured the same way on its own disc: from
// starting `register` to the first paint of its licence dialog (the dialog
// mapped with its texts drawn), over the same bare window; and the installer
// `Vantel` with its switch "-a" on an installer disc, to the first paint of
// its install dialog.
#include <benchmark/benchmark.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/target.h"
#include "platform/process.h"
#include "testkit/launcher_disc.h"
#include "testkit/installer_disc.h"
#include "testkit/register_disc.h"
#include "testkit/test_env.h"

// Xlib last: its macros clash with names of other headers.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr auto kLimit = std::chrono::seconds(30);
constexpr auto kEndLimit = std::chrono::seconds(5);
// Each program's start may take at most this many times the bare window's.
constexpr double kTargetVsBare = 1.5;

// The picture as RGB rows, as the bare window draws it.
std::vector<unsigned char> PictureRgb() {
    const testkit::Bytes palette = testkit::MenuPalette(0);
    std::vector<unsigned char> rgb(size_t{kWidth} * kHeight * 3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t c = testkit::MenuColourAt(x, y, 0);
            std::memcpy(&rgb[(size_t{static_cast<size_t>(y)} * kWidth + x) * 3], &palette[3 * c], 3);
        }
    return rgb;
}

std::string TitleOf(Display* display, Window window) {
    char* name = nullptr;
    std::string title = XFetchName(display, window, &name) && name ? name : "";
    if (name) XFree(name);
    return title;
}

// Whether a mapped top-level window of that title shows the picture (every
// 8th pixel each way compared).
bool ShowsPicture(Display* display, const std::string& title) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    bool shown = false;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return false;
    const testkit::Bytes palette = testkit::MenuPalette(0);
    for (unsigned i = 0; i < count && !shown; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display, children[i], &a) || a.map_state != IsViewable || a.width != kWidth ||
            a.height != kHeight || TitleOf(display, children[i]) != title)
            continue;
        XImage* image = XGetImage(display, children[i], 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
        if (!image) continue;
        shown = true;
        for (int y = 0; y < kHeight && shown; y += 8)
            for (int x = 0; x < kWidth && shown; x += 8) {
                const unsigned long p = XGetPixel(image, x, y);
                const uint8_t* want = &palette[3 * testkit::MenuColourAt(x, y, 0)];
                shown = ((p >> 16) & 0xFF) == want[0] && ((p >> 8) & 0xFF) == want[1] && (p & 0xFF) == want[2];
            }
        XDestroyImage(image);
    }
    if (children) XFree(children);
    return shown;
}

// Starts the program, waits until shown(display, title), then ends it
// (SIGTERM) and waits for it; the seconds to that moment, or -1.
double TimeToWindow(Display* display, const std::vector<std::string>& args, const std::string& folder,
                    const std::string& title, bool (*shown)(Display*, const std::string&)) {
    const auto start = std::chrono::steady_clock::now();
    const int pid = platform::SpawnProgram(args, folder);
    if (pid <= 0) return -1;
    double seconds = -1;
    while (std::chrono::steady_clock::now() - start < kLimit) {
        if (shown(display, title)) {
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // An orderly end first; a program that does not end on it is killed.
    ::kill(pid, SIGTERM);
    int status = 0;
    const auto ending = std::chrono::steady_clock::now();
    while (!platform::ChildEnded(pid, &status)) {
        if (std::chrono::steady_clock::now() - ending > kEndLimit) ::kill(pid, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return seconds;
}

constexpr char kLicenceTitle[] = "Licence";

// Whether a mapped top-level window of that title has drawn its texts: more
// than a few pixels darker than mid-grey on its light background.
bool ShowsText(Display* display, const std::string& title) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    bool shown = false;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return false;
    for (unsigned i = 0; i < count && !shown; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display, children[i], &a) || a.map_state != IsViewable ||
            TitleOf(display, children[i]) != title)
            continue;
        XImage* image = XGetImage(display, children[i], 0, 0, a.width, a.height, AllPlanes, ZPixmap);
        if (!image) continue;
        int dark = 0;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                dark += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 100;
            }
        shown = dark > 20;
        XDestroyImage(image);
    }
    if (children) XFree(children);
    return shown;
}

struct Setup {
    Display* display = nullptr;
    std::string disc;
    std::string registerProgram;  // the link to register on its own disc
    std::string vantelDisc;       // the installer's disc
    std::string vantelTitle;      // its install dialog's advanced title
    std::string bareProgram;
    std::string picture;  // the RGB triples the bare program shows
    double bareSeconds = 0;
};

Setup& Shared() {
    static Setup setup = [] {
        Setup s;
        s.display = XOpenDisplay(nullptr);
        const std::string root = testkit::MakeTempDir("frontend_startup");
        s.disc = root + "/disc";
        setenv("BRELT_WINDIR", (root + "/windows").c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::filesystem::create_directories(root + "/windows");
        testkit::LauncherDisc disc;
        disc.menuProgram = BRELT_LAUNCHER;
        disc.options = "[Startup]\nBitmap=menu.pcx\nCaption=Menu\nHotspot1=0, 0, 100, 100, 1\nAction1=QUIT\n";
        disc.files = {{"menu.pcx", testkit::MenuPcx(kWidth, kHeight, 0)}};
        testkit::WriteLauncherDisc(s.disc, disc);
        testkit::RegisterDiscSpec reg;
        reg.registerProgram = BRELT_REGISTER;
        reg.options = {{"LicenseTitle", kLicenceTitle}};
        s.registerProgram = testkit::WriteRegisterDisc(root + "/register", reg).program;
        const testkit::InstallerDisc installer = testkit::StandardInstallerDisc(BRELT_VANTEL, "", 1 << 20);
        s.vantelDisc = root + "/installer";
        s.vantelTitle = installer.advancedTitle;
        testkit::WriteInstallerDisc(s.vantelDisc, installer);
        s.bareProgram = BRELT_BARE_WINDOW;
        s.picture = root + "/picture.rgb";
        const std::vector<unsigned char> rgb = PictureRgb();
        if (FILE* f = std::fopen(s.picture.c_str(), "wb")) {
            std::fwrite(rgb.data(), 1, rgb.size(), f);
            std::fclose(f);
        }
        return s;
    }();
    return setup;
}

enum class Program { kBare, kLauncher, kRegister, kVantel };

void Measure(benchmark::State& state, Program program) {
    Setup& s = Shared();
    if (!s.display) {
        state.SkipWithError("no X display");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        const double seconds =
            program == Program::kLauncher ? TimeToWindow(s.display, {s.disc + "/sample.exe"}, s.disc, "Menu", ShowsPicture)
            : program == Program::kRegister
                ? TimeToWindow(s.display, {s.registerProgram}, "", kLicenceTitle, ShowsText)
            : program == Program::kVantel
                ? TimeToWindow(s.display, {s.vantelDisc + "/sample.exe", "-a"}, s.vantelDisc, s.vantelTitle, ShowsText)
                : TimeToWindow(s.display, {s.bareProgram, s.picture}, "", "bare", ShowsPicture);
        if (seconds < 0) {
            state.SkipWithError("the window did not show");
            return;
        }
        state.SetIterationTime(seconds);
        total += seconds;
    }
    const double mean = total / static_cast<double>(state.iterations());
    if (program == Program::kBare)
        s.bareSeconds = mean;
    else if (s.bareSeconds > 0)
        benchkit::ReportTarget(state, "vs_bare", mean / s.bareSeconds, kTargetVsBare);
}

void BM_BareFltkWindow(benchmark::State& state) {
    Measure(state, Program::kBare);
}
void BM_LauncherStartup(benchmark::State& state) {
    Measure(state, Program::kLauncher);
}
void BM_RegisterStartup(benchmark::State& state) {
    Measure(state, Program::kRegister);
}
void BM_VantelStartup(benchmark::State& state) {
    Measure(state, Program::kVantel);
}
BENCHMARK(BM_BareFltkWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LauncherStartup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_RegisterStartup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_VantelStartup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
