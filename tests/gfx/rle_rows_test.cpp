#include "gfx/rle_rows.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "core/build_profile.h"
#include "gfx/palettes.h"
#include "gfx/pixel_kernels.h"
#include "gfx/rle_row_walk.h"
#include "rle_reference.h"
#include "testkit/wiz_builder.h"

namespace {

using rle_reference::ExpandImage;
using rle_reference::ExpandRow;
using rle_reference::Pixels;
using testkit::Bytes;
using testkit::RandomRows;
using testkit::RleRow;

constexpr uint8_t kBackground = 0xEE;

// A hand-written 8 x 5 image: every kind of code, an empty row, a literal
// that straddles a skip, a run of the whole width.
const std::vector<Bytes> kRowCodes = {
    {0x05, 0x0A, 9, 0x08, 1, 2, 3},    // 2 transparent, 3 x colour 9, literal 1 2 3
    {},                                // empty: all transparent
    {0x0C, 10, 11, 12, 13, 0x0E, 20},  // literal of 4, 4 x colour 20
    {0x10, 30, 31, 32, 33, 34, 0x07},  // literal of 5, 3 transparent
    {0x1E, 5},                         // 8 x colour 5
};
constexpr int kW = 8;
constexpr int kH = 5;

Bytes SampleRows() {
    Bytes rows;
    for (const Bytes& c : kRowCodes) testkit::Append(rows, RleRow(c));
    return rows;
}

// Bytes on the heap at their exact size, so that a read past the end trips
// the address sanitizer.
struct ExactBytes {
    explicit ExactBytes(const Bytes& b) : size(b.size()), data(new uint8_t[b.size() ? b.size() : 1]) {
        std::copy(b.begin(), b.end(), data.get());
    }
    RleCodes Codes() const { return RleCodes{data.get(), data.get() + size}; }
    const uint8_t* begin() const { return data.get(); }
    const uint8_t* end() const { return data.get() + size; }
    size_t size;
    std::unique_ptr<uint8_t[]> data;
};

uint8_t MixOf(int p, int d) {
    return uint8_t(p * 7 + d * 3 + 1);
}

std::vector<uint8_t> RemapTable() {
    std::vector<uint8_t> t(256);
    for (int i = 0; i < 256; ++i) t[i] = uint8_t(255 - i);
    return t;
}

std::vector<uint8_t> MixTable() {
    std::vector<uint8_t> t(65536);
    for (int p = 0; p < 256; ++p)
        for (int d = 0; d < 256; ++d) t[p * 256 + d] = MixOf(p, d);
    return t;
}

enum class TableMode { kNone, kRemap, kMix };

uint8_t Apply(TableMode mode, int p, uint8_t d) {
    switch (mode) {
        case TableMode::kRemap:
            return uint8_t(255 - p);
        case TableMode::kMix:
            return MixOf(p, d);
        default:
            return uint8_t(p);
    }
}

// Every row decoder against the expanded row, for every skip and count (in
// steps past 20 on long rows), with guard bytes around what it may write: the
// sample rows and random rows of every kind of code.
TEST(RleRowDecoders, WriteExactlyTheWantedPixelsOfTheRow) {
    const std::vector<uint8_t> remap = RemapTable();
    const std::vector<uint8_t> mix = MixTable();

    // kind: forward, mirrored, column (step 3), remap, remap mirrored, translate,
    // translate mirrored, remap column, translate column, mask copy, mask copy mirrored.
    std::vector<Bytes> rows = kRowCodes;
    for (const Bytes& r : RandomRows(24, 7)) rows.push_back(r);
    for (int kind = 0; kind < 11; ++kind) {
        for (const Bytes& codes : rows) {
            if (codes.empty()) continue;
            ExactBytes row(codes);
            const Pixels ref = ExpandRow(codes);
            const int width = int(ref.size());
            std::vector<uint8_t> source(width);
            for (int i = 0; i < width; ++i) source[i] = uint8_t(100 + i);
            for (int skip = 0; skip <= width; skip += (skip < 20 ? 1 : 3)) {
                for (int count = 0; skip + count <= width; count += (count < 20 ? 1 : 3)) {
                    const bool mirrored = kind == 1 || kind == 4 || kind == 6 || kind == 10;
                    const bool column = kind == 2 || kind == 7 || kind == 8;
                    const int step = column ? 3 : (mirrored ? -1 : 1);
                    // Pixel i of what is written lands at base + i * step.
                    std::vector<uint8_t> buf(3 * width + 16, kBackground);
                    std::vector<uint8_t> src(buf.size(), 0);
                    const int base = mirrored ? 8 + width - 1 : 8;
                    for (int i = 0; i < width; ++i) src[base + i * step] = source[i];
                    uint8_t* dst = buf.data() + base;
                    const uint8_t* s = src.data() + base;
                    const uint8_t* c = row.begin();
                    const uint8_t* e = row.end();
                    TableMode mode = TableMode::kNone;
                    switch (kind) {
                        case 0:
                            DecodeWizRleRow(dst, c, e, skip, count);
                            break;
                        case 1:
                            DecodeWizRleRowMirrored(dst, c, e, skip, count);
                            break;
                        case 2:
                            DecodeWizRleRowToColumn(dst, c, e, skip, count, 3);
                            break;
                        case 3:
                            RemapRleRow(dst, c, e, skip, count, remap.data());
                            mode = TableMode::kRemap;
                            break;
                        case 4:
                            RemapRleRowMirrored(dst, c, e, skip, count, remap.data());
                            mode = TableMode::kRemap;
                            break;
                        case 5:
                            TranslateRleRow(dst, c, e, skip, count, mix.data());
                            mode = TableMode::kMix;
                            break;
                        case 6:
                            TranslateRleRowMirrored(dst, c, e, skip, count, mix.data());
                            mode = TableMode::kMix;
                            break;
                        case 7:
                            RemapRleColumn(dst, c, e, skip, count, remap.data(), 3);
                            mode = TableMode::kRemap;
                            break;
                        case 8:
                            TranslateRleColumn(dst, c, e, skip, count, mix.data(), 3);
                            mode = TableMode::kMix;
                            break;
                        case 9:
                            MaskCopyRow(dst, s, c, e, skip, count, nullptr);
                            break;
                        case 10:
                            MaskCopyRowMirrored(dst, s, c, e, skip, count, nullptr);
                            break;
                    }
                    std::vector<uint8_t> want(buf.size(), kBackground);
                    for (int i = 0; i < count; ++i) {
                        const int p = ref[skip + i];
                        if (p < 0) continue;
                        // The mask copy takes the source pixel at the written place.
                        want[base + i * step] =
                            kind >= 9 ? src[base + i * step] : Apply(mode, p, kBackground);
                    }
                    ASSERT_EQ(buf, want)
                        << "kind " << kind << " skip " << skip << " count " << count << " width " << width;
                }
            }
        }
    }
}

// Records what a walk hands its writer; it also answers the pixels still
// wanted, as the fast walk's writers do.
struct RecordingWriter {
    int32_t left;
    std::vector<std::vector<int>> calls;
    ptrdiff_t Left() const { return left; }
    void Skip(int32_t n) { Add({'S', n}, n); }
    void Fill(int32_t n, uint8_t c) { Add({'F', n, c}, n); }
    void Copy(const uint8_t* s, int32_t n) {
        std::vector<int> call{'C', n};
        call.insert(call.end(), s, s + n);
        Add(call, n);
    }
    void Add(std::vector<int> call, int32_t n) {
        calls.push_back(std::move(call));
        left -= n;
    }
};

// The fast walk of the draws against the plain one: the same calls for random
// rows of every kind of code, whole and cut short anywhere (a read past the
// cut trips the sanitizer), for skips and counts ending in and after each code.
TEST(RleRowWalk, TheFastWalkMakesThePlainWalksCalls) {
    for (const Bytes& whole : RandomRows(60, 11)) {
        const int width = int(ExpandRow(whole).size());
        for (size_t cut = 0; cut <= whole.size();
             cut += (cut + 1 < whole.size() ? 1 + whole.size() / 9 : 1)) {
            ExactBytes row(Bytes(whole.begin(), whole.begin() + cut));
            for (int skip = 0; skip <= width + 1; skip += (skip < 12 ? 1 : 5)) {
                for (int count = 0; count <= width + 2 - skip; count += (count < 12 ? 1 : 4)) {
                    RecordingWriter plain{count, {}}, fast{count, {}};
                    WalkRleRow(row.begin(), row.end(), skip, count, plain);
                    WalkRleRowFast(row.begin(), row.end(), skip, count, fast);
                    ASSERT_EQ(fast.calls, plain.calls)
                        << "cut " << cut << " of " << whole.size() << " skip " << skip << " count " << count;
                }
            }
        }
    }
}

// Long codes (the decoders copy and fill them in whole words): every skip and
// count of a 200-pixel row, written forwards, backwards and down a column.
TEST(RleRowDecoders, LongCodesAtEverySkipAndCount) {
    Bytes codes{0xFC};  // literal of 64
    for (int i = 0; i < 64; ++i) codes.push_back(uint8_t(i + 1));
    testkit::Append(codes, {0xC6, 77, 61});  // 50 x colour 77, 30 transparent
    codes.push_back(0x80);                   // literal of 33
    for (int i = 0; i < 33; ++i) codes.push_back(uint8_t(200 - i));
    testkit::Append(codes, {0x5A, 9});  // 23 x colour 9
    const Pixels ref = ExpandRow(codes);
    ASSERT_EQ(ref.size(), 200u);
    ExactBytes row(codes);
    for (int skip = 0; skip <= 200; ++skip) {
        for (int count = 0; skip + count <= 200; count += (count < 20 ? 1 : 7)) {
            for (int kind = 0; kind < 3; ++kind) {
                const ptrdiff_t step = kind == 1 ? -1 : kind == 2 ? 2 : 1;
                std::vector<uint8_t> buf(2 * 200 + 2, kBackground);
                const ptrdiff_t base = kind == 1 ? 200 : 1;
                uint8_t* dst = buf.data() + base;
                if (kind == 0) DecodeWizRleRow(dst, row.begin(), row.end(), skip, count);
                if (kind == 1) DecodeWizRleRowMirrored(dst, row.begin(), row.end(), skip, count);
                if (kind == 2) DecodeWizRleRowToColumn(dst, row.begin(), row.end(), skip, count, 2);
                std::vector<uint8_t> want(buf.size(), kBackground);
                for (int i = 0; i < count; ++i)
                    if (ref[skip + i] >= 0) want[base + i * step] = uint8_t(ref[skip + i]);
                ASSERT_EQ(buf, want) << "kind " << kind << " skip " << skip << " count " << count;
            }
        }
    }
}

TEST(RleRowDecoders, SkipInsideALiteralStartsAtThatByteAndSkipOfTheWidthDrawsNothing) {
    ExactBytes row(kRowCodes[0]);
    uint8_t out[8];
    std::fill(out, out + 8, kBackground);
    DecodeWizRleRow(out, row.begin(), row.end(), 6, 2);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 3);
    std::fill(out, out + 8, kBackground);
    DecodeWizRleRow(out, row.begin(), row.end(), 8, 8);
    for (uint8_t b : out) EXPECT_EQ(b, kBackground);
}

