// Network messages of brelt90r between two processes over loopback, beside
// a raw UDP socket pair between the same two processes in the same run with
// the same byte counts (both sides blocking in recv):
//   - PN_RemoteCallScript with two arguments, the peer's start script
//     answering their sum: 16 bytes there, 12 back;
//   - PN_SendArray of 996 data bytes, guaranteed, the peer's array script
//     sending the array back: 1032 bytes each way.
// The peer is a forked process running a builder game's loop: PN_PollNetwork,
// then WaitForMessage. And in one process over the in-memory network: 1000
// waiting remote starts handled by one PN_PollNetwork, beside 1000 direct
// StartScript calls of the same script with the same arguments.
// The targets: the polled starts at most 1.5 times the direct ones (on the
// thread's processor time), a remote
// call and an array there and back at most 5 times raw UDP's. Each reference
// runs first and its time is kept for the row that follows it.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/loopback_udp.h"
#include "bench/target.h"
#include "core/byte_order.h"
#include "core/time_base.h"
#include "engine/engine.h"
#include "net/companion/companion.h"
#include "net/net_messages.h"
#include "net/net_play.h"
#include "script/arrays.h"
#include "script/scheduler.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "shell/startup.h"
#include "system/data_file_names.h"
#include "system/setting_keys.h"
#include "system/settings.h"
#include "testkit/game_builder.h"
#include "testkit/game_state.h"
#include "testkit/net_hub.h"
#include "testkit/script_assembler.h"
#include "testkit/test_env.h"

