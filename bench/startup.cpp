// The start of the interpreter as its user sees it: from the exec of the
// program to the first frame copied to its window. brelt99r runs as a child
// process on the sample game; BRELT_FIRST_FRAME points it at a pipe, into
// which it writes a line once its first frame reached the window, and the
// time is taken when that line arrives. The child is then ended with SIGTERM
// (an orderly end) and waited for before the next start.
//
// Each start runs headless (SDL's dummy video and audio drivers) and in a
// window on an Xvfb server of the benchmark's own (skipped when Xvfb is not
// installed), in two cases: "settings" starts with the settings file of an
// earlier start in its folder, "first" with an empty settings folder, as on
// a new machine. Beside them, the exec of /bin/true up to its end, measured
// the same way; each start's "vs_true" counter is its time over that one.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/game_files.h"
#include "testkit/test_env.h"

extern char** environ;

namespace {

constexpr char kGame[] = "sample";
// The pipe's write end in the child, named to it as /dev/fd/3.
constexpr int kMarkerFd = 3;
constexpr int kFirstFrameLimitMs = 30000;
// An orderly end gets this long before the child is killed.
constexpr int kEndLimitMs = 2000;

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The environment of the child: ours, with the names in set replaced (a value
// of nullptr removes the name).
std::vector<std::string> ChildEnvironment(const std::vector<std::pair<std::string, const char*>>& set) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (std::none_of(set.begin(), set.end(), [&](const auto& s) { return s.first == name; }))
            env.push_back(entry);
    }
    for (const auto& [name, value] : set)
        if (value) env.push_back(name + "=" + value);
    return env;
}

// Waits for the child to end, killing it after the limit; whether it ended by
// itself.
bool Reap(pid_t pid, int limitMs) {
    const Clock::time_point start = Clock::now();
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (MsSince(start) > limitMs) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return false;
        }
        usleep(2000);
    }
    return true;
}

struct Started {
    pid_t pid = -1;
    int marker = -1;  // the pipe's read end
    Clock::time_point at;
};

// Where a start's standard error goes, so that a start that shows no frame
// can say why.
std::string ErrorLogPath() {
    static const std::string path = testkit::MakeTempDir("startup_log") + "/stderr.txt";
    return path;
}

// Starts program in folder with env, its output thrown away, its standard
// error into errorLog (when given) and the pipe's write end on kMarkerFd.
// The clock starts just before the fork.
Started Start(const std::string& folder, const std::string& program, const std::vector<std::string>& env,
              const char* errorLog = nullptr) {
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return {};
    Started s;
    s.at = Clock::now();
    s.pid = fork();
    if (s.pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        const int err = errorLog ? open(errorLog, O_WRONLY | O_CREAT | O_TRUNC, 0644) : -1;
        dup2(err >= 0 ? err : null, 2);
        dup2(fds[1], kMarkerFd);  // dup2 clears close-on-exec
        execve(program.c_str(), argv, envp.data());
        _exit(127);
    }
    close(fds[1]);
    s.marker = fds[0];
    return s;
}

// Milliseconds from the start to the first line on the marker pipe, or a
// negative value when the child ended or the limit passed first.
double WaitForMarker(const Started& s) {
    pollfd p{s.marker, POLLIN, 0};
    if (poll(&p, 1, kFirstFrameLimitMs) != 1) return -1;
    char c;
    if (read(s.marker, &c, 1) != 1) return -1;  // the child ended without a frame
    return MsSince(s.at);
}

// One start up to its first frame; the child is then ended. Negative when no
// frame came.
// A start without a frame shows what the program wrote to its standard
// error and how it ended.
double TimeStart(const std::string& folder, const std::vector<std::string>& env) {
    Started s = Start(folder, std::string("./") + kGame, env, ErrorLogPath().c_str());
    if (s.pid < 0) return -1;
    const double ms = WaitForMarker(s);
    if (ms < 0) {
        int status = 0;
        const bool ended = waitpid(s.pid, &status, WNOHANG) == s.pid;
        std::fprintf(stderr, "bench_startup: no frame after %.0f ms; the program %s", MsSince(s.at),
                     ended ? "had ended" : "was still running");
        if (ended && WIFEXITED(status)) std::fprintf(stderr, " with status %d", WEXITSTATUS(status));
        if (ended && WIFSIGNALED(status)) std::fprintf(stderr, " on signal %d", WTERMSIG(status));
        std::fprintf(stderr, "; its standard error:\n");
        if (std::FILE* f = std::fopen(ErrorLogPath().c_str(), "r")) {
            char line[512];
            while (std::fgets(line, sizeof line, f)) std::fputs(line, stderr);
            std::fclose(f);
        }
        if (ended) {
            close(s.marker);
            return ms;
        }
    }
    kill(s.pid, SIGTERM);
    Reap(s.pid, kEndLimitMs);
    close(s.marker);
    return ms;
}

