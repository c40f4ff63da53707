// One side of a network game, through the companion module as the
// interpreter loads it (dlopen by its full path):
//   net_peer pair <module>         runs a host and a member on a free port and
//                                  answers 0 when both did
//   net_peer host <module>         hosts, talks to one member, ends the session
//   net_peer member <module>       finds the host, joins, talks, sees it end
//   net_peer host-stay <module>    hosts with one player, prints "ready",
//                                  greets the first member's player, waits
//   net_peer member-stay <module>  joins with one player, prints "ready", waits
// Every step has a deadline, so that a run ends by itself.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "net/net_abi.h"

// Passed to posix_spawn so that both peers inherit the BRELT_NET_PORT set by RunPair.
extern char** environ;

namespace {

// Application id that the host sets and the member's session search filters on, so both sides look
// for the same kind of session.
const NetGuid kApplication = {{'n', 'e', 't', '_', 'p', 'e', 'e', 'r', ' ', 't', 'e', 's', 't', 0, 0, 1}};
// Deadline of each waiting step: finding a session, each Next, the member's wait for the end, and
// host-stay's search for a player.
constexpr int kStepMs = 10000;

// Exit status 1 is what RunPair counts as a failed peer.
[[noreturn]] void Fail(const char* role, const char* what) {
    std::fprintf(stderr, "net_peer %s: %s\n", role, what);
    std::exit(1);
}

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A constructed Peer holds a session interface but no session yet. Host or Join must come first
// and sets self; then Next and Send may be used, with End last.
struct Peer {
    const char* role;
    NetEntryTable table{};
    DeinitBreltNetSubSystemFn deinit = nullptr;
    NetSession* session = nullptr;
    int32_t self = 0;

    Peer(const char* r, const char* module) : role(r) {
        // RTLD_NOW resolves every symbol at load time, so an incomplete module fails here rather
        // than mid-run.
        void* lib = dlopen(module, RTLD_NOW | RTLD_LOCAL);
        if (!lib) Fail(role, dlerror());
        auto init = reinterpret_cast<InitBreltNetSubSystemFn>(dlsym(lib, "InitBreltNetSubSystem"));
        deinit = reinterpret_cast<DeinitBreltNetSubSystemFn>(dlsym(lib, "DeinitBreltNetSubSystem"));
        if (!init || !deinit) Fail(role, "missing export");
        // The table's size is set before init, which must fill both create and enumerate.
        table.size = sizeof table;
        if (!init(&table) || !table.create || !table.enumerate) Fail(role, "init refused");
        struct Find {
            NetGuid id{};
            bool found = false;
        } find;
        // The callback answers 0 once it has the provider named "Loopback" and 1 for any other
        // name; find stays unset when no provider has that name.
        table.enumerate(
            [](const NetGuid* id, const char* name, int32_t, int32_t, void* ctx) -> int32_t {
                auto* f = static_cast<Find*>(ctx);
                if (std::strcmp(name, "Loopback") != 0) return 1;
                f->id = *id;
                f->found = true;
                return 0;
            },
            &find);
        if (!find.found) Fail(role, "no loopback provider");
        NetObject* object = nullptr;
        if (table.create(&find.id, &object, nullptr) != NET_OK) Fail(role, "create failed");
        if (object->fn->QueryInterface(object, NET_SESSION_INTERFACE_VERSION, &session) != NET_OK)
            Fail(role, "no session interface");
        // The created object is released once the session interface is obtained; from here on only
        // session is used, and End releases it.
        object->fn->Release(object);
    }

    void Host() {
        NetSessionDesc d{};
        d.size = sizeof d;
        d.application = kApplication;
        d.maxPlayers = 16;
        std::snprintf(d.name, sizeof d.name, "peer session");
        // The session allows 16 players, and the name "peer session" is what Join checks.
        if (session->fn->Open(session, &d, NET_OPEN_CREATE) != NET_OK) Fail(role, "cannot host");
        if (session->fn->CreatePlayer(session, &self, "host", "host") != NET_OK) Fail(role, "no player");
    }

