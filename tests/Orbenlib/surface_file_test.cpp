// Pictures loaded into display surfaces: the width rounded up to whole
// 4-byte rows with the added columns 0, the picture's palette in the
// surface's, and nothing left allocated whatever fails.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Libs/Orbenlib/picture_file.h"
#include "Libs/Orbenlib/toolmem.h"
#include "testkit/picture_writers.h"
#include "testkit/test_env.h"

namespace {

// A PCX of width x height whose pixel (x, y) is never 0, with a palette
// whose entries differ from the surface's ramps.
struct PcxPicture {
    std::vector<uint8_t> pixels, palette;
    testkit::Bytes file;
};
PcxPicture MakePcx(int width, int height) {
    PcxPicture p;
    p.pixels.resize(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p.pixels[size_t(y) * width + x] = uint8_t(1 + (x * 7 + y * 3) % 255);
    p.palette.resize(768);
    for (int i = 0; i < 768; ++i) p.palette[i] = uint8_t(255 - i % 251);
    const int bytesPerLine = width + (width & 1);
    testkit::PcxHeader header;
    header.xmax = width - 1;
    header.ymax = height - 1;
    header.bytesPerLine = bytesPerLine;
    p.file = testkit::PcxFile(header, testkit::PcxRows(p.pixels, width, height, bytesPerLine), p.palette);
    return p;
}

class SurfaceFileTest : public testing::Test {
protected:
    void SetUp() override { dir_ = testkit::MakeTempDir("surface_file"); }
    void TearDown() override { EXPECT_EQ(TOOLMEM_LiveSources(), std::vector<std::string>{}); }
    std::string Write(const std::string& name, const testkit::Bytes& bytes) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }
    std::string dir_;
};

TEST_F(SurfaceFileTest, WidthRoundedUpWithZeroColumns) {
    struct Case {
        int width, height, surfaceWidth;
    };
    for (const Case& c : {Case{101, 5, 104}, Case{100, 3, 100}, Case{1, 2, 4}, Case{6, 4, 8}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const PcxPicture pic = MakePcx(c.width, c.height);
        DisplaySurface* s = LoadSurfaceFromFile(Write("p.pcx", pic.file).c_str(), 0);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->width, c.surfaceWidth);
        EXPECT_EQ(s->height, c.height);
        EXPECT_EQ(s->pixels.width, c.surfaceWidth);
        EXPECT_EQ(s->pixels.size, c.surfaceWidth * c.height);
        EXPECT_EQ(s->bits, s->pixels.pixels);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.surfaceWidth; ++x)
                ASSERT_EQ(s->bits[size_t(y) * c.surfaceWidth + x],
                          x < c.width ? pic.pixels[size_t(y) * c.width + x] : 0)
                    << x << ", " << y;
        // The real screen reserves nothing: the picture's palette is the
        // surface's, applied to its lookup.
        EXPECT_EQ(std::vector<uint8_t>(s->rgb, s->rgb + 768), pic.palette);
        uint32_t pixel = 0;
        GDIBM_ConvertRow(s, 0, 0, 1, &pixel);
        const uint8_t first = pic.pixels[0];
        EXPECT_EQ(pixel, s->lookup[first]);
        EXPECT_EQ(pixel & 0xFFFFFFu, uint32_t(pic.palette[3 * first]) |
                                         uint32_t(pic.palette[3 * first + 1]) << 8 |
                                         uint32_t(pic.palette[3 * first + 2]) << 16);
        GDIBM_FreeSurface(s);
    }
}

TEST_F(SurfaceFileTest, NoneWhenThePictureOrTheSurfaceFails) {
    EXPECT_EQ(LoadSurfaceFromFile((dir_ + "/missing.pcx").c_str(), 0), nullptr);
    EXPECT_EQ(LoadSurfaceFromFile(Write("p.bmp", MakePcx(4, 4).file).c_str(), 0), nullptr);
    // Every allocation of the load failing in turn: whatever the loader
    // makes of its own failures, nothing is left behind. The surface's two
    // allocations come last (the picture is freed after them), and either
    // failing gives none.
    const std::string path = Write("p.pcx", MakePcx(33, 9).file);
    std::vector<bool> loaded;
    for (int n = 1;; ++n) {
        TOOLMEM_FailAfter(n);
        DisplaySurface* s = LoadSurfaceFromFile(path.c_str(), 0);
        const bool failed = !TOOLMEM_FailPending();
        TOOLMEM_FailAfter(0);
        ASSERT_TRUE(failed || s) << "allocation " << n;
        GDIBM_FreeSurface(s);
        EXPECT_EQ(TOOLMEM_LiveSources(), std::vector<std::string>{}) << "allocation " << n;
        if (!failed) break;
        loaded.push_back(s != nullptr);
    }
    ASSERT_GE(loaded.size(), 2u);
    EXPECT_FALSE(loaded[loaded.size() - 1]) << "the surface's pixels";
    EXPECT_FALSE(loaded[loaded.size() - 2]) << "the surface's record";
}

}  // namespace
