/*
 * Measures dialog text two ways: FltkMeasurer selects the dialog font before each FLTK query, and
 * FixedWidthMeasurer counts characters and lines with no display. The dialog-unit conversions take
 * either measurer. The FLTK one is a single static instance, built on its first use.
 */
#include "frontend/common/dialog_units.h"

#include <FL/fl_draw.H>

#include <algorithm>
#include <string>

#include "platform/fltk_dialog.h"
#include "platform/latin1_text.h"

namespace frontend {
namespace {

class FltkMeasurer : public TextMeasurer {
public:
    int AverageCharWidth() const override {
        // The width of the 52 letters, averaged and rounded as the system
        // rounds its dialog base unit.
        platform::UseDialogFont();
        const int letters =
            static_cast<int>(fl_width("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") + 0.5);
        // letters / 26 is twice the per-letter average, so adding 1 and halving rounds half up: a
        // width of 338 gives 13, then 7.
        return (letters / 26 + 1) / 2;
    }
    int LineHeight() const override {
        platform::UseDialogFont();
        // fl_height measures the current font, so the dialog font must be selected first.
        return fl_height();
    }
    TextSize MeasureWrapped(std::string_view text, int width) const override { return Measure(text, width); }
    TextSize MeasureLine(std::string_view text) const override { return Measure(text, 0); }

private:
    // fl_measure wraps at w when it is not 0; the texts come from options
    // files in Latin-1.
    static TextSize Measure(std::string_view text, int width) {
        platform::UseDialogFont();
        const std::string utf8 = platform::Latin1ToUtf8(text);
        int w = width, h = 0;
        fl_measure(utf8.c_str(), w, h, 0);
        return {w, h};
    }
};

}  // namespace

int DialogUnitsToPixelsX(const TextMeasurer& measurer, int units) {
    // Integer division truncates: 10 units at an average width of 7 give 70 / 4 = 17 pixels.
    return units * measurer.AverageCharWidth() / 4;
}

int DialogUnitsToPixelsY(const TextMeasurer& measurer, int units) {
    return units * measurer.LineHeight() / 8;
}

const TextMeasurer& FltkTextMeasurer() {
    static const FltkMeasurer measurer;
    return measurer;
}

TextSize FixedWidthMeasurer::MeasureWrapped(std::string_view text, int width) const {
    // At least one character per line, so a width under one character still lays out words, one
    // per line. For example, width 50 at 8 pixels a character gives 6.
    const size_t perLine = std::max(1, width / charWidth_);
    size_t widest = 0, lines = 0;
    size_t start = 0;
    for (;;) {
        const size_t end = std::min(text.find('\n', start), text.size());
        // One paragraph: words go on the line while they fit.
        std::string_view paragraph = text.substr(start, end - start);
        size_t line = 0;
        bool any = false;
        size_t i = 0;
        while (i <= paragraph.size()) {
            while (i < paragraph.size() && paragraph[i] == ' ') ++i;
            size_t wordEnd = std::min(paragraph.find(' ', i), paragraph.size());
            const size_t word = wordEnd - i;
            // Only blanks remain, so the paragraph ends here. An empty paragraph still counts one
            // line below.
            if (word == 0) break;
            // The first word on a line is always placed, even when longer than perLine, and then
            // widens the result.
            if (any && line + 1 + word > perLine) {
                widest = std::max(widest, line);
                ++lines;
                line = word;
            } else {
                line += (any ? 1 : 0) + word;
            }
            any = true;
            i = wordEnd;
        }
        widest = std::max(widest, line);
        ++lines;
        if (end == text.size()) break;
        start = end + 1;
    }
    return {static_cast<int>(widest) * charWidth_, static_cast<int>(lines) * lineHeight_};
}

TextSize FixedWidthMeasurer::MeasureLine(std::string_view text) const {
    size_t widest = 0, lines = 0, start = 0;
    for (;;) {
        const size_t end = std::min(text.find('\n', start), text.size());
        // Each segment between line breaks counts its characters, with no wrapping.
        widest = std::max(widest, end - start);
        ++lines;
        if (end == text.size()) break;
        start = end + 1;
    }
    return {static_cast<int>(widest) * charWidth_, static_cast<int>(lines) * lineHeight_};
}

}  // namespace frontend
