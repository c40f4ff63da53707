#include "platform/program_identity.h"

#include <filesystem>
#include <system_error>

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

}  // namespace platform
