#include "frontend/common/shell_open.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "frontend/common/host_paths.h"
#include "frontend/common/program_start.h"
#include "platform/clock.h"
#include "platform/process.h"

namespace frontend {
namespace {

// "scheme:..." with a scheme of two or more characters: an address (a single
// letter before the colon is a drive).
bool IsAddress(std::string_view target) {
    const size_t colon = target.find(':');
    if (colon == std::string_view::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(target[0])))
        return false;
    for (size_t i = 1; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(target[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

bool IsExecutableFile(const std::string& hostPath) {
    struct stat st;
    return ::stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(hostPath.c_str(), X_OK) == 0;
}

}  // namespace

int ShellOpen(std::string_view target, std::string_view parameters) {
    if (target.size() >= 2 && target.front() == '"' && target.back() == '"')
        target = target.substr(1, target.size() - 2);
    if (target.empty()) return -1;
    std::string argument;
    if (IsAddress(target)) {
        argument = target;
    } else {
        const std::string host = HostPathOf(WindowsText(target));
        if (host.empty() || !PathExists(WindowsText(target))) return -1;
        // An absolute path, so that xdg-open never takes it for an option.
        std::error_code ec;
        argument = std::filesystem::absolute(host, ec).string();
        if (ec) return -1;
        if (IsExecutableFile(argument)) {
            std::vector<std::string> args = ParameterArguments(parameters);
            args.insert(args.begin(), argument);
            if (int pid = platform::SpawnProgram(args, ""); pid > 0) return pid;
            // Files on discs often carry every permission: one that is no
            // program is opened as a document.
        }
    }
    return platform::SpawnProgram({"xdg-open", argument}, "");
}

bool OpenedWithoutFailure(int pid, bool* stillRunning) {
    *stillRunning = false;
    if (pid <= 0) return false;
    const uint32_t start = platform::ClockMs();
    int status = 0;
    while (!platform::ChildEnded(pid, &status)) {
        if (platform::ClockMs() - start >= kOpenCheckMs) {
            *stillRunning = true;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status == 0;
}

}  // namespace frontend
