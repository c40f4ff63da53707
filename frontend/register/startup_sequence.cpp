#include "frontend/register/startup_sequence.h"

#include <algorithm>
#include <cctype>

#include "frontend/common/host_paths.h"
#include "frontend/common/path_rules.h"
#include "frontend/common/settings_access.h"
#include "platform/process.h"
#include "platform/program_identity.h"

namespace frontend::startup {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// The folder joined with the base name: the default game program before its
// extension is set.
bool ProgramStem(const RegisterProgram& program, std::string& out) {
    return JoinPath(out, program.folder, program.baseName);
}

// A Windows-style program text as the host starts it: a bare name stays bare
// (looked up on PATH), any other is mapped onto the host.
std::string HostProgram(const std::string& program) {
    const std::string text = WindowsText(program);
    if (text.find_first_of("\\:") == std::string::npos) return text;
    return HostPathOf(text);
}

}  // namespace

std::string RegisterProgram::Option(std::string_view key, size_t maxLength) const {
    return GetProfileText(optionsFile, kOptionsSection, key, "", maxLength);
}

std::string RegisterProgram::OptionPath(std::string_view key) const {
    return GetProfilePath(optionsFile, kOptionsSection, key, kPathTextLength);
}

int RegisterProgram::Setting(std::string_view key, int defaultValue) const {
    return GetProfileNumber(settingsFile, section, key, defaultValue);
}

void RegisterProgram::WriteSetting(std::string_view key, std::string_view value) const {
    PutProfileText(settingsFile, section, key, value);
}

RegisterProgram ProgramValuesFor(std::string folder, std::string baseName) {
    RegisterProgram p;
    p.folder = std::move(folder);
    p.baseName = std::move(baseName);
    GetZvgamesIniPath(p.settingsFile);
    if (ProgramStem(p, p.optionsFile)) ReplaceExtension(p.optionsFile, ".inf");
    p.section = GetProfileText(p.optionsFile, kOptionsSection, kZvgamesSectionKey, p.baseName, kPathTextLength);
    return p;
}

RegisterProgram InitProgramValues() {
    return ProgramValuesFor(GetProgramDirectory(), platform::ProgramBaseName());
}

std::vector<std::string> GameArguments(const RegisterProgram& program, const std::vector<std::string>& ownArgs) {
    const std::string fileExec = program.Option(kFileExecKey, kOptionTextLength);
    std::vector<std::string> args;
    std::string command;
    if (fileExec.empty()) {
        if (!ProgramStem(program, command)) return {};
        ReplaceExtension(command, kGameExtension);
        args.push_back(command);
    } else {
        // The value is split into its program and arguments first, and the
        // program alone is joined to its folder: a folder with blanks in it
        // stays one path, and the arguments are never read as path parts.
        const bool resPath = StartsWithNoCase(fileExec, kResPathPrefix);
        args = platform::SplitWindowsCommandLine(resPath ? fileExec.substr(kResPathPrefix.size()) : fileExec);
        if (args.empty() || args[0].empty()) return {};
        const std::string value = WindowsText(args[0]);
        if (resPath) {
            const std::string base = GetProfilePath(program.settingsFile, program.baseName, kGameResourcePathKey,
                                                    kPathTextLength);
            if (!JoinPath(command, base, value)) return {};
        } else if (value.starts_with('.')) {
            if (!ProgramStem(program, command)) return {};
            ReplaceExtension(command, value);
        } else if (!JoinPath(command, program.folder, value)) {
            return {};
        }
        args[0] = command;
    }
    args[0] = HostProgram(args[0]);
    if (args[0].empty()) return {};
    args.insert(args.end(), ownArgs.begin(), ownArgs.end());
    return args;
}

int RunStartupSequence(const RegisterProgram& program, const std::vector<std::string>& ownArgs,
                       const SequenceSteps& steps) {
    if (!steps.licence()) return 0;
    steps.startup();
    const std::vector<std::string> args = GameArguments(program, ownArgs);
    const int pid = args.empty() ? -1 : steps.spawn(args);
    if (pid <= 0) {
        steps.beep();
        return 0;
    }
    steps.wait(pid);
    return 1;
}

}  // namespace frontend::startup
