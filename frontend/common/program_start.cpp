/*
 * Turns a Windows-style command text into host arguments and starts it.
 * platform::SplitWindowsCommandLine splits the text, the program part is mapped to a host path
 * unless it is a bare name, and StartCommand also maps the working folder before
 * platform::SpawnProgram.
 */
#include "frontend/common/program_start.h"

#include "frontend/common/host_paths.h"
#include "platform/process.h"

namespace frontend {

std::vector<std::string> CommandArguments(std::string_view command) {
    std::vector<std::string> args = platform::SplitWindowsCommandLine(command);
    if (args.empty() || args[0].empty()) return {};
    const std::string program = WindowsText(args[0]);
    // After the slash conversion, a program with no backslash and no colon is a bare name and is
    // left as it is for the PATH lookup.
    const bool bare = program.find_first_of("\\:") == std::string::npos;
    if (!bare) {
        args[0] = HostPathOf(program);
        if (args[0].empty()) return {};
    }
    return args;
}

std::vector<std::string> ParameterArguments(std::string_view parameters) {
    // A placeholder first word is prepended so the parameters are split by the argument rules
    // rather than the program-name rules; that word is then erased.
    std::vector<std::string> args = platform::SplitWindowsCommandLine("p " + std::string(parameters));
    args.erase(args.begin());
    return args;
}

int StartCommand(std::string_view command, std::string_view workingFolder) {
    const std::vector<std::string> args = CommandArguments(command);
    if (args.empty()) return -1;
    std::string folder;
    if (!workingFolder.empty()) {
        // An unmappable working folder fails the start instead of falling back to this program's
        // own folder.
        folder = HostPathOf(WindowsText(workingFolder));
        if (folder.empty()) return -1;
    }
    return platform::SpawnProgram(args, folder);
}

}  // namespace frontend
