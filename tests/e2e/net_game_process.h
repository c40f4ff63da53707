// What the network end-to-end tests share: a free UDP port for a pair of
// games, a game started as a process of its own over loopback, the wait for
// its end and the values its log holds.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "testkit/free_port.h"

namespace nete2e {

// A UDP port no one holds now: each pair of games talks on its own.
using testkit::FreeUdpPort;

// Starts "./<game>" in folder, headless, on the loopback connection only, with
// the port and its own settings folder windir (two folders: two machines);
// standard error goes to "<game>.stderr". A picture path, when given, is
// where the game keeps its window's picture.
inline pid_t StartGame(const std::string& folder, const std::string& game, const std::string& windir,
                       uint16_t port, const std::string& picture = "") {
    const std::string errors = folder + "/" + game + ".stderr";
    std::filesystem::create_directories(windir);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) dup2(fd, STDERR_FILENO);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("BRELT_NET_LOOPBACK_ONLY", "1", 1);
        setenv("BRELT_NET_PORT", std::to_string(port).c_str(), 1);
        setenv("BRELT_WINDIR", windir.c_str(), 1);
        if (!picture.empty()) setenv("BRELT_WINDOW_PICTURE", picture.c_str(), 1);
        std::string path = "./" + game;
        char* argv[] = {path.data(), nullptr};
        execv(path.c_str(), argv);
        _exit(127);
    }
    return pid;
}

// The game's exit status, or -1 (a failure) when it is not over by end.
inline int WaitForGame(pid_t pid, std::chrono::steady_clock::time_point end) {
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "a game did not end in time";
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The value of the log's first "label=value" line; empty when there is none.
inline std::string ValueOf(const std::string& log, const std::string& label) {
    const std::string key = label + "=";
    const size_t at = log.find(key);
    if (at == std::string::npos) return "";
    return log.substr(at + key.size(), log.find('\n', at) - at - key.size());
}

}  // namespace nete2e
