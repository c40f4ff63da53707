#include "testkit/test_env.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <utility>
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
#include "testkit/fake_printer.h"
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
        case DialogStep::kSelect: {
            const auto at = std::find(c->items.begin(), c->items.end(), step.text);
            if (at == c->items.end())
                throw std::runtime_error("list " + std::to_string(step.control) + " has no item " + step.text);
            c->selected = static_cast<int>(at - c->items.begin());
            break;
        }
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

// The open modeless dialogs' commands and what a test scripted for them.
struct ModelessScript {
    int id;
    int control;
    int atPump;
};
struct OpenModelessCommands {
    int id;
    std::function<platform::DialogCommand(int)> onCommand;
    int pumps = 0;
    std::vector<ModelessScript> presses;
};
std::vector<ModelessScript> g_modelessScripts;
std::vector<OpenModelessCommands> g_modelessOpen;
std::vector<std::pair<int, int>> g_modelessPumps;  // id, pumps of its latest opening

bool RecordingModelessOpen(const platform::DialogRequest& r) {
    ShownDialog shown = Shown(r);
    shown.modeless = true;
    g_dialogs.push_back(std::move(shown));
    OpenModelessCommands open{r.id, r.onCommand, 0, {}};
    for (auto it = g_modelessScripts.begin(); it != g_modelessScripts.end();)
        if (it->id == r.id) {
            open.presses.push_back(*it);
            it = g_modelessScripts.erase(it);
        } else {
            ++it;
        }
    g_modelessOpen.push_back(std::move(open));
    return true;
}

void RecordingModelessPump() {
    // A press may close or open dialogs: the list is walked by index.
    for (size_t i = 0; i < g_modelessOpen.size(); ++i) {
        const int pump = ++g_modelessOpen[i].pumps;
        const std::vector<ModelessScript> presses = g_modelessOpen[i].presses;
        const auto onCommand = g_modelessOpen[i].onCommand;
        for (const ModelessScript& p : presses)
            if (p.atPump == pump && onCommand) onCommand(p.control);
    }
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
    for (auto it = g_modelessOpen.begin(); it != g_modelessOpen.end(); ++it)
        if (it->id == id) {
            std::erase_if(g_modelessPumps, [id](const auto& p) { return p.first == id; });
            g_modelessPumps.emplace_back(id, it->pumps);
            g_modelessOpen.erase(it);
            return;
        }
}

constexpr platform::ModelessSink kRecordingModeless = {RecordingModelessOpen, RecordingModelessProgress,
                                                       RecordingModelessClose, RecordingModelessPump};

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
    platform::SetPrinterBackend(&FakePrinterBackend());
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
    g_modelessOpen.clear();
    g_modelessPumps.clear();
}

void ScriptNextDialog(std::vector<DialogStep> steps) {
    g_scripts.push_back(std::move(steps));
}
void ClearDialogScripts() {
    g_scripts.clear();
    g_modelessScripts.clear();
}

void ScriptModelessPress(int id, int control, int atPump) {
    g_modelessScripts.push_back({id, control, atPump});
}

int ModelessPumps(int id) {
    for (const OpenModelessCommands& open : g_modelessOpen)
        if (open.id == id) return open.pumps;
    for (const auto& [closed, pumps] : g_modelessPumps)
        if (closed == id) return pumps;
    return 0;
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
