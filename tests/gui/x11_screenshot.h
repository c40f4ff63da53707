// Screenshots of X11 windows, kept by the GUI tests as artefacts in the build
// folder (BRELT_ARTEFACT_DIR).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/gui/patience.h"

// Xlib last: its macros (None, Status, ...) clash with names of other headers.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace guitest {

// A connection to the tests' X server. The virtual server starts over when
// its last client leaves and refuses connections while it does, so a test
// that comes right after such a moment tries again for a while.
inline Display* OpenTestDisplay() {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
        if (Display* display = XOpenDisplay(nullptr)) return display;
        if (std::getenv("DISPLAY") == nullptr || std::chrono::steady_clock::now() >= end) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Runs open (a window system's or toolkit's own connecting) while a test
// connection keeps the server from starting over under it; open's answer.
template <typename Open>
bool OpenWhileConnected(Open&& open) {
    Display* hold = OpenTestDisplay();
    const bool opened = open();
    if (hold) XCloseDisplay(hold);
    return opened;
}

// Waits until the window is mapped and viewable on the server, calling pump
// meanwhile (a window system that has to read its events to show the
// window does so there); whether it is.
inline bool WaitUntilViewable(Display* display, Window window, const std::function<void()>& pump) {
    for (auto end = std::chrono::steady_clock::now() + kPatience;;) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable)
            return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Pixels of the image's width x height area, every step-th in each
// direction, whose colour is not palette entry colourAt(x, y) (256 RGB
// triples).
inline int DifferingPixels(XImage* image, int width, int height, int step,
                           const std::vector<uint8_t>& palette,
                           const std::function<int(int, int)>& colourAt) {
    int differing = 0;
    for (int y = 0; y < height; y += step)
        for (int x = 0; x < width; x += step) {
            const unsigned long p = XGetPixel(image, x, y);
            const int want = colourAt(x, y);
            if (int((p >> 16) & 0xFF) != palette[3 * want] || int((p >> 8) & 0xFF) != palette[3 * want + 1] ||
                int(p & 0xFF) != palette[3 * want + 2])
                ++differing;
        }
    return differing;
}

// The window's picture, its size in width and height; none when the window
// cannot be read.
inline XImage* ReadWindow(Display* display, Window window, int& width, int& height) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return nullptr;
    width = attributes.width;
    height = attributes.height;
    return XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                     AllPlanes, ZPixmap);
}

// Where the artefacts go.
inline std::string ArtefactPath(const std::string& name) {
    const char* dir = std::getenv("BRELT_ARTEFACT_DIR");
    return std::string(dir ? dir : ".") + "/" + name;
}

// A 24-bit BMP of the image, rows bottom-up.
inline void WriteScreenshot(XImage* image, int width, int height, const std::string& path) {
    const int rowBytes = (3 * width + 3) & ~3;
    std::vector<uint8_t> out(54 + static_cast<size_t>(rowBytes) * height, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, static_cast<uint32_t>(out.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    out[26] = 1;
    out[28] = 24;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            uint8_t* d = &out[54 + static_cast<size_t>(height - 1 - y) * rowBytes + 3 * x];
            d[0] = static_cast<uint8_t>(p & 0xFF);
            d[1] = static_cast<uint8_t>((p >> 8) & 0xFF);
            d[2] = static_cast<uint8_t>((p >> 16) & 0xFF);
        }
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(out.data(), 1, out.size(), f);
        std::fclose(f);
    }
}

// Writes the window's contents as an artefact; answers the number of
// distinct colours seen (0 when the window could not be read).
inline int SaveWindowScreenshot(unsigned long window, const std::string& name) {
    Display* display = OpenTestDisplay();
    if (!display) return 0;
    XWindowAttributes attributes;
    int colours = 0;
    if (XGetWindowAttributes(display, window, &attributes)) {
        XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        if (image) {
            WriteScreenshot(image, attributes.width, attributes.height, ArtefactPath(name));
            std::vector<unsigned long> seen;
            for (int y = 0; y < attributes.height && seen.size() < 16; y += 3)
                for (int x = 0; x < attributes.width && seen.size() < 16; x += 3) {
                    const unsigned long p = XGetPixel(image, x, y);
                    bool known = false;
                    for (unsigned long s : seen) known = known || s == p;
                    if (!known) seen.push_back(p);
                }
            colours = static_cast<int>(seen.size());
            XDestroyImage(image);
        }
    }
    XCloseDisplay(display);
    return colours;
}

}  // namespace guitest