// Codes cut anywhere: the decoders stop at the end of the data (any read past
// it trips the sanitizer) and write only pixels of the row as far as it goes.
TEST(RleRowDecoders, CodesCutShortStopAtTheirEnd) {
    for (const Bytes& codes : kRowCodes) {
        const Pixels ref = ExpandRow(codes);
        for (size_t cut = 0; cut < codes.size(); ++cut) {
            ExactBytes row(Bytes(codes.begin(), codes.begin() + cut));
            std::vector<uint8_t> buf(kW, kBackground);
            DecodeWizRleRow(buf.data(), row.begin(), row.end(), 1, kW - 1);
            for (int i = 0; i < kW - 1; ++i) {
                if (buf[i] != kBackground) {
                    EXPECT_EQ(buf[i], ref[1 + i]) << "cut " << cut;
                }
            }
        }
    }
}

// The flat draw, modelled pixel by pixel: pixel (i, j) of the destination
// rectangle shows image pixel (i, j), mirrored inside the image by the flags.
void ModelDraw(std::vector<uint8_t>& canvas, int cw, int ch, const Pixels& image, int w, int h, int x, int y,
               const Rect* clip, int flags, TableMode mode, bool turned) {
    const int dw = turned ? h : w, dh = turned ? w : h;
    for (int j = 0; j < dh; ++j) {
        for (int i = 0; i < dw; ++i) {
            const int cx = x + i, cy = y + j;
            if (cx < 0 || cy < 0 || cx >= cw || cy >= ch) continue;
            if (clip && (cx < clip->left || cx > clip->right || cy < clip->top || cy > clip->bottom))
                continue;
            int k, r;  // image column and row shown here
            if (turned) {
                r = (flags & kWizFlagMirrorY) ? i : h - 1 - i;
                k = (flags & kWizFlagMirrorX) ? w - 1 - j : j;
            } else {
                k = (flags & kWizFlagMirrorX) ? w - 1 - i : i;
                r = (flags & kWizFlagMirrorY) ? h - 1 - j : j;
            }
            const int p = image[size_t(r) * w + k];
            uint8_t& d = canvas[size_t(cy) * cw + cx];
            if (p >= 0) d = Apply(mode, p, d);
        }
    }
}

