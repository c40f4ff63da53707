// Screen run-length arrays: the row encoder against the format (a decoder
// and a byte-by-byte encoder of the test's own), then kludge command 1
// through the real opcodes on a running game whose screen 0 starts below
// the top of the window and is scrolled, in every build.
#include "commands/screen_rle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/build_profile.h"
#include "gfx/virtual_screens.h"
#include "script/arrays.h"
#include "script/variables.h"
#include "testkit/fatal_text.h"
#include "tests/world/builder_game_test.h"
#include "world/room_change.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testkit::ScriptAssembler;

// ---- The format, written out by the test ----

// Reads codes from bytes[pos] until pixels pixels are produced or the codes
// end; answers the pixels. Each code's group length goes to groups (literal
// groups positive, repeats negative).
Bytes DecodeCodes(const Bytes& bytes, size_t& pos, size_t pixels, std::vector<int>* groups = nullptr) {
    Bytes out;
    while (out.size() < pixels && pos < bytes.size()) {
        const int code = bytes[pos++];
        const int n = code / 2 + 1;
        if (code % 2 == 1) {
            if (pos >= bytes.size()) break;
            out.insert(out.end(), static_cast<size_t>(n), bytes[pos++]);
            if (groups) groups->push_back(-n);
        } else {
            for (int i = 0; i < n && pos < bytes.size(); ++i) out.push_back(bytes[pos++]);
            if (groups) groups->push_back(n);
        }
    }
    return out;
}

// The row algorithm step by step: pending bytes P, the start L of the run
// of equal bytes at their end, whether a repeat is being gathered.
Bytes ReferenceEncode(const Bytes& row) {
    Bytes out;
    if (row.empty()) return out;
    auto literals = [&](const Bytes& bytes, size_t count) {
        out.push_back(static_cast<uint8_t>(2 * count - 2));
        out.insert(out.end(), bytes.begin(), bytes.begin() + static_cast<long>(count));
    };
    auto repeat = [&](size_t count, uint8_t v) {
        out.push_back(static_cast<uint8_t>(2 * count - 1));
        out.push_back(v);
    };
    Bytes p{row[0]};
    size_t l = 0;
    bool inRun = false;
    uint8_t prev = row[0];
    for (size_t i = 1; i < row.size(); ++i) {
        const uint8_t b = row[i];
        p.push_back(b);
        const size_t k = p.size();
        if (inRun) {
            if (!(b == prev && k - l < 129)) {
                repeat(k - l - 1, prev);
                p = {b};
                l = 0;
                inRun = false;
            }
        } else if (k > 128) {
            literals(p, k - 1);
            p = {b};
            l = 0;
        } else if (b != prev) {
            l = k - 1;
        } else if (l == 0) {
            inRun = true;
        } else if (k - l >= 3) {
            literals(p, l);
            p.erase(p.begin(), p.begin() + static_cast<long>(l));
            l = 0;
            inRun = true;
        }
        prev = b;
    }
    if (inRun)
        repeat(p.size() - l, prev);
    else
        literals(p, p.size());
    return out;
}

Bytes Encode(const Bytes& row) {
    Bytes out(row.size() * 2 + 2, 0xCD);
    const int32_t n = RLEEncodeRow(out.data(), row.data(), static_cast<int32_t>(row.size()));
    EXPECT_EQ(RLEEncodeRow(nullptr, row.data(), static_cast<int32_t>(row.size())), n) << "counting";
    out.resize(static_cast<size_t>(n));
    return out;
}

Bytes Repeat(size_t n, uint8_t v) {
    return Bytes(n, v);
}
// n bytes, each differing from its neighbours, starting at first.
Bytes Distinct(size_t n, uint8_t first = 0) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + i);
    return b;
}
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}
Bytes LiteralCode(const Bytes& bytes) {
    return Join({{static_cast<uint8_t>(2 * bytes.size() - 2)}, bytes});
}
Bytes RepeatCode(size_t n, uint8_t v) {
    return {static_cast<uint8_t>(2 * n - 1), v};
}
Bytes Slice(const Bytes& b, size_t from, size_t n) {
    return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + n));
}

