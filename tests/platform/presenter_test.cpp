#include "platform/presenter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/lookup_row.h"
#include "platform/zoom_row.h"
#include "testkit/test_env.h"

namespace {

TEST(PresenterTest, PaintAreasSnapOutToWholeZoomedPixels) {
    struct Case {
        int in[4], zoomX, zoomY, ox, oy, out[4];
    } cases[] = {
        {{1, 1, 3, 3}, 2, 2, 0, 0, {0, 0, 4, 4}},
        {{0, 0, 640, 480}, 1, 1, 0, 0, {0, 0, 640, 480}},
        {{10, 10, 11, 11}, 3, 2, 5, 1, {8, 9, 11, 11}},
        {{0, 0, 2, 2}, 3, 3, 5, 5, {-1, -1, 2, 2}},  // borders left of the picture
    };
    for (const Case& c : cases) {
        int l = c.in[0], t = c.in[1], r = c.in[2], b = c.in[3];
        platform::SnapToZoom(&l, &t, &r, &b, c.zoomX, c.zoomY, c.ox, c.oy);
        EXPECT_EQ((std::vector<int>{l, t, r, b}), (std::vector<int>(c.out, c.out + 4)))
            << c.in[0] << "," << c.in[1];
    }
}

// The presenter's row zoom against the plain form: zooms 1, 2 and others,
// rows cut by the window's edge inside a zoomed pixel, rows at zoom 1 of
// whole and part groups of eight from any start, 16- and 32-bit window
// pixels, 8-bit and 5-5-5 pictures; nothing written past the count.
template <typename Pixel, typename Source>
void ExpectZoomRowsMatchPlain(int lookupSize) {
    std::vector<uint32_t> lookup(static_cast<size_t>(lookupSize));
    for (int i = 0; i < lookupSize; ++i) lookup[i] = 0x9E3779B9u * static_cast<uint32_t>(i + 1);
    std::vector<Source> src(64);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<Source>((i * 2654435761u) % lookupSize);
    const struct {
        int zoomX, count, from;
    } cases[] = {{1, 0, 0}, {1, 1, 0},  {1, 37, 0}, {1, 7, 0},  {1, 8, 0},  {1, 9, 5},  {1, 16, 1},
                 {1, 61, 3}, {1, 64, 0}, {2, 0, 0},  {2, 1, 0},  {2, 64, 0}, {2, 63, 0}, {3, 2, 0},
                 {3, 61, 0}, {3, 60, 0}, {5, 64, 0}, {32, 70, 0}};
    for (const auto& c : cases) {
        std::vector<Pixel> fast(static_cast<size_t>(c.count) + 4, 0x5A5A), plain(fast);
        platform::ZoomRow(fast.data(), src.data() + c.from, c.count, c.zoomX, lookup.data());
        platform::ZoomRowPlain(plain.data(), src.data() + c.from, c.count, c.zoomX, lookup.data());
        EXPECT_EQ(fast, plain) << "zoom " << c.zoomX << ", " << c.count << " pixels from " << c.from << ", "
                               << sizeof(Pixel) << "/" << sizeof(Source) << " bytes";
        EXPECT_EQ(fast[static_cast<size_t>(c.count)], static_cast<Pixel>(0x5A5A));
    }
}

TEST(PresenterTest, ZoomedRowsMatchThePlainForm) {
    ExpectZoomRowsMatchPlain<uint32_t, uint8_t>(256);
    ExpectZoomRowsMatchPlain<uint16_t, uint8_t>(256);
    ExpectZoomRowsMatchPlain<uint32_t, uint16_t>(32768);
    ExpectZoomRowsMatchPlain<uint16_t, uint16_t>(32768);
}

// The zoom-1 row through the lookup's byte planes against the plain form:
// rows shorter than one block of 64, whole blocks and blocks with a part
// after them, from any start; every colour of the lookup; nothing read or
// written past the count (the row ends at the end of its allocation).
TEST(PresenterTest, RowsThroughTheLookupPlanesMatchThePlainForm) {
    if (!platform::HasLookupRowKernel()) GTEST_SKIP() << "no AVX-512 byte permutes on this processor";
    std::vector<uint32_t> lookup(256);
    for (int i = 0; i < 256; ++i) lookup[i] = 0x9E3779B9u * static_cast<uint32_t>(i + 1) ^ 0x01000000u * i;
    platform::LookupPlanes planes;
    platform::MakeLookupPlanes(planes, lookup.data());
    std::vector<uint8_t> picture(700);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 89 + i / 256);
    const struct {
        int count, from;
    } cases[] = {{0, 0},  {1, 0},  {15, 3},  {16, 0},  {17, 1},   {63, 0},   {64, 0},  {64, 5},
                 {65, 0}, {127, 2}, {128, 0}, {130, 7}, {256, 0}, {640, 60}, {700, 0}, {1, 699}};
    for (const auto& c : cases) {
        // The source row copied to the end of an allocation of its own, so
        // that a read past it trips the address checks.
        std::vector<uint8_t> src(picture.begin() + c.from, picture.begin() + c.from + c.count);
        std::vector<uint32_t> fast(static_cast<size_t>(c.count) + 16, 0x5A5A5A5Au), plain(fast);
        platform::ConvertRowByPlanes(fast.data(), src.data(), c.count, planes);
        platform::ZoomRowPlain(plain.data(), src.data(), c.count, 1, lookup.data());
        EXPECT_EQ(fast, plain) << c.count << " pixels from " << c.from;
    }
}

TEST(PresenterTest, ShowsTheLastBackBufferAndWritesItWithThePalette) {
    platform::ResetPresenter();
    EXPECT_EQ(platform::PresentedPicture()[640 * 480 - 1], 0);  // black before the first copy
    std::vector<uint8_t> back(640 * 480, 0);
    for (int x = 0; x < 8; ++x) back[x] = 3;
    back[640 * 479 + 639] = 3;
    const platform::PictureRect rects[] = {{0, 0, 7, 0}, {630, 470, 700, 500}};
    platform::PresentRects(back.data(), rects, 2, 2, 2);
    EXPECT_EQ(platform::PresentedPicture(), back.data());

    uint8_t colours[768] = {};
    colours[9] = 0x11;
    colours[10] = 0x22;
    colours[11] = 0x33;
    platform::SetPresenterPalette(colours, 0, 255);
    const std::string path = testkit::MakeTempDir("presenter") + "/presented.bmp";
    ASSERT_TRUE(platform::WritePresentedPicture(path.c_str()));
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(file.size(), 14u + 40 + 1024 + 640 * 480);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[28], 8);          // bits per pixel
    EXPECT_EQ(file[54 + 12], 0x33);  // colour 3: blue, green, red
    EXPECT_EQ(file[54 + 14], 0x11);
    EXPECT_EQ(file[1078 + 639], 3);             // the last row, stored first
    EXPECT_EQ(file[file.size() - 640 + 7], 3);  // the first row
    EXPECT_EQ(file[file.size() - 640 + 8], 0);
    std::remove(path.c_str());
    platform::ResetPresenter();
}

}  // namespace
