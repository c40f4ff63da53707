// The companion's objects over ENet. Each open session has one service
// thread: it keeps ENet serviced (acknowledgements, keep-alives, the host's
// relaying, the answers to discovery) and queues incoming data, so that
// peers stay connected while the game runs no frames. Every entry runs on
// its caller's thread; one mutex guards ENet and the queue.
//
// A caller blocked in WaitForMessage waits on the session's sockets itself
// and services ENet when they are readable, while the service thread stands
// aside: a message then costs one thread wake-up on arrival rather than two
// (the service thread's, then the hand-over to the caller). The service
// thread stands aside a whole service period at a time and is not woken
// when the caller returns: a caller that waits again soon (an echo, a reply
// wait) keeps the sockets to itself, and a caller that does not leaves
// ENet unserviced for at most one period.
#include "net/companion/companion.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <utility>

#include "net/companion/pending_connections.h"
#include "net/companion/receive_queue.h"
#include "net/companion/retransmit_bound.h"
#include "net/companion/session_logic.h"

namespace netc {

const NetGuid kLanProvider = {{0x6c, 0x61, 0x6e, 0x2e, 0x62, 0x72, 0x65, 0x6c, 0x74, 0x2e, 0x6e, 0x65, 0x74, 0x00,
                               0x01, 0x00}};
const NetGuid kLoopbackProvider = {{0x6c, 0x6f, 0x6f, 0x70, 0x2e, 0x62, 0x72, 0x65, 0x6c, 0x74, 0x2e, 0x6e, 0x65,
                                    0x74, 0x01, 0x00}};

namespace {

constexpr uint16_t kDefaultDiscoveryPort = 28761;
constexpr size_t kChannels = 2;  // 0 reliable, 1 unsequenced
constexpr int kServiceWaitMs = 10;
// Bounds the wait for a join or a player; ENet gives up on a dead link sooner.
constexpr auto kAnswerWait = std::chrono::milliseconds(6000);
constexpr uint32_t kQueryRepeatMs = 250;
// While the receive queue is full, incoming datagrams are left in the socket
// for at most this long: the game may be about to read, and what the socket
// cannot hold ENet sends again. After it, new messages are dropped.
constexpr uint32_t kHoldIncomingMs = 1000;

std::atomic<uint32_t> gPeerTimeoutMs{5000};
std::mutex gQueryMutex;
sockaddr_in gLastQuerySource{}, gLastQueryTarget{};

uint32_t NowMs() {
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

uint32_t Random32() {
    static std::mutex m;
    static std::mt19937 gen{std::random_device{}()};
    std::lock_guard lock(m);
    return gen();
}

NetGuid RandomGuid() {
    NetGuid g;
    for (int i = 0; i < 16; i += 4) {
        const uint32_t r = Random32();
        std::memcpy(g.bytes + i, &r, 4);
    }
    return g;
}

bool IsLoopbackAddress(uint32_t hostOrder) { return (hostOrder >> 24) == 127; }

sockaddr_in MakeAddress(uint32_t hostOrder, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(hostOrder);
    a.sin_port = htons(port);
    return a;
}

// Where a provider plays.
struct ProviderPlace {
    bool loopback;
    uint32_t bindAddress() const { return loopback ? INADDR_LOOPBACK : INADDR_ANY; }
    uint32_t listenAddress() const { return loopback ? 0x7fffffffu : INADDR_ANY; }
    uint32_t broadcastAddress() const { return loopback ? 0x7fffffffu : INADDR_BROADCAST; }
};

// A UDP socket for discovery, bound as given; -1 on failure.
int OpenDiscoverySocket(uint32_t address, uint16_t port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    const sockaddr_in a = MakeAddress(address, port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

struct Companion;

struct ObjectFace {
    NetObject base;
    Companion* owner;
};
struct SessionFace {
    NetSession base;
    Companion* owner;
};

std::mutex gLiveMutex;
std::set<Companion*> gLive;

// Where a session found by the last enumeration is reached.
struct FoundSession {
    NetGuid application{};
    uint32_t address = 0;  // host order
    uint16_t port = 0;
};

struct Companion {
    explicit Companion(bool loopback);
    ~Companion();

    // Both faces, counted together; the object goes with the last release.
    uint32_t AddRef() { return ++refs; }
    uint32_t ReleaseRef() {
        const uint32_t left = --refs;
        if (left == 0) delete this;
        return left;
    }

    NetResult Close();
    NetResult EnumSessions(const NetSessionDesc* filter, uint32_t timeoutMs, NetEnumSessionsCallback cb,
                           void* ctx);
    NetResult Open(const NetSessionDesc* desc, uint32_t mode);
    NetResult GetSessionDesc(void* buffer, uint32_t* size);
    NetResult CreatePlayer(int32_t* id, const char* name);
    NetResult DestroyPlayer(int32_t id);
    NetResult EnumPlayers(NetEnumPlayersCallback cb, void* ctx);
    NetResult GetPlayerCaps(int32_t id, uint32_t* flags);
    NetResult Send(int32_t from, int32_t to, uint32_t flags, const void* data, uint32_t size);
    NetResult Receive(int32_t* from, int32_t* to, uint32_t flags, uint32_t index, void* buffer, uint32_t* size);
    NetResult GetMessageCount(int32_t player, uint32_t* count);
    NetResult WaitForMessage(uint32_t ms);

    // When Apply hands what it queued to the sockets.
    enum class Flush {
        kNow,
        // At once, unless every link that got a guaranteed message still
        // has one unacknowledged: the acknowledgement's arrival wakes a
        // service pass (at the latest, the next service period comes),
        // which sends what queued up meanwhile in full datagrams. A burst
        // then costs a datagram per acknowledgement rather than one per
        // message, and a lone message still leaves at once.
        kUnlessInFlight,
        // The service pass that handles the event sends at its end.
        kByService,
    };
    // Under the lock.
    void Apply(Effects& fx, Flush flush = Flush::kNow);
    // Releases the lock, then wakes the waiters if something they wait for
    // changed under it: woken while the lock is still held, a waiter would
    // only block again on the mutex.
    void UnlockAndWake(std::unique_lock<std::mutex>& lock);
    void HandleEvent(ENetEvent& ev);
    void AnswerQueries();
    void NotePending();
    void DropUnfinishedHandshakes();
    void ServiceOnce();
    bool HoldIncoming();
    void ServiceLoop();
    // The service thread leaves the sockets to a caller waiting in
    // WaitForMessage for a service period (or until the session stops).
    void StandAside();
    void StopThread();
    void Shutdown();  // leaves the session and frees ENet; the lock is not held
    const std::vector<Player>* PlayersLocked() const;

    std::atomic<uint32_t> refs{1};
    ObjectFace objectFace;
    SessionFace sessionFace;
    ProviderPlace place;

    std::mutex mu;
    std::condition_variable cv;
    bool wakeWaiters = false;  // under mu: cv is to be notified once mu is released
    ENetHost* enet = nullptr;
    ENetPeer* hostPeer = nullptr;  // a member's link to its host
    std::map<uint32_t, ENetPeer*> peers;
    PendingConnections pending;  // a host's peers that have not joined yet
    uint32_t nextConn = 1;
    int discoveryFd = -1;
    std::unique_ptr<HostLogic> host;
    std::unique_ptr<MemberLogic> member;
    bool lost = false;  // a member's host is gone
    ReceiveQueue queue;
    bool holding = false;  // the queue is full and the socket is left unread
    uint32_t fullSince = 0;
    uint32_t nextRetransmitBound = 0;  // when ServiceOnce next bounds ENet's resend timers
    std::map<std::string, FoundSession> found;  // by instance bytes
    std::thread thread;
    std::atomic<bool> stop{false};
    // Callers inside WaitForMessage that wait on the sockets themselves
    // (changed under mu); standAsideMu and standAsideCv are for the service
    // thread's wait while it stands aside for them, so that it never
    // contends for mu.
    std::atomic<int> socketWaiters{0};
    std::mutex standAsideMu;
    std::condition_variable standAsideCv;
};

const NetObjectFunctions kObjectFunctions = {
    [](NetObject* self, int32_t version, NetSession** out) -> NetResult {
        if (!out) return NET_ERR_INVALIDPARAMS;
        *out = nullptr;
        if (version != NET_SESSION_INTERFACE_VERSION) return NET_ERR_NOINTERFACE;
        Companion* c = reinterpret_cast<ObjectFace*>(self)->owner;
        c->AddRef();
        *out = &c->sessionFace.base;
        return NET_OK;
    },
    [](NetObject* self) -> uint32_t { return reinterpret_cast<ObjectFace*>(self)->owner->ReleaseRef(); },
};

Companion* Of(NetSession* s) { return reinterpret_cast<SessionFace*>(s)->owner; }

const NetSessionFunctions kSessionFunctions = {
    [](NetSession* s) { return Of(s)->Close(); },
    [](NetSession* s) { return Of(s)->ReleaseRef(); },
    [](NetSession* s, const NetSessionDesc* f, uint32_t t, NetEnumSessionsCallback cb, void* ctx) {
        return Of(s)->EnumSessions(f, t, cb, ctx);
    },
    [](NetSession* s, const NetSessionDesc* d, uint32_t mode) { return Of(s)->Open(d, mode); },
    [](NetSession* s, void* b, uint32_t* size) { return Of(s)->GetSessionDesc(b, size); },
    [](NetSession* s, int32_t* id, const char* shortName, const char*) { return Of(s)->CreatePlayer(id, shortName); },
    [](NetSession* s, int32_t id) { return Of(s)->DestroyPlayer(id); },
    [](NetSession* s, NetEnumPlayersCallback cb, void* ctx) { return Of(s)->EnumPlayers(cb, ctx); },
    [](NetSession* s, int32_t id, uint32_t* flags) { return Of(s)->GetPlayerCaps(id, flags); },
    [](NetSession* s, int32_t from, int32_t to, uint32_t flags, const void* data, uint32_t size) {
        return Of(s)->Send(from, to, flags, data, size);
    },
    [](NetSession* s, int32_t* from, int32_t* to, uint32_t flags, uint32_t index, void* b, uint32_t* size) {
        return Of(s)->Receive(from, to, flags, index, b, size);
    },
    [](NetSession* s, int32_t player, uint32_t* count) { return Of(s)->GetMessageCount(player, count); },
    [](NetSession* s, uint32_t ms) { return Of(s)->WaitForMessage(ms); },
};

Companion::Companion(bool loopback) : place{loopback} {
    objectFace = {{&kObjectFunctions}, this};
    sessionFace = {{&kSessionFunctions}, this};
    std::lock_guard lock(gLiveMutex);
    gLive.insert(this);
}

Companion::~Companion() {
    Shutdown();
    std::lock_guard lock(gLiveMutex);
    gLive.erase(this);
}

const std::vector<Player>* Companion::PlayersLocked() const {
    if (host) return &host->Players();
    if (member && member->GetState() == MemberLogic::State::kJoined) return &member->Players();
    return nullptr;
}

void Companion::Apply(Effects& fx, Flush flush) {
    // An unguaranteed message, one to an idle link, or any while the
    // socket is left unread (acknowledgements are not seen then) goes now.
    bool now = flush == Flush::kNow || holding || !fx.disconnects.empty();
    for (Outgoing& o : fx.sends) {
        ENetPeer* peer = nullptr;
        if (host) {
            auto it = peers.find(o.conn);
            if (it != peers.end()) peer = it->second;
        } else {
            peer = hostPeer;
        }
        if (!peer) continue;
        ENetPacket* p = enet_packet_create(o.bytes.data(), o.bytes.size(),
                                           o.reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
        if (p && enet_peer_send(peer, o.reliable ? 0 : 1, p) != 0) enet_packet_destroy(p);
        // The message just queued is not in flight yet: an empty list means
        // no acknowledgement is awaited on this link.
        if (!o.reliable || enet_list_empty(&peer->sentReliableCommands)) now = true;
    }
    bool queued = false;
    for (QueuedMessage& m : fx.deliveries) queued |= queue.Push(std::move(m));
    for (uint32_t conn : fx.disconnects) {
        auto it = peers.find(conn);
        if (it == peers.end()) continue;
        enet_peer_disconnect_later(it->second, 0);
    }
    if (enet && now && flush != Flush::kByService) enet_host_flush(enet);
    if (queued) wakeWaiters = true;
    fx = Effects{};
}

void Companion::UnlockAndWake(std::unique_lock<std::mutex>& lock) {
    const bool wake = std::exchange(wakeWaiters, false);
    lock.unlock();
    if (wake) cv.notify_all();
}

void Companion::HandleEvent(ENetEvent& ev) {
    Effects fx;
    switch (ev.type) {
    case ENET_EVENT_TYPE_CONNECT:
        if (host) {
            if (ev.data != kProtocolVersion) {
                enet_peer_disconnect(ev.peer, kRejectVersion);
                break;
            }
            const uint32_t conn = nextConn++;
            ev.peer->data = reinterpret_cast<void*>(uintptr_t(conn));
            peers[conn] = ev.peer;
            enet_peer_timeout(ev.peer, 0, gPeerTimeoutMs, gPeerTimeoutMs);
            host->OnConnect(conn, NowMs());
        } else if (member && ev.peer == hostPeer) {
            enet_peer_timeout(ev.peer, 0, gPeerTimeoutMs, gPeerTimeoutMs);
            fx.sends.push_back({0, true, member->JoinFrame()});
        }
        break;
    case ENET_EVENT_TYPE_RECEIVE: {
        const bool reliable = ev.channelID == 0 && (ev.packet->flags & ENET_PACKET_FLAG_RELIABLE);
        if (host) {
            const uint32_t conn = uint32_t(reinterpret_cast<uintptr_t>(ev.peer->data));
            host->OnFrame(conn, ev.packet->data, ev.packet->dataLength, reliable, fx);
        } else if (member && ev.peer == hostPeer) {
            member->OnFrame(ev.packet->data, ev.packet->dataLength, fx);
            wakeWaiters = true;  // a state change or an answer may be awaited
        }
        enet_packet_destroy(ev.packet);
        break;
    }
    case ENET_EVENT_TYPE_DISCONNECT:
        if (host) {
            const uint32_t conn = uint32_t(reinterpret_cast<uintptr_t>(ev.peer->data));
            peers.erase(conn);
            host->OnDisconnect(conn, fx);
        } else if (member && ev.peer == hostPeer) {
            hostPeer = nullptr;
            member->OnDisconnect();
            lost = true;
            wakeWaiters = true;
        }
        ev.peer->data = nullptr;
        break;
    default:
        break;
    }
    Apply(fx, Flush::kByService);
}

void Companion::AnswerQueries() {
    if (discoveryFd < 0 || !host) return;
    uint8_t buf[256];
    for (;;) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = recvfrom(discoveryFd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) return;
        const std::optional<DiscoveryQuery> q = ParseQuery(buf, size_t(n));
        if (!q || len != sizeof from) continue;
        if (place.loopback && !IsLoopbackAddress(ntohl(from.sin_addr.s_addr))) continue;
        if (!SameGuid(q->application, host->Application())) continue;
        DiscoveryReply r;
        r.application = q->application;
        r.nonce = q->nonce;
        r.instance = host->Instance();
        r.port = enet->address.port;
        r.currentPlayers = int32_t(host->Players().size());
        r.maxPlayers = host->MaxPlayers();
        r.firstPlayer = host->Players().empty() ? 0 : host->Players().front().id;
        r.name = host->Name();
        const Bytes reply = EncodeReply(r);
        sendto(discoveryFd, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
    }
}

// A host's peer slot while it has not joined: the transport's handshake
// (a connect answered, its acknowledgement awaited) and, connected, until
// the session has its JOIN. The key tells a slot's connections apart.
namespace {
bool IsUnfinished(const ENetPeer& peer, const HostLogic& host) {
    switch (peer.state) {
    case ENET_PEER_STATE_ACKNOWLEDGING_CONNECT:
    case ENET_PEER_STATE_CONNECTION_PENDING:
    case ENET_PEER_STATE_CONNECTION_SUCCEEDED:
        return true;
    case ENET_PEER_STATE_CONNECTED:
        return !peer.data || !host.IsJoined(uint32_t(reinterpret_cast<uintptr_t>(peer.data)));
    default:
        return false;
    }
}
uint64_t PendingKey(const ENetPeer& peer) {
    return uint64_t(peer.connectID) << 16 | peer.incomingPeerID;
}
}  // namespace

// The companion whose ENet host is being serviced on this thread, for the
// intercept of connect requests.
thread_local Companion* gServicing = nullptr;

// Leaves a connect request unanswered while its address holds its share of
// unfinished connections. A connect request is the one datagram sent before
// its sender has a peer number on this host.
int InterceptConnect(ENetHost* enet, ENetEvent*) {
    Companion* c = gServicing;
    if (!c || !c->host || c->enet != enet || enet->receivedDataLength < 2) return 0;
    uint16_t peerId = 0;
    std::memcpy(&peerId, enet->receivedData, sizeof peerId);
    peerId = ENET_NET_TO_HOST_16(peerId);
    if ((peerId & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK)) != ENET_PROTOCOL_MAXIMUM_PEER_ID) return 0;
    c->NotePending();
    return c->pending.Admits(enet->receivedAddress.host) ? 0 : 1;
}

void Companion::NotePending() {
    const uint32_t now = NowMs();
    std::vector<uint64_t> live;
    for (size_t i = 0; i < enet->peerCount; ++i) {
        const ENetPeer& peer = enet->peers[i];
        if (!IsUnfinished(peer, *host)) continue;
        live.push_back(PendingKey(peer));
        pending.Seen(live.back(), peer.address.host, now);
    }
    std::sort(live.begin(), live.end());
    pending.Keep(live);
}

void Companion::DropUnfinishedHandshakes() {
    NotePending();
    const std::vector<uint64_t> drop = pending.Expired(NowMs());
    if (drop.empty()) return;
    Effects fx;
    for (uint64_t key : drop) {
        const size_t slot = size_t(key & 0xFFFF);
        if (slot >= enet->peerCount) continue;
        ENetPeer* peer = &enet->peers[slot];
        if (PendingKey(*peer) != key) continue;
        if (peer->data) {
            const uint32_t conn = uint32_t(reinterpret_cast<uintptr_t>(peer->data));
            peers.erase(conn);
            host->OnDisconnect(conn, fx);
            peer->data = nullptr;
        }
        enet_peer_disconnect_now(peer, 0);
    }
    Apply(fx, Flush::kByService);
}

void Companion::ServiceOnce() {
    if (!enet) return;
    ENetEvent ev;
    gServicing = this;
    while (enet && !HoldIncoming() && enet_host_service(enet, &ev, 0) > 0) HandleEvent(ev);
    gServicing = nullptr;
    if (host) {
        AnswerQueries();
        DropUnfinishedHandshakes();
        for (uint32_t conn : host->ExpiredJoins(NowMs())) {
            auto it = peers.find(conn);
            if (it == peers.end()) continue;
            it->second->data = nullptr;
            enet_peer_disconnect_now(it->second, 0);
            peers.erase(it);
        }
    }
    if (enet && int32_t(NowMs() - nextRetransmitBound) >= 0) {
        nextRetransmitBound = NowMs() + kServiceWaitMs;
        if (hostPeer) BoundRetransmits(hostPeer);
        for (auto& [conn, peer] : peers) BoundRetransmits(peer);
    }
    if (enet) enet_host_flush(enet);
}

bool Companion::HoldIncoming() {
    if (!queue.Full()) {
        holding = false;
        return false;
    }
    if (!holding) {
        holding = true;
        fullSince = NowMs();
    }
    return NowMs() - fullSince < kHoldIncomingMs;
}

void Companion::ServiceLoop() {
    while (!stop) {
        // While a caller waits on the sockets, this thread does not: woken
        // by the same datagram, it would only switch in to stand aside.
        if (socketWaiters > 0) {
            StandAside();
            continue;
        }
        pollfd fds[2];
        int n = 0;
        {
            std::unique_lock lock(mu);
            if (HoldIncoming()) {
                // The socket stays unread while the game catches up.
                cv.wait_for(lock, std::chrono::milliseconds(kServiceWaitMs));
                ServiceOnce();
                UnlockAndWake(lock);
                continue;
            }
            if (enet) fds[n++] = {enet->socket, POLLIN, 0};
            if (discoveryFd >= 0) fds[n++] = {discoveryFd, POLLIN, 0};
        }
        poll(fds, nfds_t(n), kServiceWaitMs);
        // A caller waiting on the sockets is left what arrived: taken here,
        // it would be queued while the caller sleeps on an emptied socket.
        // The caller counts itself under the lock, so the count read under
        // it decides; the read before spares the lock while one waits.
        if (socketWaiters == 0) {
            std::unique_lock lock(mu);
            if (socketWaiters == 0) {
                ServiceOnce();
                UnlockAndWake(lock);
                continue;
            }
        }
        StandAside();
    }
}

void Companion::StandAside() {
    std::unique_lock lock(standAsideMu);
    standAsideCv.wait_for(lock, std::chrono::milliseconds(kServiceWaitMs),
                          [&] { return socketWaiters == 0 || stop; });
}

void Companion::StopThread() {
    stop = true;
    {
        std::lock_guard lock(standAsideMu);
        standAsideCv.notify_all();
    }
    if (thread.joinable()) thread.join();
    stop = false;
}

void Companion::Shutdown() {
    StopThread();
    std::lock_guard lock(mu);
    if (enet) {
        Effects fx;
        if (host) host->Close(fx);
        for (auto& [conn, peer] : peers) enet_peer_disconnect(peer, kRejectClosed);
        if (hostPeer) enet_peer_disconnect(hostPeer, 0);
        enet_host_flush(enet);
        // Give the peers' acknowledgements a moment, so that they learn at
        // once rather than by their time-out.
        const uint32_t until = NowMs() + 200;
        ENetEvent ev;
        while ((!peers.empty() || hostPeer) && int32_t(until - NowMs()) > 0) {
            if (enet_host_service(enet, &ev, 10) <= 0) continue;
            if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
                if (ev.peer == hostPeer) hostPeer = nullptr;
                peers.erase(uint32_t(reinterpret_cast<uintptr_t>(ev.peer->data)));
            } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                enet_packet_destroy(ev.packet);
            }
        }
        enet_host_destroy(enet);
        enet = nullptr;
    }
    peers.clear();
    hostPeer = nullptr;
    if (discoveryFd >= 0) close(discoveryFd);
    discoveryFd = -1;
    if (member) {
        member->OnDisconnect();
        lost = true;
    }
    host.reset();
    pending = PendingConnections{};
    cv.notify_all();
}

NetResult Companion::Close() {
    Shutdown();
    std::lock_guard lock(mu);
    member.reset();
    lost = false;
    return NET_OK;
}

NetResult Companion::EnumSessions(const NetSessionDesc* filter, uint32_t timeoutMs, NetEnumSessionsCallback cb,
                                  void* ctx) {
    if (!filter || filter->size < sizeof(NetSessionDesc) || !cb) return NET_ERR_INVALIDPARAMS;
    const int fd = OpenDiscoverySocket(place.bindAddress(), 0);
    if (fd < 0) return NET_ERR_GENERIC;
    const sockaddr_in target = MakeAddress(place.broadcastAddress(), DiscoveryPort());
    {
        std::lock_guard lock(gQueryMutex);
        socklen_t len = sizeof gLastQuerySource;
        getsockname(fd, reinterpret_cast<sockaddr*>(&gLastQuerySource), &len);
        gLastQueryTarget = target;
    }
    DiscoveryQuery q{filter->application, Random32()};
    const Bytes query = EncodeQuery(q);
    std::set<std::string> reported;
    const uint32_t start = NowMs();
    uint32_t nextQuery = start;
    bool goOn = true;
    while (goOn) {
        const uint32_t now = NowMs();
        const uint32_t elapsed = now - start;
        if (elapsed >= timeoutMs) break;
        if (int32_t(now - nextQuery) >= 0) {
            sendto(fd, query.data(), query.size(), 0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
            nextQuery = now + kQueryRepeatMs;
        }
        pollfd p{fd, POLLIN, 0};
        const uint32_t wait = std::min(timeoutMs - elapsed, std::max<uint32_t>(nextQuery - now, 1));
        if (poll(&p, 1, int(wait)) <= 0) continue;
        uint8_t buf[512];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) continue;
        const std::optional<DiscoveryReply> r = ParseReply(buf, size_t(n));
        if (!r || r->nonce != q.nonce || !SameGuid(r->application, q.application) || r->port == 0) continue;
        const uint32_t address = ntohl(from.sin_addr.s_addr);
        if (place.loopback && !IsLoopbackAddress(address)) continue;
        const std::string key(reinterpret_cast<const char*>(r->instance.bytes), 16);
        if (!reported.insert(key).second) continue;
        {
            std::lock_guard lock(mu);
            found[key] = FoundSession{r->application, address, r->port};
        }
        NetSessionDesc d{};
        d.size = sizeof d;
        d.application = r->application;
        d.instance = r->instance;
        d.maxPlayers = r->maxPlayers;
        d.currentPlayers = r->currentPlayers;
        d.firstPlayer = r->firstPlayer;
        std::memcpy(d.name, r->name.data(), std::min(r->name.size(), kMaxName));
        goOn = cb(&d, 0, ctx) != 0;
    }
    close(fd);
    if (goOn) cb(nullptr, NET_ENUM_TIMEDOUT, ctx);
    return NET_OK;
}

NetResult Companion::Open(const NetSessionDesc* desc, uint32_t mode) {
    if (!desc || desc->size < sizeof(NetSessionDesc)) return NET_ERR_INVALIDPARAMS;
    std::unique_lock lock(mu);
    if (enet) return NET_ERR_ALREADYOPEN;
    lost = false;
    member.reset();
    queue.Clear();
    if (mode == NET_OPEN_CREATE) {
        ENetAddress a{htonl(place.bindAddress()), 0};
        enet = enet_host_create(&a, kMaxPlayers, kChannels, 0, 0);
        if (!enet) return NET_ERR_GENERIC;
        enet->checksum = enet_crc32;
        enet->intercept = InterceptConnect;
        discoveryFd = OpenDiscoverySocket(place.listenAddress(), DiscoveryPort());
        if (discoveryFd < 0) {
            enet_host_destroy(enet);
            enet = nullptr;
            return NET_ERR_GENERIC;
        }
        const std::string name = CutName(desc->name, sizeof desc->name);
        host = std::make_unique<HostLogic>(desc->application, RandomGuid(), name,
                                           desc->maxPlayers > 0 ? desc->maxPlayers : kMaxPlayers,
                                           int32_t(1 + Random32() % 0x40000000u));
        thread = std::thread([this] { ServiceLoop(); });
        return NET_OK;
    }
    if (mode != NET_OPEN_JOIN) return NET_ERR_INVALIDPARAMS;
    auto it = found.find(std::string(reinterpret_cast<const char*>(desc->instance.bytes), 16));
    if (it == found.end()) return NET_ERR_NOSESSION;
    ENetAddress local{htonl(place.bindAddress()), 0};
    enet = enet_host_create(place.loopback ? &local : nullptr, 1, kChannels, 0, 0);
    if (!enet) return NET_ERR_GENERIC;
    enet->checksum = enet_crc32;
    ENetAddress remote{htonl(it->second.address), it->second.port};
    member = std::make_unique<MemberLogic>(desc->application, desc->instance);
    hostPeer = enet_host_connect(enet, &remote, kChannels, kProtocolVersion);
    if (!hostPeer) {
        enet_host_destroy(enet);
        enet = nullptr;
        member.reset();
        return NET_ERR_CONNECTFAILED;
    }
    thread = std::thread([this] { ServiceLoop(); });
    cv.wait_for(lock, kAnswerWait, [&] { return member->GetState() != MemberLogic::State::kJoining || lost; });
    if (member->GetState() == MemberLogic::State::kJoined) return NET_OK;
    const bool rejected = member->GetState() == MemberLogic::State::kRejected;
    lock.unlock();
    Shutdown();
    lock.lock();
    member.reset();
    lost = false;
    return rejected ? NET_ERR_REJECTED : NET_ERR_CONNECTFAILED;
}

NetResult Companion::GetSessionDesc(void* buffer, uint32_t* size) {
    if (!size) return NET_ERR_INVALIDPARAMS;
    std::lock_guard lock(mu);
    const std::vector<Player>* players = PlayersLocked();
    if (!players) return NET_ERR_NOSESSION;
    if (!buffer || *size < sizeof(NetSessionDesc)) {
        *size = sizeof(NetSessionDesc);
        return NET_ERR_BUFFERTOOSMALL;
    }
    NetSessionDesc d{};
    d.size = sizeof d;
    const std::string& name = host ? host->Name() : member->Name();
    d.instance = host ? host->Instance() : member->Instance();
    d.maxPlayers = host ? host->MaxPlayers() : member->MaxPlayers();
    d.currentPlayers = int32_t(players->size());
    d.firstPlayer = players->empty() ? 0 : players->front().id;
    std::memcpy(d.name, name.data(), std::min(name.size(), kMaxName));
    std::memcpy(buffer, &d, sizeof d);
    *size = sizeof d;
    return NET_OK;
}

NetResult Companion::CreatePlayer(int32_t* id, const char* name) {
    if (!id) return NET_ERR_INVALIDPARAMS;
    *id = 0;
    const std::string cut = name ? CutName(name, kMaxName) : std::string();
    std::unique_lock lock(mu);
    if (host) {
        Effects fx;
        *id = host->CreateLocalPlayer(cut, fx);
        Apply(fx);
        UnlockAndWake(lock);
        return *id ? NET_OK : NET_ERR_TOOMANYPLAYERS;
    }
    if (!member || member->GetState() != MemberLogic::State::kJoined || !hostPeer) return NET_ERR_NOSESSION;
    uint32_t token = 0;
    Effects fx;
    fx.sends.push_back({0, true, member->RequestPlayer(cut, &token)});
    Apply(fx);
    cv.wait_for(lock, kAnswerWait, [&] { return member->Created(token).has_value() || lost; });
    const std::optional<int32_t> got = member->Created(token);
    if (!got) return lost ? NET_ERR_SESSIONLOST : NET_ERR_TIMEDOUT;
    *id = *got;
    return *id ? NET_OK : NET_ERR_TOOMANYPLAYERS;
}

NetResult Companion::DestroyPlayer(int32_t id) {
    std::unique_lock lock(mu);
    Effects fx;
    if (host) {
        if (!host->DestroyLocalPlayer(id, fx)) return NET_ERR_INVALIDPLAYER;
    } else {
        if (!member) return NET_ERR_NOSESSION;
        std::optional<Bytes> frame = member->DestroyLocalPlayer(id);
        if (!frame) return NET_ERR_INVALIDPLAYER;
        fx.sends.push_back({0, true, std::move(*frame)});
    }
    Apply(fx);
    UnlockAndWake(lock);
    return NET_OK;
}

NetResult Companion::EnumPlayers(NetEnumPlayersCallback cb, void* ctx) {
    if (!cb) return NET_ERR_INVALIDPARAMS;
    std::vector<Player> copy;
    {
        std::lock_guard lock(mu);
        const std::vector<Player>* players = PlayersLocked();
        if (!players) return NET_ERR_NOSESSION;
        copy = *players;
    }
    for (const Player& p : copy)
        if (!cb(p.id, p.name.c_str(), p.host ? NET_CAPS_ISHOST : 0, ctx)) break;
    return NET_OK;
}

NetResult Companion::GetPlayerCaps(int32_t id, uint32_t* flags) {
    if (!flags) return NET_ERR_INVALIDPARAMS;
    std::lock_guard lock(mu);
    const Player* p = host ? host->FindPlayer(id) : member ? member->FindPlayer(id) : nullptr;
    if (!p || !PlayersLocked()) return NET_ERR_INVALIDPLAYER;
    *flags = p->host ? NET_CAPS_ISHOST : 0;
    return NET_OK;
}

NetResult Companion::Send(int32_t from, int32_t to, uint32_t flags, const void* data, uint32_t size) {
    if (size && !data) return NET_ERR_INVALIDPARAMS;
    std::unique_lock lock(mu);
    Effects fx;
    const bool reliable = (flags & NET_SEND_GUARANTEED) != 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    NetResult r = NET_ERR_NOSESSION;
    if (host)
        r = host->SendLocal(from, to, reliable, bytes, size, fx);
    else if (member)
        r = member->SendLocal(from, to, reliable, bytes, size, fx);
    if (r == NET_OK) Apply(fx, Flush::kUnlessInFlight);
    UnlockAndWake(lock);
    return r;
}

NetResult Companion::Receive(int32_t* from, int32_t* to, uint32_t flags, uint32_t index, void* buffer,
                             uint32_t* size) {
    std::unique_lock lock(mu);
    const NetResult r = queue.Take(from, to, flags, index, buffer, size);
    // Room for the service thread, once there is room for a batch: woken at
    // every message taken, it would read one message and wait again, and
    // the two threads would pass the lock back and forth.
    const bool room = r == NET_OK && !(flags & NET_RECEIVE_PEEK) && holding && queue.HalfEmpty();
    lock.unlock();
    if (room) cv.notify_all();
    return r;
}

NetResult Companion::GetMessageCount(int32_t player, uint32_t* count) {
    if (!count) return NET_ERR_INVALIDPARAMS;
    std::lock_guard lock(mu);
    *count = 0;
    if (!PlayersLocked()) return lost ? NET_ERR_SESSIONLOST : NET_ERR_NOSESSION;
    *count = queue.Count(player);
    return NET_OK;
}

NetResult Companion::WaitForMessage(uint32_t ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::unique_lock lock(mu);
    for (;;) {
        if (queue.Size() > 0 || lost) break;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) break;
        if (!enet || HoldIncoming()) {
            // No socket to wait on: a session opened or a message queued by
            // another thread wakes this one.
            cv.wait_until(lock, deadline);
            continue;
        }
        pollfd fds[2];
        nfds_t n = 0;
        fds[n++] = {enet->socket, POLLIN, 0};
        if (discoveryFd >= 0) fds[n++] = {discoveryFd, POLLIN, 0};
        // Within a service period, so that ENet's timers and a session
        // closed meanwhile are seen in time.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        const int wait = int(std::min<long long>(left, kServiceWaitMs));
        ++socketWaiters;
        lock.unlock();
        poll(fds, n, wait);
        lock.lock();
        --socketWaiters;
        ServiceOnce();
    }
    const bool got = queue.Size() > 0;
    UnlockAndWake(lock);
    return got ? NET_OK : NET_ERR_NOMESSAGES;
}

struct ProviderEntry {
    const NetGuid* id;
    const char* name;
    bool loopback;
};
const ProviderEntry kProviders[] = {
    {&kLanProvider, "LAN", false},
    {&kLoopbackProvider, "Loopback", true},
};

bool LoopbackOnly() { return std::getenv("BRELT_NET_LOOPBACK_ONLY") != nullptr; }

NetResult CreateEntry(const NetGuid* provider, NetObject** out, void* outer) {
    if (!out) return NET_ERR_INVALIDPARAMS;
    *out = nullptr;
    if (!provider || outer) return NET_ERR_INVALIDPARAMS;
    for (const ProviderEntry& p : kProviders) {
        if (!SameGuid(*p.id, *provider) || (!p.loopback && LoopbackOnly())) continue;
        Companion* c = new Companion(p.loopback);
        *out = &c->objectFace.base;
        return NET_OK;
    }
    return NET_ERR_UNKNOWNPROVIDER;
}

NetResult EnumerateEntry(NetEnumProvidersCallback cb, void* ctx) {
    if (!cb) return NET_ERR_INVALIDPARAMS;
    for (const ProviderEntry& p : kProviders) {
        if (!p.loopback && LoopbackOnly()) continue;
        if (!cb(p.id, p.name, 1, 0, ctx)) break;
    }
    return NET_OK;
}

std::mutex gInitMutex;
bool gEnetUp = false;

Companion* FromSession(NetSession* s) { return s ? Of(s) : nullptr; }

}  // namespace

uint16_t DiscoveryPort() {
    if (const char* text = std::getenv("BRELT_NET_PORT")) {
        char* end = nullptr;
        const long v = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && v > 0 && v < 65536) return uint16_t(v);
    }
    return kDefaultDiscoveryPort;
}

