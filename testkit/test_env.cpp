#include "testkit/test_env.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "SrcPWin/dialog_resources.h"
#include "core/error_report.h"
#include "platform/windows_dir.h"

namespace testkit {
namespace {

std::vector<ShownDialog> g_dialogs;

int RecordingDialog(const platform::DialogRequest& r) {
    g_dialogs.push_back(
        {r.id, std::string(r.title), std::string(r.text), std::string(r.checkBoxText), r.closeAfterMs});
    return r.defaultAnswer;
}

[[noreturn]] void ThrowingFatal(const std::string& message) { throw FatalError(message); }

const std::string& TempRoot() {
    // Never destroyed: the clean-up at exit still needs it.
    static const std::string& root = *new std::string([] {
        const char* t = std::getenv("TMPDIR");
        std::filesystem::path p = std::filesystem::path(t && *t ? t : "/tmp") /
                                  ("brelt-test-" + std::to_string(::getpid()));
        std::filesystem::remove_all(p);
        std::filesystem::create_directories(p);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(TempRoot(), ec);
        });
        return p.string();
    }());
    return root;
}

}  // namespace

void InstallTestEnvironment() {
    SetFatalHandler(ThrowingFatal);
    platform::SetDialogSink(RecordingDialog);
    // The dialogs come from the shipped resource companion, as in the programs.
    LoadResourceCompanionText(CompanionResourceText());
    std::string windir = MakeTempDir("windows");
    setenv("BRELT_WINDIR", windir.c_str(), 1);
}

const std::vector<ShownDialog>& Dialogs() { return g_dialogs; }
void ClearDialogs() { g_dialogs.clear(); }

std::string MakeTempDir(const std::string& name) {
    std::filesystem::path p = std::filesystem::path(TempRoot()) / name;
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p.string();
}

std::string SettingsFilePath() { return platform::WindowsDirectory() + "/zvgames.ini"; }

}  // namespace testkit