std::vector<uint8_t> Canvas(int cw, int ch) {
    std::vector<uint8_t> c(size_t(cw) * ch);
    for (size_t i = 0; i < c.size(); ++i) c[i] = uint8_t(i * 13 + 40);
    return c;
}

TEST(DrawWizRle, MatchesThePixelModelForEveryPlacementClipFlipAndTable) {
    const Bytes rows = SampleRows();
    ExactBytes data(rows);
    const Pixels image = ExpandImage(rows, kW, kH);
    const std::vector<uint8_t> remap = RemapTable();
    const std::vector<uint8_t> mix = MixTable();
    constexpr int cw = 12, ch = 9;
    const Rect clips[] = {{1, 1, 9, 6}, {-5, -5, 100, 100}, {20, 20, 30, 30}, {3, 2, 3, 2}};
    for (bool turned : {false, true}) {
        for (int x : {-9, -7, -3, 0, 2, 4, 11, 12}) {
            for (int y : {-8, -5, -2, 0, 3, 8, 9}) {
                for (int ci = -1; ci < 4; ++ci) {
                    const Rect* clip = ci < 0 ? nullptr : &clips[ci];
                    for (int flags : {0, 0x400, 0x800, 0xC00}) {
                        for (TableMode mode : {TableMode::kNone, TableMode::kRemap, TableMode::kMix}) {
                            std::vector<uint8_t> got = Canvas(cw, ch), want = got;
                            const uint8_t* table = mode == TableMode::kRemap ? remap.data()
                                                   : mode == TableMode::kMix ? mix.data()
                                                                             : nullptr;
                            const int f = flags | (mode == TableMode::kRemap ? kWizFlagRemap : 0);
                            auto draw = turned ? DrawWizRleRotated : DrawWizRle;
                            draw(got.data(), data.Codes(), cw, ch, x, y, kW, kH, clip, f, table, nullptr);
                            ModelDraw(want, cw, ch, image, kW, kH, x, y, clip, flags, mode, turned);
                            ASSERT_EQ(got, want) << "turned " << turned << " at " << x << "," << y << " clip "
                                                 << ci << " flags " << flags << " table " << int(mode);
                        }
                    }
                }
            }
        }
    }
}

