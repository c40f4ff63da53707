/*
 * Holds the session rules apart from the transport. HostLogic tracks the connections, which of
 * them have joined, and the player list. MemberLogic tracks its join state, the players it knows
 * and the answers to its create requests. Each handler takes a frame or a local call and writes
 * its outcome into an Effects: frames to send, messages for this process's players, and
 * connections to drop. A connection must be reported to OnConnect before its frames count, since
 * OnFrame ignores unknown connections.
 */
#include "net/companion/session_logic.h"

#include <algorithm>

namespace netc {

HostLogic::HostLogic(const NetGuid& application, const NetGuid& instance, std::string name, int32_t maxPlayers,
                     int32_t firstId)
    : application_(application),
      instance_(instance),
      name_(CutName(name.data(), name.size())),
      maxPlayers_(std::clamp(maxPlayers, 1, kMaxPlayers)),
      nextId_(std::max(firstId, 1)) {}

// Assigning resets a reused connection number to unjoined with a fresh start time.
void HostLogic::OnConnect(uint32_t conn, uint32_t nowMs) { conns_[conn] = Conn{false, nowMs}; }

bool HostLogic::IsJoined(uint32_t conn) const {
    auto it = conns_.find(conn);
    return it != conns_.end() && it->second.joined;
}

const Player* HostLogic::FindPlayer(int32_t id) const {
    for (const Player& p : players_)
        if (p.id == id) return &p;
    return nullptr;
}

void HostLogic::ToMembers(const Bytes& frame, Effects& fx) {
    for (const auto& [conn, c] : conns_)
        if (c.joined) fx.sends.push_back({conn, true, frame});
}

void HostLogic::RemovePlayer(int32_t id, Effects& fx) {
    players_.erase(std::remove_if(players_.begin(), players_.end(), [&](const Player& p) { return p.id == id; }),
                   players_.end());
    ToMembers(EncodePlayerRemoved(id), fx);
}

void HostLogic::Relay(uint32_t originConn, int32_t from, int32_t to, bool reliable, const uint8_t* data,
                      size_t size, Effects& fx) {
    for (const Player& p : players_) {
        // Skips the sender, and every player except the addressee when to is nonzero.
        if (p.id == from || (to != 0 && p.id != to)) continue;
        if (originConn != 0 && p.conn == originConn) continue;  // the member queued it itself
        // conn 0 marks a player of this process, so it is queued here; each remote player gets its
        // own DATA frame naming it as to, so a broadcast fans out into one frame per recipient.
        if (p.conn == 0)
            fx.deliveries.push_back({from, p.id, Bytes(data, data + size)});
        else
            fx.sends.push_back({p.conn, reliable, EncodeData(from, p.id, data, size)});
    }
}

void HostLogic::OnFrame(uint32_t conn, const uint8_t* data, size_t size, bool reliable, Effects& fx) {
    auto c = conns_.find(conn);
    if (c == conns_.end()) return;
    const std::optional<Frame> f = ParseFrame(data, size);
    if (!f) return;
    if (!c->second.joined) {
        // Until it joins, a connection may send only a reliable JOIN; anything else is ignored
        // while its join deadline keeps running.
        if (f->kind != FrameKind::kJoin || !reliable) return;
        uint32_t reason = 0;
        // Of application, instance, closed and full, the first check that fails gives the reason.
        if (!SameGuid(f->application, application_))
            reason = kRejectApplication;
        else if (!SameGuid(f->instance, instance_))
            reason = kRejectInstance;
        else if (closed_)
            reason = kRejectClosed;
        else if (int32_t(players_.size()) >= maxPlayers_)
            reason = kRejectFull;
        // A REJECT is queued, the connection is marked for dropping and forgotten at once, so its
        // later frames are ignored.
        if (reason) {
            fx.sends.push_back({conn, true, EncodeReject(reason)});
            fx.disconnects.push_back(conn);
            conns_.erase(c);
            return;
        }
        c->second.joined = true;
        // The accept lists every current player; members already joined are told nothing of the
        // join itself.
        std::vector<PlayerInfo> list;
        for (const Player& p : players_) list.push_back({p.id, p.host, p.name});
        fx.sends.push_back({conn, true, EncodeAccept(instance_, maxPlayers_, name_, list)});
        return;
    }
    switch (f->kind) {
    case FrameKind::kCreatePlayer: {
        if (!reliable) return;
        if (closed_ || int32_t(players_.size()) >= maxPlayers_) {
            // The token in f->value comes back unchanged so the member can match its request; id 0
            // means refused.
            fx.sends.push_back({conn, true, EncodeCreatePlayerResult(f->value, 0)});
            return;
        }
        // Ids come from nextId_ and are never reused; a member's player is never the host.
        Player p{nextId_++, false, f->name, conn, false};
        players_.push_back(p);
        fx.sends.push_back({conn, true, EncodeCreatePlayerResult(f->value, p.id)});
        ToMembers(EncodePlayerAdded({p.id, p.host, p.name}), fx);
        return;
    }
    case FrameKind::kDestroyPlayer: {
        const Player* p = FindPlayer(f->id);
        // A connection can remove only its own players.
        if (!reliable || !p || p->conn != conn) return;
        RemovePlayer(f->id, fx);
        return;
    }
    case FrameKind::kData: {
        // No member speaks as another, nor to a player that does not exist.
        const Player* from = FindPlayer(f->from);
        if (!from || from->conn != conn) return;
        if (f->to != 0) {
            const Player* to = FindPlayer(f->to);
            // Data naming a player of the sending connection is dropped, since that member
            // delivers it locally.
            if (!to || to->conn == conn) return;
        }
        Relay(conn, f->from, f->to, reliable, f->data.data(), f->data.size(), fx);
        return;
    }
    default:
        return;  // a member has no business sending the host's frames
    }
}

void HostLogic::OnDisconnect(uint32_t conn, Effects& fx) {
    // An unknown connection, whether rejected, expired or closed, changes nothing.
    if (!conns_.erase(conn)) return;
    std::vector<int32_t> gone;
    // Ids are gathered first because RemovePlayer erases from players_.
    for (const Player& p : players_)
        if (p.conn == conn) gone.push_back(p.id);
    for (int32_t id : gone) RemovePlayer(id, fx);
}

std::vector<uint32_t> HostLogic::ExpiredJoins(uint32_t nowMs) {
    std::vector<uint32_t> expired;
    for (auto it = conns_.begin(); it != conns_.end();) {
        // Joined connections never expire here.
        if (!it->second.joined && nowMs - it->second.since >= kJoinDeadlineMs) {
            expired.push_back(it->first);
            it = conns_.erase(it);
        } else {
            ++it;
        }
    }
    return expired;
}

int32_t HostLogic::CreateLocalPlayer(const std::string& name, Effects& fx) {
    if (closed_ || int32_t(players_.size()) >= maxPlayers_) return 0;
    Player p{nextId_++, true, CutName(name.data(), name.size()), 0, true};
    players_.push_back(p);
    ToMembers(EncodePlayerAdded({p.id, p.host, p.name}), fx);
    return p.id;
}

bool HostLogic::DestroyLocalPlayer(int32_t id, Effects& fx) {
    const Player* p = FindPlayer(id);
    // Only a player of this process, with conn 0, can be destroyed here.
    if (!p || p->conn != 0) return false;
    RemovePlayer(id, fx);
    return true;
}

NetResult HostLogic::SendLocal(int32_t from, int32_t to, bool reliable, const uint8_t* data, size_t size,
                               Effects& fx) {
    if (closed_) return NET_ERR_SESSIONLOST;
    if (size > kMaxData) return NET_ERR_INVALIDPARAMS;
    const Player* p = FindPlayer(from);
    if (!p || p->conn != 0) return NET_ERR_INVALIDPLAYER;
    if (to != 0 && !FindPlayer(to)) return NET_ERR_INVALIDPLAYER;
    Relay(0, from, to, reliable, data, size, fx);
    return NET_OK;
}

void HostLogic::Close(Effects& fx) {
    // Connections are dropped without a frame and players are cleared without a removal broadcast;
    // closed_ then refuses later creates and sends.
    closed_ = true;
    for (const auto& [conn, c] : conns_) fx.disconnects.push_back(conn);
    conns_.clear();
    players_.clear();
}

MemberLogic::MemberLogic(const NetGuid& application, const NetGuid& instance)
    : application_(application), instance_(instance) {}

Bytes MemberLogic::JoinFrame() const { return EncodeJoin(application_, instance_); }

const Player* MemberLogic::FindPlayer(int32_t id) const {
    for (const Player& p : players_)
        if (p.id == id) return &p;
    return nullptr;
}

Player* MemberLogic::Find(int32_t id) {
    for (Player& p : players_)
        if (p.id == id) return &p;
    return nullptr;
}

void MemberLogic::OnFrame(const uint8_t* data, size_t size, Effects& fx) {
    // These two states are never left, so every later frame is ignored.
    if (state_ == State::kRejected || state_ == State::kClosed) return;
    const std::optional<Frame> f = ParseFrame(data, size);
    if (!f) return;
    if (state_ == State::kJoining) {
        if (f->kind == FrameKind::kReject) {
            state_ = State::kRejected;
            rejectReason_ = f->value;
        } else if (f->kind == FrameKind::kAccept && SameGuid(f->instance, instance_)) {
            state_ = State::kJoined;
            name_ = f->name;
            maxPlayers_ = std::clamp(f->maxPlayers, 1, kMaxPlayers);
            for (const PlayerInfo& p : f->players)
                if (p.id > 0 && !FindPlayer(p.id)) players_.push_back({p.id, p.host, p.name, 0, false});
        }
        return;
    }
    switch (f->kind) {
    case FrameKind::kCreatePlayerResult:
        // A negative id is ignored; 0 is recorded so Created answers 0 rather than nothing.
        if (f->id >= 0) answers_[f->value] = f->id;
        if (f->id > 0) {
            // Either this result or the PLAYER_ADDED for the same id may arrive first: whichever
            // comes first adds the entry, and the other only updates it, so local survives.
            if (Player* p = Find(f->id))
                p->local = true;
            else if (int32_t(players_.size()) < kMaxPlayers)
                players_.push_back({f->id, false, "", 0, true});
        }
        return;
    case FrameKind::kPlayerAdded: {
        const PlayerInfo& info = f->players[0];
        if (info.id <= 0) return;
        if (Player* p = Find(info.id)) {
            p->name = info.name;
            p->host = info.host;
        } else if (int32_t(players_.size()) < kMaxPlayers) {
            players_.push_back({info.id, info.host, info.name, 0, false});
        }
        return;
    }
    case FrameKind::kPlayerRemoved:
        // Removing an unknown id changes nothing.
        players_.erase(std::remove_if(players_.begin(), players_.end(),
                                      [&](const Player& p) { return p.id == f->id; }),
                       players_.end());
        return;
    case FrameKind::kData: {
        const Player* from = FindPlayer(f->from);
        const Player* to = FindPlayer(f->to);
        // Only data from a remote player to one of this process's players is queued; the host
        // names one recipient per copy, so a to of 0 is dropped here.
        if (!from || from->local || !to || !to->local) return;
        fx.deliveries.push_back({f->from, f->to, f->data});
        return;
    }
    default:
        return;
    }
}

void MemberLogic::OnDisconnect() {
    // A rejection is kept so that RejectReason stays readable; answers_ is kept too.
    if (state_ != State::kRejected) state_ = State::kClosed;
    players_.clear();
}

Bytes MemberLogic::RequestPlayer(const std::string& name, uint32_t* token) {
    *token = nextToken_++;
    return EncodeCreatePlayer(*token, name);
}

std::optional<int32_t> MemberLogic::Created(uint32_t token) const {
    auto it = answers_.find(token);
    if (it == answers_.end()) return std::nullopt;
    return it->second;
}

std::optional<Bytes> MemberLogic::DestroyLocalPlayer(int32_t id) {
    const Player* p = FindPlayer(id);
    if (state_ != State::kJoined || !p || !p->local) return std::nullopt;
    // The player leaves the local list at once, so the host's PLAYER_REMOVED for it later finds
    // nothing.
    players_.erase(std::remove_if(players_.begin(), players_.end(), [&](const Player& q) { return q.id == id; }),
                   players_.end());
    return EncodeDestroyPlayer(id);
}

NetResult MemberLogic::SendLocal(int32_t from, int32_t to, bool reliable, const uint8_t* data, size_t size,
                                 Effects& fx) {
    if (state_ != State::kJoined) return NET_ERR_SESSIONLOST;
    if (size > kMaxData) return NET_ERR_INVALIDPARAMS;
    const Player* p = FindPlayer(from);
    if (!p || !p->local) return NET_ERR_INVALIDPLAYER;
    const Player* target = to != 0 ? FindPlayer(to) : nullptr;
    if (to != 0 && !target) return NET_ERR_INVALIDPLAYER;
    // Local recipients get their copies now. A single DATA frame that keeps the original to goes
    // to the host for the remote ones, and the host's relay skips this connection's players, so no
    // copy is doubled.
    bool remote = false;
    for (const Player& q : players_) {
        if (q.id == from || (to != 0 && q.id != to)) continue;
        if (q.local)
            fx.deliveries.push_back({from, q.id, Bytes(data, data + size)});
        else
            remote = true;
    }
    if (remote) fx.sends.push_back({0, reliable, EncodeData(from, to, data, size)});
    return NET_OK;
}

}  // namespace netc
