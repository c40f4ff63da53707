// The installer as a program: the install dialog's behaviour over the
// installer's work (its events, and what the work asks of the dialogs), and
// the program's start.
#pragma once

#include <memory>
#include <string>

#include "frontend/installer/component_groups.h"
#include "frontend/installer/install_dialog.h"
#include "frontend/installer/installer_view.h"

namespace installer {

class InstallDialogWindow;
class CopyProgressWindow;

class CInstallDlg : public InstallerView {
public:
    CInstallDlg(InstallerContext& context, bool advancedSwitch);
    ~CInstallDlg() override;

    // The dialog's creation: when everything required is installed and the
    // switch is not given, the game starts and no dialog is made (false);
    // otherwise the dialog is built (true).
    bool Create();
    // Shows the dialog and handles its events until OK (after a successful
    // install and the game) or Cancel ends it.
    void RunModal();

    // What the installer's work asks of its dialogs.
    void ShowCopyFiles(std::string_view source, std::string_view target) override;
    void SetProgressPosition(int position) override;
    void Pump() override;
    void SetControlsEnabled(bool enabled) override;
    void ShowRequiredSpace(std::string_view megabytes) override;
    void ShowFreeSpace(std::string_view megabytes) override;
    bool AskYesNo(std::string_view text, std::string_view title) override;
    void ShowError(std::string_view text) override;
    void OpenProgress(CopyProgress& counters) override;
    void CloseProgress() override;
    void RunStartupPicture() override;
    void HideInstallDialog() override;

private:
    void OnInitDialog();
    void OnOK();
    void OnCancel();
    void OnGroupsChanged();
    void OnFolderChanged();
    void OnBrowse();
    void OnMoreLess();
    std::string Destination() const;

    InstallerContext& context_;
    bool advancedSwitch_;
    InstallDialog model_;
    std::unique_ptr<InstallDialogWindow> window_;
    std::unique_ptr<CopyProgressWindow> progress_;
    CopyProgress* copyCounters_ = nullptr;  // of the open progress dialog
};

// The program: the command line, then the dialog's creation and its run.
// The exit status: 0, kQuitExitStatus after a quit request ended the wait
// for the game, frontend::kNoDisplayStatus without a display.
int InitInstance(int argc, char** argv);

}  // namespace installer
