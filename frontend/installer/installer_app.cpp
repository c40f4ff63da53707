/*
 * Runs the installer program: parses the command line, builds the context, then either starts the
 * game at once or shows the install dialog. CInstallDlg keeps its model and window in step,
 * recomputing space when the groups or the folder change. On OK it hands the destination to
 * InstallSelectedGroups and starts the game. It is also the InstallerView the install work calls
 * back for progress, questions, errors and the startup picture; progress_ and copyCounters_ are
 * set only between OpenProgress and CloseProgress.
 */
#include "frontend/installer/installer_app.h"

#include <FL/Fl.H>

#include "frontend/common/child_wait.h"
#include "frontend/common/dialog_units.h"
#include "frontend/common/front_end_main.h"
#include "frontend/common/message_box.h"
#include "frontend/common/path_rules.h"
#include "frontend/common/settings_access.h"
#include "frontend/installer/copy_progress_dialog_view.h"
#include "frontend/installer/install_space.h"
#include "frontend/installer/folder_field.h"
#include "frontend/installer/game_start.h"
#include "frontend/installer/installed_files.h"
#include "frontend/installer/install_dialog_view.h"
#include "frontend/installer/install_groups.h"
#include "frontend/installer/installer_command_line.h"
#include "frontend/installer/startup_picture_dialog.h"
#include "frontend/installer/startup_picture_dialog_view.h"
#include "platform/program_identity.h"

