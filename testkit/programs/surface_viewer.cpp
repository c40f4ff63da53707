// Shows a picture file in a bitmap window, in an FLTK window of its own, for
// the tests under a real display.
//   surface_viewer PICTURE [EXTRA_WIDTH]   the window as wide as the surface
//                                          plus EXTRA_WIDTH, as high as it
//   surface_viewer --empty WIDTH HEIGHT    a bitmap window without a surface
// Once the window is drawn it writes "window <X11 id>" on a line of its own.
// Then it reads lines from its input:
//   palette FILE   sets the surface's palette from FILE (768 bytes of red,
//                  green, blue) and applies it; writes "palette" once the
//                  window has been drawn again
// and ends at the end of its input.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Libs/Orbenlib/bitmap_window.h"
#include "Libs/Orbenlib/picture_file.h"
#include "platform/fltk_dialog.h"

namespace {

struct Viewer {
    Fl_Window* window = nullptr;
    BitmapWnd* bitmap = nullptr;
    std::string pending;  // input not yet ended by a newline
    bool done = false;
};

// Draws what is damaged now and waits until the server has done it, so that
// a screenshot taken after the answer shows it.
void DrawNow() {
    Fl::flush();
    XSync(fl_display, False);
}

void RunCommand(Viewer& v, const std::string& line) {
    if (line.rfind("palette ", 0) == 0) {
        std::ifstream in(line.substr(8), std::ios::binary);
        const std::vector<char> rgb{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        DisplaySurface* surface = GetBitmapWndSurface(v.bitmap);
        if (surface && rgb.size() == 768)
            GDIBM_SetPalette(surface, reinterpret_cast<const uint8_t*>(rgb.data()), 1);
        DrawNow();
        std::printf("palette\n");
    } else {
        std::printf("unknown command\n");
    }
    std::fflush(stdout);
}

void ReadInput(int fd, void* data) {
    auto& v = *static_cast<Viewer*>(data);
    char buffer[512];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) {
        Fl::remove_fd(fd);
        v.done = true;
        return;
    }
    v.pending.append(buffer, size_t(n));
    for (size_t end; (end = v.pending.find('\n')) != std::string::npos;) {
        const std::string line = v.pending.substr(0, end);
        v.pending.erase(0, end + 1);
        RunCommand(v, line);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool empty = argc == 4 && std::strcmp(argv[1], "--empty") == 0;
    if (!empty && (argc < 2 || argc > 3)) {
        std::fprintf(stderr, "usage: surface_viewer PICTURE [EXTRA_WIDTH] | --empty WIDTH HEIGHT\n");
        return 2;
    }
    if (!platform::OpenFltkDisplay()) {
        std::fprintf(stderr, "surface_viewer: no display\n");
        return 1;
    }
    DisplaySurface* surface = nullptr;
    int width, height;
    if (empty) {
        width = std::atoi(argv[2]);
        height = std::atoi(argv[3]);
    } else {
        surface = LoadSurfaceFromFile(argv[1], 0);
        if (!surface) {
            std::fprintf(stderr, "surface_viewer: cannot load %s\n", argv[1]);
            return 1;
        }
        width = surface->width + (argc == 3 ? std::atoi(argv[2]) : 0);
        height = surface->height;
    }
    Viewer v;
    v.window = new Fl_Window(width, height, "surface_viewer");
    v.window->box(FL_NO_BOX);
    v.bitmap = new BitmapWnd(0, 0, width, height);
    v.window->end();
    v.window->show();
    // FLTK draws nothing into a window until the server's first Expose for
    // it has been handled (a redraw before then is put off until that event),
    // so wait for that before drawing and saying the window is there.
    v.window->wait_for_expose();
    if (surface) SetBitmapWndSurface(v.bitmap, surface, 1);
    v.window->redraw();
    DrawNow();
    std::printf("window %lu\n", static_cast<unsigned long>(fl_xid(v.window)));
    std::fflush(stdout);
    Fl::add_fd(STDIN_FILENO, FL_READ, ReadInput, &v);
    while (!v.done && Fl::wait(1.0) >= 0) {
    }
    // The window frees the surface it owns.
    delete v.window;
    return 0;
}