TEST(ScreenRleRows, RowsEncodeToTheirCodes) {
    const uint8_t v = 0x41, a = 1, b = 2, c = 3, w = 0xF0;
    const Bytes d300 = Distinct(300);
    const Bytes d127 = Distinct(127, 0x10);
    const Bytes d126 = Distinct(126, 0x10);
    const Bytes d125 = Distinct(125, 0x10);
    struct Case {
        const char* what;
        Bytes row;
        Bytes codes;
    };
    const Case cases[] = {
        {"10 equal", Repeat(10, v), RepeatCode(10, v)},
        {"A B B C", {a, b, b, c}, LiteralCode({a, b, b, c})},
        {"A B B B", {a, b, b, b}, Join({LiteralCode({a}), RepeatCode(3, b)})},
        {"300 distinct", d300,
         Join({LiteralCode(Slice(d300, 0, 128)), LiteralCode(Slice(d300, 128, 128)), LiteralCode(Slice(d300, 256, 44))})},
        {"129 equal", Repeat(129, v), Join({RepeatCode(128, v), LiteralCode({v})})},
        {"one byte", {v}, LiteralCode({v})},
        {"no bytes", {}, {}},
        {"two equal", Repeat(2, v), RepeatCode(2, v)},
        {"128 equal", Repeat(128, v), RepeatCode(128, v)},
        {"258 equal", Repeat(258, v), Join({RepeatCode(128, v), RepeatCode(128, v), RepeatCode(2, v)})},
        {"128 distinct", Distinct(128), LiteralCode(Distinct(128))},
        {"A A B", {a, a, b}, Join({RepeatCode(2, a), LiteralCode({b})})},
        // A run that ends on the last byte a group may take.
        {"127 equal, then another", Join({Repeat(127, v), {w}}), Join({RepeatCode(127, v), LiteralCode({w})})},
        {"A B, 127 equal, C", Join({{a, b}, Repeat(127, v), {c}}),
         Join({LiteralCode({a, b}), RepeatCode(127, v), LiteralCode({c})})},
        {"A B B C C C", {a, b, b, c, c, c}, Join({LiteralCode({a, b, b}), RepeatCode(3, c)})},
        {"run then literals", {a, a, a, b, c}, Join({RepeatCode(3, a), LiteralCode({b, c})})},
        // Three equal bytes that reach past a full literal group stay in it.
        {"127 distinct, 3 equal", Join({d127, Repeat(3, w)}),
         Join({LiteralCode(Join({d127, {w}})), RepeatCode(2, w)})},
        {"126 distinct, 3 equal", Join({d126, Repeat(3, w)}),
         Join({LiteralCode(Join({d126, Repeat(2, w)})), LiteralCode({w})})},
        {"125 distinct, 3 equal", Join({d125, Repeat(3, w)}), Join({LiteralCode(d125), RepeatCode(3, w)})},
        {"128 distinct, 2 equal", Join({Distinct(128, 0x10), Repeat(2, w)}),
         Join({LiteralCode(Distinct(128, 0x10)), RepeatCode(2, w)})},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        EXPECT_EQ(Encode(t.row), t.codes);
        EXPECT_EQ(ReferenceEncode(t.row), t.codes);
        size_t pos = 0;
        EXPECT_EQ(DecodeCodes(t.codes, pos, t.row.size()), t.row);
        EXPECT_EQ(pos, t.codes.size());
    }
}

