// Under a real X display: pictures made by the netpbm tools shown in a
// bitmap window by surface_viewer, read back from the server pixel by pixel
// (a screenshot of each is kept).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Libs/Orbenlib/picture_file.h"
#include "testkit/test_env.h"
#include "tests/gui/x11_screenshot.h"

namespace {

// surface_viewer as a child: its input and output on pipes.
class ViewerProcess {
public:
    explicit ViewerProcess(const std::vector<std::string>& args) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            close(in[0]);
            close(in[1]);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv{const_cast<char*>(BRELT_SURFACE_VIEWER)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(BRELT_SURFACE_VIEWER, argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        toChild_ = in[1];
        fromChild_ = out[0];
    }
    ~ViewerProcess() {
        if (toChild_ >= 0) close(toChild_);
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        if (fromChild_ >= 0) close(fromChild_);
    }
    // Ends the viewer's input; its exit status.
    int Finish() {
        close(toChild_);
        toChild_ = -1;
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void Send(const std::string& line) {
        const std::string text = line + "\n";
        ASSERT_EQ(write(toChild_, text.data(), text.size()), ssize_t(text.size()));
    }
    // The next line the viewer writes; empty when none comes in time.
    std::string ReadLine() {
        const auto end = std::chrono::steady_clock::now() + guitest::kPatience;
        for (;;) {
            if (const size_t nl = buffered_.find('\n'); nl != std::string::npos) {
                std::string line = buffered_.substr(0, nl);
                buffered_.erase(0, nl + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return {};
            pollfd p{fromChild_, POLLIN, 0};
            if (poll(&p, 1, int(left.count())) <= 0) return {};
            char chunk[256];
            const ssize_t n = read(fromChild_, chunk, sizeof chunk);
            if (n <= 0) return {};
            buffered_.append(chunk, size_t(n));
        }
    }
    // The X11 window the viewer reports once it has drawn it; 0 when none.
    unsigned long Window() {
        const std::string line = ReadLine();
        return line.rfind("window ", 0) == 0 ? std::stoul(line.substr(7)) : 0;
    }

private:
    pid_t pid_ = -1;
    int toChild_ = -1, fromChild_ = -1;
    std::string buffered_;
};

// The window's pixels, checked against colourAt (an index into palette);
// the screenshot is kept as an artefact.
struct Shot {
    int width = 0, height = 0, differing = -1;
};
Shot Check(unsigned long window, const std::string& artefact, const std::vector<uint8_t>& palette,
           const std::function<int(int, int)>& colourAt) {
    Shot shot;
    Display* display = guitest::OpenTestDisplay();
    if (!display) return shot;
    if (XImage* image = guitest::ReadWindow(display, window, shot.width, shot.height)) {
        guitest::WriteScreenshot(image, shot.width, shot.height, guitest::ArtefactPath(artefact));
        shot.differing = guitest::DifferingPixels(image, shot.width, shot.height, 1, palette, colourAt);
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return shot;
}

constexpr int kWhite = 256;  // the index of white in the palettes below

// 256 colours, then white.
std::vector<uint8_t> WithWhite(std::vector<uint8_t> palette) {
    palette.resize(768);
    palette.insert(palette.end(), {255, 255, 255});
    return palette;
}

class SurfaceViewerTest : public testing::Test {
protected:
    void SetUp() override { dir_ = testkit::MakeTempDir("surface_viewer"); }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    std::string dir_;
};

TEST_F(SurfaceViewerTest, ToolMadePcxThroughItsPaletteWhiteBeyond) {
    // A picture of 101 x 37 in 150 colours, written as PPM and converted by
    // the tools; its colours are the test's own, whatever order the tool
    // gives the file's palette.
    constexpr int kW = 101, kH = 37, kExtra = 40, kSurfaceW = 104;
    std::vector<uint8_t> colours(768);
    for (int i = 0; i < 150; ++i) {
        colours[3 * i] = uint8_t(i * 37);
        colours[3 * i + 1] = uint8_t(255 - i);
        colours[3 * i + 2] = uint8_t(i * 11 + 3);
    }
    std::vector<int> index(size_t(kW) * kH);
    std::mt19937 random(85);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) index[size_t(y) * kW + x] = y < 10 ? x % 150 : int(random() % 150);
    {
        std::ofstream ppm(Path("p.ppm"), std::ios::binary);
        ppm << "P6\n" << kW << " " << kH << "\n255\n";
        for (int i : index) ppm.write(reinterpret_cast<const char*>(&colours[3 * i]), 3);
    }
    const std::string pcx = Path("p.pcx");
    ASSERT_EQ(std::system(("ppmtopcx -8bit " + Path("p.ppm") + " >" + pcx + " 2>/dev/null").c_str()), 0);
    // The surface's indices, for what a new palette must show; columns 101
    // to 103 of the surface are index 0.
    RawPicture* picture = LoadPictureFile(pcx.c_str());
    ASSERT_NE(picture, nullptr);
    std::vector<uint8_t> fileColours(picture->palette->rgb, picture->palette->rgb + 768);

    ViewerProcess viewer({pcx, std::to_string(kExtra)});
    const unsigned long window = viewer.Window();
    ASSERT_NE(window, 0u);
    std::vector<uint8_t> expected = WithWhite(colours);
    expected.insert(expected.end(), fileColours.begin(), fileColours.begin() + 3);  // entry 257: file's 0
    Shot shot = Check(window, "surface_viewer_picture.bmp", expected, [&](int x, int y) {
        return x < kW ? index[size_t(y) * kW + x] : x < kSurfaceW ? 257 : kWhite;
    });
    EXPECT_EQ(shot.width, kSurfaceW + kExtra);
    EXPECT_EQ(shot.height, kH);
    EXPECT_EQ(shot.differing, 0);

    // A new palette, applied: the next screenshot shows it.
    std::vector<uint8_t> fresh(768);
    for (int i = 0; i < 256; ++i) {
        fresh[3 * i] = uint8_t(255 - i);
        fresh[3 * i + 1] = uint8_t(i / 2);
        fresh[3 * i + 2] = uint8_t(77 + i % 5);
    }
    std::ofstream(Path("fresh.pal"), std::ios::binary)
        .write(reinterpret_cast<const char*>(fresh.data()), 768);
    viewer.Send("palette " + Path("fresh.pal"));
    ASSERT_EQ(viewer.ReadLine(), "palette");
    shot = Check(window, "surface_viewer_new_palette.bmp", WithWhite(fresh), [&](int x, int y) {
        return x < kW ? picture->bitmap->pixels[size_t(y) * kW + x] : x < kSurfaceW ? 0 : kWhite;
    });
    EXPECT_EQ(shot.differing, 0);
    EXPECT_EQ(viewer.Finish(), 0);
    RAWPICT_Free(picture);
}

TEST_F(SurfaceViewerTest, WindowWithoutSurfaceIsWhite) {
    ViewerProcess viewer({"--empty", "120", "50"});
    const unsigned long window = viewer.Window();
    ASSERT_NE(window, 0u);
    const Shot shot =
        Check(window, "surface_viewer_empty.bmp", WithWhite({}), [](int, int) { return kWhite; });
    EXPECT_EQ(shot.width, 120);
    EXPECT_EQ(shot.height, 50);
    EXPECT_EQ(shot.differing, 0);
    EXPECT_EQ(viewer.Finish(), 0);
}

}  // namespace
