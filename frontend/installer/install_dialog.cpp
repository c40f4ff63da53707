/*
 * Builds the install dialog record from a fixed template in dialog units mapped to pixels, and
 * keeps its layout consistent as the texts and the advanced or basic choice change. The
 * constructor leaves the record in the advanced layout. InitLayout stores the texts, fits the
 * instruction and switches layout if needed. SwitchLayout and FitInstruction shift the controls
 * listed in kAdvancedPart and kMovingPart, and change height_ by the same amount, so the control
 * rects and the dialog height stay in step.
 */
#include "frontend/installer/install_dialog.h"

namespace installer {
namespace {

// The controls' places in dialog units: the instruction at the top; the
// advanced part (the groups and their description); then the part that moves
// with the layout: the destination folder, the two space fields and the
// buttons in a row at the bottom.
constexpr ControlTemplate kTemplate[] = {
    {kIdInstruction, ControlKind::kLabel, {7, 7, 246, 16}, "Instructions here."},
    {kIdFilesLabel, ControlKind::kLabel, {7, 28, 60, 8}, "Files:"},
    {kIdGroupList, ControlKind::kCheckList, {7, 38, 120, 72}, ""},
    {kIdDescriptionGroup, ControlKind::kGroupBox, {133, 28, 120, 82}, "Description"},
    {kIdDescription, ControlKind::kLabel, {139, 40, 108, 66}, "File description here."},
    {kIdFolderGroup, ControlKind::kGroupBox, {7, 116, 246, 32}, "Destination Folder"},
    {kIdFolder, ControlKind::kEdit, {13, 128, 180, 13}, ""},
    {kIdBrowse, ControlKind::kButton, {199, 127, 48, 14}, "&Browse..."},
    {kIdRequiredLabel, ControlKind::kLabel, {7, 156, 50, 8}, "MB Required:"},
    {kIdRequiredSpace, ControlKind::kLabel, {58, 156, 30, 8}, "0"},
    {kIdFreeLabel, ControlKind::kLabel, {7, 168, 50, 8}, "MB Available:"},
    {kIdFreeSpace, ControlKind::kLabel, {58, 168, 30, 8}, "0"},
    {kIdMoreLess, ControlKind::kButton, {95, 167, 50, 14}, kLessText},
    {kIdCancel, ControlKind::kButton, {149, 167, 50, 14}, "Cancel"},
    {kIdOk, ControlKind::kDefaultButton, {203, 167, 50, 14}, "OK"},
};

}  // namespace

InstallDialog::InstallDialog(const frontend::TextMeasurer& measurer)
    : measurer_(measurer), controls_(MapTemplate(measurer, kTemplate)) {
    // The dialog's pixel size comes from mapping the whole template rectangle the same way the
    // controls are mapped.
    const PixelRect size = MapDialogRect(measurer, {0, 0, kInstallDialogUnitsW, kInstallDialogUnitsH});
    width_ = size.w;
    height_ = size.h;
    // In the template this is 116 - 28 = 88 dialog units, mapped to pixels. Shrinking by it moves
    // the folder group up to where the files label was.
    advancedPartHeight_ = Control(kIdFolderGroup).rect.y - Control(kIdFilesLabel).rect.y;
    title_ = "Dialog Title Here.";
}

DialogControl& InstallDialog::Control(int id) {
    // FindControl's result is dereferenced unchecked, so id must be one of the template's
    // controls.
    return *FindControl(controls_, id);
}

const DialogControl& InstallDialog::Control(int id) const {
    return *FindControl(controls_, id);
}

void InstallDialog::InitLayout(LayoutTexts texts, bool advancedSwitch, int optionalGroupCount) {
    texts_ = std::move(texts);
    // The title and instruction are set for the current layout first. When SwitchLayout finds
    // nothing to change, this is the only fitting done.
    SetTitleAndInstruction();
    SwitchLayout(advancedSwitch);
    // With the switch, the layout cannot be left; without optional groups, the button is also
    // taken away. In both cases moreLessInUse_ then keeps SetControlsEnabled from enabling it
    // again.
    if (advancedSwitch || optionalGroupCount == 0) {
        moreLessInUse_ = false;
        DialogControl& moreLess = Control(kIdMoreLess);
        moreLess.visible = false;
        moreLess.enabled = false;
    }
}

void InstallDialog::SwitchLayout(bool advanced) {
    if (advanced == advanced_) return;
    // b is the signed shift: +advancedPartHeight_ when growing into the advanced layout, and its
    // negative when shrinking into the basic one.
    const int b = advanced ? advancedPartHeight_ : -advancedPartHeight_;
    advanced_ = advanced;
    // advanced_ must already be updated, because the texts are picked by it. A new instruction of
    // a different height is fitted, moving both parts, before the layout shift below is applied.
    SetTitleAndInstruction();
    Control(kIdMoreLess).text = std::string(advanced ? kLessText : kMoreText);
    for (int id : kAdvancedPart) {
        DialogControl& c = Control(id);
        c.visible = advanced;
        c.enabled = advanced;
    }
    // Only the moving part shifts by b. The advanced part is hidden in place, so switching back
    // shows it where it was.
    Move(kMovingPart, b);
    height_ += b;
}

void InstallDialog::SetControlsEnabled(bool enabled) {
    for (int id : {kIdOk, kIdCancel, kIdBrowse, kIdFolder, kIdGroupList}) Control(id).enabled = enabled;
    if (moreLessInUse_) Control(kIdMoreLess).enabled = enabled;
}

void InstallDialog::SetText(int id, std::string text) {
    Control(id).text = std::move(text);
}

void InstallDialog::SetTitleAndInstruction() {
    title_ = advanced_ ? texts_.advancedTitle : texts_.basicTitle;
    Control(kIdInstruction).text = advanced_ ? texts_.advancedInstruction : texts_.basicInstruction;
    FitInstruction();
}

void InstallDialog::FitInstruction() {
    DialogControl& instruction = Control(kIdInstruction);
    // This is the wrapped text's height at the control's width. For example, a text needing 32 px
    // in a 24 px box gives d = 8: everything below moves down 8 px and the dialog grows by 8 px.
    const int wanted = measurer_.MeasureWrapped(instruction.text, instruction.rect.w).height;
    const int d = wanted - instruction.rect.h;
    if (d == 0) return;
    instruction.rect.h += d;
    // The advanced part moves even while hidden, so it sits correctly below the instruction when
    // it is shown again.
    Move(kAdvancedPart, d);
    Move(kMovingPart, d);
    height_ += d;
}

void InstallDialog::Move(std::span<const int> ids, int dy) {
    for (int id : ids) Control(id).rect.y += dy;
}

}  // namespace installer
