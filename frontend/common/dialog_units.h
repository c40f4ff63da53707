// Measured text for the installer's and registration's layouts: dialog units
// turned into pixels from the dialogs' font, and texts measured as drawn,
// on one line or word-wrapped at a width. Behind an interface, so that
// layouts can be worked out with a fixed-width stand-in and no display.
#pragma once

#include <string_view>

namespace frontend {

struct TextSize {
    int width = 0;
    int height = 0;
    bool operator==(const TextSize&) const = default;
};

class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // The font's average character width and its line height, in pixels.
    virtual int AverageCharWidth() const = 0;
    virtual int LineHeight() const = 0;
    // The size of text word-wrapped at width (lines break at blanks and at
    // line breaks; a word wider than width stands alone on its line, wider).
    virtual TextSize MeasureWrapped(std::string_view text, int width) const = 0;
    // The size of text on one line (line breaks still break it).
    virtual TextSize MeasureLine(std::string_view text) const = 0;
};

// Dialog units to pixels: x = units x average character width / 4, y = units
// x line height / 8.
int DialogUnitsToPixelsX(const TextMeasurer& measurer, int units);
int DialogUnitsToPixelsY(const TextMeasurer& measurer, int units);

// The dialogs' font as FLTK measures it (platform/fltk_dialog.h); FLTK's
// display must be open.
const TextMeasurer& FltkTextMeasurer();

// Every character charWidth wide, every line lineHeight high.
class FixedWidthMeasurer : public TextMeasurer {
public:
    FixedWidthMeasurer(int charWidth, int lineHeight) : charWidth_(charWidth), lineHeight_(lineHeight) {}
    int AverageCharWidth() const override { return charWidth_; }
    int LineHeight() const override { return lineHeight_; }
    TextSize MeasureWrapped(std::string_view text, int width) const override;
    TextSize MeasureLine(std::string_view text) const override;

private:
    int charWidth_;
    int lineHeight_;
};

}  // namespace frontend