TEST(DrawWizRle, BothMirrorsTurnTheImageByHalfATurnInPlace) {
    const Bytes rows = SampleRows();
    ExactBytes data(rows);
    const Pixels image = ExpandImage(rows, kW, kH);
    constexpr int cw = 12, ch = 9, x = 2, y = 1;
    std::vector<uint8_t> canvas(size_t(cw) * ch, kBackground);
    DrawWizRle(canvas.data(), data.Codes(), cw, ch, x, y, kW, kH, nullptr, 0xC00, nullptr, nullptr);
    for (int j = 0; j < kH; ++j)
        for (int i = 0; i < kW; ++i) {
            const int p = image[size_t(kH - 1 - j) * kW + (kW - 1 - i)];
            EXPECT_EQ(canvas[size_t(y + j) * cw + x + i], p < 0 ? kBackground : p) << i << "," << j;
        }
}

// A palette map that is not the current palette's own is drawn as a remap
// table, replacing a given mixing table; the current palette's own map means
// no remapping, and the given table stays.
TEST(DrawWizRle, APaletteMapOtherThanTheCurrentOneBecomesTheRemapTable) {
    AllocatePalettes(2);
    ExactBytes data(SampleRows());
    const std::vector<uint8_t> remap = RemapTable();
    const std::vector<uint8_t> mix = MixTable();
    for (auto draw : {DrawWizRle, DrawWizRleRotated}) {
        std::vector<uint8_t> got(kW * kW, kBackground), want(kW * kW, kBackground);
        draw(got.data(), data.Codes(), kW, kW, 0, 0, kW, kH, nullptr, 0, mix.data(), remap.data());
        draw(want.data(), data.Codes(), kW, kW, 0, 0, kW, kH, nullptr, kWizFlagRemap, remap.data(), nullptr);
        EXPECT_EQ(got, want);
        std::vector<uint8_t> current(kW * kW, kBackground), mixed(kW * kW, kBackground);
        draw(current.data(), data.Codes(), kW, kW, 0, 0, kW, kH, nullptr, 0, mix.data(),
             GetCurrentPaletteMap());
        draw(mixed.data(), data.Codes(), kW, kW, 0, 0, kW, kH, nullptr, 0, mix.data(), nullptr);
        EXPECT_EQ(current, mixed);
        EXPECT_NE(current, got);
    }
    ResetPalettes();
}