    void Join() {
        NetSessionDesc filter{};
        filter.size = sizeof filter;
        filter.application = kApplication;
        struct Seen {
            NetSessionDesc desc{};
            bool any = false;
        } seen;
        // Each search is given 300 and is repeated until a session is seen or ten seconds pass;
        // the callback skips the timed-out notice and keeps the last session reported.
        const long long until = NowMs() + kStepMs;
        while (!seen.any && NowMs() < until) {
            session->fn->EnumSessions(
                session, &filter, 300,
                [](const NetSessionDesc* s, uint32_t flags, void* ctx) -> int32_t {
                    if (flags & NET_ENUM_TIMEDOUT) return 0;
                    auto* v = static_cast<Seen*>(ctx);
                    v->desc = *s;
                    v->any = true;
                    return 0;
                },
                &seen);
        }
        if (!seen.any) Fail(role, "no session found");
        // A count of 1 is the host's own player, created right after its session opened.
        if (std::strcmp(seen.desc.name, "peer session") != 0 || seen.desc.currentPlayers != 1)
            Fail(role, "session reported wrongly");
        NetSessionDesc join{};
        join.size = sizeof join;
        join.application = kApplication;
        join.instance = seen.desc.instance;
        if (session->fn->Open(session, &join, NET_OPEN_JOIN) != NET_OK) Fail(role, "cannot join");
        if (session->fn->CreatePlayer(session, &self, "member", "member") != NET_OK) Fail(role, "no player");
    }

    // Waits for the next message to this side; its text, or a failure.
    std::string Next(int32_t* from) {
        const long long until = NowMs() + kStepMs;
        for (;;) {
            char buf[NET_MAX_MESSAGE];
            uint32_t size = sizeof buf;
            int32_t to = 0;
            // Takes a message from any sender to any local player; size goes in as the buffer's
            // length and comes back as the message's length. Between tries it waits up to 100 for
            // a message.
            if (session->fn->Receive(session, from, &to, NET_RECEIVE_ALL, 0, buf, &size) == NET_OK) {
                if (to != self) Fail(role, "message for another player");
                return std::string(buf, size);
            }
            if (NowMs() >= until) Fail(role, "no message in time");
            session->fn->WaitForMessage(session, 100);
        }
    }

    void Send(int32_t to, const std::string& text, bool guaranteed) {
        if (session->fn->Send(session, self, to, guaranteed ? NET_SEND_GUARANTEED : 0, text.data(),
                              uint32_t(text.size())) != NET_OK)
            Fail(role, "send failed");
    }

    // The text of unguaranteed message i.
    static std::string Numbered(int i) {
        char text[16];
        std::snprintf(text, sizeof text, "u%d", i);
        return text;
    }

    // Unguaranteed messages "u0".."u19", then a guaranteed end mark; the
    // other side checks what arrives of the first and that the mark does.
    void SendBurst(int32_t to, const std::string& mark) {
        for (int i = 0; i < 20; ++i) Send(to, Numbered(i), false);
        Send(to, mark, true);
    }
    // Unguaranteed messages may be lost, so none is required. Each one that arrives must come from
    // the given sender, be exactly one of "u0" to "u19", and arrive only once. "u07" fails, since
    // atoi gives 7 but Numbered(7) is "u7"; a bare "u" gives -1.
    void ReadBurst(int32_t from, const std::string& mark) {
        bool seen[20] = {};
        for (;;) {
            int32_t f = 0;
            const std::string m = Next(&f);
            if (f != from) Fail(role, "message from a stranger");
            if (m == mark) return;
            const int i = m.size() > 1 && m[0] == 'u' ? std::atoi(m.c_str() + 1) : -1;
            if (i < 0 || i >= 20 || m != Numbered(i) || seen[i]) Fail(role, "unguaranteed message wrong");
            seen[i] = true;
        }
    }

