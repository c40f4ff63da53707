// The registration program "register": what it knows of itself, its options
// file and its section of the settings file, and the sequence it runs: the
// licence dialog, the start-up dialog, then the game started with the
// program's own arguments and waited for.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace frontend::startup {

// The options file's one section, and the keys read from it with the most
// characters each is read with.
inline constexpr std::string_view kOptionsSection = "StartupOptions";
inline constexpr std::string_view kZvgamesSectionKey = "ZvgamesSection";
inline constexpr std::string_view kLicenseTextFileKey = "LicenseTextFile";
inline constexpr std::string_view kLicensePrologueKey = "LicensePrologue";
inline constexpr std::string_view kLicenseEpilogueKey = "LicenseEpilogue";
inline constexpr std::string_view kLicenseAcceptTextKey = "LicenseAcceptText";
inline constexpr std::string_view kLicenseRejectTextKey = "LicenseRejectText";
inline constexpr std::string_view kLicenseTitleKey = "LicenseTitle";
inline constexpr std::string_view kBitmapKey = "Bitmap";
inline constexpr std::string_view kRegButtonTextKey = "RegButtonText";
inline constexpr std::string_view kRegButtonUrlKey = "RegButtonURL";
inline constexpr std::string_view kOkButtonTextBeforeKey = "OkButtonTextBefore";
inline constexpr std::string_view kOkButtonTextAfterKey = "OkButtonTextAfter";
inline constexpr std::string_view kFileExecKey = "FileExec";
inline constexpr size_t kCaptionLength = 127;

// The keys of the settings section, and the key read from the section named
// by the base name.
inline constexpr std::string_view kShowLicenseAgainKey = "ShowLicenseAgain";
inline constexpr std::string_view kShowStartupAgainKey = "ShowStartupAgain";
inline constexpr std::string_view kGameResourcePathKey = "GameResourcePath";

// The game program's default extension, and the prefix of a FileExec value
// below the game's resource folder (any case).
inline constexpr std::string_view kGameExtension = ".a32";
inline constexpr std::string_view kResPathPrefix = "%respath%";

// The program-wide values: Windows-style texts (host_paths.h).
struct RegisterProgram {
    std::string folder;        // the program's folder, with a trailing backslash
    std::string baseName;      // its file name without extension
    std::string settingsFile;  // "zvgames.ini"
    std::string optionsFile;   // the folder joined with the base name, extension ".inf"
    std::string section;       // the settings section: ZvgamesSection, else the base name

    // A text of [StartupOptions], empty when missing, cut to maxLength.
    std::string Option(std::string_view key, size_t maxLength) const;
    // The same for a path text ("/" read as "\").
    std::string OptionPath(std::string_view key) const;
    // An integer of the settings section.
    int Setting(std::string_view key, int defaultValue) const;
    // Writes a text to the settings section.
    void WriteSetting(std::string_view key, std::string_view value) const;
};

// The values for the running program (GetProgramDirectory and the program's
// base name).
RegisterProgram InitProgramValues();
// The same for a program's Windows-style folder (with its trailing
// backslash) and base name.
RegisterProgram ProgramValuesFor(std::string folder, std::string baseName);

// The game's command as the host runs it: the program from FileExec (or the
// default, the folder and base name with ".a32") with FileExec's own
// arguments, then ownArgs unchanged, one argument each. Empty when the
// program cannot be named (a path too long to join, or none on the host).
std::vector<std::string> GameArguments(const RegisterProgram& program, const std::vector<std::string>& ownArgs);

// The sequence's steps, replaceable for tests.
struct SequenceSteps {
    // The licence step; its may-go-on flag (true when not shown or accepted).
    std::function<bool()> licence;
    // The start-up step.
    std::function<void()> startup;
    // Starts the command with no working folder: the child's id, or -1.
    std::function<int(const std::vector<std::string>&)> spawn;
    // A simple beep.
    std::function<void()> beep;
    // Waits for the child (in slices, the program's events handled).
    std::function<void(int)> wait;
};

// The licence step, the start-up step, then the start and the wait; 1 when
// the game ran, 0 when nothing was started.
int RunStartupSequence(const RegisterProgram& program, const std::vector<std::string>& ownArgs,
                       const SequenceSteps& steps);

}  // namespace frontend::startup
