// The network companion between two processes over loopback, beside a raw
// UDP socket pair between the same two processes in the same run:
//   - round trip of a 20-byte guaranteed message, echoed by the peer, each
//     side waiting in WaitForMessage (raw UDP: both sides blocking in recv);
//   - 10,000 guaranteed 20-byte messages one way until the peer has them all
//     and answers once (raw UDP: as many as arrive, counted by the peer);
//   - the host's heap per joined player: 15 member processes join and idle,
//     and the growth of the host's heap (mallinfo2) is divided by 15.
// The targets: a round trip at most 4 times raw UDP's, one way at least half
// raw UDP's messages a second, at most 8 KB of heap per player. Each raw UDP
// reference runs first and its time is kept for the row that follows it.
// The peers are forked at the start, before any thread exists. The
// companion is reached through its C entries, as the interpreter reaches it.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/loopback_udp.h"
#include "bench/target.h"
#include "net/companion/companion.h"
#include "net/net_abi.h"

namespace {

const NetGuid kEchoApp = {{'b', 'e', 'n', 'c', 'h', ' ', 'e', 'c', 'h', 'o', 0, 0, 0, 0, 0, 1}};
const NetGuid kHeapApp = {{'b', 'e', 'n', 'c', 'h', ' ', 'h', 'e', 'a', 'p', 0, 0, 0, 0, 0, 1}};
constexpr int kMessageSize = 20;
constexpr int kBurst = 10000;
constexpr int kMembers = 15;

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

[[noreturn]] void Die(const char* what) {
    std::fprintf(stderr, "bench_net_transport: %s\n", what);
    std::_Exit(1);
}

// A UDP socket on 127.0.0.1 with an 8 MB receive buffer for the one-way stream.
int BoundUdp(uint16_t* port) {
    const int fd = benchkit::BoundLoopbackUdp(port, 8 << 20);
    if (fd < 0) Die("no UDP socket");
    return fd;
}

void ConnectUdp(int fd, uint16_t port) {
    if (!benchkit::ConnectLoopbackUdp(fd, port)) Die("cannot connect a UDP socket");
}

NetEntryTable gTable{};

NetSession* NewSession() {
    NetObject* object = nullptr;
    NetSession* s = nullptr;
    if (gTable.create(&netc::kLoopbackProvider, &object, nullptr) != NET_OK ||
        object->fn->QueryInterface(object, NET_SESSION_INTERFACE_VERSION, &s) != NET_OK)
        Die("no session object");
    object->fn->Release(object);
    return s;
}

void Host(NetSession* s, const NetGuid& app, int32_t* player) {
    NetSessionDesc d{};
    d.size = sizeof d;
    d.application = app;
    d.maxPlayers = 16;
    std::snprintf(d.name, sizeof d.name, "bench");
    if (s->fn->Open(s, &d, NET_OPEN_CREATE) != NET_OK) Die("cannot host");
    if (s->fn->CreatePlayer(s, player, "host", "host") != NET_OK) Die("no host player");
}

void Join(NetSession* s, const NetGuid& app, int32_t* player) {
    NetSessionDesc filter{};
    filter.size = sizeof filter;
    filter.application = app;
    struct Found {
        NetSessionDesc d{};
        bool any = false;
    } found;
    const long long until = NowMs() + 10000;
    while (!found.any && NowMs() < until)
        s->fn->EnumSessions(
            s, &filter, 200,
            [](const NetSessionDesc* d, uint32_t flags, void* ctx) -> int32_t {
                if (flags & NET_ENUM_TIMEDOUT) return 0;
                auto* f = static_cast<Found*>(ctx);
                f->d = *d;
                f->any = true;
                return 0;
            },
            &found);
    if (!found.any) Die("no session found");
    NetSessionDesc join{};
    join.size = sizeof join;
    join.application = app;
    join.instance = found.d.instance;
    if (s->fn->Open(s, &join, NET_OPEN_JOIN) != NET_OK) Die("cannot join");
    if (s->fn->CreatePlayer(s, player, "member", "member") != NET_OK) Die("no member player");
}

// Waits for and takes one message; its size. The benchmark's side gives up
// after 5 s without one; the echo peer waits as long as its session lasts,
// however long the measures between its turns take.
uint32_t Take(NetSession* s, char* buf, int32_t* from, bool forever = false) {
    for (;;) {
        uint32_t size = NET_MAX_MESSAGE;
        int32_t to = 0;
        if (s->fn->Receive(s, from, &to, NET_RECEIVE_ALL, 0, buf, &size) == NET_OK) return size;
        if (s->fn->WaitForMessage(s, 5000) == NET_OK) continue;
        uint32_t count = 0;
        if (!forever || s->fn->GetMessageCount(s, 0, &count) != NET_OK) Die("no message in time");
    }
}

// A forked peer ends with the benchmark, however that ends.
void EndWithParent(pid_t parent) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) std::_Exit(1);
}

