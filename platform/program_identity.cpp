/*
 * Keeps the program's start path, made absolute and lexically normalised where possible, and
 * derives names from it; ProgramBaseName reads the stored path, so SetProgramPath must run first.
 */
#include "platform/program_identity.h"

#include <filesystem>
#include <system_error>

#include "platform/win_path.h"

namespace platform {
namespace {
std::string g_programPath;
}

void SetProgramPath(const char* argv0) {
    std::error_code ec;
    std::filesystem::path p(argv0 ? argv0 : "");
    std::filesystem::path abs = std::filesystem::absolute(p, ec);
    g_programPath = ec ? p.string() : abs.lexically_normal().string();
}

const std::string& ProgramPath() { return g_programPath; }

std::string ProgramBaseName() { return std::filesystem::path(g_programPath).stem().string(); }

std::string ProgramSiblingPath(const std::string& programPath, const char* extension) {
    size_t name = programPath.size();
    while (name > 0 && !IsPathSeparator(programPath[name - 1])) --name;
    const size_t dot = programPath.rfind('.');
    // A dot counts only after the last separator: "/a.b/game" has none, so it gives
    // "/a.b/game.d32".
    const std::string stem = dot != std::string::npos && dot > name ? programPath.substr(0, dot) : programPath;
    return stem + extension;
}

}  // namespace platform