namespace installer {
namespace {

// Titles and instructions are read up to this many characters.
constexpr size_t kTitleChars = 255;

}  // namespace

CInstallDlg::CInstallDlg(InstallerContext& context, bool advancedSwitch)
    : context_(context), advancedSwitch_(advancedSwitch), model_(frontend::FltkTextMeasurer()) {}

CInstallDlg::~CInstallDlg() = default;

bool CInstallDlg::Create() {
    // The check runs before the switch is looked at, so it runs even when the dialog is shown; a
    // false result tells InitInstance to skip RunModal.
    if (CheckRequiredInstalled(context_) && !advancedSwitch_) {
        StartGameProgram(context_, *this);
        return false;
    }
    InstallDialogEvents events;
    events.groupsChanged = [this] { OnGroupsChanged(); };
    events.folderChanged = [this] { OnFolderChanged(); };
    events.browse = [this] { OnBrowse(); };
    events.moreLess = [this] { OnMoreLess(); };
    events.ok = [this] { OnOK(); };
    events.cancel = [this] { OnCancel(); };
    window_ = std::make_unique<InstallDialogWindow>(model_, std::move(events));
    // OnInitDialog needs window_ to exist, because it adds the groups to it and syncs it.
    OnInitDialog();
    return true;
}

void CInstallDlg::OnInitDialog() {
    // Lists refused as too long are told at once; OK then tells it again
    // and installs nothing.
    if (!ReadComponentGroups(context_)) ShowError(context_.refusal);
    for (const ComponentGroup& group : context_.groups)
        window_->AddGroup(group.name, group.checked, !group.checkEnabled);
    model_.SetText(kIdFolder, FolderFieldText(context_.defaultInstallDir));
    const std::string& options = context_.optionsFile;
    auto text = [&](std::string_view key) {
        return frontend::GetProfileText(options, kGeneralSection, key, "", kTitleChars);
    };
    LayoutTexts texts{text(kBasicTitleKey), text(kAdvancedTitleKey), text(kBasicInstructionKey),
                      text(kAdvancedInstructionKey)};
    model_.SetText(kIdDescription, "");
    // Free space is read from the folder field just set above, so this must follow that SetText.
    ComputeFreeSpace(context_, Destination(), *this);
    ComputeRequiredSpace(context_, *this);
    model_.InitLayout(std::move(texts), advancedSwitch_, context_.optionalGroupCount);
    window_->Sync();
}

void CInstallDlg::RunModal() {
    if (window_) window_->RunModal();
}

std::string CInstallDlg::Destination() const {
    return FolderFromField(model_.Control(kIdFolder).text);
}

void CInstallDlg::OnOK() {
    // A refused, cancelled or failed install leaves the dialog open for another try; only success
    // starts the game and ends the dialog.
    if (!InstallSelectedGroups(context_, Destination(), *this)) return;
    StartGameProgram(context_, *this);
    window_->End();
}

void CInstallDlg::OnCancel() {
    window_->End();
}

void CInstallDlg::OnGroupsChanged() {
    // Check boxes are matched to groups by index, the order OnInitDialog added them in.
    for (size_t i = 0; i < context_.groups.size(); ++i)
        context_.groups[i].checked = window_->GroupChecked(static_cast<int>(i));
    ComputeRequiredSpace(context_, *this);
    const int selected = window_->SelectedGroup();
    // A negative or too large index clears the description.
    model_.SetText(kIdDescription, selected >= 0 && size_t(selected) < context_.groups.size()
                                       ? context_.groups[size_t(selected)].description
                                       : std::string());
    window_->Sync();
}

void CInstallDlg::OnFolderChanged() {
    ComputeFreeSpace(context_, Destination(), *this);
}

void CInstallDlg::OnBrowse() {
    // On an empty answer the field stays as it was.
    const std::string chosen = ChooseDestinationFolder(BrowseStartFolder(model_.Control(kIdFolder).text));
    if (chosen.empty()) return;
    model_.SetText(kIdFolder, FieldTextOfChosenFolder(chosen));
    window_->Sync();
    OnFolderChanged();
}

void CInstallDlg::OnMoreLess() {
    model_.ToggleLayout();
    window_->Sync();
}

void CInstallDlg::ShowCopyFiles(std::string_view source, std::string_view target) {
    // Outside OpenProgress and CloseProgress progress_ is null and these calls do nothing.
    if (progress_) progress_->ShowFiles(source, target);
}

void CInstallDlg::SetProgressPosition(int position) {
    if (progress_) progress_->SetPosition(position);
}

void CInstallDlg::Pump() {
    // Fl::check handles pending window events, so the dialogs keep answering during a long copy.
    Fl::check();
    // A quit request cancels the copy as Cancel does: its new file goes and
    // the target stays as it was.
    if (frontend::QuitRequested() && copyCounters_) copyCounters_->abort = true;
}

void CInstallDlg::SetControlsEnabled(bool enabled) {
    model_.SetControlsEnabled(enabled);
    // Create can start the game through this view before window_ exists, so these view calls check
    // it.
    if (window_) window_->Sync();
}

void CInstallDlg::ShowRequiredSpace(std::string_view megabytes) {
    model_.SetText(kIdRequiredSpace, std::string(megabytes));
    if (window_) window_->Sync();
}

void CInstallDlg::ShowFreeSpace(std::string_view megabytes) {
    model_.SetText(kIdFreeSpace, std::string(megabytes));
    if (window_) window_->Sync();
}

bool CInstallDlg::AskYesNo(std::string_view text, std::string_view title) {
    return frontend::AskYesNo(title, text);
}

void CInstallDlg::ShowError(std::string_view text) {
    frontend::ShowErrorBox(text);
}

void CInstallDlg::OpenProgress(CopyProgress& counters) {
    // The progress window gets counters.abort, the flag Pump also sets on a quit request;
    // CloseProgress must clear copyCounters_ before the counters go away.
    progress_ = std::make_unique<CopyProgressWindow>(window_ ? window_->Window() : nullptr, counters.abort);
    copyCounters_ = &counters;
}

void CInstallDlg::CloseProgress() {
    progress_.reset();
    copyCounters_ = nullptr;
}

void CInstallDlg::RunStartupPicture() {
    StartupFiles files{context_.optionsFile, context_.settingsFile, context_.baseName,
                       context_.programFolder};
    // Without a shown install window, as when Create starts the game directly, the picture dialog
    // has no owner.
    Fl_Window* owner = window_ && window_->Shown() ? window_->Window() : nullptr;
    RunStartupBitmapDialog(files, [owner](const std::string& picture, bool& ticked) {
        return RunStartupPictureDialog(picture, ticked, owner);
    });
}

void CInstallDlg::HideInstallDialog() {
    if (!window_) return;
    model_.SetControlsEnabled(false);
    window_->Sync();
    window_->Hide();
}

int InitInstance(int argc, char** argv) {
    if (!frontend::StartFrontEnd(argc, argv)) return frontend::kNoDisplayStatus;
    CInstallerCommandLineInfo commandLine;
    commandLine.ParseCommandLine(argc, argv);
    InstallerContext context;
    // A context that cannot be made ends the program with status 1 before any dialog.
    if (!MakeInstallerContext(context, frontend::GetProgramDirectory(), platform::ProgramBaseName()))
        return 1;
    CInstallDlg dialog(context, commandLine.advancedSwitch);
    if (dialog.Create()) dialog.RunModal();
    // A quit request reports kQuitExitStatus even after the dialog ended normally.
    return frontend::QuitRequested() ? kQuitExitStatus : 0;
}

}  // namespace installer
