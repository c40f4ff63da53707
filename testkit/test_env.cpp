#include "testkit/test_env.h"

#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <stdexcept>

#include "commands/opcode_families.h"
#include "core/error_report.h"
#include "core/program_end.h"
#include "devices/display_fade.h"
#include "devices/main_window.h"
#include "platform/profile_file.h"
#include "platform/windows_dir.h"
#include "shell/debug_keys.h"
#include "shell/pause_dialog.h"
#include "shell/game_dialog_sink.h"
#include "shell/window_events.h"
#include "system/dialog_resources.h"
#include "system/setting_keys.h"
#include "world/room_change.h"

namespace testkit {
namespace {

std::vector<ShownDialog> g_dialogs;
std::deque<std::vector<DialogStep>> g_scripts;

void ApplyStep(const DialogStep& step, const platform::DialogRequest& r) {
    // A command the dialog has no button for reaches it all the same.
    if (step.kind == DialogStep::kPress) return;
    platform::DialogControlState* c = platform::FindDialogControl(r.controls, step.control);
    if (!c)
        throw std::runtime_error("dialog " + std::to_string(r.id) + " has no control " +
                                 std::to_string(step.control));
    switch (step.kind) {
        case DialogStep::kTick:
            if (c->kind == platform::DialogControlKind::kRadio)
                for (platform::DialogControlState& other : r.controls)
                    if (other.kind == platform::DialogControlKind::kRadio) other.checked = false;
            c->checked = true;
            break;
        case DialogStep::kUntick:
            c->checked = false;
            break;
        default:
            c->text = step.text;
            break;
    }
}

// Runs a template dialog's commands as the steps say; the answer once one
// ends it.
bool RunSteps(const std::vector<DialogStep>& steps, const platform::DialogRequest& r, int* answer) {
    for (const DialogStep& step : steps) {
        ApplyStep(step, r);
        if (step.kind != DialogStep::kPress) continue;
        platform::DialogCommand command = r.onCommand(step.control);
        if (command.end) {
            *answer = command.answer;
            return true;
        }
    }
    return false;
}

// What a request shows, as it opens.
ShownDialog Shown(const platform::DialogRequest& r) {
    ShownDialog shown;
    shown.id = r.id;
    shown.title = r.title;
    shown.text = r.text;
    shown.checkBoxText = r.checkBoxText;
    shown.closeAfterMs = r.closeAfterMs;
    shown.ownerId = r.ownerId;
    shown.controls.assign(r.controls.begin(), r.controls.end());
    if (r.place)
        shown.place = r.place({.width = 300, .height = 200, .screenWidth = 1024, .screenHeight = 768});
    return shown;
}

int RecordingDialog(const platform::DialogRequest& r) {
    const size_t index = g_dialogs.size();
    g_dialogs.push_back(Shown(r));
    std::vector<DialogStep> steps;
    if (!g_scripts.empty()) {
        steps = std::move(g_scripts.front());
        g_scripts.pop_front();
    }
    int answer = r.defaultAnswer;
    if (r.controls.empty()) {
        for (const DialogStep& step : steps)
            if (step.kind == DialogStep::kPress) {
                answer = step.control;
                if (r.onButtonEnd) r.onButtonEnd(step.control, step.shift);
                break;
            }
    } else if (!RunSteps(steps, r, &answer) && r.headlessPress != 0) {
        RunSteps({{DialogStep::kPress, r.headlessPress}}, r, &answer);
    }
    // Nested dialogs were recorded after this one meanwhile.
    g_dialogs[index].answer = answer;
    return answer;
}

bool RecordingModelessOpen(const platform::DialogRequest& r) {
    ShownDialog shown = Shown(r);
    shown.modeless = true;
    g_dialogs.push_back(std::move(shown));
    return true;
}

// The open modeless dialog of that number, the latest first.
ShownDialog* OpenModeless(int id) {
    for (auto it = g_dialogs.rbegin(); it != g_dialogs.rend(); ++it)
        if (it->modeless && it->id == id && !it->closed) return &*it;
    return nullptr;
}

void RecordingModelessProgress(int id, int control, int percent) {
    ShownDialog* d = OpenModeless(id);
    if (!d) throw std::runtime_error("progress for dialog " + std::to_string(id) + ", which is not open");
    platform::DialogControlState* c = platform::FindDialogControl(d->controls, control);
    if (!c || c->kind != platform::DialogControlKind::kProgress)
        throw std::runtime_error("dialog " + std::to_string(id) + " has no progress bar " +
                                 std::to_string(control));
    d->progress.push_back(percent);
}

void RecordingModelessClose(int id) {
    if (ShownDialog* d = OpenModeless(id)) d->closed = true;
}

constexpr platform::ModelessSink kRecordingModeless = {RecordingModelessOpen, RecordingModelessProgress,
                                                       RecordingModelessClose};

// The end of the program is thrown, so that a test sees it: the fatal
// report's text, or "ExitGame" for the orderly exit.
[[noreturn]] void ThrowingEnd(int, const std::string& message) {
    throw FatalError(message.empty() ? "ExitGame" : message);
}

const std::string& TempRoot() {
    // Never destroyed: the clean-up at exit still needs it.
    static const std::string& root = *new std::string([] {
        const char* t = std::getenv("TMPDIR");
        std::filesystem::path p =
            std::filesystem::path(t && *t ? t : "/tmp") / ("brelt-test-" + std::to_string(::getpid()));
        std::filesystem::remove_all(p);
        std::filesystem::create_directories(p);
        // Only by the process that made it: a death test's child ends
        // through exit too, and its parent still works in the folder.
        static const pid_t owner = ::getpid();
        std::atexit([] {
            if (::getpid() != owner) return;
            std::error_code ec;
            std::filesystem::remove_all(TempRoot(), ec);
        });
        return p.string();
    }());
    return root;
}

}  // namespace

void InstallTestEnvironment() {
    SetProgramEndHandler(ThrowingEnd);
    // Every opcode family is in the table, as after the engine start, also
    // for the tests that reset the scheduler without a game.
    SetOpcodeFamilies(RegisterOpcodeFamilies);
    // The pause key shows the pause dialog and the debug keys act, as the
    // program's start-up makes it.
    InstallPauseKey();
    InstallDebugKeys();
    // The dialogs are recorded behind the programs' own dialog sink (the
    // full-screen guard and the mixer's Shift dump); notices go to the title
    // and a wait inside a frame pumps the window's events, as in the programs.
    InstallGameDialogSink(RecordingDialog);
    // The room change fades through the display, as after the engine start.
    SetRoomFade(RoomChangeFade);
    platform::SetModelessSink(&kRecordingModeless);
    platform::SetNoticeSink(ShowNoticeInTitle);
    SetMessagePump(PumpMessages);
    // The dialogs come from the shipped resource companion, as in the programs.
    LoadResourceCompanionText(CompanionResourceText());
    std::string windir = MakeTempDir("windows");
    setenv("BRELT_WINDIR", windir.c_str(), 1);
    PresetDriveSpeed();
}

void PresetDriveSpeed() {
    platform::ProfileWrite(SettingsFilePath(), kMachineSection, kKeyDriveBufferingTestResult,
                           std::to_string(kPresetDriveSpeed));
}

const std::vector<ShownDialog>& Dialogs() {
    return g_dialogs;
}
void ClearDialogs() {
    g_dialogs.clear();
}

void ScriptNextDialog(std::vector<DialogStep> steps) {
    g_scripts.push_back(std::move(steps));
}
void ClearDialogScripts() {
    g_scripts.clear();
}

std::string MakeTempDir(const std::string& name) {
    std::filesystem::path p = std::filesystem::path(TempRoot()) / name;
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p.string();
}

std::string SettingsFilePath() {
    return platform::WindowsDirectory() + "/zvgames.ini";
}

}  // namespace testkit
