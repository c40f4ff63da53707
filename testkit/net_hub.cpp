/*
 * Implements the network entry table and its object and session function tables over one
 * in-process NetHub, so a test can run several machines in one process. Create allocates a
 * HubObject; QueryInterface hands out its session face and adds a reference, and each Release
 * drops one. Sessions live in the hub's session list, found by instance guid. Send copies each
 * message into the receiving machine's HubQueue and records it in sent; Receive takes it out. Any
 * HubFault in the hub's fault set makes the matching entry fail before it changes state.
 */
#include "testkit/net_hub.h"

#include <algorithm>
#include <cstring>

namespace testkit {
namespace {

// Guids are equal only when all 16 bytes match.
bool SameGuid(const NetGuid& a, const NetGuid& b) { return std::memcmp(a.bytes, b.bytes, 16) == 0; }

struct HubObject;
// base must stay the first member: the interface pointer handed out is the face's own address, and
// Of casts it back to read owner.
struct SessionFace {
    NetSession base;
    HubObject* owner;
};
struct ObjectFace {
    NetObject base;
    HubObject* owner;
};

// One connection of one machine: the first interface and its second.
struct HubObject {
    // Both faces live inside the HubObject, so either interface leads to the same connection
    // state.
    ObjectFace object;
    SessionFace session;
    // Copied from the hub's current machine at Create; it picks the queue this connection sends to
    // and reads from.
    int machine = 0;
    int refs = 1;      // the first interface's, and the second's once handed out
    // Meaningful only while open is set. OpenSession matches it against live sessions.
    NetGuid joined{};  // the instance of the open session
    bool open = false;
    // Set only by creating a session; a host's Close erases the whole session.
    bool host = false;
};

// The one hub; a plain object, so that the entries reach it without a guarded
// static's check on every call. Nothing reaches it before main.
NetHub g_hub;

NetHub& Hub() { return g_hub; }
// Checks for an empty set first, so the common case with no faults does no lookup.
bool Fails(HubFault f) {
    const std::set<HubFault>& faults = Hub().faults;
    return !faults.empty() && faults.count(f) != 0;
}
HubObject* Of(NetSession* s) { return reinterpret_cast<SessionFace*>(s)->owner; }
HubObject* Of(NetObject* o) { return reinterpret_cast<ObjectFace*>(o)->owner; }

// Returns null when the connection is closed or its session has gone, e.g. after the host closed
// it; joiners then get NET_ERR_NOSESSION.
HubSession* OpenSession(HubObject* h) {
    if (!h->open) return nullptr;
    for (HubSession& s : Hub().sessions)
        if (SameGuid(s.instance, h->joined)) return &s;
    return nullptr;
}

// Deletes the object when its last reference goes and keeps the hub's live count in step, so a
// test can spot leaked objects.
void Drop(HubObject* h) {
    if (--h->refs == 0) {
        --Hub().liveObjects;
        delete h;
    }
}

// The injected fault returns before any change. A closed connection with no session still clears
// open and returns NET_OK. A joiner's close removes every player of its machine, not just one.
NetResult Close(NetSession* self) {
    HubObject* h = Of(self);
    if (Fails(HubFault::kCloseSession)) return NET_ERR_GENERIC;
    HubSession* s = OpenSession(h);
    h->open = false;
    if (!s) return NET_OK;
    auto& all = Hub().sessions;
    if (h->host) {
        // The host's close ends the session for everyone.
        all.erase(all.begin() + (s - all.data()));
    } else {
        std::erase_if(s->players, [&](const HubPlayer& p) { return p.machine == h->machine; });
    }
    h->host = false;
    return NET_OK;
}

// The remaining count is computed before Drop, because Drop may delete h.
uint32_t ReleaseSession(NetSession* self) {
    HubObject* h = Of(self);
    const uint32_t left = uint32_t(h->refs - 1);
    Drop(h);
    return left;
}

// Lists sessions with the filter's application that still have room. A callback returning false
// ends the listing with no timeout call. Otherwise the hub clock advances by timeoutMs and the
// callback gets a final null with NET_ENUM_TIMEDOUT.
NetResult EnumSessions(NetSession*, const NetSessionDesc* filter, uint32_t timeoutMs, NetEnumSessionsCallback cb,
                       void* ctx) {
    if (!filter || !cb) return NET_ERR_INVALIDPARAMS;
    if (Fails(HubFault::kEnumSessions)) return NET_ERR_GENERIC;
    const std::vector<HubSession> seen = Hub().sessions;  // callbacks may change the hub
    for (const HubSession& s : seen) {
        if (!SameGuid(s.application, filter->application)) continue;
        if (int32_t(s.players.size()) >= s.maxPlayers) continue;
        NetSessionDesc d{};
        d.size = sizeof d;
        d.application = s.application;
        d.instance = s.instance;
        d.maxPlayers = s.maxPlayers;
        d.currentPlayers = int32_t(s.players.size());
        std::memcpy(d.name, s.name.data(), std::min(s.name.size(), sizeof d.name));  // may leave no terminator
        if (!cb(&d, 0, ctx)) return NET_OK;
    }
    Hub().clockMs += timeoutMs;
    cb(nullptr, NET_ENUM_TIMEDOUT, ctx);
    return NET_OK;
}

// Create reads the name up to its first NUL or the field's full length. The new session's instance
// differs from earlier ones only in byte 0, taken from nextInstance. Join matches only the
// instance and does not check capacity; CreatePlayer does.
NetResult Open(NetSession* self, const NetSessionDesc* desc, uint32_t mode) {
    HubObject* h = Of(self);
    if (!desc) return NET_ERR_INVALIDPARAMS;
    if (h->open) return NET_ERR_ALREADYOPEN;
    if (mode == NET_OPEN_CREATE) {
        if (Fails(HubFault::kCreateSession)) return NET_ERR_GENERIC;
        const std::string name(desc->name, strnlen(desc->name, sizeof desc->name));
        NetGuid instance{};
        instance.bytes[0] = Hub().nextInstance++;
        Hub().sessions.push_back({desc->application, instance, name, desc->maxPlayers, h->machine, {}});
        h->joined = instance;
        h->open = true;
        h->host = true;
        return NET_OK;
    }
    if (mode != NET_OPEN_JOIN) return NET_ERR_INVALIDPARAMS;
    if (Fails(HubFault::kJoin)) return NET_ERR_CONNECTFAILED;
    for (const HubSession& s : Hub().sessions) {
        if (!SameGuid(s.instance, desc->instance)) continue;
        h->joined = s.instance;
        h->open = true;
        h->host = false;
        return NET_OK;
    }
    return NET_ERR_NOSESSION;
}

// A null buffer, or one smaller than NetSessionDesc, gets the needed size in *size and
// NET_ERR_BUFFERTOOSMALL. The name is copied at most sizeof name - 1 bytes into a zeroed struct,
// so it stays terminated. firstPlayer is 0 for an empty session.
NetResult GetSessionDesc(NetSession* self, void* buffer, uint32_t* size) {
    if (!size) return NET_ERR_INVALIDPARAMS;
    if (Fails(HubFault::kGetSessionDesc)) return NET_ERR_GENERIC;
    const HubSession* s = OpenSession(Of(self));
    if (!s) return NET_ERR_NOSESSION;
    if (!buffer || *size < sizeof(NetSessionDesc)) {
        *size = sizeof(NetSessionDesc);
        return NET_ERR_BUFFERTOOSMALL;
    }
    NetSessionDesc d{};
    d.size = sizeof d;
    d.application = s->application;
    d.instance = s->instance;
    d.maxPlayers = s->maxPlayers;
    d.currentPlayers = int32_t(s->players.size());
    d.firstPlayer = s->players.empty() ? 0 : s->players.front().id;
    std::memcpy(d.name, s->name.data(), std::min(s->name.size(), sizeof d.name - 1));
    std::memcpy(buffer, &d, sizeof d);
    *size = sizeof d;
    return NET_OK;
}

// *id is zeroed first, so every failure after the null check leaves 0. Ids come from one hub-wide
// counter. The player is marked host when this connection created the session.
NetResult CreatePlayer(NetSession* self, int32_t* id, const char* shortName, const char*) {
    if (!id) return NET_ERR_INVALIDPARAMS;
    *id = 0;
    HubObject* h = Of(self);
    HubSession* s = OpenSession(h);
    if (!s) return NET_ERR_NOSESSION;
    if (Fails(HubFault::kCreatePlayer)) return NET_ERR_GENERIC;
    if (int32_t(s->players.size()) >= s->maxPlayers) return NET_ERR_TOOMANYPLAYERS;
    *id = Hub().nextPlayerId++;
    s->players.push_back({*id, shortName ? shortName : "", h->host, h->machine});
    return NET_OK;
}

// Any connection in the session can remove any player id; NET_ERR_INVALIDPLAYER means nothing
// matched.
NetResult DestroyPlayer(NetSession* self, int32_t id) {
    HubSession* s = OpenSession(Of(self));
    if (!s) return NET_ERR_NOSESSION;
    if (Fails(HubFault::kDestroyPlayer)) return NET_ERR_GENERIC;
    const size_t before = s->players.size();
    std::erase_if(s->players, [&](const HubPlayer& p) { return p.id == id; });
    return s->players.size() < before ? NET_OK : NET_ERR_INVALIDPLAYER;
}

// Iterates a copy, so a callback that adds or removes players does not disturb the walk; a false
// return stops it.
NetResult EnumPlayers(NetSession* self, NetEnumPlayersCallback cb, void* ctx) {
    if (!cb) return NET_ERR_INVALIDPARAMS;
    if (Fails(HubFault::kEnumPlayers)) return NET_ERR_GENERIC;
    const HubSession* s = OpenSession(Of(self));
    if (!s) return NET_ERR_NOSESSION;
    const std::vector<HubPlayer> players = s->players;
    for (const HubPlayer& p : players)
        if (!cb(p.id, p.name.c_str(), p.host ? NET_CAPS_ISHOST : 0, ctx)) break;
    return NET_OK;
}

NetResult GetPlayerCaps(NetSession* self, int32_t id, uint32_t* flags) {
    if (!flags) return NET_ERR_INVALIDPARAMS;
    const HubSession* s = OpenSession(Of(self));
    if (!s) return NET_ERR_NOSESSION;
    for (const HubPlayer& p : s->players)
        if (p.id == id) {
            *flags = p.host ? NET_CAPS_ISHOST : 0;
            return NET_OK;
        }
    return NET_ERR_INVALIDPLAYER;
}

const HubPlayer* FindPlayer(const HubSession& s, int32_t id) {
    for (const HubPlayer& p : s.players)
        if (p.id == id) return &p;
    return nullptr;
}

// One queued copy for each receiving player, on that player's machine.
void Queue(const HubPlayer& to, int32_t from, uint32_t flags, const uint8_t* data, uint32_t size) {
    Hub().queues[to.machine].push_back(from, to.id, flags, data, size);
}

// As the companion: from must be a player of this machine; 0 reaches every
// player of the session but the sender, any other id that player alone.
NetResult Send(NetSession* self, int32_t from, int32_t to, uint32_t flags, const void* data, uint32_t size) {
    if (size && !data) return NET_ERR_INVALIDPARAMS;
    if (size > NET_MAX_MESSAGE) return NET_ERR_INVALIDPARAMS;
    HubObject* h = Of(self);
    const HubSession* s = OpenSession(h);
    if (!s) return NET_ERR_NOSESSION;
    if (Fails(HubFault::kSend)) return NET_ERR_GENERIC;
    const HubPlayer* sender = FindPlayer(*s, from);
    if (!sender || sender->machine != h->machine) return NET_ERR_INVALIDPLAYER;
    if (to != 0 && !FindPlayer(*s, to)) return NET_ERR_INVALIDPLAYER;
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (const HubPlayer& p : s->players)
        if (p.id != from && (to == 0 || p.id == to)) Queue(p, from, flags, bytes, size);
    const HubMessage m{from, to, flags, std::vector<uint8_t>(bytes, bytes + size)};
    Hub().sent.push_back(m);
    if (Hub().onSend) Hub().onSend(m);
    return NET_OK;
}

// The companion's filters: ALL (or no filter) takes the oldest message;
// FROMPLAYER and TOPLAYER take the index-th one from *from and/or to *to;
// PEEK leaves it queued. A buffer too small gets the size it needs.
NetResult Receive(NetSession* self, int32_t* from, int32_t* to, uint32_t flags, uint32_t index, void* buffer,
                  uint32_t* size) {
    if (!from || !to || !size) return NET_ERR_INVALIDPARAMS;
    if (Fails(HubFault::kReceive)) return NET_ERR_GENERIC;
    NetHub& hub = Hub();
    HubQueue& queue = hub.queues[Of(self)->machine];
    const bool byFrom = (flags & NET_RECEIVE_FROMPLAYER) != 0;
    const bool byTo = (flags & NET_RECEIVE_TOPLAYER) != 0;
    const bool all = (flags & NET_RECEIVE_ALL) != 0 || (!byFrom && !byTo);
    size_t at = 0;
    if (all) {
        if (queue.empty()) return NET_ERR_NOMESSAGES;
    } else {
        for (uint32_t seen = 0;; ++at) {
            if (at == queue.size()) return NET_ERR_NOMESSAGES;
            const HubMessage& m = queue[at];
            if ((byFrom && m.from != *from) || (byTo && m.to != *to)) continue;
            if (seen++ == index) break;
        }
    }
    HubMessage& m = queue[at];
    const auto needed = uint32_t(m.bytes.size());
    if (!buffer || *size < needed) {
        *size = needed;
        return NET_ERR_BUFFERTOOSMALL;
    }
    if (needed) std::memcpy(buffer, m.bytes.data(), needed);
    *size = needed;
    *from = m.from;
    *to = m.to;
    // A peek copies the message but neither calls onReceive nor removes it.
    if (flags & NET_RECEIVE_PEEK) return NET_OK;
    // onReceive runs before removal, while m still refers to the message.
    if (hub.onReceive) hub.onReceive(m);
    if (at == 0)
        queue.pop_front();
    else
        queue.erase(at);
    return NET_OK;
}

// Counts this machine's queue: every message when player is 0, otherwise those addressed to
// player.
NetResult GetMessageCount(NetSession* self, int32_t player, uint32_t* count) {
    if (!count) return NET_ERR_INVALIDPARAMS;
    *count = 0;
    HubObject* h = Of(self);
    if (!OpenSession(h)) return NET_ERR_NOSESSION;
    if (Fails(HubFault::kMessageCount)) return NET_ERR_GENERIC;
    const HubQueue& queue = Hub().queues[h->machine];
    for (size_t i = 0; i < queue.size(); ++i)
        if (player == 0 || queue[i].to == player) ++*count;
    return NET_OK;
}

// Does not block: onWait lets a test deliver messages or advance time, then the result reflects
// whether this machine's queue holds anything. No open session is required.
NetResult WaitForMessage(NetSession* self, uint32_t ms) {
    const int machine = Of(self)->machine;
    if (Hub().onWait) Hub().onWait(ms);
    return Hub().queues[machine].empty() ? NET_ERR_NOMESSAGES : NET_OK;
}

// Entries are in the order of NetSessionFunctions' members; reordering them would call the wrong
// function.
const NetSessionFunctions kSessionFunctions = {Close,         ReleaseSession, EnumSessions, Open, GetSessionDesc,
                                               CreatePlayer,  DestroyPlayer,  EnumPlayers,  GetPlayerCaps,
                                               Send,          Receive,        GetMessageCount, WaitForMessage};

// Any other version, or the injected fault, gives NET_ERR_NOINTERFACE with *out null. Success adds
// a reference that the session's own Release drops.
NetResult QueryInterface(NetObject* self, int32_t version, NetSession** out) {
    if (!out) return NET_ERR_INVALIDPARAMS;
    *out = nullptr;
    if (version != NET_SESSION_INTERFACE_VERSION || Fails(HubFault::kQueryInterface)) return NET_ERR_NOINTERFACE;
    HubObject* h = Of(self);
    ++h->refs;
    *out = &h->session.base;
    return NET_OK;
}

uint32_t ReleaseObject(NetObject* self) {
    HubObject* h = Of(self);
    const uint32_t left = uint32_t(h->refs - 1);
    Drop(h);
    return left;
}

const NetObjectFunctions kObjectFunctions = {QueryInterface, ReleaseObject};

// An outer object is rejected. The provider must be in the hub's list; Reset puts the loopback
// provider there.
NetResult Create(const NetGuid* provider, NetObject** out, void* outer) {
    if (!out) return NET_ERR_INVALIDPARAMS;
    *out = nullptr;
    if (!provider || outer) return NET_ERR_INVALIDPARAMS;
    if (Fails(HubFault::kCreate)) return NET_ERR_GENERIC;
    const auto& all = Hub().providers;
    if (std::none_of(all.begin(), all.end(), [&](const HubProvider& p) { return SameGuid(p.id, *provider); }))
        return NET_ERR_UNKNOWNPROVIDER;
    auto* h = new HubObject;
    h->object = {{&kObjectFunctions}, h};
    h->session = {{&kSessionFunctions}, h};
    h->machine = Hub().machine;
    ++Hub().liveObjects;
    *out = &h->object.base;
    return NET_OK;
}

NetResult Enumerate(NetEnumProvidersCallback cb, void* ctx) {
    if (!cb) return NET_ERR_INVALIDPARAMS;
    if (Fails(HubFault::kEnumerate)) return NET_ERR_GENERIC;
    for (const HubProvider& p : Hub().providers)
        if (!cb(&p.id, p.name.c_str(), p.major, p.minor, ctx)) break;
    return NET_OK;
}

}  // namespace

void HubQueue::push_back(int32_t from, int32_t to, uint32_t flags, const uint8_t* data, uint32_t size) {
    // Each growth makes max(16, 2 × slots) slots, so from an empty queue the count runs 16, 32, 64
    // and so on. That keeps it a power of two, as pop_front's mask needs.
    if (count_ == slots_.size()) {
        // Full: twice the slots, the messages moved to the front in order.
        std::vector<HubMessage> grown(std::max<size_t>(16, 2 * slots_.size()));
        for (size_t i = 0; i < count_; ++i) grown[i] = std::move((*this)[i]);
        slots_ = std::move(grown);
        head_ = 0;
    }
    HubMessage& m = (*this)[count_++];
    m.from = from;
    m.to = to;
    m.flags = flags;
    // assign reuses the slot's existing buffer when it is large enough.
    m.bytes.assign(data, data + size);
}

void HubQueue::pop_front() {
    // Wraps by masking: with 16 slots, head 15 becomes 0. The slot is left as is, and its buffer
    // serves a later push.
    head_ = (head_ + 1) & (slots_.size() - 1);
    --count_;
}

void HubQueue::erase(size_t i) {
    // The taken slot moves to the back, where its buffer serves a later message.
    for (; i + 1 < count_; ++i) std::swap((*this)[i], (*this)[i + 1]);
    --count_;
}

NetHub& NetHub::Get() {
    return g_hub;
}

void NetHub::Reset() {
    // liveObjects survives the reset, so objects a test leaves alive are still counted after it.
    const int live = liveObjects;
    *this = NetHub{};
    liveObjects = live;
    HubProvider loopback{};
    // The loopback id is exactly the 16 bytes of the literal, without its terminator.
    std::memcpy(loopback.id.bytes, "hub loopback....", 16);
    loopback.name = "Loopback";
    loopback.major = 1;
    providers.push_back(loopback);
}

// Only size and the two entry points are filled; the rest stays zero.
NetEntryTable NetHub::Table() const {
    NetEntryTable t{};
    t.size = int32_t(sizeof t);
    t.create = Create;
    t.enumerate = Enumerate;
    return t;
}

// The first listed player is the host, and all players sit on hostMachine. Capacity is fixed at
// 16. No HubObject holds the session, so it ends only through the hub itself.
NetGuid NetHub::HostSession(const NetGuid& application, const std::string& name,
                            const std::vector<std::string>& players, int hostMachine) {
    NetGuid instance{};
    instance.bytes[0] = nextInstance++;
    HubSession s{application, instance, name, 16, hostMachine, {}};
    for (size_t i = 0; i < players.size(); ++i) s.players.push_back({nextPlayerId++, players[i], i == 0, hostMachine});
    sessions.push_back(s);
    return instance;
}

// Queues to the first session holding a player with id to, with flags 0. Returns false when the
// message is too large or no session has that player; nothing is added to sent.
bool NetHub::Deliver(int32_t from, int32_t to, const std::vector<uint8_t>& bytes) {
    if (bytes.size() > NET_MAX_MESSAGE) return false;
    for (const HubSession& s : sessions)
        if (const HubPlayer* p = FindPlayer(s, to)) {
            Queue(*p, from, 0, bytes.data(), uint32_t(bytes.size()));
            return true;
        }
    return false;
}

// Returns the first session with that name, or null.
const HubSession* NetHub::FindSession(const std::string& name) const {
    for (const HubSession& s : sessions)
        if (s.name == name) return &s;
    return nullptr;
}

}  // namespace testkit