// The echo peer: hosts, echoes 'e' messages, answers a burst of 'c'
// messages once it has them all; on raw UDP the same, the burst ended by an
// 'x' that asks for the count.
[[noreturn]] void RunEchoPeer(int rawFd) {
    gTable.size = sizeof gTable;
    if (!InitBreltNetSubSystem(&gTable)) Die("init refused");
    std::thread raw([rawFd] {
        char buf[64];
        int counted = 0;
        for (;;) {
            const ssize_t n = recv(rawFd, buf, sizeof buf, 0);
            if (n <= 0) continue;
            if (buf[0] == 'e') {
                send(rawFd, buf, size_t(n), 0);
            } else if (buf[0] == 'c') {
                ++counted;
            } else if (buf[0] == 'x') {
                char reply[kMessageSize] = {};
                std::memcpy(reply, &counted, sizeof counted);
                send(rawFd, reply, sizeof reply, 0);
                counted = 0;
            } else if (buf[0] == 'q') {
                return;
            }
        }
    });
    NetSession* s = NewSession();
    int32_t self = 0;
    Host(s, kEchoApp, &self);
    int counted = 0;
    for (;;) {
        char buf[NET_MAX_MESSAGE];
        int32_t from = 0;
        const uint32_t size = Take(s, buf, &from, true);
        if (buf[0] == 'e') {
            s->fn->Send(s, self, from, NET_SEND_GUARANTEED, buf, size);
        } else if (buf[0] == 'c' && ++counted == kBurst) {
            counted = 0;
            s->fn->Send(s, self, from, NET_SEND_GUARANTEED, buf, size);
        } else if (buf[0] == 'q') {
            break;
        }
    }
    raw.join();
    std::_Exit(0);
}

// An idle member: joins the heap session for every byte it reads from its
// pipe and stays until that session ends; ends when the pipe closes. A
// member reads the next byte only once its session has ended, so each of a
// measure's bytes starts another member.
[[noreturn]] void RunIdleMember(int goFd) {
    gTable.size = sizeof gTable;
    if (!InitBreltNetSubSystem(&gTable)) Die("init refused");
    char c;
    while (read(goFd, &c, 1) == 1) {
        NetSession* s = NewSession();
        int32_t self = 0;
        Join(s, kHeapApp, &self);
        uint32_t count = 0;
        while (s->fn->GetMessageCount(s, 0, &count) == NET_OK) s->fn->WaitForMessage(s, 50);
        s->fn->Close(s);
        s->fn->Release(s);
    }
    std::_Exit(0);
}

struct Setup {
    int rawFd = -1;
    NetSession* member = nullptr;
    int32_t self = 0, peer = 0;
    int goFd = -1;
    std::vector<pid_t> children;
} gSetup;

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void RoundTripCompanion(benchmark::State& state) {
    char buf[NET_MAX_MESSAGE];
    char message[kMessageSize] = {'e'};
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        gSetup.member->fn->Send(gSetup.member, gSetup.self, gSetup.peer, NET_SEND_GUARANTEED, message, sizeof message);
        int32_t from = 0;
        Take(gSetup.member, buf, &from);
    }
    benchkit::ReportTargetOverReference(state, "vs_raw_udp",
                                        SecondsSince(start) / static_cast<double>(state.iterations()),
                                        "round trip raw", 4);
}

void RoundTripRawUdp(benchmark::State& state) {
    char buf[64];
    char message[kMessageSize] = {'e'};
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        send(gSetup.rawFd, message, sizeof message, 0);
        recv(gSetup.rawFd, buf, sizeof buf, 0);
    }
    benchkit::RecordReference("round trip raw", SecondsSince(start) / static_cast<double>(state.iterations()));
}

void OneWayCompanion(benchmark::State& state) {
    char buf[NET_MAX_MESSAGE];
    char message[kMessageSize] = {'c'};
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i = 0; i < kBurst; ++i)
            gSetup.member->fn->Send(gSetup.member, gSetup.self, gSetup.peer, NET_SEND_GUARANTEED, message,
                                    sizeof message);
        int32_t from = 0;
        Take(gSetup.member, buf, &from);
    }
    // Messages a second over raw UDP's.
    const double perMessage = SecondsSince(start) / static_cast<double>(state.iterations() * kBurst);
    const double raw = benchkit::ReferenceSeconds("one way raw");
    if (raw > 0 && perMessage > 0)
        benchkit::ReportTargetAtLeast(state, "vs_raw_udp", raw / perMessage, 0.5);
    else
        state.SetLabel("vs_raw_udp not measured (reference one way raw did not run), target >= 0.5");
    state.SetItemsProcessed(state.iterations() * kBurst);
}

