// End-to-end: the built interpreter programs started headless on small games
// that show through their files what they did.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_replace.h"
#include "platform/profile_file.h"
#include "platform/single_instance.h"
#include "script/system_vars.h"
#include "store/globs.h"
#include "testkit/game_builder.h"
#include "testkit/fifo_guard.h"
#include "testkit/game_files.h"
#include "testkit/image_game.h"
#include "testkit/masked_file.h"
#include "testkit/resource_game.h"
#include "testkit/script_assembler.h"
#include "testkit/sound_builder.h"
#include "testkit/speech_music_builder.h"
#include "testkit/sprite_game.h"
#include "testkit/test_env.h"
#include "testkit/video_game.h"
#include "testkit/wave_encoders.h"
#include "world/object_state.h"

namespace {

namespace fs = std::filesystem;
using testkit::Global;
using testkit::ScriptAssembler;

constexpr int kFatalExitStatus = 3;
constexpr auto kRunLimit = std::chrono::seconds(60);

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Outcome {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string errors;
};

// A game folder with its own settings folder (or the one given), and a way to
// start a program under the game's name in it.
class GameFolder {
public:
    GameFolder(const std::string& name, const std::string& program, bool withCompanion = true,
               const std::string& windir = "")
        : game_(name),
          folder_(testkit::MakeTempDir("e2e_" + name + "_" + program)),
          windir_(windir.empty() ? folder_ + "/windows" : windir) {
        fs::create_directories(windir_);
        testkit::LinkProgram(folder_, game_, std::string(BRELT_PROGRAM_DIR) + "/" + program);
        if (withCompanion) testkit::WriteCompanion(folder_, game_);
    }

    // A game of one room and the scripts given (script 1 boots).
    void WriteGame(const std::map<int, testkit::Bytes>& scripts) const {
        testkit::GameBuilder builder(game_, folder_);
        builder.AddRoom(1, "start");
        for (const auto& [number, code] : scripts) builder.AddScript(number, code);
        builder.Write();
    }

    // The largest file that the programs started from now on may write
    // (0: no limit of ours).
    void LimitFileSize(rlim_t bytes) { fileSizeLimit_ = bytes; }

    // An environment variable for the programs started from now on.
    void SetEnv(const std::string& name, const std::string& value) { env_[name] = value; }

    // The programs started from now on start with this signal pending
    // (blocked when they are started, as it came before anything of
    // theirs ran); 0 for none.
    void StartWithSignalPending(int signal) { pendingSignal_ = signal; }

    void WriteSetting(const std::string& key, const std::string& value) const {
        ASSERT_TRUE(platform::ProfileWrite(SettingsFile(), game_, key, value));
    }

    // Starts the program; Wait() collects it.
    pid_t Start(const std::vector<std::string>& args = {}) const {
        std::string errors = folder_ + "/stderr-" + std::to_string(starts_++) + ".txt";
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(folder_.c_str()) != 0) _exit(126);
            int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) dup2(fd, STDERR_FILENO);
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            // Headless sound: the dummy driver unless one is named.
            setenv("SDL_AUDIODRIVER", "dummy", 0);
            for (const auto& [name, value] : env_) setenv(name.c_str(), value.c_str(), 1);
            setenv("BRELT_WINDIR", windir_.c_str(), 1);
            if (fileSizeLimit_ > 0) {
                // A write past the limit then fails with EFBIG instead of
                // ending the program.
                signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{fileSizeLimit_, fileSizeLimit_};
                if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
            }
            if (pendingSignal_ != 0) {
                sigset_t blocked;
                sigemptyset(&blocked);
                sigaddset(&blocked, pendingSignal_);
                sigprocmask(SIG_BLOCK, &blocked, nullptr);
                raise(pendingSignal_);
            }
            std::string path = "./" + game_;
            std::vector<char*> argv{path.data()};
            std::vector<std::string> copies(args);
            for (std::string& a : copies) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(path.c_str(), argv.data());
            _exit(127);
        }
        errorFiles_[pid] = errors;
        return pid;
    }

    Outcome Wait(pid_t pid) const {
        Outcome run;
        auto end = std::chrono::steady_clock::now() + kRunLimit;
        int wstatus = 0;
        for (;;) {
            pid_t done = waitpid(pid, &wstatus, WNOHANG);
            if (done == pid) break;
            if (std::chrono::steady_clock::now() > end) {
                kill(pid, SIGKILL);
                waitpid(pid, &wstatus, 0);
                ADD_FAILURE() << "the program did not end in time";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
        run.errors = ReadFile(errorFiles_[pid]);
        return run;
    }

    Outcome RunToEnd(const std::vector<std::string>& args = {}) const { return Wait(Start(args)); }
    // Runs the game to its end with its window picture written to "window.bmp".
    Outcome RunToEndWithPicture(const std::vector<std::string>& args = {}) {
        SetEnv("BRELT_WINDOW_PICTURE", File("window.bmp").string());
        return RunToEnd(args);
    }

    fs::path File(const std::string& name) const { return fs::path(folder_) / name; }
    std::string SettingsFile() const { return windir_ + "/zvgames.ini"; }
    const std::string& Game() const { return game_; }

private:
    std::string game_;
    std::string folder_;
    std::string windir_;
    std::map<std::string, std::string> env_;
    rlim_t fileSizeLimit_ = 0;
    int pendingSignal_ = 0;
    mutable int starts_ = 0;
    mutable std::map<pid_t, std::string> errorFiles_;
};

// Boot script: writes text into out.txt through the file opcodes, then
// quits with system command 244.
testkit::Bytes WriteAndQuit(const std::string& text) {
    ScriptAssembler a;
    testkit::EmitOpenForWriting(a, Global(100), "out.txt");
    testkit::EmitWriteText(a, Global(100), text);
    testkit::EmitClose(a, Global(100));
    testkit::EmitQuit(a);
    a.EndScript();
    return a.Finish();
}

class EachProgram : public testing::TestWithParam<const char*> {};

TEST_P(EachProgram, BootScriptWritesItsFileAndQuits) {
    // Only the two newer builds need the companion beside them.
    std::string program = GetParam();
    GameFolder g("writer", program, program == "brelt99r" || program == "brelt90r");
    g.WriteGame({{1, WriteAndQuit("written by " + program + "\n")}});
    Outcome run = g.RunToEnd();
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(ReadFile(g.File("out.txt")), "written by " + program + "\n");
}

INSTANTIATE_TEST_SUITE_P(Programs, EachProgram,
                         testing::Values("brelt99r", "brelt90r", "brelt80", "brelt80e"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// A harness learns the end of the start from the file BRELT_FIRST_FRAME
// names: one line, written once the first frame is in the window.
TEST(Programs, FirstFrameIsToldInTheFileNamed) {
    GameFolder g("firstframe", "brelt99r");
    ScriptAssembler a;
    a.PushByte(1).SleepSeconds();
    testkit::EmitQuit(a);
    a.EndScript();
    g.WriteGame({{1, a.Finish()}});
    g.SetEnv("BRELT_FIRST_FRAME", g.File("first_frame.txt").string());
    Outcome run = g.RunToEnd();
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(ReadFile(g.File("first_frame.txt")), "first frame\n");
}

TEST(Programs, FatalErrorEndsWithNonZeroStatusAndIsRecorded) {
    GameFolder g("fatal", "brelt99r");
    ScriptAssembler a;
    a.PushByte(7).Byte(5);  // opcode 5 has no operation
    a.EndScript();
    g.WriteGame({{1, a.Finish()}});
    Outcome run = g.RunToEnd();
    EXPECT_EQ(run.status, kFatalExitStatus);
    EXPECT_NE(run.errors.find("Internal Error: Error: [0,1] Drisk Opcode 5 illegal"), std::string::npos)
        << run.errors;
    std::string value;
    ASSERT_TRUE(platform::ProfileRead(g.SettingsFile(), "MyComputer", "LastErrorString", &value));
    EXPECT_EQ(value, "[0,1] Drisk Opcode 5 illegal");
    ASSERT_TRUE(platform::ProfileRead(g.SettingsFile(), "MyComputer", "LastScript", &value));
    EXPECT_EQ(value, "1");
}

TEST(Programs, MissingCompanionStopsTheStart) {
    GameFolder g("nocompanion", "brelt99r", false);
    g.WriteGame({{1, WriteAndQuit("ran\n")}});
    Outcome run = g.RunToEnd();
    EXPECT_EQ(run.status, 1);  // a failed start is no success
    EXPECT_NE(
        run.errors.find("Vorlitane Entertainment: Unable to find resource dll.\n\nPlease contact Product "
                        "Support."),
        std::string::npos)
        << run.errors;
    EXPECT_FALSE(fs::exists(g.File("out.txt")));
}

TEST(Programs, MissingDataFileEndsWithNonZeroStatus) {
    GameFolder g("nodata", "brelt99r");
    g.WriteGame({{1, WriteAndQuit("ran\n")}});
    fs::remove(g.File("nodata.ZV0"));
    Outcome run = g.RunToEnd();
    EXPECT_EQ(run.status, kFatalExitStatus);
    EXPECT_NE(run.errors.find("File Problem: Cannot open file '"), std::string::npos) << run.errors;
    EXPECT_FALSE(fs::exists(g.File("out.txt")));
}

// A machine without sound output (here a driver SDL does not know) ends the
// start with the sound dialog, unless the game asks to run silent.
TEST(Programs, NoSoundOutputStopsTheStartUnlessIgnored) {
    GameFolder g("nosound", "brelt99r");
    g.WriteGame({{1, WriteAndQuit("ran\n")}});
    g.SetEnv("SDL_AUDIODRIVER", "no-such-driver");
    Outcome run = g.RunToEnd();
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.errors.find("Sound Problem"), std::string::npos) << run.errors;
    EXPECT_FALSE(fs::exists(g.File("out.txt")));

    g.WriteSetting("IgnoreNoSoundCardError", "1");
    run = g.RunToEnd();
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(ReadFile(g.File("out.txt")), "ran\n");
}

TEST(Programs, PlayTestKillSwitchEndsBeforeTheGame) {
    GameFolder g("diedie", "brelt99r");
    g.WriteGame({{1, WriteAndQuit("ran\n")}});
    std::ofstream(g.File("diedie.die")) << "";
    Outcome run = g.RunToEnd();
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.errors.find("Die Die Dot Die: The game is going to exit"), std::string::npos) << run.errors;
    EXPECT_FALSE(fs::exists(g.File("out.txt")));
}

TEST(Programs, RestartRunsTheBootScriptAgain) {
    // First boot: no marker yet, so make it and, in the next frame, restart
    // (system command 158; a request made while the engine resets is cleared
    // with the reset). Second boot: the marker is there, so write the result
    // and quit.
    GameFolder g("restart", "brelt99r");
    ScriptAssembler a;
    a.PushStringArgument("marker").FileSize().PushWord(-1).Equal().JumpIfFalse("second");
    testkit::EmitOpenForWriting(a, Global(100), "marker");
    testkit::EmitClose(a, Global(100));
    a.BreakHere().Op(174, 158).EndScript();
    a.Label("second");
    testkit::EmitOpenForWriting(a, Global(100), "out.txt");
    testkit::EmitWriteText(a, Global(100), "restarted\n");
    testkit::EmitClose(a, Global(100));
    testkit::EmitQuit(a);
    a.EndScript();
    g.WriteGame({{1, a.Finish()}});
    Outcome run = g.RunToEnd();
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(ReadFile(g.File("out.txt")), "restarted\n");
}

// Settings that a game writes in one run are there in its next: the first
// run leaves a note and a count, the second copies the note it reads back
// under another key and counts again.
TEST(Programs, SettingsWrittenByTheGameAreReadInItsNextRun) {
    GameFolder g("inigame", "brelt99r");
    ScriptAssembler a;
    a.PushStringArgument("Visits").ReadIniInt(6).WriteVariable(Global(100));
    a.PushVariable(Global(100)).JumpIfTrue("again");
    a.PushStringArgument("Note").PushStringArgument("left by the first run").WriteIni(7);
    a.Jump("count");
    a.Label("again");
    a.PushStringArgument("Echo").PushStringArgument("Note").ReadIniInt(7).WriteIni(7);
    a.Label("count");
    a.PushStringArgument("Visits").PushVariable(Global(100)).PushByte(1).Add().WriteIni(6);
    testkit::EmitQuit(a);
    a.EndScript();
    g.WriteGame({{1, a.Finish()}});
    for (int run = 1; run <= 2; ++run) {
        Outcome outcome = g.RunToEnd();
        EXPECT_EQ(outcome.status, 0) << outcome.errors;
    }
    std::string value;
    ASSERT_TRUE(platform::ProfileRead(g.SettingsFile(), g.Game(), "Visits", &value));
    EXPECT_EQ(value, "2");
    ASSERT_TRUE(platform::ProfileRead(g.SettingsFile(), g.Game(), "Echo", &value));
    EXPECT_EQ(value, "left by the first run");
}

// Boot script: appends "boot" to boots.txt, then runs on (frames of a jiffy
// each) until the file leave.txt is there, or for forty seconds at most, and
// quits.
testkit::Bytes AppendBootAndLinger() {
    ScriptAssembler a;
    a.PushByte(1).WriteVariable(Global(2));
    a.PushStringArgument("boots.txt").PushByte(6).OpenFile().WriteVariable(Global(100));
    testkit::EmitWriteText(a, Global(100), "boot\n");
    testkit::EmitClose(a, Global(100));
    a.PushByte(0).WriteVariable(Global(3));
    a.Label("linger");
    a.PushStringArgument("leave.txt").PushByte(1).OpenFile().WriteVariable(Global(101));
    a.PushVariable(Global(101)).PushByte(0).Greater().JumpIfTrue("leave");
    a.PushByte(6).SleepJiffies();
    a.IncVariable(Global(3)).PushVariable(Global(3)).PushValue(400).Less().JumpIfTrue("linger");
    a.Label("leave");
    testkit::EmitQuit(a);
    a.EndScript();
    return a.Finish();
}

// Whether the process has ended, without reaping it.
bool HasEnded(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

class SecondCopy : public testing::TestWithParam<bool> {};

TEST_P(SecondCopy, IsRefusedUnlessAllowed) {
    bool allowed = GetParam();
    GameFolder g(allowed ? "twoallowed" : "tworefused", "brelt99r");
    g.WriteGame({{1, AppendBootAndLinger()}});
    if (allowed) g.WriteSetting("AllowMultipleGames", "1");
    // The first copy runs on until told to leave, so the second one starts
    // while it runs however slowly the machine starts programs.
    pid_t first = g.Start();
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(g.File("boots.txt")) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The second one ends at once when refused, and runs on beside the first
    // one when allowed.
    pid_t secondPid = g.Start();
    end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!HasEnded(secondPid) && ReadFile(g.File("boots.txt")) != "boot\nboot\n" &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ofstream(g.File("leave.txt")) << "";
    Outcome second = g.Wait(secondPid);
    Outcome firstRun = g.Wait(first);
    EXPECT_EQ(second.status, 0) << second.errors;
    EXPECT_EQ(firstRun.status, 0) << firstRun.errors;
    EXPECT_EQ(ReadFile(g.File("boots.txt")), allowed ? "boot\nboot\n" : "boot\n");
}

INSTANTIATE_TEST_SUITE_P(Programs, SecondCopy, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Allowed" : "Refused");
                         });

// The disc programs look for a running game before they start: the look
// finds it by its window class while it runs, and not once it has ended.
TEST(Programs, ARunningGameIsFoundByALook) {
    const std::string windir = testkit::MakeTempDir("e2e_look_windows");
    GameFolder g("looked", "brelt99r", true, windir);
    g.WriteGame({{1, AppendBootAndLinger()}});
    auto lookInGamesFolder = [&](std::string_view name) {
        const std::string saved = std::getenv("BRELT_WINDIR");
        setenv("BRELT_WINDIR", windir.c_str(), 1);
        const bool found = platform::InstanceExists(name);
        setenv("BRELT_WINDIR", saved.c_str(), 1);
        return found;
    };
    pid_t pid = g.Start();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(g.File("boots.txt")) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool whileRunning = lookInGamesFolder(platform::kInterpreterInstanceName);
    const bool otherName = lookInGamesFolder("launcher");
    std::ofstream(g.File("leave.txt")) << "";
    Outcome run = g.Wait(pid);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_TRUE(whileRunning);
    EXPECT_FALSE(otherName);
    EXPECT_FALSE(lookInGamesFolder(platform::kInterpreterInstanceName));
}

// Several games on one settings folder, started at once: each counts its
// start in its own section and none loses another's settings.
TEST(Programs, GamesStartedAtOnceKeepEachOthersSettings) {
    constexpr int kGames = 6;
    const std::string windir = testkit::MakeTempDir("e2e_shared_windows");
    const std::string settings = windir + "/zvgames.ini";
    ASSERT_TRUE(platform::ProfileWrite(settings, "OtherGame", "PCount", "12"));
    std::vector<std::unique_ptr<GameFolder>> games;
    for (int i = 0; i < kGames; ++i) {
        games.push_back(std::make_unique<GameFolder>("shared" + std::to_string(i), "brelt99r", true, windir));
        games.back()->WriteGame({{1, WriteAndQuit("ran\n")}});
        games.back()->WriteSetting("AllowMultipleGames", "1");
    }
    std::vector<pid_t> runs;
    for (const auto& g : games) runs.push_back(g->Start());
    for (int i = 0; i < kGames; ++i) {
        Outcome run = games[i]->Wait(runs[i]);
        EXPECT_EQ(run.status, 0) << run.errors;
    }
    std::string value;
    for (const auto& g : games) {
        ASSERT_TRUE(platform::ProfileRead(settings, g->Game(), "PCount", &value)) << g->Game();
        EXPECT_EQ(value, "1");
        ASSERT_TRUE(platform::ProfileRead(settings, g->Game(), "AllowMultipleGames", &value)) << g->Game();
    }
    ASSERT_TRUE(platform::ProfileRead(settings, "OtherGame", "PCount", &value));
    EXPECT_EQ(value, "12");
}

// Settings at the top of the number range: the zoom and the play count are
// held in range instead of overflowing.
TEST(Programs, HugeZoomAndPlayCountAreHeldInRange) {
    GameFolder g("huge", "brelt99r");
    g.WriteGame({{1, WriteAndQuit("ran\n")}});
    g.WriteSetting("MainWindowStyle", "3");
    g.WriteSetting("MainWindowZoom", "2147483647");
    g.WriteSetting("MainWindowZoomY", "4473925");
    g.WriteSetting("PCount", "2147483647");
    Outcome run = g.RunToEnd();
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(ReadFile(g.File("out.txt")), "ran\n");
    std::string value;
    ASSERT_TRUE(platform::ProfileRead(g.SettingsFile(), g.Game(), "PCount", &value));
    EXPECT_EQ(value, "2147483647");
}

}  // namespace

