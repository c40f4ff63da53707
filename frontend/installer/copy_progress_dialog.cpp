/*
 * Holds the copy progress dialog's state: the controls mapped from a fixed template, the dialog's
 * size in pixels, and the bar's position.
 */
#include "frontend/installer/copy_progress_dialog.h"

#include <algorithm>

#include "frontend/common/host_paths.h"

namespace installer {
namespace {

// The two labels with empty text receive the file paths from ShowFiles, and Cancel is the button
// that Enter presses.
constexpr ControlTemplate kTemplate[] = {
    {kNoControlId, ControlKind::kLabel, {7, 7, 20, 8}, "From:"},
    {kIdCopyFrom, ControlKind::kLabel, {30, 7, 206, 8}, ""},
    {kNoControlId, ControlKind::kLabel, {7, 18, 20, 8}, "To:"},
    {kIdCopyTo, ControlKind::kLabel, {30, 18, 206, 8}, ""},
    {kIdCopyProgress, ControlKind::kProgress, {7, 32, 172, 12}, ""},
    {kIdCancel, ControlKind::kDefaultButton, {186, 31, 50, 14}, "&Cancel"},
};

}  // namespace

CopyProgressDialog::CopyProgressDialog(const frontend::TextMeasurer& measurer)
    : controls_(MapTemplate(measurer, kTemplate)) {
    // The dialog's size is mapped the same way as its controls.
    const PixelRect size = MapDialogRect(measurer, {0, 0, kCopyDialogUnitsW, kCopyDialogUnitsH});
    width_ = size.w;
    height_ = size.h;
}

void CopyProgressDialog::ShowFiles(std::string_view source, std::string_view target) {
    // kTemplate holds both labels, so FindControl finds them here.
    FindControl(controls_, kIdCopyFrom)->text = frontend::HostPathOf(source);
    FindControl(controls_, kIdCopyTo)->text = frontend::HostPathOf(target);
}

void CopyProgressDialog::SetPosition(int position) {
    // For example, -5 is held at 0 and 130 at 100.
    position_ = std::clamp(position, 0, 100);
}

}  // namespace installer
