// The start-up dialog of "register": the start-up picture, a box that stops
// the dialog from showing again, an optional registration button that opens
// a web page, and OK, in a row centred below the picture. The model here
// holds the box's value, lays the dialog out and answers the buttons;
// startup_view.h draws it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "frontend/common/dialog_units.h"
#include "frontend/register/dialog_layout.h"
#include "frontend/register/startup_sequence.h"

namespace frontend::startup {

// The check box's caption ("&" marks the key).
inline constexpr std::string_view kDontShowAgainText = "&Please don't show me this message again.";

// The controls of the start-up dialog (template 132).
struct StartupLayout {
    Box dialog;   // client area, and its place on the screen
    Box picture;  // 1019: the bitmap window
    Box check;    // 1018
    Box reg;      // 1001: the registration button
    Box ok;       // 1, the default button
    bool pictureShown = true;
    bool regShown = true;
    std::string regText, okText;  // Latin-1 as read
};

// Template 132 in pixels, centred on the screen.
StartupLayout StartupTemplate(const TextMeasurer& measurer, int screenWidth, int screenHeight);

// Sizes and places the controls: the picture (its size, none when picture is
// empty) at the top-left control's place, whose offsets serve as margins and
// gaps; below it the row of check box, registration button (without regText
// hidden, with no gap for it) and OK with okText, centred; the dialog around
// them, centred on the screen.
void LayoutStartupDialog(StartupLayout& layout, const TextMeasurer& measurer, std::optional<TextSize> picture,
                         std::string_view regText, std::string_view okText, int screenWidth, int screenHeight);

// Whether the start-up step shows (ShowStartupAgain is not 0).
bool StartupDialogShows(const RegisterProgram& program);

// The start-up picture's path (Bitmap joined to the program's folder); empty
// without one.
std::string StartupPicturePath(const RegisterProgram& program);

// Opens an address or document; whether it succeeded.
using Opener = std::function<bool(std::string_view target)>;

// The dialog's state and answers.
class StartupDialog {
public:
    // picture: the size of the picture shown, none without one.
    StartupDialog(const RegisterProgram& program, const TextMeasurer& measurer, std::optional<TextSize> picture,
                  int screenWidth, int screenHeight);

    const StartupLayout& Layout() const { return layout_; }
    bool Ticked() const { return ticked_; }

    // The box was clicked and now reads ticked: laid out again.
    void OnCheckBox(bool ticked);
    // The registration button: opens RegButtonURL when set; on success the
    // box is ticked and the dialog laid out again. A failure changes nothing.
    void OnRegButton(const Opener& open);
    // The dialog goes: with the box ticked, ShowStartupAgain = "0".
    void OnDestroy();

private:
    void Relayout();

    const RegisterProgram& program_;
    const TextMeasurer& measurer_;
    std::optional<TextSize> picture_;
    int screenWidth_, screenHeight_;
    std::string regText_, okBefore_, okAfter_;
    bool ticked_ = false;
    StartupLayout layout_;
};

}  // namespace frontend::startup
