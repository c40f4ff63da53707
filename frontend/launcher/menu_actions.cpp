/*
 * Turns a hotspot's action text into effects: RunAction splits off the verb and dispatches to
 * helpers that resolve paths, start programs or shell-open targets through the Menu's MenuSystem,
 * then wait with the window hidden or let the child run on. HostMenuSystem is the real MenuSystem
 * and holds a sound back until SoundOutputReady. RunAction sets the wait cursor first and restores
 * the pointer's cursor last, whatever the verb.
 */
#include "frontend/launcher/menu_actions.h"

#include <algorithm>
#include <cctype>

#include "frontend/common/child_wait.h"
#include "frontend/common/front_end_main.h"
#include "frontend/common/message_box.h"
#include "frontend/common/path_rules.h"
#include "frontend/common/program_start.h"
#include "frontend/common/settings_access.h"
#include "frontend/common/shell_open.h"
#include "frontend/common/sound_player.h"
#include "frontend/launcher/launch_checks.h"
#include "frontend/launcher/launcher_resources.h"
#include "platform/process.h"

namespace launcher {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// The program part of a command line: the quoted first part without its
// quotes, or the text up to the first blank.
std::string_view ProgramPart(std::string_view command) {
    // Quoted: the text between the quotes; with no closing quote find gives npos and the rest is
    // taken. Example: "C:\A B\x.exe" -a gives C:\A B\x.exe.
    if (!command.empty() && command.front() == '"') {
        command.remove_prefix(1);
        return command.substr(0, command.find('"'));
    }
    return command.substr(0, std::min(command.find(' '), command.size()));
}

std::string WorkingFolderOf(std::string_view command) {
    std::string folder(ProgramPart(command));
    frontend::StripToDirectory(folder);
    return folder;
}

void ShowStartFailure(Menu& menu, std::string_view command, std::string_view folder) {
    menu.System().ShowError(std::string(LauncherString(1)) + std::string(command) + "\n" +
                            std::string(LauncherString(2)) + std::string(folder));
}

// Starts a resolved menu path; one that could not be resolved counts as a
// failed start named by its text as written.
bool StartMenuPath(Menu& menu, std::string_view text, bool wait) {
    if (const std::optional<std::string> command = ResolveMenuPath(menu.Paths(), text))
        return StartProgram(menu, *command, wait);
    ShowStartFailure(menu, text, WorkingFolderOf(text));
    return false;
}

}  // namespace

std::optional<std::string> ResolveMenuPath(const LauncherPaths& paths, std::string_view text) {
    std::string base;
    // Case-blind, so %RESPATH% counts too; %path% leaves base empty so the rest stands as written.
    if (StartsWithNoCase(text, "%respath%")) {
        base = frontend::GetProfilePath(paths.settingsFile, paths.baseName, kResourcePathKey,
                                        frontend::kOptionTextLength);
        text.remove_prefix(9);
    } else if (StartsWithNoCase(text, "%path%")) {
        text.remove_prefix(6);
    } else {
        base = paths.programFolder;
    }
    std::string output;
    // The leading quote is taken off before the join and put back ahead of the result, so it opens
    // the line before the base folder instead of landing between folder and file.
    if (!text.empty() && text.front() == '"') {
        output = '"';
        text.remove_prefix(1);
    }
    std::string joined;
    // A failed join (per the header, 260 characters or more) makes the text unresolvable; callers
    // then report it as written.
    if (!frontend::JoinPath(joined, base, text)) return std::nullopt;
    return output + joined;
}

void WaitForProgram(Menu& menu, int pid) {
    if (pid <= 0) return;
    // The earlier state is kept so that a wait begun while already disabled does not enable the
    // menu afterwards.
    const bool wasEnabled = menu.Enabled();
    menu.SetEnabled(false);
    menu.View().SetVisible(false);
    // Hidden and disabled so no click reaches a hotspot while the child runs; WaitForChild keeps
    // events flowing.
    const bool ended = menu.System().WaitForChild(pid);
    menu.View().SetVisible(true);
    if (wasEnabled) menu.SetEnabled(true);
    // False means a quit came during the wait: the menu closes and the child runs on.
    if (!ended) menu.View().Close();
}

bool StartProgram(Menu& menu, const std::string& command, bool wait) {
    const std::string folder = WorkingFolderOf(command);
    int pid = menu.System().StartCommand(command, folder);
    // Second try with an empty folder, which the interface takes as this program's own, for when
    // the program's folder cannot be used.
    if (pid <= 0) pid = menu.System().StartCommand(command, "");
    if (pid <= 0) {
        ShowStartFailure(menu, command, folder);
        return false;
    }
    if (wait)
        WaitForProgram(menu, pid);
    else
        menu.System().LeaveChild(pid);
    return true;
}

