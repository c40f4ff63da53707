// How closely the message loop keeps the frame rate that variable 2 asks
// for, and what the waiting costs. The interpreter runs a small game through
// its own start (WinMain) and message loop, 300 frames at each of the frame
// lengths 1, 2 and 6 jiffies (16, 33 and 100 ms); the time of each frame's
// start is taken at the frame's first step. For each length it reports the
// mean and the 99th percentile of the frame period's error (the distance
// between two frame starts, less the length asked for, taken as a magnitude)
// and the process's processor time over the wall time of those frames.
//
// Headless with SDL_VIDEODRIVER=dummy; in a window where a display exists,
// e.g. under xvfb-run. The interpreter starts once per process, so each
// repetition runs it in a child process of its own, which hands its figures
// back through a pipe: every repetition measures afresh. A child that gives
// no figures within a time limit is ended, and the repetition is skipped
// with the reason.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/build_profile.h"
#include "core/error_report.h"
#include "engine/engine.h"
#include "platform/program_identity.h"
#include "platform/window.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "shell/message_loop.h"
#include "shell/startup.h"
#include "shell/window_events.h"
#include "system/command_line.h"
#include "testkit/game_builder.h"
#include "testkit/game_files.h"
#include "testkit/script_assembler.h"
#include "testkit/test_env.h"

namespace {

constexpr int kPacings[] = {1, 2, 6};
constexpr int kPacingCount = sizeof kPacings / sizeof kPacings[0];
constexpr size_t kPeriods = 300;
constexpr char kGame[] = "pacing";
// The frames take about 45 s; a child still running after this long is ended.
constexpr int kChildLimitMs = 240000;

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t ProcessCpuNs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ns = [](const timeval& t) { return int64_t{t.tv_sec} * 1000000000 + int64_t{t.tv_usec} * 1000; };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

struct PacingResult {
    int jiffies = 0;
    double meanErrorMs = 0;
    double p99ErrorMs = 0;
    double maxErrorMs = 0;
    double cpuShare = 0;
};

struct Run {
    bool headless = true;  // as the window system was while the frames ran
    int pacing = 0;        // index into kPacings
    std::vector<int64_t> starts;
    int64_t cpuAtFirst = 0;
    std::vector<PacingResult> results;
};

Run g_run;

void FinishPacing() {
    const int jiffies = kPacings[g_run.pacing];
    // The length asked for, in whole milliseconds as the loop computes it.
    const int64_t nominal = static_cast<int64_t>(FrameDeadline(0, jiffies)) * 1000000;
    std::vector<double> errors;
    for (size_t i = 1; i < g_run.starts.size(); ++i) {
        const int64_t period = g_run.starts[i] - g_run.starts[i - 1];
        errors.push_back(static_cast<double>(period > nominal ? period - nominal : nominal - period) / 1e6);
    }
    std::sort(errors.begin(), errors.end());
    PacingResult r;
    r.jiffies = jiffies;
    for (double e : errors) r.meanErrorMs += e;
    r.meanErrorMs /= static_cast<double>(errors.size());
    r.p99ErrorMs = errors[(errors.size() * 99 + 99) / 100 - 1];
    r.maxErrorMs = errors.back();
    const int64_t wall = g_run.starts.back() - g_run.starts.front();
    r.cpuShare = static_cast<double>(ProcessCpuNs() - g_run.cpuAtFirst) / static_cast<double>(wall);
    g_run.results.push_back(r);
}

// Called at every step of every frame; the first step marks the frame's start.
void OnFrameStep(const char* step) {
    if (std::string(step) != "CountJiffies") return;
    const int64_t now = NowNs();
    if (g_run.starts.size() == kPeriods + 1) {
        FinishPacing();
        g_run.starts.clear();
        if (++g_run.pacing == kPacingCount) {
            platform::PostQuitEvent();
            return;
        }
    }
    if (g_run.starts.empty()) g_run.cpuAtFirst = ProcessCpuNs();
    g_run.headless = platform::Headless();
    g_run.starts.push_back(now);
    // The length of the frame that follows this one's start.
    SetGlobalVar(kVarMinFrameJiffies, kPacings[g_run.pacing]);
}

// A boot script that yields every frame, forever.
void WriteGame(const std::string& folder) {
    testkit::ScriptAssembler boot;
    boot.Label("top").BreakHere().Jump("top");
    testkit::GameBuilder game(kGame, folder);
    game.AddRoom(1, "start");
    game.AddScript(1, boot.Finish());
    game.Write();
    testkit::WriteDefaultsFile(folder, kGame, {{"MainWindowStyle", "3"}, {"MainWindowZoom", "1"}});
    testkit::WriteCompanion(folder, kGame);
}

// What the child hands back: how its frames ran, or why they did not.
struct ChildReport {
    bool started = false;
    bool headless = true;
    int count = 0;
    PacingResult results[kPacingCount];
};

// The child's whole work: the interpreter's start and message loop.
ChildReport RunInterpreter() {
    // The frames are what is measured, not the sound: without a sound
    // driver named, SDL's dummy one stands in, so that a machine without a
    // sound device still starts the game.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const std::string folder = testkit::MakeTempDir("frame_pacing");
    setenv("BRELT_WINDIR", testkit::MakeTempDir("frame_pacing_windows").c_str(), 1);
    WriteGame(folder);
    const std::string program = folder + "/" + kGame;
    const char* argv[] = {program.c_str()};
    SelectBuild(BuildId::k99r);
    platform::SetProgramPath(argv[0]);
    SetProcessArguments(1, argv);
    SetProgramEndHandler(ProgramEnd);
    SetFrameStepObserver(OnFrameStep);
    ChildReport report;
    report.started = WinMain(1, argv) == 0;
    SetFrameStepObserver(nullptr);
    report.headless = g_run.headless;
    report.count = static_cast<int>(std::min<size_t>(g_run.results.size(), kPacingCount));
    for (int i = 0; i < report.count; ++i) report.results[i] = g_run.results[static_cast<size_t>(i)];
    return report;
}

// Runs the interpreter in a child process; false with the reason when it
// gave no full report.
bool RunChild(ChildReport* report, std::string* why) {
    int fds[2];
    if (pipe(fds) != 0) {
        *why = "no pipe to a child";
        return false;
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        *why = "no child process";
        return false;
    }
    if (pid == 0) {
        close(fds[0]);
        const ChildReport r = RunInterpreter();
        const ssize_t written = write(fds[1], &r, sizeof r);
        _exit(written == static_cast<ssize_t>(sizeof r) ? 0 : 1);
    }
    close(fds[1]);
    size_t got = 0;
    auto* bytes = reinterpret_cast<char*>(report);
    const auto start = std::chrono::steady_clock::now();
    bool timedOut = false;
    while (got < sizeof *report) {
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();
        if (spent >= kChildLimitMs) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(kChildLimitMs - spent)) != 1) continue;
        const ssize_t n = read(fds[0], bytes + got, sizeof *report - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fds[0]);
    if (timedOut) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (timedOut) {
        *why = "the interpreter ran no 900 frames within " + std::to_string(kChildLimitMs / 1000) +
               " s (no display it can use? set SDL_VIDEODRIVER=dummy or run under xvfb-run)";
        return false;
    }
    if (got != sizeof *report) {
        *why = "the interpreter ended without its figures (exit status " +
               std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status)) + ")";
        return false;
    }
    if (!report->started) {
        *why = "the interpreter did not start";
        return false;
    }
    if (report->count != kPacingCount) {
        *why = "the interpreter ended before its frames had run";
        return false;
    }
    return true;
}