// Rows whose count words or codes run past the data: the draws stop there.
TEST(DrawWizRle, DataCutAnywhereIsNeverReadPast) {
    const Bytes rows = SampleRows();
    const std::vector<uint8_t> mix = MixTable();
    for (size_t cut = 0; cut < rows.size(); ++cut) {
        ExactBytes data(Bytes(rows.begin(), rows.begin() + cut));
        std::vector<uint8_t> canvas(kW * kH, kBackground);
        for (int flags : {0, 0xC00}) {
            DrawWizRle(canvas.data(), data.Codes(), kW, kH, 0, 0, kW, kH, nullptr, flags, nullptr, nullptr);
            DrawWizRle(canvas.data(), data.Codes(), kW, kH, 0, 0, kW, kH, nullptr, flags, mix.data(),
                       nullptr);
            DrawWizRleRotated(canvas.data(), data.Codes(), kW, kH, 0, 0, kH, kW, nullptr, flags, nullptr,
                              nullptr);
        }
        DecodeWizRleImage(canvas.data(), kW, Point{0, 0}, data.Codes(), Rect{0, 0, kW - 1, kH - 1});
    }
}

TEST(DrawRleImageClipped, IsTheUnflippedDrawWithoutTable) {
    ExactBytes data(SampleRows());
    constexpr int cw = 12, ch = 9;
    const Rect clip{1, 2, 10, 7};
    for (int x : {-4, 0, 6}) {
        for (int y : {-3, 1, 6}) {
            std::vector<uint8_t> got = Canvas(cw, ch), want = got;
            DrawRleImageClipped(got.data(), data.Codes(), cw, ch, x, y, kW, kH, &clip);
            DrawWizRle(want.data(), data.Codes(), cw, ch, x, y, kW, kH, &clip, 0, nullptr, nullptr);
            EXPECT_EQ(got, want) << x << "," << y;
        }
    }
}