TEST(ScreenRleRows, SingleCodes) {
    const Bytes bytes = Distinct(128, 7);
    struct Case {
        int32_t count;
        bool repeat;
        Bytes code;
    };
    const Case cases[] = {
        {1, false, {0, 7}},
        {128, false, Join({{254}, bytes})},
        {2, true, {3, 9}},
        {128, true, {255, 9}},
    };
    for (const Case& t : cases) {
        Bytes out(t.code.size() + 1, 0xCD);
        const int32_t n = t.repeat ? RLEPutRun(out.data(), t.count, 9) : RLEPutLiterals(out.data(), bytes.data(), t.count);
        EXPECT_EQ(n, static_cast<int32_t>(t.code.size()));
        EXPECT_EQ(t.repeat ? RLEPutRun(nullptr, t.count, 9) : RLEPutLiterals(nullptr, bytes.data(), t.count), n);
        EXPECT_EQ(Slice(out, 0, t.code.size()), t.code);
        EXPECT_EQ(out.back(), 0xCD) << "nothing written past the code";
    }
}

// Rows of runs, literal stretches, pairs and triples of every length near
// the limits, at every alignment: the encoder gives the step-by-step codes,
// which decode to the row, with no group over 128 and no 1-byte repeat.
TEST(ScreenRleRows, MixedRowsMatchTheStepByStepAlgorithm) {
    std::mt19937 random(77);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE(trial);
        Bytes row;
        const int length = pick(1, 700);
        while (static_cast<int>(row.size()) < length) {
            const uint8_t v = static_cast<uint8_t>(pick(0, 3) == 0 ? 0 : pick(0, 255));
            switch (pick(0, 4)) {
                case 0:  // a run, often near a limit
                    row.insert(row.end(), static_cast<size_t>(pick(0, 1) ? pick(1, 4) : pick(125, 260)), v);
                    break;
                case 1:  // noise
                    for (int n = pick(1, 200); n > 0; --n) row.push_back(static_cast<uint8_t>(pick(0, 255)));
                    break;
                case 2:  // a pair
                    row.insert(row.end(), 2, v);
                    break;
                case 3:  // few values: many short runs
                    for (int n = pick(1, 80); n > 0; --n) row.push_back(static_cast<uint8_t>(pick(0, 2)));
                    break;
                default:
                    row.push_back(v);
            }
        }
        row.resize(static_cast<size_t>(length));
        const Bytes codes = Encode(row);
        ASSERT_EQ(codes, ReferenceEncode(row));
        size_t pos = 0;
        std::vector<int> groups;
        ASSERT_EQ(DecodeCodes(codes, pos, row.size(), &groups), row);
        EXPECT_EQ(pos, codes.size());
        for (int g : groups) {
            EXPECT_LE(std::abs(g), 128);
            EXPECT_NE(g, -1) << "a 1-byte repeat";
        }
    }
}

// ---- Kludge command 1 on a running game ----

constexpr char kBase[] = "screenrle";
constexpr int kTop = 40;      // screen 0 starts at window row 40
constexpr int kBottom = 440;  // and ends before row 440
constexpr int kXOffset = 24;  // scrolled by 24 pixels inside its buffers
constexpr int kScratchVar = 7;

struct Rect {
    int32_t x1, y1, x2, y2;
    size_t Width() const { return static_cast<size_t>(x2 - x1 + 1); }
    size_t Height() const { return static_cast<size_t>(y2 - y1 + 1); }
};

class ScreenRleTest : public BuilderGameTest {
protected:
    ScreenRleTest() : BuilderGameTest("screen_rle") {}

