// End-to-end network play: two brelt90r processes, each on a game of its own
// in one folder with its companion "<game>.x32", find each other over
// loopback. The host creates a session and a player and waits for the
// member; the member scans, joins, creates its player, tells the host
// through a file and scans until the host has ended the session.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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
using testkit::ScriptAssembler;
using testkit::VarRef;

// Variables of the two scripts (variable 100 is the network's own).
const VarRef kLog = Global(200), kValue = Global(201), kText = Global(203), kCount = Global(204),
             kProbe = Global(205), kDigits = Global(209);
constexpr int kWriteArray = 8;
constexpr int kNetworkAvailable = 100;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    std::erase(text, '\0');  // the zero that ends an array's text
    return text;
}

// A script's code with the log lines both games write, which opens its log
// first. Its numbers are written through kDigits.
class Script : public nete2e::LogScript {
public:
    explicit Script(const std::string& log) : LogScript(kLog, kValue, kDigits) { OpenLog(log); }
};

testkit::Bytes HostScript() {
    Script s("nethost.log");
    s.Number("available", Global(kNetworkAvailable));
    s.Call({1497}).Value("connections");
    s.Call({1499, 1}).Value("select");
    s.a.PushStringArgument("alpha").ArrayCommand(7, {kText});
    s.CallWith(1503, kText).Value("create");
    s.a.PushStringArgument("Ann").ArrayCommand(7, {kText});
    s.CallWith(1506, kText).Value("player");
    s.Call({1510}).Value("local");
    // Waits for the member's file: one look a second, thirty at most.
    s.a.PushByte(0).WriteVariable(kCount);
    s.a.Label("wait");
    s.a.PushStringArgument("joined.txt").PushByte(1).OpenFile().WriteVariable(kProbe);
    s.a.PushVariable(kProbe).PushByte(0).Greater().JumpIfTrue("joined");
    s.a.PushByte(60).SleepJiffies();
    s.a.IncVariable(kCount).PushVariable(kCount).PushByte(30).Less().JumpIfTrue("wait");
    s.Text("no member\n").Quit();
    s.a.Label("joined");
    s.a.PushVariable(kProbe).CloseFile();
    s.Text("member joined\n");
    s.Call({1505}).Value("closed");
    s.Quit();
    return s.a.Finish();
}

testkit::Bytes MemberScript() {
    Script s("netjoin.log");
    s.Number("available", Global(kNetworkAvailable));
    s.Call({1497}).Call({1499, 1}).Value("select");
    s.a.PushByte(0).WriteVariable(kCount);
    s.a.Label("scan");
    s.Call({1501});
    s.a.PushVariable(kValue).PushByte(0).Greater().JumpIfTrue("found");
    s.a.IncVariable(kCount).PushVariable(kCount).PushByte(20).Less().JumpIfTrue("scan");
    s.Text("no session\n").Quit();
    s.a.Label("found");
    s.Call({1502, 1});
    s.Text("name=");
    s.a.PushVariable(kLog).PushVariable(kValue).WriteFile(kWriteArray, {0});
    s.Text("\n");
    s.Call({1504, 1}).Value("join");
    s.a.PushStringArgument("Bob").ArrayCommand(7, {kText});
    s.CallWith(1506, kText).Value("player");
    s.Call({1510}).Value("local");
    testkit::EmitOpenForWriting(s.a, kProbe, "joined.txt");
    testkit::EmitClose(s.a, kProbe);
    // Scans until the host's session is gone: twenty scans at most.
    s.a.PushByte(0).WriteVariable(kCount);
    s.a.Label("rescan");
    s.Call({1501});
    s.a.PushVariable(kValue).PushByte(0).Equal().JumpIfTrue("gone");
    s.a.IncVariable(kCount).PushVariable(kCount).PushByte(20).Less().JumpIfTrue("rescan");
    s.Text("still listed\n").Quit();
    s.a.Label("gone");
    s.Text("session ended\n").Quit();
    return s.a.Finish();
}

TEST(NetPlay, TwoGamesHostAndJoinASessionOverLoopback) {
    const std::string folder = testkit::MakeTempDir("e2e_netplay");
    const std::string program = std::string(BRELT_PROGRAM_DIR) + "/brelt90r";
    const std::string companion = std::string(BRELT_PROGRAM_DIR) + "/brelt90r.x32";
    const std::pair<const char*, testkit::Bytes> games[] = {{"nethost", HostScript()}, {"netjoin", MemberScript()}};
    for (const auto& [game, script] : games) {
        testkit::LinkProgram(folder, game, program);
        testkit::WriteCompanion(folder, game);
        testkit::LinkNetCompanion(folder, game, companion);
        testkit::GameBuilder builder(game, folder);
        builder.AddRoom(1, "start");
        builder.AddScript(1, script);
        builder.Write();
        fs::create_directories(folder + "/windows-" + game);
    }
    const uint16_t port = FreeUdpPort();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const pid_t host = nete2e::StartGame(folder, "nethost", folder + "/windows-nethost", port);
    const pid_t member = nete2e::StartGame(folder, "netjoin", folder + "/windows-netjoin", port);
    const int memberStatus = nete2e::WaitForGame(member, end);
    const int hostStatus = nete2e::WaitForGame(host, end);
    const std::string hostLog = ReadFile(folder + "/nethost.log");
    const std::string memberLog = ReadFile(folder + "/netjoin.log");
    EXPECT_EQ(hostStatus, 0) << ReadFile(folder + "/nethost.stderr");
    EXPECT_EQ(memberStatus, 0) << ReadFile(folder + "/netjoin.stderr");

    SCOPED_TRACE("host log:\n" + hostLog + "member log:\n" + memberLog);
    EXPECT_EQ(ValueOf(hostLog, "available"), "1");
    EXPECT_GE(std::stoi("0" + ValueOf(hostLog, "connections")), 1);
    for (const char* label : {"select", "create", "player"}) EXPECT_EQ(ValueOf(hostLog, label), "1") << label;
    EXPECT_NE(hostLog.find("member joined\n"), std::string::npos);
    EXPECT_EQ(ValueOf(hostLog, "closed"), "1");

    EXPECT_EQ(ValueOf(memberLog, "available"), "1");
    EXPECT_EQ(ValueOf(memberLog, "name"), "alpha");
    for (const char* label : {"select", "join", "player"}) EXPECT_EQ(ValueOf(memberLog, label), "1") << label;
    EXPECT_NE(memberLog.find("session ended\n"), std::string::npos);
    const std::string hostPlayer = ValueOf(hostLog, "local"), memberPlayer = ValueOf(memberLog, "local");
    EXPECT_NE(hostPlayer, "");
    EXPECT_NE(hostPlayer, "0");
    EXPECT_NE(memberPlayer, "0");
    EXPECT_NE(memberPlayer, hostPlayer);
}

}  // namespace
