// The test environment shared by every test program.
#pragma once

#include <string>
#include <vector>

#include "platform/dialog_sink.h"

namespace testkit {

// Installs the throwing fatal handler and the recording dialog sink, and
// points the Windows directory at a fresh private folder.
void InstallTestEnvironment();

// A dialog or message box that was shown.
struct ShownDialog {
    int id;
    std::string title;
    std::string text;
    std::string checkBoxText;
    int closeAfterMs = 0;
};

// Dialogs shown since the last ClearDialogs().
const std::vector<ShownDialog>& Dialogs();
void ClearDialogs();

// A fresh, empty folder under the test's temporary area.
std::string MakeTempDir(const std::string& name);

// Host path of the shared settings file "zvgames.ini".
std::string SettingsFilePath();

}  // namespace testkit