void OneWayRawUdp(benchmark::State& state) {
    char message[kMessageSize] = {'c'};
    char ask[kMessageSize] = {'x'};
    long long arrived = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i = 0; i < kBurst; ++i) send(gSetup.rawFd, message, sizeof message, 0);
        send(gSetup.rawFd, ask, sizeof ask, 0);
        char reply[64];
        if (recv(gSetup.rawFd, reply, sizeof reply, 0) < int(sizeof(int))) Die("no count");
        int counted = 0;
        std::memcpy(&counted, reply, sizeof counted);
        arrived += counted;
    }
    // Only what arrived counts.
    if (arrived > 0) benchkit::RecordReference("one way raw", SecondsSince(start) / static_cast<double>(arrived));
    state.SetItemsProcessed(arrived);
}

void HostHeapPerPlayer(benchmark::State& state) {
    for (auto _ : state) {
        NetSession* host = NewSession();
        int32_t self = 0;
        Host(host, kHeapApp, &self);
        const size_t before = mallinfo2().uordblks;
        char go[kMembers];
        std::memset(go, 'g', sizeof go);
        if (write(gSetup.goFd, go, sizeof go) != ssize_t(sizeof go)) Die("cannot start the members");
        int players = 0;
        const long long until = NowMs() + 30000;
        while (players < kMembers + 1 && NowMs() < until) {
            players = 0;
            host->fn->EnumPlayers(
                host, [](int32_t, const char*, uint32_t, void* ctx) -> int32_t { return ++*static_cast<int*>(ctx); },
                &players);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (players != kMembers + 1) Die("the members did not all join");
        const size_t after = mallinfo2().uordblks;
        benchkit::ReportTarget(state, "bytes_per_player", double(after - before) / kMembers, 8192);
        host->fn->Close(host);
        host->fn->Release(host);
    }
}

}  // namespace

int main(int argc, char** argv) {
    char port[16];
    {
        uint16_t p = 0;
        const int fd = BoundUdp(&p);
        close(fd);
        std::snprintf(port, sizeof port, "%u", p);
        setenv("BRELT_NET_PORT", port, 1);
        setenv("BRELT_NET_LOOPBACK_ONLY", "1", 1);
    }
    uint16_t mine = 0, theirs = 0;
    const int rawMine = BoundUdp(&mine);
    const int rawTheirs = BoundUdp(&theirs);
    ConnectUdp(rawMine, theirs);
    ConnectUdp(rawTheirs, mine);
    const pid_t self = getpid();
    int goPipe[2];
    if (pipe(goPipe) != 0) Die("no pipe");
    for (int i = 0; i < kMembers; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            EndWithParent(self);
            close(goPipe[1]);
            RunIdleMember(goPipe[0]);
        }
        gSetup.children.push_back(pid);
    }
    close(goPipe[0]);
    gSetup.goFd = goPipe[1];
    const pid_t echo = fork();
    if (echo == 0) {
        EndWithParent(self);
        RunEchoPeer(rawTheirs);
    }
    gSetup.children.push_back(echo);
    close(rawTheirs);
    gSetup.rawFd = rawMine;

    gTable.size = sizeof gTable;
    if (!InitBreltNetSubSystem(&gTable)) Die("init refused");
    gSetup.member = NewSession();
    Join(gSetup.member, kEchoApp, &gSetup.self);
    gSetup.member->fn->EnumPlayers(
        gSetup.member,
        [](int32_t id, const char*, uint32_t flags, void*) -> int32_t {
            if (flags & NET_CAPS_ISHOST) gSetup.peer = id;
            return 1;
        },
        nullptr);
    if (!gSetup.peer) Die("no host player");

    benchmark::RegisterBenchmark("RoundTrip/raw_udp", RoundTripRawUdp)->UseRealTime();
    benchmark::RegisterBenchmark("RoundTrip/companion", RoundTripCompanion)->UseRealTime();
    benchmark::RegisterBenchmark("OneWay10k/raw_udp", OneWayRawUdp)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("OneWay10k/companion", OneWayCompanion)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("HostHeapPerPlayer", HostHeapPerPlayer)->Iterations(1)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    char quit[kMessageSize] = {'q'};
    gSetup.member->fn->Send(gSetup.member, gSetup.self, gSetup.peer, NET_SEND_GUARANTEED, quit, sizeof quit);
    send(gSetup.rawFd, quit, sizeof quit, 0);
    close(gSetup.goFd);
    for (pid_t pid : gSetup.children) waitpid(pid, nullptr, 0);
    gSetup.member->fn->Close(gSetup.member);
    gSetup.member->fn->Release(gSetup.member);
    DeinitBreltNetSubSystem();
    return 0;
}
