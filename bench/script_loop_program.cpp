// The counting loop over global variables through the real program: brelt99r
// runs, headless, a game whose boot script counts i from 0 to n with
// s = s + i in globals and then quits; beside it the lua5.4 program runs the
// same loop. Each is timed as a whole process, from the fork to the end of
// the child, in alternating order so that both see the same machine load;
// the median of the rounds of each gives the ratio brelt / Lua, shown beside
// its target of 1.0. The same program on a loop of no iterations shows what
// of its time is the program's start and end (the window, the sound, the
// one-second display test that every start runs, the orderly end); lua5.4
// on a loop of no iterations shows its own. Beside the whole-process ratio
// the loop's alone is printed: each program's time less its start and end.
//
//   build/release/bench_script_loop_program
//
// BRELT_LOOP_ITERATIONS sets n (200 000 000 by default) for a shorter run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/target.h"
#include "testkit/game_builder.h"
#include "testkit/game_files.h"
#include "testkit/script_assembler.h"
#include "testkit/test_env.h"

extern char** environ;

namespace {

using testkit::Global;
using testkit::ScriptAssembler;

constexpr char kGame[] = "loop";
constexpr int kRounds = 3;
constexpr double kTarget = 1.0;

int32_t Iterations() {
    const char* text = std::getenv("BRELT_LOOP_ITERATIONS");
    const long n = text != nullptr ? std::strtol(text, nullptr, 10) : 200000000L;
    return n > 0 && n <= INT32_MAX ? static_cast<int32_t>(n) : 200000000;
}

// A game folder: the program linked under the game's name and a boot
// script that runs the loop n times and quits.
std::string GameFolder(const std::string& name, int32_t n) {
    const std::string f = testkit::MakeTempDir(name);
    testkit::LinkProgram(f, kGame, std::string(BRELT_PROGRAM_DIR) + "/brelt99r");
    testkit::WriteCompanion(f, kGame);
    mkdir((f + "/windows").c_str(), 0755);
    ScriptAssembler a;
    const auto i = Global(100), count = Global(101), s = Global(102);
    a.PushDword(n).WriteVariable(count);
    a.PushByte(0).WriteVariable(i).PushByte(0).WriteVariable(s);
    a.Label("top").PushVariable(i).PushVariable(count).Less().JumpIfFalse("done");
    a.PushVariable(s).PushVariable(i).Add().WriteVariable(s);
    a.PushVariable(i).PushByte(1).Add().WriteVariable(i).Jump("top");
    a.Label("done");
    testkit::EmitQuit(a);
    a.EndScript();
    testkit::GameBuilder builder(kGame, f);
    builder.AddRoom(1, "start");
    builder.AddScript(1, a.Finish());
    builder.Write();
    return f;
}

// Runs the program to its end with its output thrown away; the seconds from
// the fork to its end, negative when it did not end with status 0.
double RunToEnd(const std::string& folder, const std::vector<std::string>& args,
                const std::vector<std::string>& extraEnv) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    std::vector<std::string> argsCopy = args;
    for (std::string& a : argsCopy) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

void BM_ScriptLoopProgram(benchmark::State& state) {
    const int32_t n = Iterations();
    const std::string folder = GameFolder("script_loop_program", n);
    // The same program on a loop of no iterations: its start and end alone.
    const std::string empty = GameFolder("script_loop_program_empty", 0);
    const std::string lua =
        "local n = " + std::to_string(n) + " local i, s = 0, 0 while i < n do s = s + i; i = i + 1 end";
    const auto headless = [](const std::string& f) {
        return std::vector<std::string>{"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                        "BRELT_WINDIR=" + f + "/windows"};
    };
    const std::string luaEmpty = "local n = 0 local i, s = 0, 0 while i < n do s = s + i; i = i + 1 end";
    std::vector<double> brelt, luaTimes, startAndEnd, luaStartAndEnd;
    int round = 0;
    for (auto _ : state) {
        double b = 0, l = 0;
        const auto runBrelt = [&] { b = RunToEnd(folder, {std::string("./") + kGame}, headless(folder)); };
        const auto runLua = [&] { l = RunToEnd(folder, {"lua5.4", "-e", lua}, {}); };
        if (round++ % 2 == 0) {
            runBrelt();
            runLua();
        } else {
            runLua();
            runBrelt();
        }
        const double e = RunToEnd(empty, {std::string("./") + kGame}, headless(empty));
        const double le = RunToEnd(folder, {"lua5.4", "-e", luaEmpty}, {});
        if (b < 0 || e < 0 || l < 0 || le < 0) {
            state.SkipWithError(l < 0 || le < 0 ? "lua5.4 did not run"
                                                : "brelt99r did not end with status 0");
            return;
        }
        brelt.push_back(b);
        startAndEnd.push_back(e);
        luaStartAndEnd.push_back(le);
        luaTimes.push_back(l);
        state.SetIterationTime(b);
    }
    const double b = benchkit::Median(brelt), l = benchkit::Median(luaTimes);
    state.counters["brelt_s"] = b;
    state.counters["lua_s"] = l;
    state.counters["iterations"] = n;
    const double e = benchkit::Median(startAndEnd), le = benchkit::Median(luaStartAndEnd);
    state.counters["start_and_end_s"] = e;
    state.counters["lua_start_and_end_s"] = le;
    state.counters["loop_alone_ratio"] = (b - e) / (l - le);
    benchkit::ReportTarget(state, "ratio", b / l, kTarget);
    std::printf(
        "\nloop of %d iterations, whole process, median of %d: brelt99r %.3f s, lua5.4 %.3f s, ratio %.2f "
        "(target <= %.1f)%s;\n"
        "start and end alone: brelt99r %.3f s, lua5.4 %.3f s; the loop alone: brelt99r %.3f s, lua5.4 %.3f "
        "s, "
        "ratio %.2f\n",
        n, kRounds, b, l, b / l, kTarget, b / l <= kTarget ? "" : "  MISSED", e, le, b - e, l - le,
        (b - e) / (l - le));
}
BENCHMARK(BM_ScriptLoopProgram)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
