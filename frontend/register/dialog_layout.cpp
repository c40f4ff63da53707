/*
 * Pure calculations that turn template boxes into pixels, size texts and buttons through the
 * measurer, and centre a dialog's box.
 */
#include "frontend/register/dialog_layout.h"

namespace frontend::startup {

Box DialogBox(const TextMeasurer& measurer, int x, int y, int w, int h) {
    return {DialogUnitsToPixelsX(measurer, x), DialogUnitsToPixelsY(measurer, y), DialogUnitsToPixelsX(measurer, w),
            DialogUnitsToPixelsY(measurer, h)};
}

TextSize MeasureTextBlock(const TextMeasurer& measurer, const Box& control, std::string_view text) {
    return measurer.MeasureWrapped(text, control.w);
}

TextSize MeasureButtonText(const TextMeasurer& measurer, const Box& button, std::string_view text) {
    // The padding is computed as 2 * h / 3 in integers. Example: a 60-pixel text in a 14-high
    // button gives 60 + 28 / 3 = 60 + 9 = 69 wide.
    return {measurer.MeasureLine(text).width + 2 * button.h / 3, button.h};
}

void CentreOnScreen(Box& dialog, int screenWidth, int screenHeight) {
    // A dialog larger than the screen gets a negative place.
    dialog.x = (screenWidth - dialog.w) / 2;
    dialog.y = (screenHeight - dialog.h) / 2;
}

}  // namespace frontend::startup