TEST(DecodeRleImageAt, DecodesASourceRectangleToAPoint) {
    const Bytes rows = SampleRows();
    ExactBytes data(rows);
    const Pixels image = ExpandImage(rows, kW, kH);
    constexpr int cw = 10;
    std::vector<uint8_t> canvas(cw * 6, kBackground);
    const Rect src{3, 2, 6, 4};
    DecodeRleImageAt(canvas.data(), cw, Point{1, 2}, data.Codes(), src);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < cw; ++x) {
            int want = kBackground;
            if (x >= 1 && x <= 4 && y >= 2 && y <= 4) {
                const int p = image[size_t(src.top + y - 2) * kW + src.left + x - 1];
                if (p >= 0) want = p;
            }
            EXPECT_EQ(canvas[size_t(y) * cw + x], want) << x << "," << y;
        }
}

// The mask's opaque pixels let the source through at the same place; the
// flips and clipping follow the flat draw.
TEST(DrawMaskedSourceImage, CopiesTheSourceUnderOpaqueMaskPixels) {
    const Bytes rows = SampleRows();
    ExactBytes data(rows);
    const Pixels mask = ExpandImage(rows, kW, kH);
    constexpr int cw = 12, ch = 9;
    std::vector<uint8_t> source(size_t(cw) * ch);
    for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(200 - i);
    const Rect clip{1, 1, 9, 6};
    for (int x : {-3, 0, 5, 11}) {
        for (int y : {-2, 0, 6}) {
            for (const Rect* c : {static_cast<const Rect*>(nullptr), &clip}) {
                for (int flags : {0, 0x400, 0x800, 0xC00}) {
                    std::vector<uint8_t> got = Canvas(cw, ch), want = got;
                    DrawMaskedSourceImage(got.data(), data.Codes(), cw, ch, source.data(), cw, ch, 8, x, y,
                                          kW, kH, c, flags, 0);
                    // The model: the mask drawn as a flat image picks the places.
                    std::vector<uint8_t> marks(size_t(cw) * ch, 0);
                    Pixels ones(mask.size());
                    for (size_t i = 0; i < mask.size(); ++i) ones[i] = mask[i] < 0 ? -1 : 1;
                    ModelDraw(marks, cw, ch, ones, kW, kH, x, y, c, flags, TableMode::kNone, false);
                    for (size_t i = 0; i < want.size(); ++i)
                        if (marks[i]) want[i] = source[i];
                    ASSERT_EQ(got, want) << x << "," << y << " flags " << flags;
                }
            }
        }
    }
}

TEST(DrawMaskedSourceImage, DrawsNothingForASourceOfAnotherSizeOrDepth) {
    ExactBytes data(SampleRows());
    constexpr int cw = 12, ch = 9;
    std::vector<uint8_t> source(size_t(cw) * ch * 2, 1);
    struct Case {
        int w, h, bits;
    };
    for (const Case& c : {Case{cw - 1, ch, 8}, Case{cw, ch + 1, 8}, Case{cw, ch, 16}}) {
        std::vector<uint8_t> got = Canvas(cw, ch), before = got;
        DrawMaskedSourceImage(got.data(), data.Codes(), cw, ch, source.data(), c.w, c.h, c.bits, 0, 0, kW, kH,
                              nullptr, 0, 0);
        EXPECT_EQ(got, before);
    }
}

// Random run-length rows of a w x h image: transparent stretches (colour 0),
// runs and literals.
Bytes RandomRleRows(std::mt19937& rng, int32_t w, int32_t h) {
    const auto pick = [&](int32_t n) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(n)); };
    std::vector<uint8_t> pixels(size_t(w) * h);
    for (int32_t i = 0; i < w * h;) {
        const int32_t run = 1 + pick(12);
        const uint8_t colour = pick(3) == 0 ? 0 : static_cast<uint8_t>(1 + pick(255));
        const bool flat = pick(2) == 0;
        for (int32_t k = 0; k < run && i < w * h; ++k, ++i)
            pixels[i] = colour == 0 || flat ? colour : static_cast<uint8_t>(1 + pick(255));
    }
    return testkit::EncodeRleRowsForTest(pixels.data(), w, h, 0);
}

