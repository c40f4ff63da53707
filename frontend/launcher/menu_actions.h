// What the start menu's hotspots do: the actions, and the starting of
// programs and documents that they name. Command lines and paths come from
// the disc's options file: they reach a program only as its arguments, never
// through a shell.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "frontend/launcher/launcher_paths.h"
#include "frontend/launcher/menu_model.h"

namespace launcher {

// Performs one action: a verb (any case), blanks, and its argument.
void RunAction(Menu& menu, std::string_view text);

// Expands a menu path: "%respath%" (any case) stands for the program's
// GameResourcePath (empty when none is recorded), "%path%" for nothing, and a
// text without either goes below the program's folder; a leading double
// quote is kept. Nothing when the joined path would reach 260 characters.
std::optional<std::string> ResolveMenuPath(const LauncherPaths& paths, std::string_view text);

// Starts a command line in its program's folder (or, when that fails, in
// none), and waits for it when asked; after a failure the error box.
// False when it did not start.
bool StartProgram(Menu& menu, const std::string& command, bool wait);

// Opens a document, address or program (the quoted first part or the text
// up to the first blank; the rest its parameters), and waits for it when
// asked. A failure shows nothing.
void ShellOpen(Menu& menu, std::string_view text, bool wait);

// Hides the menu until the child ends; a quit during the wait closes it.
void WaitForProgram(Menu& menu, int pid);

}  // namespace launcher

namespace launcher {

// The system the menu runs on: sounds through the sound player, the error box,
// programs started through frontend/common (never a shell), the pumped wait,
// and the installed check with this system's DirectX probe. Sounds asked for
// before SoundOutputReady wait for it (only the last one is kept), so that
// opening the sound output does not hold back the first picture.
class HostMenuSystem final : public MenuSystem {
public:
    explicit HostMenuSystem(const LauncherPaths& paths) : paths_(paths) {}
    void PlaySound(const std::string& file, bool loop) override;
    void StopSound() override;
    void ShowError(const std::string& text) override;
    int StartCommand(const std::string& command, const std::string& folder) override;
    int ShellOpen(const std::string& target, const std::string& parameters) override;
    bool WaitForChild(int pid) override;
    void LeaveChild(int pid) override;
    bool GameReady() override;
    // From now on sounds play; the one held back starts.
    void SoundOutputReady();

private:
    LauncherPaths paths_;
    bool soundReady_ = false;
    std::string heldSound_;
    bool heldLoop_ = false;
};

}  // namespace launcher
