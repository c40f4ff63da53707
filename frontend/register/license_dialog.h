// The licence dialog of "register": shown until the licence is accepted,
// with a prologue above the licence text, an epilogue below it, and the
// accept and reject buttons; the dialog grows with its texts. The model here
// decides whether it shows, what accepting and rejecting do, and where every
// control goes; license_view.h draws it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "frontend/common/dialog_units.h"
#include "frontend/register/dialog_layout.h"
#include "frontend/register/startup_sequence.h"

namespace frontend::startup {

// The controls of the licence dialog (template 129) and their texts: the
// options' texts in Latin-1 as read; the licence text ready to show.
struct LicenseLayout {
    Box dialog;       // client area, and its place on the screen
    Box accept;       // button 1
    Box reject;       // button 2, the default button
    Box text;         // 1001: the licence text, read-only, scrolled
    Box prologue;     // 1002
    Box epilogue;     // 1003
    std::string title, prologueText, epilogueText, acceptText, rejectText;
    std::string licenseText;  // UTF-8, one "\n" a line break
    bool filled = false;      // false: the file could not be read
};

// Template 129 in pixels, empty of texts, centred on the screen.
LicenseLayout LicenseTemplate(const TextMeasurer& measurer, int screenWidth, int screenHeight);

// The licence file when the dialog is to show: LicenseTextFile is set, names
// an existing file below the program's folder, and ShowLicenseAgain is not 0.
std::optional<std::string> LicenseFileToShow(const RegisterProgram& program);

// The file's bytes as the licence text shows them: up to the first zero
// byte, CR LF as one line break, Latin-1 turned into UTF-8.
std::string LicenseDisplayText(std::string_view bytes);

// Fills the template from the licence file (a Windows-style path) and the
// options, every text cut at the file's size, and lays the dialog out: the
// prologue and epilogue grow to their texts, what lies below them moves
// down, and the dialog grows and is centred again. A file that cannot be
// read leaves the layout as it was.
void FillLicenseText(LicenseLayout& layout, const RegisterProgram& program, std::string_view licenseFile,
                     const TextMeasurer& measurer, int screenWidth, int screenHeight);

// How the dialog ended.
enum class LicenseAnswer { kAccept, kReject };

// The licence step: shows the dialog through show when it is to show; its
// may-go-on flag. Accepting writes ShowLicenseAgain = "0"; rejecting (the
// default button, Escape, the close box) writes nothing and stops the
// sequence.
bool RunLicenseStep(const RegisterProgram& program,
                    const std::function<LicenseAnswer(const std::string& licenseFile)>& show);

}  // namespace frontend::startup
