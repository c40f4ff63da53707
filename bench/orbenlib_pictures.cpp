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
// The targets: at most 20, 70 and 60 references.
// The tools order a palette by colour value; the colours are chosen so that
// that order is the intended index order.
//
// A menu-art PCX loaded into a display surface (LoadSurfaceFromFile), timed
// beside a reference in the same run that makes the same allocations and
// copy: PCXLOADR_Load of the file, RAWBITM_New of the surface's size,
// RAWBITM_Blit of the picture into it and the picture freed (the counter
// "vs_reference": the surface's time in references; the target is 1.2 at
// most). What the surface adds is its palette.
//
// Beside them, the draw of a 640 x 480 run-length state (the literal-heavy
// dithered picture of wiz_image.cpp) from an image file in memory into an
// existing 640 x 480 bitmap through WIZIMAGE_DrawState, timed beside the
// engine's DrawWizRle of the same rows into a buffer of that size in the
// same run (the counter "vs_engine": the library's time in engine draws;
// the target is 1.2 at most). Both use the same row decoders; what differs is
// block finding, clipping and the row loop. Nothing is allocated in either.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Libs/Orbenlib/display_surface.h"
#include "Libs/Orbenlib/pcx_loader.h"
#include "Libs/Orbenlib/picture_file.h"
#include "Libs/Orbenlib/wiz_image_file.h"
#include "bench/frame_copy_timer.h"
#include "bench/target.h"
#include "gfx/rle_rows.h"
#include "testkit/wiz_builder.h"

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

void BM_Load(benchmark::State& state, int ditherColours, const char* command, const char* name, double target) {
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
    benchkit::ReportTarget(state, "references", state.counters["references"], target);
    std::filesystem::remove_all(dir);
}

void BM_SurfaceVersusReference(benchmark::State& state) {
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("orbenlib_surface_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    const std::string path = Convert(dir, MenuPicture(192), "ppmtopcx -8bit", "menu.pcx");
    DisplaySurface* check = path.empty() ? nullptr : LoadSurfaceFromFile(path.c_str(), 0);
    if (!check) {
        state.SkipWithError("the picture did not convert or load (netpbm installed?)");
        std::filesystem::remove_all(dir);
        return;
    }
    GDIBM_FreeSurface(check);
    DisplaySurface* surface = nullptr;
    RawBitmap* bitmap = nullptr;
    benchkit::TimeBeside(
        state, "vs_reference", "reference_us", [&] { surface = LoadSurfaceFromFile(path.c_str(), 0); },
        [&] {
            RawPicture* pic = PCXLOADR_Load(path.c_str());
            bitmap = RAWBITM_New(pic->bitmap->width, pic->bitmap->height);
            RAWBITM_Blit(bitmap, 0, 0, pic->bitmap);
            RAWPICT_Free(pic);
            benchmark::DoNotOptimize(bitmap->pixels);
        },
        [&] {
            GDIBM_FreeSurface(surface);
            RAWBITM_Free(bitmap);
            surface = nullptr;
            bitmap = nullptr;
        });
    benchkit::ReportTarget(state, "vs_reference", state.counters["vs_reference"], 1.2);
    std::filesystem::remove_all(dir);
}

// The literal-heavy picture of wiz_image.cpp: neighbours differ, now and
// then a short stretch of one colour or a transparent pixel (colour 5).
std::vector<uint8_t> LiteralHeavyPicture() {
    std::mt19937 rng(1);
    std::vector<uint8_t> p(size_t(kWidth) * kHeight);
    for (size_t i = 0; i < p.size();) {
        const uint32_t r = rng();
        const int n = r % 40 == 0 ? 3 + static_cast<int>((r >> 8) % 4) : 1;
        const uint8_t c = (r >> 12) % 200 == 0 ? 5 : uint8_t(16 + (r >> 16) % 200);
        for (int k = 0; k < n && i < p.size(); ++k) p[i++] = c;
    }
    return p;
}

void BM_WizDrawStateVersusEngine(benchmark::State& state) {
    const std::vector<uint8_t> picture = LiteralHeavyPicture();
    testkit::Bytes file = testkit::MakeWizFileImage({testkit::RleWizState(picture, kWidth, kHeight, 5)});
    const WizImageFile wiz{int32_t(file.size()), file.data()};
    // The rows as the engine's draw takes them: the WIZD payload.
    const testkit::Bytes rows = testkit::RleWizState(picture, kWidth, kHeight, 5).data;
    const RleCodes codes{rows.data(), rows.data() + rows.size()};
    RawBitmap* target = RAWBITM_New(kWidth, kHeight);
    RAWBITM_Fill(target, 1);
    std::vector<uint8_t> screen(size_t(kWidth) * kHeight, 1);
    TOOLRECT clip;
    TOOLRECT_FromSize(&clip, kWidth, kHeight);
    benchkit::TimeBeside(
        state, "vs_engine", "engine_us",
        [&] { WIZIMAGE_DrawState(target, &wiz, 0, 0, 0, &clip, 0, nullptr, 0); },
        [&] {
            DrawWizRle(screen.data(), codes, kWidth, kHeight, 0, 0, kWidth, kHeight, nullptr, 0, nullptr,
                       nullptr);
        },
        [] {});
    benchkit::ReportTarget(state, "vs_engine", state.counters["vs_engine"], 1.2);
    if (!std::equal(screen.begin(), screen.end(), target->pixels))
        state.SkipWithError("the two draws differ");
    RAWBITM_Free(target);
}

BENCHMARK(BM_WizDrawStateVersusEngine)->UseManualTime();
BENCHMARK(BM_SurfaceVersusReference)->UseManualTime();

BENCHMARK_CAPTURE(BM_Load, pcx_menu_art, 192, "ppmtopcx -8bit", "menu.pcx", 20)->UseManualTime();
BENCHMARK_CAPTURE(BM_Load, pcx_dither_whole_palette, 256, "ppmtopcx -8bit", "menu.pcx", 70)->UseManualTime();
BENCHMARK_CAPTURE(BM_Load, ilbm_8_planes_byterun1, 256, "ppmtoilbm -fixplanes 8", "menu.lbm", 60)
    ->UseManualTime();

}  // namespace