namespace testing {
size_t DroppedMessages(NetSession* session) {
    Companion* c = FromSession(session);
    std::lock_guard lock(c->mu);
    return c->queue.Dropped();
}
void SetPeerTimeoutMs(uint32_t ms) { gPeerTimeoutMs = ms; }
bool SendRawFrame(NetSession* session, const Bytes& frame, bool reliable) {
    Companion* c = FromSession(session);
    std::unique_lock lock(c->mu);
    if (!c->member || !c->hostPeer) return false;
    Effects fx;
    fx.sends.push_back({0, reliable, frame});
    c->Apply(fx);
    c->UnlockAndWake(lock);
    return true;
}
namespace {
sockaddr_in NameOf(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (fd >= 0) getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return a;
}
}  // namespace
sockaddr_in SessionAddress(NetSession* session) {
    Companion* c = FromSession(session);
    std::lock_guard lock(c->mu);
    return NameOf(c->enet ? int(c->enet->socket) : -1);
}
sockaddr_in DiscoveryAddress(NetSession* session) {
    Companion* c = FromSession(session);
    std::lock_guard lock(c->mu);
    return NameOf(c->discoveryFd);
}
sockaddr_in LastQuerySource() {
    std::lock_guard lock(gQueryMutex);
    return gLastQuerySource;
}
bool RedirectFound(NetSession* session, const NetGuid& instance, uint16_t port) {
    Companion* c = FromSession(session);
    std::lock_guard lock(c->mu);
    auto it = c->found.find(std::string(reinterpret_cast<const char*>(instance.bytes), 16));
    if (it == c->found.end()) return false;
    it->second.port = port;
    return true;
}
sockaddr_in LastQueryTarget() {
    std::lock_guard lock(gQueryMutex);
    return gLastQueryTarget;
}
}  // namespace testing

}  // namespace netc

extern "C" int32_t InitBreltNetSubSystem(NetEntryTable* table) {
    if (!table || table->size != int32_t(sizeof(NetEntryTable))) return 0;
    std::lock_guard lock(netc::gInitMutex);
    if (!netc::gEnetUp) {
        if (enet_initialize() != 0) return 0;
        netc::gEnetUp = true;
    }
    table->create = netc::CreateEntry;
    table->enumerate = netc::EnumerateEntry;
    return 1;
}

extern "C" void DeinitBreltNetSubSystem(void) {
    std::vector<netc::Companion*> live;
    {
        std::lock_guard lock(netc::gLiveMutex);
        live.assign(netc::gLive.begin(), netc::gLive.end());
    }
    for (netc::Companion* c : live) c->Close();
    std::lock_guard lock(netc::gInitMutex);
    if (netc::gEnetUp) enet_deinitialize();
    netc::gEnetUp = false;
}
