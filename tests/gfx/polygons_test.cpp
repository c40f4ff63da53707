/*
 * Tests the polygon table, a fixed array of slots that AddPolygon fills and that is queried by
 * point or by id and emptied by id range, by room or all at once. The fixture clears the table
 * before and after each test, so slot numbers and ids never carry over between tests. The last
 * tests use the free functions for point-in-polygon, rotation, offset and bounds on plain point
 * arrays.
 */
#include "gfx/polygons.h"

#include <gtest/gtest.h>

#include "testkit/fatal_text.h"

namespace {

class PolygonsTest : public testing::Test {
protected:
    // The slot numbers the tests check, such as slot 0 after a delete, hold only if the table
    // starts empty.
    void SetUp() override { ClearPolygons(); }
    void TearDown() override { ClearPolygons(); }

    // An axis-aligned square with its top-left corner at (x, y).
    static void AddSquare(int32_t id, int32_t roomLocal, int32_t x, int32_t y, int32_t size) {
        // The corners go top-left, top-right, bottom-right, bottom-left, with y growing downwards.
        AddPolygon(id, roomLocal, x, y, x + size, y, x + size, y + size, x, y + size);
    }
};

TEST_F(PolygonsTest, AddFillsTheFirstFreeSlotWithTheClosedOutlineAndItsBounds) {
    AddSquare(4, 0, 0, 0, 10);
    // The outline is closed by repeating the first point as points[4], so four corners give a
    // pointCount of 5; the bounds span x 10 to 40 and y 0 to 30 over all four points.
    AddPolygon(5, 1, 20, 5, 40, 0, 30, 30, 10, 20);
    const PolygonSlot& s = GetPolygonSlot(1);
    EXPECT_EQ(s.id, 5);
    EXPECT_EQ(s.pointCount, 5);
    EXPECT_EQ(s.roomLocal, 1);
    EXPECT_EQ(s.points[4].x, 20);
    EXPECT_EQ(s.points[4].y, 5);
    EXPECT_EQ(s.bounds.left, 10);
    EXPECT_EQ(s.bounds.top, 0);
    EXPECT_EQ(s.bounds.right, 40);
    EXPECT_EQ(s.bounds.bottom, 30);

    // A freed slot is filled first.
    DeletePolygons(4, 4);
    // Deleting id 4 freed slot 0, so this square goes there and not into slot 2.
    AddSquare(6, 0, 0, 0, 1);
    EXPECT_EQ(GetPolygonSlot(0).id, 6);
}

TEST_F(PolygonsTest, The201stPolygonIsFatal) {
    for (int i = 1; i <= kMaxPolygons; ++i) AddSquare(i, 0, 0, 0, 4);
    // The table is full after kMaxPolygons adds, and one more is fatal rather than dropped.
    EXPECT_EQ(testkit::FatalMessage([] { AddSquare(999, 0, 0, 0, 4); }), "Out of polygon slots, max = 200");
}

TEST_F(PolygonsTest, QueriesAnswerTheLowerSlotAndSeeOnlyLivePolygons) {
    AddSquare(7, 0, 0, 0, 20);
    AddSquare(3, 1, 10, 10, 20);
    // The squares overlap from 10 to 20 on both axes; (25, 25) lies only in the second, and (31,
    // 15) lies in neither, which gives 0.
    EXPECT_EQ(FindPolygonAt(15, 15), 7);  // both hold it: the lower slot
    EXPECT_EQ(FindPolygonAt(25, 25), 3);
    EXPECT_EQ(FindPolygonAt(31, 15), 0);
    EXPECT_EQ(PointInPolygonById(3, 15, 15), 1);
    EXPECT_EQ(PointInPolygonById(3, 5, 5), 0);
    EXPECT_EQ(PolygonExists(3), 1);
    // Id 0 is never found, even where a live polygon covers the point.
    EXPECT_EQ(PolygonExists(0), 0);
    EXPECT_EQ(PointInPolygonById(0, 15, 15), 0);

    // Room entry removes only room-local ones; a range delete takes its ids.
    ClearRoomPolygons();
    EXPECT_EQ(PolygonExists(3), 0);
    EXPECT_EQ(FindPolygonAt(25, 25), 0);
    AddSquare(5, 0, 0, 0, 4);
    AddSquare(6, 0, 0, 0, 4);
    // Both ends of the id range are inclusive: (5, 5) removes only id 5, and (6, 7) removes the
    // remaining two.
    DeletePolygons(5, 5);
    EXPECT_EQ(PolygonExists(5), 0);
    EXPECT_EQ(PolygonExists(6), 1);
    EXPECT_EQ(PolygonExists(7), 1);
    DeletePolygons(6, 7);
    EXPECT_EQ(FindPolygonAt(1, 1), 0);
}

TEST_F(PolygonsTest, PointsOnStraightEdgesAreInside) {
    const Point square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    struct Case {
        int32_t x, y, inside;
    };
    for (const Case& c : {Case{5, 5, 1}, Case{0, 5, 1}, Case{10, 5, 1}, Case{5, 0, 1}, Case{5, 10, 1},
                          Case{10, 10, 1}, Case{11, 5, 0}, Case{5, -1, 0}})
        EXPECT_EQ(PointInPolygon(square, 4, c.x, c.y), c.inside) << c.x << "," << c.y;
    // A point count of zero answers outside.
    EXPECT_EQ(PointInPolygon(square, 0, 5, 5), 0);
}

TEST_F(PolygonsTest, TurningTruncatesTheFloatingPointResult) {
    struct Case {
        Point in;
        int32_t angle;
        Point out;
    };
    const Case cases[] = {
        {{10, 0}, 90, {0, 9}},  // 9.99999... with pi taken as 3.14159
        {{10, 0}, 0, {10, 0}},
        {{0, 10}, 90, {-9, 0}},
        {{10, 10}, 180, {-10, -9}},
    };
    for (const Case& c : cases) {
        Point p = c.in;
        RotatePoints(&p, 1, c.angle);
        EXPECT_EQ(p.x, c.out.x) << c.in.x << "," << c.in.y << " by " << c.angle;
        EXPECT_EQ(p.y, c.out.y) << c.in.x << "," << c.in.y << " by " << c.angle;
    }
    Point far[] = {{2000000000, 2000000000}};
    // Rotating (2e9, 2e9) by 45 degrees gives a y of about 2.83e9, past the int32 range.
    RotatePoints(far, 1, 45);
    EXPECT_EQ(far[0].y, INT32_MAX);  // held at the end of the range

    Point moved[] = {{1, 2}, {3, 4}};
    // Each point moves by (dx, dy): (3, 4) becomes (13, -6).
    OffsetPoints(moved, 2, 10, -10);
    EXPECT_EQ(moved[1].x, 13);
    EXPECT_EQ(moved[1].y, -6);
}

TEST_F(PolygonsTest, BoundsStartFromTenThousand) {
    Rect r;
    const Point big[] = {{20000, -20000}};
    // The bounds start with left and top at 10000 and right and bottom at -10000, so a single
    // point outside that square widens only one side of each pair, as in this example.
    GetPolygonBounds(big, 1, r);
    EXPECT_EQ(r.left, 10000);
    EXPECT_EQ(r.right, 20000);
    EXPECT_EQ(r.top, -20000);
    EXPECT_EQ(r.bottom, -10000);
}

}  // namespace
