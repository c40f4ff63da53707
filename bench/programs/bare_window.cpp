// The reference of the start menu's start benchmark: a bare FLTK program
// that reads a 640 x 480 picture of RGB triples from the file named by its
// argument and shows it in a window titled "bare" with one fl_draw_image.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <cstdio>
#include <vector>

namespace {

constexpr int kWidth = 640, kHeight = 480;

class BareWindow : public Fl_Window {
public:
    explicit BareWindow(std::vector<unsigned char> rgb) : Fl_Window(kWidth, kHeight, "bare"), rgb_(std::move(rgb)) {}
    void draw() override { fl_draw_image(rgb_.data(), 0, 0, kWidth, kHeight, 3); }

private:
    std::vector<unsigned char> rgb_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::vector<unsigned char> rgb(size_t{kWidth} * kHeight * 3);
    FILE* f = std::fopen(argv[1], "rb");
    if (!f) return 1;
    const size_t got = std::fread(rgb.data(), 1, rgb.size(), f);
    std::fclose(f);
    if (got != rgb.size()) return 1;
    BareWindow window(std::move(rgb));
    window.show();
    return Fl::run();
}