void BM_FramePacing(benchmark::State& state) {
    ChildReport report;
    for (auto _ : state) {
        std::string why;
        if (!RunChild(&report, &why)) {
            std::fprintf(stderr, "bench_frame_pacing: SKIPPED: %s\n", why.c_str());
            state.SkipWithError(("skipped: " + why).c_str());
            return;
        }
    }
    const char* where = report.headless ? "headless" : "window";
    state.SetLabel(where);
    std::printf("%s: frame period error over %zu frames\n", where, kPeriods);
    std::printf("%8s %12s %12s %12s %10s\n", "jiffies", "mean ms", "p99 ms", "max ms", "cpu share");
    for (int i = 0; i < report.count; ++i) {
        const PacingResult& r = report.results[i];
        std::printf("%8d %12.3f %12.3f %12.3f %9.2f%%\n", r.jiffies, r.meanErrorMs, r.p99ErrorMs,
                    r.maxErrorMs, r.cpuShare * 100);
        const std::string suffix = "_v" + std::to_string(r.jiffies);
        state.counters["mean_ms" + suffix] = r.meanErrorMs;
        state.counters["p99_ms" + suffix] = r.p99ErrorMs;
        state.counters["cpu" + suffix] = r.cpuShare;
    }
}
BENCHMARK(BM_FramePacing)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