namespace {

// A game that starts sound 1 at once and whose sound callback script writes
// "ended <sound>" to out.txt and quits; it runs with SDL's disk driver, and
// the driver's output file comes back.
std::string PlaySoundToItsEnd(GameFolder& g, const testkit::Bytes& sound) {
    constexpr int kCallbackScript = 2;
    constexpr int kVarSoundCallbackScript = 87;
    ScriptAssembler boot;
    testkit::EmitOpenForWriting(boot, Global(100), "out.txt");
    boot.PushValue(kCallbackScript).WriteVariable(Global(kVarSoundCallbackScript));
    boot.PushValue(1).Op(116, 232).Op(116, 255).EndScript();
    // The callback's first argument is the sound that ended.
    ScriptAssembler callback;
    testkit::EmitWriteText(callback, Global(100), "ended ");
    callback.PushVariable(Global(100))
        .PushByte('0')
        .PushVariable(testkit::Local(0))
        .Add()
        .WriteFile(testkit::kWriteByte);
    testkit::EmitClose(callback, Global(100));
    testkit::EmitQuit(callback);
    callback.EndScript();
    {
        testkit::GameBuilder builder(g.Game(), g.File("").string());
        builder.AddRoom(1, "start");
        builder.AddScript(1, boot.Finish());
        builder.AddScript(kCallbackScript, callback.Finish());
        builder.AddSound(1, sound);
        builder.Write();
    }
    const std::string raw = g.File("sound.raw").string();
    g.SetEnv("SDL_AUDIODRIVER", "disk");
    g.SetEnv("SDL_DISKAUDIOFILE", raw);
    Outcome run = g.RunToEnd();
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(ReadFile(g.File("out.txt")), "ended 1");
    return ReadFile(raw);
}

// Under SDL's disk driver the own mixer's output file holds silence, the
// sound's start faded in over the ramp, every later byte of the sound once,
// and silence.
TEST(Programs, ASoundPlaysOnceAndItsEndReachesTheCallbackScript) {
    GameFolder g("sound", "brelt99r");
    testkit::Bytes samples(6000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<uint8_t>(20 + (i * 7) % 97);  // never 128
    g.WriteSetting("DMABufferGuess", "-2048");
    const std::string written = PlaySoundToItsEnd(g, testkit::MakeDigiSound({.samples = samples}));

    // The output restarts with the sound: its first 64 bytes fade in.
    std::vector<uint8_t> expected(samples.begin(), samples.end());
    for (int i = 0; i < 64; ++i) expected[i] = static_cast<uint8_t>((expected[i] - 128) * i / 64 + 128);
    const std::vector<uint8_t> out(written.begin(), written.end());
    auto at = std::search(out.begin(), out.end(), expected.begin(), expected.end());
    ASSERT_NE(at, out.end()) << out.size() << " bytes written";
    auto after = at + static_cast<std::ptrdiff_t>(expected.size());
    EXPECT_TRUE(std::all_of(out.begin(), at, [](uint8_t v) { return v == 128; }));
    EXPECT_TRUE(std::all_of(after, out.end(), [](uint8_t v) { return v == 128; }));
}

// The window picture that a headless program writes when its window closes
// (BRELT_WINDOW_PICTURE): an 8-bit BMP of 640 x 480, rows bottom-up, with
// its palette.
class WindowPicture {
public:
    explicit WindowPicture(const std::string& path) : bmp_(ReadFile(path)) {}
    bool Whole() const { return bmp_.size() == kPixels + 640 * 480 && bmp_.substr(0, 2) == "BM"; }
    uint8_t Index(int x, int y) const { return static_cast<uint8_t>(bmp_[kPixels + (479 - y) * 640 + x]); }
    std::vector<int> Rgb(int x, int y) const {
        const uint8_t* entry = reinterpret_cast<const uint8_t*>(bmp_.data()) + 54 + 4 * Index(x, y);
        return {entry[2], entry[1], entry[0]};
    }

private:
    static constexpr size_t kPixels = 14 + 40 + 1024;
    std::string bmp_;
};

std::vector<int> SampleRgb(int colour) {
    const testkit::Bytes palette = testkit::SampleRoomPalette();
    return {palette[3 * colour], palette[3 * colour + 1], palette[3 * colour + 2]};
}

// A level on the left and on the right, in 16-bit sample values.
struct StereoLevel {
    int left;
    int right;
};

// The back ends of the outside libraries play on an output of 44100 Hz 16-bit
// stereo under the disk driver (it names no preferred format). The sound
// there is a row of steps, each a level held for framesPerStep output frames:
// before it and after it the output is silent, and in each step both sides
// hold their level. SDL's resampler rings around each edge, for a few frames
// of the sound's rate: the frames near an edge are not checked.
void ExpectStepsPlayedOnce(const std::string& raw, const std::vector<StereoLevel>& steps, int framesPerStep) {
    constexpr int kEdge = 48;
    std::vector<StereoLevel> out(raw.size() / 4);
    for (size_t i = 0; i < out.size(); ++i) {
        int16_t s[2];
        std::memcpy(s, raw.data() + 4 * i, 4);
        out[i] = {s[0], s[1]};
    }
    const int threshold = std::max(std::abs(steps[0].left), std::abs(steps[0].right)) / 4;
    const auto begin = std::find_if(out.begin(), out.end(), [&](const StereoLevel& f) {
        return std::abs(f.left) > threshold || std::abs(f.right) > threshold;
    });
    ASSERT_NE(begin, out.end()) << out.size() << " frames written, all near silence";
    const ptrdiff_t start = begin - out.begin();
    const ptrdiff_t end = start + static_cast<ptrdiff_t>(steps.size()) * framesPerStep;
    ASSERT_LE(end + kEdge, static_cast<ptrdiff_t>(out.size())) << "the sound is cut short";
    const auto near = [](int got, int level) { return std::abs(got - level) <= std::abs(level) / 32 + 64; };
    for (ptrdiff_t i = 0; i < static_cast<ptrdiff_t>(out.size()); ++i) {
        const StereoLevel f = out[i];
        if (i < start - kEdge || i >= end + kEdge) {
            ASSERT_TRUE(f.left == 0 && f.right == 0)
                << "frame " << i << " of " << out.size() << ", sound at " << start << ".." << end << ": "
                << f.left << " " << f.right;
            continue;
        }
        const ptrdiff_t into = i - start;
        if (into < 0 || into >= end - start || into % framesPerStep < kEdge ||
            into % framesPerStep >= framesPerStep - kEdge)
            continue;
        const StereoLevel level = steps[into / framesPerStep];
        ASSERT_TRUE(near(f.left, level.left) && near(f.right, level.right))
            << "frame " << into << " of the sound: " << f.left << " " << f.right << ", step " << level.left
            << " " << level.right;
    }
}

// MixerType 2: a "DIGI" sound (8-bit mono at 11025 Hz) played once by the
// DirectSound stand-in; its end reaches the callback script.
TEST(Programs, DirectSoundPlaysADigiSoundOnce) {
    GameFolder g("dsound", "brelt99r");
    const std::vector<uint8_t> levels{188, 38, 158, 108, 228};
    constexpr int kSamplesPerStep = 400;
    testkit::Bytes samples;
    std::vector<StereoLevel> steps;
    for (uint8_t v : levels) {
        samples.insert(samples.end(), kSamplesPerStep, v);
        steps.push_back({(v - 128) * 256, (v - 128) * 256});
    }
    g.WriteSetting("MixerType", "2");
    const std::string raw = PlaySoundToItsEnd(g, testkit::MakeDigiSound({.samples = samples}));
    ExpectStepsPlayedOnce(raw, steps, kSamplesPerStep * 4);
}

// MixerType 2: a "DIGI" sound of 16-bit stereo at 22050 Hz, each side its
// own levels, with a long stored format after its samples: the buffer holds
// the samples and nothing of what follows them.
TEST(Programs, DirectSoundPlaysA16BitStereoDigiSoundsSamplesOnly) {
    GameFolder g("dsound16", "brelt99r");
    const std::vector<StereoLevel> steps{{9000, -5000}, {-7000, 11000}, {3000, -12000}};
    constexpr int kFramesPerStep = 600;
    testkit::Bytes samples;
    for (const StereoLevel& s : steps) {
        for (int i = 0; i < kFramesPerStep; ++i) {
            testkit::PutLE16(samples, static_cast<uint16_t>(s.left));
            testkit::PutLE16(samples, static_cast<uint16_t>(s.right));
        }
    }
    // PCM, 2 channels, 22050 Hz, 88200 bytes a second, block align 4, 16
    // bits, then 4000 extra bytes that would sound loud if played.
    testkit::Bytes wfex{1, 0, 2, 0, 0x22, 0x56, 0, 0, 0x88, 0x58, 1, 0, 4, 0, 16, 0, 0xA0, 0x0F};
    wfex.insert(wfex.end(), 4000, 0x70);
    g.WriteSetting("MixerType", "2");
    const std::string raw = PlaySoundToItsEnd(
        g, testkit::MakeDigiSound(
               {.rate = 22050, .bits = 16, .channels = 2, .samples = samples, .waveFormat = wfex}));
    ExpectStepsPlayedOnce(raw, steps, kFramesPerStep * 2);
}

// MixerType 3: an "XSOU" sound holding a RIFF WAVE image of 16-bit stereo at
// 22050 Hz, each side its own levels, played once by the outside library's
// stand-in; its end reaches the callback script.
TEST(Programs, TheOutsideLibraryPlaysAWaveImageOnce) {
    GameFolder g("miles", "brelt99r");
    const std::vector<StereoLevel> steps{{12000, -6000}, {-8000, 10000}, {4000, -2000}, {-15000, 15000}};
    constexpr uint32_t kFramesPerStep = 800;
    testkit::Bytes samples;
    for (const StereoLevel& s : steps) {
        for (uint32_t i = 0; i < kFramesPerStep; ++i) {
            testkit::PutLE16(samples, static_cast<uint16_t>(s.left));
            testkit::PutLE16(samples, static_cast<uint16_t>(s.right));
        }
    }
    const uint32_t frames = static_cast<uint32_t>(steps.size()) * kFramesPerStep;
    g.WriteSetting("MixerType", "3");
    const std::string raw = PlaySoundToItsEnd(
        g, testkit::MakeExtendedSound({.frames = frames,
                                       .rate = 22050,
                                       .bits = 16,
                                       .channels = 2,
                                       .samples = testkit::MakeWaveImage(22050, 2, 16, samples)}));
    ExpectStepsPlayedOnce(raw, steps, kFramesPerStep * 2);
}

// MixerType 3: "XSOU" sounds whose "XDAT" holds a short tone compressed by
// libav's encoders in each encoding the outside library's loader takes, at
// the output's rate, played one after the other (each sound's end starts the
// next): the output holds each tone once, within its codec's error, and
// silence around them (MP3's decoder delay of about 1100 frames of near
// silence before its tone).
TEST(Programs, TheOutsideLibraryPlaysCompressedWaveImages) {
    struct Case {
        testkit::WaveCodec codec;
        uint16_t channels;
        double minSnrDb;
    };
    const Case cases[] = {
        {testkit::WaveCodec::kImaAdpcm, 2, 30}, {testkit::WaveCodec::kMsAdpcm, 2, 30},
        {testkit::WaveCodec::kMuLaw, 1, 32},    {testkit::WaveCodec::kALaw, 2, 32},
        {testkit::WaveCodec::kMp3, 2, 18},
    };
    constexpr int kSounds = 5;
    constexpr uint32_t kRate = 44100;
    constexpr uint32_t kFrames = kRate / 5;
    constexpr long kTail = 4096;
    constexpr int kCallbackScript = 2;
    constexpr int kVarSoundCallbackScript = 87;
    GameFolder g("milesz", "brelt99r");
    g.WriteSetting("MixerType", "3");
    ScriptAssembler boot;
    testkit::EmitOpenForWriting(boot, Global(100), "out.txt");
    boot.PushValue(kCallbackScript).WriteVariable(Global(kVarSoundCallbackScript));
    boot.PushValue(1).Op(116, 232).Op(116, 255).EndScript();
    // The end of sound n starts sound n + 1; the last one's ends the game.
    ScriptAssembler callback;
    callback.PushVariable(testkit::Local(0)).PushByte(kSounds).Less().JumpIfFalse("last");
    callback.PushVariable(testkit::Local(0)).PushByte(1).Add().Op(116, 232).Op(116, 255).Jump("end");
    callback.Label("last");
    testkit::EmitWriteText(callback, Global(100), "ended all");
    testkit::EmitClose(callback, Global(100));
    testkit::EmitQuit(callback);
    callback.Label("end").EndScript();
    std::vector<std::vector<int16_t>> tones;
    {
        testkit::GameBuilder builder(g.Game(), g.File("").string());
        builder.AddRoom(1, "start");
        builder.AddScript(1, boot.Finish());
        builder.AddScript(kCallbackScript, callback.Finish());
        for (int n = 0; n < kSounds; ++n) {
            const Case& c = cases[n];
            tones.push_back(testkit::MakeTone(kRate, c.channels, kFrames));
            const testkit::Bytes image = testkit::EncodeWave(c.codec, kRate, c.channels, tones.back());
            ASSERT_FALSE(image.empty()) << "libav has no encoder for " << testkit::WaveCodecName(c.codec);
            builder.AddSound(n + 1, testkit::MakeExtendedSound({.frames = kFrames,
                                                                .rate = kRate,
                                                                .bits = 16,
                                                                .channels = c.channels,
                                                                .samples = image}));
        }
        builder.Write();
    }
    const std::string raw = g.File("sound.raw").string();
    g.SetEnv("SDL_AUDIODRIVER", "disk");
    g.SetEnv("SDL_DISKAUDIOFILE", raw);
    Outcome run = g.RunToEnd();
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(ReadFile(g.File("out.txt")), "ended all");
    const std::string written = ReadFile(raw);
    std::vector<int16_t> out(written.size() / 2);
    std::memcpy(out.data(), written.data(), out.size() * 2);
    const long outFrames = static_cast<long>(out.size() / 2);
    const auto loud = [](int16_t v) { return std::abs(v) > 300; };
    // Frames from here on are checked for silence up to the next tone.
    long silentFrom = 0;
    for (int n = 0; n < kSounds; ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(testkit::WaveCodecName(c.codec));
        const std::vector<int16_t>& tone = tones[n];
        const auto firstOut = std::find_if(out.begin() + 2 * silentFrom, out.end(), loud);
        ASSERT_NE(firstOut, out.end()) << outFrames << " frames written, near silence from " << silentFrom;
        const long toneStart = static_cast<long>(std::find_if(tone.begin(), tone.end(), loud) - tone.begin()) / c.channels;
        const long guess = static_cast<long>(firstOut - out.begin()) / 2 - toneStart;
        const testkit::ToneMatch m = testkit::MatchTone(tone, c.channels, out, 2, guess - 2048, guess + 2048);
        EXPECT_GE(m.snrDb, c.minSnrDb) << "at frame " << m.lag << " of " << outFrames;
        // Silent since the last tone's end, but for the codecs' tails (the
        // last block or frame filled up; A-law's silence is not 0) and MP3's
        // delay.
        for (long i = silentFrom + (n > 0 ? kTail : 0); i < m.lag - 2048; ++i)
            ASSERT_TRUE(out[2 * i] == 0 && out[2 * i + 1] == 0) << "frame " << i << ", tone at " << m.lag;
        silentFrom = m.lag + static_cast<long>(kFrames);
    }
    for (long i = silentFrom + kTail; i < outFrames; ++i)
        ASSERT_TRUE(out[2 * i] == 0 && out[2 * i + 1] == 0) << "frame " << i << " after the last tone";
}

// MixerType 3: an "XSOU" sound whose "XDAT" says WAVE but whose MP3 stream
// is noise, or whose data the image cuts short, makes no sound, and the game
// goes on.
TEST(Programs, TheOutsideLibraryIsSilentForBrokenCompressedWaveImages) {
    testkit::Bytes noise(6000);
    uint32_t x = 99;
    for (uint8_t& v : noise) v = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 24);
    testkit::Bytes cut = testkit::EncodeWave(testkit::WaveCodec::kImaAdpcm, 22050, 1,
                                             testkit::MakeTone(22050, 1, 4000));
    ASSERT_FALSE(cut.empty());
    cut.resize(cut.size() - 300);
    const std::pair<const char*, testkit::Bytes> cases[] = {
        {"MP3 of noise", testkit::MakeWaveFile({.formatTag = 0x0055, .channels = 2, .rate = 44100}, noise)},
        {"IMA ADPCM cut short", cut},
    };
    for (const auto& [name, image] : cases) {
        SCOPED_TRACE(name);
        GameFolder g("milesbad", "brelt99r");
        g.WriteSetting("MixerType", "3");
        ScriptAssembler boot;
        testkit::EmitOpenForWriting(boot, Global(100), "out.txt");
        boot.PushValue(1).Op(116, 232).Op(116, 255);
        boot.PushByte(20).SleepJiffies();
        testkit::EmitWriteText(boot, Global(100), "went on");
        testkit::EmitClose(boot, Global(100));
        testkit::EmitQuit(boot);
        boot.EndScript();
        {
            testkit::GameBuilder builder(g.Game(), g.File("").string());
            builder.AddRoom(1, "start");
            builder.AddScript(1, boot.Finish());
            builder.AddSound(1, testkit::MakeExtendedSound(
                                    {.frames = 4000, .rate = 22050, .bits = 16, .channels = 1, .samples = image}));
            builder.Write();
        }
        const std::string raw = g.File("sound.raw").string();
        g.SetEnv("SDL_AUDIODRIVER", "disk");
        g.SetEnv("SDL_DISKAUDIOFILE", raw);
        Outcome run = g.RunToEnd();
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(ReadFile(g.File("out.txt")), "went on");
        const std::string written = ReadFile(raw);
        EXPECT_TRUE(std::all_of(written.begin(), written.end(), [](char v) { return v == 0; }))
            << written.size() << " bytes written";
    }
}

// A game starts a streamed entry of its music file: under SDL's disk driver
// the output holds, after silence, the entry's samples faded in over the
// ramp and then silence; the end reaches the callback script.
TEST(Programs, AStreamedEntryOfTheMusicFilePlaysToItsEnd) {
    GameFolder g("music", "brelt99r");
    constexpr int kCallbackScript = 2;
    constexpr int kVarSoundCallbackScript = 87;
    constexpr int kStream = 4001;
    testkit::Bytes samples(72000);  // past the first read of the stream
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<uint8_t>(20 + ((i * 13) ^ (i >> 7)) % 97);  // never 128

    ScriptAssembler boot;
    testkit::EmitOpenForWriting(boot, Global(100), "out.txt");
    boot.PushValue(kCallbackScript).WriteVariable(Global(kVarSoundCallbackScript));
    boot.PushValue(kStream).Op(116, 232).Op(116, 255).EndScript();
    ScriptAssembler callback;
    testkit::EmitWriteText(callback, Global(100), "streamed");
    testkit::EmitClose(callback, Global(100));
    testkit::EmitQuit(callback);
    callback.EndScript();
    {
        testkit::GameBuilder builder(g.Game(), g.File("").string());
        builder.AddRoom(1, "start");
        builder.AddScript(1, boot.Finish());
        builder.AddScript(kCallbackScript, callback.Finish());
        builder.Write();
    }
    const testkit::MusicFile music = testkit::MakeMusicFile(
        {{.sound = 4000, .digi = testkit::MakeStreamedSound(testkit::Bytes(100, 1)), .name = "other"},
         {.sound = kStream, .digi = testkit::MakeStreamedSound(samples), .name = "theme"}});
    testkit::WritePlainFile(g.File(g.Game() + ".ZV4").string(), music.bytes);
    g.WriteSetting("DMABufferGuess", "-2048");
    const std::string raw = g.File("music.raw").string();
    g.SetEnv("SDL_AUDIODRIVER", "disk");
    g.SetEnv("SDL_DISKAUDIOFILE", raw);
    Outcome run = g.RunToEnd();
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(ReadFile(g.File("out.txt")), "streamed");

    std::vector<uint8_t> expected(samples.begin(), samples.end());
    for (int i = 0; i < 64; ++i) expected[i] = static_cast<uint8_t>((expected[i] - 128) * i / 64 + 128);
    const std::string written = ReadFile(raw);
    const std::vector<uint8_t> out(written.begin(), written.end());
    auto at = std::search(out.begin(), out.end(), expected.begin(), expected.end());
    ASSERT_NE(at, out.end()) << out.size() << " bytes written";
    auto after = at + static_cast<std::ptrdiff_t>(expected.size());
    EXPECT_TRUE(std::all_of(out.begin(), at, [](uint8_t v) { return v == 128; }));
    EXPECT_TRUE(std::all_of(after, out.end(), [](uint8_t v) { return v == 128; }));
}

// A music file that is not one, or whose entries the file's end cuts short,
// holds no stream that plays: the game that starts one goes on (nothing is
// heard), where such files once ended it.
TEST(Programs, ADamagedMusicFileSilencesItsStreamsAndTheGameGoesOn) {
    constexpr int kStream = 4001;
    const testkit::MusicFile music = testkit::MakeMusicFile(
        {{.sound = 4000, .digi = testkit::MakeStreamedSound(testkit::Bytes(100, 1)), .name = "other"},
         {.sound = kStream, .digi = testkit::MakeStreamedSound(testkit::Bytes(20000, 60)), .name = "theme"}});
    testkit::Bytes notSong = music.bytes;
    std::copy_n("JUNK", 4, notSong.begin());
    // Cut 6 bytes into the second entry's numbers (its block: 8 bytes of
    // header, 12 of numbers, "theme" and its terminator; the first sound's
    // block follows it).
    const testkit::Bytes cut(music.bytes.begin(), music.bytes.begin() + (music.offsets[0] - 12));
    struct Case {
        const char* name;
        testkit::Bytes file;
        const char* message;  // on standard error, or nullptr
    };
    const Case cases[] = {
        {"not a music file", notSong, "Invalid file"},
        {"second entry cut short", cut, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameFolder g("badmusic", "brelt99r");
        ScriptAssembler boot;
        testkit::EmitOpenForWriting(boot, Global(100), "out.txt");
        boot.PushValue(kStream).Op(116, 232).Op(116, 255);
        boot.PushByte(30).SleepJiffies();
        testkit::EmitWriteText(boot, Global(100), "went on");
        testkit::EmitClose(boot, Global(100));
        testkit::EmitQuit(boot);
        boot.EndScript();
        {
            testkit::GameBuilder builder(g.Game(), g.File("").string());
            builder.AddRoom(1, "start");
            builder.AddScript(1, boot.Finish());
            builder.Write();
        }
        testkit::WritePlainFile(g.File(g.Game() + ".ZV4").string(), c.file);
        const std::string raw = g.File("music.raw").string();
        g.SetEnv("SDL_AUDIODRIVER", "disk");
        g.SetEnv("SDL_DISKAUDIOFILE", raw);
        Outcome run = g.RunToEnd();
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(ReadFile(g.File("out.txt")), "went on");
        if (c.message) EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
        const std::string written = ReadFile(raw);
        EXPECT_TRUE(std::all_of(written.begin(), written.end(), [](char v) { return v == '\x80'; }));
    }
}

// The sample game headless: once it quits, the window's picture written to
// the file BRELT_WINDOW_PICTURE names shows the room in the room's colours
// (but in the rows where its sprites move), the room's sun whole where its
// object stands, the actor where its walk ended and its line above it: every
// pixel of the line's glyphs in the text colour, centred over the actor, and
// nothing else of the room covered. Under SDL's disk driver the sound output
// holds the game's tone once (its start faded in over the mixer's ramp) amid
// silence, and the tone's end reached the sound callback.
TEST(Programs, SampleGameShowsItsRoomAndTheActorSayingItsLineAndPlaysItsTone) {
    GameFolder g("sample", "brelt99r");
    testkit::WriteSampleGame(g.File("").string(), g.Game(), std::string(BRELT_PROGRAM_DIR) + "/brelt99r");
    const std::string picturePath = g.File("window.bmp").string();
    const std::string raw = g.File("sample.raw").string();
    g.SetEnv("SDL_AUDIODRIVER", "disk");
    g.SetEnv("SDL_DISKAUDIOFILE", raw);
    Outcome run = g.RunToEndWithPicture();
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string log = ReadFile(g.File("sample.log"));
    EXPECT_NE(log.find("The sound has played to its end."), std::string::npos) << log;
    EXPECT_NE(log.find("The actor has walked in and said its line."), std::string::npos) << log;

    const testkit::Bytes tone = testkit::SampleToneSamples();
    std::vector<uint8_t> expected(tone.begin(), tone.end());
    for (int i = 0; i < 64; ++i) expected[i] = static_cast<uint8_t>((expected[i] - 128) * i / 64 + 128);
    const std::string written = ReadFile(raw);
    const std::vector<uint8_t> out(written.begin(), written.end());
    auto at = std::search(out.begin(), out.end(), expected.begin(), expected.end());
    ASSERT_NE(at, out.end()) << out.size() << " bytes written, "
                             << std::count_if(out.begin(), out.end(), [](uint8_t v) { return v != 128; })
                             << " of them not silence";
    EXPECT_TRUE(std::all_of(out.begin(), at, [](uint8_t v) { return v == 128; }));
    EXPECT_TRUE(std::all_of(at + static_cast<std::ptrdiff_t>(expected.size()), out.end(),
                            [](uint8_t v) { return v == 128; }));

    const WindowPicture picture(picturePath);
    ASSERT_TRUE(picture.Whole());
    for (int y = 0; y < 480; y += 7) {
        if (y >= testkit::kSampleStageTop && y <= testkit::kSampleStageBottom) continue;
        if (y >= testkit::kSampleSpriteTop && y <= testkit::kSampleSpriteBottom) continue;
        for (int x = 0; x < 640; x += 5)
            ASSERT_EQ(picture.Rgb(x, y), SampleRgb(testkit::SampleSceneColourAt(x, y))) << x << "," << y;
    }
    constexpr int kSunMiddleX = testkit::kSampleSunLeft + testkit::kSampleSunSize / 2;
    constexpr int kSunMiddleY = testkit::kSampleSunTop + testkit::kSampleSunSize / 2;
    ASSERT_EQ(picture.Rgb(kSunMiddleX, kSunMiddleY), SampleRgb(testkit::kSampleSunColour));
    for (int y = testkit::kSampleSunTop; y < testkit::kSampleSunTop + testkit::kSampleSunSize; ++y)
        for (int x = testkit::kSampleSunLeft; x < testkit::kSampleSunLeft + testkit::kSampleSunSize; ++x)
            ASSERT_EQ(picture.Rgb(x, y), SampleRgb(testkit::SampleSceneColourAt(x, y))) << x << "," << y;

    int actor = 0, text = 0;
    int textLeft = 640, textRight = -1, textTop = 480, actorTop = 480;
    for (int y = testkit::kSampleStageTop; y <= testkit::kSampleStageBottom; ++y) {
        for (int x = 0; x < 640; ++x) {
            const std::vector<int> rgb = picture.Rgb(x, y);
            if (rgb == SampleRgb(testkit::kSampleActorColour)) {
                ++actor;
                actorTop = std::min(actorTop, y);
                EXPECT_LT(std::abs(x - testkit::kSampleActorEndX), testkit::kSampleActorWidth)
                    << x << "," << y;
            } else if (rgb == SampleRgb(testkit::kSampleTextColour)) {
                ++text;
                textLeft = std::min(textLeft, x);
                textRight = std::max(textRight, x);
                textTop = std::min(textTop, y);
            } else {
                ASSERT_EQ(rgb, SampleRgb(testkit::SampleSceneColourAt(x, y))) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(actor, testkit::kSampleActorWidth * testkit::kSampleActorHeight);
    EXPECT_EQ(text, testkit::SampleTextInk(testkit::kSampleActorLine));
    // One line above the actor, its middle over the actor's.
    EXPECT_LT(textTop, actorTop);
    EXPECT_LE(std::abs((textLeft + textRight) / 2 - testkit::kSampleActorEndX), 8)
        << textLeft << ".." << textRight;
}

}  // namespace

namespace {

// The sample room (640 pixels wide, a box over the ground) and the sample
// actor's costume: a 16 x 40 block of colour kSampleActorColour. The boot
// script puts actor 2 at (100, 400), walks it to (500, 400), waits for it and
// quits.
constexpr uint8_t kActorColour = testkit::kSampleActorColour;
constexpr int kStartX = 100, kEndX = 500, kWalkY = 400;

void WriteWalkingGame(const GameFolder& g) {
    constexpr int kActor = 2;
    ScriptAssembler boot;
    boot.PushByte(1).WriteVariable(Global(2));
    boot.PushValue(1).LoadRoom();
    boot.PushValue(kActor).Op(157, 197).PushValue(1).Op(157, 76).Op(157, 85);
    boot.PushValue(16).PushValue(4).Op(157, 77);
    boot.PushValue(kActor).PushValue(kStartX).PushValue(kWalkY).PushValue(1).Emit(127);
    boot.PushValue(kActor).PushValue(kEndX).PushValue(kWalkY).Emit(126);
    boot.Label("wait").PushValue(kActor).WaitForActor("wait");
    boot.PushByte(1).SleepSeconds();
    testkit::EmitQuit(boot);
    boot.EndScript();

    testkit::GameBuilder builder(g.Game(), g.File("").string());
    testkit::AddSampleRoom(builder, 1, "walk");
    builder.AddGlob(kGlobCostume, 1, testkit::SampleActorCostume());
    builder.AddScript(1, boot.Finish());
    builder.Write();
}

// Headless, the window picture shows the actor at the end of its walk and
// the room's own pixels where it started.
TEST(Programs, AnActorWalksAcrossTheRoomAndIsDrawnWhereItStops) {
    GameFolder g("walker", "brelt99r");
    WriteWalkingGame(g);
    const std::string picturePath = g.File("window.bmp").string();
    Outcome run = g.RunToEndWithPicture();
    ASSERT_EQ(run.status, 0) << run.errors;
    const WindowPicture picture(picturePath);
    ASSERT_TRUE(picture.Whole());
    // Around each end of the walk: the actor's pixels near the end, none near
    // the start, where the room shows.
    int atEnd = 0, atStart = 0;
    for (int y = kWalkY - 80; y < kWalkY + 40; ++y) {
        for (int dx = -40; dx < 40; ++dx) {
            if (picture.Rgb(kEndX + dx, y) == SampleRgb(kActorColour)) ++atEnd;
            if (picture.Rgb(kStartX + dx, y) == SampleRgb(kActorColour))
                ++atStart;
            else
                EXPECT_EQ(picture.Rgb(kStartX + dx, y),
                          SampleRgb(testkit::SampleRoomColourAt(kStartX + dx, y)))
                    << kStartX + dx << "," << y;
        }
    }
    EXPECT_EQ(atEnd, 16 * 40);
    EXPECT_EQ(atStart, 0);
}

}  // namespace

namespace {

// Headless, the window picture shows the image the room's entry code queued
// over the room's background, the mirrored raw image, the remapped
// run-length one and the one warped into a polygon drawn a frame later, with
// the room wherever their pixels are of the transparent colour. The warped
// image's corner pixels (colours 50 to 53) lie at the polygon's corners.
TEST(Programs, ImagesDrawnByScriptsShowInTheWindowPicture) {
    GameFolder g("gallery", "brelt99r");
    testkit::WriteImageGame(g.File("").string(), g.Game(), std::string(BRELT_PROGRAM_DIR) + "/brelt99r", 0);
    const std::string picturePath = g.File("window.bmp").string();
    Outcome run = g.RunToEndWithPicture();
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(ReadFile(g.File(g.Game() + ".log")), "drawn");
    const std::string bmp = ReadFile(picturePath);
    constexpr size_t kPixels = 14 + 40 + 1024;
    ASSERT_EQ(bmp.size(), kPixels + 640 * 480);
    const testkit::Bytes palette = testkit::ImageGamePalette();
    int differing = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const uint8_t index = static_cast<uint8_t>(bmp[kPixels + (479 - y) * 640 + x]);
            const uint8_t* entry = reinterpret_cast<const uint8_t*>(bmp.data()) + 54 + 4 * index;
            const int want = testkit::ImageGameColourAt(x, y);
            const bool same = entry[2] == palette[3 * want] && entry[1] == palette[3 * want + 1] &&
                              entry[0] == palette[3 * want + 2];
            if (!same && differing++ < 10) ADD_FAILURE() << "at " << x << "," << y << " want colour " << want;
        }
    EXPECT_EQ(differing, 0);
    struct Corner {
        int x, y, colour;
    };
    for (const Corner c :
         {Corner{443, 135, 50}, Corner{420, 135, 51}, Corner{443, 120, 52}, Corner{420, 120, 53}}) {
        const uint8_t index = static_cast<uint8_t>(bmp[kPixels + (479 - c.y) * 640 + c.x]);
        EXPECT_EQ(std::memcmp(bmp.data() + 54 + 4 * index, bmp.data() + 54 + 4 * c.colour, 3), 0)
            << c.x << "," << c.y;
    }
}

// Headless, an area captured into an image, saved to a file, loaded into
// another image and drawn elsewhere shows twice in the window picture; the
// file holds the captured image.
TEST(Programs, AnImageSavedToAFileAndLoadedBackShowsTwice) {
    GameFolder g("imagefile", "brelt99r");
    testkit::WriteImageFileGame(g.File("").string(), g.Game(), std::string(BRELT_PROGRAM_DIR) + "/brelt99r");
    const std::string picturePath = g.File("window.bmp").string();
    Outcome run = g.RunToEndWithPicture();
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(ReadFile(g.File(g.Game() + ".log")), "copied");
    EXPECT_EQ(ReadFile(g.File("copy.awiz")).substr(0, 4), "AWIZ");
    const WindowPicture picture(picturePath);
    ASSERT_TRUE(picture.Whole());
    const testkit::Bytes palette = testkit::ImageGamePalette();
    int differing = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const int want = testkit::ImageFileGameColourAt(x, y);
            const std::vector<int> rgb{palette[3 * want], palette[3 * want + 1], palette[3 * want + 2]};
            if (picture.Rgb(x, y) != rgb && differing++ < 10)
                ADD_FAILURE() << "at " << x << "," << y << " want colour " << want;
        }
    EXPECT_EQ(differing, 0);
}

// Headless, the sprite game's picture shows the moving sprites where their
// velocity took them in the known number of frames, moved by their group's
// offset and the third one cut by the group's clip rectangle, each in one of
// its states; the still sprite, drawn again wherever the erased places of
// the others redrew what lay under it; and the room's own pixels everywhere
// else, where the sprites started among them. The point search found the
// second sprite and the still one, and nothing where the clip cut the third.
TEST(Programs, SpritesMoveByTheirVelocityAndLeaveNoTrail) {
    GameFolder g("sprites", "brelt99r");
    testkit::WriteSpriteGame(g.File("").string(), g.Game(), std::string(BRELT_PROGRAM_DIR) + "/brelt99r");
    const std::string picturePath = g.File("window.bmp").string();
    Outcome run = g.RunToEndWithPicture();
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(ReadFile(g.File(g.Game() + ".log")), "found 2 4 0");
    const WindowPicture picture(picturePath);
    ASSERT_TRUE(picture.Whole());

    auto inside = [](int x, int y, testkit::SamplePoint at, int size) {
        return x >= at.x && x < at.x + size && y >= at.y && y < at.y + size;
    };
    std::vector<int> stateShown(3, -1);
    int differing = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const std::vector<int> rgb = picture.Rgb(x, y);
            int sprite = -1;
            for (int i = 0; i < 3; ++i)
                if (x <= testkit::kSpriteGameClipRight &&
                    inside(x, y, testkit::SpriteGameFinalPlace(i), testkit::kSampleSpriteSize))
                    sprite = i;
            if (sprite >= 0) {
                int state = -1;
                for (int k = 0; k < 3; ++k)
                    if (rgb == SampleRgb(testkit::kSampleSpriteColours[k])) state = k;
                if (stateShown[sprite] < 0) stateShown[sprite] = state;
                if (state < 0 || state != stateShown[sprite])
                    if (differing++ < 10) ADD_FAILURE() << "sprite " << sprite + 1 << " at " << x << "," << y;
                continue;
            }
            const int want = inside(x, y, testkit::kSampleStillSpritePlace, testkit::kSampleStillSpriteSize)
                                 ? testkit::kSampleStillSpriteColour
                                 : testkit::SampleRoomColourAt(x, y);
            if (rgb != SampleRgb(want) && differing++ < 10)
                ADD_FAILURE() << "at " << x << "," << y << " want colour " << want;
        }
    EXPECT_EQ(differing, 0);
}

// Headless, the window picture shows the clip's last frame in its last
// palette over the top left of the room, the image it was played into where
// the script drew it (the room showing through its transparent pixels), and
// the room beside them.
TEST(Programs, AClipPlaysIntoTheScreenAndIntoAnImageThatIsDrawn) {
    constexpr int kTransparentColour = 5;  // system variable 117 after the reset
    GameFolder g("video", "brelt99r");
    ASSERT_TRUE(testkit::WriteVideoGame(g.File("").string(), g.Game()));
    const std::string picturePath = g.File("window.bmp").string();
    Outcome run = g.RunToEndWithPicture();
    ASSERT_EQ(run.status, 0) << run.errors;
    const WindowPicture picture(picturePath);
    ASSERT_TRUE(picture.Whole());
    EXPECT_EQ(ReadFile(g.File("video.log")), "clip done\n");
    for (int y = 0; y < testkit::kVideoGameClipHeight; y += 3) {
        for (int x = 0; x < testkit::kVideoGameClipWidth; x += 7) {
            const int p = testkit::VideoGameClipPixel(x, y, testkit::kVideoGameClipFrames - 1);
            ASSERT_EQ(picture.Rgb(x, y), (std::vector<int>{p, 255 - p, 7})) << x << "," << y;
        }
    }
    for (int y = 0; y < testkit::kVideoGameClipHeight; y += 3) {
        for (int x = 0; x < testkit::kVideoGameClipWidth; x += 5) {
            const int p = testkit::VideoGameClipPixel(x, y, testkit::kVideoGameClipFrames - 1);
            const int sx = testkit::kVideoGameImageX + x, sy = testkit::kVideoGameImageY + y;
            if (p == kTransparentColour)
                ASSERT_EQ(picture.Index(sx, sy), testkit::SampleRoomColourAt(sx, sy)) << x << "," << y;
            else
                ASSERT_EQ(picture.Rgb(sx, sy), (std::vector<int>{p, 255 - p, 7})) << x << "," << y;
        }
    }
    // The clip's palette replaced the room's colours it uses; the room's
    // pixels still show beside the clip and the image.
    for (int y = 0; y < 480; y += 11)
        for (int x : {400, 630})
            if (y < testkit::kVideoGameImageY) {
                EXPECT_EQ(picture.Index(x, y), testkit::SampleRoomColourAt(x, y)) << y;
            }
}

}  // namespace

namespace {

// Headless: a room queued for reading ahead is wholly read in the spare time
// of the frames before it is entered, and once entered the window picture
// shows its picture.
TEST(Programs, ARoomReadAheadIsShownWhenEntered) {
    GameFolder g("readahead", "brelt99r");
    testkit::WriteReadAheadGame(g.File("").string(), g.Game(), std::string(BRELT_PROGRAM_DIR) + "/brelt99r");
    const std::string picturePath = g.File("window.bmp").string();
    setenv("BRELT_WINDOW_PICTURE", picturePath.c_str(), 1);
    Outcome run = g.RunToEnd();
    unsetenv("BRELT_WINDOW_PICTURE");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(ReadFile(g.File(g.Game() + ".log")), "ahead");
    const WindowPicture picture(picturePath);
    ASSERT_TRUE(picture.Whole());
    const std::vector<int> want(std::begin(testkit::kResourceSecondRoomRgb),
                                std::end(testkit::kResourceSecondRoomRgb));
    int differing = 0;
    for (int y = 0; y < 480; y += 7)
        for (int x = 0; x < 640; x += 5)
            if (picture.Rgb(x, y) != want) ++differing;
    EXPECT_EQ(differing, 0);
}

}  // namespace

namespace {

// A game that is saved while its actor walks: started with boot value 0 it
// enters the room, sets the actor walking, saves to slot 1 (the base path's
// ".001") and, once variable 8 tells the outcome, writes "after.log" (a
// line with a letter that a variable held through the save), waits for the
// actor and quits. With boot value 1 it loads slot 1 instead, and the
// loaded game goes on from its saved slots; with boot value 2 it saves
// again and writes "result.log": "saved" or "not saved".
void WriteSavingGame(const GameFolder& g) {
    constexpr int kActor = 2;
    constexpr int kLog = 100, kLetter = 101;
    constexpr int kSaveLoad = 180;
    ScriptAssembler boot;
    boot.PushVariable(testkit::Local(0)).PushByte(1).Emit(14).JumpIfTrue("load");
    boot.PushVariable(testkit::Local(0)).PushByte(2).Emit(14).JumpIfTrue("save again");
    boot.PushByte(2).PushList({}).StartScript().EndScript();

    boot.Label("load").PushValue(2).PushValue(1).Op(156, kSaveLoad);
    boot.Label("loading").PushByte(1).SleepJiffies();
    boot.PushVariable(Global(8)).PushValue(0).Emit(14).JumpIfTrue("loading");
    testkit::EmitOpenForWriting(boot, Global(kLog), "after.log");
    testkit::EmitWriteText(boot, Global(kLog), "the load failed\n");
    testkit::EmitClose(boot, Global(kLog));
    testkit::EmitQuit(boot);

    boot.Label("save again").PushValue(1).PushValue(1).Op(156, kSaveLoad);
    boot.Label("saving again").PushByte(1).SleepJiffies();
    boot.PushVariable(Global(8)).PushValue(0).Emit(14).JumpIfTrue("saving again");
    testkit::EmitOpenForWriting(boot, Global(kLog), "result.log");
    boot.PushVariable(Global(8)).PushValue(201).Emit(14).JumpIfFalse("not saved");
    testkit::EmitWriteText(boot, Global(kLog), "saved\n");
    boot.Jump("result written");
    boot.Label("not saved");
    testkit::EmitWriteText(boot, Global(kLog), "not saved\n");
    boot.Label("result written");
    testkit::EmitClose(boot, Global(kLog));
    testkit::EmitQuit(boot);

    ScriptAssembler play;
    play.PushByte(1).WriteVariable(Global(2));
    play.PushValue(1).LoadRoom();
    play.PushValue(kActor).Op(157, 197).PushValue(1).Op(157, 76).Op(157, 85);
    play.PushValue(8).PushValue(2).Op(157, 77);
    play.PushValue(kActor).PushValue(100).PushValue(400).PushValue(1).Emit(127);
    play.PushValue(kActor).PushValue(500).PushValue(400).Emit(126);
    play.PushValue('A').WriteVariable(Global(kLetter));
    play.PushByte(20).SleepJiffies();
    play.PushValue(1).PushValue(1).Op(156, kSaveLoad);
    play.Label("saving").PushByte(1).SleepJiffies();
    play.PushVariable(Global(8)).PushValue(0).Emit(14).JumpIfTrue("saving");
    play.IncVariable(Global(kLetter));
    testkit::EmitOpenForWriting(play, Global(kLog), "after.log");
    testkit::EmitWriteText(play, Global(kLog), "walking on with ");
    play.PushVariable(Global(kLog)).PushVariable(Global(kLetter)).WriteFile(testkit::kWriteByte);
    testkit::EmitWriteText(play, Global(kLog), "\n");
    play.Label("walk").PushValue(kActor).WaitForActor("walk");
    testkit::EmitWriteText(play, Global(kLog), "the actor has arrived\n");
    testkit::EmitClose(play, Global(kLog));
    play.PushByte(1).SleepSeconds();
    testkit::EmitQuit(play);
    play.EndScript();

    testkit::GameBuilder builder(g.Game(), g.File("").string());
    testkit::AddSampleRoom(builder, 1, "walk");
    builder.AddGlob(kGlobCostume, 1, testkit::SampleActorCostume());
    builder.AddScript(1, boot.Finish());
    builder.AddScript(2, play.Finish());
    builder.Write();
}

// A game whose room holds a flobject brought from room 2 when it is saved
// to slot 1 (boot value 0, then it writes "saved.log"). Started with boot
// value 1 it loads slot 1; when the load fails it writes "load.log" and
// quits, when it succeeds the loaded game goes on from its save. Without
// the object in room 2 the saved flobject cannot be filled again.
void WriteFlObjectSaveGame(const GameFolder& g, bool objectInRoomTwo) {
    constexpr int kFlObject = 30;
    constexpr int kLog = 100;
    constexpr int kSaveLoad = 180;
    ScriptAssembler boot;
    boot.PushVariable(testkit::Local(0)).PushByte(1).Emit(14).JumpIfTrue("load");
    boot.PushValue(1).LoadRoom();
    boot.PushValue(kFlObject).ResourceCommand(119);
    boot.PushValue(1).PushValue(1).Op(156, kSaveLoad);
    boot.Label("saving").PushByte(1).SleepJiffies();
    boot.PushVariable(Global(8)).PushValue(0).Emit(14).JumpIfTrue("saving");
    testkit::EmitOpenForWriting(boot, Global(kLog), "saved.log");
    testkit::EmitWriteText(boot, Global(kLog), "saved\n");
    testkit::EmitClose(boot, Global(kLog));
    testkit::EmitQuit(boot);

    boot.Label("load").PushValue(2).PushValue(1).Op(156, kSaveLoad);
    boot.Label("loading").PushByte(1).SleepJiffies();
    boot.PushVariable(Global(8)).PushValue(0).Emit(14).JumpIfTrue("loading");
    testkit::EmitOpenForWriting(boot, Global(kLog), "load.log");
    testkit::EmitWriteText(boot, Global(kLog), "not loaded\n");
    testkit::EmitClose(boot, Global(kLog));
    testkit::EmitQuit(boot);

    testkit::GameBuilder builder(g.Game(), g.File("").string());
    testkit::AddSampleRoom(builder, 1, "stage");
    testkit::ObjectSpec flobject;
    flobject.number = kFlObject;
    testkit::RoomBuilder& spare = builder.AddRoom(2, "wings");
    if (objectInRoomTwo) spare.AddObject(flobject);
    builder.SetObject(kFlObject, {0, kOwnerInRoom, 2, 0});
    builder.AddScript(1, boot.Finish());
    builder.Write();
}

// A save that the game's data no longer fits (its flobject's room lost the
// object) is refused before anything of the game changes: the program goes
// on and says so, as it does for any bad save, where it ended part-way
// through the load before.
TEST(Programs, ASaveWhoseFlobjectCannotComeBackIsRefusedAndTheGameGoesOn) {
    GameFolder g("flobsave", "brelt99r");
    WriteFlObjectSaveGame(g, true);
    Outcome saved = g.RunToEnd();
    ASSERT_EQ(saved.status, 0) << saved.errors;
    ASSERT_EQ(ReadFile(g.File("saved.log")), "saved\n");
    fs::remove(g.File("saved.log"));

    // With the game as it was the load succeeds and the saved game goes on.
    Outcome loaded = g.RunToEnd({"1"});
    ASSERT_EQ(loaded.status, 0) << loaded.errors;
    EXPECT_EQ(ReadFile(g.File("saved.log")), "saved\n");
    EXPECT_FALSE(fs::exists(g.File("load.log")));

    WriteFlObjectSaveGame(g, false);
    Outcome refused = g.RunToEnd({"1"});
    ASSERT_EQ(refused.status, 0) << refused.errors;
    EXPECT_EQ(ReadFile(g.File("load.log")), "not loaded\n");
    EXPECT_NE(refused.errors.find("flobject of object row"), std::string::npos) << refused.errors;
}

// Saved, quit and started again with a load: the loaded game goes on as
// the saved one did, to the same log and the same window picture. Under a
// file-size limit the next save fails and the earlier one survives whole.
TEST(Programs, AGameSavedQuitAndLoadedGoesOnAsItWouldHave) {
    GameFolder g("saver", "brelt99r");
    WriteSavingGame(g);
    Outcome first = g.RunToEndWithPicture();
    ASSERT_EQ(first.status, 0) << first.errors;
    const std::string firstLog = ReadFile(g.File("after.log"));
    EXPECT_EQ(firstLog, "walking on with B\nthe actor has arrived\n");
    const std::string firstPicture = ReadFile(g.File("window.bmp"));
    const std::string save = ReadFile(g.File("saver.001"));
    ASSERT_GT(save.size(), 16u);
    EXPECT_EQ(save.substr(0, 4), "SAVE");

    fs::remove(g.File("after.log"));
    fs::remove(g.File("window.bmp"));
    Outcome second = g.RunToEndWithPicture({"1"});
    ASSERT_EQ(second.status, 0) << second.errors;
    EXPECT_EQ(ReadFile(g.File("after.log")), firstLog);
    const std::string secondPicture = ReadFile(g.File("window.bmp"));
    EXPECT_TRUE(secondPicture == firstPicture)
        << "the pictures differ from byte "
        << std::mismatch(secondPicture.begin(), secondPicture.end(), firstPicture.begin(), firstPicture.end())
                   .first -
               secondPicture.begin();

    g.LimitFileSize(64 * 1024);
    Outcome third = g.RunToEnd({"2"});
    ASSERT_EQ(third.status, 0) << third.errors;
    EXPECT_EQ(ReadFile(g.File("result.log")), "not saved\n");
    EXPECT_TRUE(ReadFile(g.File("saver.001")) == save);
    int entries = 0;
    for (const auto& e : fs::directory_iterator(g.File("")))
        entries += e.path().filename().string().find(".001") != std::string::npos;
    EXPECT_EQ(entries, 1);
}

}  // namespace

namespace {

// The sample room's square saved as a run-length array by the function
// form of kludge command 1 and drawn back at another place in the sky by
// its statement form; a frame later the game quits.
constexpr int kCopyLeft = 40, kCopyTop = 40;

void WriteSquareCopyGame(const GameFolder& g) {
    constexpr int kArrayVar = 101;
    ScriptAssembler boot;
    boot.PushValue(1).LoadRoom();
    boot.PushByte(1).SleepSeconds();
    boot.PushList({1, testkit::kSampleSquareLeft, testkit::kSampleSquareTop, testkit::kSampleSquareRight,
                   testkit::kSampleSquareBottom})
        .KludgeFunction()
        .WriteVariable(Global(kArrayVar));
    boot.PushValue(1).PushVariable(Global(kArrayVar)).PushValue(kCopyLeft).PushValue(kCopyTop);
    boot.PushValue(kCopyLeft + testkit::kSampleSquareRight - testkit::kSampleSquareLeft);
    boot.PushValue(kCopyTop + testkit::kSampleSquareBottom - testkit::kSampleSquareTop);
    boot.PushValue(6).Kludge();
    boot.PushByte(1).SleepSeconds();
    testkit::EmitQuit(boot);
    boot.EndScript();

    testkit::GameBuilder builder(g.Game(), g.File("").string());
    testkit::AddSampleRoom(builder, 1, "square");
    builder.AddScript(1, boot.Finish());
    builder.Write();
}

class SquareCopy : public testing::TestWithParam<const char*> {};

// The older builds show the square twice; brelt99r, whose command is inert,
// only where the room has it. Everywhere else the room shows.
TEST_P(SquareCopy, TheRoomsSquareIsDrawnAgainWhereTheScriptPutIt) {
    const std::string program = GetParam();
    GameFolder g("squarecopy", program, program == "brelt99r" || program == "brelt90r");
    WriteSquareCopyGame(g);
    Outcome run = g.RunToEndWithPicture();
    ASSERT_EQ(run.status, 0) << run.errors;
    const WindowPicture picture(g.File("window.bmp").string());
    ASSERT_TRUE(picture.Whole());
    const bool copied = program != "brelt99r";
    constexpr int kSide = testkit::kSampleSquareRight - testkit::kSampleSquareLeft + 1;
    std::map<uint8_t, std::vector<int>> rgbOf;
    for (uint8_t c : {testkit::kSampleSkyColour, testkit::kSampleGroundColour, testkit::kSampleSquareColour})
        rgbOf[c] = SampleRgb(c);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const bool inCopy = x >= kCopyLeft && x < kCopyLeft + kSide && y >= kCopyTop && y < kCopyTop + kSide;
            const uint8_t colour =
                copied && inCopy ? testkit::kSampleSquareColour : testkit::SampleRoomColourAt(x, y);
            ASSERT_EQ(picture.Rgb(x, y), rgbOf[colour]) << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Programs, SquareCopy, testing::Values("brelt99r", "brelt90r", "brelt80", "brelt80e"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

constexpr int kSaveLoadOp = 156;
constexpr int kSaveLoadBySlot = 180;
constexpr int kSaveLoadByName = 221;
constexpr int kSaveRequest = 1;
constexpr int kLoadRequest = 2;

// Boot values of the save-and-load game: what its boot script asks for.
enum SaveLoadMode { kSaveSlot, kLoadSlot, kSaveNamed, kLoadNamed };

// A game whose boot script enters room 2 when the game has it (room 1
// always stands, room 2 when withRoomTwo; the directory counts three rooms
// either way), starts script 2 (paddingOps assignments, then it sleeps for
// good), lets it run to its sleep, then saves or loads slot 1
// (the base path's ".001") or "named.sav" as its boot value says, and
// writes the outcome to "result.log" ("saved", "not saved", "loaded", "not
// loaded") and quits. A loaded save of this game goes on where it was
// saved: it writes "loaded".
void WriteSaveLoadGame(const GameFolder& g, int paddingOps, bool withRoomTwo = false) {
    constexpr int kLog = 100;
    ScriptAssembler boot;
    if (withRoomTwo) boot.PushValue(2).LoadRoom();
    boot.PushByte(2).PushList({}).StartScript();
    boot.PushByte(1).SleepJiffies();
    const char* modes[] = {"save slot", "load slot", "save named", "load named"};
    for (int mode = kSaveSlot; mode <= kLoadNamed; ++mode)
        boot.PushVariable(testkit::Local(0)).PushByte(mode).Emit(14).JumpIfTrue(modes[mode]);
    boot.Label(modes[kSaveSlot])
        .PushValue(kSaveRequest)
        .PushValue(1)
        .Op(kSaveLoadOp, kSaveLoadBySlot)
        .Jump("wait");
    boot.Label(modes[kLoadSlot])
        .PushValue(kLoadRequest)
        .PushValue(1)
        .Op(kSaveLoadOp, kSaveLoadBySlot)
        .Jump("wait");
    boot.Label(modes[kSaveNamed]).PushValue(kSaveRequest).PushStringArgument("named.sav");
    boot.Op(kSaveLoadOp, kSaveLoadByName).Jump("wait");
    boot.Label(modes[kLoadNamed]).PushValue(kLoadRequest).PushStringArgument("named.sav");
    boot.Op(kSaveLoadOp, kSaveLoadByName);
    boot.Label("wait").PushByte(1).SleepJiffies();
    boot.PushVariable(Global(8)).PushValue(0).Emit(14).JumpIfTrue("wait");
    testkit::EmitOpenForWriting(boot, Global(kLog), "result.log");
    const std::pair<int, const char*> outcomes[] = {
        {201, "saved\n"}, {202, "not saved\n"}, {203, "loaded\n"}, {204, "not loaded\n"}};
    for (const auto& [value, text] : outcomes) {
        const std::string next = "not " + std::to_string(value);
        boot.PushVariable(Global(8)).PushValue(value).Emit(14).JumpIfFalse(next);
        testkit::EmitWriteText(boot, Global(kLog), text);
        boot.Label(next);
    }
    testkit::EmitClose(boot, Global(kLog));
    testkit::EmitQuit(boot);
    boot.EndScript();

    ScriptAssembler padded;
    for (int i = 0; i < paddingOps; ++i) padded.PushValue(i).WriteVariable(Global(50));
    padded.Label("idle").PushByte(60).SleepJiffies().Jump("idle");
    padded.EndScript();

    testkit::GameBuilder builder(g.Game(), g.File("").string());
    builder.Maxs().rooms = 3;
    builder.AddRoom(1, "start");
    if (withRoomTwo) builder.AddRoom(2, "stage");
    builder.AddScript(1, boot.Finish());
    builder.AddScript(2, padded.Finish());
    builder.Write();
}

// A FIFO or a folder where a save is to be read or written: the open never
// waits for a writer, the save or load is refused and the game goes on;
// the thing stays as it was. A folder read as a save is said to be no file.
TEST(Programs, ASaveFileThatIsNoPlainFileIsRefusedAndTheGameGoesOn) {
    struct Case {
        SaveLoadMode mode;
        bool folder;  // else a FIFO
        const char* result;
    };
    const Case cases[] = {
        {kLoadSlot, false, "not loaded\n"}, {kLoadNamed, false, "not loaded\n"},
        {kSaveSlot, false, "not saved\n"},  {kSaveNamed, false, "not saved\n"},
        {kLoadSlot, true, "not loaded\n"},  {kSaveNamed, true, "not saved\n"},
    };
    GameFolder g("fifosave", "brelt99r");
    WriteSaveLoadGame(g, 0);
    for (const Case& c : cases) {
        const bool slot = c.mode == kSaveSlot || c.mode == kLoadSlot;
        const fs::path target = g.File(slot ? "fifosave.001" : "named.sav");
        fs::remove_all(target);
        if (c.folder)
            fs::create_directory(target);
        else
            ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
        fs::remove(g.File("result.log"));
        const std::string what = std::string(c.folder ? "folder " : "FIFO ") + target.filename().string() +
                                 " mode " + std::to_string(c.mode);
        Outcome run = g.RunToEnd({std::to_string(c.mode)});
        EXPECT_EQ(run.status, 0) << what << run.errors;
        EXPECT_EQ(ReadFile(g.File("result.log")), c.result) << what << run.errors;
        EXPECT_EQ(fs::status(target).type(), c.folder ? fs::file_type::directory : fs::file_type::fifo)
            << what;
        if (c.folder && c.mode == kLoadSlot)
            EXPECT_NE(run.errors.find("Saved game not loaded: '"), std::string::npos) << run.errors;
        if (c.folder) EXPECT_EQ(run.errors.find("2147483647"), std::string::npos) << run.errors;
        fs::remove_all(target);
    }
}

// The index file or a data file is a FIFO: the start or the room's load
// says the file cannot be opened and the program ends, at once.
TEST(Programs, ADataFileThatIsAFifoEndsTheGameWithTheMessage) {
    for (const char* name : {"fifodata.ZV0", "fifodata.(a)"}) {
        GameFolder g("fifodata", "brelt99r");
        g.WriteGame({{1, WriteAndQuit("ran\n")}});
        fs::remove(g.File(name));
        ASSERT_EQ(mkfifo(g.File(name).c_str(), 0600), 0);
        Outcome run = g.RunToEnd();
        EXPECT_EQ(run.status, kFatalExitStatus) << name << run.errors;
        EXPECT_NE(run.errors.find("Cannot open file '"), std::string::npos) << name << run.errors;
        EXPECT_FALSE(fs::exists(g.File("out.txt"))) << name;
    }
}

// A FIFO, or a file that is no library, where the game looks for its
// defaults, its settings, its plug-in or its network library: nothing waits
// for a writer (the guard would have to free it), the optional ones are left
// out with the reason named, and the game runs.
TEST(Programs, AFifoOrNoLibraryInAnOptionalFilesPlaceIsPassedOverAndTheGameRuns) {
    struct Case {
        const char* program;
        const char* file;      // in the game folder; "windows/" the settings folder
        const char* contents;  // nullptr: a FIFO
        const char* said;      // on standard error, after the file's path; "" nothing
    };
    const Case cases[] = {
        {"brelt99r", "fifo.INF", nullptr, ""},
        {"brelt99r", "windows/zvgames.ini", nullptr, ""},
        {"brelt99r", "fifo.u32", nullptr, ": not a plain file"},
        {"brelt90r", "fifo.u32", nullptr, ": not a plain file"},
        {"brelt90r", "fifo.x32", nullptr, ": not a plain file"},
        {"brelt99r", "fifo.u32", "no library, only a text long enough to be read as a header of one\n",
         ": invalid ELF header"},
        {"brelt90r", "fifo.x32", "no library, only a text long enough to be read as a header of one\n",
         ": invalid ELF header"},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.program) + " " + c.file + (c.contents ? " (text)" : " (FIFO)");
        GameFolder g("fifo", c.program);
        g.WriteGame({{1, WriteAndQuit("ran\n")}});
        const std::string path = fs::weakly_canonical(g.File(c.file)).string();
        if (c.contents) {
            std::ofstream(path, std::ios::binary) << c.contents;
        } else {
            ASSERT_TRUE(testkit::MakeFifo(path)) << what;
        }
        testkit::FifoGuard guard(path, std::chrono::seconds(10));
        Outcome run = g.RunToEnd();
        EXPECT_FALSE(guard.Freed()) << what;
        EXPECT_EQ(run.status, 0) << what << run.errors;
        EXPECT_EQ(ReadFile(g.File("out.txt")), "ran\n") << what << run.errors;
        if (*c.said)
            EXPECT_NE(run.errors.find(path + c.said), std::string::npos) << what << run.errors;
        if (!c.contents) EXPECT_EQ(fs::status(path).type(), fs::file_type::fifo) << what;
    }
}

// A stop signal that comes before anything of the program has run (here it
// is pending when the program starts): the game, which would otherwise run
// for ever, ends in order, with exit status 0 and its settings whole,
// never by the signal's default action.
TEST(Programs, AStopSignalAtTheVeryStartEndsTheGameInOrder) {
    ScriptAssembler boot;
    boot.Label("idle").PushByte(6).SleepJiffies();
    boot.PushByte(1).JumpIfTrue("idle");
    boot.EndScript();
    const testkit::Bytes forever = boot.Finish();
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const std::string name = "early" + std::to_string(signal);
        GameFolder g(name, "brelt99r");
        g.WriteGame({{1, forever}});
        g.WriteSetting("Kept", "1");
        g.StartWithSignalPending(signal);
        Outcome run = g.RunToEnd();
        EXPECT_EQ(run.status, 0) << name << run.errors;
        std::string value;
        EXPECT_TRUE(platform::ProfileRead(g.SettingsFile(), g.Game(), "Kept", &value)) << name;
        EXPECT_EQ(value, "1") << name;
        EXPECT_EQ(run.errors.find("quit this game"), std::string::npos) << run.errors;
    }
}

// A save of another game whose state has the same size: its script 2 was
// longer, and the position saved for it lies past the end of this game's
// script 2; or it was saved in a room this game does not have. The load is
// refused before anything changes and the game goes on, where the first
// fetch of that position ended it before. A save of the game itself loads.
TEST(Programs, ASaveOfAnotherGameIsRefusedAndTheGameGoesOn) {
    struct Case {
        const char* name;
        int otherPadding;
        bool otherRoomTwo;
        const char* warning;
    };
    const Case cases[] = {
        {"longer", 60, false, "lies outside the"},
        {"roomier", 0, true, "current room 2 is not a room of this game"},
    };
    for (const Case& c : cases) {
        GameFolder other(std::string("other") + c.name, "brelt99r");
        WriteSaveLoadGame(other, c.otherPadding, c.otherRoomTwo);
        Outcome saved = other.RunToEnd({std::to_string(kSaveSlot)});
        ASSERT_EQ(saved.status, 0) << c.name << saved.errors;
        ASSERT_EQ(ReadFile(other.File("result.log")), "saved\n") << c.name;
        Outcome own = other.RunToEnd({std::to_string(kLoadSlot)});
        ASSERT_EQ(own.status, 0) << c.name << own.errors;
        EXPECT_EQ(ReadFile(other.File("result.log")), "loaded\n") << c.name;

        GameFolder g(std::string("this") + c.name, "brelt99r");
        WriteSaveLoadGame(g, 0);
        fs::copy_file(other.File(other.Game() + ".001"), g.File(g.Game() + ".001"));
        Outcome run = g.RunToEnd({std::to_string(kLoadSlot)});
        EXPECT_EQ(run.status, 0) << c.name << run.errors;
        EXPECT_EQ(ReadFile(g.File("result.log")), "not loaded\n") << c.name;
        EXPECT_NE(run.errors.find("Saved game not loaded: "), std::string::npos) << run.errors;
        EXPECT_NE(run.errors.find(c.warning), std::string::npos) << run.errors;
    }
}

// Whether nothing has the name (a link that leads nowhere counts as there).
bool Gone(const fs::path& path) {
    return fs::symlink_status(path).type() == fs::file_type::not_found;
}

// A writer killed between its new file and the rename (here a process that
// makes the new file of the save the way the game does and is killed while
// writing it) leaves the new file behind. The next save removes it, and the
// next start removes those of the other slots and of the settings file;
// the new file of a writer that still runs stays.
TEST(Programs, ASaveKilledBeforeItsRenameLeavesNothingAfterTheNextSave) {
    GameFolder g("killedsave", "brelt99r");
    WriteSaveLoadGame(g, 0);
    auto killedWriter = [](const fs::path& file) {
        std::string left;
        const pid_t pid = fork();
        if (pid == 0) {
            int error = 0;
            const int fd = platform::CreateReplacementFile(file.string(), &left, &error);
            if (fd < 0) _exit(1);
            const std::string half(4096, 's');
            if (write(fd, half.data(), half.size()) < 0) _exit(1);
            kill(getpid(), SIGKILL);
            _exit(2);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status));
    };
    auto leftoversOf = [](const fs::path& file) {
        std::vector<fs::path> found;
        const std::string prefix = "." + file.filename().string() + ".";
        for (const auto& e : fs::directory_iterator(file.parent_path()))
            if (e.path().filename().string().rfind(prefix, 0) == 0) found.push_back(e.path());
        return found;
    };
    const fs::path slot1 = g.File("killedsave.001");
    const fs::path slot7 = g.File("killedsave.007");
    const fs::path settings = g.SettingsFile();
    killedWriter(slot1);
    killedWriter(slot1);
    ASSERT_EQ(leftoversOf(slot1).size(), 2u);
    // A copy of the game that is still writing slot 1 holds its new file.
    std::string held;
    int error = 0;
    const int heldFd = platform::CreateReplacementFile(slot1.string(), &held, &error);
    ASSERT_GE(heldFd, 0) << error;

