// The install dialog as a plain record: its controls in pixels, its title,
// and the arithmetic of its two layouts. The advanced layout (the template's)
// shows the component groups and their description; the basic one hides
// that part and is shorter by its height. The instruction at the top is
// fitted to its text in either layout, pushing the controls below it down.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "frontend/common/dialog_units.h"
#include "frontend/installer/dialog_controls.h"

namespace installer {

// The install dialog's controls.
inline constexpr int kIdInstruction = 1000;
inline constexpr int kIdGroupList = 1001;
inline constexpr int kIdDescription = 1002;
inline constexpr int kIdBrowse = 1003;
inline constexpr int kIdFolder = 1004;
inline constexpr int kIdRequiredSpace = 1005;
inline constexpr int kIdFreeSpace = 1006;
inline constexpr int kIdMoreLess = 1007;
inline constexpr int kIdFilesLabel = 1008;
inline constexpr int kIdFolderGroup = 1009;
inline constexpr int kIdRequiredLabel = 1010;
inline constexpr int kIdFreeLabel = 1011;
inline constexpr int kIdDescriptionGroup = 1012;

// The size of the template, in dialog units.
inline constexpr int kInstallDialogUnitsW = 260;
inline constexpr int kInstallDialogUnitsH = 188;

// The texts of 1007 in the two layouts.
inline constexpr std::string_view kLessText = "Less <<";
inline constexpr std::string_view kMoreText = "More >>";

// The controls that the basic layout hides, and those that move when the
// dialog's height changes.
inline constexpr int kAdvancedPart[] = {kIdFilesLabel, kIdGroupList, kIdDescriptionGroup, kIdDescription};
inline constexpr int kMovingPart[] = {
    kIdFolderGroup, kIdBrowse,   kIdFolder, kIdRequiredLabel, kIdRequiredSpace, kIdFreeLabel,
    kIdFreeSpace,   kIdMoreLess, kIdOk,     kIdCancel};

// The title and instruction of each layout, as the options file gives them.
struct LayoutTexts {
    std::string basicTitle;
    std::string advancedTitle;
    std::string basicInstruction;
    std::string advancedInstruction;
};

class InstallDialog {
public:
    // The template's controls and size in pixels, in the advanced layout,
    // with the measurer's font; the measurer must outlive the dialog.
    explicit InstallDialog(const frontend::TextMeasurer& measurer);

    // The layout's part of the dialog's start: the title and the fitted
    // instruction of the advanced layout, then the advanced layout with the
    // switch, else the basic one; "More/Less" hidden and disabled with the
    // switch or without optional groups.
    void InitLayout(LayoutTexts texts, bool advancedSwitch, int optionalGroupCount);

    // To the advanced (true) or basic layout; nothing when it is already so.
    void SwitchLayout(bool advanced);
    // "More/Less" pressed: to the other layout.
    void ToggleLayout() { SwitchLayout(!advanced_); }

    // OK, Cancel, Browse, the folder field, the group list and, when it is
    // in use, "More/Less".
    void SetControlsEnabled(bool enabled);

    void SetText(int id, std::string text);

    bool Advanced() const { return advanced_; }
    bool MoreLessInUse() const { return moreLessInUse_; }
    const std::string& Title() const { return title_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // top(1009) - top(1008) in the template.
    int AdvancedPartHeight() const { return advancedPartHeight_; }

    const std::vector<DialogControl>& Controls() const { return controls_; }
    DialogControl& Control(int id);
    const DialogControl& Control(int id) const;

private:
    void SetTitleAndInstruction();
    void FitInstruction();
    void Move(std::span<const int> ids, int dy);

    const frontend::TextMeasurer& measurer_;
    std::vector<DialogControl> controls_;
    LayoutTexts texts_;
    std::string title_;
    int width_ = 0;
    int height_ = 0;
    int advancedPartHeight_ = 0;
    bool advanced_ = true;
    bool moreLessInUse_ = true;
};

}  // namespace installer
