// Under a real X display: texts measured in the dialogs' font as FLTK draws
// them.
#include <gtest/gtest.h>

#include "frontend/common/dialog_units.h"
#include "platform/fltk_dialog.h"
#include "tests/gui/x11_screenshot.h"

namespace {

TEST(DialogUnitsGuiTest, TextsAreMeasuredInTheDialogFont) {
    ASSERT_TRUE(guitest::OpenWhileConnected(platform::OpenFltkDisplay));
    const frontend::TextMeasurer& m = frontend::FltkTextMeasurer();
    const int charWidth = m.AverageCharWidth(), lineHeight = m.LineHeight();
    EXPECT_GE(charWidth, 4);
    EXPECT_LE(charWidth, 16);
    EXPECT_GE(lineHeight, 10);
    EXPECT_EQ(frontend::DialogUnitsToPixelsX(m, 4), charWidth);
    EXPECT_EQ(frontend::DialogUnitsToPixelsY(m, 8), lineHeight);

    const char* text = "Welcome to the installation of the game on your hard disk";
    const frontend::TextSize line = m.MeasureLine(text);
    EXPECT_EQ(line.height, lineHeight);
    EXPECT_GT(line.width, 20 * charWidth);
    // Wrapped at a third of its width it takes three lines or more, none
    // wider than the width.
    const int width = line.width / 3;
    const frontend::TextSize wrapped = m.MeasureWrapped(text, width);
    EXPECT_LE(wrapped.width, width);
    EXPECT_GE(wrapped.height, 3 * lineHeight);
    EXPECT_EQ(wrapped.height % lineHeight, 0);
    EXPECT_EQ(m.MeasureLine("one\ntwo").height, 2 * lineHeight);
    // Latin-1 texts: one byte a character, as wide as its UTF-8 form.
    EXPECT_GT(m.MeasureLine("\xe9t\xe9").width, m.MeasureLine("t").width);
}

}  // namespace
