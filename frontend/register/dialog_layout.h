// The registration program's dialogs laid out in pixels: templates in dialog
// units turned into pixels with the dialogs' font, texts measured through
// the measuring interface (frontend/common/dialog_units.h), so that layouts
// are worked out the same with a display and without one.
#pragma once

#include <string_view>

#include "frontend/common/dialog_units.h"

namespace frontend::startup {

// A control's or a dialog's place and size; for a dialog, its client area
// and the place of that on the screen.
struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Box&) const = default;
};

// A template's box in dialog units, in pixels.
Box DialogBox(const TextMeasurer& measurer, int x, int y, int w, int h);

// The size a static control of control's width needs to show text
// word-wrapped at that width (statics have no border).
TextSize MeasureTextBlock(const TextMeasurer& measurer, const Box& control, std::string_view text);

// The size of a button for a one-line text: the text's width and 2/3 of the
// button's client height beside it, and that client height.
TextSize MeasureButtonText(const TextMeasurer& measurer, const Box& button, std::string_view text);

// The dialog centred on a screen of the size given.
void CentreOnScreen(Box& dialog, int screenWidth, int screenHeight);

}  // namespace frontend::startup
