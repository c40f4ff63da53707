// The picture loaders against independent tools: pictures are made here as
// PPM files, converted by the netpbm tools, loaded, and compared through
// their palettes with the source and with what the tools decode from the
// same files (the tools order palettes their own way, so the colours are
// compared, not the indices). Forms no tool writes come from the test
// kit's picture writers.
#include "Libs/Orbenlib/picture_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Libs/Orbenlib/iff_loader.h"
#include "Libs/Orbenlib/pcx_loader.h"
#include "Libs/Orbenlib/toolmem.h"
#include "testkit/picture_writers.h"
#include "testkit/test_env.h"

namespace {

using testkit::Bytes;

// A picture as red, green, blue bytes a pixel.
struct Rgb {
    // Width and height in pixels, and rgb with 3 bytes a pixel, row by row. An empty one is also
    // what ReadPpm gives on failure, so Same then fails against any real picture.
    int width = 0, height = 0;
    Bytes rgb;
};

void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void WritePpm(const std::string& path, const Rgb& picture) {
    std::ofstream out(path, std::ios::binary);
    // The pixel bytes must number width * height * 3, because the header promises that many.
    out << "P6\n" << picture.width << " " << picture.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(picture.rgb.data()), std::streamsize(picture.rgb.size()));
}

// A binary PPM of maxval 255, as the netpbm tools write it.
Rgb ReadPpm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    Rgb p;
    in >> magic >> p.width >> p.height >> maxval;
    // The >> reads skip whitespace but stop before the one whitespace byte after maxval. This get
    // consumes it, so the pixel data starts at the next byte.
    in.get();
    // Any other magic or maxval gives the empty picture rather than misread bytes.
    if (magic != "P6" || maxval != 255) return {};
    p.rgb.resize(size_t(p.width) * p.height * 3);
    in.read(reinterpret_cast<char*>(p.rgb.data()), std::streamsize(p.rgb.size()));
    return p;
}

// The picture's pixels through its palette.
Rgb Colours(const RawPicture* pic) {
    Rgb p{pic->bitmap->width, pic->bitmap->height, {}};
    // Each pixel is an index into the palette's rgb, 3 bytes an entry. The loop covers
    // bitmap->size pixels, and Same checks that count against width and height.
    for (int i = 0; i < pic->bitmap->size; ++i) {
        const uint8_t* c = pic->palette->rgb + pic->bitmap->pixels[i] * 3;
        p.rgb.insert(p.rgb.end(), c, c + 3);
    }
    return p;
}

bool Same(const Rgb& a, const Rgb& b) {
    return a.width == b.width && a.height == b.height && a.rgb == b.rgb;
}

// Pictures to convert: index i of a palette of colours made from seed.
Bytes Palette(int colours, unsigned seed) {
    // Random high bits from the seed; the low bits carry the index (see below), so colours stay
    // distinct.
    std::mt19937 random(seed);
    Bytes palette;
    for (int i = 0; i < colours; ++i) {
        // Distinct colours: the index in the red's low bits.
        palette.push_back(uint8_t((random() & 0xFC) | (i & 3)));
        palette.push_back(uint8_t((random() & 0xF0) | ((i >> 2) & 15)));
        palette.push_back(uint8_t((random() & 0xF0) | ((i >> 6) & 15)));
    }
    return palette;
}

Rgb FromIndices(int width, int height, const Bytes& indices, const Bytes& palette) {
    Rgb p{width, height, {}};
    // Each index must be below the palette's entry count, or the copy reads past its end.
    for (uint8_t i : indices) p.rgb.insert(p.rgb.end(), palette.begin() + i * 3, palette.begin() + i * 3 + 3);
    return p;
}

enum class Kind { Random, Structured };