// Each banded form of the turned draw against the one down the columns.
void ExpectBandedTurnsLikeColumns(const Bytes& rows, int32_t w, int32_t h, int32_t cw, int32_t ch, int32_t x,
                                  int32_t y, const Rect* clip, int32_t flags) {
    ExactBytes data(rows);
    std::vector<uint8_t> columns = Canvas(cw, ch);
    DrawWizRleRotatedAs(TurnedRleForm::kColumns, columns.data(), data.Codes(), cw, ch, x, y, w, h, clip,
                        flags, nullptr, nullptr);
    for (const TurnedRleForm form : {TurnedRleForm::kBanded, TurnedRleForm::kBandedMasked}) {
        if (!IsTurnedRleFormAvailable(form)) continue;
        std::vector<uint8_t> banded = Canvas(cw, ch);
        DrawWizRleRotatedAs(form, banded.data(), data.Codes(), cw, ch, x, y, w, h, clip, flags, nullptr,
                            nullptr);
        ASSERT_EQ(banded, columns) << "form " << int(form) << " " << w << "x" << h << " at " << x << "," << y
                                   << " flags " << flags << " bytes " << rows.size();
    }
}

// The banded turned draws against the one down the columns: random images
// (sizes around the sixteen-row bands and sixteen-pixel blocks, down to one
// pixel), every flip, placements half off the canvas, clips; and data cut
// at every byte.
TEST(DrawWizRle, TheBandedTurnedDrawsWriteWhatTheDrawDownTheColumnsWrites) {
    std::mt19937 rng(45);
    const auto pick = [&](int32_t n) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(n)); };
    for (int round = 0; round < 600; ++round) {
        const int32_t w = 1 + pick(round % 3 ? 70 : 3), h = 1 + pick(round % 5 ? 70 : 3);
        const Bytes rows = RandomRleRows(rng, w, h);
        const int32_t cw = 1 + pick(90), ch = 1 + pick(90);
        const int32_t x = pick(cw + h) - h / 2, y = pick(ch + w) - w / 2;
        const Rect clip{pick(cw), pick(ch), pick(cw) + 20, pick(ch) + 40};
        SCOPED_TRACE(round);
        ExpectBandedTurnsLikeColumns(rows, w, h, cw, ch, x, y, round % 2 ? &clip : nullptr, pick(4) << 10);
    }
    const Bytes rows = RandomRleRows(rng, 24, 40);
    for (size_t cut = 0; cut <= rows.size(); ++cut)
        for (const int32_t flags : {0, 0xC00})
            ExpectBandedTurnsLikeColumns(Bytes(rows.begin(), rows.begin() + cut), 24, 40, 40, 24, 0, 0,
                                         nullptr, flags);
}

// Turned images whose visible rows fill the four-block transposes of 32 x 32
// and leave every kind of remainder (none, a sixteen-pixel block, odd pixels),
// in every flip, each banded form against the draw down the columns.
TEST(DrawWizRle, TurnedDrawsOfLongRowsLeaveEveryRemainderAfterTheWholeBlocks) {
    std::mt19937 rng(71);
    for (const int32_t w : {32, 33, 47, 48, 49, 63, 64, 65, 79, 95, 96, 97, 128, 129, 161})
        for (const int32_t h : {32, 33, 64, 70})
            for (const int32_t flags : {0x000, 0x400, 0x800, 0xC00}) {
                SCOPED_TRACE(testing::Message() << w << " x " << h << " flags " << flags);
                const Bytes rows = RandomRleRows(rng, w, h);
                ExpectBandedTurnsLikeColumns(rows, w, h, h + 3, w + 5, 1, 2, nullptr, flags);
            }
}