    void End() {
        // Close comes before Release and deinit comes last; after that the session must not be
        // used.
        session->fn->Close(session);
        session->fn->Release(session);
        deinit();
    }
};

int RunHost(const char* module) {
    Peer p("host", module);
    p.Host();
    int32_t member = 0;
    if (p.Next(&member) != "hello") Fail(p.role, "no hello");
    // caps starts at 1, so a call that leaves it untouched fails; the member must report no
    // capability flags, the host flag among them.
    uint32_t caps = 1;
    if (p.session->fn->GetPlayerCaps(p.session, member, &caps) != NET_OK || caps != 0)
        Fail(p.role, "member has the host flag");
    p.Send(member, "welcome", true);
    p.SendBurst(member, "done");
    p.ReadBurst(member, "bye");
    p.End();
    return 0;
}

int RunMember(const char* module) {
    Peer p("member", module);
    p.Join();
    struct Host {
        NetSession* s;
        int32_t id = 0;
    } host{p.session};
    // The callback answers 1 for every player so all are seen; the one with the host flag is kept,
    // and an id of 0 means none was found.
    p.session->fn->EnumPlayers(
        p.session,
        [](int32_t id, const char*, uint32_t flags, void* ctx) -> int32_t {
            if (flags & NET_CAPS_ISHOST) static_cast<Host*>(ctx)->id = id;
            return 1;
        },
        &host);
    if (!host.id) Fail(p.role, "no host player");
    p.Send(host.id, "hello", true);
    int32_t from = 0;
    if (p.Next(&from) != "welcome" || from != host.id) Fail(p.role, "no welcome");
    p.ReadBurst(host.id, "done");
    p.SendBurst(host.id, "bye");
    // The host ends the session: this side sees its host leave.
    const long long until = NowMs() + kStepMs;
    uint32_t count = 0;
    // The session counts as ended once the message count can no longer be read; a guaranteed send
    // to the host must then fail too.
    while (p.session->fn->GetMessageCount(p.session, 0, &count) == NET_OK) {
        if (NowMs() >= until) Fail(p.role, "the session did not end");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (p.session->fn->Send(p.session, p.self, host.id, NET_SEND_GUARANTEED, "x", 1) == NET_OK)
        Fail(p.role, "send after the end");
    p.End();
    return 0;
}

int RunStay(const char* module, bool host) {
    Peer p(host ? "host-stay" : "member-stay", module);
    if (host)
        p.Host();
    else
        p.Join();
    // Flushed at once so that a parent reading the pipe sees the line before this side waits.
    std::printf("ready %d\n", p.self);
    std::fflush(stdout);
    if (host) {
        // Greets the first member's player, so that it has a message queued.
        struct Other {
            int32_t self, id = 0;
        } other{p.self};
        const long long until = NowMs() + kStepMs;
        // Any player but this side's own counts as the member's. If none appears within ten
        // seconds, no greeting is sent and the run still answers 0.
        while (!other.id && NowMs() < until) {
            p.session->fn->EnumPlayers(
                p.session,
                [](int32_t id, const char*, uint32_t, void* ctx) -> int32_t {
                    auto* o = static_cast<Other*>(ctx);
                    if (id != o->self) o->id = id;
                    return 1;
                },
                &other);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (other.id) p.Send(other.id, "hi", true);
    }
    // Waits to be killed, but not forever.
    std::this_thread::sleep_for(std::chrono::seconds(30));
    return 0;
}

uint16_t FreeUdpPort() {
    // Binding loopback with port 0 lets the system choose a free port, which getsockname reads
    // back; the socket is closed before the peers bind that port.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        Fail("pair", "no free port");
    close(fd);
    return ntohs(a.sin_port);
}

int RunPair(const char* self, const char* module) {
    // Set in this process before spawning, so both children get the same port through environ.
    setenv("BRELT_NET_PORT", std::to_string(FreeUdpPort()).c_str(), 1);
    pid_t pids[2];
    const char* roles[2] = {"host", "member"};
    for (int i = 0; i < 2; ++i) {
        char* argv[] = {const_cast<char*>(self), const_cast<char*>(roles[i]), const_cast<char*>(module), nullptr};
        // posix_spawn does not search PATH, so self (argv[0]) must name the program's file as a
        // path.
        if (posix_spawn(&pids[i], self, nullptr, nullptr, argv, environ) != 0) Fail("pair", "cannot start");
    }
    const long long until = NowMs() + 45000;
    int failed = 0;
    for (int left = 2; left > 0;) {
        int status = 0;
        // Reaps either child without blocking, every 20 ms; a non-zero exit or a death by signal
        // counts as a failure.
        const pid_t done = waitpid(-1, &status, WNOHANG);
        if (done > 0) {
            --left;
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
            continue;
        }
        // After 45 seconds, both peers are killed and the pair fails with status 1.
        if (NowMs() >= until) {
            for (pid_t p : pids) kill(p, SIGKILL);
            Fail("pair", "a peer did not end in time");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Takes exactly a mode and a module; a wrong count or an unknown mode answers 2.
    if (argc != 3) {
        std::fprintf(stderr, "usage: net_peer pair|host|member|host-stay|member-stay <module>\n");
        return 2;
    }
    const std::string mode = argv[1];
    if (mode == "pair") return RunPair(argv[0], argv[2]);
    if (mode == "host") return RunHost(argv[2]);
    if (mode == "member") return RunMember(argv[2]);
    if (mode == "host-stay") return RunStay(argv[2], true);
    if (mode == "member-stay") return RunStay(argv[2], false);
    return 2;
}
