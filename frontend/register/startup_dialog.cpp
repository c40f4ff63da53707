/*
 * Lays out and answers the start-up dialog. StartupTemplate gives the template's boxes, and
 * LayoutStartupDialog resizes and places them around the picture and the button texts.
 * StartupDialog keeps the check box's value and lays the dialog out again whenever that value
 * changes OK's caption. Settings are read through RegisterProgram and written only when the dialog
 * goes with the box ticked.
 */
#include "frontend/register/startup_dialog.h"

#include <algorithm>

#include "frontend/common/path_rules.h"
#include "frontend/common/settings_access.h"

namespace frontend::startup {

StartupLayout StartupTemplate(const TextMeasurer& m, int screenWidth, int screenHeight) {
    StartupLayout l;
    l.dialog = DialogBox(m, 0, 0, 263, 102);
    l.ok = DialogBox(m, 210, 83, 50, 14);
    l.check = DialogBox(m, 6, 85, 148, 10);
    l.picture = DialogBox(m, 6, 6, 250, 72);
    l.reg = DialogBox(m, 158, 83, 50, 14);
    CentreOnScreen(l.dialog, screenWidth, screenHeight);
    return l;
}

void LayoutStartupDialog(StartupLayout& l, const TextMeasurer& m, std::optional<TextSize> picture,
                         std::string_view regText, std::string_view okText, int screenWidth, int screenHeight) {
    // The picture's template offsets serve as every margin and gap.
    const int x0 = l.picture.x, y0 = l.picture.y;
    // The bitmap window has no border: its window is the picture's size.
    int pw = 0, ph = 0;
    l.pictureShown = picture.has_value();
    if (picture) {
        // With a picture its box takes the picture's own size; without one, pw and ph stay 0.
        pw = l.picture.w = picture->width;
        ph = l.picture.h = picture->height;
    }

    int rw = 0, rh = 0;
    l.regShown = !regText.empty();
    l.regText = regText;
    if (l.regShown) {
        const TextSize r = MeasureButtonText(m, l.reg, regText);
        rw = l.reg.w = r.width;
        rh = l.reg.h = r.height;
    }

    l.okText = okText;
    const TextSize o = MeasureButtonText(m, l.ok, okText);
    const int ow = l.ok.w = o.width;
    const int oh = l.ok.h = o.height;
    const int cw = l.check.w, ch = l.check.h;

    // Example: check 222, margin 9, both buttons 70 wide give a row of 222 + 9 + 70 + 9 + 70 =
    // 380; without the registration button it is 301.
    const int rowWidth = cw + x0 + (l.regShown ? rw + x0 : 0) + ow;
    // The row is as tall as its tallest control; the check box is centred in it, and the buttons
    // sit at its top.
    const int h = std::max({rh, oh, ch});
    const int width = std::max(pw, rowWidth) + 2 * x0;
    const int rowTop = (picture ? ph + y0 : 0) + y0;

    // Example: picture 400 and row 380 with margin 9 give width 418, so the row starts at (418 -
    // 380) / 2 = 19.
    l.check.x = (width - rowWidth) / 2;
    l.check.y = rowTop + (h - ch) / 2;
    int x = l.check.x + cw + x0;
    if (l.regShown) {
        l.reg.x = x;
        l.reg.y = rowTop;
        x += rw + x0;
    }
    l.ok.x = x;
    l.ok.y = rowTop;

    l.dialog.w = width;
    // Example: a row 21 high at row top 90 with margin 9 gives a client height of 120.
    l.dialog.h = rowTop + h + y0;
    CentreOnScreen(l.dialog, screenWidth, screenHeight);
}

bool StartupDialogShows(const RegisterProgram& program) {
    // Defaults to 1, so without the setting the dialog shows.
    return program.Setting(kShowStartupAgainKey, 1) != 0;
}

std::string StartupPicturePath(const RegisterProgram& program) {
    const std::string name = program.OptionPath(kBitmapKey);
    std::string path;
    // Empty both without Bitmap and when the join fails.
    if (name.empty() || !JoinPath(path, program.folder, name)) return {};
    return path;
}

StartupDialog::StartupDialog(const RegisterProgram& program, const TextMeasurer& measurer,
                             std::optional<TextSize> picture, int screenWidth, int screenHeight)
    : program_(program),
      measurer_(measurer),
      picture_(picture),
      screenWidth_(screenWidth),
      screenHeight_(screenHeight),
      regText_(program.Option(kRegButtonTextKey, kCaptionLength)),
      okBefore_(program.Option(kOkButtonTextBeforeKey, kCaptionLength)),
      okAfter_(program.Option(kOkButtonTextAfterKey, kCaptionLength)),
      layout_(StartupTemplate(measurer, screenWidth, screenHeight)) {
    // Every member is set before the body runs, so the first layout has the texts and the box
    // unticked.
    Relayout();
}

void StartupDialog::Relayout() {
    // OK's caption follows the box, so its width and the row's change with a tick.
    LayoutStartupDialog(layout_, measurer_, picture_, regText_, ticked_ ? okAfter_ : okBefore_, screenWidth_,
                        screenHeight_);
}

void StartupDialog::OnCheckBox(bool ticked) {
    ticked_ = ticked;
    Relayout();
}

void StartupDialog::OnRegButton(const Opener& open) {
    const std::string url = program_.Option(kRegButtonUrlKey, kOptionTextLength);
    // Ticking follows only a set address that opened.
    if (url.empty() || !open(url)) return;
    ticked_ = true;
    Relayout();
}

void StartupDialog::OnDestroy() {
    // Unticked writes nothing and leaves any value already stored.
    if (ticked_) program_.WriteSetting(kShowStartupAgainKey, "0");
}

}  // namespace frontend::startup