    Outcome run = g.RunToEnd({std::to_string(kSaveSlot)});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(ReadFile(g.File("result.log")), "saved\n");
    const std::vector<fs::path> kept = leftoversOf(slot1);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].filename(), fs::path(held).filename());
    close(heldFd);

    // Left beside another slot's file and the settings file: the start
    // removes them, though this run saves nothing.
    killedWriter(slot7);
    killedWriter(settings);
    ASSERT_EQ(leftoversOf(slot7).size(), 1u);
    ASSERT_EQ(leftoversOf(settings).size(), 1u);
    run = g.RunToEnd({std::to_string(kLoadSlot)});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_TRUE(leftoversOf(slot7).empty());
    EXPECT_TRUE(leftoversOf(settings).empty());
    EXPECT_TRUE(leftoversOf(slot1).empty());
    EXPECT_TRUE(Gone(held));
}

// SIGTERM, SIGINT and SIGHUP end a running game the orderly way: its exit
// script runs (and writes a setting) and the program ends with status 0,
// with no question asked. The game would otherwise run on for forty
// seconds and write "lingered": its frames last at least 6 jiffies (a
// sleep counts at least one jiffy a frame, so without the minimum the
// frames would run back to back and the sleeps pass in moments).
TEST(Programs, AStopSignalEndsTheGameInOrder) {
    constexpr int kExitScript = 3;
    ScriptAssembler boot;
    boot.PushValue(kExitScript).WriteVariable(Global(40));
    boot.PushByte(6).WriteVariable(Global(kVarMinFrameJiffies));
    testkit::EmitOpenForWriting(boot, Global(100), "ready.txt");
    testkit::EmitClose(boot, Global(100));
    boot.PushByte(0).WriteVariable(Global(3));
    boot.Label("linger").PushByte(6).SleepJiffies();
    boot.IncVariable(Global(3)).PushVariable(Global(3)).PushValue(400).Less().JumpIfTrue("linger");
    testkit::EmitOpenForWriting(boot, Global(100), "lingered");
    testkit::EmitClose(boot, Global(100));
    testkit::EmitQuit(boot);
    boot.EndScript();
    ScriptAssembler exit;
    exit.PushStringArgument("Stopped").PushByte(1).WriteIni(6);
    exit.EndScript();

    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const std::string name = "signalled" + std::to_string(signal);
        GameFolder g(name, "brelt99r");
        g.WriteGame({{1, boot.Finish()}, {kExitScript, exit.Finish()}});
        const pid_t pid = g.Start();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!fs::exists(g.File("ready.txt")) && !HasEnded(pid) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(fs::exists(g.File("ready.txt"))) << name;
        kill(pid, signal);
        Outcome run = g.Wait(pid);
        EXPECT_EQ(run.status, 0) << name << run.errors;
        EXPECT_FALSE(fs::exists(g.File("lingered"))) << name;
        std::string value;
        EXPECT_TRUE(platform::ProfileRead(g.SettingsFile(), g.Game(), "Stopped", &value)) << name;
        EXPECT_EQ(value, "1") << name;
        EXPECT_EQ(run.errors.find("quit this game"), std::string::npos) << run.errors;
    }
}