    void Start(BuildId build) {
        Reset();
        SelectBuild(build);
        testkit::GameBuilder g(kBase, folder);
        g.AddRoom(1, "hall");
        ScriptAssembler boot;
        boot.EndScript();
        g.AddScript(1, boot.Finish());
        StartGame(g, kBase, 2 << 20);
        EnterRoom(1, 0, 0);
        SetupVirtualScreens(0, kTop, 640, kBottom);
        SetScreenXOffset(0, kXOffset);
        // A picture with long runs, short runs and noise, different in every
        // row and column.
        std::mt19937 random(5);
        for (int y = kTop; y < kBottom; ++y)
            for (int x = 0; x < 640; ++x) {
                const int band = (x / 37 + y / 11) % 3;
                const uint8_t v = band == 0   ? static_cast<uint8_t>(x / 16 + y)
                                  : band == 1 ? static_cast<uint8_t>(random())
                                              : static_cast<uint8_t>((x / 3) % 4);
                Background()[Offset(x, y)] = v;
                Pixels()[Offset(x, y)] = static_cast<uint8_t>(~v);
            }
        CleanDirtyMarks();
    }

    static uint8_t* Background() { return ScreenBackground(0); }
    static uint8_t* Pixels() { return ScreenPixels(0); }
    static size_t Offset(int x, int y) { return static_cast<size_t>(kXOffset + 640 * (y - kTop) + x); }
    static Bytes Buffer(uint8_t* p, int glob) {
        return Bytes(p, p + GetGlobHeapSize(kGlobBuffer, glob));
    }
    static Bytes BackgroundBuffer() { return Buffer(Background(), 5); }
    static Bytes PixelBuffer() { return Buffer(Pixels(), 1); }
    static void CleanDirtyMarks() {
        SetAllStripBounds(0, static_cast<int>(GetVirtualScreen(0).height), 0);
        ClearStripActorMasks();
    }

    // The rectangle's pixels of the background (or of the screen), row by row.
    static Bytes Picture(const Rect& r, bool screen = false) {
        Bytes out;
        for (int y = r.y1; y <= r.y2; ++y)
            for (int x = r.x1; x <= r.x2; ++x) out.push_back((screen ? Pixels() : Background())[Offset(x, y)]);
        return out;
    }
    static void Fill(const Rect& r, uint8_t v) {
        for (int y = r.y1; y <= r.y2; ++y)
            for (int x = r.x1; x <= r.x2; ++x) Background()[Offset(x, y)] = Pixels()[Offset(x, y)] = v;
    }

    // The function form: the handle it pushes.
    static int32_t EncodeRect(const Rect& r) {
        ScriptAssembler a;
        a.PushList({1, r.x1, r.y1, r.x2, r.y2}).KludgeFunction();
        RunCode(a);
        EXPECT_EQ(GetStackDepth(), 1);
        return GetStackDepth() == 1 ? PopValue() : 0;
    }
    static void DecodeRect(int32_t array, const Rect& r) {
        ScriptAssembler a;
        a.PushList({1, array, r.x1, r.y1, r.x2, r.y2}).Kludge();
        RunCode(a);
        EXPECT_EQ(GetStackDepth(), 0);
    }
    static Bytes ArrayBytes(int32_t handle) {
        int64_t size = 0;
        const uint8_t* p = ArrayElementBytes(handle, &size);
        return p ? Bytes(p, p + size) : Bytes{};
    }
    // A byte array made by the test, holding bytes.
    static int32_t MakeArray(const Bytes& bytes) {
        const int32_t handle =
            DimArray(kScratchVar, kArrayByte, 0, 0, 0, static_cast<int32_t>(bytes.size()) - 1);
        int64_t size = 0;
        std::memcpy(ArrayElementBytes(handle, &size), bytes.data(), bytes.size());
        return handle;
    }
    // The rows of r as the array's codes give them, read with the test's
    // decoder; every code byte must be used and the array's last byte spare.
    static Bytes DecodedArray(int32_t handle, const Rect& r) {
        const Bytes bytes = ArrayBytes(handle);
        size_t pos = 0;
        Bytes out;
        for (size_t y = 0; y < r.Height(); ++y) {
            const Bytes row = DecodeCodes(bytes, pos, r.Width());
            out.insert(out.end(), row.begin(), row.end());
        }
        EXPECT_EQ(pos + 1, bytes.size()) << "the array has one byte more than its codes";
        return out;
    }
    static bool StripDirty(int strip, int top, int bottom) {
        const VirtualScreen& vs = GetVirtualScreen(0);
        return vs.dirtyTop[strip] <= static_cast<uint32_t>(top) &&
               vs.dirtyBottom[strip] >= static_cast<uint32_t>(bottom);
    }
    static bool StripClean(int strip) {
        const VirtualScreen& vs = GetVirtualScreen(0);
        return vs.dirtyTop[strip] > vs.dirtyBottom[strip];
    }
    static bool HasObjectBit(int strip) {
        return (GetStripActorMask(FirstVisibleStrip() + strip) & StripMaskBit(kObjectDrawnBit)) != 0;
    }
};