void ShellOpen(Menu& menu, std::string_view text, bool wait) {
    std::string_view file;
    if (!text.empty() && text.front() == '"') {
        const size_t close = text.find('"', 1);
        // A quoted file keeps its quotes, close + 1 taking in the closing one. Example: "a b.htm"
        // x gives file "a b.htm" and parameters x.
        file = text.substr(0, close == std::string_view::npos ? text.size() : close + 1);
    } else {
        file = text.substr(0, std::min(text.find(' '), text.size()));
    }
    // The parameters start one character after the file part.
    const std::string_view parameters = text.substr(std::min(file.size() + 1, text.size()));
    const int pid = menu.System().ShellOpen(std::string(file), std::string(parameters));
    if (pid <= 0) return;
    if (wait)
        WaitForProgram(menu, pid);
    else
        menu.System().LeaveChild(pid);
}

void RunAction(Menu& menu, std::string_view text) {
    menu.View().SetWaitCursor();
    menu.System().StopSound();
    // The verb ends at the first space or tab, and the argument starts after any further blanks.
    // Example: GOTO  Options gives verb GOTO and argument Options.
    size_t verbEnd = 0;
    while (verbEnd < text.size() && !IsBlank(text[verbEnd])) ++verbEnd;
    const std::string_view verb = text.substr(0, verbEnd);
    std::string_view argument = text.substr(verbEnd);
    while (!argument.empty() && IsBlank(argument.front())) argument.remove_prefix(1);
    // Whole-word and case-blind: the size test keeps GOTO from matching GOTOX; an unknown verb
    // only resets the cursor.
    const auto is = [&](std::string_view name) { return verb.size() == name.size() && StartsWithNoCase(verb, name); };

    if (is("QUIT")) {
        menu.View().Close();
    } else if (is("GOTO")) {
        if (!menu.LoadScreen(argument)) menu.View().Close();
    } else if (is("CHAIN")) {
        StartMenuPath(menu, argument, false);
        menu.View().Close();
    } else if (is("RUN")) {
        StartMenuPath(menu, argument, true);
    } else if (is("BROWSE")) {
        ShellOpen(menu, argument, true);
    } else if (is("SHELL")) {
        // SHELL expands the path before opening it; a path too long to join does nothing and shows
        // no message.
        if (const std::optional<std::string> target = ResolveMenuPath(menu.Paths(), argument))
            ShellOpen(menu, *target, true);
    } else if (is("CHECKINSTALL")) {
        // Ready: chain to the game; otherwise setup\setup.exe under the program folder starts
        // instead, and either way the menu closes.
        if (menu.System().GameReady()) {
            StartMenuPath(menu, argument, false);
        } else {
            std::string setup;
            if (frontend::JoinPath(setup, menu.Paths().programFolder, "setup\\setup.exe"))
                StartProgram(menu, setup, false);
            else
                ShowStartFailure(menu, "setup\\setup.exe", "");
        }
        menu.View().Close();
    }
    menu.RestoreCursor();
}

void HostMenuSystem::PlaySound(const std::string& file, bool loop) {
    // Until output is ready the request is only remembered; a later call replaces it, so only the
    // last sound plays.
    if (!soundReady_) {
        heldSound_ = file;
        heldLoop_ = loop;
        return;
    }
    frontend::PlaySoundFile(file, loop);
}

void HostMenuSystem::StopSound() {
    heldSound_.clear();
    if (soundReady_) frontend::StopSound();
}

void HostMenuSystem::SoundOutputReady() {
    if (soundReady_) return;
    soundReady_ = true;
    if (!heldSound_.empty()) frontend::PlaySoundFile(heldSound_, heldLoop_);
    heldSound_.clear();
}

void HostMenuSystem::ShowError(const std::string& text) {
    frontend::ShowErrorBox(frontend::FltkText(text));
}

int HostMenuSystem::StartCommand(const std::string& command, const std::string& folder) {
    return frontend::StartCommand(command, folder);
}

int HostMenuSystem::ShellOpen(const std::string& target, const std::string& parameters) {
    return frontend::ShellOpen(target, parameters);
}

bool HostMenuSystem::WaitForChild(int pid) {
    int status = 0;
    // Only kChildEnded counts as true; any other end of the wait, such as a quit, is false.
    return frontend::WaitForChild(pid, frontend::kMenuWaitSliceMs, &status) == frontend::WaitEnd::kChildEnded;
}

void HostMenuSystem::LeaveChild(int pid) {
    platform::LeaveChild(pid);
}

bool HostMenuSystem::GameReady() {
    return IsInstalled(paths_) && CanSkipSetup(paths_, HostDirectXSystem());
}

}  // namespace launcher