// The masked form of the flat draw against the walk.
void ExpectMaskedFlatDrawLikeWalk(const Bytes& rows, int32_t w, int32_t h, int32_t cw, int32_t ch, int32_t x,
                                  int32_t y, const Rect* clip, int32_t flags) {
    ExactBytes data(rows);
    std::vector<uint8_t> walked = Canvas(cw, ch), masked = walked;
    DrawWizRleAs(FlatRleForm::kWalk, walked.data(), data.Codes(), cw, ch, x, y, w, h, clip, flags, nullptr,
                 nullptr);
    DrawWizRleAs(FlatRleForm::kMasked, masked.data(), data.Codes(), cw, ch, x, y, w, h, clip, flags, nullptr,
                 nullptr);
    ASSERT_EQ(masked, walked) << w << "x" << h << " at " << x << "," << y << " flags " << flags << " bytes "
                              << rows.size();
}

// The flat draw's masked form against its walk: images of random codes of
// every kind (rows covering more or fewer pixels than the width, empty rows,
// the longest codes), every flip, placements half off the canvas, clips; and
// data cut at every byte.
TEST(DrawWizRle, TheMaskedFlatDrawWritesWhatTheWalkWrites) {
    if (!IsFlatRleFormAvailable(FlatRleForm::kMasked))
        GTEST_SKIP() << "no AVX-512 byte moves on this processor";
    std::mt19937 rng(57);
    const auto pick = [&](int32_t n) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(n)); };
    const auto image = [&](int32_t h) {
        Bytes rows;
        for (const Bytes& codes : RandomRows(h, rng()))
            testkit::Append(rows, RleRow(pick(6) ? codes : Bytes{}));
        return rows;
    };
    for (int round = 0; round < 600; ++round) {
        const int32_t w = 1 + pick(round % 3 ? 90 : 3), h = 1 + pick(round % 5 ? 40 : 3);
        const Bytes rows = image(h);
        const int32_t cw = 1 + pick(100), ch = 1 + pick(60);
        const int32_t x = pick(cw + w) - w / 2, y = pick(ch + h) - h / 2;
        const Rect clip{pick(cw), pick(ch), pick(cw) + 20, pick(ch) + 30};
        SCOPED_TRACE(round);
        ExpectMaskedFlatDrawLikeWalk(rows, w, h, cw, ch, x, y, round % 2 ? &clip : nullptr, pick(4) << 10);
    }
    // The rows are decoded two at a time: an even and an odd number of rows,
    // each cut anywhere (in either row of a pair), drawn whole and with the
    // rows' first pixels left of the canvas (both rows skip into their codes).
    for (const int32_t h : {12, 13}) {
        const Bytes rows = image(h);
        for (size_t cut = 0; cut <= rows.size(); ++cut)
            for (const int32_t flags : {0, 0x800})
                for (const int32_t x : {3, -5})
                    ExpectMaskedFlatDrawLikeWalk(Bytes(rows.begin(), rows.begin() + cut), 60, h, 70, h + 2, x,
                                                 1, nullptr, flags);
    }
}

// brelt90r has neither the turned nor the masked run-length draw.
TEST(DrawWizRle, TheBuildWithoutTheNewerDrawsDrawsNothingTurnedOrMasked) {
    ExactBytes data(SampleRows());
    constexpr int cw = 12, ch = 9;
    std::vector<uint8_t> source(size_t(cw) * ch, 1);
    for (BuildId id : kAllBuilds) {
        SelectBuild(id);
        std::vector<uint8_t> turned = Canvas(cw, ch), masked = turned, before = turned;
        DrawWizRleRotated(turned.data(), data.Codes(), cw, ch, 0, 0, kW, kH, nullptr, 0, nullptr, nullptr);
        DrawMaskedSourceImage(masked.data(), data.Codes(), cw, ch, source.data(), cw, ch, 8, 0, 0, kW, kH,
                              nullptr, 0, 0);
        const bool drawn = Build().hasNewerImageDraws;
        EXPECT_EQ(turned != before, drawn) << Build().name;
        EXPECT_EQ(masked != before, drawn) << Build().name;
        EXPECT_EQ(drawn, id != BuildId::k90r);
    }
    SelectBuild(BuildId::k99r);
}

}  // namespace