// The exec of /bin/true up to its end, the same way.
double TimeTrue() {
    Started s = Start("/", "/bin/true", ChildEnvironment({}));
    if (s.pid < 0) return -1;
    int status = 0;
    waitpid(s.pid, &status, 0);
    const double ms = MsSince(s.at);
    close(s.marker);
    return ms;
}

// The median of a few execs of /bin/true, measured once.
double TrueMs() {
    static const double ms = [] {
        std::vector<double> runs;
        for (int i = 0; i < 21; ++i) runs.push_back(TimeTrue());
        std::sort(runs.begin(), runs.end());
        return runs[runs.size() / 2];
    }();
    return ms;
}

// The sample game, written once.
const std::string& GameFolder() {
    static const std::string folder = [] {
        const std::string f = testkit::MakeTempDir("startup_bench");
        testkit::WriteSampleGame(f, kGame, std::string(BRELT_PROGRAM_DIR) + "/brelt99r");
        return f;
    }();
    return folder;
}

// An Xvfb of our own, started on first use and stopped at the end; its
// display name, or empty when it cannot be had.
class XServer {
public:
    ~XServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            Reap(pid_, kEndLimitMs);
        }
    }
    const std::string& Display() {
        if (!tried_) Launch();
        return display_;
    }

private:
    void Launch() {
        tried_ = true;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            dup2(fds[1], kMarkerFd);
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1600x1200x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The server writes its display number once it accepts clients.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (poll(&p, 1, kFirstFrameLimitMs) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }

    bool tried_ = false;
    pid_t pid_ = -1;
    std::string display_;
};

XServer g_xserver;

enum Screen { kHeadless, kXvfb };
enum Settings { kWritten, kFirstStart };

void BM_Start(benchmark::State& state) {
    const Screen screen = static_cast<Screen>(state.range(0));
    const Settings settings = static_cast<Settings>(state.range(1));
    std::string display;
    if (screen == kXvfb) {
        display = g_xserver.Display();
        if (display.empty()) {
            state.SkipWithError("Xvfb cannot be started (not installed?): the windowed start is not measured");
            return;
        }
    }
    const std::string& folder = GameFolder();
    const double trueMs = TrueMs();
    int starts = 0;
    double sum = 0;
    std::string windir;
    for (auto _ : state) {
        if (settings == kFirstStart || windir.empty()) {
            windir = testkit::MakeTempDir("startup_windir");
            if (settings == kWritten && TimeStart(folder, ChildEnvironment({{"BRELT_WINDIR", windir.c_str()},
                                                                            {"SDL_VIDEODRIVER", "dummy"},
                                                                            {"SDL_AUDIODRIVER", "dummy"},
                                                                            {"BRELT_FIRST_FRAME", "/dev/fd/3"}})) < 0) {
                state.SkipWithError("the start that writes the settings file showed no frame");
                return;
            }
        }
        const std::vector<std::string> env = ChildEnvironment({
            {"BRELT_WINDIR", windir.c_str()},
            {"BRELT_FIRST_FRAME", "/dev/fd/3"},
            {"SDL_AUDIODRIVER", "dummy"},
            {"SDL_VIDEODRIVER", screen == kHeadless ? "dummy" : nullptr},
            {"DISPLAY", screen == kXvfb ? display.c_str() : nullptr},
        });
        const double ms = TimeStart(folder, env);
        if (ms < 0) {
            state.SkipWithError("the program showed no frame");
            return;
        }
        state.SetIterationTime(ms / 1000);
        sum += ms;
        ++starts;
    }
    const double mean = sum / starts;
    state.counters["first_frame_ms"] = mean;
    state.counters["true_ms"] = trueMs;
    state.counters["vs_true"] = mean / trueMs;
    std::printf("%s start, %s: first frame %.0f ms after exec, %.0f times an exec of /bin/true (%.2f ms)\n",
                screen == kHeadless ? "headless" : "Xvfb",
                settings == kWritten ? "settings file written" : "first start", mean, mean / trueMs, trueMs);
}
BENCHMARK(BM_Start)
    ->ArgsProduct({{kHeadless, kXvfb}, {kWritten, kFirstStart}})
    ->ArgNames({"xvfb", "first"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_ExecTrue(benchmark::State& state) {
    for (auto _ : state) {
        const double ms = TimeTrue();
        state.SetIterationTime(ms / 1000);
    }
}
BENCHMARK(BM_ExecTrue)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