// ChangeVideoMode in the real programs, with the display-mode switch
// recording its steps into the file BRELT_DISPLAY_MODE_LOG names (nothing is
// switched then): brelt90r with the setting takes the full-screen window to
// 640 x 480 and gives the desktop its mode back on every way out; without the
// setting, and in brelt99r (its own switch kept off by NoDirectX), nothing is
// asked of the display.
TEST(Programs, ChangeVideoModeGivesTheDisplayBackOnEveryWayOut) {
    enum class End { kQuit, kFatal, kSignal, kRestart };
    struct Case {
        const char* name;
        const char* program;
        int setting;
        End end;
        int status;
        std::string log;
    };
    const std::string switched = "enter 640x480\nleave\n";
    const Case cases[] = {
        {"off", "brelt90r", 0, End::kQuit, 0, ""},
        {"on", "brelt90r", 1, End::kQuit, 0, switched},
        {"fatal", "brelt90r", 1, End::kFatal, kFatalExitStatus, switched},
        {"signal", "brelt90r", 1, End::kSignal, 0, switched},
        {"restart", "brelt90r", 1, End::kRestart, 0, switched},
        {"newer", "brelt99r", 1, End::kQuit, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptAssembler a;
        switch (c.end) {
            case End::kQuit:
                testkit::EmitQuit(a);
                break;
            case End::kFatal:
                a.PushByte(7).Byte(5);  // opcode 5 has no operation
                break;
            case End::kSignal:
                // Told to the test, then frames until the signal comes.
                testkit::EmitOpenForWriting(a, Global(100), "ready.txt");
                testkit::EmitClose(a, Global(100));
                a.Label("linger").PushByte(6).SleepJiffies().Jump("linger");
                break;
            case End::kRestart:
                // The first boot leaves a marker and restarts; the second quits.
                a.PushStringArgument("marker").FileSize().PushWord(-1).Equal().JumpIfFalse("second");
                testkit::EmitOpenForWriting(a, Global(100), "marker");
                testkit::EmitClose(a, Global(100));
                a.BreakHere().Op(174, 158).EndScript();
                a.Label("second");
                testkit::EmitQuit(a);
                break;
        }
        a.EndScript();
        GameFolder g(std::string("videomode_") + c.name, c.program);
        g.WriteGame({{1, a.Finish()}});
        g.WriteSetting("ChangeVideoMode", std::to_string(c.setting));
        g.WriteSetting("NoDirectX", "1");
        g.SetEnv("BRELT_DISPLAY_MODE_LOG", g.File("modes.txt").string());
        const pid_t pid = g.Start();
        if (c.end == End::kSignal) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!fs::exists(g.File("ready.txt")) && !HasEnded(pid) && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_TRUE(fs::exists(g.File("ready.txt")));
            kill(pid, SIGTERM);
        }
        const Outcome run = g.Wait(pid);
        EXPECT_EQ(run.status, c.status) << run.errors;
        EXPECT_EQ(ReadFile(g.File("modes.txt")), c.log);
        if (c.end == End::kRestart) EXPECT_TRUE(fs::exists(g.File("marker")));
    }
}

}  // namespace