// Random pixels, or flat areas with runs of 63 and 64 pixels, a gradient
// and a dithered stretch.
Bytes Indices(Kind kind, int width, int height, int colours, unsigned seed) {
    std::mt19937 random(seed);
    Bytes out(size_t(width) * height);
    // The row decides the pattern, by y % 4. Every value is taken modulo colours, so a picture of
    // 1 colour is all index 0.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t& v = out[size_t(y) * width + x];
            if (kind == Kind::Random) {
                v = uint8_t(random() % colours);
            } else if (y % 4 == 0) {
                // PCX run counts stop at 63, so a run of 64 must be split. At width 191 this row
                // is 63 of 1, then 64 each of 2 and 3.
                v = uint8_t((x < 63 ? 1 : x < 127 ? 2 : 3) % colours);  // runs of 63 and 64
            } else if (y % 4 == 1) {
                // The index climbs from 0 to colours - 1 across the width. At width 101 with 200
                // colours, x = 50 gives 99.
                v = uint8_t((x * colours / width) % colours);  // a gradient
            } else if (y % 4 == 2) {
                // Alternates colours - 1 and colours / 2, so runs stay short.
                v = uint8_t(((x + y) & 1 ? colours - 1 : colours / 2) % colours);  // dithered
            } else {
                // Steps of 5 pixels, each pixel nudged by a random 0 or 1.
                v = uint8_t((x / 5 + random() % 2) % colours);
            }
        }
    return out;
}

class PictureLoadersTest : public testing::Test {
protected:
    // A fresh directory for each test, so the files of one test never meet another's.
    void SetUp() override { dir_ = testkit::MakeTempDir("pictures"); }
    // Every test must leave no allocation live, whether its loads succeeded or were refused.
    void TearDown() override { EXPECT_EQ(TOOLMEM_LiveSources(), std::vector<std::string>{}); }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    // Runs a tool; its messages go to a file of their own.
    void Run(const std::string& command) {
        // The tool's messages are kept out of the test log. The assertion fails on any nonzero
        // status and prints the command line.
        const std::string line = command + " 2>" + Path("tool.log");
        ASSERT_EQ(std::system(line.c_str()), 0) << line;
    }
    std::string dir_;
};

struct OracleCase {
    const char* what;
    int width, height, colours;
    Kind kind;
    const char* convert;  // the tool and options; "%s" is the PPM, the output is the picture
    const char* decode;   // the tool that decodes it again
    const char* extension;
};

TEST_F(PictureLoadersTest, ToolMadePicturesLoadWithTheirColours) {
    const OracleCase cases[] = {
        {"PCX 1 x 1", 1, 1, 1, Kind::Random, "ppmtopcx -8bit", "pcxtoppm", ".pcx"},
        {"PCX 101 x 7", 101, 7, 200, Kind::Random, "ppmtopcx -8bit", "pcxtoppm", ".pcx"},
        {"PCX 640 x 480 structured", 640, 480, 256, Kind::Structured, "ppmtopcx -8bit", "pcxtoppm", ".pcx"},
        {"PCX runs of 63 and 64", 191, 5, 4, Kind::Structured, "ppmtopcx -8bit", "pcxtoppm", ".pcx"},
        {"PCX at a non-zero origin", 33, 9, 17, Kind::Random, "ppmtopcx -8bit -xpos 40 -ypos 300", "pcxtoppm",
         ".PCX"},
        {"ILBM 8 planes, ByteRun1", 157, 31, 256, Kind::Structured, "ppmtoilbm -fixplanes 8", "ilbmtoppm", ".lbm"},
        {"ILBM 8 planes, random", 64, 16, 250, Kind::Random, "ppmtoilbm -fixplanes 8", "ilbmtoppm", ".LBM"},
        {"ILBM 8 planes, plain", 75, 12, 256, Kind::Structured, "ppmtoilbm -fixplanes 8 -nocompress",
         "ilbmtoppm", ".lbm"},
        {"ILBM 6 planes, 40 colours", 99, 13, 40, Kind::Random, "ppmtoilbm -maxplanes 6", "ilbmtoppm", ".lbm"},
        {"ILBM 6 planes, plain", 30, 3, 64, Kind::Structured, "ppmtoilbm -maxplanes 6 -nocompress", "ilbmtoppm",
         ".lbm"},
        {"ILBM 1 x 1", 1, 1, 1, Kind::Random, "ppmtoilbm -fixplanes 8", "ilbmtoppm", ".lbm"},
    };
    // The seed advances once per case and drives both the palette and the indices, so each case
    // gets its own colours and pixels.
    unsigned seed = 1;
    for (const OracleCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes palette = Palette(c.colours, seed);
        const Rgb source = FromIndices(c.width, c.height, Indices(c.kind, c.width, c.height, c.colours, seed),
                                       palette);
        ++seed;
        const std::string ppm = Path("source.ppm"), picture = Path(std::string("picture") + c.extension),
                          decoded = Path("decoded.ppm");
        WritePpm(ppm, source);
        Run(std::string(c.convert) + " " + ppm + " >" + picture);
        Run(std::string(c.decode) + " " + picture + " >" + decoded);
        const Rgb tools = ReadPpm(decoded);
        // The tools' own round trip is checked first, so that a mismatch in it is laid to the
        // tools and stops the case before the loader is judged.
        ASSERT_TRUE(Same(tools, source)) << "the tools' own round trip";
        RawPicture* pic = LoadPictureFile(picture.c_str());
        ASSERT_NE(pic, nullptr);
        // Colours are compared rather than indices, because the tools reorder the palette.
        EXPECT_TRUE(Same(Colours(pic), source));
        EXPECT_TRUE(Same(Colours(pic), tools));
        RAWPICT_Free(pic);
    }
}