namespace {

constexpr char kBase[] = "netbench";
constexpr int kSumScript = 20, kEchoArrayScript = 22;
constexpr int kArrayVar = 240;
constexpr int kStarts = 1000;
constexpr int kCallBytes = 16, kReplyBytes = 12, kArrayBytes = 1032;

[[noreturn]] void Die(const char* what) {
    std::fprintf(stderr, "bench_net_messages: %s\n", what);
    std::_Exit(1);
}

int BoundUdp(uint16_t* port) {
    const int fd = benchkit::BoundLoopbackUdp(port);
    if (fd < 0) Die("no UDP socket");
    return fd;
}

void ConnectUdp(int fd, uint16_t port) {
    if (!benchkit::ConnectLoopbackUdp(fd, port)) Die("cannot connect a UDP socket");
}

// The game both processes run: 20 leaves the sum of its first two
// arguments; 22 sends the array it is handed back to the player it came
// from, guaranteed, and frees it.
std::string WriteGame() {
    const std::string folder = testkit::MakeTempDir("net_messages_bench");
    testkit::GameBuilder g(kBase, folder);
    g.AddRoom(1, "hall");
    g.AddScript(1, testkit::ScriptAssembler(BuildId::k90r).EndScript().Finish());
    testkit::ScriptAssembler sum(BuildId::k90r);
    sum.PushVariable(testkit::Local(0)).PushVariable(testkit::Local(1)).Add().EndScript();
    g.AddScript(kSumScript, sum.Finish());
    testkit::ScriptAssembler echo(BuildId::k90r);
    echo.PushValue(1509).PushValue(kNetTargetPlayer).PushList({1508}).KludgeFunction().PushValue(1);
    echo.PushVariable(testkit::Local(0)).PushValue(5).Kludge();
    echo.Op(188, 204, {testkit::Local(0)}).EndScript();  // and frees it
    g.AddScript(kEchoArrayScript, echo.Finish());
    g.Write();
    g.WriteSettings();
    return folder;
}

void StartGame(const std::string& folder) {
    testkit::ResetGameState();
    SelectBuild(BuildId::k90r);
    SetGameSection(kBase);
    SetProgramLocation((folder + "/").c_str(), kBase);
    SetupDataFileNames();
    PutIniInt(kKeyHeapSize, 4 << 20);
    InitClock();
    PlatformStartLoader();
    EngineStart();
    EngineReset();
    SetGlobalVar(kVarRemoteStartScript, kSumScript);
    SetGlobalVar(kVarReceiveArrayScript, kEchoArrayScript);
}

NetEntryTable CompanionTable() {
    NetEntryTable t{};
    t.size = sizeof t;
    if (!InitBreltNetSubSystem(&t)) Die("init refused");
    return t;
}

// The peer: hosts a session with its player, answers the messages of its
// game between waits, and echoes raw datagrams: a call's 16 bytes with 12,
// anything else with itself. It runs until it is killed.
[[noreturn]] void RunPeer(const std::string& folder, int rawFd) {
    std::thread raw([rawFd] {  // never joined: the process is killed
        char buf[kArrayBytes];
        for (;;) {
            const ssize_t n = recv(rawFd, buf, sizeof buf, 0);
            if (n <= 0) continue;
            send(rawFd, buf, n == kCallBytes ? size_t(kReplyBytes) : size_t(n), 0);
        }
    });
    StartGame(folder);
    if (!AttachNetCompanion(CompanionTable()) || PN_EnumConnections() < 1 || !PN_SelectConnection(0) ||
        !PN_CreateSession("bench") || !PN_CreatePlayer("peer"))
        Die("the peer cannot host");
    NetSession* s = Net().session;
    for (;;) {
        PN_PollNetwork(0);
        s->fn->WaitForMessage(s, 1000);
    }
}

struct Setup {
    std::string folder;
    int rawFd = -1;
    pid_t peer = 0;
    int32_t peerPlayer = 0;
    bool joined = false;
} g_setup;

// The loopback connection, made at the first benchmark that needs it.
void JoinPeer() {
    if (g_setup.joined) return;
    g_setup.joined = true;
    PN_DeinitNetSubSystem();
    if (!AttachNetCompanion(CompanionTable()) || PN_EnumConnections() < 1 || !PN_SelectConnection(0))
        Die("no loopback connection");
    for (int scan = 0; scan < 10 && PN_ScanSessions() < 1; ++scan) {
    }
    if (Net().sessionCount < 1 || !PN_JoinSession(0) || !PN_CreatePlayer("bench")) Die("cannot join the peer");
    g_setup.peerPlayer = Net().sessions[0].firstPlayer;
    if (!g_setup.peerPlayer) Die("no peer player");
    SetGlobalVar(kVarReplyTimeout, 5000);
}

using Clock = std::chrono::steady_clock;

double SecondsPer(Clock::time_point start, benchmark::State& state) {
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    return state.iterations() > 0 ? s / static_cast<double>(state.iterations()) : 0;
}

void CallLoopback(benchmark::State& state) {
    JoinPeer();
    const int32_t args[] = {2, 3};
    const auto start = Clock::now();
    for (auto _ : state)
        if (PN_RemoteCallScript(kNetTargetPlayer, g_setup.peerPlayer, 1, -1, 2, args) != 5) Die("no answer");
    benchkit::ReportTargetOverReference(state, "vs_raw_udp", SecondsPer(start, state), "call raw", 5);
}

void CallRawUdp(benchmark::State& state) {
    char message[kCallBytes] = {2};
    char reply[kArrayBytes];
    const auto start = Clock::now();
    for (auto _ : state) {
        send(g_setup.rawFd, message, sizeof message, 0);
        if (recv(g_setup.rawFd, reply, sizeof reply, 0) != kReplyBytes) Die("no raw reply");
    }
    benchkit::RecordReference("call raw", SecondsPer(start, state));
}

void ArrayLoopback(benchmark::State& state) {
    JoinPeer();
    const int32_t handle = DimArray(kArrayVar, kArrayByte, 0, 0, 0, 995);
    NetSession* s = Net().session;
    uint8_t buf[kNetMessageBufferSize];
    const auto start = Clock::now();
    for (auto _ : state) {
        PN_SendArray(kNetTargetPlayer, g_setup.peerPlayer, 1, handle);
        for (;;) {
            int32_t from = 0, to = 0;
            uint32_t size = sizeof buf;
            if (s->fn->Receive(s, &from, &to, NET_RECEIVE_ALL, 0, buf, &size) == NET_OK) {
                if (size != kArrayBytes) Die("the array came back cut");
                break;
            }
            if (s->fn->WaitForMessage(s, 5000) != NET_OK) Die("no array back");
        }
    }
    benchkit::ReportTargetOverReference(state, "vs_raw_udp", SecondsPer(start, state), "array raw", 5);
}

void ArrayRawUdp(benchmark::State& state) {
    char message[kArrayBytes] = {4};
    char reply[kArrayBytes];
    const auto start = Clock::now();
    for (auto _ : state) {
        send(g_setup.rawFd, message, sizeof message, 0);
        if (recv(g_setup.rawFd, reply, sizeof reply, 0) != kArrayBytes) Die("no raw array");
    }
    benchkit::RecordReference("array raw", SecondsPer(start, state));
}

// The start script as the poll runs it: its value taken off the stack.
void StartsDirect(benchmark::State& state) {
    int32_t args[24] = {2, 3};
    // Both sides of this ratio run on this thread alone: its processor time
    // is what they cost, and a loaded machine moves it little.
    const double cpu0 = benchkit::ThreadCpuSeconds();
    for (auto _ : state)
        for (int i = 0; i < kStarts; ++i) {
            const int depth = GetStackDepth();
            StartScript(kSumScript, 0, 0, 0, args);
            while (GetStackDepth() > depth) PopValue();
        }
    if (state.iterations() > 0)
        benchkit::RecordReference("starts direct",
                                  (benchkit::ThreadCpuSeconds() - cpu0) / static_cast<double>(state.iterations()));
    state.SetItemsProcessed(state.iterations() * kStarts);
}

void StartsPolledOverTheHub(benchmark::State& state) {
    testkit::NetHub& hub = testkit::NetHub::Get();
    hub.Reset();
    hub.HostSession(NetApplicationId(), "alpha", {"Ann"});
    if (!AttachNetCompanion(hub.Table()) || PN_EnumConnections() != 1 || !PN_SelectConnection(0) ||
        PN_ScanSessions() != 1 || !PN_JoinSession(0) || !PN_CreatePlayer("Bob"))
        Die("no session on the hub");
    const int32_t ann = hub.sessions[0].players[0].id, bob = PN_GetLocalPlayer();
    std::vector<uint8_t> start(16);
    WriteLE32(start.data(), NETMSG_REMOTE_START);
    WriteLE32(start.data() + 8, 2);
    WriteLE32(start.data() + 12, 3);
    double polling = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kStarts; ++i) hub.Deliver(ann, bob, start);
        state.ResumeTiming();
        const double t0 = benchkit::ThreadCpuSeconds();
        PN_PollNetwork(INT32_MAX);
        polling += benchkit::ThreadCpuSeconds() - t0;
    }
    if (state.iterations() > 0)
        benchkit::ReportTargetOverReference(state, "vs_direct", polling / static_cast<double>(state.iterations()),
                                            "starts direct", 1.5);
    state.SetItemsProcessed(state.iterations() * kStarts);
    PN_DeinitNetSubSystem();
}

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    testkit::InstallTestEnvironment();
    {
        uint16_t p = 0;
        const int fd = BoundUdp(&p);
        close(fd);
        setenv("BRELT_NET_PORT", std::to_string(p).c_str(), 1);
        setenv("BRELT_NET_LOOPBACK_ONLY", "1", 1);
    }
    g_setup.folder = WriteGame();
    uint16_t mine = 0, theirs = 0;
    const int rawMine = BoundUdp(&mine);
    const int rawTheirs = BoundUdp(&theirs);
    ConnectUdp(rawMine, theirs);
    ConnectUdp(rawTheirs, mine);
    // Forked before any thread exists.
    g_setup.peer = fork();
    if (g_setup.peer == 0) RunPeer(g_setup.folder, rawTheirs);
    close(rawTheirs);
    g_setup.rawFd = rawMine;
    StartGame(g_setup.folder);

    benchmark::RegisterBenchmark("Starts1000/direct", StartsDirect)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Starts1000/polled_over_hub", StartsPolledOverTheHub)->Unit(benchmark::kMicrosecond);
    for (auto* b : {benchmark::RegisterBenchmark("Call/raw_udp", CallRawUdp),
                    benchmark::RegisterBenchmark("Call/loopback", CallLoopback),
                    benchmark::RegisterBenchmark("Array996/raw_udp", ArrayRawUdp),
                    benchmark::RegisterBenchmark("Array996/loopback", ArrayLoopback)})
        b->UseRealTime()->Repetitions(5)->DisplayAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    PN_DeinitNetSubSystem();
    kill(g_setup.peer, SIGKILL);
    waitpid(g_setup.peer, nullptr, 0);
    DeinitBreltNetSubSystem();
    return 0;
}
