/*
 * Splits a Windows command line into argument strings and starts programs with posix_spawnp,
 * passing on this process's environment. StartProgram hands its child at once to a detached thread
 * that blocks in waitpid. SpawnProgram returns the pid instead: the caller polls it with
 * ChildEnded until that answers true, or hands it to LeaveChild, which starts the same reaper
 * thread.
 */
#include "platform/process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <thread>

// POSIX headers need not declare environ, so it is declared here to hand the parent's environment
// to each child.
extern char** environ;

namespace platform {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

std::vector<std::string> SplitWindowsCommandLine(std::string_view line) {
    std::vector<std::string> args;
    size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) ++i;
    // An empty or all-blank line gives no arguments, not even a program name.
    if (i == line.size()) return args;

    // The program name: quotes only group, backslashes are plain characters.
    std::string name;
    if (line[i] == '"') {
        ++i;
        while (i < line.size() && line[i] != '"') name += line[i++];
        // An unclosed quote runs the name to the end of the line.
        if (i < line.size()) ++i;
    } else {
        while (i < line.size() && !IsBlank(line[i])) name += line[i++];
    }
    args.push_back(std::move(name));

    for (;;) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        if (i == line.size()) break;
        std::string arg;
        bool quoted = false;
        while (i < line.size()) {
            size_t slashes = 0;
            while (i < line.size() && line[i] == '\\') {
                ++slashes;
                ++i;
            }
            if (i < line.size() && line[i] == '"') {
                // Example: three backslashes and a quote give one backslash and a literal quote;
                // two give one backslash and the quote opens or closes a quoted part.
                arg.append(slashes / 2, '\\');
                if (slashes % 2 == 1) {
                    arg += '"';
                } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    arg += '"';  // "" inside quotes
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
                continue;
            }
            // Backslashes not followed by a quote are kept as they are, so a\\b stays a\\b.
            arg.append(slashes, '\\');
            if (i == line.size() || (!quoted && IsBlank(line[i]))) break;
            arg += line[i++];
        }
        // A quoted empty part such as "" still yields an empty argument.
        args.push_back(std::move(arg));
    }
    return args;
}

int StartProgram(const std::vector<std::string>& args) {
    if (args.empty() || args[0].empty()) return -1;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp answers with an error number, not -1, so any nonzero result means no child
    // exists.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    // Reaped when it ends, so that no zombie stays behind; nobody waits.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return static_cast<int>(pid);
}

int SpawnProgram(const std::vector<std::string>& args, const std::string& workingFolder) {
    if (args.empty() || args[0].empty()) return -1;
    // The child changes its folder before the program is looked up, so a
    // path with a folder is made absolute here first.
    std::string program = args[0];
    // A bare name is left for PATH lookup, which the working folder does not affect.
    if (program.find('/') != std::string::npos) {
        std::error_code ec;
        std::filesystem::path absolute = std::filesystem::absolute(program, ec);
        if (ec) return -1;
        program = absolute.string();
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    bool ok =
        workingFolder.empty() || posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str()) == 0;
    pid_t pid = 0;
    ok = ok && posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    // The actions are freed whether or not the spawn succeeded.
    posix_spawn_file_actions_destroy(&actions);
    return ok ? static_cast<int>(pid) : -1;
}

bool ChildEnded(int pid, int* status) {
    int raw = 0;
    pid_t r;
    do r = ::waitpid(pid, &raw, WNOHANG);
    while (r < 0 && errno == EINTR);
    // With WNOHANG, 0 means the child still runs.
    if (r == 0) return false;
    if (r < 0)
        *status = -1;
    else
        *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
    return true;
}

void LeaveChild(int pid) {
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

}  // namespace platform
