/*
 * Tests of a rectangle with inclusive right and bottom edges: a rectangle from 1 to 3 is 3 wide.
 * They cover intersection, clipping a source rectangle together with its destination, mirroring
 * inside a frame, and the builders along with the width, height and validity queries.
 */
#include "Libs/Orbenlib/toolrect.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Compares all four edges; Text prints a rectangle for failure messages.
bool operator==(const TOOLRECT& a, const TOOLRECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Text(const TOOLRECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

TEST(ToolRectTest, IntersectTable) {
    struct Case {
        const char* what;
        TOOLRECT r, clip;
        int result;
        TOOLRECT expected;
    };
    const Case cases[] = {
        {"touching at one column", {0, 0, 10, 10}, {10, 5, 20, 20}, 1, {10, 5, 10, 10}},
        {"touching at one row", {0, 0, 10, 10}, {3, 10, 4, 30}, 1, {3, 10, 4, 10}},
        {"one column apart", {0, 0, 10, 10}, {11, 0, 20, 10}, 0, TOOLRECT_EMPTY},
        {"one column apart on the left", {11, 0, 20, 10}, {0, 0, 10, 10}, 0, TOOLRECT_EMPTY},
        {"one row apart", {0, 0, 10, 10}, {0, 11, 10, 20}, 0, TOOLRECT_EMPTY},
        {"clip inside", {0, 0, 100, 100}, {10, 20, 30, 40}, 1, {10, 20, 30, 40}},
        {"r inside", {10, 20, 30, 40}, {0, 0, 100, 100}, 1, {10, 20, 30, 40}},
        {"overlapping corner", {-5, -5, 5, 5}, {0, 0, 9, 9}, 1, {0, 0, 5, 5}},
    };
    for (const Case& c : cases) {
        TOOLRECT r = c.r;
        EXPECT_EQ(TOOLRECT_Intersect(&r, &c.clip), c.result) << c.what;
        EXPECT_TRUE(r == c.expected) << c.what << ": " << Text(r);
    }
    EXPECT_TRUE(TOOLRECT_EMPTY == (TOOLRECT{12345, 12345, -12345, -12345}));
}

// The source moves with the destination's edge, by the same amount.
TEST(ToolRectTest, ClipPairOnEachEdge) {
    // These bounds are inclusive, so they span 100 x 50. In "all four", the destination is cut by
    // 1 on the left, 2 on the right, 2 at the top and 4 at the bottom. A source of 200..302 by
    // 300..355 therefore becomes 201..300 by 302..351.
    const TOOLRECT bounds = {0, 0, 99, 49};
    struct Case {
        const char* what;
        TOOLRECT dst, expectedDst, expectedSrc;
    };
    // The source starts as (200, 300, 200 + w - 1, 300 + h - 1) for the
    // destination's size.
    const Case cases[] = {
        {"left", {-7, 10, 20, 20}, {0, 10, 20, 20}, {207, 300, 227, 310}},
        {"right", {90, 10, 105, 20}, {90, 10, 99, 20}, {200, 300, 209, 310}},
        {"top", {10, -4, 20, 20}, {10, 0, 20, 20}, {200, 304, 210, 324}},
        {"bottom", {10, 40, 20, 60}, {10, 40, 20, 49}, {200, 300, 210, 309}},
        {"all four", {-1, -2, 101, 53}, {0, 0, 99, 49}, {201, 302, 300, 351}},
        {"inside", {1, 2, 3, 4}, {1, 2, 3, 4}, {200, 300, 202, 302}},
    };
    for (const Case& c : cases) {
        TOOLRECT dst = c.dst;
        TOOLRECT src = {200, 300, 200 + TOOLRECT_Width(&dst) - 1, 300 + TOOLRECT_Height(&dst) - 1};
        // ClipPair returns the destination pointer.
        EXPECT_EQ(TOOLRECT_ClipPair(&src, &dst, &bounds), &dst);
        EXPECT_TRUE(dst == c.expectedDst) << c.what << ": " << Text(dst);
        EXPECT_TRUE(src == c.expectedSrc) << c.what << ": " << Text(src);
    }
}

TEST(ToolRectTest, MirrorInsideAFrame) {
    const TOOLRECT frame = {10, 20, 29, 59};  // 20 wide, 40 high
    TOOLRECT r = {10, 20, 14, 29};             // the top-left corner, 5 x 10
    // Each new edge is the frame's left plus its right minus the opposite old edge: 10 + 29 - 14
    // gives 25 and 39 - 10 gives 29. MirrorY gives 79 - 29 = 50 and 79 - 20 = 59 in the same way.
    TOOLRECT_MirrorX(&r, &frame);
    EXPECT_TRUE(r == (TOOLRECT{25, 20, 29, 29})) << Text(r);
    TOOLRECT_MirrorY(&r, &frame);
    EXPECT_TRUE(r == (TOOLRECT{25, 50, 29, 59})) << Text(r);
    // Twice is the identity.
    TOOLRECT_MirrorX(TOOLRECT_MirrorY(&r, &frame), &frame);
    EXPECT_TRUE(r == (TOOLRECT{10, 20, 14, 29})) << Text(r);
}

TEST(ToolRectTest, BuildersAndQueries) {
    struct Case {
        const char* what;
        std::function<void(TOOLRECT*)> build;
        TOOLRECT expected;
        // Width and height stay positive for swapped edges: 12..3 is 10 wide. IsValid is 0 when
        // left is past right or top is past bottom. FromWinRect takes an exclusive right and
        // bottom, so 50 becomes 49.
        int width, height, valid;
    };
    const Case cases[] = {
        {"Set", [](TOOLRECT* r) { TOOLRECT_Set(r, 1, 2, 3, 4); }, {1, 2, 3, 4}, 3, 3, 1},
        {"FromXYWH", [](TOOLRECT* r) { TOOLRECT_FromXYWH(r, 5, 6, 10, 20); }, {5, 6, 14, 25}, 10, 20, 1},
        {"FromSize", [](TOOLRECT* r) { TOOLRECT_FromSize(r, 640, 480); }, {0, 0, 639, 479}, 640, 480, 1},
        {"FromWinRect", [](TOOLRECT* r) { TOOLRECT_FromWinRect(r, {10, 20, 50, 30}); }, {10, 20, 49, 29}, 40, 10, 1},
        {"Offset", [](TOOLRECT* r) { TOOLRECT_Offset(TOOLRECT_Set(r, 1, 2, 3, 4), -10, 5); }, {-9, 7, -7, 9}, 3, 3, 1},
        {"SwapX", [](TOOLRECT* r) { TOOLRECT_SwapX(TOOLRECT_Set(r, 3, 4, 12, 8)); }, {12, 4, 3, 8}, 10, 5, 0},
        {"SwapY", [](TOOLRECT* r) { TOOLRECT_SwapY(TOOLRECT_Set(r, 3, 4, 12, 8)); }, {3, 8, 12, 4}, 10, 5, 0},
        {"SwapX and SwapY",
         [](TOOLRECT* r) { TOOLRECT_SwapY(TOOLRECT_SwapX(TOOLRECT_Set(r, 3, 4, 12, 8))); },
         {12, 8, 3, 4}, 10, 5, 0},
        {"one pixel", [](TOOLRECT* r) { TOOLRECT_Set(r, 7, 7, 7, 7); }, {7, 7, 7, 7}, 1, 1, 1},
    };
    for (const Case& c : cases) {
        // Starting every field at 99 shows any builder that leaves a field unset.
        TOOLRECT r = {99, 99, 99, 99};
        c.build(&r);
        EXPECT_TRUE(r == c.expected) << c.what << ": " << Text(r);
        EXPECT_EQ(TOOLRECT_Width(&r), c.width) << c.what;
        EXPECT_EQ(TOOLRECT_Height(&r), c.height) << c.what;
        EXPECT_EQ(TOOLRECT_IsValid(&r), c.valid) << c.what;
    }
}

}  // namespace