constexpr BuildId kOlderBuilds[] = {BuildId::k90r, BuildId::k80, BuildId::k80e};

TEST_F(ScreenRleTest, EncodeThenDecodeRestoresTheRectangle) {
    for (BuildId build : kOlderBuilds) {
        SCOPED_TRACE(ProfileFor(build).name);
        Start(build);
        const Rect source{100, 60, 227, 139};
        const Bytes picture = Picture(source);
        const int32_t handle = EncodeRect(source);
        ASSERT_TRUE(IsArrayHandle(handle));
        EXPECT_EQ(ReadVariable(0), handle) << "the array is global variable 0's";
        int32_t firstLow, firstHigh, secondLow, secondHigh;
        GetArrayBounds(handle, &firstLow, &firstHigh, &secondLow, &secondHigh);
        EXPECT_EQ(std::vector<int32_t>({firstLow, firstHigh, secondLow}), std::vector<int32_t>({0, 0, 0}));
        EXPECT_EQ(secondHigh + 1, static_cast<int32_t>(ArrayBytes(handle).size()));
        EXPECT_EQ(DecodedArray(handle, source), picture);
        EXPECT_LT(ArrayBytes(handle).size(), picture.size()) << "the runs are packed";

        // Back into the same place: the background as it was, and the screen
        // a copy of it; dirty over the rectangle with the objects bit.
        Fill(source, 0xEE);
        CleanDirtyMarks();
        DecodeRect(handle, source);
        EXPECT_EQ(Picture(source), picture);
        EXPECT_EQ(Picture(source, true), picture);
        for (int strip = 100 / 8; strip <= 227 / 8; ++strip) {
            EXPECT_TRUE(StripDirty(strip, 60 - kTop, 140 - kTop)) << strip;
            EXPECT_TRUE(HasObjectBit(strip)) << strip;
        }
        for (int strip : {100 / 8 - 1, 227 / 8 + 1}) {
            EXPECT_TRUE(StripClean(strip)) << strip;
            EXPECT_FALSE(HasObjectBit(strip)) << strip;
        }
        EXPECT_EQ(GetVirtualScreen(0).dirtyBottom[20], static_cast<uint32_t>(140 - kTop))
            << "the bottom is one past the last row";

        // Twice elsewhere: each statement starts at the array's first code.
        for (const Rect& other : {Rect{400, 250, 527, 329}, Rect{3, 300, 130, 379}}) {
            DecodeRect(handle, other);
            EXPECT_EQ(Picture(other), picture);
            EXPECT_EQ(Picture(other, true), picture);
        }
    }
}

TEST_F(ScreenRleTest, TheNewestBuildKeepsTheCommandInert) {
    Start(BuildId::k99r);
    const Rect r{10, 50, 40, 70};
    SetGlobalVar(0, 55);
    const Bytes background = BackgroundBuffer(), pixels = PixelBuffer();
    EXPECT_EQ(EncodeRect(r), 1);
    EXPECT_EQ(ReadVariable(0), 55);
    const int32_t array = MakeArray(RepeatCode(128, 9));
    DecodeRect(array, r);
    EXPECT_EQ(BackgroundBuffer(), background);
    EXPECT_EQ(PixelBuffer(), pixels);
    EXPECT_TRUE(StripClean(2));
}

