// The seed fill: regions of every shape filled whole (against a plain
// four-way flood of the same picture), the clip, the bounding box, the
// nothing-to-do cases, memory refused at the start and while the span stack
// grows, and the fill on screen 0's buffers.
#include "gfx/seed_fill.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "gfx/virtual_screens.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "system/tracked_memory.h"
#include "tests/gfx/gfx_test_env.h"

namespace {

constexpr uint8_t kWall = 1;
constexpr uint8_t kOpen = 0;
constexpr uint8_t kFill = 9;

// A picture drawn with '#' for walls and '.' for open pixels.
struct Picture {
    std::vector<uint8_t> pixels;
    int32_t width = 0, height = 0;

    explicit Picture(const std::vector<std::string>& rows) {
        height = static_cast<int32_t>(rows.size());
        width = static_cast<int32_t>(rows[0].size());
        for (const std::string& r : rows)
            for (char c : r) pixels.push_back(c == '#' ? kWall : kOpen);
    }
    Picture(int32_t w, int32_t h) : pixels(static_cast<size_t>(w * h), kOpen), width(w), height(h) {}
    BitmapRef Ref() { return BitmapRef{pixels.data(), width, height}; }
    uint8_t& At(int x, int y) { return pixels[static_cast<size_t>(y * width + x)]; }
};

// The plain form: a four-way flood of (x, y)'s colour inside clip.
std::vector<uint8_t> PlainFlood(Picture p, int x, int y, const Rect& clip) {
    const uint8_t seed = p.At(x, y);
    std::deque<std::pair<int, int>> open{{x, y}};
    while (!open.empty()) {
        auto [cx, cy] = open.front();
        open.pop_front();
        if (cx < clip.left || cx > clip.right || cy < clip.top || cy > clip.bottom || p.At(cx, cy) != seed)
            continue;
        p.At(cx, cy) = kFill;
        open.insert(open.end(), {{cx - 1, cy}, {cx + 1, cy}, {cx, cy - 1}, {cx, cy + 1}});
    }
    return p.pixels;
}

class SeedFillTest : public testenv::GraphicsTest {};

TEST_F(SeedFillTest, AMazeFillsWholeAndReportsItsBox) {
    Picture maze({
        "###########",
        "#.........#",
        "#########.#",
        "#.......#.#",
        "#.#####.#.#",
        "#.#...#...#",
        "#.#.#.#####",
        "#...#.....#",
        "#####.###.#",
        "#.....#...#",
        "###########",
    });
    Picture apart = maze;
    Rect box{-7, -7, -7, -7};
    EXPECT_EQ(FloodFillBitmap(maze.Ref(), 1, 1, kFill, nullptr, &box), 1);
    EXPECT_EQ(maze.pixels, PlainFlood(apart, 1, 1, Rect{0, 0, 10, 10}));
    for (uint8_t v : maze.pixels) EXPECT_NE(v, kOpen);  // every open pixel is reached
    EXPECT_EQ(box.left, 1);
    EXPECT_EQ(box.top, 1);
    EXPECT_EQ(box.right, 9);
    EXPECT_EQ(box.bottom, 9);
}

TEST_F(SeedFillTest, RegionsWithManyRunsFillWholeAsThePlainFloodDoes) {
    // A comb far wider than two span entries per row: every tooth is a run of
    // its own that a fixed stack would have dropped.
    Picture comb(301, 4);
    for (int x = 1; x < 301; x += 2)
        for (int y = 1; y < 4; ++y) comb.At(x, y) = kWall;
    Picture plain = comb;
    EXPECT_EQ(FloodFillBitmap(comb.Ref(), 0, 0, kFill, nullptr, nullptr), 1);
    EXPECT_EQ(comb.pixels, PlainFlood(plain, 0, 0, Rect{0, 0, 300, 3}));
    EXPECT_EQ(comb.At(300, 3), kFill);

    // Random pictures, clips and start points.
    std::mt19937 random(25);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const int w = 1 + static_cast<int>(random() % 40), h = 1 + static_cast<int>(random() % 30);
        Picture p(w, h);
        const unsigned density = random() % 60;
        for (uint8_t& v : p.pixels) v = random() % 100 < density ? kWall : kOpen;
        const int x = static_cast<int>(random() % w), y = static_cast<int>(random() % h);
        Rect clip{static_cast<int32_t>(random() % (x + 1)), static_cast<int32_t>(random() % (y + 1)), 0, 0};
        clip.right = x + static_cast<int32_t>(random() % (w - x));
        clip.bottom = y + static_cast<int32_t>(random() % (h - y));
        const bool whole = round % 4 == 0;
        Picture plain = p;
        EXPECT_EQ(FloodFillBitmap(p.Ref(), x, y, kFill, whole ? nullptr : &clip, nullptr), 1);
        EXPECT_EQ(p.pixels, PlainFlood(plain, x, y, whole ? Rect{0, 0, w - 1, h - 1} : clip));
    }
}

