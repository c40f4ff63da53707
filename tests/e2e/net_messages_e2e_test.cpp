// End-to-end messages between two brelt90r processes over loopback, each on
// a game of its own in one folder with its companion "<game>.x32". The host
// creates a session and a player and answers what comes: its start script
// logs its arguments and leaves the sum of the first two, its array script
// logs the array's size and draws it into the room. The member joins, calls
// the host, starts its script, sends it the square of its own room as a
// run-length array, and, once the session is gone, calls again in vain. A
// second run kills the host in the middle of the session instead.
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
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/e2e/net_game_process.h"
#include "tests/e2e/net_log_script.h"
#include "testkit/game_builder.h"
#include "testkit/game_files.h"
#include "testkit/script_assembler.h"
#include "testkit/test_env.h"

namespace {

namespace fs = std::filesystem;
using nete2e::FreeUdpPort;
using nete2e::ValueOf;
using testkit::Global;
using testkit::Local;
using testkit::ScriptAssembler;
using testkit::VarRef;

const VarRef kLog = Global(200), kValue = Global(201), kText = Global(203), kCount = Global(204),
             kProbe = Global(205), kHostPlayer = Global(206), kArray = Global(207), kArrived = Global(208);
constexpr int kStartScript = 2, kArrayScript = 3;
constexpr int kRemoteStartVar = 98, kReplyTimeoutVar = 99, kReceiveArrayVar = 101;
// The rectangle both games agree on: the square of the sample room.
constexpr int kX1 = testkit::kSampleSquareLeft, kY1 = testkit::kSampleSquareTop;
constexpr int kX2 = testkit::kSampleSquareRight, kY2 = testkit::kSampleSquareBottom;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A script's code with the log lines both games write.
class Script : public nete2e::LogScript {
public:
    explicit Script(int labelBase = 0) : LogScript(kLog, kValue, kCount, labelBase) {}
};

// Opens the log, shows room 1 and connects to the loopback provider.
void Begin(Script& s, const std::string& log) {
    s.a.PushByte(1).WriteVariable(Global(2));  // frames of a jiffy
    s.a.PushStringArgument(log).PushByte(6).OpenFile().WriteVariable(kLog);
    s.a.PushValue(1).LoadRoom();
    // Some frames, so that the room is drawn.
    s.a.PushByte(0).WriteVariable(kCount);
    s.a.Label("frames");
    s.a.BreakHere();
    s.a.IncVariable(kCount).PushVariable(kCount).PushByte(20).Less().JumpIfTrue("frames");
    s.Call({1497}).Call({1499, 1}).Value("select");
}

testkit::Bytes HostScript() {
    Script s;
    Begin(s, "nethost.log");
    s.a.PushByte(kStartScript).WriteVariable(Global(kRemoteStartVar));
    s.a.PushByte(kArrayScript).WriteVariable(Global(kReceiveArrayVar));
    s.a.PushStringArgument("alpha").ArrayCommand(7, {kText});
    s.a.PushValue(1503).PushVariable(kText).PushValue(2).KludgeFunction().WriteVariable(kValue);
    s.Value("create");
    s.a.PushStringArgument("Ann").ArrayCommand(7, {kText});
    s.a.PushValue(1506).PushVariable(kText).PushValue(2).KludgeFunction().WriteVariable(kValue);
    s.Value("player");
    // Frames until the array has come (40 s at most), then one more.
    s.a.PushByte(0).WriteVariable(kProbe);
    s.a.Label("wait");
    s.a.PushVariable(kArrived).JumpIfTrue("arrived");
    s.a.BreakHere();
    s.a.IncVariable(kProbe).PushVariable(kProbe).PushValue(2400).Less().JumpIfTrue("wait");
    s.Text("no array\n").Quit();
    s.a.Label("arrived");
    s.a.BreakHere();
    s.Call({1505}).Value("closed");
    s.Quit();
    return s.a.Finish();
}

// The start script: "args=a b c" and the sum of the first two left.
testkit::Bytes HostStartScript() {
    Script s(1000);
    s.Text("args=");
    s.a.PushVariable(Local(0));
    s.TopNumber().Text(" ");
    s.a.PushVariable(Local(1));
    s.TopNumber().Text(" ");
    s.a.PushVariable(Local(2));
    s.TopNumber().Text("\n");
    s.a.PushVariable(Local(0)).PushVariable(Local(1)).Add().EndScript();
    return s.a.Finish();
}

// The array script: "array=<bytes>", then the array drawn at the rectangle.
testkit::Bytes HostArrayScript() {
    Script s(2000);
    s.Text("array=");
    s.a.Op(99, 5, {Local(0)}).PushByte(1).Add();
    s.TopNumber().Text("\n");
    s.a.PushValue(1).PushVariable(Local(0)).PushValue(kX1).PushValue(kY1).PushValue(kX2).PushValue(kY2);
    s.a.PushValue(6).Kludge();
    s.a.PushByte(1).WriteVariable(kArrived);
    s.a.EndScript();
    return s.a.Finish();
}

// With killed, the member waits for the file "killed.txt" (the test kills
// the host once "called.txt" exists) instead of sending its array.
testkit::Bytes MemberScript(bool killed) {
    Script s;
    Begin(s, "netjoin.log");
    s.a.PushByte(0).WriteVariable(kProbe);
    s.a.Label("scan");
    s.Call({1501});
    s.a.PushVariable(kValue).PushByte(0).Greater().JumpIfTrue("found");
    s.a.IncVariable(kProbe).PushVariable(kProbe).PushByte(20).Less().JumpIfTrue("scan");
    s.Text("no session\n").Quit();
    s.a.Label("found");
    s.Call({1504, 1}).Value("join");
    s.a.PushStringArgument("Bob").ArrayCommand(7, {kText});
    s.a.PushValue(1506).PushVariable(kText).PushValue(2).KludgeFunction().WriteVariable(kValue);
    s.Value("player");
    // The host's value for (2, 3), then its player as the remote one.
    s.Call({1492, 3, 0, 1, -1, 2, 3}).Value("call");
    s.Call({1508});
    s.a.PushVariable(kValue).WriteVariable(kHostPlayer);
    s.a.PushValue(1492).PushValue(1).PushVariable(kHostPlayer).PushValue(1).PushValue(7).PushValue(8).PushValue(9);
    s.a.PushValue(7).Kludge();
    if (killed) {
        testkit::EmitOpenForWriting(s.a, kProbe, "called.txt");
        testkit::EmitClose(s.a, kProbe);
        s.a.PushByte(0).WriteVariable(kCount);
        s.a.Label("wait");
        s.Probe("killed.txt", kProbe);
        s.a.PushVariable(kProbe).PushByte(0).Greater().JumpIfTrue("gone");
        s.a.PushByte(60).SleepJiffies();
        s.a.IncVariable(kCount).PushVariable(kCount).PushByte(30).Less().JumpIfTrue("wait");
        s.Text("not killed\n").Quit();
    } else {
        s.Call({1, kX1, kY1, kX2, kY2});
        s.a.PushVariable(kValue).WriteVariable(kArray);
        s.a.PushValue(1509).PushValue(1).PushVariable(kHostPlayer).PushValue(1).PushVariable(kArray);
        s.a.PushValue(5).Kludge();
        s.Text("sent\n");
        // Scans until the host's session is gone: twenty scans at most.
        s.a.PushByte(0).WriteVariable(kProbe);
        s.a.Label("rescan");
        s.Call({1501});
        s.a.PushVariable(kValue).PushByte(0).Equal().JumpIfTrue("gone");
        s.a.IncVariable(kProbe).PushVariable(kProbe).PushByte(20).Less().JumpIfTrue("rescan");
        s.Text("still listed\n").Quit();
    }
    s.a.Label("gone");
    s.a.PushValue(300).WriteVariable(Global(kReplyTimeoutVar));
    s.a.PushValue(1492).PushValue(1).PushVariable(kHostPlayer).PushValue(1).PushValue(-1).PushValue(4).PushValue(5);
    s.a.PushValue(7).KludgeFunction().WriteVariable(kValue);
    s.Value("late");
    s.Quit();
    return s.a.Finish();
}

struct Game {
    std::string name;
    testkit::Bytes script;
    bool square;
};

// The two games in a folder of their own.
std::string WriteGames(const char* name, bool killed) {
    const std::string folder = testkit::MakeTempDir(name);
    const std::string program = std::string(BRELT_PROGRAM_DIR) + "/brelt90r";
    const std::string companion = std::string(BRELT_PROGRAM_DIR) + "/brelt90r.x32";
    const Game games[] = {{"nethost", HostScript(), false}, {"netjoin", MemberScript(killed), true}};
    for (const Game& g : games) {
        testkit::LinkProgram(folder, g.name, program);
        testkit::WriteCompanion(folder, g.name);
        testkit::LinkNetCompanion(folder, g.name, companion);
        testkit::GameBuilder builder(g.name, folder);
        testkit::AddSampleRoom(builder, 1, "start", g.square);
        builder.AddScript(1, g.script);
        if (g.name == "nethost") {
            builder.AddScript(kStartScript, HostStartScript());
            builder.AddScript(kArrayScript, HostArrayScript());
        }
        builder.Write();
    }
    return folder;
}

// An 8-bit BMP of 640 x 480, rows bottom-up: the colour index at x, y.
uint8_t PictureIndex(const std::string& bmp, int x, int y) {
    constexpr size_t kPixels = 14 + 40 + 1024;
    return static_cast<uint8_t>(bmp[kPixels + size_t(479 - y) * 640 + size_t(x)]);
}

TEST(NetMessages, TwoGamesCallStartAndSendArraysOverLoopback) {
    const std::string folder = WriteGames("e2e_netmessages", false);
    const std::string picture = folder + "/host.bmp";
    const uint16_t port = FreeUdpPort();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const pid_t host = nete2e::StartGame(folder, "nethost", folder + "/windows-nethost", port, picture);
    const pid_t member = nete2e::StartGame(folder, "netjoin", folder + "/windows-netjoin", port, "");
    const int memberStatus = nete2e::WaitForGame(member, end);
    const int hostStatus = nete2e::WaitForGame(host, end);
    const std::string hostLog = ReadFile(folder + "/nethost.log");
    const std::string memberLog = ReadFile(folder + "/netjoin.log");
    EXPECT_EQ(hostStatus, 0) << ReadFile(folder + "/nethost.stderr");
    EXPECT_EQ(memberStatus, 0) << ReadFile(folder + "/netjoin.stderr");

    SCOPED_TRACE("host log:\n" + hostLog + "member log:\n" + memberLog);
    for (const char* label : {"select", "create", "player", "closed"}) EXPECT_EQ(ValueOf(hostLog, label), "1") << label;
    EXPECT_NE(hostLog.find("args=2 3 0\n"), std::string::npos);
    EXPECT_NE(hostLog.find("args=7 8 9\n"), std::string::npos);
    // 80 rows of one repeat code each, and the array's extra byte.
    EXPECT_EQ(ValueOf(hostLog, "array"), "161");
    for (const char* label : {"select", "join", "player"}) EXPECT_EQ(ValueOf(memberLog, label), "1") << label;
    EXPECT_EQ(ValueOf(memberLog, "call"), "5");
    EXPECT_NE(memberLog.find("sent\n"), std::string::npos);
    EXPECT_EQ(ValueOf(memberLog, "late"), "-1");

    // The member's square shows in the host's window at the rectangle, on
    // the host's own sky.
    const std::string bmp = ReadFile(picture);
    ASSERT_EQ(bmp.size(), 14 + 40 + 1024 + 640 * 480u);
    const struct {
        int x, y;
        uint8_t colour;
    } points[] = {
        {kX1, kY1, testkit::kSampleSquareColour},         {kX2, kY2, testkit::kSampleSquareColour},
        {(kX1 + kX2) / 2, (kY1 + kY2) / 2, testkit::kSampleSquareColour},
        {kX1 - 1, kY1, testkit::kSampleSkyColour},        {kX2 + 1, kY2, testkit::kSampleSkyColour},
        {kX1, kY1 - 1, testkit::kSampleSkyColour},        {kX2, kY2 + 1, testkit::kSampleSkyColour},
    };
    for (const auto& p : points) EXPECT_EQ(PictureIndex(bmp, p.x, p.y), p.colour) << p.x << "," << p.y;
}

TEST(NetMessages, AMemberGoesOnWhenTheHostIsKilled) {
    const std::string folder = WriteGames("e2e_netkill", true);
    const uint16_t port = FreeUdpPort();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const pid_t host = nete2e::StartGame(folder, "nethost", folder + "/windows-nethost", port, "");
    const pid_t member = nete2e::StartGame(folder, "netjoin", folder + "/windows-netjoin", port, "");
    while (!fs::exists(folder + "/called.txt") && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(host, SIGKILL);
    int status = 0;
    waitpid(host, &status, 0);
    std::ofstream(folder + "/killed.txt") << "";
    const int memberStatus = nete2e::WaitForGame(member, end);
    const std::string memberLog = ReadFile(folder + "/netjoin.log");
    EXPECT_EQ(memberStatus, 0) << ReadFile(folder + "/netjoin.stderr");
    SCOPED_TRACE("member log:\n" + memberLog);
    EXPECT_EQ(ValueOf(memberLog, "call"), "5");
    EXPECT_EQ(ValueOf(memberLog, "late"), "-1");
}

}  // namespace