// What a rectangle that reaches outside screen 0 reads and draws, one case
// per way out.
TEST_F(ScreenRleTest, PixelsOutsideTheBuffersReadAsZeroAndAreNotStored) {
    Start(BuildId::k90r);
    struct Case {
        const char* what;
        Rect r;
    };
    const Case cases[] = {
        {"left of the screen", {-20, 100, 9, 110}},
        {"above the band", {200, kTop - 5, 230, kTop + 4}},
        {"below the band", {300, kBottom - 3, 310, kBottom + 6}},
        {"past the row's end", {620, 200, 660, 205}},
        {"wholly outside", {-100, 0, -50, 20}},
    };
    // Runs that meet the zeros outside: 0 at the left edge, 9 at the right.
    for (int y = 100; y <= 110; ++y)
        for (int x = 0; x < 6; ++x) Background()[Offset(x, y)] = 0;
    for (int y = 200; y <= 205; ++y)
        for (int x = 600 + y - 200; x < 640; ++x) Background()[Offset(x, y)] = 9;
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        auto inside = [](int x, int y) { return x >= 0 && x < 640 && y >= kTop && y < kBottom; };
        Bytes expected, codes;
        for (int y = t.r.y1; y <= t.r.y2; ++y) {
            Bytes row;
            for (int x = t.r.x1; x <= t.r.x2; ++x) row.push_back(inside(x, y) ? Background()[Offset(x, y)] : 0);
            expected.insert(expected.end(), row.begin(), row.end());
            const Bytes rowCodes = ReferenceEncode(row);
            codes.insert(codes.end(), rowCodes.begin(), rowCodes.end());
        }
        codes.push_back(0);
        const int32_t handle = EncodeRect(t.r);
        EXPECT_EQ(ArrayBytes(handle), codes);
        EXPECT_EQ(DecodedArray(handle, t.r), expected);

        // Drawn back after the inside pixels changed: those come back, and
        // nothing else of either buffer is touched.
        Bytes background = BackgroundBuffer(), pixels = PixelBuffer();
        for (int y = t.r.y1; y <= t.r.y2; ++y)
            for (int x = t.r.x1; x <= t.r.x2; ++x)
                if (inside(x, y)) {
                    pixels[Offset(x, y)] = background[Offset(x, y)];
                    Background()[Offset(x, y)] = Pixels()[Offset(x, y)] = 0xEE;
                }
        CleanDirtyMarks();
        DecodeRect(handle, t.r);
        EXPECT_EQ(BackgroundBuffer(), background);
        EXPECT_EQ(PixelBuffer(), pixels);

        // The dirty mark covers only the part inside the band.
        const int left = std::max(t.r.x1, 0), right = std::min(t.r.x2, 639);
        const int top = std::max(t.r.y1 - kTop, 0), bottom = std::min(t.r.y2 - kTop + 1, kBottom - kTop);
        for (int strip = 0; strip < kNumStrips; ++strip) {
            const bool covered = left <= right && top < bottom && strip >= left / 8 && strip <= right / 8;
            EXPECT_EQ(!StripClean(strip), covered) << strip;
            EXPECT_EQ(HasObjectBit(strip), covered) << strip;
            if (covered) EXPECT_TRUE(StripDirty(strip, top, bottom)) << strip;
        }
        const VirtualScreen& vs = GetVirtualScreen(0);
        if (left <= right && top < bottom) EXPECT_EQ(vs.dirtyBottom[left / 8], static_cast<uint32_t>(bottom));
    }
}

