// What the installer's work asks of its dialogs: the install dialog's
// controls, its space fields, its questions and error box, the progress
// dialog and the start-up picture. The program's dialogs implement it; the
// tests use a recording fake.
#pragma once

#include <string_view>

#include "frontend/installer/file_copy.h"

namespace installer {

class InstallerView : public CopyView {
public:
    // OK, Cancel, Browse, the folder field, the group list and, when it is
    // in use, the More/Less button.
    virtual void SetControlsEnabled(bool enabled) = 0;
    // The "MB Required:" and "MB Available:" fields.
    virtual void ShowRequiredSpace(std::string_view megabytes) = 0;
    virtual void ShowFreeSpace(std::string_view megabytes) = 0;
    // A question with Yes and No and the question icon; true for Yes.
    virtual bool AskYesNo(std::string_view text, std::string_view title) = 0;
    // A message box with the error icon and no title.
    virtual void ShowError(std::string_view text) = 0;
    // The progress dialog: created with the counters whose abort flag its
    // Cancel sets (they live until CloseProgress), and destroyed.
    virtual void OpenProgress(CopyProgress& counters) = 0;
    virtual void CloseProgress() = 0;
    // The start-up picture step before the game starts.
    virtual void RunStartupPicture() = 0;
    // Disables and hides the install dialog, when there is one.
    virtual void HideInstallDialog() = 0;
};

}  // namespace installer
