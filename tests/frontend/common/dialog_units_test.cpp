#include "frontend/common/dialog_units.h"

#include <gtest/gtest.h>

namespace {

TEST(DialogUnitsTest, UnitsBecomePixelsFromTheFont) {
    struct Case {
        int charWidth, lineHeight, units, x, y;
    } cases[] = {
        {8, 16, 4, 8, 8},
        {7, 13, 100, 175, 162},  // 100 x 7 / 4 = 175, 100 x 13 / 8 = 162 (rounded down)
        {6, 14, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const frontend::FixedWidthMeasurer m(c.charWidth, c.lineHeight);
        EXPECT_EQ(frontend::DialogUnitsToPixelsX(m, c.units), c.x) << c.units;
        EXPECT_EQ(frontend::DialogUnitsToPixelsY(m, c.units), c.y) << c.units;
    }
}

// The stand-in wraps as the layouts expect DrawText to: at blanks, words
// kept whole, line breaks kept.
TEST(DialogUnitsTest, TheFixedWidthStandInWrapsAtWords) {
    const frontend::FixedWidthMeasurer m(5, 10);
    struct Case {
        const char* text;
        int width;
        frontend::TextSize wrapped;
        frontend::TextSize line;
    } cases[] = {
        {"one two three", 100, {65, 10}, {65, 10}},
        {"one two three", 40, {35, 20}, {65, 10}},    // "one two" / "three"
        {"one two three", 25, {25, 30}, {65, 10}},    // one word a line
        {"abcdefghij xy", 20, {50, 20}, {65, 10}},    // a long word stands alone, wider
        {"one\ntwo three", 100, {45, 20}, {45, 20}},  // line breaks break
        {"a\n\nb", 100, {5, 30}, {5, 30}},
        {"", 100, {0, 10}, {0, 10}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m.MeasureWrapped(c.text, c.width), c.wrapped) << c.text << " at " << c.width;
        EXPECT_EQ(m.MeasureLine(c.text), c.line) << c.text;
    }
}

}  // namespace
