// The start-up picture shown before the game starts: the dialog as a plain
// record, grown to the picture's size, and the step that decides whether it
// shows and records the player's "don't show again".
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/common/dialog_units.h"
#include "frontend/installer/dialog_controls.h"

namespace installer {

inline constexpr int kIdDontShowAgain = 1018;
inline constexpr int kIdPictureArea = 1019;

inline constexpr int kStartupDialogUnitsW = 210;
inline constexpr int kStartupDialogUnitsH = 102;

// A screen's work area, for centring.
struct ScreenArea {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

class StartupPictureDialog {
public:
    explicit StartupPictureDialog(const frontend::TextMeasurer& measurer);

    // Grows the dialog and the picture area by the difference between the
    // picture's size and the area's, moves the check box and OK down by the
    // height difference and right by half the width difference, and centres
    // the dialog in the screen's area.
    void FitPicture(int pictureW, int pictureH, const ScreenArea& screen);

    int X() const { return x_; }
    int Y() const { return y_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    const std::vector<DialogControl>& Controls() const { return controls_; }
    const DialogControl& Control(int id) const { return *FindControl(controls_, id); }

private:
    std::vector<DialogControl> controls_;
    int x_ = 0;
    int y_ = 0;
    int width_ = 0;
    int height_ = 0;
};

// Runs the start-up picture dialog for the picture file (a Windows-style
// text): -1 when it was refused (the picture did not load), else 0 or 1
// as it ended, with ticked set to the check box's state.
using StartupDialogRunner = std::function<int(const std::string& picture, bool& ticked)>;

// Where the start-up step reads and writes.
struct StartupFiles {
    std::string optionsFile;    // [StartupOptions] Bitmap
    std::string settingsFile;   // "zvgames.ini"
    std::string gameSection;    // its ShowStartupAgain
    std::string programFolder;  // what Bitmap is relative to
};

// The picture named by [StartupOptions] Bitmap, joined to the program's
// folder; empty when the key is empty or missing, or the join fails.
std::string StartupPicturePath(const StartupFiles& files);

// Shows the start-up picture when the options name one and
// ShowStartupAgain (default 1) is not 0. When the dialog ran,
// ShowStartupAgain becomes 1 with the box clear, 0 with it ticked. Always 1.
int RunStartupBitmapDialog(const StartupFiles& files, const StartupDialogRunner& run);

}  // namespace installer
