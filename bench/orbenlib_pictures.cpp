// Loading the front ends' pictures: a 640 x 480 menu-like picture (flat
// bands, a gradient, a dithered quarter), written as PPM and converted by the
// netpbm tools, loaded through LoadPictureFile from a file in the page cache.
// Each load is timed beside a memcpy of the 307,200 decoded bytes in the
// same run (the counter "references": the load's time in references):
// - PCX of menu art, the dithered quarter in colours below 192 (one byte a
//   pixel there);
// - PCX with the dithered quarter over the whole palette (every fourth pixel
//   a 2-byte code);
// - ILBM of 8 planes with ByteRun1.
// The tools order a palette by colour value; the colours are chosen so that
// that order is the intended index order.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Libs/Orbenlib/picture_file.h"
#include "bench/frame_copy_timer.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

// Index i is red i, so that the tools' order by colour value is i's order.
void PutColour(std::vector<uint8_t>& ppm, int i) {
    ppm.insert(ppm.end(), {uint8_t(i), uint8_t((i * 7) & 255), uint8_t((i * 13) & 255)});
}

std::string MenuPicture(int ditherColours) {
    std::string head = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    std::vector<uint8_t> ppm(head.begin(), head.end());
    std::mt19937 random(7);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            int i;
            if (x >= kWidth / 2 && y >= kHeight / 2)
                i = int(random() % unsigned(ditherColours));  // the dithered quarter
            else if (y < 160)
                i = 10 + y / 20;  // flat bands
            else if (y < 320)
                i = 32 + x * 128 / kWidth;  // a gradient
            else
                i = 3;  // the background
            PutColour(ppm, i);
        }
    return std::string(ppm.begin(), ppm.end());
}

// Converts the picture with command into dir/name; empty when the tool fails.
std::string Convert(const std::string& dir, const std::string& ppm, const std::string& command,
                    const std::string& name) {
    const std::string in = dir + "/menu.ppm", out = dir + "/" + name;
    std::ofstream(in, std::ios::binary) << ppm;
    const std::string line = command + " " + in + " >" + out + " 2>/dev/null";
    return std::system(line.c_str()) == 0 ? out : std::string();
}

void BM_Load(benchmark::State& state, int ditherColours, const char* command, const char* name) {
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("orbenlib_pictures_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    const std::string path = Convert(dir, MenuPicture(ditherColours), command, name);
    RawPicture* check = path.empty() ? nullptr : LoadPictureFile(path.c_str());
    if (!check) {
        state.SkipWithError("the picture did not convert or load (netpbm installed?)");
        std::filesystem::remove_all(dir);
        return;
    }
    RAWPICT_Free(check);
    std::vector<uint8_t> copy(size_t(kWidth) * kHeight), source(size_t(kWidth) * kHeight, 5);
    RawPicture* pic = nullptr;
    benchkit::TimeBeside(
        state, "references", "memcpy_us", [&] { pic = LoadPictureFile(path.c_str()); },
        [&] {
            std::memcpy(copy.data(), source.data(), copy.size());
            benchmark::DoNotOptimize(copy.data());
        },
        [&] {
            RAWPICT_Free(pic);
            pic = nullptr;
        });
    std::filesystem::remove_all(dir);
}

BENCHMARK_CAPTURE(BM_Load, pcx_menu_art, 192, "ppmtopcx -8bit", "menu.pcx")->UseManualTime();
BENCHMARK_CAPTURE(BM_Load, pcx_dither_whole_palette, 256, "ppmtopcx -8bit", "menu.pcx")->UseManualTime();
BENCHMARK_CAPTURE(BM_Load, ilbm_8_planes_byterun1, 256, "ppmtoilbm -fixplanes 8", "menu.lbm")->UseManualTime();

}  // namespace