TEST_F(ScreenRleTest, ShortArraysStopAtTheirLastByte) {
    Start(BuildId::k80);
    const Rect r{64, 100, 83, 101};  // 20 x 2
    struct Case {
        const char* what;
        Bytes array;
        Bytes drawn;  // the first pixels drawn; the rest stay as they were
    };
    const Case cases[] = {
        {"codes end at a code", Join({RepeatCode(10, 7), LiteralCode({1, 2, 3})}), Join({Repeat(10, 7), {1, 2, 3}})},
        {"a repeat without its value", Join({RepeatCode(10, 7), {3}}), Repeat(10, 7)},
        {"a literal group cut short", Join({RepeatCode(10, 7), {8, 1, 2}}), Join({Repeat(10, 7), {1, 2}})},
        {"a code across the row end", RepeatCode(25, 5), Repeat(25, 5)},
        {"an empty code list", {}, {}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        Fill(r, 0xEE);
        Bytes expected = Picture(r);
        std::copy(t.drawn.begin(), t.drawn.end(), expected.begin());
        // An array has at least one element: the empty list is one code byte
        // short of anything.
        const int32_t array = MakeArray(t.array.empty() ? Bytes{9} : t.array);
        DecodeRect(array, r);
        EXPECT_EQ(Picture(r), expected);
        EXPECT_EQ(Picture(r, true), expected);
    }
}

TEST_F(ScreenRleTest, RectanglesWithoutRows) {
    Start(BuildId::k80e);
    for (const Rect& r : {Rect{50, 100, 49, 110}, Rect{50, 100, 60, 99}}) {
        const int32_t handle = EncodeRect(r);
        EXPECT_EQ(ArrayBytes(handle), Bytes{0}) << "one byte and no codes";
        const Bytes background = BackgroundBuffer(), pixels = PixelBuffer();
        DecodeRect(MakeArray(RepeatCode(128, 3)), r);
        EXPECT_EQ(BackgroundBuffer(), background);
        EXPECT_EQ(PixelBuffer(), pixels);
        for (int strip = 0; strip < kNumStrips; ++strip) EXPECT_TRUE(StripClean(strip)) << strip;
    }
}

TEST_F(ScreenRleTest, ValuesThatNameNoArrayDrawNothing) {
    Start(BuildId::k90r);
    const Rect r{16, 100, 25, 100};
    const int32_t partial = MakeArray(RepeatCode(128, 4));
    constexpr int kFreedVar = kScratchVar + 1;
    const int32_t freed = DimArray(kFreedVar, kArrayByte, 0, 0, 0, 40);
    UndimArray(kFreedVar);
    struct Case {
        const char* what;
        int32_t value;
    };
    const Case cases[] = {
        {"no tag", 12345},
        {"freed", freed},
        {"never made", kArrayHandleTag | 40},
        {"zero", 0},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        // A decode that ends inside a code leaves the decoder's state behind.
        DecodeRect(partial, r);
        EXPECT_EQ(GetRLEDecoderState().remaining, 118);
        Fill(r, 0xEE);
        CleanDirtyMarks();
        const Bytes background = BackgroundBuffer(), pixels = PixelBuffer();
        DecodeRect(t.value, r);
        EXPECT_EQ(BackgroundBuffer(), background);
        EXPECT_EQ(PixelBuffer(), pixels);
        EXPECT_TRUE(StripClean(2));
        const RLEDecoderState& d = GetRLEDecoderState();
        EXPECT_EQ(d.position, 0);
        EXPECT_EQ(d.remaining, 0);
        EXPECT_EQ(d.mode, RLEDecodeMode::kNone);
    }
}

TEST_F(ScreenRleTest, RectanglesTooLargeForAnArrayAreRefused) {
    Start(BuildId::k90r);
    // Every code covers at most 128 pixels in 2 bytes or more.
    const int64_t least = int64_t{200001} * 2 * ((2000001 + 127) / 128);
    EXPECT_EQ(testkit::FatalMessage([] { EncodeRect({0, 0, 2000000, 200000}); }),
              "Screen run-length array of " + std::to_string(least) + " bytes too large");
}

}  // namespace