// A game with the test plug-in. The boot script writes to out.txt, as
// little-endian longs: variable 107; variable 108 after the plug-in's sum
// command in the statement form over (10, 20); the function form's result
// over (1, 2, 3); variable 100 after starting script 3 (the game's own
// writes 3, the plug-in's 33); after two frames, the plug-in's count of
// start-of-frame and end-of-frame calls (its counters command), at least two
// each in a room.
namespace plugin_game {

constexpr int kSlot = 200;

testkit::Bytes Boot() {
    ScriptAssembler a;
    a.PushValue(1).LoadRoom();
    testkit::EmitOpenForWriting(a, Global(kSlot), "out.txt");
    auto writeTop = [&a] {
        a.WriteVariable(Global(kSlot + 1));
        a.PushVariable(Global(kSlot)).PushVariable(Global(kSlot + 1)).WriteFile(6);
    };
    a.PushVariable(Global(107));
    writeTop();
    a.PushList({2001, 1, 10, 20}).Kludge();
    a.PushVariable(Global(108));
    writeTop();
    a.PushList({2001, 1, 1, 2, 3}).KludgeFunction();
    writeTop();
    a.PushByte(3).PushList({}).StartScript();
    a.PushVariable(Global(100));
    writeTop();
    // The room is shown from the frame after the one that loads it.
    a.BreakHere().BreakHere().BreakHere();
    a.PushList({2001, 2}).Kludge();
    a.PushVariable(Global(108));
    writeTop();
    a.PushVariable(Global(109));
    writeTop();
    testkit::EmitClose(a, Global(kSlot));
    testkit::EmitQuit(a);
    a.EndScript();
    return a.Finish();
}

testkit::Bytes ScriptThree() {
    ScriptAssembler a;
    a.PushByte(3).WriteVariable(Global(100)).EndScript();
    return a.Finish();
}

std::vector<int32_t> ReadLongs(const fs::path& path) {
    const std::string bytes = ReadFile(path);
    std::vector<int32_t> values(bytes.size() / 4);
    std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
}

std::string Plugin(const std::string& variant) {
    return std::string(BRELT_PLUGIN_DIR) + "/probe_" + variant + ".so";
}

enum class Place { kBeside, kNamedBySetting, kNone, kTextBeside };
struct Case {
    const char* name;
    const char* program;
    const char* variant;
    Place place;
    int status;                // 0, or -1 for any failure
    std::vector<int32_t> out;  // the first four values; empty: no out.txt
    bool framesCounted;
    const char* error;  // on standard error; "" for nothing to look for
};
const Case kCases[] = {
    {"ProbeBeside", "brelt99r", "probe", Place::kBeside, 0, {7, 32, 9, 33}, true, ""},
    {"ProbeNamedBySetting", "brelt99r", "probe", Place::kNamedBySetting, 0, {7, 32, 9, 33}, true, ""},
    {"NoPlugin", "brelt99r", "", Place::kNone, 0, {-1, 0, 0, 3}, false, ""},
    {"TextFile", "brelt99r", "", Place::kTextBeside, 0, {-1, 0, 0, 3}, false, "pluginTextFile.u32"},
    {"Refuse", "brelt99r", "refuse", Place::kBeside, -1, {}, false, "Unable to load user dll"},
    {"Negative", "brelt99r", "negative", Place::kBeside, -1, {}, false, "Unable to allocate -16 bytes for user dll"},
    {"OlderBuild", "brelt90r", "probe", Place::kBeside, 0, {7, 32, 9, 33}, true, ""},
    {"NoHost", "brelt80", "probe", Place::kBeside, 0, {0, 0, 0, 3}, false, ""},
};
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

}  // namespace plugin_game

