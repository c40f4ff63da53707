// The copy progress dialog as a plain record: which file is being copied,
// from where to where (shown as host paths), and how far the whole install
// has come. Its Cancel only raises the copy's abort flag.
#pragma once

#include <string_view>
#include <vector>

#include "frontend/common/dialog_units.h"
#include "frontend/installer/dialog_controls.h"

namespace installer {

inline constexpr int kIdCopyFrom = 1016;
inline constexpr int kIdCopyTo = 1017;
inline constexpr int kIdCopyProgress = 1013;
inline constexpr std::string_view kCopyProgressTitle = "Copy Progress";

inline constexpr int kCopyDialogUnitsW = 243;
inline constexpr int kCopyDialogUnitsH = 54;

class CopyProgressDialog {
public:
    explicit CopyProgressDialog(const frontend::TextMeasurer& measurer);

    // The file being copied: Windows-style texts, shown as the host paths
    // they name.
    void ShowFiles(std::string_view source, std::string_view target);
    // The bar's position, held to 0..100.
    void SetPosition(int position);

    int Position() const { return position_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    const std::vector<DialogControl>& Controls() const { return controls_; }
    const DialogControl& Control(int id) const { return *FindControl(controls_, id); }

private:
    std::vector<DialogControl> controls_;
    int width_ = 0;
    int height_ = 0;
    int position_ = 0;
};

}  // namespace installer
