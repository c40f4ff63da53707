/*
 * Checks ClipImagePlacement against a table of placements on a 10 x 8 target. Each case gives the
 * image's position and size, an optional clip rectangle, whether anything is drawn, and the
 * expected destination and source rectangles, all with inclusive edges. The cases cover images
 * hanging off each side, a clip that only touches the image, a zero width, and coordinates near
 * the 32-bit limits.
 */
#include "gfx/image_clip.h"

#include <gtest/gtest.h>

namespace {

TEST(ClipImagePlacement, TrimsDestinationAndSourceTogetherAndRefusesWhatIsLeftEmpty) {
    struct Case {
        int x, y, w, h;
        const Rect* clip;
        bool drawn;
        Rect dst, src;
    };
    const Rect clip{2, 1, 8, 6};
    const Rect touching{9, 0, 20, 20};
    const Rect far{-50, -50, -40, -40};
    const Case cases[] = {
        {-3, -2, 6, 5, nullptr, true, {0, 0, 2, 2}, {3, 2, 5, 4}},
        {7, 5, 6, 5, nullptr, true, {7, 5, 9, 7}, {0, 0, 2, 2}},
        {0, 0, 10, 8, &clip, true, {2, 1, 8, 6}, {2, 1, 8, 6}},
        {6, 5, 4, 4, &touching, true, {9, 5, 9, 7}, {3, 0, 3, 2}},  // edges are inclusive
        {10, 0, 4, 4, nullptr, false, {}, {}},
        {0, -4, 4, 4, nullptr, false, {}, {}},
        {0, 0, 4, 4, &far, false, {}, {}},
        {0, 0, 0, 4, nullptr, false, {}, {}},
        {2147483000, 0, 2147483000, 4, nullptr, false, {}, {}},  // far edge past 32 bits
        {-2147483000, 0, 2147483600, 2, nullptr, true, {0, 0, 9, 1}, {2147483000, 0, 2147483009, 1}},
    };
    for (const Case& c : cases) {
        // Both rectangles start at -1 so that a field the call never writes shows up; they are
        // compared only when the call reports a draw.
        Rect dst{-1, -1, -1, -1}, src{-1, -1, -1, -1};
        // Worked example from the first case: an image at (-3,-2) of 6 x 5 spans x -3..2 and y
        // -2..2. The target keeps x 0..2 and y 0..2, and the source is shifted by the same 3
        // columns and 2 rows, giving {3,2,5,4}.
        const bool drawn = ClipImagePlacement(10, 8, c.clip, c.x, c.y, c.w, c.h, dst, src);
        EXPECT_EQ(drawn, c.drawn) << c.x << "," << c.y;
        if (!drawn) continue;
        EXPECT_EQ(dst.left, c.dst.left);
        EXPECT_EQ(dst.top, c.dst.top);
        EXPECT_EQ(dst.right, c.dst.right);
        EXPECT_EQ(dst.bottom, c.dst.bottom);
        EXPECT_EQ(src.left, c.src.left);
        EXPECT_EQ(src.top, c.src.top);
        EXPECT_EQ(src.right, c.src.right);
        EXPECT_EQ(src.bottom, c.src.bottom);
    }
}

}  // namespace