class PluginGame : public testing::TestWithParam<plugin_game::Case> {};

TEST_P(PluginGame, IsLoadedCalledAndServesAScript) {
    using namespace plugin_game;
    const Case& c = GetParam();
    GameFolder g(std::string("plugin") + c.name, c.program, std::string(c.program) != "brelt80");
    testkit::GameBuilder builder(g.Game(), g.File("").string());
    builder.AddRoom(1, "start");
    builder.AddScript(1, Boot());
    builder.AddScript(3, ScriptThree());
    builder.Write();
    const fs::path beside = g.File(g.Game() + ".u32");
    switch (c.place) {
        case Place::kBeside: fs::copy_file(Plugin(c.variant), beside); break;
        case Place::kNamedBySetting:
            fs::create_directories(g.File("lib"));
            fs::copy_file(Plugin(c.variant), g.File("lib/user.so"));
            g.WriteSetting("U32File", "lib\\user.so");
            break;
        case Place::kTextBeside: std::ofstream(beside) << "not a library\n"; break;
        case Place::kNone: break;
    }
    Outcome run = g.RunToEnd();
    if (c.status == 0)
        EXPECT_EQ(run.status, 0) << run.errors;
    else
        EXPECT_NE(run.status, 0) << run.errors;
    if (*c.error) {
        EXPECT_NE(run.errors.find(c.error), std::string::npos) << run.errors;
    }
    if (c.out.empty()) {
        EXPECT_FALSE(fs::exists(g.File("out.txt")));
        return;
    }
    const std::vector<int32_t> out = ReadLongs(g.File("out.txt"));
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(std::vector<int32_t>(out.begin(), out.begin() + 4), c.out);
    if (c.framesCounted) {
        EXPECT_GE(out[4], 2);
        EXPECT_GE(out[5], 2);
    } else {
        EXPECT_EQ(out[4], 0);
        EXPECT_EQ(out[5], 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, PluginGame, testing::ValuesIn(plugin_game::kCases),
                         [](const testing::TestParamInfo<plugin_game::Case>& info) {
                             return std::string(info.param.name);
                         });

// The plug-in calls back: its command 3 has script 2 (which leaves 5 on the
// value stack) run as a function and writes the result to variable 108,
// command 4 warns "100%s done" with "%", command 5 writes its settings file.
TEST(Programs, GamePluginCallsScriptsWarnsAndWritesSettings) {
    GameFolder g("pluginCallsBack", "brelt99r");
    ScriptAssembler boot;
    boot.PushList({2001, 3}).Kludge();
    boot.PushList({2001, 4}).Kludge();
    boot.PushList({2001, 5}).Kludge();
    testkit::EmitOpenForWriting(boot, Global(200), "out.txt");
    boot.PushVariable(Global(200)).PushVariable(Global(108)).WriteFile(6);
    testkit::EmitClose(boot, Global(200));
    testkit::EmitQuit(boot);
    boot.EndScript();
    ScriptAssembler two;
    two.PushByte(5).EndScript();
    g.WriteGame({{1, boot.Finish()}, {2, two.Finish()}});
    fs::copy_file(plugin_game::Plugin("probe"), g.File(g.Game() + ".u32"));
    Outcome run = g.RunToEnd();
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(plugin_game::ReadLongs(g.File("out.txt")), std::vector<int32_t>({5}));
    EXPECT_NE(run.errors.find("100% done"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("100%s done"), std::string::npos) << run.errors;
    std::string value;
    ASSERT_TRUE(platform::ProfileRead((fs::path(g.SettingsFile()).parent_path() / "plugin.ini").string(), "Probe",
                                      "Key", &value));
    EXPECT_EQ(value, "value-72");
}

// A game with the ferncart plug-in. The boot script writes to out.txt, as
// little-endian longs: variable 107; then, after each of its commands
// through the statement form, variables 108 to 113; last the function
// form's answer for command 1001, which the library does not know.
namespace ferncart_game {

constexpr int kSlot = 200;

// The commands and their arguments.
const std::vector<std::vector<int32_t>> kCommands = {
    {1003, 1, 1, 100},
    {1004, 10, 1000},
    {1100, 0, 1000, 0, -2000, 0, 0, 6000, 4500, 640, 480, 100},
    {1120, 0, 0, 10000},
    {1130, 8999, 100, 0},
    {1140, 10, 5, 0, 1},
};

testkit::Bytes Boot() {
    ScriptAssembler a;
    testkit::EmitOpenForWriting(a, Global(kSlot), "out.txt");
    auto writeTop = [&a] {
        a.WriteVariable(Global(kSlot + 1));
        a.PushVariable(Global(kSlot)).PushVariable(Global(kSlot + 1)).WriteFile(6);
    };
    a.PushVariable(Global(107));
    writeTop();
    for (const std::vector<int32_t>& command : kCommands) {
        std::vector<int32_t> list{2001};
        list.insert(list.end(), command.begin(), command.end());
        a.PushList(list).Kludge();
        for (int v = 108; v <= 113; ++v) {
            a.PushVariable(Global(v));
            writeTop();
        }
    }
    a.PushList({2001, 1001}).KludgeFunction();
    writeTop();
    testkit::EmitClose(a, Global(kSlot));
    testkit::EmitQuit(a);
    a.EndScript();
    return a.Finish();
}

double Rad(double degrees) {
    return degrees * M_PI / 180.0;
}

// What the game writes with the library loaded: the version, the six
// variables after each command (a command leaves the ones it does not write
// alone), then 0.
std::vector<int32_t> Expected() {
    const double lower = -20 - 22.5, upper = -20 + 22.5;
    auto trunc = [](double v) { return static_cast<int32_t>(std::trunc(v)); };
    std::vector<int32_t> v{0, 0, 0, 0, 0, 0};
    std::vector<int32_t> out{1};
    auto step = [&] { out.insert(out.end(), v.begin(), v.end()); };
    v[0] = 4500;  // atan2(1, 1) degrees x 100
    step();
    v[0] = trunc(std::sqrt(10.0) * 1000);
    step();
    v = {trunc(6000.0 / 640 * 100), trunc(4500.0 / 480 * 100), trunc(lower * 100), trunc(upper * 100),
         trunc(10 / std::tan(Rad(upper)) * 100), trunc(10 / std::tan(Rad(lower)) * 100)};
    step();
    v[0] = 0;
    v[1] = trunc((std::atan2(-10.0, 100.0) * 180 / M_PI - lower) / (45.0 / 480));
    step();
    v[0] = trunc(100 * std::cos(Rad(89)));
    v[1] = trunc(-100 * std::sin(Rad(89)));
    step();
    v[0] = trunc(10 * 0.86956525);
    v[1] = trunc(-5 * 0.8333333);
    step();
    out.push_back(0);
    return out;
}

// The positions whose value may move by one with the rounding of
// intermediates: the ground distances and the projected point's height.
bool RoundingOpen(size_t i) {
    if (i == 0 || i + 1 == 1 + 6 * kCommands.size() + 1) return false;
    const size_t command = (i - 1) / 6, variable = (i - 1) % 6;
    return (command >= 2 && variable >= 4) || (command == 3 && variable == 1);
}

enum class Place { kLinkedBeside, kNamedBySetting };
struct Case {
    const char* name;
    const char* program;
    Place place;
    bool hosted;
};
const Case kCases[] = {
    {"LinkedBeside", "brelt99r", Place::kLinkedBeside, true},
    {"NamedBySetting", "brelt99r", Place::kNamedBySetting, true},
    {"OlderBuild", "brelt90r", Place::kLinkedBeside, true},
    {"NoHost", "brelt80", Place::kLinkedBeside, false},
};
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

}  // namespace ferncart_game

class FerncartGame : public testing::TestWithParam<ferncart_game::Case> {};

TEST_P(FerncartGame, AnswersItsCommands) {
    using namespace ferncart_game;
    const Case& c = GetParam();
    GameFolder g(std::string("ferncart") + c.name, c.program, std::string(c.program) != "brelt80");
    g.WriteGame({{1, Boot()}});
    if (c.place == Place::kLinkedBeside)
        fs::create_symlink(BRELT_FERNCART, g.File(g.Game() + ".u32"));
    else
        g.WriteSetting("U32File", BRELT_FERNCART);
    Outcome run = g.RunToEnd();
    EXPECT_EQ(run.status, 0) << run.errors;
    const std::vector<int32_t> out = plugin_game::ReadLongs(g.File("out.txt"));
    const std::vector<int32_t> expected =
        c.hosted ? Expected() : std::vector<int32_t>(1 + 6 * kCommands.size() + 1, 0);
    ASSERT_EQ(out.size(), expected.size());
    for (size_t i = 0; i < out.size(); ++i) {
        if (c.hosted && RoundingOpen(i))
            EXPECT_NEAR(out[i], expected[i], 1) << "value " << i;
        else
            EXPECT_EQ(out[i], expected[i]) << "value " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, FerncartGame, testing::ValuesIn(ferncart_game::kCases),
                         [](const testing::TestParamInfo<ferncart_game::Case>& info) {
                             return std::string(info.param.name);
                         });