TEST_F(SeedFillTest, NothingToFillLeavesPictureAndBoxAlone) {
    struct Case {
        const char* name;
        int x, y;
        int colour;
    };
    for (const Case c :
         {Case{"already the fill colour", 2, 0, kWall}, Case{"fill colour's low byte", 2, 0, 0x100 | kWall},
          Case{"left of the bitmap", -1, 0, kFill}, Case{"below the bitmap", 0, 3, kFill}}) {
        SCOPED_TRACE(c.name);
        Picture p({"..#..", "..#..", "#####"});
        const std::vector<uint8_t> before = p.pixels;
        Rect box{-7, -7, -7, -7};
        const int live = PM_liveCount();
        EXPECT_EQ(FloodFillBitmap(p.Ref(), c.x, c.y, c.colour, nullptr, &box), 1);
        EXPECT_EQ(p.pixels, before);
        EXPECT_EQ(box.left, -7);
        EXPECT_EQ(PM_liveCount(), live);
    }
}

// Takes every free entry of the tracked table but keep; frees them when done.
class TrackedTableFiller {
public:
    explicit TrackedTableFiller(int keep) {
        while (PM_liveCount() < kPMTableSize - keep) taken_.push_back(PM_malloc(1, "test filler"));
    }
    ~TrackedTableFiller() {
        for (void* p : taken_) PM_free(p);
    }

private:
    std::vector<void*> taken_;
};

TEST_F(SeedFillTest, RefusedMemoryAnswersZero) {
    {
        // Room for the fill's state but not its stack: nothing is filled.
        TrackedTableFiller filler(1);
        Picture p(8, 4);
        Rect box{-7, -7, -7, -7};
        EXPECT_EQ(FloodFillBitmap(p.Ref(), 0, 0, kFill, nullptr, &box), 0);
        EXPECT_EQ(p.At(0, 0), kOpen);
        EXPECT_EQ(box.left, -7);
        EXPECT_EQ(PM_liveCount(), kPMTableSize - 1);
    }
    {
        // Room for both blocks but not for the grown stack that the comb
        // needs: the fill goes as far as it can and answers 0.
        TrackedTableFiller filler(2);
        Picture comb(301, 4);
        for (int x = 1; x < 301; x += 2)
            for (int y = 1; y < 4; ++y) comb.At(x, y) = kWall;
        EXPECT_EQ(FloodFillBitmap(comb.Ref(), 0, 0, kFill, nullptr, nullptr), 0);
        EXPECT_EQ(comb.At(0, 0), kFill);
        EXPECT_EQ(PM_liveCount(), kPMTableSize - 2);
    }
}

class ScreenFillTest : public testenv::GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        SetupVirtualScreens(0, 100, 640, 480);
        SetAllStripBounds(0, 380, 0);
        // A wall around (10..20, 10..20) of the band on both buffers.
        for (uint8_t* buffer : {ScreenPixels(0), ScreenBackground(0)})
            for (int y = 9; y <= 21; ++y)
                for (int x = 9; x <= 21; ++x)
                    if (y == 9 || y == 21 || x == 9 || x == 21) buffer[y * 640 + x] = kWall;
        SetGlobalVar(kVarFailureFlag, 5);
    }
};

TEST_F(ScreenFillTest, FillsTheScreenBufferAndMarksTheBoxDirty) {
    FloodFill(15, 15, kFill, nullptr);
    EXPECT_EQ(GetGlobalVar(kVarFailureFlag), 1);
    EXPECT_EQ(ScreenPixels(0)[10 * 640 + 10], kFill);
    EXPECT_EQ(ScreenPixels(0)[20 * 640 + 20], kFill);
    EXPECT_EQ(ScreenPixels(0)[22 * 640 + 22], kOpen);
    EXPECT_EQ(ScreenBackground(0)[15 * 640 + 15], kOpen);
    const VirtualScreen& vs = GetVirtualScreen(0);
    EXPECT_EQ(vs.dirtyTop[1], 10u);
    EXPECT_EQ(vs.dirtyBottom[1], 21u);
    EXPECT_EQ(vs.dirtyTop[2], 10u);
    EXPECT_EQ(vs.dirtyTop[3], 380u);

    // The fill colour already there: nothing to do, and no failure.
    SetGlobalVar(kVarFailureFlag, 5);
    FloodFill(15, 15, kFill, nullptr);
    EXPECT_EQ(GetGlobalVar(kVarFailureFlag), 1);
}

TEST_F(ScreenFillTest, AFillOfTheBackgroundIsRestoredToTheScreen) {
    const Rect clip{0, 0, 639, 14};
    FloodFill(15, 12, 0x8000 | kFill, &clip);
    EXPECT_EQ(ScreenBackground(0)[14 * 640 + 15], kFill);
    EXPECT_EQ(ScreenBackground(0)[15 * 640 + 15], kOpen);  // below the clip
    EXPECT_EQ(ScreenPixels(0)[10 * 640 + 10], kFill);
    EXPECT_EQ(ScreenPixels(0)[15 * 640 + 15], kOpen);
    EXPECT_EQ(GetGlobalVar(kVarFailureFlag), 1);

    TrackedTableFiller filler(0);
    FloodFill(30, 30, kFill, nullptr);
    EXPECT_EQ(GetGlobalVar(kVarFailureFlag), 0);
    EXPECT_EQ(ScreenPixels(0)[30 * 640 + 30], kOpen);
}

}  // namespace
