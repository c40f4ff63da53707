#include "frontend/installer/startup_picture_dialog.h"

#include <algorithm>
#include <cstdio>

#include "frontend/common/path_rules.h"
#include "frontend/common/settings_access.h"
#include "frontend/installer/component_groups.h"

namespace installer {
namespace {

// The picture area fills the top; the box (its text on two lines) and OK
// sit in a narrow row below it, centred, so that moving them by half the
// growth keeps them centred and inside a dialog shrunk to a small picture.
constexpr ControlTemplate kTemplate[] = {
    {kIdPictureArea, ControlKind::kPicture, {7, 7, 197, 72}, ""},
    {kIdDontShowAgain, ControlKind::kCheckBox, {38, 81, 90, 18}, "&Please don't show me this message again."},
    {kIdOk, ControlKind::kDefaultButton, {132, 83, 40, 14}, "OK"},
};

}  // namespace

StartupPictureDialog::StartupPictureDialog(const frontend::TextMeasurer& measurer)
    : controls_(MapTemplate(measurer, kTemplate)) {
    const PixelRect size = MapDialogRect(measurer, {0, 0, kStartupDialogUnitsW, kStartupDialogUnitsH});
    width_ = size.w;
    height_ = size.h;
}

void StartupPictureDialog::FitPicture(int pictureW, int pictureH, const ScreenArea& screen) {
    DialogControl& area = *FindControl(controls_, kIdPictureArea);
    const int dw = pictureW - area.rect.w;
    const int dh = pictureH - area.rect.h;
    width_ += dw;
    height_ += dh;
    area.rect.w += dw;
    area.rect.h += dh;
    for (int id : {kIdDontShowAgain, kIdOk}) {
        DialogControl& c = *FindControl(controls_, id);
        c.rect.x += dw / 2;
        c.rect.y += dh;
    }
    // Centred, its top-left corner kept on the screen.
    x_ = std::max(screen.x, screen.x + (screen.w - width_) / 2);
    y_ = std::max(screen.y, screen.y + (screen.h - height_) / 2);
}

std::string StartupPicturePath(const StartupFiles& files) {
    const std::string bitmap =
        frontend::GetProfilePath(files.optionsFile, kStartupSection, kBitmapKey, frontend::kPathTextLength);
    if (bitmap.empty()) return {};
    std::string path;
    if (!frontend::JoinPath(path, files.programFolder, bitmap)) return {};
    return path;
}

int RunStartupBitmapDialog(const StartupFiles& files, const StartupDialogRunner& run) {
    const std::string picture = StartupPicturePath(files);
    if (picture.empty()) return 1;
    if (frontend::GetProfileNumber(files.settingsFile, files.gameSection, kShowStartupAgainKey, 1) == 0)
        return 1;
    bool ticked = false;
    if (run(picture, ticked) == -1) return 1;
    char value[12];
    std::snprintf(value, sizeof value, "%d", ticked ? 0 : 1);
    frontend::PutProfileText(files.settingsFile, files.gameSection, kShowStartupAgainKey, value);
    return 1;
}

}  // namespace installer