// Pictures written by another program (see pictures/README), against the
// tools' decode.
TEST_F(PictureLoadersTest, CheckedInPicturesLoadAsTheToolsDecodeThem) {
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(BRELT_PICTURES_DIR)) {
        // Only an exact ".pcx" extension is taken. Each file is decoded by pcxtoppm and compared
        // with the loader's colours.
        if (entry.path().extension() != ".pcx") continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++seen;
        Run("pcxtoppm " + entry.path().string() + " >" + Path("decoded.ppm"));
        const Rgb tools = ReadPpm(Path("decoded.ppm"));
        RawPicture* pic = LoadPictureFile(entry.path().c_str());
        ASSERT_NE(pic, nullptr);
        EXPECT_TRUE(Same(Colours(pic), tools));
        RAWPICT_Free(pic);
    }
    // Guards against the test passing with an empty directory.
    EXPECT_GE(seen, 1) << "no pictures in " << BRELT_PICTURES_DIR;
}

// Indices 0..n-1 in a palette of which entry i is (i, 255 - i, i / 2): the
// hand-made files' pixels can be compared as indices.
Bytes IdentityPalette() {
    Bytes p;
    for (int i = 0; i < 256; ++i) p.insert(p.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
    return p;
}

Bytes PixelsOf(const RawPicture* pic) {
    // The raw indices, for files whose palette is IdentityPalette, where an index can be checked
    // directly.
    return Bytes(pic->bitmap->pixels, pic->bitmap->pixels + pic->bitmap->size);
}

Bytes Counting(int n, int step = 1) {
    Bytes b(static_cast<size_t>(n));
    // Truncated to a byte: Counting(20, 37) runs 1, 38, 75, ..., and i = 7 gives 260, which wraps
    // to 4. A step of 0 gives all 1s.
    for (int i = 0; i < n; ++i) b[size_t(i)] = uint8_t(i * step + 1);
    return b;
}

testkit::PcxHeader Header(int width, int height, int bytesPerLine) {
    testkit::PcxHeader h;
    // PCX stores the inclusive last coordinate, so a width of 7 is xmax 6 with xmin left at 0. The
    // other fields keep testkit's defaults.
    h.xmax = width - 1;
    h.ymax = height - 1;
    h.bytesPerLine = bytesPerLine;
    return h;
}

struct HandCase {
    const char* what;
    const char* name;
    Bytes file;
    int width, height;
    // An empty pixels means the file must be refused. A non-empty palette is compared only over
    // its own length.
    Bytes pixels;  // empty: refused
    Bytes palette = {};  // the first entries expected, when given
};

TEST_F(PictureLoadersTest, HandMadeFiles) {
    const Bytes palette = IdentityPalette();
    // 7 x 3 pixels of 1, 6, ..., 101, and 16 x 4 pixels of 1, 4, ..., 190: no two neighbours are
    // alike, so a shifted row shows.
    const Bytes seven = Counting(7 * 3, 5);
    const Bytes sixteen = Counting(16 * 4, 3);
    // The first 10 entries (30 bytes), enough for the 4-plane picture that uses only index 1.
    const Bytes tenColours = Bytes(palette.begin(), palette.begin() + 30);
    const auto ilbm = [&](int w, int h, const Bytes& pixels, testkit::IffBodyLayout layout, int masking,
                          const Bytes& cmap) {
        // A chunky layout gives a FORM of type PBM; planar gives ILBM. The chunks are always BMHD,
        // CMAP, BODY, in that order.
        return testkit::IffForm(layout.chunky ? "PBM " : "ILBM",
                                {testkit::IffChunk("BMHD", testkit::Bmhd(w, h, layout.planes, masking, layout.pack)),
                                 testkit::IffChunk("CMAP", cmap),
                                 testkit::IffChunk("BODY", testkit::IffBody(pixels, w, h, layout))});
    };
    // A run of 5 sevens where the row needs 3: the row ends 1, 7, 7, 7 and
    // the next starts afresh. With 2 bytes of padding the excess covers it.
    const Bytes crossing = {1, 0xC5, 7, 2, 3, 4, 5};
    // With 6 bytes a row, the 1 and five 7s fill row 0 exactly (4 pixels and 2 of padding), and
    // the closing 0xC2, 0 run of two zeros fills row 1's padding.
    const Bytes crossingPadded = {1, 0xC5, 7, 2, 3, 4, 5, 0xC2, 0};
    // Ten planes, all read to keep the rows in step; the pixel is made of
    // planes 0-7.
    Bytes tenPlanes = Counting(20, 37);
    testkit::IffBodyLayout ten{.planes = 10};
    // The planes byte is not looked at: 1, 3 and 0 load alike.
    const auto planes = [&](int n) {
        // For width 7, 8 bytes a row leaves one byte of padding each row.
        testkit::PcxHeader h = Header(7, 3, 8);
        h.planes = n;
        return testkit::PcxFile(h, testkit::PcxRows(seven, 7, 3, 8), palette);
    };
    std::vector<HandCase> cases = {
        {"PCX of 1 plane", "planes1.pcx", planes(1), 7, 3, seven, palette},
        {"PCX of 3 planes", "planes3.pcx", planes(3), 7, 3, seven, palette},
        {"PCX of 0 planes", "planes0.pcx", planes(0), 7, 3, seven, palette},
        {"PCX rows padded with 3 bytes", "padded.pcx",
         testkit::PcxFile(Header(7, 3, 10), testkit::PcxRows(seven, 7, 3, 10), palette), 7, 3, seven},
        {"PCX with an odd width, one byte of padding", "odd.pcx",
         testkit::PcxFile(Header(7, 3, 8), testkit::PcxRows(seven, 7, 3, 8), palette), 7, 3, seven},
        {"PCX run across a row end", "crossing.pcx", testkit::PcxFile(Header(4, 2, 4), crossing, palette), 4, 2,
         {1, 7, 7, 7, 2, 3, 4, 5}},
        {"PCX run across a row end into the padding", "crossing2.pcx",
         testkit::PcxFile(Header(4, 2, 6), crossingPadded, palette), 4, 2, {1, 7, 7, 7, 2, 3, 4, 5}},
        {"PBM chunky, even width, plain", "chunky.lbm",
         ilbm(16, 4, sixteen, {.chunky = true, .planes = 8}, 0, palette), 16, 4, sixteen},
        {"PBM chunky, even width, ByteRun1", "chunky2.lbm",
         ilbm(16, 4, sixteen, {.chunky = true, .planes = 8, .pack = true}, 0, palette), 16, 4, sixteen},
        {"PBM with a mask row", "chunky3.lbm",
         ilbm(16, 4, sixteen, {.chunky = true, .planes = 8, .mask = true, .pack = true}, 1, palette), 16, 4,
         sixteen},
        {"ILBM with a mask plane, plain", "mask.lbm",
         ilbm(7, 3, seven, {.planes = 8, .mask = true}, 1, palette), 7, 3, seven},
        {"ILBM with a mask plane, ByteRun1", "mask2.lbm",
         ilbm(7, 3, seven, {.planes = 8, .mask = true, .pack = true}, 1, palette), 7, 3, seven},
        {"ILBM with a CMAP of an odd size (7 colours)", "short.lbm",
         ilbm(7, 3, Counting(21, 0), {.planes = 3}, 0, Bytes(palette.begin(), palette.begin() + 21)), 7, 3,
         Counting(21, 0), [&] {
             // 21 bytes are 7 colours, while 3 planes allow 8. The expected palette adds a black
             // eighth entry.
             Bytes p(palette.begin(), palette.begin() + 21);
             p.resize(24, 0);  // entry 7 stays black
             return p;
         }()},
        {"ILBM of 10 planes", "ten.lbm", ilbm(20, 1, tenPlanes, ten, 0, palette), 20, 1, tenPlanes},
        {"chunks of odd sizes before the picture", "oddchunks.lbm",
         testkit::IffForm("ILBM", {testkit::IffChunk("ANNO", {'a', 'b', 'c'}),
                                   testkit::IffChunk("BMHD", testkit::Bmhd(7, 3, 4, 0, 1)),
                                   testkit::IffChunk("CRNG", {1, 2, 3, 4, 5}), testkit::IffChunk("CMAP", tenColours),
                                   testkit::IffChunk("BODY", testkit::IffBody(Counting(21, 0), 7, 3,
                                                                              {.planes = 4, .pack = true}))}),
         7, 3, Counting(21, 0)},
    };
    // Each case is written under its own name, loaded, and checked for size, indices and, when
    // given, the palette's first entries.
    for (const HandCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(Path(c.name), c.file);
        RawPicture* pic = LoadPictureFile(Path(c.name).c_str());
        ASSERT_NE(pic, nullptr);
        EXPECT_EQ(pic->bitmap->width, c.width);
        EXPECT_EQ(pic->bitmap->height, c.height);
        EXPECT_EQ(PixelsOf(pic), c.pixels);
        if (!c.palette.empty()) EXPECT_EQ(Bytes(pic->palette->rgb, pic->palette->rgb + c.palette.size()), c.palette);
        RAWPICT_Free(pic);
    }
}

TEST_F(PictureLoadersTest, Refusals) {
    const Bytes palette = IdentityPalette();
    const Bytes seven = Counting(21, 5);
    // A valid 7 x 3 PCX with 8 bytes a row. Each PCX refusal changes a copy of it.
    const Bytes good = testkit::PcxFile(Header(7, 3, 8), testkit::PcxRows(seven, 7, 3, 8), palette);
    const auto pcx = [&](auto change) {
        Bytes b = good;
        change(b);
        return b;
    };
    const auto form = [&](std::vector<Bytes> chunks) { return testkit::IffForm("ILBM", chunks); };
    const Bytes bmhd = testkit::IffChunk("BMHD", testkit::Bmhd(7, 3, 8, 0, 1));
    const Bytes cmap = testkit::IffChunk("CMAP", palette);
    const Bytes body = testkit::IffChunk("BODY", testkit::IffBody(seven, 7, 3, {.planes = 8, .pack = true}));
    // The good ILBM; its parts are reordered, dropped or replaced one at a time below.
    Bytes goodIlbm = form({bmhd, cmap, body});
    // The FORM and the BODY claim the bytes cut off.
    Bytes truncatedBody = goodIlbm;
    // Only bytes are cut: the FORM and BODY sizes still claim the old length.
    truncatedBody.resize(truncatedBody.size() - 6);
    struct Case {
        const char* what;
        const char* name;
        Bytes file;
    };
    const std::vector<Case> cases = {
        {"PCX xmax below xmin", "a.pcx", pcx([](Bytes& b) { b[4] = 9; })},
        {"PCX ymax below ymin", "b.pcx", pcx([](Bytes& b) { b[6] = 4; })},
        {"PCX of 4 bits a pixel", "d.pcx", pcx([](Bytes& b) { b[3] = 4; })},
        {"PCX of version 3", "e.pcx", pcx([](Bytes& b) { b[1] = 3; })},
        {"PCX of another maker", "f.pcx", pcx([](Bytes& b) { b[0] = 11; })},
        {"PCX of 65536 x 65536", "g.pcx", pcx([](Bytes& b) { b[8] = b[9] = b[10] = b[11] = 0xFF; })},
        {"PCX shorter than a header and a palette", "h.pcx", Bytes(good.begin(), good.begin() + 895)},
        {"PCX whose rows run into the palette", "i.pcx",
         pcx([](Bytes& b) { b.erase(b.begin() + 128, b.begin() + 136); })},
        {"PCX whose body is missing", "j.pcx",
         pcx([](Bytes& b) { b.erase(b.begin() + 128, b.end() - 769); })},
        {"ILBM with BODY before CMAP", "a.lbm", form({bmhd, body, cmap})},
        {"ILBM with BODY before BMHD", "b.lbm", form({cmap, body, bmhd})},
        {"ILBM without a BODY", "c.lbm", form({bmhd, cmap})},
        {"BMHD shorter than 20 bytes", "d.lbm",
         form({testkit::IffChunk("BMHD", Bytes(bmhd.begin() + 8, bmhd.begin() + 8 + 18)), cmap, body})},
        {"BMHD of width 0", "e.lbm", form({testkit::IffChunk("BMHD", testkit::Bmhd(0, 3, 8, 0, 1)), cmap, body})},
        {"BMHD of height 0", "f.lbm", form({testkit::IffChunk("BMHD", testkit::Bmhd(7, 0, 8, 0, 1)), cmap, body})},
        {"BMHD of 65535 x 65535", "g.lbm",
         form({testkit::IffChunk("BMHD", testkit::Bmhd(65535, 65535, 8, 0, 1)), cmap, body})},
        {"ILBM of no planes", "g2.lbm",
         form({testkit::IffChunk("BMHD", testkit::Bmhd(7, 3, 0, 0, 0)), cmap, testkit::IffChunk("BODY", {0})})},
        {"an empty FORM", "h.lbm", testkit::IffForm("ILBM", {})},
        {"a FORM of another type", "i.lbm", testkit::IffForm("ANIM", {bmhd, cmap, body})},
        {"no FORM", "j.lbm", [&] {
             Bytes b = goodIlbm;
             b[0] = 'C';
             return b;
         }()},
        {"a truncated BODY", "k.lbm", truncatedBody},
        // The chunks are whole, but their rows end before the picture does:
        // the reads run into the file's end.
        {"a plain BODY of too few rows", "k2.lbm",
         form({testkit::IffChunk("BMHD", testkit::Bmhd(7, 4, 8, 0, 0)), cmap,
               testkit::IffChunk("BODY", testkit::IffBody(seven, 7, 3, {.planes = 8}))})},
        {"a ByteRun1 BODY of too few rows", "k3.lbm",
         form({testkit::IffChunk("BMHD", testkit::Bmhd(7, 4, 8, 0, 1)), cmap,
               testkit::IffChunk("BODY", testkit::IffBody(seven, 7, 3, {.planes = 8, .pack = true}))})},
        {"a PBM BODY of too few rows", "k4.lbm",
         testkit::IffForm("PBM ", {testkit::IffChunk("BMHD", testkit::Bmhd(7, 4, 8, 0, 0)), cmap,
                                   testkit::IffChunk("BODY", seven)})},
        {"a chunk size of 0xFFFFFFFF before the BODY", "l.lbm", [&] {
             Bytes b = form({bmhd, cmap, testkit::IffChunk("JUNK", {1, 2}), body});
             // The 12 bytes of the FORM header and type, then BMHD and CMAP, then the 4-byte JUNK
             // id: this lands on JUNK's size field.
             const size_t junk = 12 + bmhd.size() + cmap.size() + 4;
             b[junk] = b[junk + 1] = b[junk + 2] = b[junk + 3] = 0xFF;
             return b;
         }()},
        {"a chunk running past the FORM", "m.lbm", [&] {
             Bytes b = form({bmhd, cmap, body});
             // Byte 7 is the low byte of the FORM's big-endian size, so only the FORM's length
             // changes.
             b[7] = uint8_t(b[7] - 2);  // the FORM ends 2 bytes into the BODY's data
             return b;
         }()},
        {"an extension of another format", "menu.gif", good},
        {"no extension", "menu", good},
        {"a dot in the folder only", "folder.pcx/menu", good},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Creates the folder.pcx directory that the last case needs. The other names have the test
        // directory as their parent.
        std::filesystem::create_directories(std::filesystem::path(Path(c.name)).parent_path());
        WriteBytes(Path(c.name), c.file);
        // The extension picks the loader, so a good PCX under another name, or with no extension
        // of its own, is refused.
        EXPECT_EQ(LoadPictureFile(Path(c.name).c_str()), nullptr);
        // Nothing allocated during a refused load may survive it.
        EXPECT_EQ(TOOLMEM_LiveSources(), std::vector<std::string>{});
    }
    EXPECT_EQ(LoadPictureFile(Path("missing.pcx").c_str()), nullptr);
    EXPECT_EQ(LoadPictureFile(Path("missing.lbm").c_str()), nullptr);
    // The unchanged files load, under any letter case of the extension.
    WriteBytes(Path("menu.lbm"), goodIlbm);
    WriteBytes(Path("MENU.Pcx"), good);
    for (const char* name : {"menu.lbm", "MENU.Pcx"}) {
        RawPicture* pic = LoadPictureFile(Path(name).c_str());
        ASSERT_NE(pic, nullptr) << name;
        EXPECT_EQ(PixelsOf(pic), seven) << name;
        RAWPICT_Free(pic);
    }
}

// Each allocation failed in turn: a failed record, picture, palette or
// bitmap gives none with nothing left; a failed cache leaves the file
// uncached, and the picture loads from the stream alike.
TEST_F(PictureLoadersTest, EveryFailedAllocation) {
    const Bytes palette = IdentityPalette();
    const Bytes pixels = Counting(40 * 6, 7);
    const std::string pcx = Path("alloc.pcx"), lbm = Path("alloc.lbm"), pbm = Path("alloc2.lbm");
    WriteBytes(pcx, testkit::PcxFile(Header(40, 6, 40), testkit::PcxRows(pixels, 40, 6, 40), palette));
    WriteBytes(lbm, testkit::IffForm("ILBM", {testkit::IffChunk("BMHD", testkit::Bmhd(40, 6, 8, 0, 1)),
                                              testkit::IffChunk("CMAP", palette),
                                              testkit::IffChunk("BODY", testkit::IffBody(pixels, 40, 6,
                                                                                         {.planes = 8, .pack = true}))}));
    WriteBytes(pbm, testkit::IffForm("PBM ", {testkit::IffChunk("BMHD", testkit::Bmhd(40, 6, 8, 0, 0)),
                                              testkit::IffChunk("CMAP", palette),
                                              testkit::IffChunk("BODY", pixels)}));
    // For each file, allocation n is failed for n = 1, 2, ..., until a load makes fewer than n
    // allocations. That load must then succeed in full, and the loop stops.
    for (const std::string& path : {pcx, lbm, pbm}) {
        SCOPED_TRACE(path);
        int failures = 0, uncached = 0;
        for (int n = 1; n <= 64; ++n) {
            TOOLMEM_FailAfter(n);
            RawPicture* pic = LoadPictureFile(path.c_str());
            // The armed failure is still pending only if the load never reached allocation n.
            const bool failed = !TOOLMEM_FailPending();
            TOOLMEM_FailAfter(0);
            if (!failed) {  // the load made fewer than n allocations
                ASSERT_NE(pic, nullptr);
                EXPECT_EQ(PixelsOf(pic), pixels);
                RAWPICT_Free(pic);
                break;
            }
            // A picture despite a failed allocation means the failure hit the cache or its buffer,
            // and the load went on from the stream.
            if (pic) {
                // The file's cache or its buffer was the one that failed.
                ++uncached;
                EXPECT_EQ(PixelsOf(pic), pixels) << "allocation " << n;
                RAWPICT_Free(pic);
            } else {
                ++failures;
                EXPECT_EQ(TOOLMEM_LiveSources(), std::vector<std::string>{}) << "allocation " << n;
            }
        }
        // Per file, exactly two allocations can fail without losing the picture.
        EXPECT_EQ(uncached, 2);
        EXPECT_GE(failures, 4);  // the file, the picture, its palette, its bitmap
    }
}

// Pictures of more colours than a palette holds, as the tools write them:
// a PCX of 3 planes without a palette, whose rows (read as one plane) run
// into the file's last 768 bytes, and an ILBM of 24 planes without a CMAP.
TEST_F(PictureLoadersTest, ToolMadeTrueColourPicturesAreRefused) {
    // 300 distinct colours, more than a palette of 256 holds, so the tools have to write true
    // colour. The 20 x 15 source uses each colour once.
    const Bytes palette = Palette(300, 99);
    Rgb source{20, 15, {}};
    for (int i = 0; i < 300; ++i) source.rgb.insert(source.rgb.end(), palette.begin() + i * 3, palette.begin() + i * 3 + 3);
    WritePpm(Path("many.ppm"), source);
    // Without -8bit or a plane limit, the tools choose their true-colour forms.
    Run("ppmtopcx " + Path("many.ppm") + " >" + Path("many.pcx"));
    Run("ppmtoilbm " + Path("many.ppm") + " >" + Path("many.lbm"));
    EXPECT_EQ(LoadPictureFile(Path("many.pcx").c_str()), nullptr);
    EXPECT_EQ(LoadPictureFile(Path("many.lbm").c_str()), nullptr);
}

TEST(ByteRun1Test, CodesAndCuts) {
    struct Case {
        const char* what;
        Bytes codes;
        int32_t n;
        Bytes expected;
        int next;  // the byte after what was consumed; -1 at the end
    };
    // Code bytes 0 to 127 copy that many plus one literals, and 129 to 255 repeat the next byte
    // 257 minus the code times (0xFE gives 3 x). When n is reached, the rest of the code is
    // consumed and not written: 0xFB asks for 6 nines and gives 4, and 0x04 asks for 5 literals
    // and gives 3.
    const Case cases[] = {
        {"literals and a run", {0x02, 'a', 'b', 'c', 0xFE, 'x', 0x55}, 6, {'a', 'b', 'c', 'x', 'x', 'x'}, 0x55},
        {"code 128 does nothing", {0x80, 0x80, 0x00, 'q', 0x80, 0x66}, 1, {'q'}, 0x80},
        {"a run cut at n", {0xFB, 9, 0x42}, 4, {9, 9, 9, 9}, 0x42},
        {"literals cut at n skip the rest", {0x04, 1, 2, 3, 4, 5, 0x99}, 3, {1, 2, 3}, 0x99},
        {"a run of 128", {0x81, 7, 0x13}, 128, Bytes(128, 7), 0x13},
        {"128 literals", [] {
             Bytes b = {0x7F};
             for (int i = 0; i < 128; ++i) b.push_back(uint8_t(i + 1));
             b.push_back(0x21);
             return b;
         }(),
         128, Counting(128, 1), 0x21},
    };
    const std::string dir = testkit::MakeTempDir("byterun1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir + "/codes.bin";
        WriteBytes(path, c.codes);
        // With no buffer, the same codes are consumed but nothing is written, so out keeps its
        // 0xEE fill.
        for (const bool withBuffer : {true, false}) {
            TOOLFILE* f = TOOLFILE_Open(path.c_str(), "rb");
            ASSERT_NE(f, nullptr);
            Bytes out(size_t(c.n), 0xEE);
            EXPECT_EQ(TOOLIFF_UnpackByteRun1(withBuffer ? out.data() : nullptr, c.n, f), 1);
            EXPECT_EQ(out, withBuffer ? c.expected : Bytes(size_t(c.n), 0xEE));
            // The byte after the codes shows exactly how much the decoder consumed.
            EXPECT_EQ(TOOLFILE_ReadByte(f), c.next);
            TOOLFILE_Close(f);
        }
    }
    // Codes that end early: the flag, and 0.
    WriteBytes(dir + "/short.bin", {0x05, 1, 2});
    TOOLFILE* f = TOOLFILE_Open((dir + "/short.bin").c_str(), "rb");
    Bytes out(6);
    EXPECT_EQ(TOOLIFF_UnpackByteRun1(out.data(), 6, f), 0);
    TOOLFILE_Close(f);
    EXPECT_EQ(TOOLMEM_LiveSources(), std::vector<std::string>{});
}
}  // namespace
